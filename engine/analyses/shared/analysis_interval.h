// The interval a simulation, a potential exposure or a cash-flow analysis over simulated states
// runs in: the one rule that both the check of its market data and the dating of its horizons
// keep (docs/simulation.md, INTERVAL=).
#pragma once
#include "common/intervals/interval_spec.h"
#include "engine/tables/analysis_record.h"

// The analysis's own INTERVAL= when it has one; else the interval of the market data it opened
// (the opening gives an analysis without an interval its data's); else WEEKDAY. A horizon h is
// dated h of these intervals after the base date.
interval_spec rsa_run_interval(const RSKANALYSIS* analysis);
