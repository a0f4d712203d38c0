// Calls of the Risk interface in process by slot number, through any of its three routes: the
// slot's in-process stub, its forwarder on the interface record, or a marshalled parameter
// block. Each slot's call form comes from the method table, so no slot is written by hand.
#include <cstring>

#include "host/om.h"
#include "host/risk_call_forms.h"

namespace {

const char* string_of(const qor_om_value& value) { return value.text; }
int32_t int32_of(const qor_om_value& value) { return value.number; }

#define RSK_CALL_VALUE(kind, index) kind##_of(values[index])
#define RSK_CALL_VALUES(arity, ...) RSK_CALL_VALUES_##arity(__VA_ARGS__)
#define RSK_CALL_VALUES_0()
#define RSK_CALL_VALUES_1(k1, n1) , RSK_CALL_VALUE(k1, 0)
#define RSK_CALL_VALUES_2(k1, n1, k2, n2) , RSK_CALL_VALUE(k1, 0), RSK_CALL_VALUE(k2, 1)
#define RSK_CALL_VALUES_3(k1, n1, k2, n2, k3, n3) \
    , RSK_CALL_VALUE(k1, 0), RSK_CALL_VALUE(k2, 1), RSK_CALL_VALUE(k3, 2)
#define RSK_CALL_VALUES_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    , RSK_CALL_VALUE(k1, 0), RSK_CALL_VALUE(k2, 1), RSK_CALL_VALUE(k3, 2), RSK_CALL_VALUE(k4, 3)

// The marshalled route: one descriptor per in-parameter and one for the reply's address; an
// integer is sign-extended into its slot.
int32_t call_marshalled(qor_om_compref* ref, qor_om_context* ctx, int slot, const qor_om_value* values,
                        char** reply) {
    const risk_method& row = risk_methods[slot];
    qor_om_param_descriptor params[5];
    std::memset(params, 0, sizeof params);
    for (int i = 0; i < row.arity; ++i) {
        params[i].value = row.params[i].kind == risk_param_kind::int32
                              ? static_cast<intptr_t>(values[i].number)
                              : reinterpret_cast<intptr_t>(values[i].text);
    }
    params[row.arity].value = reinterpret_cast<intptr_t>(reply);
    qor_om_param_block block{};
    block.compref = ref;
    block.interface_index = 0;
    block.method_number = static_cast<int16_t>(slot + 2);
    block.params = params;
    qor_om_pe_stub stub = ref->class_object->pe_stubs[slot + 2];
    return stub ? stub(&block, ctx) : 8;
}

}  // namespace

#define RSK_CALL_CASE(slot, method, routine, impl, arity, ...)                                       \
    case slot:                                                                                      \
        if (route == qor_om_route::stub) {                                                          \
            return reinterpret_cast<rsk_stub_form_##method>(ref->class_object->local_stubs[slot])( \
                ref, ctx RSK_CALL_VALUES(arity __VA_OPT__(, ) __VA_ARGS__), reply);                  \
        }                                                                                           \
        return reinterpret_cast<rsk_forwarder_form_##method>(iface->ops[slot + 1])(                  \
            iface, ctx RSK_CALL_VALUES(arity __VA_OPT__(, ) __VA_ARGS__), reply);
#define RSK_CALL_CASE_SELECT(slot, method, routine, impl, ...) RSK_CALL_CASE_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_CALL_CASE_service RSK_CALL_CASE
#define RSK_CALL_CASE_none RSK_CALL_CASE
#define RSK_CALL_CASE_own(...)

int32_t qor_om_call_risk(qor_om_route route, qor_om_compref* ref, qor_om_interface* iface,
                         qor_om_context* ctx, int slot, const qor_om_value* values, char** reply) {
    if (slot < 2 || slot >= RISK_METHOD_COUNT) return 8;
    if (route == qor_om_route::marshalled) return call_marshalled(ref, ctx, slot, values, reply);
    if (route == qor_om_route::forwarder && !iface) return 8;
    switch (slot) {
        RISK_METHODS(RSK_CALL_CASE_SELECT)
        default:
            return 8;
    }
}
