// The identity a divided run keeps with its aggregation parts, so that the run combining them can
// tell parts of one run from parts of another.
#pragma once
#include <cstdint>

#include "engine/tables/control_structure.h"

// A digest of what makes a part's cells: the project, the run's base date, its division into parts,
// its instrument files and count, its configuration of analyses and states, its class variables, its base
// market and every state it generated. Every part of one divided run computes the same value
// (the parts price other positions in the same states); a run on other market data, on another
// date, over another book or with other states computes another. Never 0 (0 marks a member without identity).
uint64_t rsk_run_identity(RSKCON* con);
