// The replication values of a simulation cell: a position's state values added into the cell's
// slots, the roll-up of child cells into their parent, and the per-position step.
#include <algorithm>
#include <cstring>

#include "engine/analyses/shared/position_figures.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

// Adds x into slot r; a missing x makes the slot missing and a missing slot stays missing, so
// the replication counts as missing instead of as a zero loss.
void add_into(uint8_t* values, int64_t r, double x) {
    const double slot = rsasim_get(values, r);
    if (qor::is_missing(slot)) return;
    rsasim_set(values, r, qor::is_missing(x) ? qor::missing() : slot + x);
}

// How many states ahead of the one being added its row is asked for. With positions in flight
// the rows were written by another thread, and each of their lines comes from that thread's core:
// fetched as the loop reaches them, a VaR book's sums took about half as long again (bench_mc_var,
// the calling thread's samples in the sums; the hardware's own prefetching does not run so far
// ahead of a line another core holds).
constexpr int64_t kPrefetchStates = 64;

// Adds a run of n consecutive states of one case and horizon into their slots: state j of the run
// (its figure at values[j * stride], `column` doubles into the state's row, whose first double is
// the position's value there) goes into replication r0 + j * step. The same additions as
// add_into, state by state, in a loop with nothing else in it: the calling thread runs it for
// every position over every state of the run.
void add_run(uint8_t* slots, const double* values, int64_t stride, int64_t n, int64_t r0, int64_t step,
             int64_t replications, bool from_base, double base, int64_t column) {
    // The states whose replication lies in [0, R): j_first <= j < j_end (all or none for step 0).
    int64_t j_first = 0, j_end = n;
    if (step > 0) {
        if (r0 < 0) j_first = (-r0 + step - 1) / step;
        j_end = r0 >= replications ? 0 : std::min(n, (replications - 1 - r0) / step + 1);
    } else if (step < 0) {
        if (r0 >= replications) j_first = (r0 - replications + 1 - step - 1) / -step;
        j_end = r0 < 0 ? 0 : std::min(n, r0 / -step + 1);
    } else if (r0 < 0 || r0 >= replications) {
        j_end = 0;
    }
    const double missing = qor::missing();
    // A missing base makes every change missing, as a missing value does; without a base the
    // value itself is added (x - 0 is x, bit for bit).
    const bool base_missing = from_base && qor::is_missing(base);
    const double shift = from_base ? base : 0.0;
    for (int64_t j = j_first; j < j_end; ++j) {
        __builtin_prefetch(values + std::min(j + kPrefetchStates, j_end - 1) * stride);
        uint8_t* at = slots + (r0 + j * step) * 8;
        double slot;
        std::memcpy(&slot, at, 8);
        if (qor::is_missing(slot)) continue;
        // The state's figure counts only where the state has a value (the row's first double).
        const double x = rsk_valued_figure(values[j * stride - column], values[j * stride]);
        const double sum = base_missing || qor::is_missing(x) ? missing : slot + (x - shift);
        std::memcpy(at, &sum, 8);
    }
}

// The double offset of an output variable in a pricing results row, -1 when it has none. A
// variable's place in the row is laid out when the pricing results are made, after the
// simulation was built: it is read here, as the states are delivered.
int32_t row_column(const RSKSIMOUTV& o) {
    const RSKVARIABLE* v = o.variable;
    if (v == nullptr) return o.column;
    if (!v->run.placed_in_row || v->run.row_offset < 0) return -1;
    return v->run.row_offset + (o.element > 0 ? o.element - 1 : 0);
}

}  // namespace

