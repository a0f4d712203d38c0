// The rate sets mark-to-market and GETRATES read (engine/run/mark_to_market.h holds the routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct RSKNAMELIST;
struct RSKRESDS;

// Open types of the three market data sets the rate routines keep in the run block.
enum : int { RSKRATE_CURRENT = 0, RSKRATE_STD = 1, RSKRATE_LAGS = 2, RSKRATE_SETS = 3 };
