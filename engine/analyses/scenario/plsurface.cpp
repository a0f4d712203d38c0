// P/L surface analysis: factors in pairs move over the product of their grids, the second factor
// fastest; a state per grid point, sums per cell and point, and one row per pair and point.
#include <cmath>
#include <cstring>

#include "engine/analyses/scenario/grid_phases.h"
#include "engine/analyses/scenario/shifted_states.h"
#include "engine/model/registries/code_registries.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int32_t kSurfaceLabel = 5607;

bool missing(double x) { return qor::is_missing(x); }

// One element of a pair's factor (a plain factor is its own single element).
struct Element {
    RSKVARIABLE* variable;
    double base, start, step;
    uint8_t skipped;                 // no value, or no usable grid
    uint8_t fixed;                   // no volatility: keeps its base value
};

struct Side {
    RSKVARIABLE* factor;
    const RSKANLFACTOR* grid;
    Element* elements;
    int32_t count;
    bool array;
};

bool equal_names(const RSKVARIABLE* a, const RSKVARIABLE* b) {
    return a != nullptr && b != nullptr && a->name.name.length == b->name.name.length &&
           std::memcmp(a->name.name.text, b->name.name.text, a->name.name.length) == 0;
}

// Starts and steps of every element of one side; the count of usable and fixed elements.
void prepare_side(RSKCON* con, RSKANLPROC* run, Side& side, int64_t points, int32_t* present, int32_t* usable,
                  int32_t* fixed) {
    *present = *usable = *fixed = 0;
    for (int32_t k = 0; k < side.count; ++k) {
        Element& el = side.elements[k];
        el.variable = side.array ? side.factor->elements[k] : side.factor;
        el.base = rsk_shift_get(el.variable);
        el.skipped = 1;
        el.fixed = 0;
        if (el.variable == nullptr || missing(el.base)) continue;
        ++*present;
        el.variable->lag_in_analysis = 1.0;
        const int r = get_x_inc(con, run, el.variable, side.grid->perturbation_type, side.grid->minimum,
                                side.grid->value, points, el.base, &el.start, &el.step, side.array ? 1 : 0);
        if (r == 2) continue;
        el.skipped = 0;
        if (r == 1) {
            el.fixed = 1;
            ++*fixed;
        }
        ++*usable;
    }
}

// Sets every moving element of a side to grid point i. An array element of a multiplicative
// volatility grid moves in log terms: exp(start + i step) times its base, whatever the count.
void move_side(const Side& side, int64_t i) {
    for (int32_t k = 0; k < side.count; ++k) {
        const Element& el = side.elements[k];
        if (el.skipped || el.fixed) continue;
        const double x = el.start + static_cast<double>(i) * el.step;
        const bool exp_step = side.array && side.grid->perturbation_type == RSKSHIFT_VOLATILITY &&
                              el.variable->measurement_level != 2;
        rsk_shift_set(el.variable, exp_step ? rsk_shift_exp(x, el.base) : x);
    }
}

void restore_side(const Side& side) {
    for (int32_t k = 0; k < side.count; ++k) {
        const Element& el = side.elements[k];
        if (el.variable == nullptr) continue;
        if (!missing(el.base)) rsk_shift_set(el.variable, el.base);
        el.variable->lag_in_analysis = 0.0;
    }
    side.factor->lag_in_analysis = 0.0;
}

// The grid amount of point i of a side: the shifted value of a plain factor, the nominal amount
// of an array factor.
double amount_of(const Side& side, int64_t i, int64_t points) {
    if (!side.array) {
        const Element& el = side.elements[0];
        return el.skipped ? qor::missing() : el.start + static_cast<double>(i) * el.step;
    }
    const double a = side.grid->minimum, z = side.grid->value;
    return points > 1 ? a + static_cast<double>(i) * (z - a) / static_cast<double>(points - 1) : a;
}

