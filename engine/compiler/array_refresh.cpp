// Array refreshes around a method call: an array argument whose elements are variables of their
// own is copied in before the call (_ARRU ..., 1) and, when the method writes it, back after (0).
#include <cstdio>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/method_objects.h"
#include "engine/compiler/program_phases.h"
#include "engine/tables/compiled_library_records.h"
#include "engine/tables/variable_record.h"

// Queues one _ARRU call for the argument: reserves one reference entry per execution block (at
// least one), points each at the argument's variable and type, then pushes the statement. Returns
// 1 if reserving, formatting or pushing fails, else 0.
int update_array(RSKCON* con, RSKSYMENTRY* argument, int when) {
    RSKCMPCON* handle = con->compile_handle;
    int first = rskaref(handle);
    if (first < 0) return 1;
    int blocks = con->run_compile->execution_blocks < 1 ? 1 : con->run_compile->execution_blocks;
    for (int e = 0; e < blocks; ++e) {
        RSKREFENTRY* ref = &handle->references[first + e];
        ref->con = con;
        ref->object = argument->variable;
        ref->type_code = argument->type_code;
    }
    // A negative `when` gives the flag 1 and any other value gives 0. The statement names the
    // first reserved entry, so entries starting at 4 give "call _ARRU( 4, X, 1 );".
    int n = std::snprintf(handle->statement, sizeof handle->statement, "call _ARRU( %i, %.*s, %i );", first,
                          argument->name_length, argument->name, when < 0 ? 1 : 0);
    // A truncated statement is refused rather than pushed.
    if (n < 0 || n >= static_cast<int>(sizeof handle->statement)) return 1;
    return rskpush(handle, handle->statement, 0, 2) > 0 ? 1 : 0;
}

// Returns how many argument refreshes failed. Nothing is done while a type is current, or for an
// action that is not a method call.
int update_arrays(RSKCON* con, RSKACTION* action, int when) {
    if (con->compile_handle->current_type != nullptr || action->target == nullptr || action->kind != RSKACTION_METHOD_CALL) return 0;
    int failed = 0;
    for (RSKSYMENTRY* arg = static_cast<RSKGENTRANS*>(action->target)->arguments; arg != nullptr; arg = arg->next) {
        const RSKVARIABLE* v = arg->variable;
        if (v == nullptr || arg->symbol == nullptr || cmpsymkind(arg->symbol) == 'a') continue;
        // Only arrays with type code 222 that are not built from data are refreshed.
        if (v->data_type != RSKDTYPE_ARRAY || arg->type_code != 222 || rsk_array_from_data(v)) continue;
        // After the call (positive `when`), only arguments the method wrote are copied back.
        if (when > 0 && !arg->updated) continue;
        failed += update_array(con, arg, when);
    }
    return failed;
}
