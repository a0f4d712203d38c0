// The dates of a model simulation's steps. Its dates are held in days; an interval of date-time
// kind (HOUR, DTDAY, ...) counts in seconds, so those dates are converted to seconds for the
// interval arithmetic and back.
#pragma once
#include "common/intervals/interval_spec.h"

// `date` advanced by n intervals (n = 0: the start of its interval); missing stays missing.
double rsamod_advance(const interval_spec& interval, double date, double n);
// The number of intervals from `from` to `to`.
double rsamod_intervals(const interval_spec& interval, double from, double to);
