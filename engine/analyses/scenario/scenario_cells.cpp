// Scenario analysis, cells: each position's scenario and base values added into its cells' records,
// the value-weighting step and the roll-up of a child cell into its parent.
#include <cmath>
#include <cstring>

#include "engine/analyses/scenario/shifted_states.h"
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/analyses/shared/position_figures.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

// Adds each position's scenario and base figures into the per-variable records of a cell, divides
// value-weighted records by the cell's value and exposure sums, and rolls a child cell up into its
// parent. A cell is a byte area holding one RSKSCNVAL record per work entry at that entry's
// offset, plus an optional exposure double at exposure_slot. rsascn2 fills a cell position by
// position, scen_process_vw turns scaled sums into shares, and rsascn3 sums or shares a source
// cell into a target cell. Missing values spread: once a record field goes missing, later
// additions leave it missing.
RSKSCNVAL rsk_scnval_load(const void* area, int32_t offset) {
    RSKSCNVAL r;
    std::memcpy(&r, static_cast<const unsigned char*>(area) + offset, sizeof r);
    return r;
}

void rsk_scnval_store(void* area, int32_t offset, const RSKSCNVAL& r) {
    std::memcpy(static_cast<unsigned char*>(area) + offset, &r, sizeof r);
}

namespace {

bool missing(double x) { return qor::is_missing(x); }

double load_double(const void* area, int32_t offset) {
    double x;
    std::memcpy(&x, static_cast<const unsigned char*>(area) + offset, sizeof x);
    return x;
}
void store_double(void* area, int32_t offset, double x) {
    std::memcpy(static_cast<unsigned char*>(area) + offset, &x, sizeof x);
}

// The relative-results option of the run: class-1 and class-2 values are rolled up as shares.
bool relative_results(RSKCON* con) { return con->run_block->loop.value_weighted != 0; }

// The entry's column in a pricing results row; -1 when the row does not hold it.
int32_t column_of(const RSKSCNOUTV& e) {
    // A null variable marks the built-in P/L or Exposure entry, whose column is taken as it stands
    // (0 and 1 as the build sets them).
    if (e.variable == nullptr) return e.column;
    if (e.variable->run.row_offset < 0) return -1;
    return e.variable->run.row_offset + e.column;
}

// Positions contribute to variables that every instrument carries, to the run's Return and to
// the outputs of a cash-flow analysis (durations, bucket amounts), which the cash-flow evaluation
// writes into every position's pricing row.
bool applies(RSKCON* con, const RSKSCNOUTV& e) {
    if (e.variable == nullptr) return true;
    const RSKSYSVARS* sys = con->system_variables;
    return e.variable->scope == RSKSCOPE_VALUATION || (sys != nullptr && e.variable == sys->return_value) ||
           rsa_is_cashflow_output(con, e.variable);
}

// The divisor must exceed kRskSmallDivisor in absolute value and its sign is dropped, e.g. 30 over
// -200 gives 0.15.
double divided_abs(double s, double d) {
    if (missing(s) || missing(d) || !(std::fabs(d) > kRskSmallDivisor)) return qor::missing();
    return s / std::fabs(d);
}
// Unlike divided_abs, the divisor must itself be positive, so 30 over -200 gives missing.
double divided(double s, double d) {
    if (missing(s) || missing(d) || !(d > kRskSmallDivisor)) return qor::missing();
    return s / d;
}

// target += addend; a missing side makes the target missing.
void add_to(double& target, double addend) {
    // For example, 5 plus 3 gives 8, 5 plus missing gives missing, and a missing target stays
    // missing whatever is added.
    if (missing(target)) return;
    target = missing(addend) ? qor::missing() : target + addend;
}

}  // namespace

void set_scenval(RSKSCNVAL* r, double value) {
    r->pl = r->gain = r->loss = r->value = r->positive_value = r->negative_value = value;
}

// Adds scenario value v against base b into a record. For example, v=105 and b=100 add 5 to pl and
// gain and 105 to value and positive_value. v=-20 and b=-10 add 10 to loss and 20 to
// negative_value, so loss and negative_value grow as magnitudes.
void addValueToResult(RSKSCNVAL* r, double v, double b, int scaled) {
    if (missing(v) || missing(b)) {
        set_scenval(r, qor::missing());
        return;
    }
    // A scaled value is a weighted figure with no base to compare, so only the value fields are
    // summed.
    if (scaled) {
        r->value += v;
        if (v > 0) r->positive_value += v;
        else r->negative_value -= v;
        r->pl = r->gain = r->loss = qor::missing();
        return;
    }
    // A missing pl means an earlier call already made the whole record missing.
    if (missing(r->pl)) return;
    const double d = v - b;
    r->pl += d;
    r->value += v;
    if (d > 0) r->gain += d;
    else r->loss -= d;
    if (v > 0) r->positive_value += v;
    else r->negative_value -= v;
}

