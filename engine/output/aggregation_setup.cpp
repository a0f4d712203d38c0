// The aggregation set-up of a project run: the aggregation engine builds the control over the
// run's cross-classification before pricing, and the cell report tells what it may cost.
#include "engine/model/categories/categories.h"
#include "engine/model/projects/projects.h"
#include "engine/output/cell_report.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

int rskrung(RSKCON* con, RSKPROJECT* project) {
    if (con == nullptr || con->run_block == nullptr) return 1;
    RSKRUNBLOCK* block = con->run_block;
    auto* cross = block->cross_class != nullptr ? static_cast<RSKCROSSCLASS*>(block->cross_class->object) : nullptr;
    if (cross == nullptr) return 0;
    auto build = engine_routine<EngineSlot::rskgrpd>();
    if (build == nullptr) return 1;
    RSKAGGCTL* control = nullptr;
    // No special variable: ALtype joins the class variables through the cross-classification's
    // A/L request (the cash-flow settings make it), so that the pages cross it with the other
    // class variables like any member. Made the special variable as well, it would be left out
    // of the crossings, and the whole book would get no asset and no liability cell. The netting
    // sets are netted by the position loop, not by the aggregation.
    const int rc = build(con, cross, nullptr, &control, block->cell_size);
    if (rc != 0) {
        if (con->debug_categories & RSKDEBUG_ON) xpslog("Debug note: bad rc=%i from rskgrpd.%n", rc);
        return rc;
    }
    block->aggregation.control = control;
    block->aggregation.cross = cross;
    block->aggregation.cell_bound = rskrung_report(con, project, cross, block->cell_size, block->instrument_count,
                                                   &block->instrument_data_name.name);
    return 0;
}
