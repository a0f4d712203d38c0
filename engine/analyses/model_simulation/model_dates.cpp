// The dates of a model simulation's steps: interval arithmetic in days, or in seconds for an
// interval of date-time kind.
#include "engine/analyses/model_simulation/model_dates.h"

#include <cmath>

#include "common/intervals/interval_arith.h"
#include "host/missing.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// A date's seconds are rounded after this scaling, so that a date whose product lands a hair
// below a whole second still counts that second.
constexpr double kSecondsScale = 1.000000000000001 * kSecondsPerDay;

bool in_seconds(const interval_spec& interval) { return interval.kind == INTERVAL_KIND_SECONDS; }

double to_seconds(double date) { return std::round(date * kSecondsScale); }

}  // namespace

double rsamod_advance(const interval_spec& interval, double date, double n) {
    if (qor::is_missing(date)) return date;
    if (!in_seconds(interval)) return zintnx2(&interval, date, n);
    const double seconds = zintnx2(&interval, to_seconds(date), n);
    return qor::is_missing(seconds) ? seconds : seconds / kSecondsPerDay;
}

double rsamod_intervals(const interval_spec& interval, double from, double to) {
    if (qor::is_missing(from) || qor::is_missing(to)) return qor::missing();
    if (!in_seconds(interval)) return zintck2(&interval, from, to);
    return zintck2(&interval, to_seconds(from), to_seconds(to));
}
