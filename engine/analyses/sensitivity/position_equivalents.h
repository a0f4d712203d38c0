// Position equivalents (kind 12): the cell's first derivative with respect to a benchmark rate,
// expressed as an amount of the benchmark through its scale factor.
#pragma once
#include <cstdint>

#include "engine/analyses/shared/analysis_phases.h"

// The run's work area: per run factor its base value, its shift and the scale factor D.
struct RSKPEQWORK {
    int32_t n;
    RSKVARIABLE** factors;
    double* base_values;
    double* shifts;
    double* scales;                  // D = (-1 / (1 + x))^(T - 1); missing until generated
};

// Build: the benchmark factor selected, then prepared.
int rsapeq0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);
// The build after the benchmark is selected: scale-factor block, cell size, planned states.
int rsapeq_prepare(RSKCON* con, RSKANLPROC* run);
// States: an up and a down shift of each factor.
int rsapeq1(RSKCON* con, RSKANLPROC* run);
// A run that reads the earlier run's prices back makes no states: the factors' base values,
// shifts and scales come from the base market. 0, or 1.
int rsapeq1_read_back(RSKCON* con, RSKANLPROC* run);
// Per position: each factor's delta added to the cell.
int rsapeq2(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last);
// Roll-up: adds the child's deltas (mode 0 only).
int rsapeq3(RSKCON* con, RSKANLPROC* run, void* parent, void* child, int mode, int count);
// Finish: each delta divided by its scale factor.
int rsapeq4(RSKCON* con, RSKANLPROC* run, void* area);
// Output: the row with the position equivalent.
int rsapeq5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds);