// Mode 0 sums source into target. Mode 1 adds each value field as a share of the matching field of
// d by its absolute value, and mode 2 as a share of a positive d. Modes other than 0 make pl and
// gain missing.
void aggregateResults(RSKSCNVAL* t, const RSKSCNVAL* s, int mode, const RSKSCNVAL* d) {
    if (mode == 0) add_to(t->pl, s->pl);
    else t->pl = qor::missing();
    // With a missing target value, the remaining fields are left as they are.
    if (missing(t->value)) return;
    if (mode == 0) add_to(t->gain, s->gain);
    else t->gain = qor::missing();
    // Loss is summed in every mode.
    add_to(t->loss, s->loss);
    if (mode == 0) {
        add_to(t->value, s->value);
        add_to(t->positive_value, s->positive_value);
        add_to(t->negative_value, s->negative_value);
        return;
    }
    const auto share = [mode](double x, double divisor) {
        return mode == 1 ? divided_abs(x, divisor) : divided(x, divisor);
    };
    // For example, in mode 1 a source value of 30 and a divisor value of -200 add 0.15. A null d
    // makes the share missing, so the target goes missing.
    add_to(t->value, share(s->value, d != nullptr ? d->value : qor::missing()));
    add_to(t->positive_value, share(s->positive_value, d != nullptr ? d->positive_value : qor::missing()));
    add_to(t->negative_value, share(s->negative_value, d != nullptr ? d->negative_value : qor::missing()));
}

int rsascn2(RSKCON* con, RSKANLPROC* run, void* area, int64_t, int64_t) {
    auto* work = static_cast<RSKSCNWORK*>(run->work);
    if (work == nullptr || area == nullptr) return 1;
    if (run->state_counters[0] >= run->state_counters[1]) return 0;   // this part has no state
    const double* row = rsk_state_row(con, run->first_state);
    const double* base_row = con->run_block->row0;
    for (int32_t i = 0; i < work->count; ++i) {
        const RSKSCNOUTV& e = work->entries[i];
        // An element kept for OUTV_ELEM sums every position that computes it, as the run's base
        // case does for the post methods.
        if (!e.hidden && !applies(con, e)) continue;
        RSKSCNVAL r = rsk_scnval_load(area, e.offset);
        // A missing record stays missing, so it is not worked on again.
        if (missing(r.value)) continue;
        // Post-method entries get their values from the post methods, so the per-position sum is
        // made missing.
        if (e.post != RSKSCNPOST_NONE) {
            set_scenval(&r, qor::missing());
            rsk_scnval_store(area, e.offset, r);
            continue;
        }
        const int32_t column = column_of(e);
        // A figure of the state counts only where the position has a value in it.
        double v = row != nullptr && column >= 0 && column < con->run_block->row_doubles
                       ? rsk_valued_figure(row[0], row[column])
                       : qor::missing();
        int scaled = 0;
        // Scaling 1 weighs the figure by the absolute row[0], scaling 2 by the signed row[1]. For
        // example, v=0.02 with row[1]=-500 gives -10.
        if (e.scaling == 1 || e.scaling == 2) {
            const double c = row != nullptr ? row[e.scaling == 1 ? 0 : 1] : qor::missing();
            v = missing(v) || missing(c) ? qor::missing() : v * (e.scaling == 1 ? std::fabs(c) : c);
            scaled = 1;
        }
        double b;
        if (e.role == RSKSCNROLE_PL) {
            b = rsk_position_base_value(con);
        } else if (e.role == RSKSCNROLE_EXPOSURE) {
            b = rsk_position_base_exposure(con);
            // The cell's exposure double sums the scenario figures alongside the records. An
            // exposure_slot of 0 means the cell has none.
            if (work->exposure_slot > 0) {
                double slot = load_double(area, work->exposure_slot);
                add_to(slot, v);
                store_double(area, work->exposure_slot, slot);
            }
        } else {
            // Other variables are measured against the run's base row at the same column.
            b = base_row != nullptr && column >= 0 && column < con->run_block->row_doubles ? base_row[column]
                                                                                          : qor::missing();
        }
        addValueToResult(&r, v, b, scaled);
        rsk_scnval_store(area, e.offset, r);
    }
    return 0;
}