// The pair's two sides prepared from the base market (their starts and steps, 1058 for arrays
// sharing an element), the item's status and its grid amounts, as the states of its points are
// made; 1 when the sides' elements cannot be had.
int prepare_pair(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, Side sides[2]) {
    const int64_t m = item.points[0], n = item.points[1];
    for (int s = 0; s < 2; ++s) {
        RSKVARIABLE* v = item.variable[s];
        sides[s].factor = v;
        sides[s].grid = item.grid[s];
        sides[s].array = v->data_type == RSKDTYPE_ARRAY;
        sides[s].count = sides[s].array ? rsk_shift_elements(v) : 1;
        sides[s].elements = static_cast<Element*>(rsk_shift_alloc(
            con, sizeof(Element) * static_cast<size_t>(sides[s].count > 0 ? sides[s].count : 1), "temporary arrays"));
        if (sides[s].elements == nullptr) return 1;
        if (sides[s].array) v->lag_in_analysis = 1.0;
    }
    if ((sides[0].count > 1 || sides[1].count > 1) && sides[0].array && sides[1].array) {
        bool clash = false;
        for (int32_t i = 0; i < sides[0].count && !clash; ++i)
            for (int32_t j = 0; j < sides[1].count && !clash; ++j)
                clash = equal_names(sides[0].factor->elements[i], sides[1].factor->elements[j]);
        if (clash) {
            // The analysis type's description: rskcsat answers its length.
            const char* type = nullptr;
            int type_length = rskcsat(con, RSKANL_PLSURFACE, &type);
            if (type == nullptr || type_length < 0) {
                type = "";
                type_length = 0;
            }
            const RSKOBJNAME& a = run->analysis->name;
            xpmlog(670, 1058, type_length, type, static_cast<int>(a.name.length), a.name.text,
                   static_cast<int>(sides[0].factor->name.name.length), sides[0].factor->name.name.text,
                   static_cast<int>(sides[1].factor->name.name.length), sides[1].factor->name.name.text);
        }
    }
    int32_t present[2], usable[2], fixed[2];
    prepare_side(con, run, sides[0], m, &present[0], &usable[0], &fixed[0]);
    prepare_side(con, run, sides[1], n, &present[1], &usable[1], &fixed[1]);
    if (present[0] == 0 || present[1] == 0) item.status = RSKGRID_MISSING;
    else if (usable[0] == 0 || usable[1] == 0 || fixed[0] + fixed[1] == usable[0] + usable[1])
        item.status = RSKGRID_SKIPPED;
    else item.status = RSKGRID_STATES;
    if (item.status == RSKGRID_STATES) {
        for (int64_t i = 0; i < m; ++i) work->amounts[item.amounts[0] + i] = amount_of(sides[0], i, m);
        for (int64_t i = 0; i < n; ++i) work->amounts[item.amounts[1] + i] = amount_of(sides[1], i, n);
    }
    return 0;
}

int surface_pair(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, int32_t index) {
    Side sides[2];
    if (prepare_pair(con, run, work, item, sides) != 0) return 1;
    int rc = 0;
    if (item.status == RSKGRID_STATES) {
        rsk_note_factors(con, run, sides[0].factor, sides[1].factor, index);
        int appended = 0;
        for (int64_t i1 = item.first; i1 < item.end && rc == 0; ++i1) {
            move_side(sides[0], i1);
            for (int64_t i2 = 0; i2 < item.points[1] && rc == 0; ++i2) {
                move_side(sides[1], i2);
                rc = rsk_append_state(con, appended++ == 0 ? 0 : 1);
            }
        }
    }
    restore_side(sides[0]);
    restore_side(sides[1]);
    return rc;
}

// A pair has points when both factors and both grids are there.
bool surface_has_points(const RSKGRIDITEM& item) {
    return item.variable[0] != nullptr && item.variable[1] != nullptr && item.points[0] > 0 && item.points[1] > 0;
}

int surface_states(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, int32_t index) {
    item.status = RSKGRID_SKIPPED;
    return surface_has_points(item) ? surface_pair(con, run, work, item, index) : 0;
}

}  // namespace

