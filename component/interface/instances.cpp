// Instances of Risk: the class-object operations (AddRef, Release, New, Delete, DeleteSelf,
// Dtor), the end of an instance (DeleteFunc and the component destructor, which leaves the
// session and sends the ending events 1 to 7), and the instance constructor and destructor that
// start and end the component services.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <new>

#include "component/interface/risk_class.h"
#include "component/interface/risk_services.h"
#include "component/interface/trace_texts.h"

namespace {

void trace(qor_om_context* ctx, int level, const char32_t* text, const void* a, const void* b = nullptr,
           const void* c = nullptr) {
    if (rsk_tracing(ctx, level)) voiTracePLXCtxt(ctx, text, a, b, c);
}

void trace_code(qor_om_context* ctx, int level, const char32_t* text, int code, const void* a,
                const void* b = nullptr) {
    if (rsk_tracing(ctx, level)) voiTracePLXCtxt(ctx, text, code, a, b);
}

void free_component_record(RiskComponent* comp) {
    qor_om_allocator* allocator = comp->allocator;
    if (comp->buffer) allocator->release(allocator, comp->buffer, comp->buffer_size, 0);
    comp->~RiskComponent();
    allocator->release(allocator, comp, sizeof(RiskComponent), 0);
}

// One performance-monitor handle per slot, "Risk::" and the method name; the monitor answers
// the same handle for a name it knows, so a new instance finds the handles of the last.
void make_monitor_handles(RiskClassData* data) {
    qor_om_monitor* monitor = qor_om_the_monitor();
    if (!monitor->active.load()) return;
    for (int s = 0; s < RISK_METHOD_COUNT; ++s) {
        intptr_t handle = 0;
        if (monitor->form != 0) {
            monitor->make_handle_m(&handle, monitor, monitor->category, rsk_monitor_names[s], "", 0, 0, 0);
        } else {
            handle = monitor->make_handle(monitor->category, rsk_monitor_names[s], "", 0, 0, 0);
        }
        data->monitor_handles[s] = handle;
    }
}

// The session that the instance belongs to forgets it, and gives back its count.
void leave_session(qor_om_compref* ref, qor_om_context* ctx) {
    qor_om_session* session = ref->session;
    if (!session) return;
    bool removed = false;
    {
        std::lock_guard<std::mutex> hold(session->guard);
        for (qor_om_compref*& member : session->member_list) {
            if (member == ref) {
                member = nullptr;
                removed = true;
                break;
            }
        }
    }
    if (removed) rsk_drop_reference(ctx, ref);
    if (session->members.fetch_sub(1) - 1 == 0 && rsk_tracing(ctx, 2))
        voiTracePLXCtxt(ctx, U"UVQ LOGIC Risk session %Ws now empty", session->name);
}

// Events 1 to 7 that a listener registered: event 1 in process, 3 and 6 queued with delivery 2,
// the others with delivery 1. A queued notification that fails makes the code 1.
int send_ending_events(qor_om_compref* ref, qor_om_context* ctx) {
    int code = 0;
    qor_om_compref* word = ref;
    for (int e = 1; e <= 7; ++e) {
        if (!ref->events[e - 1]) continue;
        qor_om_event event{};
        event.delivery = static_cast<uint16_t>(e == 1 ? 0 : (e == 3 || e == 6) ? 2 : 1);
        event.number = static_cast<uint16_t>(e);
        event.reason = 3;
        event.payload = &word;
        qor_om_trace_sink* sink = ctx->sink;
        if (!sink) continue;
        if (event.delivery == 0) {
            if (sink->notify) sink->notify(sink, &event, 0);
        } else if (!sink->enqueue || sink->enqueue(sink, &event) != 0) {
            code = 1;
        }
    }
    return code;
}

// Ends the instance's session in the services (the save at its end) and keeps what that
// answered in the session, where whoever ends the session reads it (the server's worker sends it
// to the client that closed). 1 when the session's work could not be kept, else 0.
int end_session(RiskComponent* comp, void* services) {
    int32_t length = 0;
    const char* document = rsk_services()->end(services, &length);
    const std::string reply = document && length > 0 ? std::string(document, static_cast<size_t>(length)) : std::string();
    // The reply's third line carries the status (docs/component-services.md).
    const bool failed = reply.find("<N n=\"status\">1</N>") != std::string::npos;
    qor_om_session* session = comp->compref ? comp->compref->session : nullptr;
    if (session) {
        std::lock_guard<std::mutex> hold(session->guard);
        session->end_reply = reply;
        session->end_failed = failed ? 1 : 0;
    }
    return failed ? 1 : 0;
}

}  // namespace