// Turns a cell's scaled sums into shares: scaling-1 entries of the P/L record's value fields by
// absolute value, and scaling-2 entries of the exposure record's positive ones. A nonzero flag
// leaves scaling-1 entries alone. Unshared entries are skipped unchanged.
int scen_process_vw(RSKCON*, RSKANLPROC* run, void* area, int flag) {
    auto* work = static_cast<RSKSCNWORK*>(run->work);
    if (work == nullptr || area == nullptr) return 1;
    // The P/L and exposure sums are read once before the loop. Their own entries have scaling 0,
    // so the divisors stay unchanged throughout.
    const RSKSCNVAL a = rsk_scnval_load(area, work->entries[work->pl_entry].offset);
    const bool have_exposure = work->exposure_entry >= 0;
    const RSKSCNVAL e = have_exposure ? rsk_scnval_load(area, work->entries[work->exposure_entry].offset) : RSKSCNVAL{};
    for (int32_t i = 0; i < work->count; ++i) {
        const RSKSCNOUTV& entry = work->entries[i];
        if (entry.post == RSKSCNPOST_VALUATION) continue;
        RSKSCNVAL r = rsk_scnval_load(area, entry.offset);
        if (entry.scaling == 1 && flag == 0) {
            r.value = missing(r.value) ? r.value : divided_abs(r.value, a.value);
            r.positive_value = missing(r.positive_value) ? r.positive_value : divided_abs(r.positive_value, a.positive_value);
            r.negative_value = missing(r.negative_value) ? r.negative_value : divided_abs(r.negative_value, a.negative_value);
        } else if (have_exposure && entry.scaling == 2) {
            r.value = missing(r.value) ? r.value : divided(r.value, e.value);
            r.positive_value = missing(r.positive_value) ? r.positive_value : divided(r.positive_value, e.positive_value);
            // The negative value has no exposure share.
            r.negative_value = qor::missing();
        } else {
            continue;
        }
        r.pl = r.gain = r.loss = qor::missing();
        rsk_scnval_store(area, entry.offset, r);
    }
    return 0;
}

int rsascn_step(RSKCON* con, RSKANLPROC* run, void* area) { return scen_process_vw(con, run, area, 0); }

// Rolls the source cell into the target. Mode 1 replaces only scaled entries with shares, mode 2
// replaces exposure-like entries with plain sums, and otherwise the relative option chooses shares
// or plain sums. Each other entry is summed.
int rsascn3(RSKCON* con, RSKANLPROC* run, void* target, void* source, int mode, int keep) {
    auto* work = static_cast<RSKSCNWORK*>(run->work);
    if (work == nullptr || target == nullptr || source == nullptr) return 1;
    // The exposure double rolls up first, as a plain sum.
    if (work->exposure_slot > 0) {
        double slot = load_double(target, work->exposure_slot);
        add_to(slot, load_double(source, work->exposure_slot));
        store_double(target, work->exposure_slot, slot);
    }
    const bool relative = relative_results(con);
    // Shares are taken of the source cell's own P/L and exposure sums.
    const RSKSCNVAL a = rsk_scnval_load(source, work->entries[work->pl_entry].offset);
    const bool have_exposure = work->exposure_entry >= 0;
    const RSKSCNVAL e =
        have_exposure ? rsk_scnval_load(source, work->entries[work->exposure_entry].offset) : RSKSCNVAL{};
    for (int32_t i = 0; i < work->count; ++i) {
        const RSKSCNOUTV& entry = work->entries[i];
        RSKSCNVAL t = rsk_scnval_load(target, entry.offset);
        const RSKSCNVAL s = rsk_scnval_load(source, entry.offset);
        // Unless keep is set, a replaced entry starts from 0. For example, in mode 1 a source
        // value of 30 against a P/L value of 200 leaves the target at 0.15.
        auto reset = [&]() {
            if (!keep) set_scenval(&t, 0.0);
        };
        const bool exposure_like = entry.role == RSKSCNROLE_EXPOSURE || entry.scaling == 2 ||
                                   (entry.post == RSKSCNPOST_PRICING && entry.post_rolls_up);
        if (mode == 1) {
            if (entry.scaling == 1) {
                reset();
                aggregateResults(&t, &s, 1, &a);
            } else if (entry.scaling == 2 && have_exposure) {
                reset();
                aggregateResults(&t, &s, 2, &e);
            } else {
                // In mode 1 an unscaled entry, or a scaling-2 entry without exposure, keeps the
                // target's record unchanged.
                continue;
            }
        } else if (mode == 2 && exposure_like) {
            reset();
            aggregateResults(&t, &s, 0, nullptr);
        } else if (relative && entry.scaling == 1) {
            aggregateResults(&t, &s, 1, &a);
        } else if (relative && entry.scaling == 2) {
            if (!have_exposure) continue;
            aggregateResults(&t, &s, 2, &e);
        } else {
            aggregateResults(&t, &s, 0, nullptr);
        }
        rsk_scnval_store(target, entry.offset, t);
    }
    return 0;
}
