// How the bodies find the environment object behind an argument: the engine variable an
// argument is bound to, a reference variable resolved through its key for the position the block
// prices (each thread keeping what a key reached while the key's values stay the same), and the
// exchange-rate curve an execution block registered for the current position.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/builtins/builtin_support.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/run_generation.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/model/variables/linked_volatility.h"
#include "engine/model/variables/reference_key_text.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/pricing_run.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

namespace {

bool bound_here(const RSKVARIABLE* v, const double* address, const RSKPROGRECORD* record) {
    if (v->value == address || v->run.record_address == address) return true;
    if (record == nullptr) return false;
    const auto* at = reinterpret_cast<const uint8_t*>(address);
    if (record->market_vector != nullptr && v->run.state_offset >= 0 &&
        reinterpret_cast<const uint8_t*>(record->market_vector) + v->run.state_offset == at)
        return true;
    if (record->value_vector != nullptr && v->run.record_offset >= 0 &&
        reinterpret_cast<const uint8_t*>(record->value_vector) + v->run.record_offset == at)
        return true;
    return record->row_vector != nullptr && v->run.row_offset >= 0 && record->row_vector + v->run.row_offset == address;
}

constexpr int kKeyCapacity = 128;
constexpr uint32_t kRoleVolatility = 801;

// The instrument record the block's program reads, or null outside a run.
const uint8_t* block_record(RSKCON* con, const cmp_exec_context* exec) {
    const RSKRUNCOMPILE* run = con->run_compile;
    const int block = exec != nullptr ? exec->block : 0;
    if (run == nullptr || run->programs == nullptr || block < 0 || block >= run->execution_blocks) return nullptr;
    return reinterpret_cast<const uint8_t*>(run->programs[block].value_vector);
}

// Where a key variable's value lies for the position the block prices: its place in the block's
// instrument record, else its own storage, else the run's record.
const void* key_value(const RSKVARIABLE* v, const uint8_t* record) {
    if (record != nullptr && v->run.record_offset >= 0) return record + v->run.record_offset;
    return v->value != nullptr ? v->value : v->run.record_address;
}

// Appends a key variable's value for the position the block prices, as the instrument file
// keys it.
void append_key(const RSKVARIABLE* v, const uint8_t* record, char* key, int* length) {
    if (v != nullptr) rskrefkey_append(v, key_value(v, record), key, length, kKeyCapacity);
}

}  // namespace

namespace {

// What a thread found for a reference in a run: the raw bytes of its key variables' values
// (8 for a number, the declared length for a text) and the variable the key reaches. The key
// changes between positions, seldom within one, and only its text decides what it reaches: a
// call whose key variables hold the bytes of the last call's reads the same target without
// writing the key or looking it up. A method that assigns a key variable changes the bytes,
// and the next call looks the new key up.
constexpr int kKeyBytesCached = 48;
struct KeyFound {
    uint64_t run;
    const RSKVARIABLE* reference;
    const RSKSYMTAB* table;
    int16_t bytes[2];
    unsigned char value[2][kKeyBytesCached];
    RSKVARIABLE* target;
};
constexpr int kKeysCached = 8;
thread_local KeyFound keys_found[kKeysCached];
thread_local int keys_next;

// The bytes of a key variable's value for the block's position, or -1 when they are too many
// to keep (the call looks its key up). A reference without that key variable has 0.
int key_bytes(const RSKVARIABLE* v, const uint8_t* record, const unsigned char** at) {
    *at = nullptr;
    if (v == nullptr) return 0;
    *at = static_cast<const unsigned char*>(key_value(v, record));
    if (*at == nullptr) return 0;
    const int n = v->value_class == 2 ? static_cast<int>(v->length) : static_cast<int>(sizeof(double));
    return n <= kKeyBytesCached ? n : -1;
}

bool same_bytes(const unsigned char* kept, const unsigned char* now, int n) {
    return n <= 0 || std::memcmp(kept, now, static_cast<size_t>(n)) == 0;
}

RSKVARIABLE* look_up(RSKCON* con, const RSKVARIABLE* reference, const RSKSYMTAB* table, const uint8_t* record,
                     char* key, int* key_length) {
    char text[kKeyCapacity];
    int length = 0;
    append_key(reference->reference1, record, text, &length);
    if (reference->reference2 != nullptr && length < kKeyCapacity) {
        text[length++] = ':';
        append_key(reference->reference2, record, text, &length);
    }
    if (key != nullptr && key_length != nullptr) {
        std::memcpy(key, text, static_cast<size_t>(length));
        *key_length = length;
    }
    if (length == 0) return nullptr;
    RSKNAMEREC name{static_cast<uint16_t>(sizeof text), static_cast<uint16_t>(length), text};
    auto* target = static_cast<RSKVARIABLE*>(rsksym(con, table, &name));
    // A volatility reference reads the volatility the risk factor found is linked to.
    if (target != nullptr && reference->role == kRoleVolatility) target = rsk_linked_volatility(target);
    return target;
}

}  // namespace

