// Resolving one reference variable for the current instrument or counterparty: its key is made
// from the key variables' values, looked up in the reference's table, and the risk factor found
// is placed in every execution block's reference vector for the compiled methods to read. While
// positions are in flight each block prices a position of its own: a reading places the
// reference in the run's own vector and block 0's only (the reading thread's), and a block takes
// the placements kept with its position when it starts on it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/compiler/program_data_vector.h"
#include "engine/files/instrument_file.h"
#include "engine/files/instrument_file_messages.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/fx/fx_matrix.h"
#include "engine/model/variables/linked_volatility.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/model/variables/reference_key_text.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/run_block.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int kKeyCapacity = 128;
constexpr uint32_t kRoleFxSpot = 441;
constexpr uint32_t kRoleVolatility = 801;
constexpr uint32_t kTypeFxReference = 105;

int name_length(const RSKVARIABLE* v) { return static_cast<int>(v->name.name.length); }
const char* name_text(const RSKVARIABLE* v) { return v->name.name.text != nullptr ? v->name.name.text : ""; }

// Where the variable's current value lies: its own storage, else its place in the instrument
// record of the run.
const void* value_of(const RSKVARIABLE* v) { return v->value != nullptr ? v->value : v->run.record_address; }

void append_value(const RSKVARIABLE* v, char* key, int* length) {
    rskrefkey_append(v, value_of(v), key, length, kKeyCapacity);
}

// The reference's key: the first key variable's value, then ":" and the second's when the
// reference has one; at most kKeyCapacity characters.
int make_key(const RSKVARIABLE* reference, char key[kKeyCapacity]) {
    int length = 0;
    append_value(reference->reference1, key, &length);
    if (reference->reference2 != nullptr && length < kKeyCapacity) {
        key[length++] = ':';
        append_value(reference->reference2, key, &length);
    }
    return length;
}

