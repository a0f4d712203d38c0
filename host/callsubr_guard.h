// The guard that CALLSUBR asks before it runs a method of the program (runtime/compiler): the
// owner of a session may refuse a method for the run that calls it.
#pragma once
#include "host/compiler.h"

// (context, the method's name upper-cased, its length, the run's execution context) -> 0 runs the
// method, non-zero fails the call (the guard has said why).
typedef int (*cmp_callsubr_guard)(void* context, const char* name, int length, const cmp_exec_context* exec);
// Sets the session's guard (null removes it; ending the session removes it too). 0, or non-zero
// without a session or when no more guards can be kept (at most 64 sessions at once).
QOR_HOST_API int cmpfrng(cmp_session* session, cmp_callsubr_guard guard, void* context);
