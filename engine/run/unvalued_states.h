// Positions valued in the base case that got no value in some of the run's market states: each
// is named once in the log with the first such state, so that a missing scenario value or a
// replication counted as missing can be traced to its position.
#pragma once
#include "engine/tables/control_structure.h"

// Names the current position when its base value is present and its value is missing in at
// least one market state of the run (598/4814), with the number of such states, its method and
// type and the first state; the first 20 positions of a run, then 598/4815 once.
void rsk_unvalued_states(RSKCON* con, const RSKINSTTYPE* type);
