// P/L curve analysis: one factor at a time moves over its grid; a state per grid point, the
// position's value and change summed per cell and point, and one row per factor and point.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/analyses/scenario/grid_phases.h"
#include "engine/analyses/scenario/shifted_states.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

constexpr int32_t kCurveLabel = 5606;
constexpr int32_t kPointDoubles = 6;

bool missing(double x) { return qor::is_missing(x); }

// Elements of a factor: an array's elements, or the factor itself.
struct Element {
    RSKVARIABLE* variable;
    double base, x, step;
    uint8_t skipped;
};

}  // namespace

RSKPLPOINT rsk_point_load(const void* area, int64_t record) {
    RSKPLPOINT p;
    std::memcpy(&p, static_cast<const unsigned char*>(area) + record * sizeof p, sizeof p);
    return p;
}

void rsk_point_store(void* area, int64_t record, const RSKPLPOINT& p) {
    std::memcpy(static_cast<unsigned char*>(area) + record * sizeof p, &p, sizeof p);
}

void rsk_points_missing(void* area, int64_t record, int64_t count) {
    const double m = qor::missing();
    const RSKPLPOINT p{m, m, m, m, m, m};
    for (int64_t i = 0; i < count; ++i) rsk_point_store(area, record + i, p);
}

namespace {

// Adds x to the double stored at `at`.
inline void add_stored(unsigned char* at, double x) {
    double held;
    std::memcpy(&held, at, sizeof held);
    held += x;
    std::memcpy(at, &held, sizeof held);
}

// One state's value v against the base value b, added to a point record where it is stored;
// inline, since the position loop runs it for every point of every position. Only the fields
// that change are read and written. A position without a value at the point leaves the point
// without one, its value as its P/L: a point missing its P/L is missing whole.
inline void add_to_point(unsigned char* at, double v, double b) {
    double pl;
    std::memcpy(&pl, at + offsetof(RSKPLPOINT, pl), sizeof pl);
    if (missing(pl)) return;
    if (missing(v) || missing(b)) {
        const double m = qor::missing();
        const RSKPLPOINT none{m, m, m, m, m, m};
        std::memcpy(at, &none, sizeof none);
        return;
    }
    const double d = v - b;
    add_stored(at + offsetof(RSKPLPOINT, pl), d);
    add_stored(at + offsetof(RSKPLPOINT, value), v);
    if (d > 0) add_stored(at + offsetof(RSKPLPOINT, gain), d);
    if (d < 0) add_stored(at + offsetof(RSKPLPOINT, loss), d);
    if (v > 0) add_stored(at + offsetof(RSKPLPOINT, positive_value), v);
    if (v < 0) add_stored(at + offsetof(RSKPLPOINT, negative_value), v);
}

}  // namespace

void rsk_point_add(RSKPLPOINT* p, double v, double b) { add_to_point(reinterpret_cast<unsigned char*>(p), v, b); }

void skip_curve(RSKCON*, void* cursor, int32_t doubles_per_point, int64_t points, double base) {
    if (cursor == nullptr || points < 1) return;
    auto* at = static_cast<unsigned char*>(cursor);
    const size_t stride = static_cast<size_t>(doubles_per_point) * sizeof(double);
    RSKPLPOINT first;
    std::memcpy(&first, at, sizeof first);
    if (missing(first.pl)) return;
    for (int64_t i = 0; i < points; ++i) {
        RSKPLPOINT p;
        std::memcpy(&p, at + static_cast<size_t>(i) * stride, sizeof p);
        p.value = missing(base) ? base : p.value + base;
        if (base > 0) p.positive_value += base;
        if (base < 0) p.negative_value += base;
        std::memcpy(at + static_cast<size_t>(i) * stride, &p, sizeof p);
    }
}

