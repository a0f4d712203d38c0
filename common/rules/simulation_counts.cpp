// The rules of a simulation's replications, seed and horizons and of a P/L grid's points
// (simulation_counts.h).
#include "common/rules/simulation_counts.h"

#include <cmath>
#include <cstdio>

#include "common/intervals/interval_arith.h"
#include "common/random/random_stream.h"
#include "host/dates.h"
#include "host/missing.h"

namespace qor_rules {

namespace {

// The seed ceiling for every generator code except 3 and 4, the largest 32-bit signed value;
// largest_seed picks it for any other code, including codes outside 1 to 6.
constexpr double kLargestSeed = 2147483647.0;
// Drawn by replications_drawn when the count written is 0 or less.
constexpr int32_t kDefaultReplications = 100;
// Codes 3 and 4 are the two generators for which largest_seed answers RANU_LARGEST_SEED instead of
// kLargestSeed.
constexpr int32_t kLecuyer = 3;
constexpr int32_t kAntitheticLecuyer = 4;
// Scales day numbers to seconds when the interval counts in seconds, so both ends of the calendar
// are compared in the interval's own unit.
constexpr double kSecondsPerDay = 86400.0;
// 1 January 1600: the intervals that contain the calendar's first days (a week, a year of five)
// may begin before it and have no start, so the horizons are counted from the first whole
// century, which no interval in use reaches back from past 1 January 1582.
constexpr double kFirstFullYear = -131487.0;

// Codes outside 1 to 6 are named Twister, the same way largest_seed treats them, so the refusal's
// range and its generator name always agree.
const char* generator_name(int32_t generator) {
    static const char* const kNames[] = {"Faure", "Sobol", "Lecuyer", "Antithetic Lecuyer", "Twister",
                                         "Antithetic Twister"};
    return generator >= 1 && generator <= 6 ? kNames[generator - 1] : "Twister";
}

double largest_seed(int32_t generator) {
    const bool lecuyer = generator == kLecuyer || generator == kAntitheticLecuyer;
    return lecuyer ? static_cast<double>(RANU_LARGEST_SEED) : kLargestSeed;
}

// Builds a std::string from the view's data and size, so that operator+ can join the refusal's
// pieces.
std::string text_of(std::string_view v) { return std::string(v.data(), v.size()); }

}  // namespace

// Missing, NaN and any whole value pass, negatives and huge counts included; those are left to
// replications_written and replications_negative_notice. Example: 2.5 has floor 2, so it is
// refused and written as "2.5".
std::string replications_refusal(double replications, std::string_view owner) {
    if (qor::is_missing(replications) || std::isnan(replications) || replications == std::floor(replications))
        return {};
    char written[40];
    // %.15g writes the value without trailing zeros: 1e-3 comes out as "0.001" and 2.5 as "2.5".
    std::snprintf(written, sizeof written, "%.15g", replications);
    return replications_text_refusal(written, owner);
}

std::string replications_text_refusal(std::string_view written, std::string_view owner) {
    return "The number of replications " + text_of(written) + " (NREP=, NDRAW=) of " + text_of(owner) +
           " is not a whole number; it is refused.";
}

// The cap is tested before the missing and NaN tests; a NaN compares false with the cap, so it is
// never flagged as capped. Example: 1e9 gives 100000000 with *capped true; -5 gives 0; 7.9 is
// truncated to 7.
int32_t replications_written(double written, bool* capped) {
    const bool above = !qor::is_missing(written) && written > kMostReplications;
    if (capped != nullptr) *capped = above;
    if (above) return kMostReplications;
    // !(written > 0) takes 0, negatives and -infinity to 0; +infinity has already been capped
    // above.
    if (qor::is_missing(written) || std::isnan(written) || !(written > 0)) return 0;
    return static_cast<int32_t>(written);
}

std::string replications_negative_notice(double written, std::string_view owner) {
    // Only a negative count draws the notice; 0, missing and NaN answer empty.
    if (qor::is_missing(written) || std::isnan(written) || written >= 0) return {};
    char value[40];
    std::snprintf(value, sizeof value, "%.15g", written);
    return "The number of replications " + std::string(value) + " (NREP=, NDRAW=) of " + text_of(owner) +
           " is negative; it is taken as none given.";
}

// Example: 0 and -3 both draw 100, and 250 draws 250.
int32_t replications_drawn(int32_t written) { return written > 0 ? written : kDefaultReplications; }

// Uses the same pass rule as replications_refusal: missing, NaN and whole values give an empty
// answer, so a count such as 1 or 40000 passes here.
std::string grid_points_refusal(double points, std::string_view factor, std::string_view owner) {
    if (qor::is_missing(points) || std::isnan(points) || points == std::floor(points)) return {};
    char written[40];
    std::snprintf(written, sizeof written, "%.15g", points);
    return "The number of points " + std::string(written) + " (N=) of factor " + text_of(factor) + " of " +
           text_of(owner) + " is not a whole number; it is refused.";
}

// A NaN seed fails the floor test and is refused, because NaN never equals its floor. For
// generators 3 and 4 the bound is RANU_LARGEST_SEED, so a seed of 2147483647 is taken by the
// Twister but refused for code 3.
std::string seed_refusal(double seed, int32_t generator, std::string_view owner) {
    if (qor::is_missing(seed) || (seed == std::floor(seed) && seed >= 0 && seed <= largest_seed(generator)))
        return {};
    char written[40];
    std::snprintf(written, sizeof written, "%.15g", seed);
    return seed_text_refusal(written, generator, owner);
}

std::string seed_text_refusal(std::string_view written, int32_t generator, std::string_view owner) {
    char range[40];
    // %.0f prints the bound with no decimals.
    std::snprintf(range, sizeof range, "%.0f", largest_seed(generator));
    return "SEED=" + text_of(written) + " of " + text_of(owner) + " is not a whole number from 0 to " + range +
           ", the seeds the " + generator_name(generator) + " generator takes (0 takes the default seed 54321).";
}

std::string horizons_calendar_refusal(std::string_view option, const std::vector<int32_t>& horizons,
                                      const interval_spec& given, std::string_view owner) {
    interval_spec interval = given;
    // zintstr fills in WEEKDAY only when the caller's copy has no code; the caller's interval
    // itself is left untouched.
    if (interval.code == 0) zintstr("WEEKDAY", 7, &interval);
    const bool seconds = interval.kind == INTERVAL_KIND_SECONDS;
    const double first = seconds ? kFirstFullYear * kSecondsPerDay : kFirstFullYear;
    // last is one past QOR_DATE_MAX, so a reached date equal to QOR_DATE_MAX still fits.
    const double last = seconds ? (QOR_DATE_MAX + 1.0) * kSecondsPerDay : QOR_DATE_MAX + 1.0;
    for (int32_t h : horizons) {
        if (h < 1) continue;
        // Advances h intervals from the earliest start; a reached date that is missing, NaN or at
        // or past last refuses the list, naming the first horizon that does so.
        const double reached = zintnx3(&interval, first, h, "S");
        if (!qor::is_missing(reached) && !std::isnan(reached) && reached < last) continue;
        return text_of(option) + " of " + text_of(owner) + ": the horizon " + std::to_string(h) +
               " takes its date past 26 December 20000, the calendar's last day, even from 1 January 1600 (" +
               interval.text + " intervals); the list is refused.";
    }
    // Empty when every horizon of 1 or more stays inside the calendar.
    return {};
}

}  // namespace qor_rules