RSKVARIABLE* builtin_reference_target(RSKCON* con, const cmp_exec_context* exec, const RSKVARIABLE* reference,
                                      char* key, int* key_length) {
    if (key_length != nullptr) *key_length = 0;
    if (con == nullptr || reference == nullptr || reference->kind != RSKVKIND_REFERENCE) return nullptr;
    const auto* table = static_cast<const RSKSYMTAB*>(reference->value);
    if (reference->reference1 == nullptr || table == nullptr || table->count == 0) return nullptr;
    const uint8_t* record = block_record(con, exec);
    // Kept only while a project run prices (its program compiled for the run's storage).
    const bool in_run = con->run_block != nullptr && con->run_compile == &con->run_block->compile;
    const uint64_t serial = in_run ? rskbif_generation() : 0;
    const unsigned char* at[2];
    const int bytes[2] = {key_bytes(reference->reference1, record, &at[0]), key_bytes(reference->reference2, record, &at[1])};
    // Within a run, and when the caller does not want the key's text, a key seen before by this
    // thread is not formed or looked up again.
    const bool cached = serial != 0 && key == nullptr && bytes[0] >= 0 && bytes[1] >= 0;
    if (cached)
        for (const KeyFound& f : keys_found)
            if (f.run == serial && f.reference == reference && f.table == table && f.bytes[0] == bytes[0] &&
                f.bytes[1] == bytes[1] &&
                same_bytes(f.value[0], at[0], bytes[0]) && same_bytes(f.value[1], at[1], bytes[1]))
                return f.target;
    RSKVARIABLE* target = look_up(con, reference, table, record, key, key_length);
    if (cached) {
        KeyFound& f = keys_found[keys_next];
        keys_next = (keys_next + 1) % kKeysCached;
        f.run = serial;
        f.reference = reference;
        f.table = table;
        for (int k = 0; k < 2; ++k) {
            f.bytes[k] = static_cast<int16_t>(bytes[k]);
            if (bytes[k] > 0) std::memcpy(f.value[k], at[k], static_cast<size_t>(bytes[k]));
        }
        f.target = target;
    }
    return target;
}

const RSKCMPCON* builtin_handle(const cmp_function_record* fn) {
    return fn != nullptr ? static_cast<const RSKCMPCON*>(fn->context) : nullptr;
}

RSKVARIABLE* builtin_argument_variable(RSKCON* con, const cmp_exec_context* exec, const cmp_arg_value& a) {
    if (con == nullptr || a.kind == CMP_ARG_OMITTED) return nullptr;
    if (a.kind == CMP_ARG_ARRAY) {
        const char* name = a.symbol != nullptr ? cmpsymname(a.symbol) : nullptr;
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        if (length == 0 || length > 32) return nullptr;
        RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
        return rskvar(con, &key);
    }
    if (a.type != 'n' || a.number == nullptr || a.kind != CMP_ARG_VARIABLE) return nullptr;
    const RSKRUNCOMPILE* run = con->run_compile;
    const int block = exec != nullptr ? exec->block : 0;
    const RSKPROGRECORD* record =
        run != nullptr && run->programs != nullptr && block >= 0 && block < run->execution_blocks ? &run->programs[block] : nullptr;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (bound_here(v, a.number, record)) return v;
    return nullptr;
}

int resolve_reference(RSKCON* con, RSKREFCALL* record, RSKINSTTYPE* type, RSKVARIABLE* variable,
                      const cmp_exec_context* exec) {
    if (record->con == nullptr) {
        record->con = con;
        record->variable = variable;
        record->per_type = static_cast<uint8_t>(variable != nullptr && variable->kind == RSKVKIND_REFERENCE);
        record->type = nullptr;
        record->object = record->per_type ? nullptr : variable;
    }
    if (!record->per_type) return record->object != nullptr ? 0 : 1;
    // The reference is the same for every position of a type; what it reaches follows the key
    // each position gives, whatever variable keys it.
    record->type = type;
    record->object = builtin_reference_target(con, exec, record->variable, nullptr, nullptr);
    return record->object != nullptr ? 0 : 1;
}

int resolve_reference2(RSKCON* con, RSKREFCALL* record, RSKINSTTYPE* type, RSKVARIABLE* variable,
                       const cmp_exec_context* exec) {
    return resolve_reference(con, record, type, variable, exec);
}

RSKVARIABLE* rskbif_registered_fx(RSKCON* con, int block) {
    const RSKCFWORK* section = rskcf_section(con, block);
    return section != nullptr ? section->fx_curve : nullptr;
}