void skip_surface(RSKCON* con, void* cursor, int32_t doubles_per_point, int64_t points, double base) {
    skip_curve(con, cursor, doubles_per_point, points, base);
}

int rsapls0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (con == nullptr || run == nullptr || analysis == nullptr || con->run_block == nullptr) return 1;
    run->label = kSurfaceLabel;
    int32_t factors = 0;
    for (const RSKANLFACTOR* e = rsk_next_active(analysis->entries_head); e != nullptr; e = rsk_next_active(e->next))
        ++factors;
    if (factors % 2 != 0) {
        xebug("rsapls0: nrf=%i is not an even number.", factors);
        return 1;
    }
    if (rsafacx(con, run, analysis->entries_head, analysis->entry_count) != 0) return 1;
    const int32_t pairs = factors / 2;
    int64_t records = 0, first_total = 0, second_total = 0;
    for (const RSKANLFACTOR* e = rsk_next_active(analysis->entries_head); e != nullptr;) {
        const RSKANLFACTOR* f = rsk_next_active(e->next);
        records += rsk_grid_points(e) * rsk_grid_points(f);
        first_total += rsk_grid_points(e);
        second_total += rsk_grid_points(f);
        e = f != nullptr ? rsk_next_active(f->next) : nullptr;
    }
    // The amount table starts with the count of first-factor amounts, then theirs, then the second's.
    const int64_t amounts = 1 + first_total + second_total;
    RSKGRIDWORK* work =
        rsk_grid_setup(con, run, "rsapls0", "P/L surface analysis work vector", pairs, amounts, records);
    if (work == nullptr) return 1;
    work->amounts[0] = static_cast<double>(first_total);

    int32_t part = 1, parts = 1;
    rsk_shift_part(con, &part, &parts);
    int64_t planned = 0;
    int32_t record = 0, first_at = 1, second_at = 1 + static_cast<int32_t>(first_total);
    const RSKANLFACTOR* e = rsk_next_active(analysis->entries_head);
    for (RSKRUNFACTOR* f = run->run_factors_head; f != nullptr && f->next != nullptr && e != nullptr;
         f = f->next->next) {
        const RSKANLFACTOR* e2 = rsk_next_active(e->next);
        RSKGRIDITEM& item = work->items[work->count++];
        item.grid[0] = e;
        item.grid[1] = e2;
        item.variable[0] = f->variable;
        item.variable[1] = f->next->variable;
        item.points[0] = static_cast<int32_t>(rsk_grid_points(e));
        item.points[1] = static_cast<int32_t>(rsk_grid_points(e2));
        item.amounts[0] = first_at;
        item.amounts[1] = second_at;
        item.record = record;
        first_at += item.points[0];
        second_at += item.points[1];
        record += item.points[0] * item.points[1];
        int64_t lo = 0, hi = 0;
        rsk_part_points(part, parts, item.points[0], &lo, &hi);
        planned += static_cast<int64_t>(item.points[1]) * (hi - lo);
        e = e2 != nullptr ? rsk_next_active(e2->next) : nullptr;
    }
    return rsk_plan_states(con, "rsapls0", planned);
}

int rsapls1(RSKCON* con, RSKANLPROC* run) { return rsk_grid_states(con, run, surface_has_points, surface_states); }

namespace {

// A pair's points read back: its sides prepared from the base market for the grid amounts, then
// the base market restored.
int surface_read_back(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item) {
    item.status = RSKGRID_SKIPPED;
    if (!surface_has_points(item)) return 0;
    Side sides[2];
    if (prepare_pair(con, run, work, item, sides) != 0) return 1;
    restore_side(sides[0]);
    restore_side(sides[1]);
    return 0;
}

}  // namespace

int rsapls1_read_back(RSKCON* con, RSKANLPROC* run) { return rsk_grid_read_back(con, run, surface_read_back); }

int rsapls2(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last) {
    return plgrid_positions(con, run, area, first, last);
}

int rsapls5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    return rsk_grid_rows(con, run, area, writer, resds, true);
}
