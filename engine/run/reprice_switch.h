// The re-pricing switch of a run: the host variable QOR_REPRICE=all turns every re-pricing
// avoidance off for the run.
#pragma once
#include "engine/tables/run_block.h"

// Sets the run's reprice_all from QOR_REPRICE, and no_reuse with it when it is on.
void rskrun_reprice_switch(RSKRUNBLOCK* run);
