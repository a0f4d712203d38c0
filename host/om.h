// The host's object model for components: allocators, task locks and the task holder, atomic
// add, the object-model trace, the performance monitor, method contexts, component references,
// interface records, sessions and event records, the class registry and the in-process object
// model that creates instances. A component module (tolvix) offers its class through these
// records; the runtime's object model (runtime/om/) creates, calls and deletes its instances.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/export.h"

// Object-model codes shared by the host and its components.
// Identifiers of the Risk class and interface, the metadata class and the outside Methods class
// (fixed once published).
inline constexpr uint8_t RSK_V1M0_CLSID[16] = {0x56, 0x4c, 0x4d, 0x52, 0x52, 0x49, 0x53, 0x4b,
                                               0x43, 0x4c, 0x53, 0x00, 0x01, 0x00, 0x00, 0x01};
inline constexpr uint8_t RSK_V1M0_IID[16] = {0x56, 0x4c, 0x4d, 0x52, 0x52, 0x49, 0x53, 0x4b,
                                             0x49, 0x49, 0x44, 0x00, 0x01, 0x00, 0x00, 0x01};
inline constexpr uint8_t RSK_MOD_METADATA_CLSID[16] = {0x56, 0x4c, 0x4d, 0x52, 0x4d, 0x45, 0x54,
                                                       0x41, 0x43, 0x4c, 0x53, 0x00, 0x01, 0x00,
                                                       0x00, 0x01};
inline constexpr uint8_t TRN_V1M0_CLSID[16] = {0x56, 0x4c, 0x4d, 0x52, 0x54, 0x52, 0x4e, 0x4d,
                                               0x43, 0x4c, 0x53, 0x00, 0x01, 0x00, 0x00, 0x01};
inline constexpr uint8_t TRN_V1M0_IID[16] = {0x56, 0x4c, 0x4d, 0x52, 0x54, 0x52, 0x4e, 0x4d,
                                             0x49, 0x49, 0x44, 0x00, 0x01, 0x00, 0x00, 0x01};

enum : uint32_t {
    QOR_OM_OUT_OF_MEMORY = 0x80000803u,    // a record could not be allocated
    QOR_OM_NO_METADATA = 0x8003c804u,      // class metadata not loadable, or no class description
    QOR_OM_SERVICE_DOWN = 0x8003c841u,     // no object-model context could be set up
    QOR_OM_NO_CLASS = 0x8003c842u,         // no class of that identifier is registered
    QOR_OM_NO_INTERFACE = 0x8003c843u,     // the instance offers no interface of that identifier
};

// Allocators ---------------------------------------------------------------------------------
// Every record of a component comes from an allocator. The host's allocators count what they
// hand out, so a test can check that every path gives back what it took, and can make the n-th
// request fail. Flags 2 and 0x2002 ask for zero-filled memory.
struct qor_om_allocator {
    void* (*allocate)(qor_om_allocator* self, size_t size, uint32_t flags);
    int (*release)(qor_om_allocator* self, void* block, size_t size, uint32_t flags);
    std::atomic<long> live_blocks{0};   // allocated and not yet released
    std::atomic<long> requests{0};      // allocation requests so far
    std::atomic<long> fail_at{0};       // the request number that fails; 0 when none does
};
// Makes a counting allocator on the C heap.
QOR_HOST_API void qor_om_allocator_init(qor_om_allocator* allocator);
// The n-th allocation request from now (1 the next) answers null; 0 clears it.
QOR_HOST_API void qor_om_allocator_fail_nth(qor_om_allocator* allocator, long n);

// Task locks and the task holder -------------------------------------------------------------
// A task is a thread: identity 1 is the thread that first asked (the main task), every other
// thread gets its own identity, so two threads of one kit task never share a lock hold.
QOR_HOST_API uintptr_t qor_om_task_identity();

