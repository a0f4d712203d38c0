// The records of the Risk component class: the class data that the module entry makes, the class
// object, the component record of an instance and its instance data, and the routines of the
// class that other files of the interface layer call. The tables hold the routines in slot order
// (host/risk_call_forms.h gives each slot's form).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/om.h"
#include "host/risk_call_forms.h"

// The interface list of the class data: the interface's identifier and its forwarder table.
struct RiskInterfaceList {
    const uint8_t* iid;
    const qor_om_fn* forwarders;
    const void* end;   // always null
};

// One per loaded module, zero-filled when allocated.
struct RiskClassData {
    qor_om_class_data_head head;              // init/term class object, term class data
    char magic[4];                            // "CLAD"
    uint8_t clsid[16];
    qor_om_allocator* allocator;              // the allocator the class data came from
    qor_om_monitor_record* monitor;
    char module_name[32];                     // "TOLVIXI", rest zero
    int32_t module_name_length;               // 7
    char interface_name[32];                  // "Risk", rest zero
    int32_t interface_name_length;            // 4
    intptr_t* monitor_handle_table;           // set by a failed instance creation
    int32_t interface_count;                  // 1
    RiskInterfaceList interfaces;
    qor_om_fn implementations[RSK_IMPLEMENTATION_ENTRIES];
    qor_om_fn local_stubs[RSK_LOCAL_STUB_ENTRIES];
    qor_om_pe_stub pe_stubs[RSK_PE_STUB_ENTRIES];
    std::atomic<intptr_t> monitor_handles[RSK_MONITOR_HANDLES];
    qor_om_class_ops class_operations;
    qor_om_fn forwarders[RSK_FORWARDER_ENTRIES];
};
// The tables follow the method count (host/risk_call_forms.h): a new row of host/risk_interface.h
// and RISK_METHOD_COUNT raised by one resize all of them.
static_assert(sizeof(RiskClassData::implementations) / sizeof(qor_om_fn) == RISK_METHOD_COUNT + 1);
static_assert(sizeof(RiskClassData::local_stubs) / sizeof(qor_om_fn) == RISK_METHOD_COUNT);
static_assert(sizeof(RiskClassData::pe_stubs) / sizeof(qor_om_pe_stub) == RISK_METHOD_COUNT + 2);
static_assert(sizeof(RiskClassData::monitor_handles) / sizeof(std::atomic<intptr_t>) == RISK_METHOD_COUNT);
static_assert(sizeof(qor_om_class_ops) / sizeof(void (*)()) == 6);
static_assert(sizeof(RiskClassData::forwarders) / sizeof(qor_om_fn) == RISK_METHOD_COUNT + 1);

// One per class data; the host reads its head (host/om.h).
struct RiskClassObject : qor_om_class_object {
    void* host_argument;
    qor_om_allocator* allocator;              // the class-object allocator
    RiskClassData* class_data;
    qor_om_compref* metadata;                 // the metadata component, kept until the end
    size_t extra_size;
    void* extra;                              // never filled by this module
    std::atomic<int32_t> instances_created;
};

// Instance data: the parent given to SetParent (with a count held on it) and the service
// context of the component services.
struct RiskInstanceData {
    qor_om_compref* parent;
    void* services;
};

// The component record of one instance.
struct RiskComponent {
    const qor_om_fn* implementations;         // the class data's implementation table
    char magic[4];                            // "COMP"
    uint8_t clsid[16];
    RiskClassObject* class_object;
    qor_om_holder* holder;
    qor_om_allocator* allocator;              // the holder's allocator
    std::atomic<uint32_t> flags;              // bit value 4 set by SetParent
    size_t buffer_size;
    void* buffer;                             // never filled by this module
    qor_om_compref* compref;
    RiskInstanceData* instance;
};

enum : uint32_t { RSK_FLAG_HAS_PARENT = 4 };

// Module entry (component/interface/tolvix.cpp).
int tolvix(void* unused, qor_om_entry_args* args);
void rskV1m0ClassClassDataInit(RiskClassData* data);
int rskV1m0ClassTermClassData(void* class_data);

// Class object (class_object.cpp).
int rskV1m0ClassInitClassObject(void* class_data, void* host_argument, qor_om_class_object** out);
int rskV1m0ClassTermClassObject(qor_om_class_object* cls);
int rskV1m0ClassLoadMetadata(RiskClassObject* cls);
int rskV1m0ClassUnloadMetadata(qor_om_compref* metadata, void* host_argument);

// Class-object operations and the instance (instances.cpp).
extern const qor_om_class_ops rsk_class_operations;
int rskV1m0ClassAddRef(qor_om_class_object* cls, qor_om_context* ctx, int32_t* count);
int rskV1m0ClassRelease(qor_om_class_object* cls, qor_om_context* ctx, int32_t* count);
int rskV1m0ClassNew(qor_om_class_object* cls, qor_om_context* ctx, qor_om_compref** out);
int rskV1m0ClassDelete(qor_om_class_object* cls, qor_om_context* ctx, qor_om_compref* ref);
int rskV1m0ClassDeleteSelf(qor_om_class_object* cls, qor_om_context* ctx, void* component);
int rskV1m0ClassDtor(qor_om_class_object* cls, qor_om_context* ctx, void* unused);
int rskV1m0DeleteFunc(RiskComponent* comp, qor_om_context* ctx);
int32_t rskV1m0Comp__dtor(RiskComponent* comp, qor_om_context* ctx);
int rskV1m0ctor(RiskComponent* comp, qor_om_context* ctx);
int rskV1m0dtor(RiskComponent* comp);
// Drops one count from a reference and frees it at 0.
void rsk_drop_reference(qor_om_context* ctx, qor_om_compref* ref);

// Component lock (component_lock.cpp): 0 entered, 8 refused.
int32_t rsk_enter_component(qor_om_compref* ref, qor_om_context* ctx);
void rsk_leave_component(qor_om_compref* ref);

// The tables of generated routines (local_stubs.cpp, forwarders.cpp, marshalled_stubs.cpp,
// implementations.cpp), in slot order as the class data holds them.
void rsk_fill_implementations(qor_om_fn* table);
void rsk_fill_local_stubs(qor_om_fn* table);
void rsk_fill_pe_stubs(qor_om_pe_stub* table);
void rsk_fill_forwarders(qor_om_fn* table);

// Whether a trace line at this level is written for the context.
inline bool rsk_tracing(const qor_om_context* ctx, int level) {
    return ctx->sink && ctx->sink->on && ctx->sink->level >= level;
}
