// The in-process object model: its allocators and sink, the services behind its method
// contexts (result strings, query-interface, create-instance, failure report and the reference
// services), the classes it registers from their module entries, the metadata component, and
// the outside class Methods whose method 6 keeps the service context it is given.
#include <cstdio>
#include <cstring>
#include <new>

#include "host/kernel.h"
#include "host/om.h"
#include "runtime/om/risk_metadata.h"

namespace {

qor_om_host* host_of(qor_om_context* ctx) { return ctx->host; }

// Result strings: a length word, the bytes, and a NUL after them that the length does not count
// but the allocation does, so a reader that stops at the NUL never reads past the block.
struct ResultHead {
    // pad makes the head 8 bytes, so the text begins right after it and the head is found at text
    // minus one head.
    int32_t length;
    int32_t pad;
};

int allocate_result(qor_om_context* ctx, int, int32_t length, char** out) {
    *out = nullptr;
    // A negative length is answered as out of memory, and *out stays null.
    if (length < 0) return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    qor_om_allocator* allocator = &host_of(ctx)->string_allocator;
    // The head, the text and one byte for the NUL: a length of 5 asks for 8 + 5 + 1 = 14 bytes.
    // The text bytes are not set here; the caller fills them.
    size_t size = sizeof(ResultHead) + static_cast<size_t>(length) + 1;
    auto* head = static_cast<ResultHead*>(allocator->allocate(allocator, size, 0));
    if (!head) return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    head->length = length;
    char* text = reinterpret_cast<char*>(head + 1);
    text[length] = '\0';
    *out = text;
    return 0;
}

// References -----------------------------------------------------------------------------------

qor_om_compref* new_reference(qor_om_host* host) {
    // A new reference starts with one count, owned by the caller, and is counted in
    // live_references until free_reference.
    void* block = host->reference_allocator.allocate(&host->reference_allocator, sizeof(qor_om_compref), 0);
    if (!block) return nullptr;
    auto* ref = new (block) qor_om_compref{};
    ref->count = 1;
    host->live_references.fetch_add(1);
    return ref;
}

void free_reference(qor_om_context* ctx, qor_om_compref* ref) {
    qor_om_host* host = host_of(ctx);
    // The reference was made with placement new in an allocator block, so it is destroyed by hand
    // before the block is given back.
    ref->~qor_om_compref();
    host->reference_allocator.release(&host->reference_allocator, ref, sizeof(qor_om_compref), 0);
    host->live_references.fetch_sub(1);
}

void drop_reference(qor_om_context* ctx, qor_om_compref* ref) {
    // fetch_sub answers the count before the decrement, so only the holder that takes it from 1 to
    // 0 frees the reference.
    if (ref->count.fetch_sub(1) == 1) free_reference(ctx, ref);
}

void live_count(qor_om_context* ctx, int delta) { host_of(ctx)->live_instances.fetch_add(delta); }

int make_reference(void* component, qor_om_context* ctx, qor_om_compref** out) {
    qor_om_host* host = host_of(ctx);
    // A nonzero fail_make_reference is answered as the result, before anything is allocated.
    if (host->fail_make_reference != 0) return host->fail_make_reference;
    qor_om_compref* ref = new_reference(host);
    if (!ref) return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    ref->component = component;
    *out = ref;
    return 0;
}

int detach_reference(qor_om_compref*, qor_om_context*) { return 0; }

qor_om_interface* new_interface(qor_om_host* host, qor_om_compref* ref, const qor_om_fn* ops) {
    void* block = host->reference_allocator.allocate(&host->reference_allocator, sizeof(qor_om_interface), 0);
    if (!block) return nullptr;
    auto* iface = new (block) qor_om_interface{};
    iface->ops = ops;
    iface->compref = ref;
    iface->count = 1;
    // The interface holds a count on its reference, which free_interface drops, so the reference
    // outlives every interface made on it.
    ref->count.fetch_add(1);   // the interface holds its instance's reference
    host->live_interfaces.fetch_add(1);
    return iface;
}

int free_interface(qor_om_context* ctx, qor_om_interface* iface) {
    qor_om_host* host = host_of(ctx);
    // The reference is read before the interface is destroyed, because the drop below needs it
    // after the block is gone.
    qor_om_compref* ref = iface->compref;
    iface->~qor_om_interface();
    host->reference_allocator.release(&host->reference_allocator, iface, sizeof(qor_om_interface), 0);
    host->live_interfaces.fetch_sub(1);
    drop_reference(ctx, ref);
    return 0;
}

// The outside class Methods ------------------------------------------------------------------
// It has no code in the engine: method 6 keeps the service context (or answers the code a test
// set), every other method answers 3.

int32_t methods_not_implemented(qor_om_compref*, qor_om_context*, void*) { return 3; }

int32_t methods_method6(qor_om_compref*, qor_om_context* ctx, void* services) {
    qor_om_host* host = host_of(ctx);
    if (host->methods_method6_code != 0) return host->methods_method6_code;
    host->methods_kept_context = services;
    return 0;
}

int32_t methods_add_ref(qor_om_interface* iface, qor_om_context*, int32_t* count) {
    // Both counters answer the count after the change, and only when the caller passed somewhere
    // to put it.
    int32_t now = iface->count.fetch_add(1) + 1;
    if (count) *count = now;
    return 0;
}

int32_t methods_release(qor_om_interface* iface, qor_om_context* ctx, int32_t* count) {
    int32_t now = iface->count.fetch_sub(1) - 1;
    if (count) *count = now;
    // Only the release that brings the count to zero frees the interface, which also drops its
    // count on the reference.
    return now == 0 ? free_interface(ctx, iface) : 0;
}

int methods_class_remove(qor_om_class_object*, qor_om_context* ctx, qor_om_compref* ref) {
    // The component is cleared before the drop, so a holder that keeps the reference afterwards
    // sees no component.
    ref->component = nullptr;
    drop_reference(ctx, ref);
    return 0;
}

int methods_class_noop(qor_om_class_object*, qor_om_context*, int32_t*) { return 0; }
int methods_class_create(qor_om_class_object*, qor_om_context*, qor_om_compref**) { return 3; }
int methods_class_remove_self(qor_om_class_object*, qor_om_context*, void*) { return 3; }
int methods_class_dtor(qor_om_class_object*, qor_om_context*, void*) { return 0; }

// Only create and remove_self answer 3; the two no-ops, remove and the destructor answer 0.
const qor_om_class_ops methods_class_ops = {methods_class_noop, methods_class_noop, methods_class_create,
                                            methods_class_remove, methods_class_remove_self, methods_class_dtor};
// Eight local stubs; index 6 is methods_method6 and all the others answer 3.
const qor_om_fn methods_stubs[8] = {
    reinterpret_cast<qor_om_fn>(&methods_not_implemented), reinterpret_cast<qor_om_fn>(&methods_not_implemented),
    reinterpret_cast<qor_om_fn>(&methods_not_implemented), reinterpret_cast<qor_om_fn>(&methods_not_implemented),
    reinterpret_cast<qor_om_fn>(&methods_not_implemented), reinterpret_cast<qor_om_fn>(&methods_not_implemented),
    reinterpret_cast<qor_om_fn>(&methods_method6),         reinterpret_cast<qor_om_fn>(&methods_not_implemented)};
const qor_om_fn methods_interface_ops[2] = {reinterpret_cast<qor_om_fn>(&methods_add_ref),
                                            reinterpret_cast<qor_om_fn>(&methods_release)};

qor_om_class_object* methods_class() {
    static qor_om_class_object cls;
    // The class object is filled once, on the first call; query_interface tells Methods instances
    // apart by this object's address.
    static const bool filled = [] {
        cls.ops = &methods_class_ops;
        std::memcpy(cls.magic, "CLAS", 4);
        std::memcpy(cls.clsid, TRN_V1M0_CLSID, 16);
        cls.local_stubs = methods_stubs;
        cls.interface_count = 1;
        return true;
    }();
    (void)filled;
    return &cls;
}

// Instances and interfaces ---------------------------------------------------------------------

// A new instance joins the context's session, which holds a count on it until it ends.
void join_session(qor_om_context* ctx, qor_om_compref* ref) {
    qor_om_session* session = ctx->session;
    // Without a session the instance joins nothing and gets no session fields.
    if (!session) return;
    std::lock_guard<std::mutex> hold(session->guard);
    // The reference takes the first empty slot, and the session holds a count on it there. When
    // every slot is full, no slot holds it, but the session fields and the member count below are
    // still set.
    for (qor_om_compref*& member : session->member_list) {
        if (member) continue;
        member = ref;
        ref->count.fetch_add(1);
        break;
    }
    ref->session = session;
    ref->session_value = ctx->host;
    session->members.fetch_add(1);
}

int create_instance(qor_om_context* ctx, const uint8_t* clsid, qor_om_compref** out) {
    qor_om_host* host = host_of(ctx);
    // The metadata class makes a bare reference with no class object, whose component is the
    // host's document if set, or else the built-in one.
    if (std::memcmp(clsid, RSK_MOD_METADATA_CLSID, 16) == 0) {
        qor_om_compref* ref = new_reference(host);
        if (!ref) return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
        const qor_om_metadata_document* document = host->metadata ? host->metadata : qor_om_risk_metadata();
        ref->component = const_cast<qor_om_metadata_document*>(document);
        *out = ref;
        return 0;
    }
    if (std::memcmp(clsid, TRN_V1M0_CLSID, 16) == 0) {
        qor_om_compref* ref = new_reference(host);
        if (!ref) return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
        ref->class_object = methods_class();
        // The Methods instance has no record, so its component points at the reference itself.
        ref->component = ref;   // no record of its own: the instance is the reference
        *out = ref;
        return 0;
    }
    // The registered classes are searched in the order they were registered. The class's create
    // code is answered as it came, and only a successful create joins the session.
    for (int c = 0; c < host->class_count; ++c) {
        if (std::memcmp(host->classes[c].clsid, clsid, 16) != 0) continue;
        qor_om_class_object* cls = host->classes[c].cls;
        int code = cls->ops->create(cls, ctx, out);
        if (code == 0) join_session(ctx, *out);
        return code;
    }
    return static_cast<int>(QOR_OM_NO_CLASS);
}

int query_interface(qor_om_compref* instance, qor_om_context* ctx, const uint8_t* iid,
                    qor_om_interface** iface) {
    qor_om_host* host = host_of(ctx);
    const qor_om_fn* ops = nullptr;
    // Methods instances answer only the TRN interface, and instances of a registered class only
    // the RSK one, through their forwarders. A metadata instance has no class object, so every
    // query on it answers no interface.
    if (instance->class_object == methods_class() && std::memcmp(iid, TRN_V1M0_IID, 16) == 0) {
        ops = methods_interface_ops;
    } else if (instance->class_object && instance->class_object != methods_class() &&
               std::memcmp(iid, RSK_V1M0_IID, 16) == 0) {
        ops = instance->class_object->forwarders;
    }
    if (!ops) return static_cast<int>(QOR_OM_NO_INTERFACE);
    qor_om_interface* made = new_interface(host, instance, ops);
    if (!made) return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    *iface = made;
    return 0;
}

// The code it is given is answered unchanged.
int failure_report(qor_om_context*, int code) { return code; }

// Notifications of the object model's own sink.
void deliver_in_process(qor_om_trace_sink* sink, const qor_om_event*, int) { ++sink->delivered; }

int enqueue_event(qor_om_trace_sink* sink, const qor_om_event* event) {
    // When the fixed queue is full, the event is dropped and 1 is answered.
    if (sink->queued >= static_cast<int>(sizeof sink->queue / sizeof sink->queue[0])) return 1;
    qor_om_trace_sink::queued_event& kept = sink->queue[sink->queued++];
    kept.delivery = event->delivery;
    kept.number = event->number;
    kept.reason = event->reason;
    // The payload's first pointer is kept, or null when there is no payload.
    kept.reference = event->payload ? *static_cast<const void* const*>(event->payload) : nullptr;
    return 0;
}

// These tables are shared by every context and reach each host through ctx->host.
const qor_om_call_services call_services = {allocate_result, query_interface};
const qor_om_model_services model_services = {create_instance, failure_report};
const qor_om_reference_services reference_services = {live_count, make_reference, free_reference,
                                                       detach_reference, free_interface};

}  // namespace