// The three-letter code a key variable holds, upper-cased; false when it holds none.
bool currency_of(const RSKVARIABLE* v, char code[3]) {
    const auto* text = v != nullptr && v->value_class == 2 ? static_cast<const char*>(value_of(v)) : nullptr;
    if (text == nullptr || v->length < 3) return false;
    for (int k = 0; k < 3; ++k) code[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
    return code[0] != ' ' && code[0] != '\0';
}

// A reference vector of `slots` pointers, each at the cell holding the missing value that
// follows them, and their market offsets (all -1); null after 598/2797 ("Out of memory").
double** new_reference_vector(RSKCON* con, int32_t slots, int32_t** offsets) {
    const size_t bytes = static_cast<size_t>(slots) * (sizeof(void*) + sizeof(int32_t)) + sizeof(double);
    auto* block = static_cast<char*>(rsk_upcalls.rskmem_alloc(con, bytes, "reference vector", RSKMEM_PROGRAMS, 1));
    if (block == nullptr) return nullptr;
    auto** pointers = reinterpret_cast<double**>(block);
    auto* missing = reinterpret_cast<double*>(block + static_cast<size_t>(slots) * sizeof(void*));
    *missing = qor::missing();
    *offsets = reinterpret_cast<int32_t*>(missing + 1);
    for (int32_t k = 0; k < slots; ++k) {
        pointers[k] = missing;
        (*offsets)[k] = -1;
    }
    return pointers;
}

// The market offsets that follow a reference vector of `slots` pointers and its missing cell.
int32_t* vector_offsets(void* vector, int32_t slots) {
    auto* missing = reinterpret_cast<double*>(static_cast<double**>(vector) + slots);
    return reinterpret_cast<int32_t*>(missing + 1);
}

// Per slot, the fixed cell a vector's pointer reads, or null for its missing value (or for a
// slot that follows the market state, which each run of the program points at it).
void fixed_cells(void* vector, int32_t slots, double** fixed) {
    auto** pointers = static_cast<double**>(vector);
    const double* missing = reinterpret_cast<double*>(pointers + slots);
    const int32_t* offsets = vector_offsets(vector, slots);
    for (int32_t k = 0; k < slots; ++k) fixed[k] = offsets[k] < 0 && pointers[k] != missing ? pointers[k] : nullptr;
}

// Sets every slot of a vector: at `offsets[k]` in `market` when the market state holds it, else
// at the fixed cell, else at the vector's missing value.
void put_placements(double** to, int32_t* to_offsets, int32_t slots, const int32_t* offsets, double* const* fixed,
                    const void* market) {
    double* missing = reinterpret_cast<double*>(to + slots);
    for (int32_t k = 0; k < slots; ++k) {
        to_offsets[k] = offsets[k];
        if (offsets[k] >= 0 && market != nullptr)
            to[k] = reinterpret_cast<double*>(static_cast<char*>(const_cast<void*>(market)) + offsets[k]);
        else if (offsets[k] < 0)
            to[k] = fixed[k] != nullptr ? fixed[k] : missing;
    }
}

// A record's vector takes the placements made so far in the run's own vector: a position's
// references are placed before its first pricing makes the blocks' records, and while
// positions are in flight only block 0's record follows the readings.
void copy_placements(void* from, RSKPROGRECORD* record, int32_t slots, const void* market) {
    constexpr int32_t kOnStack = 16;
    double* stack[kOnStack];
    std::vector<double*> heap;
    double** fixed = stack;
    if (slots > kOnStack) {
        heap.resize(static_cast<size_t>(slots));
        fixed = heap.data();
    }
    fixed_cells(from, slots, fixed);
    put_placements(static_cast<double**>(record->reference_vector), record->reference_offsets, slots,
                   vector_offsets(from, slots), fixed, market);
}

const void* record_market(const RSKRUNBLOCK* run, const RSKPROGRECORD& record) {
    return record.market_vector != nullptr ? static_cast<const void*>(record.market_vector) : run->market_vectors[0];
}

// Points one slot of a reference vector at the target: at `state_offset` in `market` when the
// market state holds it, else at the fixed cell, else at the vector's missing value.
void point_slot(double** pointers, int32_t slots, int slot, const void* market, int32_t state_offset,
                double* fixed) {
    double* missing = reinterpret_cast<double*>(pointers + slots);
    if (state_offset >= 0 && market != nullptr)
        pointers[slot] = reinterpret_cast<double*>(static_cast<char*>(const_cast<void*>(market)) + state_offset);
    else
        pointers[slot] = fixed != nullptr ? fixed : missing;
}

// Places the reference in the programs: its slot in each block's reference vector points at the
// target's value, which for a market variable follows the market state the block runs on (no
// target: the missing value). 0; 1 when the vectors cannot be had. A reference that no compiled
// method reads has no slot and is not placed.
int place_reference(RSKCON* con, const RSKVARIABLE* reference, int32_t state_offset, double* fixed) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || con->run_compile != &run->compile) return 0;
    RSKRUNCOMPILE& compile = run->compile;
    const int32_t slots = compile.collections[RSKPDV_REFERENCE].count;
    if (slots <= 0 || compile.collections[RSKPDV_REFERENCE].buckets == nullptr) return 0;
    const int slot = rskmcmp_vecnum(con, name_text(reference), name_length(reference), RSKPDV_REFERENCE);
    if (slot < 0 || slot >= slots) return 0;
    if (rsk_reference_vectors(con) != 0) return 1;
    // A program run without its block's record runs on the current market vector. The run's own
    // vector keeps the offsets too, for the records that the pricing makes later.
    point_slot(static_cast<double**>(compile.reference_vector), slots, slot, run->market_vectors[0], state_offset,
               fixed);
    vector_offsets(compile.reference_vector, slots)[slot] = state_offset;
    // Positions in flight: the other blocks price positions read before this one.
    const int32_t blocks = run->pricing.ring != nullptr ? std::min<int32_t>(compile.execution_blocks, 1)
                                                        : compile.execution_blocks;
    for (int32_t b = 0; compile.programs != nullptr && b < blocks; ++b) {
        RSKPROGRECORD& record = compile.programs[b];
        record.reference_offsets[slot] = state_offset;
        point_slot(static_cast<double**>(record.reference_vector), slots, slot, record_market(run, record),
                   state_offset, fixed);
    }
    return 0;
}

// Places a found risk factor: at its place in the market state when the run gave it one, else
// at its own storage.
// What a resolution does with the cell it found: places it in the programs (`place`), and hands
// it to the caller (`cell`, may be null).
struct Settling {
    int place;
    RSKREFCELL* cell;
};

// The reference reads its value at `state_offset` in the market state, else at the fixed cell,
// else the missing value. The result of placing it (0 without placing).
int settle(RSKCON* con, const RSKVARIABLE* reference, const Settling& how, int32_t state_offset, double* fixed,
           const RSKVARIABLE* variable = nullptr) {
    if (how.cell != nullptr) *how.cell = RSKREFCELL{state_offset, state_offset >= 0 ? nullptr : fixed, variable};
    return how.place ? place_reference(con, reference, state_offset, fixed) : 0;
}