int rsk_grid_range(RSKCON* con, RSKANLPROC* run, const RSKGRIDITEM& item, int64_t first, int64_t last, void* area,
                   int64_t* state) {
    const int64_t per_point = item.points[1] > 0 ? item.points[1] : 1;
    const double b = rsk_position_base_value(con);
    const int64_t records = static_cast<int64_t>(item.points[0]) * per_point;
    if (item.status == RSKGRID_MISSING) {
        rsk_points_missing(area, item.record, records);
        return 0;
    }
    if (item.status == RSKGRID_SKIPPED) {
        skip_curve(con, static_cast<unsigned char*>(area) + item.record * sizeof(RSKPLPOINT), kPointDoubles, records, b);
        return 0;
    }
    // The states' rows lie one after another in the pricing results (rsk_state_row's layout),
    // walked here without a call per point. The calling thread runs this for every point of
    // every position in position order, so the loop is kept tight: the item's fields and the
    // bounds are taken into locals once (the point stores, made through bytes, could otherwise
    // be taken to change them, and were read again at every point), the states before `first`
    // are stepped over at once, and the loop stops where the states pass `last`. Every point
    // gets the same additions in the same order as state by state.
    const double* results = con->run_block->results;
    const int64_t row_count = con->run_block->row_count;
    const auto row_doubles = static_cast<int64_t>(con->run_block->row_doubles);
    unsigned char* const points = static_cast<unsigned char*>(area) + item.record * static_cast<int64_t>(sizeof(RSKPLPOINT));
    const int64_t j_end = item.end * per_point;
    int64_t j = item.first * per_point;
    int64_t s = *state;
    // A state past `last` ends the call before a state before `first` is stepped over.
    const int64_t skip_to = first <= last ? first : last + 1;
    if (s < skip_to && j < j_end) {
        const int64_t skipped = std::min(skip_to - s, j_end - j);
        j += skipped;
        s += skipped;
    }
    // The points whose states lie in [first, last]: those after them are left for the next call.
    const int64_t remaining = std::max<int64_t>(j_end - j, 0);
    const int64_t in_range = s > last ? 0 : (last - s < remaining ? last - s + 1 : remaining);
    const int64_t stop = j + in_range;
    // States with a row: 0 up to row_count - 3; the others are missing.
    const int64_t rows_end = results != nullptr ? row_count - 2 : 0;
    const double missing_value = qor::missing();
    for (; j < stop; ++j, ++s) {
        const bool has_row = s >= 0 && s < rows_end;
        const double v = has_row ? results[(s + 2) * row_doubles] : missing_value;
        add_to_point(points + j * static_cast<int64_t>(sizeof(RSKPLPOINT)), v, b);
    }
    *state = s;
    (void)run;
    return j < j_end ? 1 : 0;
}

int rsaplc0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (con == nullptr || run == nullptr || analysis == nullptr || con->run_block == nullptr) return 1;
    run->label = kCurveLabel;
    if (rsafacx(con, run, analysis->entries_head, analysis->entry_count) != 0) return 1;
    int64_t total = 0;
    int32_t count = 0;
    for (const RSKANLFACTOR* e = rsk_next_active(analysis->entries_head); e != nullptr; e = rsk_next_active(e->next)) {
        total += rsk_grid_points(e);
        ++count;
    }
    // A factor's points are both its amounts and its point records.
    RSKGRIDWORK* work = rsk_grid_setup(con, run, "rsaplc0", "P/L curve analysis work vector", count, total, total);
    if (work == nullptr) return 1;

    int32_t part = 1, parts = 1;
    rsk_shift_part(con, &part, &parts);
    int32_t at = 0;
    int64_t planned = 0;
    const RSKANLFACTOR* e = rsk_next_active(analysis->entries_head);
    for (RSKRUNFACTOR* f = run->run_factors_head; f != nullptr && e != nullptr;
         f = f->next, e = rsk_next_active(e->next)) {
        RSKGRIDITEM& item = work->items[work->count++];
        item.grid[0] = e;
        item.variable[0] = f->variable;
        item.points[0] = static_cast<int32_t>(rsk_grid_points(e));
        item.points[1] = 1;
        item.amounts[0] = at;
        item.record = at;
        at += item.points[0];
        int64_t lo = 0, hi = 0;
        rsk_part_points(part, parts, item.points[0], &lo, &hi);
        planned += hi - lo;
    }
    return rsk_plan_states(con, "rsaplc0", planned);
}