void rsk_drop_reference(qor_om_context* ctx, qor_om_compref* ref) {
    if (ref->count.fetch_sub(1) == 1) ctx->refs->free_reference(ctx, ref);
}

int rskV1m0ClassAddRef(qor_om_class_object* cls, qor_om_context*, int32_t* count) {
    int32_t now = cls->count.fetch_add(1) + 1;
    if (count) *count = now;
    return 0;
}

int rskV1m0ClassRelease(qor_om_class_object* cls, qor_om_context*, int32_t* count) {
    int32_t now = cls->count.fetch_sub(1) - 1;
    if (count) *count = now;
    if (now == 0) static_cast<RiskClassObject*>(cls)->class_data->head.term_class_object(cls);
    return 0;
}

int rskV1m0ClassDtor(qor_om_class_object*, qor_om_context*, void*) { return 0; }

int rskV1m0ctor(RiskComponent* comp, qor_om_context* ctx) {
    void* block = comp->allocator->allocate(comp->allocator, sizeof(RiskInstanceData), 0x2002);
    if (!block) {
        ctx->last_code = static_cast<int32_t>(QOR_OM_OUT_OF_MEMORY);
        return ctx->model->failure_report(ctx, static_cast<int>(QOR_OM_OUT_OF_MEMORY));
    }
    comp->instance = new (block) RiskInstanceData{};
    comp->instance->services = rsk_services()->init();
    if (!comp->instance->services) {
        rskV1m0dtor(comp);
        return 1;
    }
    return 0;
}

int rskV1m0dtor(RiskComponent* comp) {
    RiskInstanceData* instance = comp->instance;
    if (!instance) return 0;
    int code = 0;
    if (instance->services && rsk_services()->end) code = end_session(comp, instance->services);
    if (instance->services) rsk_services()->term(instance->services);
    comp->allocator->release(comp->allocator, instance, sizeof(RiskInstanceData), 0);
    comp->instance = nullptr;
    return code;
}

int rskV1m0ClassNew(qor_om_class_object* base, qor_om_context* ctx, qor_om_compref** out) {
    RiskClassObject* cls = static_cast<RiskClassObject*>(base);
    trace(ctx, 3, U"UVQ ENTRY {class:%p}->RiskClassNew()", cls);
    qor_om_holder* holder = ctx->holder;
    void* block = holder->allocator->allocate(holder->allocator, sizeof(RiskComponent), 2);
    if (!block) {
        ctx->refs->live_count(ctx, 0);
        ctx->last_code = static_cast<int32_t>(QOR_OM_OUT_OF_MEMORY);
        int reported = ctx->model->failure_report(ctx, static_cast<int>(QOR_OM_OUT_OF_MEMORY));
        trace_code(ctx, 0, U"UVQ RETURN %d={class:%p}->RiskClassNew()", reported, cls);
        return reported;
    }
    RiskComponent* comp = new (block) RiskComponent{};
    comp->implementations = cls->class_data->implementations;
    std::memcpy(comp->magic, "COMP", 4);
    std::memcpy(comp->clsid, RSK_V1M0_CLSID, 16);
    cls->instances_created.fetch_add(1);
    comp->class_object = cls;
    rskV1m0ClassAddRef(cls, ctx, nullptr);
    comp->holder = holder;
    comp->allocator = holder->allocator;

    qor_om_compref* ref = nullptr;
    int code = ctx->refs->make_reference(comp, ctx, &ref);
    if (code == 0) {
        ref->class_object = cls;
        comp->compref = ref;
        ref->count.fetch_add(1);
        wtsini(&ref->lock);
        code = rskV1m0ctor(comp, ctx);
    }
    if (code == 0) {
        ctx->refs->live_count(ctx, 1);
        *out = ref;
        trace(ctx, 3, U"UVQ RETURN 0={class:%p}->RiskClassNew(): new-comp={%p}, new-compref={%p}", cls, comp, ref);
        make_monitor_handles(cls->class_data);
        return 0;
    }

    // Failure: give back the class object and the record, then the reference's two counts.
    free_component_record(comp);
    trace_code(ctx, 3, U"UVQ RETURN %d={class:%p}->RiskClassNew()", code, cls);
    if (ref) {
        ref->component = nullptr;
        rsk_drop_reference(ctx, ref);
        rsk_drop_reference(ctx, ref);
    }
    cls->class_data->monitor_handle_table = reinterpret_cast<intptr_t*>(cls->class_data->monitor_handles);
    rskV1m0ClassRelease(cls, ctx, nullptr);
    return code;
}