enum : uint32_t { QOR_TASK_LOCK_MAGIC = 0x4239256u };
enum : int32_t {
    QOR_LOCK_TAKEN = 0,          // the caller holds the lock now
    QOR_LOCK_NESTED = 12304,     // the caller held it already; one more level
    QOR_LOCK_BUSY = 0x3011,      // another task held it longer than the configured wait
    QOR_LOCK_NOT_READY = 0x3012, // the lock was never initialised
};
// A lock owned by one task at a time, re-entrant for its owner: the owner and the depth of its
// holds are kept under a mutex, so two tasks can never both believe they hold it, and a nested
// release leaves the outer hold in place.
struct qor_task_lock {
    std::atomic<uint32_t> magic{0};
    std::mutex guard;
    std::condition_variable released;
    uintptr_t owner = 0;   // task identity of the holder; 0 when free
    int depth = 0;         // holds of the owner
};
// Initialises a lock (free).
QOR_HOST_API void wtsini(qor_task_lock* lock);
// Takes the lock for the current task (mode 3: wait). Another task's hold is waited for, without
// limit by default or for the wait set with qor_om_set_lock_wait_ms.
QOR_HOST_API int32_t vtsgt(qor_task_lock* lock, int mode);
// Gives back one hold of the current task; a lock the current task does not hold is left alone.
QOR_HOST_API void vtsfr(qor_task_lock* lock);
// How long vtsgt waits for another task's hold: -1 without limit (the default), 0 not at all.
QOR_HOST_API void qor_om_set_lock_wait_ms(long milliseconds);
// Whether the current task holds the lock, and how deep (0 when it does not).
QOR_HOST_API int qor_om_lock_depth(qor_task_lock* lock);

// Sets the value the host keeps for a task (the holder a call runs on behalf of) and returns the
// value it replaces. Only the current task's value can be set; scratch may be null.
QOR_HOST_API void* vtrcset(uintptr_t task, void* value, void** scratch);
// The current task's holder value (what vtrcset last set on this thread).
QOR_HOST_API void* qor_om_task_holder();
// The current task's lock-refusal flag: while it is non-zero every component call of this task
// is refused before it competes for a lock.
QOR_HOST_API int32_t* qor_om_task_refusal_flag();

// Adds delta to the word atomically and answers the new value.
QOR_HOST_API int32_t qkAtomicAdd(std::atomic<int32_t>* word, int32_t delta);

// Object-model trace --------------------------------------------------------------------------
// The trace level: 0 off (the default), 1 calls, 2 also SetParent and instance ends, 3 also
// class operations. Set by qor --trace N, a client's option, or QOR_OM_TRACE=N.
QOR_HOST_API int qor_om_trace_level();
QOR_HOST_API void qor_om_set_trace_level(int level);
// Writes one 8-bit trace line (printf form) to the log when the trace level is at least 1.
QOR_HOST_API void vatrace(const char* format, ...);
// Where trace lines go: null (the default) the log; else the writer, which tests use.
using qor_om_trace_writer = void (*)(const char* line, void* closure);
QOR_HOST_API void qor_om_set_trace_writer(qor_om_trace_writer writer, void* closure);

// Performance monitor --------------------------------------------------------------------------
struct qor_om_monitor;
// Start record handed to the monitor's start: bytes 0-3 1 and byte 4 0x80 when a monitor
// context block is given, its copy from byte 88 (at most 168 bytes).
struct qor_om_monitor_start {
    uint8_t bytes[256];
};
struct qor_om_monitor {
    std::atomic<bool> active{false};
    int32_t category = 1;   // the category handle
    int32_t form = 0;       // non-zero: use the forms that take the monitor first
    // Make-handle, plain form (category, name, text, 0, 0, 0) -> handle; and the monitor form
    // (result, monitor, category, name, text, 0, 0, 0) -> 0. One handle per name: asking again
    // for a name answers the handle it already has.
    intptr_t (*make_handle)(int32_t category, const char* name, const char* text, int, int, int);
    int (*make_handle_m)(intptr_t* result, qor_om_monitor* monitor, int32_t category,
                         const char* name, const char* text, int, int, int);
    // Start: plain (handle, 0, record, size) -> token; monitor form (monitor, handle, 0, record,
    // size, 0) -> token. Stop: plain (token, 0, 0, 0, 0); monitor form (monitor, token, 0, ...).
    intptr_t (*start)(intptr_t handle, int, const qor_om_monitor_start* record, int size);
    intptr_t (*start_m)(qor_om_monitor* monitor, intptr_t handle, int,
                        const qor_om_monitor_start* record, int size, int);
    void (*stop)(intptr_t token, int, int, int, int);
    void (*stop_m)(qor_om_monitor* monitor, intptr_t token, int, int, int, int, int);
};
// The process's monitor (inactive until qor_om_monitor_enable).
QOR_HOST_API qor_om_monitor* qor_om_the_monitor();
QOR_HOST_API void qor_om_monitor_enable(bool active);
// The monitor context block the host designates (null: none); its first 16 bits are its length.
QOR_HOST_API void qor_om_set_monitor_context_block(const void* block);
QOR_HOST_API const void* qor_om_monitor_context_block();
// Counts of one handle's name: calls, total and longest time in nanoseconds; false when unknown.
struct qor_om_monitor_counts {
    long calls;
    long long total_ns;
    long long longest_ns;
};
QOR_HOST_API bool qor_om_monitor_read(const char* name, qor_om_monitor_counts* counts);
// Writes the table of every handle with at least one call to the log, then clears the counts.
QOR_HOST_API void qor_om_monitor_log_table();