void qor_om_host_init(qor_om_host* host, const char* session_name) {
    qor_om_allocator_init(&host->class_data_allocator);
    qor_om_allocator_init(&host->class_object_allocator);
    qor_om_allocator_init(&host->holder_allocator);
    qor_om_allocator_init(&host->reference_allocator);
    qor_om_allocator_init(&host->string_allocator);
    host->holder.allocator = &host->holder_allocator;
    host->monitor_record.class_data_allocator = &host->class_data_allocator;
    host->monitor_record.class_object_allocator = &host->class_object_allocator;
    host->sink.level = qor_om_trace_level();
    host->sink.notify = deliver_in_process;
    host->sink.enqueue = enqueue_event;
    // The sink is on only when the trace level is above 0.
    host->sink.on = host->sink.level > 0;
    // A null session name gives an empty name, and a name longer than the field is cut.
    std::snprintf(host->session.name, sizeof host->session.name, "%s", session_name ? session_name : "");
    host->session.end_reply.clear();   // a host made again starts a session of its own
    host->session.end_failed = 0;
}

void qor_om_context_init(qor_om_context* ctx, qor_om_host* host) {
    ctx->call = &call_services;
    ctx->model = &model_services;
    ctx->refs = &reference_services;
    ctx->sink = &host->sink;
    ctx->holder = &host->holder;
    ctx->method = nullptr;
    ctx->last_code = 0;
    ctx->message = "";
    ctx->session_value = host;
    ctx->session = &host->session;
    ctx->host = host;
}

