// The run's output variables: the table of names (19 buckets) that the analyses and the base
// case fill, the base-case output variables (define_outvar0, getbaseOutVInfo) and their work area.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/model/variables/variables.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/variable_record.h"

using namespace rskrun_support;

namespace {

// Case-blind hash of a name into the table's buckets.
int bucket_of(const char* name, int length) {
    // A case-blind hash: each upper-cased byte goes into h = h * 31 + byte, wrapping in 32 bits.
    // For "ab" that is 65 * 31 + 66 = 2081, and the bucket is 2081 modulo the bucket count, so
    // "AB" lands in the same bucket.
    uint32_t h = 0;
    for (int i = 0; i < length; ++i) h = h * 31u + static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[i])));
    return static_cast<int>(h % kRskOutVarBuckets);
}

// The lengths are compared first, then the upper-cased bytes. This matches the case-blind hash, so
// "Cash" and "CASH" are one entry.
bool same_name(const RSKOUTVAR* entry, const char* name, int length) {
    if (entry->name_length != length) return false;
    for (int i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(entry->name[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Only the chain of the name's own bucket is walked, through next.
RSKOUTVAR* find_output_variable(const RSKOUTVARTABLE* table, const char* name, int length) {
    for (RSKOUTVAR* e = table->buckets[bucket_of(name, length)]; e != nullptr; e = e->next)
        if (same_name(e, name, length)) return e;
    return nullptr;
}

// The work area grows by 16 entries; the old entries move over.
int grow_base_outv(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    // Capacity grows one chunk at a time, and only the base_outv_count entries in use are copied
    // into the new area.
    const int32_t capacity = run->base_outv_capacity + kRskBaseOutvChunk;
    auto* area = static_cast<RSKBASEOUTV*>(
        run_alloc(con, sizeof(RSKBASEOUTV) * static_cast<size_t>(capacity), "base case output var work", RSKMEM_RESULTS));
    if (area == nullptr) return 1;
    if (run->base_outv != nullptr)
        std::memcpy(area, run->base_outv, sizeof(RSKBASEOUTV) * static_cast<size_t>(run->base_outv_count));
    run->base_outv = area;
    run->base_outv_capacity = capacity;
    return 0;
}

bool uses(const RSKVARIABLE* v) {
    return v->analysis_use != 0 || (v->dependencies.flags & (RSKDEP_USED_PRICE | RSKDEP_REF | RSKDEP_DEF)) != 0;
}

}  // namespace

int rskrun_add_output_variable(RSKCON* con, RSKVARIABLE* variable, const char* name, int length, int32_t offset) {
    RSKOUTVARTABLE* table = con->run_block->output_variables;
    // Names of 1 to 32 characters are taken. An empty name or a longer one returns 1 with no
    // message of its own.
    if (table == nullptr || length < 1 || length > 32) return 1;
    // A name already present returns 0 and adds nothing, so the first definition under a name
    // keeps its variable and offset.
    if (find_output_variable(table, name, length) != nullptr) return 0;
    auto* entry = static_cast<RSKOUTVAR*>(run_alloc(con, sizeof(RSKOUTVAR), "output variable table", RSKMEM_RESULTS));
    if (entry == nullptr) return 1;
    entry->variable = variable;
    entry->element_offset = offset;
    // An offset of -1 means the entry has no place in the cell yet, and array_element in the
    // output-vector lists skips such entries.
    entry->cell_offset = -1;
    entry->name_length = static_cast<int16_t>(length);
    std::memcpy(entry->name, name, static_cast<size_t>(length));
    const int b = bucket_of(name, length);
    // Each entry sits on two lists: pushed at the head of its bucket's chain, and appended at the
    // tail of the first-to-last list, which keeps definition order.
    entry->next = table->buckets[b];
    table->buckets[b] = entry;
    if (table->last != nullptr) table->last->next_in_order = entry;
    else table->first = entry;
    table->last = entry;
    ++table->count;
    return 0;
}

int rskrun_make_output_table(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    run->output_variables =
        static_cast<RSKOUTVARTABLE*>(run_alloc(con, sizeof(RSKOUTVARTABLE), "output variable table", RSKMEM_RESULTS));
    return run->output_variables != nullptr ? 0 : 1;
}

int getbaseOutVInfo(RSKCON* con, RSKVARIABLE* variable, int32_t name_length, const char* name, int32_t offset) {
    RSKRUNBLOCK* run = con->run_block;
    // An over-long name is logged (598/5502) and refused here, before it reaches the work area.
    if (name_length > 32) {
        xpmlog(598, 5502, name_length, name, 32);
        return 1;
    }
    // A name the table already holds is skipped before the work area, so base_outv gets no second
    // entry for it.
    if (run->output_variables != nullptr && find_output_variable(run->output_variables, name, name_length) != nullptr)
        return 0;
    if (run->base_outv_count >= run->base_outv_capacity && grow_base_outv(con) != 0) return 1;
    RSKBASEOUTV& entry = run->base_outv[run->base_outv_count];
    entry.variable = variable;
    entry.offset = offset;
    entry.name_length = static_cast<int16_t>(name_length);
    std::memcpy(entry.name, name, static_cast<size_t>(name_length));
    ++run->base_outv_count;
    return rskrun_add_output_variable(con, variable, name, name_length, offset);
}

int define_outvar0(RSKCON* con) {
    // "Cash" goes in first, at offset 0, but only when the run has cash flows and the variable is
    // not dropped.
    RSKVARIABLE* cash = con->system_variables != nullptr ? con->system_variables->cash_flows : nullptr;
    if (cash != nullptr && rskrun_has_cash_flows(con) && cash->drop == 0 &&
        getbaseOutVInfo(con, cash, 4, "Cash", 0) != 0)
        return 1;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        // Numbers and arrays of numbers: the cell sums them, an array element by element.
        const bool numeric = v->value_class == 1 || v->data_type == RSKDTYPE_ARRAY;
        // Only used output variables are taken: ones that are numeric or arrays, not dropped, and
        // read by an analysis or marked by a pricing, reference or definition dependency.
        if (v->kind != RSKVKIND_OUTPUT || !numeric || v->drop != 0 || !uses(v)) continue;
        const int length = length_of(v->name);
        if (v->data_type != RSKDTYPE_ARRAY) {
            if (getbaseOutVInfo(con, v, length, text_of(v->name), 0) != 0) return 1;
            continue;
        }
        const int32_t elements = static_cast<int32_t>(v->element_count);
        // Element k is named NAME_k at byte offset (k - 1) * 8. An array RATE of 3 gives RATE_1 at
        // 0, RATE_2 at 8 and RATE_3 at 16. A 31-character name at k = 10 makes 34 characters,
        // which getbaseOutVInfo refuses.
        for (int32_t k = 1; k <= elements; ++k) {
            char element[48];
            const int n = std::snprintf(element, sizeof element, "%.*s_%d", length, text_of(v->name), static_cast<int>(k));
            if (getbaseOutVInfo(con, v, n, element, (k - 1) * 8) != 0) return 1;
        }
    }
    return 0;
}
