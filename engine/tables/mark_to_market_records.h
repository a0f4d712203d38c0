// The records that engine/run/mark_to_market.h declares its routines over, kept on the
// bottom floor so that every floor of the engine and every module may include them.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct RSKNAMELIST;
struct RSKRESDS;

// Open types of the three market data sets the rate routines keep in the run block.
enum : int { RSKRATE_CURRENT = 0, RSKRATE_STD = 1, RSKRATE_LAGS = 2, RSKRATE_SETS = 3 };
