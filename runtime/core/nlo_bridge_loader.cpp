// Binding the nonlinear optimisation bridge: the module is loaded by name and its entry called,
// which publishes its entry table as a vector; the table is copied into the handle and the
// module's start entry is called.
#include "host/kernel.h"
#include "host/nlo_bridge.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"

namespace {

bool fetch_entries(qor_nlo_entries* entries) {
    const qor_vector* vector = wivget(qor_vector_of(kNloBridgeVectorCode));
    if (!vector || vector->slot_count < 7) return false;
    entries->start = reinterpret_cast<qor_nlo_entry_fn>(wivslot(vector->number, 1));
    entries->reset = reinterpret_cast<qor_nlo_entry_fn>(wivslot(vector->number, 2));
    entries->parse_options = reinterpret_cast<qor_nlo_options_fn>(wivslot(vector->number, 3));
    entries->initialise = reinterpret_cast<qor_nlo_entry_fn>(wivslot(vector->number, 4));
    entries->run = reinterpret_cast<qor_nlo_entry_fn>(wivslot(vector->number, 5));
    entries->release = reinterpret_cast<qor_nlo_entry_fn>(wivslot(vector->number, 6));
    // A bridge without these cannot solve anything; start is optional.
    return entries->reset && entries->parse_options && entries->initialise && entries->run &&
           entries->release;
}

int load_failed(const char* name) {
    xpslog("could not load %s bridge: Bye.", name ? name : "");
    return 1;
}

}  // namespace

int qor_nlo_load(const char* name, qor_nlo_handle* handle) try {
    if (!handle || !name || !*name) return load_failed(name);
    if (handle->module) {
        xpslog("Server is already loaded: you only load once.");
        return load_failed(name);
    }
    const qor_image_info* image = qor_load_module(name);
    const qor_pcn* pcn = image ? qor_image_pcn(image, QOR_PCN_APPENDAGE) : nullptr;
    if (!pcn || !pcn->entry) return load_failed(name);
    // The table is withdrawn first, so that only a module that publishes it passes: its entry
    // publishes the same table again each time it is called.
    wideprt(kNloBridgeVectorCode);
    pcn->entry();
    qor_nlo_entries entries{};
    if (!fetch_entries(&entries)) return load_failed(name);
    handle->entries = entries;
    if (entries.start && entries.start(handle) != 0) {
        handle->entries = qor_nlo_entries{};
        return load_failed(name);
    }
    handle->module = image;
    return 0;
}
QOR_SERVICE_CATCH(1)