int rsasim2(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last) {
    RSKSIMWORK* w = rsasim_work(run);
    RSKRUNBLOCK* rb = con->run_block;
    if (w == nullptr || rb == nullptr || rb->results == nullptr || area == nullptr) return 1;
    const int64_t horizons = w->horizon_count;
    const int64_t per_case = static_cast<int64_t>(w->part_count) * horizons;
    if (per_case < 1 || first > last) return 0;
    // The states past the last priced row are not walked.
    const int64_t rows_end = static_cast<int64_t>(rb->row_count) - run->first_state - 2;
    if (last >= rows_end) last = rows_end - 1;
    if (first > last) return 0;
    const double base = rb->row0[0];
    // This runs for every position over every state of the run: each output variable walks the
    // states once, state s being (case k, replication i of this part, horizon h), numbers split
    // once and then stepped along with s. Each slot gets the same additions in the same order
    // as a walk by state, so the sums do not change.
    for (int32_t v = 0; v < w->outv_count; ++v) {
        const RSKSIMOUTV& o = w->outv[v];
        const int32_t column = row_column(o);
        if (o.source_kind != RSKSIMSRC_PRICED || column < 0 || column >= rb->row_doubles) continue;
        const bool from_base = o.is_pl || o.is_return;
        int64_t k = first / per_case;
        int64_t i = (first % per_case) / horizons;
        int64_t h = first % horizons;
        const double* values = get_state_value(rb, static_cast<int32_t>(run->first_state + first + 2)) + column;
        // Kept in locals: the stores into the cell's slots could otherwise alias every field read.
        const int64_t row_doubles = rb->row_doubles, part_count = w->part_count, part_first = w->part_first,
                      part_step = w->part_step, replications = w->replications, var_types = w->var_types;
        uint8_t* slots = nullptr;
        if (horizons == 1) {
            // One horizon: the states of a case are its replications in order, one block each case.
            for (int64_t s = first; s <= last;) {
                const int64_t n = std::min(last - s + 1, part_count - i);
                if (k < var_types)
                    add_run(rsasim_values(w, rsasim_block(w, area, static_cast<int32_t>(k), 0, v)), values, row_doubles,
                            n, part_first + i * part_step, part_step, replications, from_base, base, column);
                s += n;
                values += n * row_doubles;
                i += n;
                if (i == part_count) i = 0, ++k;
            }
            continue;
        }
        for (int64_t s = first; s <= last; ++s, values += row_doubles) {
            const int64_t r = part_first + i * part_step;
            if (k < var_types && r >= 0 && r < replications) {
                if (slots == nullptr)
                    slots = rsasim_values(w, rsasim_block(w, area, static_cast<int32_t>(k), static_cast<int32_t>(h), v));
                double x = rsk_valued_figure(*(values - column), *values);
                if (from_base && !qor::is_missing(x)) x = qor::is_missing(base) ? qor::missing() : x - base;
                add_into(slots, r, x);
            }
            if (++h == horizons) {
                h = 0;
                if (++i == part_count) i = 0, ++k;
            }
            if (horizons > 1 || i == 0) slots = nullptr;   // another horizon or case: another block
        }
    }
    return 0;
}

// The child's replication values are added into the parent's. The plain roll-up (mode 0) adds
// every child of a parent in turn; only the special roll-ups (A/L and special class, mode 1 or 2)
// start a parent afresh at its first visit (count 0), as the other kinds do.
int rsasim3(RSKCON*, RSKANLPROC* run, void* parent, void* child, int mode, int count) {
    RSKSIMWORK* w = rsasim_work(run);
    if (w == nullptr || parent == nullptr || child == nullptr) return 1;
    for (int32_t k = 0; k < w->var_types; ++k)
        for (int32_t h = 0; h < w->horizon_count; ++h)
            for (int32_t v = 0; v < w->outv_count; ++v) {
                uint8_t* to = rsasim_values(w, rsasim_block(w, parent, k, h, v));
                const uint8_t* from = rsasim_values(w, rsasim_block(w, child, k, h, v));
                // A child's exposure is floored at 0 before it is added: the exposures of two
                // cells never offset each other.
                const bool exposure = w->outv[v].is_exposure != 0;
                for (int64_t r = 0; r < w->replications; ++r) {
                    if (mode != 0 && count == 0) rsasim_set(to, r, 0.0);
                    double x = rsasim_get(from, r);
                    if (exposure && !qor::is_missing(x) && x < 0.0) x = 0.0;
                    add_into(to, r, x);
                }
            }
    return 0;
}

// Simulated values need no value weighting: every output variable is a plain sum over the
// positions of a cell, so the step leaves the cell as it is.
int sim_process_vw(RSKCON*, RSKANLPROC* run, void*) { return rsasim_work(run) != nullptr ? 0 : 1; }
