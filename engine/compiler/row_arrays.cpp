// Array computed output variables of the pricing: declared as matrices of the program and bound,
// instance by instance, to their elements in the row of the state each execution block prices.
#include "engine/compiler/row_arrays.h"

#include "engine/compiler/compile_lists.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

cmp_symbol* rskmcmp_row_array(RSKCON* con, RSKSYMENTRY* arg) {
    RSKCMPCON* handle = con->compile_handle;
    RSKRUNCOMPILE* run = con->run_compile;
    const RSKVARIABLE* v = arg->variable;
    if (handle == nullptr || run == nullptr || v == nullptr || run->row_vector < 0) return nullptr;
    if (v->kind != RSKVKIND_OUTPUT || v->data_type != RSKDTYPE_ARRAY || v->varpost != 0 || !v->run.placed_in_row ||
        v->run.row_offset < 0)
        return nullptr;
    const double dimension = v->element_count;
    const int32_t count = dimension >= 1 && dimension < 65536 ? static_cast<int32_t>(dimension) : 0;
    // The elements must lie within the row the compile declared.
    if (count == 0 || (v->run.row_offset + count) * static_cast<int32_t>(sizeof(double)) > run->row_size) return nullptr;
    cmp_session* session = handle->compilation.program;
    // A second method assigning the array shares the first one's matrix.
    cmp_symbol* symbol = cmpsyms(session, arg->name, arg->name_length);
    if (symbol == nullptr) symbol = cmpmtrx(session, arg->name, arg->name_length, count, 0, nullptr, 0);
    if (symbol == nullptr) {
        xpmlog(598, 3435, arg->name_length, arg->name);
        return nullptr;
    }
    if (!rsk_compile_list_holds(run->row_arrays, run->row_array_count, symbol)) {
        RSKROWARRAY* entry = rsk_compile_list_next(handle, run->row_arrays, run->row_array_count,
                                                   run->row_array_capacity, 4, "row arrays");
        if (entry == nullptr) {
            const int32_t grown = run->row_array_capacity > 0 ? 2 * run->row_array_capacity : 4;
            xpmlog(598, 2797, static_cast<long>(sizeof(RSKROWARRAY) * static_cast<size_t>(grown)), "row arrays");
            return nullptr;
        }
        *entry = RSKROWARRAY{symbol, v->run.row_offset, count};
        ++run->row_array_count;
    }
    arg->symbol = symbol;
    arg->symbol_kind = RSKSK_VECTOR;
    return symbol;
}

void rsk_bind_row_arrays(const RSKRUNCOMPILE* run, cmp_instance* instance, double* row) {
    if (run == nullptr || instance == nullptr || row == nullptr) return;
    for (int32_t a = 0; a < run->row_array_count; ++a) {
        const RSKROWARRAY& entry = run->row_arrays[a];
        cmpmtrxb(instance, entry.symbol, row + entry.row_offset);
    }
}
