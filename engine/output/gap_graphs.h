// The simple gap charts of a cash-flow gap run, drawn from ALGAPS when the output is closed.
#pragma once

#include "engine/tables/control_structure.h"

// Reads ALGAPS of the run's output library by cell and A/L type and draws each group's gap chart
// and cumulative gap chart through the host's output delivery. 0, the host's data set code after
// its return-code text, 1 out of memory (598/2797), or the negative code of a failed drawing.
int graph_simplegap(RSKCON* con);
