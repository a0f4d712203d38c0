// The call forms of the Risk interface, generated from its method table (host/risk_interface.h):
// the C++ form of each slot's in-process stub, forwarder and implementation, and the helpers
// that expand a row's parameters with a leading comma. The component fills its tables with
// routines of these forms; the object model's clients call them through the same forms.
#pragma once
#include <cstdint>

#include "host/om.h"
#include "host/risk_interface.h"

// ", type name, type name" (nothing for arity 0) and ", name, name".
#define RSK_COMMA_TYPED(arity, ...) RSK_COMMA_TYPED_##arity(__VA_ARGS__)
#define RSK_COMMA_TYPED_0()
#define RSK_COMMA_TYPED_1(...) , RISK_TYPED_PARAMS_1(__VA_ARGS__)
#define RSK_COMMA_TYPED_2(...) , RISK_TYPED_PARAMS_2(__VA_ARGS__)
#define RSK_COMMA_TYPED_3(...) , RISK_TYPED_PARAMS_3(__VA_ARGS__)
#define RSK_COMMA_TYPED_4(...) , RISK_TYPED_PARAMS_4(__VA_ARGS__)
#define RSK_COMMA_NAMES(arity, ...) RSK_COMMA_NAMES_##arity(__VA_ARGS__)
#define RSK_COMMA_NAMES_0()
#define RSK_COMMA_NAMES_1(...) , RISK_PARAM_NAMES_1(__VA_ARGS__)
#define RSK_COMMA_NAMES_2(...) , RISK_PARAM_NAMES_2(__VA_ARGS__)
#define RSK_COMMA_NAMES_3(...) , RISK_PARAM_NAMES_3(__VA_ARGS__)
#define RSK_COMMA_NAMES_4(...) , RISK_PARAM_NAMES_4(__VA_ARGS__)
// The parameter types alone: ", type, type".
#define RSK_COMMA_TYPES(arity, ...) RSK_COMMA_TYPES_##arity(__VA_ARGS__)
#define RSK_COMMA_TYPES_0()
#define RSK_COMMA_TYPES_1(k1, n1) , RISK_PARAM_TYPE(k1)
#define RSK_COMMA_TYPES_2(k1, n1, k2, n2) , RISK_PARAM_TYPE(k1), RISK_PARAM_TYPE(k2)
#define RSK_COMMA_TYPES_3(k1, n1, k2, n2, k3, n3) \
    , RISK_PARAM_TYPE(k1), RISK_PARAM_TYPE(k2), RISK_PARAM_TYPE(k3)
#define RSK_COMMA_TYPES_4(k1, n1, k2, n2, k3, n3, k4, n4) \
    , RISK_PARAM_TYPE(k1), RISK_PARAM_TYPE(k2), RISK_PARAM_TYPE(k3), RISK_PARAM_TYPE(k4)

// Forms of the reply methods (slots 2 to 155): the stub takes the component reference, the
// forwarder the interface record, then the context, the in-parameters and the reply's address.
#define RSK_FORMS_ROW(slot, method, routine, impl, arity, ...)                                  \
    using rsk_stub_form_##method = int32_t (*)(qor_om_compref*, qor_om_context*                 \
                                               RSK_COMMA_TYPES(arity __VA_OPT__(, ) __VA_ARGS__), \
                                               char**);                                         \
    using rsk_forwarder_form_##method = int32_t (*)(qor_om_interface*, qor_om_context*          \
                                                    RSK_COMMA_TYPES(arity __VA_OPT__(, ) __VA_ARGS__), \
                                                    char**);
#define RSK_FORMS_ROW_SELECT(slot, method, routine, impl, ...) RSK_FORMS_ROW_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_FORMS_ROW_service RSK_FORMS_ROW
#define RSK_FORMS_ROW_none RSK_FORMS_ROW
#define RSK_FORMS_ROW_own(...)
RISK_METHODS(RSK_FORMS_ROW_SELECT)

// Slots 0 and 1, which the component carries out itself.
using rsk_stub_form_SetParent = int32_t (*)(qor_om_compref*, qor_om_context*, void* parent);
using rsk_stub_form_GetMethodsInterface = int32_t (*)(qor_om_compref*, qor_om_context*,
                                                      qor_om_interface** out);
using rsk_forwarder_form_GetMethodsInterface = int32_t (*)(qor_om_interface*, qor_om_context*,
                                                           qor_om_interface** out);
// AddRef and Release of the interface record.
using rsk_forwarder_form_count = int32_t (*)(qor_om_interface*, qor_om_context*, int32_t* count);

// The counts of the component's tables.
enum : int {
    RSK_IMPLEMENTATION_ENTRIES = RISK_METHOD_COUNT + 1,   // and the component destructor
    RSK_LOCAL_STUB_ENTRIES = RISK_METHOD_COUNT,
    RSK_PE_STUB_ENTRIES = RISK_METHOD_COUNT + 2,          // AddRef, Release, slot 0 empty, 1..155
    RSK_MONITOR_HANDLES = RISK_METHOD_COUNT,
    RSK_CLASS_OPERATIONS = 6,
    RSK_FORWARDER_ENTRIES = RISK_METHOD_COUNT + 1,        // AddRef, Release, slots 1..155
};