int place_factor(RSKCON* con, const RSKVARIABLE* reference, RSKVARIABLE* factor, const Settling& how) {
    rsktran_reads_factor(con, factor);
    if (factor->run.state_offset >= 0) return settle(con, reference, how, factor->run.state_offset, nullptr, factor);
    return settle(con, reference, how, -1, factor->value_class == 2 ? nullptr : static_cast<double*>(factor->value),
                  factor);
}

// An exchange-rate reference: the rate from the second key's currency into the first's.
int resolve_fx(RSKCON* con, RSKVARIABLE* reference, const Settling& how) {
    char to[3], from[3];
    if (!currency_of(reference->reference1, to) || !currency_of(reference->reference2, from) ||
        rskcur(con, to) == nullptr || rskcur(con, from) == nullptr) {
        settle(con, reference, how, -1, nullptr);
        if (rsktran_case(con, RSKTCLASS_FX))
            xpmlog(598, 1737, 3, reference->reference2 != nullptr ? from : "   ", 3, to, name_length(reference),
                   name_text(reference));
        return 1;
    }
    RSKFXENTRY* rate = rskfx2(con, to, from);
    const bool valid = rate != nullptr &&
                       (rate->state == RSKFX_DIRECT || rate->state == RSKFX_CROSS || rate->state == RSKFX_SAME);
    if (!valid) {
        settle(con, reference, how, -1, nullptr);
        if (rsktran_case(con, RSKTCLASS_FX)) xpmlog(598, 1737, 3, from, 3, to, name_length(reference), name_text(reference));
        return 1;
    }
    // The run forms the rate in its market state only for the rates it flagged before the
    // state was laid out; another rate has no value there.
    if (rate->run.state_offset < 0) {
        settle(con, reference, how, -1, nullptr);
        if (rsktran_case(con, RSKTCLASS_FX)) xpmlog(598, 1738, 3, from, 3, to, name_length(reference), name_text(reference));
        return 1;
    }
    rsktran_reads_rate(con, rate);
    return settle(con, reference, how, rate->run.state_offset, nullptr);
}

// Makes a risk factor a pricing argument of the run, so that the market state holds it in
// every state; the flags the run adds are taken back when it ends.
void flag_target(RSKVARIABLE* v) {
    if (v == nullptr || (v->kind != RSKVKIND_FACTOR && v->kind != RSKVKIND_STATE)) return;
    constexpr uint32_t kFlags = RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE;
    v->run.flags_added |= kFlags & ~v->dependencies.flags;
    v->dependencies.flags |= kFlags;
    v->run_used = 1;
}

}  // namespace

void flag_reference_for_run(RSKVARIABLE* reference) {
    constexpr uint16_t kRunUses = 1;
    reference->run_used = 1;
    reference->use_mask |= kRunUses;
    // Its resolution supplies it, as input data supply a variable: no action computes it.
    reference->run.flags_added |= RSKDEP_DATA & ~reference->dependencies.flags;
    reference->dependencies.flags |= RSKDEP_DATA;
    flag_reference_factors(reference);
}

void flag_reference_factors(RSKVARIABLE* reference) {
    // Every risk factor the reference may resolve to: which one a position or counterparty needs
    // is known only when its data are read, after the market state has been laid out.
    const auto* table = static_cast<const RSKSYMTAB*>(reference->value);
    if (table == nullptr || table->buckets == nullptr) return;
    for (int32_t b = 0; b < table->bucket_count; ++b)
        for (const RSKSYMBOL* symbol = table->buckets[b]; symbol != nullptr; symbol = symbol->next_in_bucket) {
            auto* target = static_cast<RSKVARIABLE*>(symbol->object);
            flag_target(target);
            if (target != nullptr && reference->role == kRoleVolatility) flag_target(rsk_linked_volatility(target));
        }
}