int32_t rskV1m0Comp__dtor(RiskComponent* comp, qor_om_context* ctx) {
    qor_om_compref* ref = comp->compref;
    trace(ctx, 2, U"UVQ ENTRY Risk {compRef:%p}->CompDtor()", ref);
    // The parent that SetParent holds is given back with the instance.
    if (comp->instance && comp->instance->parent) {
        qor_om_compref* parent = comp->instance->parent;
        comp->instance->parent = nullptr;
        rsk_drop_reference(ctx, parent);
    }
    // A session whose save at its end could not be made ends with 1 (its reason is kept in the
    // session), as a queued ending notification that fails does.
    int code = rskV1m0dtor(comp);
    if (ref) {
        leave_session(ref, ctx);
        code = std::max(code, send_ending_events(ref, ctx));
    }
    if (comp->buffer) {
        comp->allocator->release(comp->allocator, comp->buffer, comp->buffer_size, 0);
        comp->buffer = nullptr;
    }
    if (ref) {
        ref->component = nullptr;
        rsk_drop_reference(ctx, ref);
    }
    comp->compref = nullptr;
    trace_code(ctx, 3, U"UVQ RETURN Risk %d={compRef:%p}->CompDtor()", code, ref);
    return code;
}

int rskV1m0DeleteFunc(RiskComponent* comp, qor_om_context* ctx) {
    qor_om_compref* ref = comp->compref;
    trace(ctx, 1, U"UVQ ENTRY {comp:%p, compRef:%p}->RiskDeleteFunc()", comp, ref);
    using dtor_form = int32_t (*)(RiskComponent*, qor_om_context*);
    int code = reinterpret_cast<dtor_form>(comp->implementations[RISK_METHOD_COUNT])(comp, ctx);
    RiskClassObject* cls = comp->class_object;
    free_component_record(comp);
    ctx->refs->live_count(ctx, -1);
    trace_code(ctx, 1, U"UVQ RETURN %d={comp:%p, compRef:%p}->RiskDeleteFunc()", code, comp, ref);
    // The class object may end with its last instance, so it is released last.
    int released = rskV1m0ClassRelease(cls, ctx, nullptr);
    return code != 0 ? code : released;
}

int rskV1m0ClassDelete(qor_om_class_object*, qor_om_context* ctx, qor_om_compref* ref) {
    if (rsk_enter_component(ref, ctx) != 0) {
        trace_code(ctx, 3, U"UVQ RETURN %d=rskV1m0ClassDelete: failed to enter method", 8, nullptr);
        rsk_drop_reference(ctx, ref);
        return 8;
    }
    int code = ctx->refs->detach_reference(ref, ctx);
    if (code != 0) {
        rsk_leave_component(ref);
        rsk_drop_reference(ctx, ref);
        return code;
    }
    RiskComponent* comp = static_cast<RiskComponent*>(ref->component.load());
    qor_om_holder* kept_holder = ctx->holder;
    ctx->holder = comp->holder;
    void* scratch = nullptr;
    void* kept_task_holder = vtrcset(qor_om_task_identity(), comp->holder, &scratch);
    code = rskV1m0DeleteFunc(comp, ctx);
    rsk_leave_component(ref);
    rsk_drop_reference(ctx, ref);
    ctx->holder = kept_holder;
    vtrcset(qor_om_task_identity(), kept_task_holder, &scratch);
    return code;
}

// Deletes the instance without the lock. The count taken on the reference is given back only
// after the instance has ended, so the reference outlives its last use.
int rskV1m0ClassDeleteSelf(qor_om_class_object*, qor_om_context* ctx, void* component) {
    RiskComponent* comp = static_cast<RiskComponent*>(component);
    qor_om_compref* ref = comp->compref;
    ref->count.fetch_add(1);
    int code = ctx->refs->detach_reference(ref, ctx);
    if (code != 0) {
        rsk_drop_reference(ctx, ref);
        return code;
    }
    code = rskV1m0DeleteFunc(comp, ctx);
    rsk_drop_reference(ctx, ref);
    return code;
}

const qor_om_class_ops rsk_class_operations = {rskV1m0ClassAddRef, rskV1m0ClassRelease,
                                               rskV1m0ClassNew,    rskV1m0ClassDelete,
                                               rskV1m0ClassDeleteSelf, rskV1m0ClassDtor};
