// The component module's image and its entry, which the host calls when it loads the class of
// the Risk component: the entry publishes the component's services as vector 385.
#include "common/module/module_image.h"
#include "common/module/step_context.h"
#include "component/services/service_vector.h"
#include "host/kernel.h"

int tolvix();

QOR_DEFINE_MODULE_IMAGE(pcn_TOLVIX, "tolvix  ", tolvix, QOR_PCN_APPENDAGE)

int tolvix() {
    if (svc_publish_vector() != 0) return 1;
    xinit();
    return 0;
}
