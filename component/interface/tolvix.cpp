// The component module's image and its two entries: the appendage entry, which the host calls
// when it loads the class of the Risk component (it publishes the component's services as vector
// 385 and registers the graph frames), and the procedure entry of PROC GRAPHREPORT.
#include "common/module/module_image.h"
#include "common/module/step_context.h"
#include "component/report/graph_report.h"
#include "component/report/report_frame_programs.h"
#include "component/services/service_vector.h"
#include "host/kernel.h"

int tolvix();

QOR_DEFINE_MODULE_IMAGE2("tolvix  ", tolvix, QOR_PCN_APPENDAGE, graph_report_step, QOR_PCN_PROCEDURE)

int tolvix() {
    if (svc_publish_vector() != 0) return 1;
    xinit();
    register_graph_frames();
    return 0;
}
