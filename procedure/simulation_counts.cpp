// The checks of a simulation statement's replications, seed and horizons (simulation_counts.h).
#include "procedure/simulation_counts.h"

#include <cmath>

#include "common/intervals/interval_arith.h"
#include "common/random/random_stream.h"
#include "host/dates.h"
#include "host/missing.h"
#include "host/print.h"

namespace zozu {

namespace {

constexpr double kLargestSeed = 2147483647.0;
constexpr int32_t kLecuyer = 3;
constexpr int32_t kAntitheticLecuyer = 4;
constexpr double kSecondsPerDay = 86400.0;
// 1 January 1600: the intervals that contain the calendar's first days (a week, a year of five)
// may begin before it and have no start, so the horizons are counted from the first whole
// century, which no interval in use reaches back from past 1 January 1582.
constexpr double kFirstFullYear = -131487.0;

const char* generator_name(int32_t generator) {
    static const char* const kNames[] = {"Faure", "Sobol", "Lecuyer", "Antithetic Lecuyer", "Twister",
                                         "Antithetic Twister"};
    return generator >= 1 && generator <= 6 ? kNames[generator - 1] : "Twister";
}

}  // namespace

bool replications_whole(double replications, const char* owner) {
    if (qor::is_missing(replications) || std::isnan(replications) || replications == std::floor(replications))
        return true;
    xpslog("%1zThe number of replications %.15g (NREP=, NDRAW=) of %s is not a whole number; the statement is "
           "refused.",
           replications, owner);
    return false;
}

bool seed_fits_generator(double seed, int32_t generator, const char* owner) {
    if (qor::is_missing(seed)) return true;
    const bool lecuyer = generator == kLecuyer || generator == kAntitheticLecuyer;
    const double largest = lecuyer ? static_cast<double>(RANU_LARGEST_SEED) : kLargestSeed;
    if (seed == std::floor(seed) && seed >= 0 && seed <= largest) return true;
    xpslog("%1zSEED=%.15g of %s is not a whole number from 0 to %.0f, the seeds the %s generator takes (0 takes "
           "the default seed 54321).",
           seed, owner, largest, generator_name(generator));
    return false;
}

bool horizons_in_calendar(const std::vector<int32_t>& horizons, const interval_spec& given, const char* owner) {
    interval_spec interval = given;
    if (interval.code == 0) zintstr("WEEKDAY", 7, &interval);
    const bool seconds = interval.kind == INTERVAL_KIND_SECONDS;
    const double first = seconds ? kFirstFullYear * kSecondsPerDay : kFirstFullYear;
    const double last = seconds ? (QOR_DATE_MAX + 1.0) * kSecondsPerDay : QOR_DATE_MAX + 1.0;
    for (int32_t h : horizons) {
        if (h < 1) continue;   // taken as 1 when the analysis is defined
        const double reached = zintnx3(&interval, first, h, "S");
        if (!qor::is_missing(reached) && !std::isnan(reached) && reached < last) continue;
        xpslog("%1zHORIZON= of %s: the horizon %i takes its date past 26 December 20000, the calendar's last day, "
               "even from 1 January 1600 (%s intervals); the list is refused.",
               owner, h, interval.text);
        return false;
    }
    return true;
}

}  // namespace zozu
