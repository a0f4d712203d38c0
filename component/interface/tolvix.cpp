// The component module's image: one node, "tolvix", whose entry makes the class data of the
// Risk component when the host object model loads the class (component/interface/class_data.cpp).
#include "common/module/module_image.h"
#include "component/interface/risk_class.h"
#include "host/kernel.h"

// The component node's entry has the object model's form (host/om.h); the node keeps it in the
// common entry field, from which the object model takes it back in that form.
QOR_DEFINE_MODULE_IMAGE(pcn_TOLVIX, "tolvix  ",
                        reinterpret_cast<qor_entry_fn>(reinterpret_cast<qor_om_fn>(&tolvix)),
                        QOR_PCN_APPENDAGE)
