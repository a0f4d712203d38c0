// The in-process stubs, one per slot, all one pattern: time the call, trace it, enter the
// component lock, lend the component's holder and session to the method context, call the
// slot's implementation, clear the caller's out value when it failed, give everything back,
// trace the return and end the timing, on every path that started it.
#include <cstring>
#include <utility>

#include "component/interface/risk_class.h"
#include "component/interface/trace_texts.h"

namespace {

// The start record: when the host designates a monitor context block, 1 and 0x80 and a copy of
// its first L bytes from byte 88. L is clamped to the 168 bytes that fit, and a negative L
// copies nothing.
void fill_start_record(qor_om_monitor_start* record) {
    std::memset(record->bytes, 0, sizeof record->bytes);
    const uint8_t* block = static_cast<const uint8_t*>(qor_om_monitor_context_block());
    if (!block) return;
    record->bytes[0] = 1;
    record->bytes[4] = 0x80;
    int16_t length;
    std::memcpy(&length, block, sizeof length);
    if (length <= 0) return;
    size_t copy = static_cast<size_t>(length);
    const size_t room = sizeof record->bytes - 88;
    if (copy > room) copy = room;
    std::memcpy(record->bytes + 88, block, copy);
}

// An interval of the monitor: started when the monitor is active at the call's start, and
// stopped by the same form exactly once, whatever path the call takes.
struct MonitorInterval {
    qor_om_monitor* monitor = nullptr;
    intptr_t token = 0;
    bool form = false;

    void start(int slot, const RiskComponent*, const qor_om_compref* ref) {
        qor_om_monitor* m = qor_om_the_monitor();
        if (!m->active.load()) return;
        const RiskClassObject* cls = static_cast<const RiskClassObject*>(ref->class_object);
        intptr_t handle = cls ? cls->class_data->monitor_handles[slot].load() : 0;
        qor_om_monitor_start record;
        fill_start_record(&record);
        form = m->form != 0;
        token = form ? m->start_m(m, handle, 0, &record, static_cast<int>(sizeof record), 0)
                     : m->start(handle, 0, &record, static_cast<int>(sizeof record));
        monitor = m;
    }
    void stop() {
        if (!monitor) return;
        if (form) {
            monitor->stop_m(monitor, token, 0, 0, 0, 0, 0);
        } else {
            monitor->stop(token, 0, 0, 0, 0);
        }
        monitor = nullptr;
    }
};

// The implementation of a slot in its form, from the component record's table.
template <typename Form>
Form implementation_of(const RiskComponent* comp, int slot) {
    return reinterpret_cast<Form>(comp->implementations[slot]);
}

// The one pattern. Slot 0 has no out value and traces from level 2; slot 1's out value is an
// interface; every other slot's out value is the reply string.
template <int Slot, typename ImplForm, typename Out, typename... Params>
int32_t stub_call(qor_om_compref* ref, qor_om_context* ctx, Out** out, Params... params) {
    constexpr int kLevel = Slot == 0 ? 2 : 1;
    const RiskTraceTexts& texts = rsk_trace_texts[Slot];
    MonitorInterval interval;
    interval.start(Slot, nullptr, ref);
    const bool tracing = rsk_tracing(ctx, kLevel);
    if (tracing) {
        if constexpr (Slot == 0) {
            voiTracePLXCtxt(ctx, texts.call, static_cast<void*>(ref));
        } else {
            voiTracePLXCtxt(ctx, texts.call, static_cast<void*>(ref), params...);
        }
    }

    if (rsk_enter_component(ref, ctx) != 0) {
        // Refused: the out value stays as the caller set it and the lock is not held.
        if (tracing) voiTracePLXCtxt(ctx, texts.early, reinterpret_cast<void*>(intptr_t{8}), static_cast<void*>(ref));
        interval.stop();
        return 8;
    }
    RiskComponent* comp = static_cast<RiskComponent*>(ref->component.load());

    // Lend the component's method entry, holder and session to the context.
    const qor_om_method_descriptor* kept_method = ctx->method;
    const RiskClassObject* cls = comp->class_object;
    if (cls && cls->description && cls->description->stub_methods)
        ctx->method = &cls->description->stub_methods[Slot + 3];
    qor_om_holder* kept_holder = ctx->holder;
    ctx->holder = comp->holder;
    void* scratch = nullptr;
    void* kept_task_holder = vtrcset(qor_om_task_identity(), comp->holder, &scratch);
    void* kept_session_value = ctx->session_value;
    qor_om_session* kept_session = ctx->session;
    ctx->session_value = ref->session_value;
    ctx->session = ref->session;

    int32_t code;
    if constexpr (Slot == 0) {
        code = implementation_of<ImplForm>(comp, Slot)(comp, ctx, params...);
    } else {
        code = implementation_of<ImplForm>(comp, Slot)(comp, ctx, params..., out);
        if (code != 0 && out) *out = nullptr;
    }

    ctx->holder = kept_holder;
    vtrcset(qor_om_task_identity(), kept_task_holder, &scratch);
    if (code == -1) ctx->method = kept_method;
    rsk_leave_component(ref);
    ctx->session_value = kept_session_value;
    ctx->session = kept_session;

    if (tracing) {
        if (code != 0) {
            voiTracePLXCtxt(ctx, texts.failure, code, static_cast<void*>(ref), ctx->message ? ctx->message : "");
        } else if constexpr (Slot == 0) {
            voiTracePLXCtxt(ctx, texts.success, static_cast<void*>(ref));
        } else if constexpr (Slot == 1) {
            voiTracePLXCtxt(ctx, texts.success, static_cast<void*>(ref), static_cast<void*>(out ? *out : nullptr));
        } else {
            voiTracePLXCtxt(ctx, texts.success, static_cast<void*>(ref), out && *out ? *out : "");
        }
    }
    interval.stop();
    return code;
}

// The forms of the implementations.
using impl_form_SetParent = int32_t (*)(RiskComponent*, qor_om_context*, void*);
using impl_form_GetMethodsInterface = int32_t (*)(RiskComponent*, qor_om_context*, qor_om_interface**);
#define RSK_IMPL_FORM(slot, method, routine, impl, arity, ...)                                 \
    using impl_form_##method = int32_t (*)(RiskComponent*, qor_om_context*                     \
                                           RSK_COMMA_TYPES(arity __VA_OPT__(, ) __VA_ARGS__), char**);
