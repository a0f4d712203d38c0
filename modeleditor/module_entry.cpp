// Appendage C's image and its entries: loading the module fills and publishes the entry table
// as vector 383 and sets up the module's step context; its procedure entry runs PROC MDLE.
// The module's two folders are floors (catalog storage below, the model editor above it), and
// the image names a routine of each, so it sits on the upper one.
#include "catalog/entry_table.h"
#include "common/module/anchors.h"
#include "common/module/module_image.h"
#include "common/module/step_context.h"
#include "host/kernel.h"
#include "modeleditor/mdle_procedure.h"

int tolvanec();

QOR_DEFINE_MODULE_IMAGE2("tolvanec", tolvanec, QOR_PCN_APPENDAGE, mdle_procedure, QOR_PCN_PROCEDURE)

namespace {

struct TableFill {
    TableFill() { rskctbl_fill(); }
};
TableFill g_fill;

}  // namespace

int tolvanec() {
    hiexprt(kCatalogTableVectorCode, rskctbl, kCatalogTableSlots, v_global_pidb_anchor);
    xinit();
    return 0;
}
