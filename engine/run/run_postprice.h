// The run-level post-processing of a project run: the table of the run's post-processed output
// variables, and the post-pricing and post-valuation methods run on each cell record.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/run_postprice_records.h"

// Builds the run's post-processed output variables (RSKLOOPRUN::ppvars) from its output
// variables once they have their places in the cell: offset, sum kind (1 value-weighted, 2
// exposure-weighted) and post-processing code of each. 0, or 1 after 598/2797 ("Out of memory").
int rskrun_post_variables(RSKCON* con);

// The run-level post-pricing methods on one cell record (postprice_head), then the post-pricing
// of every scenario and simulation result of the cell. Nothing without post-pricing methods.
// 0 or the largest code (670/3624 for a failed program run).
int postprice_run(RSKCON* con, void* record);

// The run-level post-valuation methods on one finished cell record. 0, or the program's code
// after 670/3624 ("The post-pricing program ... failed").
int postvar_head(RSKCON* con, void* record);
