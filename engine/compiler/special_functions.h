// The special functions that methods call besides the language's own: their registration with the
// compiler when a compile opens, the compile-time checks of their arguments, the hidden record of
// a call site, and the run-time bodies of the frame functions that the generated glue calls.
#pragma once
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "engine/tables/special_functions_records.h"
#include "host/compiler.h"

// Registers the 22 special functions in their groups, stopping at the first refusal (598/3410
// names the function): 0 or 1.
int install_special_functions(RSKCMPCON* handle);
// The same into any session, with `context` as the handle the checks and bodies read.
int install_special_functions_into(cmp_session* session, RSKCMPCON* context);
// The special functions in a session another module opened (a stored method's compile): the
// checks get a handle of their own, made here, so that no compile of the environment sees their
// marks. 0 with *context set, or 1 after a message. rskspff gives the handle back.
int rskspfi(RSKCON* con, cmp_session* session, RSKCMPCON** context);
// The declaration hook of such a session (user: the context rskspfi made): an environment array
// or parameter matrix becomes a matrix of its dimension, so that a method indexing it compiles
// as it does in the environment's own compiles; every other name stays the method's own. 0.
int rskspfd(void* user, cmp_session* session, const char* name, int length);
void rskspff(RSKCON* con, RSKCMPCON* context);  // frees the context rskspfi made

// An environment variable of the expected class (the name then without a point) or a reference
// variable of the expected reference type; 598/3324 (parameter matrices) or 598/3321 unless quiet.
// 0 found, 1 not.
int checkArg(RSKCON* con, const char* name, int length, uint32_t expected_class, uint32_t expected_type,
             RSKVARIABLE** variable, int* reference, int quiet);
// A character literal naming a reference variable of reference type 60; else 598/3432 ("Argument ... of
// ... must be a ..."). 0 or 1.
int checkRefArg(RSKCON* con, const cmp_arg_node* argument, const char* function, int number);

// The compile-time checks (context: the compile handle).
int rskpme0(void* context, cmp_call_node* call, char* message, int size);    // PMXELEM
int rsklgn0(void* context, cmp_call_node* call, char* message, int size);    // RLAG
int rskref0(void* context, cmp_call_node* call, char* message, int size);    // _RESET
int cshflw0(void* context, cmp_call_node* call, char* message, int size);    // cash-flow family
int rskder0(void* context, cmp_call_node* call, char* message, int size);    // SET_DER
int rskpvcf0(void* context, cmp_call_node* call, char* message, int size);   // PV_CASHFLOW
int rskregfx0(void* context, cmp_call_node* call, char* message, int size);  // REGISTER_FX
int rskgetfx0(void* context, cmp_call_node* call, char* message, int size);  // GET_FX_SPOT
int rskoutv0(void* context, cmp_call_node* call, char* message, int size);   // OUTV_ELEM
int rskant0(void* context, cmp_call_node* call, char* message, int size);    // ANALYSIS_INFO
int rskmlvl0(void* context, cmp_call_node* call, char* message, int size);   // MLEVEL
int rskmpw0(void* context, cmp_call_node* call, char* message, int size);    // MAT_POWER
int rskmexp0(void* context, cmp_call_node* call, char* message, int size);   // MAT_EXP

// The frame bodies.
int rsktrc(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void* hidden);   // _TRACE: a traced method's start, end
int rsktrcc(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // _TRACECHECK: 1 in the trace window
int rskrset(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // _RESET: saves, restores updated args
int rskarru(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
            cmp_instance* instance, void* hidden);  // _ARRU: element variables to array, back

// 1 when the state lies in the trace window and the program's instrument is the one traced (or
// no per-block programs exist).
int trace_window(RSKCON* con, int block, double state);
