// The call, early-return, success and failure texts of every slot and the monitor names, formed
// from the method table: a string parameter prints with "%Ws", an integer with "%d"; the parent
// object of SetParent is not traced.
#include "component/interface/trace_texts.h"

#define RSK_TRACE_PARAM(kind, name) RSK_TRACE_PARAM_##kind(name)
#define RSK_TRACE_PARAM_string(name) " " #name "=%Ws "
#define RSK_TRACE_PARAM_int32(name) " " #name "=%d "
#define RSK_TRACE_PARAM_object(name)
#define RSK_TRACE_PARAMS(arity, ...) RSK_TRACE_PARAMS_##arity(__VA_ARGS__)
#define RSK_TRACE_PARAMS_0()
#define RSK_TRACE_PARAMS_1(k1, n1) RSK_TRACE_PARAM(k1, n1)
#define RSK_TRACE_PARAMS_2(k1, n1, k2, n2) RSK_TRACE_PARAM(k1, n1) RSK_TRACE_PARAM(k2, n2)
#define RSK_TRACE_PARAMS_3(k1, n1, k2, n2, k3, n3) \
    RSK_TRACE_PARAM(k1, n1) RSK_TRACE_PARAM(k2, n2) RSK_TRACE_PARAM(k3, n3)
#define RSK_TRACE_PARAMS_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    RSK_TRACE_PARAM(k1, n1) RSK_TRACE_PARAM(k2, n2) RSK_TRACE_PARAM(k3, n3) RSK_TRACE_PARAM(k4, n4)

// SetParent returns nothing, GetMethodsInterface an interface, every other slot a reply.
#define RSK_SUCCESS_TEXT(slot, method)                                        \
    ((slot) == 0   ? U"UVQ RETURN 0={compRef:%p}->Risk::" #method "(): "      \
     : (slot) == 1 ? U"UVQ RETURN 0={compRef:%p}->Risk::" #method "():  retval={%p} " \
                   : U"UVQ RETURN 0={compRef:%p}->Risk::" #method "():  retval=%Ws ")

#define RSK_TRACE_ROW(slot, method, routine, impl, arity, ...)                                \
    RiskTraceTexts{U"UVQ CALL {compRef:%p}->Risk::" #method "(): "                          \
                       RSK_TRACE_PARAMS(arity __VA_OPT__(, ) __VA_ARGS__),                   \
                   U"UVQ COMPREF-RETN (Early) %p={compRef:%p}->Risk::" #method "()",         \
                   RSK_SUCCESS_TEXT(slot, method),                                           \
                   U"UVQ RETURN %d={compRef:%p}->Risk::" #method "() : text=%Ws"},

const RiskTraceTexts rsk_trace_texts[RISK_METHOD_COUNT] = {RISK_METHODS(RSK_TRACE_ROW)};

#define RSK_MONITOR_NAME(slot, method, ...) "Risk::" #method,
const char* const rsk_monitor_names[RISK_METHOD_COUNT] = {RISK_METHODS(RSK_MONITOR_NAME)};
