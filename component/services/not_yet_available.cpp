// Every service routine answers "not yet available" (status 1) until its own routine is built:
// these definitions are weak, so a routine built in another file of the module takes the place
// of its definition here when the module is linked.
#include "component/services/service_call.h"
#include "component/services/service_table.h"

// A routine not yet built does not look at its parameters.
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define SVC_NOT_YET(slot, method, routine, impl, arity, ...)                                                 \
    SVC_IF_SERVICE(impl, __attribute__((weak)) const char* routine(                                           \
                             RSKSVCCTX* context, __VA_OPT__(RISK_TYPED_PARAMS(arity, __VA_ARGS__), ) uint32_t* length) { \
        return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {                                        \
            svc_fail(c, "%1z" #method " is not yet available.");                                               \
            return nullptr;                                                                                    \
        });                                                                                                    \
    })
SVC_SERVICES(SVC_NOT_YET)
