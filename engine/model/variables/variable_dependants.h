// What keeps a variable from being deleted: instrument types that hold it (its use count) and
// variables that name it as their key (NAME=); and what keeps a time grid: variables laid on it
// (a lag grid, LAGGRID=, or an array's grid). Deleting it would leave them naming nothing, and every later
// rebuild of the environment's variables (at each save and each open) would fail on them. The
// DELETE statement and the client's delete services refuse alike: they reach these routines
// through the engine's entry table (slots 405 and 406).
#pragma once
#include "engine/tables/control_structure.h"
#include "engine/tables/variable_record.h"

// The number of variables of the current tables laid on the time grid `grid`: as their lag grid
// (LAGGRID=), or as the grid of an array.
int rsk_variables_on_grid(const RSKCON* con, const RSKNAMEREC& grid);

// The number of other variables of the current tables whose key is `variable`.
int rsk_variables_keyed_by(const RSKCON* con, const RSKVARIABLE* variable);
