// The class data of Risk: the module entry that the object model calls when it loads the class
// makes it, filled with the class's routines in slot order, and its own end frees it to the
// allocator it came from.
#include <cstring>
#include <new>

#include "component/interface/risk_class.h"

void rskV1m0ClassClassDataInit(RiskClassData* data) {
    std::memcpy(data->magic, "CLAD", 4);
    std::memcpy(data->clsid, RSK_V1M0_CLSID, 16);
    std::memcpy(data->module_name, "TOLVIXI", 7);
    data->module_name_length = 7;
    std::memcpy(data->interface_name, "Risk", 4);
    data->interface_name_length = 4;
    data->interface_count = 1;
    data->interfaces.iid = RSK_V1M0_IID;
    data->interfaces.forwarders = data->forwarders;
    data->interfaces.end = nullptr;
    rsk_fill_implementations(data->implementations);
    rsk_fill_local_stubs(data->local_stubs);
    rsk_fill_pe_stubs(data->pe_stubs);
    data->class_operations = rsk_class_operations;
    rsk_fill_forwarders(data->forwarders);
}

// The class data keeps the allocator it came from, so that its end gives it back there.
int tolvix(void*, qor_om_entry_args* args) {
    qor_om_monitor_record* monitor = args->monitor;
    vatrace("UVQ ENTRY RiskU_MAIN() : monitor={%p}", static_cast<void*>(monitor));
    qor_om_allocator* allocator = monitor->class_data_allocator;
    void* block = allocator->allocate(allocator, sizeof(RiskClassData), 2);
    int code = 0;
    if (!block) {
        code = static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    } else {
        RiskClassData* data = new (block) RiskClassData;
        vatrace("UVQ NEW-CLASSDATA Risk {%p}", block);
        data->head.init_class_object = rskV1m0ClassInitClassObject;
        data->head.term_class_object = rskV1m0ClassTermClassObject;
        data->head.term_class_data = rskV1m0ClassTermClassData;
        rskV1m0ClassClassDataInit(data);
        data->allocator = allocator;
        data->monitor = monitor;
        *args->result = data;
    }
    vatrace("UVQ RETURN %d=RiskU_MAIN()", code);
    return code;
}

int rskV1m0ClassTermClassData(void* class_data) {
    RiskClassData* data = static_cast<RiskClassData*>(class_data);
    vatrace("UVQ ENTRY RiskTermClassData() : classData={%p}", class_data);
    qor_om_allocator* allocator = data->allocator;
    data->~RiskClassData();
    allocator->release(allocator, class_data, sizeof(RiskClassData), 0);
    vatrace("UVQ RETURN W_OK=RiskTermClassData() : classData={%p}", class_data);
    return 0;
}
