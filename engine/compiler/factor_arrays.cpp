// Array risk factors read by methods: one matrix per instance, filled from the element factors
// of the market state each run of the program sees, so that every execution block reads the
// state it prices and no block writes storage another reads.
#include "engine/compiler/factor_arrays.h"

#include <algorithm>
#include <cstring>

#include "engine/compiler/compile_lists.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/program_phases.h"
#include "engine/tables/variable_record.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Enters the array's matrix in the run's list with the offsets of its elements. 0, or 1 after
// 598/2797 ("Out of memory").
int enter(RSKCMPCON* handle, RSKRUNCOMPILE* run, cmp_symbol* symbol, const RSKVARIABLE* v, int32_t count) {
    RSKFACTORARRAY* entry = rsk_compile_list_next(handle, run->factor_arrays, run->factor_array_count,
                                                  run->factor_array_capacity, 8, "factor arrays");
    const size_t bytes = 2 * sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1);
    auto* offsets = entry != nullptr ? static_cast<int32_t*>(xmalloc_labelled(handle->pool, bytes, 0, "factor arrays"))
                                     : nullptr;
    if (offsets == nullptr) {
        xpmlog(598, 2797, static_cast<long>(bytes), "factor arrays");
        return 1;
    }
    handle->pool_bytes += bytes;
    entry->symbol = symbol;
    entry->count = count;
    entry->state_offsets = offsets;
    entry->base_offsets = offsets + count;
    for (int32_t i = 0; i < count; ++i) {
        const RSKVARIABLE* element = v->elements[i];
        const int32_t offset = element != nullptr ? element->run.state_offset : -1;
        // A state holds the variables with a change bit; the others keep the base vector's value.
        const bool in_state = offset >= 0 && element->dependencies.mask_position >= 0;
        entry->state_offsets[i] = in_state ? offset : -1;
        entry->base_offsets[i] = !in_state && offset >= 0 ? offset : -1;
    }
    ++run->factor_array_count;
    return 0;
}

double read_at(const void* vector, int32_t offset) {
    double value;
    std::memcpy(&value, static_cast<const char*>(vector) + offset, sizeof value);
    return value;
}

}  // namespace

bool rsk_is_factor_array(const RSKSYMENTRY* arg) {
    const RSKVARIABLE* v = arg->variable;
    return v != nullptr && v->kind == RSKVKIND_FACTOR && v->data_type == RSKDTYPE_ARRAY && !arg->updated &&
           !rsk_array_from_data(v) && v->elements != nullptr;
}

cmp_symbol* rskmcmp_factor_array(RSKCON* con, RSKSYMENTRY* arg) {
    RSKCMPCON* handle = con->compile_handle;
    RSKRUNCOMPILE* run = con->run_compile;
    cmp_session* session = handle != nullptr ? handle->compilation.program : nullptr;
    if (session == nullptr || run == nullptr) return nullptr;
    const RSKVARIABLE* v = arg->variable;
    const double dimension = v->element_count;
    int32_t count = dimension >= 1 && dimension < 65536 ? static_cast<int32_t>(dimension) : 0;
    if (count > static_cast<int32_t>(v->elements_allocated)) count = static_cast<int32_t>(v->elements_allocated);
    // A second method of the program reading the array shares the first one's matrix.
    cmp_symbol* symbol = cmpsyms(session, arg->name, arg->name_length);
    if (symbol == nullptr && count > 0) symbol = cmpmtrx(session, arg->name, arg->name_length, count, 0, nullptr, 0);
    if (symbol == nullptr) {
        xpmlog(598, 3435, arg->name_length, arg->name);
        return nullptr;
    }
    if (!rsk_compile_list_holds(run->factor_arrays, run->factor_array_count, symbol) &&
        enter(handle, run, symbol, v, count) != 0)
        return nullptr;
    arg->symbol = symbol;
    arg->symbol_kind = RSKSK_VECTOR;
    return symbol;
}

void rsk_fill_factor_arrays(const RSKRUNCOMPILE* run, cmp_instance* instance, const void* market) {
    if (run == nullptr || instance == nullptr) return;
    if (market == nullptr) market = run->market_vector;
    for (int32_t a = 0; a < run->factor_array_count; ++a) {
        const RSKFACTORARRAY& entry = run->factor_arrays[a];
        double* const* cells = cmpmtrxa(instance, entry.symbol);
        // A matrix the program resized holds no more elements than it has now.
        const int32_t count = std::min<int32_t>(entry.count, cmpmtrxe(instance, entry.symbol, nullptr, nullptr));
        if (cells == nullptr) continue;
        for (int32_t i = 0; i < count; ++i) {
            double value = qor::missing();
            if (entry.state_offsets[i] >= 0 && market != nullptr) value = read_at(market, entry.state_offsets[i]);
            else if (entry.base_offsets[i] >= 0 && run->market_vector != nullptr)
                value = read_at(run->market_vector, entry.base_offsets[i]);
            *cells[i] = value;
        }
    }
}
