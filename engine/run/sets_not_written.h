// The result data sets a run was asked for and could not write, named in the log with why: a
// run that prices no position writes fewer of them than a run that does.
#pragma once
#include "engine/tables/control_structure.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"

// Logs a line per data set that the run's options ask for and a complete run that prices no
// position (it reads prices or aggregations back) did not write. Nothing for any other run.
void rskrun_name_sets_not_written(const RSKRUNBLOCK* run, const RSKRUNPARMS* parms, const RSKOPTREC* options,
                                  const RSKPROJECT* project);

// Logs a line per cash-flow data set that a run pricing its positions was asked for and does not
// write: INSTCFS without a cash-flow analysis, and the gaps (ALGAPS) that ALTYPE= and CFBUCKET=
// ask for without an analysis that places flows in buckets.
void rskrun_name_cashflow_sets_not_written(const RSKRUNBLOCK* run, const RSKRUNPARMS* parms, const RSKOPTREC* options,
                                           const RSKPROJECT* project);