int rsk_reference_vectors(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || con->run_compile != &run->compile) return 0;
    RSKRUNCOMPILE& compile = run->compile;
    const int32_t slots = compile.collections[RSKPDV_REFERENCE].count;
    if (slots <= 0) return 0;
    if (compile.reference_vector == nullptr) {
        int32_t* offsets = nullptr;
        compile.reference_vector = new_reference_vector(con, slots, &offsets);
        if (compile.reference_vector == nullptr) return 1;
    }
    for (int32_t b = 0; compile.programs != nullptr && b < compile.execution_blocks; ++b) {
        RSKPROGRECORD& record = compile.programs[b];
        if (record.reference_offsets != nullptr) continue;
        record.reference_vector = new_reference_vector(con, slots, &record.reference_offsets);
        if (record.reference_vector == nullptr) return 1;
        record.reference_slots = slots;
        copy_placements(compile.reference_vector, &record, slots, nullptr);
    }
    return 0;
}

int get_reference(RSKCON* con, RSKVARIABLE* reference, int place) {
    return get_reference_cell(con, reference, place, nullptr);
}

int get_reference_cell(RSKCON* con, RSKVARIABLE* reference, int place, RSKREFCELL* cell) {
    if (cell != nullptr) *cell = RSKREFCELL{-1, nullptr, nullptr};
    if (con == nullptr || reference == nullptr) return 1;
    const Settling how{place, cell};
    if (reference->role == kRoleFxSpot || reference->data_type == kTypeFxReference)
        return resolve_fx(con, reference, how);
    const auto* table = static_cast<const RSKSYMTAB*>(reference->value);
    if (reference->reference1 == nullptr || table == nullptr || table->count == 0) {
        settle(con, reference, how, -1, nullptr);
        if (rsktran_case(con, RSKTCLASS_REFERENCE))
            xpmlog(598, reference->reference1 == nullptr ? 1724 : 1727, name_length(reference), name_text(reference));
        return 1;
    }
    char key[kKeyCapacity];
    const int length = make_key(reference, key);
    RSKNAMEREC name{static_cast<uint16_t>(sizeof key), static_cast<uint16_t>(length), key};
    auto* target = length > 0 ? static_cast<RSKVARIABLE*>(rsksym(con, table, &name)) : nullptr;
    // A volatility reference reads the volatility the found risk factor is linked to.
    if (target != nullptr && reference->role == kRoleVolatility) target = rsk_linked_volatility(target);
    if (target == nullptr) {
        settle(con, reference, how, -1, nullptr);
        // A blank key names no entry: the position gives none, and reads the missing value only
        // where its method reads the reference (whose missing result is said there).
        if (length == 0) return 1;
        RSKRUNBLOCK* run = con->run_block;
        // Only the first key without entry of a run is reported; all are counted.
        if (run == nullptr || run->references_without_entry++ == 0)
            xpmlog(598, 1728, length, key, name_length(reference), name_text(reference));
        return 1;
    }
    return place || cell != nullptr ? place_factor(con, reference, target, how) : 0;
}

int32_t rsk_reference_slots(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || con->run_compile != &run->compile || run->compile.reference_vector == nullptr) return 0;
    return std::max<int32_t>(run->compile.collections[RSKPDV_REFERENCE].count, 0);
}

void rsk_reference_keep(RSKCON* con, int32_t* offsets, double** fixed) {
    const int32_t slots = rsk_reference_slots(con);
    if (slots == 0) return;
    void* vector = con->run_block->compile.reference_vector;
    std::memcpy(offsets, vector_offsets(vector, slots), sizeof(int32_t) * static_cast<size_t>(slots));
    fixed_cells(vector, slots, fixed);
}

void rsk_reference_put(RSKCON* con, RSKPROGRECORD* record, const int32_t* offsets, double* const* fixed) {
    const int32_t slots = rsk_reference_slots(con);
    if (slots == 0) return;
    RSKRUNBLOCK* run = con->run_block;
    if (record == nullptr) {
        put_placements(static_cast<double**>(run->compile.reference_vector),
                       vector_offsets(run->compile.reference_vector, slots), slots, offsets, fixed,
                       run->market_vectors[0]);
        return;
    }
    if (record->reference_offsets == nullptr || record->reference_slots != slots) return;
    put_placements(static_cast<double**>(record->reference_vector), record->reference_offsets, slots, offsets, fixed,
                   record_market(run, *record));
}

void rsk_reference_follow_run(RSKCON* con, RSKPROGRECORD* record) {
    const int32_t slots = rsk_reference_slots(con);
    if (slots == 0 || record->reference_offsets == nullptr || record->reference_slots != slots) return;
    RSKRUNBLOCK* run = con->run_block;
    copy_placements(run->compile.reference_vector, record, slots, record_market(run, *record));
}