namespace {

// A plain factor's grid: its values, states in the local range, then its base value back.
int curve_plain(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, int32_t index) {
    RSKVARIABLE* v = item.variable[0];
    const RSKANLFACTOR* g = item.grid[0];
    const double base = rsk_shift_get(v);
    if (missing(base)) {
        item.status = RSKGRID_MISSING;
        return 0;
    }
    v->lag_in_analysis = 1.0;
    double x = 0, step = 0;
    if (get_x_inc(con, run, v, g->perturbation_type, g->minimum, g->value, item.points[0], base, &x, &step, 0) != 0) {
        item.status = RSKGRID_SKIPPED;
        v->lag_in_analysis = 0.0;
        return 0;
    }
    rsk_note_factors(con, run, v, nullptr, index);
    int rc = 0;
    int appended = 0;
    for (int64_t j = 0; j < item.points[0] && rc == 0; ++j) {
        work->amounts[item.amounts[0] + j] = x;
        rsk_shift_set(v, x);
        if (j >= item.first && j < item.end) rc = rsk_append_state(con, appended++ == 0 ? 0 : 1);
        x += step;
    }
    rsk_shift_set(v, base);
    v->lag_in_analysis = 0.0;
    return rc;
}

// An array factor: every element moves over its own grid (in log terms for a multiplicative
// volatility grid); the grid amount table holds the nominal amounts.
int curve_array(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, int32_t index) {
    RSKVARIABLE* v = item.variable[0];
    const RSKANLFACTOR* g = item.grid[0];
    const int32_t count = rsk_shift_elements(v);
    auto* elements = static_cast<Element*>(
        rsk_shift_alloc(con, sizeof(Element) * static_cast<size_t>(count > 0 ? count : 1), "temporary arrays"));
    if (elements == nullptr) return 1;
    v->lag_in_analysis = 1.0;
    int32_t present = 0, usable = 0;
    for (int32_t k = 0; k < count; ++k) {
        Element& el = elements[k];
        el.variable = v->elements[k];
        el.base = rsk_shift_get(el.variable);
        el.skipped = 1;
        if (el.variable == nullptr || missing(el.base)) continue;
        ++present;
        el.variable->lag_in_analysis = 1.0;
        if (get_x_inc(con, run, el.variable, g->perturbation_type, g->minimum, g->value, item.points[0], el.base,
                      &el.x, &el.step, 1) != 0)
            continue;
        el.skipped = 0;
        ++usable;
    }
    int rc = 0;
    if (usable == 0) {
        item.status = present == 0 ? RSKGRID_MISSING : RSKGRID_SKIPPED;
    } else {
        const int64_t n = item.points[0];
        const double nominal_step = n > 1 ? (g->value - g->minimum) / static_cast<double>(n - 1) : 0.0;
        rsk_note_factors(con, run, v, nullptr, index);
        double nominal = g->minimum;
        int appended = 0;
        for (int64_t j = 0; j < n && rc == 0; ++j) {
            work->amounts[item.amounts[0] + j] = nominal;
            nominal += nominal_step;
            for (int32_t k = 0; k < count; ++k) {
                Element& el = elements[k];
                if (el.skipped) continue;
                const bool exp_step =
                    g->perturbation_type == RSKSHIFT_VOLATILITY && el.variable->measurement_level != 2;
                rsk_shift_set(el.variable, exp_step ? rsk_shift_exp(el.x, el.base) : el.x);
                el.x += el.step;
            }
            if (j >= item.first && j < item.end) rc = rsk_append_state(con, appended++ == 0 ? 0 : 1);
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        Element& el = elements[k];
        if (el.variable == nullptr) continue;
        if (!missing(el.base)) rsk_shift_set(el.variable, el.base);
        el.variable->lag_in_analysis = 0.0;
    }
    v->lag_in_analysis = 0.0;
    return rc;
}

bool curve_has_points(const RSKGRIDITEM& item) { return item.points[0] >= 1; }

// A factor's states: a factor without points makes none, yet its factor is noted as any other.
int curve_factor(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, int32_t index) {
    item.status = RSKGRID_STATES;
    const int rc = item.variable[0] != nullptr && item.variable[0]->data_type == RSKDTYPE_ARRAY
                       ? curve_array(con, run, work, item, index)
                       : curve_plain(con, run, work, item, index);
    if (rc != 0) return rc;
    if (!curve_has_points(item)) item.status = RSKGRID_SKIPPED;
    return 0;
}

}  // namespace

int rsaplc1(RSKCON* con, RSKANLPROC* run) { return rsk_grid_states(con, run, curve_has_points, curve_factor); }

namespace {

// A factor's points read back: the points' factor values, as the earlier run's grid put them (an
// array's elements each have their own grid and no single value to list).
int curve_read_back(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item) {
    const int64_t n = item.points[0];
    item.status = n < 1 ? RSKGRID_SKIPPED : RSKGRID_STATES;
    RSKVARIABLE* v = item.variable[0];
    if (v == nullptr || v->data_type == RSKDTYPE_ARRAY || item.status != RSKGRID_STATES) return 0;
    const RSKANLFACTOR* g = item.grid[0];
    const double base = rsk_shift_get(v);
    double x = 0, step = 0;
    if (missing(base) || get_x_inc(con, run, v, g->perturbation_type, g->minimum, g->value, n, base, &x, &step, 0) != 0)
        return 0;
    for (int64_t j = 0; j < n; ++j, x += step) work->amounts[item.amounts[0] + j] = x;
    return 0;
}

}  // namespace

int rsaplc1_read_back(RSKCON* con, RSKANLPROC* run) { return rsk_grid_read_back(con, run, curve_read_back); }

int rsaplc2(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last) {
    return plgrid_positions(con, run, area, first, last);
}

void rsk_put_name(char* field, size_t capacity, const RSKVARIABLE* v) {
    std::memset(field, ' ', capacity);
    if (v == nullptr || v->name.name.text == nullptr) return;
    std::memcpy(field, v->name.name.text, v->name.name.length < capacity ? v->name.name.length : capacity);
}

void rsk_put_label(char* field, size_t capacity, const RSKVARIABLE* v) {
    std::memset(field, ' ', capacity);
    if (v == nullptr || v->properties.description == nullptr || v->properties.description_length <= 0) return;
    const size_t n = static_cast<size_t>(v->properties.description_length);
    std::memcpy(field, v->properties.description, n < capacity ? n : capacity);
}

void rsk_put_point(RSKROWVALUES* row, const RSKPLPOINT& p) {
    row->pl = p.pl;
    row->value = p.value;
    row->positive_pl = p.gain;
    row->negative_pl = p.loss;
    row->positive_value = p.positive_value;
    row->negative_value = p.negative_value;
    const double pct = percent(p.pl, row->mtm);
    row->return_ = missing(pct) ? pct : pct * 0.01;
}

int rsaplc5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    return rsk_grid_rows(con, run, area, writer, resds, false);
}