// Records of the object model -----------------------------------------------------------------
struct qor_om_context;
struct qor_om_compref;
struct qor_om_interface;
struct qor_om_class_object;

// A holder: the record on whose behalf records are allocated and calls run.
struct qor_om_holder {
    qor_om_allocator* allocator;
};

// Event record (32 bytes, zero-filled before use): delivery 0 in process, 1 or 2 queued.
struct qor_om_event {
    uint16_t delivery;
    uint16_t number;
    uint16_t reason;
    uint16_t unused;
    uint32_t unused2;
    const void* payload;   // for component events: the address of a word holding the reference
    uint8_t tail[32 - 12 - sizeof(void*)];
};

// A session: the connection or program that a component belongs to.
struct qor_om_session {
    std::atomic<int32_t> members{0};
    char name[64] = {};
    std::mutex guard;
    qor_om_compref* member_list[64] = {};   // the session's member components
    // What the end of a member answered (the Risk component: the save at the end of its
    // session, docs/component.md): its reply document, and 1 when the member's work could not
    // be kept (its save was refused or failed). The last member to end writes them.
    std::string end_reply;
    int32_t end_failed = 0;
};

// Trace sink of a method context and the notification queue behind it.
struct qor_om_trace_sink {
    bool on = false;
    int32_t level = 0;
    // In-process notification (sink, event, 0) and queued notification (sink, event) -> code.
    // The object model's own: notify counts the events delivered in process; enqueue keeps a copy
    // (the payload's reference word read at once) in the queue below, 1 when it is full.
    void (*notify)(qor_om_trace_sink* sink, const qor_om_event* event, int zero);
    int (*enqueue)(qor_om_trace_sink* sink, const qor_om_event* event);
    void* listener;   // whoever receives the notifications (tests)
    int delivered = 0;
    struct queued_event {
        uint16_t delivery, number, reason;
        const void* reference;
    } queue[16] = {};
    int queued = 0;
};

// Method descriptor: one per method number of an interface (0 AddRef, 1 Release, s + 2 slot s).
struct qor_om_method_descriptor {
    int32_t number;
    int32_t kind;          // 1 method
    const char* name;
};
struct qor_om_interface_description {
    const uint8_t* iid;
    const char* name;
    const qor_om_method_descriptor* methods;   // number 0 .. method_count - 1
    int32_t method_count;
};
// A class description: an entry of kind 10 of a metadata document.
struct qor_om_class_description {
    uint8_t clsid[16];
    const char* document;
    int32_t major_version;
    int32_t minor_version;
    const char* major_uuid;
    const char* minor_uuid;
    const qor_om_interface_description* interfaces;
    int32_t interface_count;
    const qor_om_method_descriptor* stub_methods;   // entry s + 3 for slot s
};
struct qor_om_metadata_entry {
    int32_t kind;          // 10 class description
    const void* record;
};
struct qor_om_metadata_document {
    int16_t entry_count;
    const qor_om_metadata_entry* entries;
};

// The call services, object-model services and reference services of a method context.
struct qor_om_call_services {
    // Allocates a result string of length bytes (and a NUL after them, not counted) into *out;
    // 0, or QOR_OM_OUT_OF_MEMORY with *out null.
    int (*allocate_result)(qor_om_context* ctx, int flags, int32_t length, char** out);
    // Asks an instance for an interface: 0 and *iface set, or a code.
    int (*query_interface)(qor_om_compref* instance, qor_om_context* ctx, const uint8_t* iid,
                           qor_om_interface** iface);
};
struct qor_om_model_services {
    int (*create_instance)(qor_om_context* ctx, const uint8_t* clsid, qor_om_compref** out);
    int (*failure_report)(qor_om_context* ctx, int code);
};
struct qor_om_reference_services {
    void (*live_count)(qor_om_context* ctx, int delta);
    int (*make_reference)(void* component, qor_om_context* ctx, qor_om_compref** out);
    void (*free_reference)(qor_om_context* ctx, qor_om_compref* ref);
    int (*detach_reference)(qor_om_compref* ref, qor_om_context* ctx);
    int (*free_interface)(qor_om_context* ctx, qor_om_interface* iface);
};

