// Partial durations of a cash-flow analysis: the shifted states of the listed rate factors, the
// per-position duration and convexity sums, their roll-up over the cross-classification and
// their division by the cell's base value when a row is written.
#include <cmath>
#include <cstdint>

#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr double kRelativeFloor = 1e-15;               // a relative second difference below: 0
constexpr double kLargeRatio = 1.3407807929943e154;    // |s| / |V0| would overflow past this

bool missing(double x) { return qor::is_missing(x); }

// |s| relative to |V0| (plain |s| where the quotient would overflow or V0 is 0); below 1e-15
// the second difference is taken as 0.
bool negligible(double s, double v0) {
    const double as = std::fabs(s), av = std::fabs(v0);
    const double r = av > 0 && (av >= 1 || as < kLargeRatio * av) ? as / av : as;
    return r < kRelativeFloor;
}

void both_missing(void* area, int32_t i) {
    rsa_cell_put(area, rsacfl_duration_slot(i), qor::missing());
    rsa_cell_put(area, rsacfl_convexity_slot(i), qor::missing());
}

// x / |base|, missing when the base is missing or too close to 0.
double per_base(double x, double base) {
    if (missing(x) || missing(base) || std::fabs(base) <= kRskCflSmallBase) return qor::missing();
    return x / std::fabs(base);
}

}  // namespace

int rsacfl_prepare(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || con->run_block == nullptr) return 1;
    const int32_t n = run->run_factor_count;
    if (n < 1) return 1;
    int32_t part = 1, parts = 1, first = 0, end = 0;
    rsa_analysis_part(con, &part, &parts);
    rsa_state_range(con, n, &first, &end);
    // The base state is priced in every part (each part's convexities need V0); only the first
    // part adds it to the cells.
    const int64_t states = 1 + 2 * static_cast<int64_t>(end - first);
    const int64_t cell_bytes = 8 * rsacfl_cell_doubles(n);
    if (cell_bytes > INT32_MAX / 2 || states + con->run_block->planned_states > INT32_MAX) {
        xpmlog(598, 2797, static_cast<long>(cell_bytes > INT32_MAX / 2 ? cell_bytes : states * 8),
               "partial duration cell area");
        run->failed = 1;
        return 1;
    }
    RSKCFLWORK* work = rsa_shift_work<RSKCFLWORK>(con, n, "partial duration work vector",
                                                    &RSKCFLWORK::durations, &RSKCFLWORK::convexities);
    if (work == nullptr) {
        run->failed = 1;
        return 1;
    }
    work->n = n;
    work->range_first = first;
    work->range_end = end;
    work->first_part = static_cast<uint8_t>(part == 1);
    int32_t k = 0;
    for (RSKRUNFACTOR* f = run->run_factors_head; f != nullptr && k < n; f = f->next) work->factors[k++] = f->variable;
    run->work = work;
    run->work_size = sizeof(RSKCFLWORK);
    run->cell_size = static_cast<int32_t>(cell_bytes);
    con->run_block->planned_states += static_cast<int32_t>(states);
    return 0;
}

int partdur1_read_back(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || run->work == nullptr) return 1;
    auto* w = static_cast<RSKCFLWORK*>(run->work);
    // The earlier run's states are read back: a whole run's cells take all of them, an analysis
    // part's its own factors' (the first part adds the base state).
    int32_t part = 1, parts = 1;
    rsa_analysis_part(con, &part, &parts);
    rsa_part_factors(w->n, part, parts, &w->range_first, &w->range_end);
    w->first_part = static_cast<uint8_t>(part == 1);
    rsa_take_shifts(con, w->n, w->factors, w->base_values, w->shifts);
    return 0;
}

int partdur1(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || run->work == nullptr) return 1;
    auto* w = static_cast<RSKCFLWORK*>(run->work);
    int rc = rsa_append_state(con, nullptr, nullptr, -1, 0);
    rsa_take_shifts(con, w->n, w->factors, w->base_values, w->shifts);
    if (rc == 0) rc = rsa_append_shift_pairs(con, w->n, w->factors, w->base_values, w->shifts, w->range_first, w->range_end);
    return rc;
}

