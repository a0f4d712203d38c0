// The component module's image: one node, "tolvix", an appendage. The host installs it like any
// appendage (wiinstl calls its entry without arguments); the entry publishes the Risk class's
// entry as host vector 387, through which the object model makes the class data when it loads
// the class (component/interface/class_data.cpp).
#include "common/module/module_image.h"
#include "component/interface/risk_class.h"
#include "host/kernel.h"

int tolvix_install();

QOR_DEFINE_MODULE_IMAGE(pcn_TOLVIX, "tolvix  ", tolvix_install, QOR_PCN_APPENDAGE)

// Publishing again is harmless: the same table answers 0.
int tolvix_install() {
    static void* const slots[2] = {nullptr, reinterpret_cast<void*>(&tolvix)};
    return hiexprt((14 << 16) | QOR_OM_RISK_CLASS_VECTOR, slots, 2, nullptr) == 0 ? 0 : 1;
}