// The host's record of one call.
struct qor_om_context {
    const qor_om_call_services* call;
    const qor_om_model_services* model;
    const qor_om_reference_services* refs;
    qor_om_trace_sink* sink;
    qor_om_holder* holder;
    const qor_om_method_descriptor* method;   // the current method descriptor
    int32_t last_code = 0;
    const char* message = "";                  // message text, printed by failure traces
    void* session_value = nullptr;
    qor_om_session* session = nullptr;
    struct qor_om_host* host = nullptr;        // the object model that made the context
};

// Writes one 32-bit-character trace line of a call through the context's sink (at the caller's
// level check): %p a pointer, %d an int32, %Ws a NUL-terminated 8-bit string, %.*Ws a length
// (int32) and 8-bit text that needs no NUL.
QOR_HOST_API void voiTracePLXCtxt(qor_om_context* ctx, const char32_t* format, ...);

// An entry of a table of routines of different forms; each is called through its own form.
using qor_om_fn = void (*)();

// Class-object operations, the first word of every class object.
struct qor_om_class_ops {
    int (*add_ref)(qor_om_class_object* cls, qor_om_context* ctx, int32_t* count);
    int (*release)(qor_om_class_object* cls, qor_om_context* ctx, int32_t* count);
    int (*create)(qor_om_class_object* cls, qor_om_context* ctx, qor_om_compref** out);
    int (*remove)(qor_om_class_object* cls, qor_om_context* ctx, qor_om_compref* ref);
    int (*remove_self)(qor_om_class_object* cls, qor_om_context* ctx, void* component);
    int (*dtor)(qor_om_class_object* cls, qor_om_context* ctx, void* unused);
};

// A marshalled stub: (parameter block, context) -> code, also stored in the block.
struct qor_om_param_block;
using qor_om_pe_stub = int32_t (*)(qor_om_param_block* block, qor_om_context* ctx);

// The class object's part that the host reads: its operations, its description and its tables.
struct qor_om_class_object {
    const qor_om_class_ops* ops;
    char magic[4];
    uint8_t clsid[16];
    const qor_om_class_description* description;   // null when the metadata holds none
    std::atomic<int32_t> count{0};
    const qor_om_fn* implementations;   // each in its slot's form
    const qor_om_fn* local_stubs;       // each in its slot's form (host/risk_call_forms.h)
    const qor_om_pe_stub* pe_stubs;
    const qor_om_fn* forwarders;        // the interface's function table
    int32_t interface_count;
};

// Component reference: the host's record of one instance.
struct qor_om_compref {
    qor_om_class_object* class_object;
    void* events[7] = {};                  // registrations for events 1 to 7
    std::atomic<int32_t> count{0};
    uint8_t flags = 0;                     // bit value 4: the instance hands out other classes' interfaces
    qor_task_lock lock;                    // the component lock
    std::atomic<void*> component{nullptr}; // the component record; null once the instance is gone
    void* session_value = nullptr;
    qor_om_session* session = nullptr;
};

// Interface record: the function table of the interface and the reference behind it.
struct qor_om_interface {
    const qor_om_fn* ops;          // forwarder table: 0 AddRef, 1 Release, s + 1 slot s
    qor_om_compref* compref;
    std::atomic<int32_t> count{0};
};

// Marshalled parameter block; a descriptor per parameter and one for the result, each holding
// its value in a pointer-size slot (an int32 sign-extended).
struct qor_om_param_descriptor {
    uint8_t head[12];
    intptr_t value;
    uint8_t tail[8];
};
struct qor_om_param_block {
    qor_om_compref* compref;
    int16_t interface_index;
    int16_t method_number;           // 0 AddRef, 1 Release, s + 2 slot s
    int32_t host_field;
    int16_t expected_kind;           // slot 1 only
    qor_om_param_descriptor* params;
    int32_t code;                    // written by the stub
};