int partdur2(RSKCON* con, RSKANLPROC* run, void* area) {
    if (con == nullptr || run == nullptr || run->work == nullptr || area == nullptr) return 1;
    auto* w = static_cast<RSKCFLWORK*>(run->work);
    int64_t state = run->first_state;
    const double v0 = rsa_state_value(con, state++);
    if (w->first_part) rsa_cell_add(area, 0, v0);

    for (int32_t i = 0; i < w->n; ++i) {
        w->durations[i] = w->convexities[i] = qor::missing();
        if (missing(w->base_values[i])) {
            both_missing(area, i);
            continue;
        }
        // Another part makes and sums this factor's states; this part's buffer holds only its own.
        if (i < w->range_first || i >= w->range_end) continue;
        const int64_t duration_slot = rsacfl_duration_slot(i), convexity_slot = rsacfl_convexity_slot(i);
        if (missing(rsa_cell_get(area, duration_slot)) || missing(rsa_cell_get(area, convexity_slot))) {
            state += 2;
            both_missing(area, i);
            continue;
        }
        const double up = rsa_state_value(con, state++);
        const double down = rsa_state_value(con, state++);
        if (missing(up) || missing(down) || missing(v0)) {
            both_missing(area, i);
            continue;
        }
        const double h = w->shifts[i];
        const double duration = (down - up) / (2 * h);
        const double s = (up - v0) + (down - v0);
        const double convexity = negligible(s, v0) ? 0.0 : s / (h * h);
        w->durations[i] = duration;
        w->convexities[i] = convexity;
        rsa_cell_add(area, duration_slot, duration);
        rsa_cell_add(area, convexity_slot, convexity);
    }
    return 0;
}

// A cell holds its value and the sums of its positions' value changes -dV/dr and d2V/dr2, at
// every level of the cross-classification and in every roll-up, the asset/liability one too; the
// durations and convexities are those sums per unit of the cell's own |value|, formed once, when
// its rows are written. A parent's duration is thus -sum dV/dr / |sum V| over its positions, the
// duration of its value, and never a sum of its children's durations. The cells stay sums while
// they are weighed, merged from run parts or rolled up, so this step leaves them as they are.
int process_dur(RSKCON*, RSKANLPROC* run, void* area) {
    if (run == nullptr || run->work == nullptr || area == nullptr) return 1;
    return 0;
}

void rsacfl_cell_durations(const RSKANLPROC* run, const void* area, double* out) {
    const auto* w = static_cast<const RSKCFLWORK*>(run->work);
    const double base = rsa_cell_get(area, 0);
    out[0] = base;
    for (int64_t k = 1; k < rsacfl_cell_doubles(w->n); ++k) {
        const double x = rsa_cell_get(area, k);
        out[k] = missing(x) ? x : per_base(x, base);
    }
}

int roll_up_duration(RSKCON* con, RSKANLPROC* run, void* parent, void* child, int mode, int count) {
    if (con == nullptr || con->run_block == nullptr || run == nullptr || run->work == nullptr || parent == nullptr ||
        child == nullptr)
        return 1;
    const auto* w = static_cast<const RSKCFLWORK*>(run->work);
    // The asset/liability roll-up sums a parent again from its A/L children: it has its value.
    const bool al_roll_up = mode == 1;
    if (!al_roll_up) rsa_cell_add(parent, 0, rsa_cell_get(child, 0));
    for (int64_t k = 1; k < rsacfl_cell_doubles(w->n); ++k) {
        if (al_roll_up && count == 0) rsa_cell_put(parent, k, 0.0);
        if (missing(rsa_cell_get(parent, k))) continue;
        const double c = rsa_cell_get(child, k);
        if (missing(c)) {
            rsa_cell_put(parent, k, qor::missing());
            continue;
        }
        rsa_cell_add(parent, k, c);
    }
    return 0;
}
