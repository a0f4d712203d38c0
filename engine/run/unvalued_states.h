// Positions valued in the base case that got no value in some market states of the run's
// analyses that are no simulation: each is named once in the log with the first such state, so
// that a missing scenario value or curve point can be traced to its position.
#pragma once
#include "engine/tables/control_structure.h"

// Names the current position when its base value is present and its value is missing in at
// least one state of those analyses (598/4814), with the number of such states among theirs, its
// method and type and the first state; the first 20 positions of a run, then 598/4815 once. The
// states of simulations are not read: a replication without value is counted in NMiss.
void rsk_unvalued_states(RSKCON* con, const RSKINSTTYPE* type);