// Module entry of a component class: (unused, {monitor record, result word}) -> code. The
// component node's entry in its image has this form (host/kernel.h).
struct qor_om_monitor_record {
    qor_om_allocator* class_data_allocator;
    qor_om_allocator* class_object_allocator;
};
struct qor_om_entry_args {
    qor_om_monitor_record* monitor;
    void** result;   // receives the class data
};
using qor_om_class_entry_fn = int (*)(void* unused, qor_om_entry_args* args);
// The Risk class's entry is published by the component module (tolvix) as slot 1 of this host
// vector when the module is installed; qor_om_risk_class_entry installs it and answers the entry,
// or null with a message in the log.
constexpr int QOR_OM_RISK_CLASS_VECTOR = 387;
QOR_HOST_API qor_om_class_entry_fn qor_om_risk_class_entry();

// The head of every class data: the three routines through which the host makes and ends the
// class object and frees the class data.
struct qor_om_class_data_head {
    int (*init_class_object)(void* class_data, void* host_argument, qor_om_class_object** out);
    int (*term_class_object)(qor_om_class_object* cls);
    int (*term_class_data)(void* class_data);
};

// The in-process object model ------------------------------------------------------------------
// One object model per process (or per test): its allocators, the services behind its method
// contexts, the classes it knows and its sink.
struct qor_om_host {
    qor_om_allocator class_data_allocator;
    qor_om_allocator class_object_allocator;
    qor_om_allocator holder_allocator;     // component records and instance data
    qor_om_allocator reference_allocator;  // component references, interface records
    qor_om_allocator string_allocator;     // result strings
    qor_om_holder holder{};
    qor_om_monitor_record monitor_record{};
    qor_om_trace_sink sink{};
    qor_om_session session{};
    std::atomic<int32_t> live_instances{0};    // instances made and not yet ended
    std::atomic<int32_t> live_references{0};   // component references not yet freed
    std::atomic<int32_t> live_interfaces{0};   // interface records not yet freed
    int32_t refuse_context = 0;     // tests: context set-up fails
    int32_t fail_make_reference = 0;// tests: making a reference answers this code
    int32_t methods_method6_code = 0;   // tests: method 6 of Methods answers this code
    const qor_om_metadata_document* metadata = nullptr;   // tests: null serves the Risk class's
    void* methods_kept_context = nullptr;   // what method 6 of Methods kept
    struct qor_om_class_slot {
        uint8_t clsid[16];
        qor_om_class_object* cls;
        void* class_data;
    } classes[4] = {};
    int class_count = 0;
};
// Makes an object model with fresh counting allocators (trace and session name from the args).
QOR_HOST_API void qor_om_host_init(qor_om_host* host, const char* session_name);
// Fills a method context of the object model.
QOR_HOST_API void qor_om_context_init(qor_om_context* ctx, qor_om_host* host);
// Sets up a context for a class routine (the host argument of a class object is its object
// model): 0, or QOR_OM_SERVICE_DOWN when the object model cannot serve one. Ended by
// qor_om_close_context.
QOR_HOST_API int qor_om_open_context(void* host_argument, qor_om_context* ctx);
QOR_HOST_API void qor_om_close_context(qor_om_context* ctx);
// Registers a class by its module entry: entry -> class data -> class object. 0 or the code.
QOR_HOST_API int qor_om_register_class(qor_om_host* host, qor_om_class_entry_fn entry,
                                       const uint8_t* clsid);
// Ends every registered class (class object, then class data).
QOR_HOST_API void qor_om_host_term(qor_om_host* host);
// Calling the Risk interface in process ---------------------------------------------------------
// The three routes of a call: the in-process stub of the slot, the interface's forwarder, or a
// marshalled parameter block through the slot's marshalled stub.
enum class qor_om_route { stub, forwarder, marshalled };
// One in-parameter: an integer or a NUL-terminated text, as the slot's row says.
struct qor_om_value {
    int32_t number;
    const char* text;
};
// Calls slot 2..155 with the row's in-parameters in order: the reference for the stub and the
// marshalled routes, the interface record for the forwarder route. The reply (a result string,
// see qor_om_result_length) goes to *reply as the method leaves it. Answers the method's code,
// or 8 when the slot has no call of that route.
QOR_HOST_API int32_t qor_om_call_risk(qor_om_route route, qor_om_compref* ref, qor_om_interface* iface,
                                      qor_om_context* ctx, int slot, const qor_om_value* values,
                                      char** reply);

// The length of a result string made by allocate_result (0 for null).
QOR_HOST_API int32_t qor_om_result_length(const char* text);
// Frees a result string made by allocate_result.
QOR_HOST_API void qor_om_free_result(qor_om_host* host, char* text, int32_t length);