int qor_om_open_context(void* host_argument, qor_om_context* ctx) {
    auto* host = static_cast<qor_om_host*>(host_argument);
    // No host, or a host told to refuse contexts, is answered as service down, and ctx is left as
    // it was.
    if (!host || host->refuse_context != 0) return static_cast<int>(QOR_OM_SERVICE_DOWN);
    qor_om_context_init(ctx, host);
    return 0;
}

void qor_om_close_context(qor_om_context*) {}

int qor_om_register_class(qor_om_host* host, qor_om_class_entry_fn entry, const uint8_t* clsid) {
    // A full class table is answered as out of memory, before the entry is called.
    if (host->class_count >= static_cast<int>(sizeof host->classes / sizeof host->classes[0]))
        return static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    void* class_data = nullptr;
    qor_om_entry_args args{&host->monitor_record, &class_data};
    // The entry is given the monitor record and somewhere to put its class data; a failing entry
    // is answered with its code, and nothing has been registered.
    int code = entry(nullptr, &args);
    if (code != 0) return code;
    // The class data begins with a head whose functions build the class object and later free the
    // data.
    auto* head = static_cast<qor_om_class_data_head*>(class_data);
    qor_om_class_object* cls = nullptr;
    code = head->init_class_object(class_data, host, &cls);
    // When the class object cannot be built, the class data is freed and the slot is not taken.
    if (code != 0) {
        head->term_class_data(class_data);
        return code;
    }
    qor_om_host::qor_om_class_slot& slot = host->classes[host->class_count++];
    std::memcpy(slot.clsid, clsid, 16);
    slot.cls = cls;
    slot.class_data = class_data;
    return 0;
}

