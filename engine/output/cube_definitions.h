// Result cubes of a project run: at the end of a run whose output options ask for cubes, the main
// cube and one cube per simulation, scenario or mark-to-market analysis, each written as generated
// host-language source (data steps that split the results by crossing, a view over the base
// crossings, a PROC CUBE step) and submitted step by step.
#pragma once
#include "engine/tables/control_structure.h"

struct RSKANLPROC;

// Builds the run's cubes when the run has an aggregation and its options ask for them: the main
// cube, then one per analysis that did not fail, in run order; then, unless GENERIC is on, note
// 598/7809 with the time taken. 0, or 1 after a message when a cube could not be built (the
// cubes before it stay).
int create_cubes(RSKCON* con);

// One cube: the main cube for a null analysis. An analysis of another kind than simulation,
// scenario or mark-to-market gets no cube and answers 0. 0, or 1 after a message.
int create_cube(RSKCON* con, RSKANLPROC* analysis);
