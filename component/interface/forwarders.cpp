// The interface forwarders of Risk: AddRef and Release of the interface record, and for each
// slot 1 to 155 a forwarder that marks the method in the method context and hands the call,
// unchanged, to the slot's in-process stub. A failed call leaves its method marked.
#include "component/interface/risk_class.h"

namespace {

// Method descriptor `number` of interface 0 of the reference's class, or null when the class
// describes none (a class object is never made without its description).
const qor_om_method_descriptor* interface_method(const qor_om_compref* ref, int number) {
    const qor_om_class_description* description = ref->class_object->description;
    if (!description || description->interface_count < 1) return nullptr;
    const qor_om_interface_description& iface = description->interfaces[0];
    if (number < 0 || number >= iface.method_count) return nullptr;
    return &iface.methods[number];
}

template <typename StubForm, typename... Args>
int32_t forward(int slot, qor_om_interface* iface, qor_om_context* ctx, Args... args) {
    qor_om_compref* ref = iface->compref;
    const qor_om_method_descriptor* saved = ctx->method;
    ctx->method = interface_method(ref, slot + 2);
    StubForm stub = reinterpret_cast<StubForm>(ref->class_object->local_stubs[slot]);
    int32_t code = stub(ref, ctx, args...);
    // Success gives the caller's descriptor back; a failure leaves this method's interface
    // descriptor, also where the stub under it marked its own entry.
    ctx->method = code == 0 ? saved : interface_method(ref, slot + 2);
    return code;
}

}  // namespace

int32_t rskV1m0Comp__rskV1m0IfaceUVQAddRef(qor_om_interface* iface, qor_om_context*, int32_t* count) {
    int32_t now = iface->count.fetch_add(1) + 1;
    if (count) *count = now;
    return 0;
}

int32_t rskV1m0Comp__rskV1m0IfaceUVQRelease(qor_om_interface* iface, qor_om_context* ctx,
                                            int32_t* count) {
    int32_t now = iface->count.fetch_sub(1) - 1;
    if (count) *count = now;
    if (now == 0) return ctx->refs->free_interface(ctx, iface);
    return 0;
}

int32_t rskV1m0Comp__rskV1m0IfaceUVQGetMethodsInterface(qor_om_interface* iface, qor_om_context* ctx,
                                                       qor_om_interface** out) {
    return forward<rsk_stub_form_GetMethodsInterface>(1, iface, ctx, out);
}

#define RSK_FORWARDER(slot, method, routine, impl, arity, ...)                                   \
    int32_t rskV1m0Comp__rskV1m0IfaceUVQ##method(qor_om_interface* iface, qor_om_context* ctx   \
                                                 RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__), \
                                                 char** out) {                                  \
        return forward<rsk_stub_form_##method>(slot, iface, ctx                                 \
                                               RSK_COMMA_NAMES(arity __VA_OPT__(, ) __VA_ARGS__), out); \
    }
#define RSK_FORWARDER_SELECT(slot, method, routine, impl, ...) RSK_FORWARDER_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_FORWARDER_service RSK_FORWARDER
#define RSK_FORWARDER_none RSK_FORWARDER
#define RSK_FORWARDER_own(...)
RISK_METHODS(RSK_FORWARDER_SELECT)

// Entry 0 AddRef, 1 Release, then slot s at s + 1 (SetParent is not on the interface).
#define RSK_FORWARDER_ENTRY(slot, method, routine, impl, ...) RSK_FORWARDER_ENTRY_##impl(method)
#define RSK_FORWARDER_ENTRY_service(method) reinterpret_cast<qor_om_fn>(&rskV1m0Comp__rskV1m0IfaceUVQ##method),
#define RSK_FORWARDER_ENTRY_none RSK_FORWARDER_ENTRY_service
#define RSK_FORWARDER_ENTRY_own(method)
void rsk_fill_forwarders(qor_om_fn* table) {
    static const qor_om_fn forwarders[RSK_FORWARDER_ENTRIES] = {
        reinterpret_cast<qor_om_fn>(&rskV1m0Comp__rskV1m0IfaceUVQAddRef),
        reinterpret_cast<qor_om_fn>(&rskV1m0Comp__rskV1m0IfaceUVQRelease),
        reinterpret_cast<qor_om_fn>(&rskV1m0Comp__rskV1m0IfaceUVQGetMethodsInterface),
        RISK_METHODS(RSK_FORWARDER_ENTRY)};
    for (int e = 0; e < RSK_FORWARDER_ENTRIES; ++e) table[e] = forwarders[e];
}