void qor_om_host_term(qor_om_host* host) {
    // Classes end in the reverse of their registration order, each with a context of its own: the
    // class object is released first, then its class data.
    for (int c = host->class_count - 1; c >= 0; --c) {
        qor_om_context ctx;
        qor_om_context_init(&ctx, host);
        qor_om_host::qor_om_class_slot& slot = host->classes[c];
        auto* head = static_cast<qor_om_class_data_head*>(slot.class_data);
        slot.cls->ops->release(slot.cls, &ctx, nullptr);
        head->term_class_data(slot.class_data);
    }
    host->class_count = 0;
}

void qor_om_free_result(qor_om_host* host, char* text, int32_t length) {
    if (!text) return;
    // The head sits just before the text; the size given back matches the one allocated only when
    // length is the length the string was allocated with.
    ResultHead* head = reinterpret_cast<ResultHead*>(text) - 1;
    host->string_allocator.release(&host->string_allocator, head,
                                   sizeof(ResultHead) + static_cast<size_t>(length) + 1, 0);
}

int32_t qor_om_result_length(const char* text) {
    // The length is read from the head, not found by scanning; a null text has length 0.
    return text ? (reinterpret_cast<const ResultHead*>(text) - 1)->length : 0;
}

qor_om_class_entry_fn qor_om_risk_class_entry() {
    // When the install answers nonzero there is no entry, and null is answered; otherwise the
    // entry is slot 1 of the vector.
    if (wiinstl((14 << 16) | QOR_OM_RISK_CLASS_VECTOR, "TOLVIX  ", 1) != 0) return nullptr;
    return reinterpret_cast<qor_om_class_entry_fn>(wivslot(QOR_OM_RISK_CLASS_VECTOR, 1));
}
