// The generic caller: a service found by its name and called with its arguments as texts (the
// test driver's and a marshalled client's way in), and the described rows it walks.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "component/services/service_table.h"

namespace {

// A decimal integer that fits 32 bits, the whole text (blanks around allowed).
bool int32_of(const char* text, int32_t* out) {
    if (!text) return false;
    char* end = nullptr;
    // Cleared first, since strtoll sets errno only on failure.
    errno = 0;
    // Parsed as long long so the 32-bit range can be checked below; strtoll itself skips leading
    // white space.
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    // Only trailing blanks may follow the digits: "12 " passes, while "12x" and "1.5" do not.
    if (*end != 0) return false;
    // Example: "2147483648" parses as a long long but is above the int32_t maximum, so it is
    // refused.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// An argument already checked by rskuvq_call.
int32_t checked_int32(const char* text) {
    int32_t v = 0;
    // On a text that does not parse, *out is left unwritten, so 0 is passed on.
    int32_of(text, &v);
    return v;
}

#define SVC_ARG_string(text) (text)
#define SVC_ARG_int32(text) checked_int32(text)
// The arity picks SVC_ARGS_n. Of each kind and name pair only the kind is used, so (1, string,
// inputXML) becomes a[0].
#define SVC_ARGS(arity, ...) SVC_ARGS_##arity(__VA_ARGS__)
#define SVC_ARGS_1(k1, n1) SVC_ARG_##k1(a[0])
#define SVC_ARGS_2(k1, n1, k2, n2) SVC_ARG_##k1(a[0]), SVC_ARG_##k2(a[1])
#define SVC_ARGS_3(k1, n1, k2, n2, k3, n3) SVC_ARG_##k1(a[0]), SVC_ARG_##k2(a[1]), SVC_ARG_##k3(a[2])
#define SVC_ARGS_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    SVC_ARG_##k1(a[0]), SVC_ARG_##k2(a[1]), SVC_ARG_##k3(a[2]), SVC_ARG_##k4(a[3])

// For an arity-0 service, __VA_OPT__ drops the argument list and its comma, leaving routine(c,
// length), and (void)a keeps the unused array quiet.
#define SVC_TEXT_CALLER(slot, method, routine, impl, arity, ...)                                     \
    SVC_IF_SERVICE(impl, const char* text_##method(RSKSVCCTX* c, const char* const* a, uint32_t* length) { \
        (void)a;                                                                                        \
        return routine(c, __VA_OPT__(SVC_ARGS(arity, __VA_ARGS__), ) length);                          \
    })
SVC_SERVICES(SVC_TEXT_CALLER)
#undef SVC_TEXT_CALLER

}  // namespace

#define SVC_ROW(slot, method, routine, impl, arity, ...) \
    SVC_IF_SERVICE(impl, svc_service{slot, #method, arity, {RISK_PARAM_DESCS(arity __VA_OPT__(, ) __VA_ARGS__)}}, )
const svc_service svc_services[svc_count] = {SVC_SERVICES(SVC_ROW)};
#undef SVC_ROW

#define SVC_CALLER_ROW(slot, method, routine, impl, arity, ...) SVC_IF_SERVICE(impl, text_##method, )
// Built from the same filtered expansion as svc_services, so index i holds the caller of row i.
const svc_text_caller svc_text_callers[svc_count] = {SVC_SERVICES(SVC_CALLER_ROW)};
#undef SVC_CALLER_ROW

int rskuvq_call(RSKSVCCTX* context, const char* method, int argument_count, const char* const* arguments,
                const char** reply, uint32_t* length) {
    *reply = nullptr;
    if (length) *length = 0;
    for (int i = 0; i < svc_count; ++i) {
        const svc_service& row = svc_services[i];
        // A null method matches no row and ends with 1.
        if (!method || std::strcmp(row.method, method) != 0) continue;
        if (argument_count != row.arity) return 2;
        for (int p = 0; p < row.arity; ++p) {
            int32_t ignored = 0;
            if (!arguments[p]) return 2;
            // Every argument is checked before the caller converts any, so the routine runs only
            // when all are valid. String arguments pass unchecked.
            if (row.params[p].kind == risk_param_kind::int32 && !int32_of(arguments[p], &ignored)) return 3;
        }
        *reply = svc_text_callers[i](context, arguments, length);
        return 0;
    }
    return 1;
}
