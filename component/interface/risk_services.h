// The component services as the implementations reach them: the service context's start and
// end and one routine per service slot of the method table, each called as (service context,
// the in-parameters in order, address of the reply length) -> reply document or null. The
// table is the real services' unless a test installs a spy set.
#pragma once
#include <cstdint>

#include "host/risk_call_forms.h"

#define RSK_SERVICE_MEMBER(slot, method, routine, impl, arity, ...) \
    const char* (*method)(void* services RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__), int32_t* length);
#define RSK_SERVICE_MEMBER_SELECT(slot, method, routine, impl, ...) \
    RSK_SERVICE_MEMBER_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_SERVICE_MEMBER_service RSK_SERVICE_MEMBER
#define RSK_SERVICE_MEMBER_none(...)
#define RSK_SERVICE_MEMBER_own(...)

struct RiskServices {
    // The service context of a new instance, or null (its reason is in the log).
    void* (*init)();
    void (*term)(void* services);
    // Ends the session of a service context before term: its reply document (status 1 and the
    // reason when the session's save was refused or failed), or null. May be null (spy sets).
    const char* (*end)(void* services, int32_t* length);
    RISK_METHODS(RSK_SERVICE_MEMBER_SELECT)
};

// The services in use, and the set a test installs (null: back to the real services).
const RiskServices* rsk_services();
void rsk_set_services(const RiskServices* services);
