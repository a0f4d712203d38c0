// The long way round of a project run, read from the host variable QOR_RUNPROJECT: a whole run
// taken as its book in two portfolio parts combined by RESULTS (parts), or as a whole run whose
// prices a VALUELIB= rerun reads back (valuelib). Either must write what the whole run writes.
#pragma once
#include <cstdint>

#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/project_run_records.h"

enum : int {
    RSKRUN_THE_SHORT_WAY = 0,        // the run runs as asked
    RSKRUN_BY_PORTFOLIO_PARTS = 1,   // QOR_RUNPROJECT=parts
    RSKRUN_BY_VALUELIB_RERUN = 2,    // QOR_RUNPROJECT=valuelib
};

// The way this run is taken: RSKRUN_THE_SHORT_WAY unless QOR_RUNPROJECT asks for another and the
// run is a whole run that prices its positions (no part, no combine, no rerun over stored prices,
// to its end) and not itself one of the runs of a long way.
int rskrun_long_way_asked(const RSKRUNPARMS* parms);

// Runs the project the long way `way`, with rskrun's arguments: the parts (or the whole run)
// write into a library of their own in the engine's scratch directory, and the combining run (or
// the rerun) writes where the run was asked to. Its code: the combining run's, or a larger one
// of the runs before it.
int rskrun_long_way(int way, RSKCON* con, RSKCATOBJ* project, double valuation_date, const char* currency,
                    const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, RSKOPTREC* options,
                    RSKNAMELIST* market_data, const int32_t* reports, const RSKNAMEREC* run_name,
                    RSKRUNPARMS* parms, const char* output_library);

// The pricing failures the runs of the long way reported before this one (0 outside a long way):
// the runs that stand for one whole run report its first failures in full between them, as that
// run does (598/3404 and the action print, up to the run's cap), not each its own first ones.
int32_t rskrun_long_way_failures();
// Keeps the failures the run counted, for the next run of the same long way.
void rskrun_long_way_keep_failures(int32_t failures);
