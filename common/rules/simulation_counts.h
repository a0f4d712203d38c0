// What a simulation's replications, seed and horizons and a P/L grid's points must be before the
// analysis is defined, decided here for the SIMULATION, POTEXP, PLCURVE and PLSURFACE statements
// and for the component services that store an analysis alike: a value the run would take as another (2.5 replications as 2) or
// refuse only when it draws (a seed beyond its generator's range) is refused where it is
// written, with the same words on every path. Each check answers the refusal's text (empty when
// the value is taken); the statement logs it, the service answers it with its failed status.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/intervals/interval_spec.h"

namespace qor_rules {

// The replications (NREP=, NDRAW=, one option under two names; NDRAW in a stored form): the
// refusal naming the value and `owner` when it is not a whole number (2.5, 1e-3). Missing passes
// (the default).
std::string replications_refusal(double replications, std::string_view owner);
// The same refusal for replications written as a text that is no number.
std::string replications_text_refusal(std::string_view written, std::string_view owner);

// The number of points of a P/L curve or surface factor (N= of PLCURVE and PLSURFACE, N of a
// stored grid): the refusal naming the value, `factor` and `owner` when it is not a whole number
// (2.5 drew 2 points). Missing passes (its own message says it is required); the range (2 to
// 32767) is the grid's own check.
std::string grid_points_refusal(double points, std::string_view factor, std::string_view owner);

// The largest number of replications a simulation draws.
constexpr int32_t kMostReplications = 100000000;

// The replications as written (NREP=, NDRAW=; NDRAW in a stored form or a service's request),
// a number of any size: 0 for none (missing) or a count of 0 or less, the count capped at
// kMostReplications when above it (*capped, when given, says so: the caller warns with 670/1165,
// as the statement does), else the count.
int32_t replications_written(double written, bool* capped);

// The warning for replications written as a negative count (NREP=-5): the simulation takes it as
// none written (0 is the written form of none: the default 100 draws, or every path of a series
// simulation's data), and says so naming the value and `owner`. Empty otherwise. A count above
// kMostReplications is capped with the statement's 670/1165 (replications_written's *capped).
std::string replications_negative_notice(double written, std::string_view owner);

// The replications a covariance or model simulation draws for the count written: 100 for none or
// a count of 0 or less, else the count.
int32_t replications_drawn(int32_t written);

// SEED=: the refusal naming the value, `owner` and the range of the generator of code
// `generator` (1 Faure .. 6 Antithetic Twister; others are taken as the Twister) when the seed is
// outside it: a whole number from 0 to 2147483647, and for the L'Ecuyer generators (3, 4) at
// most 2147483398, the modulus of their second generator less one. 0 takes the default seed
// 54321. Missing passes.
std::string seed_refusal(double seed, int32_t generator, std::string_view owner);
// The same refusal for a seed written as a text that is no number.
std::string seed_text_refusal(std::string_view written, int32_t generator, std::string_view owner);

// The horizons of `option` ("HORIZON=", "HLIST="): the refusal naming the item and `owner` when a
// horizon of `interval` (WEEKDAY when it has no code) takes its date past the calendar's last day
// (26 December 20000) even from 1 January 1600: from any run date its states would have no date
// (the calendar's first days, from 1 January 1582, lie in intervals that begin before it).
// Horizons below 1 pass (they are taken as 1 when the analysis is defined).
std::string horizons_calendar_refusal(std::string_view option, const std::vector<int32_t>& horizons,
                                      const interval_spec& interval, std::string_view owner);

}  // namespace qor_rules
