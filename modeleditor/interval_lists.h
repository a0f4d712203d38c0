// A model's time interval as items of a list (INTERVAL, TIMEUNIT, SINTERVAL, NSEASONS,
// IDFORMAT) and as the common library's parsed interval.
#pragma once
#include <cstdint>

#include "common/intervals/interval_formats.h"
#include "common/intervals/interval_spec.h"

struct qor_list;

// A parsed interval with what a seasonal interval adds: its number of seasons and the default
// format of its values (name and width).
struct model_interval {
    interval_spec spec{};
    int32_t seasons = 0;
    char format[INTERVAL_FORMAT_NAME_MAX + 1] = {};
    uint16_t width = 0;
};

// Reads the interval (INTERVAL) into `interval` and the seasonal interval (SINTERVAL, with
// NSEASONS) into `seasonal`, each when given; with both, the seasonal interval's format is
// derived. 0; -1 for no list, no output asked, a missing or unparsable INTERVAL, or a missing
// SINTERVAL or NSEASONS.
int zvqlint(const qor_list* list, model_interval* interval, model_interval* seasonal);

// Writes INTERVAL and TIMEUNIT ("D" dates, "DT" date-times, "N" observations, "UND" other) from
// `interval`, and SINTERVAL, NSEASONS and IDFORMAT (format name, width and a point) from
// `seasonal`; either may be null, not both. 0; -1 for no list or a failing store.
int zintvql(const model_interval* interval, const model_interval* seasonal, qor_list* list);
