// The library of the parts a run reads back: an entry that names none reads the run's own output
// library, where the parts' runs wrote their members.
#pragma once
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"

// Names the run's output library in every entry that reads earlier parts back without a library
// of its own. Nothing when the run has no output object yet.
void rskrun_name_parts_library(const RSKRUNBLOCK* run, RSKRUNPARMS* parms);
