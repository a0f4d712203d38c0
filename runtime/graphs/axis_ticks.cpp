// Axis ranges and ticks: the one numeric axis of every chart ("nice" steps of 1, 2, 5 times a power
// of ten over the data rounded out to whole steps), and date axes stepping in days, months or
// years with DATE9-style labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "host/dates.h"
#include "runtime/graphs/graph_internal.h"

namespace qor_graphs {

Range data_range(const std::vector<double>& values, bool* found) {
    Range range{0, 0};
    bool any = false;
    for (double value : values) {
        if (!present(value)) continue;
        if (!any) range = {value, value};
        range.min = std::min(range.min, value);
        range.max = std::max(range.max, value);
        any = true;
    }
    if (found != nullptr) *found = any;
    return range;
}

Range widen(Range a, Range b) { return {std::min(a.min, b.min), std::max(a.max, b.max)}; }

std::size_t point_ranges(const std::vector<double>& x, const std::vector<double>& y, Range* x_range, Range* y_range) {
    const std::size_t count = std::min(x.size(), y.size());
    std::size_t found = 0;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (!present(x[k]) || !present(y[k])) continue;
        if (found++ == 0) {
            x_min = x_max = x[k];
            y_min = y_max = y[k];
        }
        x_min = std::min(x_min, x[k]);
        x_max = std::max(x_max, x[k]);
        y_min = std::min(y_min, y[k]);
        y_max = std::max(y_max, y[k]);
    }
    if (found > 0) {
        *x_range = {x_min, x_max};
        *y_range = {y_min, y_max};
    }
    return found;
}

namespace {

// The nice number near `value` (> 0): 1, 2, 5 or 10 times a power of ten.
double nice_step(double value) {
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    const double fraction = value / power;
    double nice = 10;
    if (fraction <= 1) nice = 1;
    else if (fraction <= 2) nice = 2;
    else if (fraction <= 5) nice = 5;
    return nice * power;
}

// A tick's text: the person's rule (qor_graph_number), unless neighbouring ticks would then read
// alike (a step tiny beside the values): then as many digits as tell them apart.
std::string tick_label(double value, double step) {
    if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0" or 1e-17 at the origin
    const double magnitude = std::max(std::fabs(value), step);
    const int digits = static_cast<int>(std::clamp(std::ceil(std::log10(magnitude / step)) + 1, 1.0, 17.0));
    if (digits <= 6) return qor_graph_number(value, false);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

// Pads a range of zero width (one value, or several equal) so that the point sits inside an axis.
Range padded(Range data) {
    const double magnitude = std::max(std::fabs(data.min), std::fabs(data.max));
    if (data.max > data.min) return data;
    const double pad = magnitude > 0 ? magnitude * 0.1 : 1.0;
    return {data.min - pad, data.max + pad};
}

}  // namespace

}  // namespace qor_graphs

qor_graph_axis qor_graph_number_axis(double data_min, double data_max, bool include_zero) {
    using namespace qor_graphs;
    Range data{std::min(data_min, data_max), std::max(data_min, data_max)};
    if (include_zero) data = widen(data, {0, 0});
    data = padded(data);
    qor_graph_axis axis;
    // halves first: the span of two values near the largest double overflows
    const double half_span = data.max * 0.5 - data.min * 0.5;
    axis.step = nice_step(half_span / 2.5);
    // The data's ends are taken to 1e-9 of the span before they are rounded out to whole steps,
    // so that rounding noise (a grid end of 1.5000000000000009) adds no step to the axis.
    const double noise = half_span * 2e-9 / axis.step;
    const double first = std::floor(data.min / axis.step + noise);
    const double last = std::max(std::ceil(data.max / axis.step - noise), first + 1);
    // a tick is (first + k) * step, never min + k * step, which overflows near the largest double
    axis.min = first * axis.step;
    axis.max = last * axis.step;
    if (!std::isfinite(axis.min) || !std::isfinite(axis.max)) {
        axis.min = data.min;
        axis.max = data.max;
    }
    const long count = static_cast<long>(std::min(last - first, 20.0));
    for (long k = 0; k <= count; ++k) {
        const double at = (first + static_cast<double>(k)) * axis.step;
        if (std::isfinite(at)) axis.ticks.push_back(at);
    }
    return axis;
}

namespace qor_graphs {

Ticks number_ticks(Range data, bool include_zero) {
    const qor_graph_axis axis = qor_graph_number_axis(data.min, data.max, include_zero);
    Ticks ticks;
    ticks.range = {axis.min, axis.max};
    for (double at : axis.ticks) {
        ticks.at.push_back(at);
        ticks.labels.push_back(tick_label(at, axis.step));
    }
    return ticks;
}

std::string date_text(double date) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    int month = 0, day = 0, year = 0;
    if (zidmdyd(&month, &day, &year, date) != 0) return "";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%s%04d", day, kMonths[month - 1], year);
    return buffer;
}

Ticks date_ticks(Range data) {
    // values that are no dates get a number axis rather than a date axis folded over itself
    if (data.min < QOR_DATE_MIN || data.max > QOR_DATE_MAX) return number_ticks(data, false);
    Ticks ticks;
    ticks.date = true;
    if (data.max - data.min < 1) data = {data.min - 15, data.max + 15};
    const double pad = (data.max - data.min) * 0.03;
    ticks.range = {data.min - pad, data.max + pad};
    const double span = ticks.range.max - ticks.range.min;
    const auto add = [&](double date) {
        if (date >= ticks.range.min && date <= ticks.range.max) {
            ticks.at.push_back(date);
            ticks.labels.push_back(date_text(date));
        }
    };
    if (span <= 120) {
        const double step = std::max(1.0, nice_step(span / 6.0));
        for (double at = std::ceil(ticks.range.min / step) * step; at <= ticks.range.max; at += step) add(at);
        return ticks;
    }
    int month = 0, day = 0, year = 0, last_month = 0, last_year = 0;
    zidmdyd(&month, &day, &year, ticks.range.min);
    zidmdyd(&last_month, &day, &last_year, ticks.range.max);
    const int months = (last_year - year) * 12 + (last_month - month);
    if (months <= 48) {
        int step = 1;
        for (int candidate : {1, 2, 3, 6, 12}) {
            step = candidate;
            if (months / candidate <= 7) break;
        }
        for (int k = (year * 12 + month - 1) + 1; k <= last_year * 12 + last_month - 1; ++k) {
            if (k % step == 0) add(ziddmdy(k % 12 + 1, 1, k / 12));
        }
        return ticks;
    }
    const int step = std::max(1, static_cast<int>(nice_step((last_year - year) / 6.0)));
    for (int y = year + 1; y <= last_year; ++y) {
        if (y % step == 0) add(ziddmdy(1, 1, y));
    }
    return ticks;
}

// Halved before subtracting, so that ranges near the largest double do not overflow (halving is
// exact but for subnormal numbers).
double PlotBox::px(double value) const {
    return left + (value * 0.5 - x.range.min * 0.5) / (x.range.max * 0.5 - x.range.min * 0.5) * (right - left);
}

double PlotBox::py(double value) const {
    return bottom - (value * 0.5 - y.range.min * 0.5) / (y.range.max * 0.5 - y.range.min * 0.5) * (bottom - top);
}

}  // namespace qor_graphs
