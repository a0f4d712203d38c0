// The real component services as a RiskServices set. The services live in this module beside
// the interface layer (component/services/); they are bound weakly, so that a build without
// them still links, and an instance then cannot start its service context: the constructor
// answers 1 and the log says why.
#include "component/interface/real_services.h"

#include "host/print.h"

// The component services' context and routines, as the services declare them
// (component/services/service_table.h): (context, the parameters in order, reply length).
struct RSKSVCCTX;
RSKSVCCTX* rskuvq_init() __attribute__((weak));
void rskuvq_term(RSKSVCCTX* context) __attribute__((weak));
const char* rskuvq_end(RSKSVCCTX* context, uint32_t* length) __attribute__((weak));

#define RSK_REAL_DECLARE(slot, method, routine, impl, arity, ...)                              \
    const char* routine(RSKSVCCTX* context RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__),   \
                        uint32_t* length) __attribute__((weak));
#define RSK_REAL_DECLARE_SELECT(slot, method, routine, impl, ...) RSK_REAL_DECLARE_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_REAL_DECLARE_service RSK_REAL_DECLARE
#define RSK_REAL_DECLARE_none(...)
#define RSK_REAL_DECLARE_own(...)
RISK_METHODS(RSK_REAL_DECLARE_SELECT)

namespace {

void* start_services() {
    if (!rskuvq_init) {
        xpslog("%s", "ERROR: The component services are not available in this build.");
        return nullptr;
    }
    return rskuvq_init();
}

void end_services(void* services) {
    if (rskuvq_term) rskuvq_term(static_cast<RSKSVCCTX*>(services));
}

const char* end_session(void* services, int32_t* length) {
    uint32_t bytes = 0;
    const char* document = rskuvq_end ? rskuvq_end(static_cast<RSKSVCCTX*>(services), &bytes) : nullptr;
    *length = static_cast<int32_t>(bytes);
    return document;
}

// Each service in the form the implementations call: the length comes back as int32.
#define RSK_REAL_ADAPTER(slot, method, routine, impl, arity, ...)                                       \
    const char* real_##method(void* services RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__), int32_t* length) { \
        uint32_t bytes = 0;                                                                             \
        const char* document = routine(static_cast<RSKSVCCTX*>(services)                                \
                                       RSK_COMMA_NAMES(arity __VA_OPT__(, ) __VA_ARGS__), &bytes);      \
        *length = static_cast<int32_t>(bytes);                                                          \
        return document;                                                                                \
    }
#define RSK_REAL_ADAPTER_SELECT(slot, method, routine, impl, ...) RSK_REAL_ADAPTER_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_REAL_ADAPTER_service RSK_REAL_ADAPTER
#define RSK_REAL_ADAPTER_none(...)
#define RSK_REAL_ADAPTER_own(...)
RISK_METHODS(RSK_REAL_ADAPTER_SELECT)

#define RSK_REAL_MEMBER(slot, method, routine, impl, ...) RSK_REAL_MEMBER_##impl(method, routine)
#define RSK_REAL_MEMBER_service(method, routine) set.method = routine ? real_##method : nullptr;
#define RSK_REAL_MEMBER_none(method, routine)
#define RSK_REAL_MEMBER_own(method, routine)

RiskServices make_real_services() {
    RiskServices set{};
    set.init = start_services;
    set.term = end_services;
    set.end = end_session;
    RISK_METHODS(RSK_REAL_MEMBER)
    return set;
}

}  // namespace

const RiskServices* rsk_real_services() {
    static const RiskServices real = make_real_services();
    return &real;
}
