// Marks of the variables the post-valuation and post-pricing methods compute
// (engine/run/run_postprice.h holds the routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

// A variable's post-processing code (VARPOST): which post methods compute it. One numbering for
// the run's post-processing tables, the scenario records and the simulation cells.
enum : uint32_t {
    RSKVARPOST_NONE = 0,             // priced, or an input of the post methods
    RSKVARPOST_VALUATION = 1,        // computed by the post-valuation methods ("marked")
    RSKVARPOST_PRICING = 2,          // computed by the post-pricing methods ("post-priced")
};
