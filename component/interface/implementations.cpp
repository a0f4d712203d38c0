// The implementations of the Risk methods: a service slot hands its inputs to its service
// routine and copies the reply document into a string that the method context allocates; a
// slot that is not implemented answers 3; SetParent keeps the parent; GetMethodsInterface hands
// out the Methods interface of the outside class.
#include <cstring>

#include "component/interface/risk_class.h"
#include "component/interface/risk_services.h"

namespace {

// Copies a reply document of `length` bytes into a string of the context. 1 when there is no
// document or the context cannot give the string (nothing is copied then).
int32_t hand_over_reply(qor_om_context* ctx, const char* document, int32_t length, char** out) {
    if (!document || length < 0) return 1;
    char* text = nullptr;
    ctx->call->allocate_result(ctx, 0, length, &text);
    if (!text) return 1;
    if (length > 0) std::memcpy(text, document, static_cast<size_t>(length));
    *out = text;
    return 0;
}

void* service_context_of(const RiskComponent* comp) {
    return comp->instance ? comp->instance->services : nullptr;
}

}  // namespace

// SetParent keeps a count on the parent it holds; a second parent replaces the first, whose
// count is given back, and the destructor gives back the last one.
int32_t rskCompSetParent_impl(RiskComponent* comp, qor_om_context* ctx, void* parent) {
    qor_om_compref* next = static_cast<qor_om_compref*>(parent);
    if (!comp->instance) return 0;
    if (next) next->count.fetch_add(1);
    qor_om_compref* previous = comp->instance->parent;
    comp->instance->parent = next;
    comp->flags.fetch_or(RSK_FLAG_HAS_PARENT);
    if (previous) rsk_drop_reference(ctx, previous);
    return 0;
}

int32_t rskCompGetMethodsInterface_impl(RiskComponent* comp, qor_om_context* ctx,
                                        qor_om_interface** out) {
    qor_om_compref* instance = nullptr;
    qor_om_interface* iface = nullptr;
    bool holding_own = false;
    int32_t code = ctx->model->create_instance(ctx, TRN_V1M0_CLSID, &instance);
    ctx->last_code = code;
    if (code == 0) {
        code = ctx->call->query_interface(instance, ctx, TRN_V1M0_IID, &iface);
        ctx->last_code = code;
    }
    if (code == 0) {
        comp->compref->count.fetch_add(1);
        holding_own = true;
        using method6_form = int32_t (*)(qor_om_compref*, qor_om_context*, void*);
        method6_form method6 =
            reinterpret_cast<method6_form>(instance->class_object->local_stubs[6]);
        code = method6(instance, ctx, service_context_of(comp));
    }
    if (code == 0) {
        *out = iface;
        iface = nullptr;
        instance = nullptr;
    }
    if (holding_own) rsk_drop_reference(ctx, comp->compref);
    if (instance) instance->class_object->ops->remove(instance->class_object, ctx, instance);
    if (iface) {
        using release_form = int32_t (*)(qor_om_interface*, qor_om_context*, int32_t*);
        reinterpret_cast<release_form>(iface->ops[1])(iface, ctx, nullptr);
    }
    return code;
}

#define RSK_IMPL_service(slot, method, routine, impl, arity, ...)                                 \
    int32_t rskComp##method##_impl(RiskComponent* comp, qor_om_context* ctx                      \
                                   RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__), char** out) { \
        (void)ctx;                                                                              \
        void* services = service_context_of(comp);                                             \
        const auto routine_of_slot = rsk_services()->method;                                    \
        if (!services || !routine_of_slot) return 1;                                            \
        int32_t length = 0;                                                                     \
        const char* document = routine_of_slot(services                                        \
                                               RSK_COMMA_NAMES(arity __VA_OPT__(, ) __VA_ARGS__), &length); \
        return hand_over_reply(ctx, document, length, out);                                     \
    }
#define RSK_IMPL_none(slot, method, routine, impl, arity, ...)                                    \
    int32_t rskComp##method##_impl(RiskComponent*, qor_om_context*                              \
                                   RSK_COMMA_TYPES(arity __VA_OPT__(, ) __VA_ARGS__), char**) { \
        return 3;                                                                               \
    }
#define RSK_IMPL_own(...)
#define RSK_IMPL_SELECT(slot, method, routine, impl, ...) RSK_IMPL_##impl(slot, method, routine, impl, __VA_ARGS__)
RISK_METHODS(RSK_IMPL_SELECT)

#define RSK_IMPL_ENTRY(slot, method, ...) reinterpret_cast<qor_om_fn>(&rskComp##method##_impl),
void rsk_fill_implementations(qor_om_fn* table) {
    static const qor_om_fn implementations[RISK_METHOD_COUNT] = {RISK_METHODS(RSK_IMPL_ENTRY)};
    for (int s = 0; s < RISK_METHOD_COUNT; ++s) table[s] = implementations[s];
    table[RISK_METHOD_COUNT] = reinterpret_cast<qor_om_fn>(&rskV1m0Comp__dtor);
}
