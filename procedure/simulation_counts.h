// What a simulation statement (SIMULATION, POTEXP) checks of its replications, seed and horizons
// before it defines the analysis, in routines of their own so that every path that defines a
// simulation refuses the same values with the same messages: a value the run would take as
// another (2.5 replications as 2) or refuse only when it draws (a seed beyond its generator's
// range) is refused where it is written.
#pragma once
#include <cstdint>
#include <vector>

#include "common/intervals/interval_spec.h"

namespace zozu {

// The replications (NREP=, NDRAW=, one option under two names): false after an error naming the
// value and `owner` when it is not a whole number (2.5, 1e-3). Missing passes (the default).
bool replications_whole(double replications, const char* owner);

// SEED=: false after an error naming the value, `owner` and the range of the generator of code
// `generator` (1 Faure .. 6 Antithetic Twister) when the seed is outside it: a whole number from
// 0 to 2147483647, and for the L'Ecuyer generators (3, 4) at most 2147483398, the modulus of their
// second generator less one. 0 takes the default seed 54321. Missing passes.
bool seed_fits_generator(double seed, int32_t generator, const char* owner);

// HORIZON=: false after an error naming the item and `owner` when a horizon of `interval`
// (WEEKDAY when it has no code) takes its date past the calendar's last day (26 December 20000)
// even from 1 January 1600: from any run date its states would have no date (the calendar's first
// days, from 1 January 1582, lie in intervals that begin before it).
bool horizons_in_calendar(const std::vector<int32_t>& horizons, const interval_spec& interval, const char* owner);

}  // namespace zozu
