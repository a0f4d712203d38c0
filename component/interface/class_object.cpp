// The class object of Risk: made from the class data with the class description found in the
// host's metadata, and ended with it. A class object is never made without its description:
// the forwarders and marshalled stubs read their method descriptors there.
#include <cstring>
#include <new>

#include "component/interface/risk_class.h"

namespace {

// The first class description (kind 10) of the document that names the Risk class.
const qor_om_class_description* find_description(const qor_om_metadata_document* document) {
    // A null document gives null, so a metadata component without a loaded document yields no
    // description rather than a crash.
    if (!document) return nullptr;
    for (int e = 0; e < document->entry_count; ++e) {
        const qor_om_metadata_entry& entry = document->entries[e];
        // Entries of any other kind, or with no record, are skipped before the cast, so only
        // kind-10 records are read as class descriptions.
        if (entry.kind != 10 || !entry.record) continue;
        const auto* description = static_cast<const qor_om_class_description*>(entry.record);
        if (std::memcmp(description->clsid, RSK_V1M0_CLSID, 16) == 0) return description;
    }
    return nullptr;
}

void free_class_object(RiskClassObject* cls) {
    // The allocator is read before the destructor runs, because the record that holds it is
    // released below.
    qor_om_allocator* allocator = cls->allocator;
    if (cls->extra) allocator->release(allocator, cls->extra, cls->extra_size, 0);
    cls->~RiskClassObject();
    allocator->release(allocator, cls, sizeof(RiskClassObject), 0);
}

}  // namespace

// Opens a context on the class's host argument and returns 1 if that fails, else create_instance's
// code. A successful load with no matching description still returns 0 and leaves description
// null, so callers must check it.
int rskV1m0ClassLoadMetadata(RiskClassObject* cls) {
    qor_om_context ctx;
    if (qor_om_open_context(cls->host_argument, &ctx) != 0) return 1;
    qor_om_compref* metadata = nullptr;
    int code = ctx.model->create_instance(&ctx, RSK_MOD_METADATA_CLSID, &metadata);
    if (code == 0) {
        const auto* document = static_cast<const qor_om_metadata_document*>(metadata->component.load());
        const qor_om_class_description* description = find_description(document);
        cls->metadata = metadata;
        cls->description = description;
        // Cleared once cls owns the reference, so the free below releases it only when it was not
        // handed over.
        metadata = nullptr;
        if (description) {
            vatrace("UVQ load component metadata - Risk: majorVersion=%d, minorVersion=%d, "
                    "majorUUID=%s, minorUUID=%s",
                    description->major_version, description->minor_version,
                    description->major_uuid, description->minor_uuid);
            vatrace("UVQ CLASSDATA Risk: doc=%s", description->document);
        }
    }
    // Reached with a reference only when create_instance failed yet set one; the context is always
    // closed.
    if (metadata) ctx.refs->free_reference(&ctx, metadata);
    qor_om_close_context(&ctx);
    return code;
}

// Opens its own context from host_argument so the reference can be freed apart from any load. When
// that fails it returns 1 and the reference is not freed.
int rskV1m0ClassUnloadMetadata(qor_om_compref* metadata, void* host_argument) {
    qor_om_context ctx;
    if (qor_om_open_context(host_argument, &ctx) != 0) return 1;
    ctx.refs->free_reference(&ctx, metadata);
    qor_om_close_context(&ctx);
    return 0;
}

// Writes to out only on success. Every failure gives the block back, so the caller holds nothing.
int rskV1m0ClassInitClassObject(void* class_data, void* host_argument, qor_om_class_object** out) {
    RiskClassData* data = static_cast<RiskClassData*>(class_data);
    vatrace("%s", "UVQ ENTRY RiskInitClassObject()");
    qor_om_allocator* allocator = data->monitor->class_object_allocator;
    int code = 0;
    void* block = allocator->allocate(allocator, sizeof(RiskClassObject), 2);
    if (!block) {
        code = static_cast<int>(QOR_OM_OUT_OF_MEMORY);
    } else {
        RiskClassObject* cls = new (block) RiskClassObject{};
        cls->ops = &data->class_operations;
        std::memcpy(cls->magic, "CLAS", 4);
        std::memcpy(cls->clsid, RSK_V1M0_CLSID, 16);
        cls->allocator = allocator;
        cls->host_argument = host_argument;
        // Metadata is loaded before the count and tables are set, so a failure frees an object
        // that is only partly filled.
        int loaded = rskV1m0ClassLoadMetadata(cls);
        if (loaded != 0 || !cls->description) {
            // No description: the forwarders and marshalled stubs could not serve, so no class.
            if (cls->metadata) rskV1m0ClassUnloadMetadata(cls->metadata, cls->host_argument);
            free_class_object(cls);
            code = static_cast<int>(QOR_OM_NO_METADATA);
        } else {
            // The first count belongs to the caller; rskV1m0ClassRelease ends the object through
            // term_class_object when it falls to zero.
            cls->count = 1;
            cls->implementations = data->implementations;
            cls->local_stubs = data->local_stubs;
            cls->pe_stubs = data->pe_stubs;
            cls->forwarders = data->forwarders;
            cls->interface_count = 1;
            cls->class_data = data;
            vatrace("UVQ NEW-CLASS Risk {%p}", static_cast<void*>(cls));
            *out = cls;
        }
    }
    vatrace("UVQ RETURN %d=RiskInitClassObject()", code);
    return code;
}

int rskV1m0ClassTermClassObject(qor_om_class_object* base) {
    RiskClassObject* cls = static_cast<RiskClassObject*>(base);
    vatrace("UVQ ENTRY RiskTermClassObject() : classObject={%p}", static_cast<void*>(cls));
    // The metadata reference is freed while cls still exists, because free_class_object destroys
    // the record that holds it.
    if (cls->metadata) rskV1m0ClassUnloadMetadata(cls->metadata, cls->host_argument);
    free_class_object(cls);
    // cls is only printed as an address here, since its memory is already released; the function
    // always returns 0.
    vatrace("UVQ RETURN %d=RiskTermClassObject() : classObject={%p}", 0, static_cast<void*>(cls));
    return 0;
}
