// The component module's image and its two nodes. The appendage node, which the host installs like
// any appendage (wiinstl calls its entry without arguments), publishes the component's services as
// vector 385 and the Risk class's entry as host vector 387, through which the object model makes
// the class data when it loads the class (component/interface/class_data.cpp), and registers the
// graph frames. The procedure node runs PROC GRAPHREPORT.
#include "common/module/module_image.h"
#include "common/module/step_context.h"
#include "component/interface/risk_class.h"
#include "component/report/graph_report.h"
#include "component/report/report_frame_programs.h"
#include "component/services/service_vector.h"
#include "host/kernel.h"

int tolvix_install();

QOR_DEFINE_MODULE_IMAGE2("tolvix  ", tolvix_install, QOR_PCN_APPENDAGE, graph_report_step, QOR_PCN_PROCEDURE)

// Installing again is harmless: the same tables answer 0.
int tolvix_install() {
    if (svc_publish_vector() != 0) return 1;
    xinit();
    register_graph_frames();
    static void* const slots[2] = {nullptr, reinterpret_cast<void*>(&tolvix)};
    return hiexprt((14 << 16) | QOR_OM_RISK_CLASS_VECTOR, slots, 2, nullptr) == 0 ? 0 : 1;
}
