// The metadata document of the Risk class, served by the object model from the method table:
// the class description (kind 10) with the interface's method descriptors (0 AddRef, 1 Release,
// s + 2 slot s) and the in-process stubs' list (entry s + 3 slot s).
#include "runtime/om/risk_metadata.h"

#include <cstring>

#include "host/risk_interface.h"

namespace {

// The method count as text, for the class description.
#define RSK_METADATA_DIGITS(count) #count
#define RSK_METADATA_TEXT(count) RSK_METADATA_DIGITS(count)

#define RSK_METADATA_NAME(slot, method, ...) #method,
const char* const method_names[RISK_METHOD_COUNT] = {RISK_METHODS(RSK_METADATA_NAME)};

struct RiskMetadata {
    qor_om_method_descriptor interface_methods[RISK_METHOD_COUNT + 2];
    qor_om_method_descriptor stub_methods[RISK_METHOD_COUNT + 3];
    qor_om_interface_description interfaces[1];
    qor_om_class_description description;
    qor_om_metadata_entry entries[1];
    qor_om_metadata_document document;
};

RiskMetadata build() {
    RiskMetadata m{};
    m.interface_methods[0] = {0, 1, "AddRef"};
    m.interface_methods[1] = {1, 1, "Release"};
    m.stub_methods[0] = {0, 2, "AddRef"};
    m.stub_methods[1] = {1, 2, "Release"};
    m.stub_methods[2] = {2, 2, "QueryInterface"};
    for (int s = 0; s < RISK_METHOD_COUNT; ++s) {
        m.interface_methods[s + 2] = {s + 2, 1, method_names[s]};
        m.stub_methods[s + 3] = {s + 3, 1, method_names[s]};
    }
    m.interfaces[0] = {RSK_V1M0_IID, "Risk", m.interface_methods, RISK_METHOD_COUNT + 2};
    std::memcpy(m.description.clsid, RSK_V1M0_CLSID, 16);
    m.description.document = "Risk component class, interface Risk (" RSK_METADATA_TEXT(RISK_METHOD_COUNT) " methods)";
    m.description.major_version = 1;
    m.description.minor_version = 0;
    m.description.major_uuid = "564c4d52-5249-534b-434c-530001000001";
    m.description.minor_uuid = "564c4d52-5249-534b-4949-440001000001";
    m.description.interfaces = m.interfaces;
    m.description.interface_count = 1;
    m.description.stub_methods = m.stub_methods;
    return m;
}

}  // namespace

const qor_om_metadata_document* qor_om_risk_metadata() {
    static RiskMetadata metadata = [] {
        RiskMetadata m = build();
        return m;
    }();
    // The pointers inside refer to the static copy, so they are set once it is in place.
    static const bool linked = [] {
        metadata.interfaces[0].methods = metadata.interface_methods;
        metadata.description.interfaces = metadata.interfaces;
        metadata.description.stub_methods = metadata.stub_methods;
        metadata.entries[0] = {10, &metadata.description};
        metadata.document = {1, metadata.entries};
        return true;
    }();
    (void)linked;
    return &metadata.document;
}
