// The typed methods of a Risk client, generated from the method table: included inside the body
// of a client class that has `using Value = std::variant<std::string, int32_t>;`, a `Reply` type
// and `Reply request(int16_t method_number, const std::vector<Value>& values)`. One method per
// slot from 1 on, named as the interface names it, taking the slot's parameters in order.
// (No include guard: each client class includes it once.)
#include "host/risk_interface.h"

#define RISK_CLIENT_METHOD(slot, method, routine, impl, arity, ...) \
    RISK_CLIENT_METHOD_##impl(slot, method, arity __VA_OPT__(, ) __VA_ARGS__)
#define RISK_CLIENT_METHOD_service(slot, method, arity, ...)                                      \
    Reply method(RISK_CLIENT_TYPED(arity __VA_OPT__(, ) __VA_ARGS__)) {                           \
        return request(static_cast<int16_t>(slot + 2), {RISK_CLIENT_VALUES(arity __VA_OPT__(, ) __VA_ARGS__)}); \
    }
#define RISK_CLIENT_METHOD_none RISK_CLIENT_METHOD_service
#define RISK_CLIENT_METHOD_own(slot, method, arity, ...)
#define RISK_CLIENT_TYPED(arity, ...) RISK_CLIENT_TYPED_##arity(__VA_ARGS__)
#define RISK_CLIENT_TYPE_string const std::string&
#define RISK_CLIENT_TYPE_int32 int32_t
#define RISK_CLIENT_TYPED_0()
#define RISK_CLIENT_TYPED_1(k1, n1) RISK_CLIENT_TYPE_##k1 n1
#define RISK_CLIENT_TYPED_2(k1, n1, k2, n2) RISK_CLIENT_TYPE_##k1 n1, RISK_CLIENT_TYPE_##k2 n2
#define RISK_CLIENT_TYPED_3(k1, n1, k2, n2, k3, n3) \
    RISK_CLIENT_TYPE_##k1 n1, RISK_CLIENT_TYPE_##k2 n2, RISK_CLIENT_TYPE_##k3 n3
#define RISK_CLIENT_TYPED_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    RISK_CLIENT_TYPE_##k1 n1, RISK_CLIENT_TYPE_##k2 n2, RISK_CLIENT_TYPE_##k3 n3, RISK_CLIENT_TYPE_##k4 n4
#define RISK_CLIENT_VALUES(arity, ...) RISK_CLIENT_VALUES_##arity(__VA_ARGS__)
#define RISK_CLIENT_VALUES_0()
#define RISK_CLIENT_VALUES_1(k1, n1) Value(n1)
#define RISK_CLIENT_VALUES_2(k1, n1, k2, n2) Value(n1), Value(n2)
#define RISK_CLIENT_VALUES_3(k1, n1, k2, n2, k3, n3) Value(n1), Value(n2), Value(n3)
#define RISK_CLIENT_VALUES_4(k1, n1, k2, n2, k3, n3, k4, n4) Value(n1), Value(n2), Value(n3), Value(n4)
RISK_METHODS(RISK_CLIENT_METHOD)
// GetMethodsInterface: an interface does not leave the object model; the code comes back.
Reply GetMethodsInterface() { return request(3, {}); }