#define RSK_IMPL_FORM_SELECT(slot, method, routine, impl, ...) RSK_IMPL_FORM_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_IMPL_FORM_service RSK_IMPL_FORM
#define RSK_IMPL_FORM_none RSK_IMPL_FORM
#define RSK_IMPL_FORM_own(...)
RISK_METHODS(RSK_IMPL_FORM_SELECT)

}  // namespace

int32_t rskV1m0CompLocalStubSetParent(qor_om_compref* ref, qor_om_context* ctx, void* parent) {
    return stub_call<0, impl_form_SetParent, void>(ref, ctx, nullptr, parent);
}

int32_t rskV1m0CompLocalStubGetMethodsInterface(qor_om_compref* ref, qor_om_context* ctx,
                                                qor_om_interface** out) {
    return stub_call<1, impl_form_GetMethodsInterface>(ref, ctx, out);
}

#define RSK_STUB(slot, method, routine, impl, arity, ...)                                       \
    int32_t rskV1m0CompLocalStub##method(qor_om_compref* ref, qor_om_context* ctx              \
                                         RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__),    \
                                         char** out) {                                          \
        return stub_call<slot, impl_form_##method>(ref, ctx, out                               \
                                                   RSK_COMMA_NAMES(arity __VA_OPT__(, ) __VA_ARGS__)); \
    }
#define RSK_STUB_SELECT(slot, method, routine, impl, ...) RSK_STUB_##impl(slot, method, routine, impl, __VA_ARGS__)
#define RSK_STUB_service RSK_STUB
#define RSK_STUB_none RSK_STUB
#define RSK_STUB_own(...)
RISK_METHODS(RSK_STUB_SELECT)

#define RSK_STUB_ENTRY(slot, method, ...) reinterpret_cast<qor_om_fn>(&rskV1m0CompLocalStub##method),
void rsk_fill_local_stubs(qor_om_fn* table) {
    static const qor_om_fn stubs[RISK_METHOD_COUNT] = {RISK_METHODS(RSK_STUB_ENTRY)};
    for (int s = 0; s < RISK_METHOD_COUNT; ++s) table[s] = stubs[s];
}
