// The bridge module's image and its entry: loading the module publishes its entry table as the
// vector of kNloBridgeVectorCode (slot 0 unused, slots 1 to 6 the entries in table order).
#include "common/module/anchors.h"
#include "common/module/module_image.h"
#include "host/kernel.h"
#include "host/nlo_bridge.h"
#include "runtime/nlobridge/bridge_entries.h"

int qornlobr();

QOR_DEFINE_MODULE_IMAGE(pcn_QORNLOBR, "qornlobr", qornlobr, QOR_PCN_APPENDAGE)

namespace {

void* const g_entries[] = {
    nullptr,
    reinterpret_cast<void*>(&qor::nlo::bridge_start),
    reinterpret_cast<void*>(&qor::nlo::bridge_reset),
    reinterpret_cast<void*>(&qor::nlo::bridge_parse_options),
    reinterpret_cast<void*>(&qor::nlo::bridge_initialise),
    reinterpret_cast<void*>(&qor::nlo::bridge_run),
    reinterpret_cast<void*>(&qor::nlo::bridge_release),
};

}  // namespace

int qornlobr() {
    hiexprt(kNloBridgeVectorCode, g_entries, sizeof g_entries / sizeof g_entries[0], v_global_pidb_anchor);
    return 0;
}
