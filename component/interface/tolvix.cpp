// The component module's image and its two entries: the appendage entry, which the host calls
// when it loads the class of the Risk component, and the procedure entry of PROC GRAPHREPORT.
#include "common/module/module_image.h"
#include "common/module/step_context.h"
#include "component/report/graph_report.h"
#include "component/report/report_frame_programs.h"
#include "host/kernel.h"

int tolvix();

QOR_DEFINE_MODULE_IMAGE2("tolvix  ", tolvix, QOR_PCN_APPENDAGE, graph_report_step, QOR_PCN_PROCEDURE)

int tolvix() {
    xinit();
    register_graph_frames();
    return 0;
}
