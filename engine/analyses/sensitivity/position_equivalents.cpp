// Position equivalents: the build, the shifted states of the benchmark with its scale factor,
// the derivative sums per position, their roll-up, the equivalents and the output row.
#include "engine/analyses/sensitivity/position_equivalents.h"

#include <cmath>
#include <cstring>

#include "common/numeric/linalg.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int32_t kPositionEquivalentLabel = 5604;

bool missing(double x) { return qor::is_missing(x); }

RSKPEQWORK* allocate_work(RSKCON* con, int32_t n) {
    const size_t count = static_cast<size_t>(n);
    const size_t bytes = sizeof(RSKPEQWORK) + sizeof(RSKVARIABLE*) * count + 3 * sizeof(double) * count;
    auto* block = static_cast<unsigned char*>(rsa_run_alloc(con, bytes, "position equivalent scale factors"));
    if (block == nullptr) return nullptr;
    auto* work = reinterpret_cast<RSKPEQWORK*>(block);
    work->n = n;
    work->factors = reinterpret_cast<RSKVARIABLE**>(block + sizeof(RSKPEQWORK));
    auto* doubles = reinterpret_cast<double*>(work->factors + n);
    work->base_values = doubles;
    work->shifts = doubles + count;
    work->scales = doubles + 2 * count;
    for (size_t i = 0; i < 3 * count; ++i) doubles[i] = qor::missing();
    return work;
}

}  // namespace

int rsapeq0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (con == nullptr || run == nullptr || analysis == nullptr || con->run_block == nullptr) return 1;
    // The label is set before factor selection, so it is in place even when selection fails.
    run->label = kPositionEquivalentLabel;
    // A nonzero return from rsafacx or a failed flag it leaves on the run both end the build with
    // 1, before any work area is allocated.
    if (rsafacx(con, run, analysis->entries_head, analysis->entry_count) != 0 || run->failed) return 1;
    return rsapeq_prepare(con, run);
}

int rsapeq_prepare(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || con->run_block == nullptr) return 1;
    const int32_t n = run->run_factor_count;
    // At least one slot is allocated so the block is never empty. work->n is then reset to the
    // real count, so with no factors every loop below runs zero times.
    RSKPEQWORK* work = allocate_work(con, n > 0 ? n : 1);
    if (work == nullptr) {
        run->failed = 1;
        return 1;
    }
    work->n = n;
    int32_t k = 0;
    // Factors are copied in list order and the copy stops at n even if the list is longer, so
    // factors[i] matches cell slots 2i and 2i+1.
    for (RSKRUNFACTOR* f = run->run_factors_head; f != nullptr && k < n; f = f->next) work->factors[k++] = f->variable;
    run->work = work;
    run->work_size = sizeof(RSKPEQWORK);
    // Each factor takes two doubles in the cell: slot 2i holds the delta sum and slot 2i+1 holds
    // the position equivalent.
    run->cell_size = 16 * n;
    int32_t first = 0, end = n;
    rsa_state_range(con, n, &first, &end);
    // The plan counts two states (up and down) per factor in this part's range [first, end).
    con->run_block->planned_states += 2 * (end - first);
    return 0;
}

namespace {

// Each factor's base value, shift and benchmark scale D = (-1 / (1 + x))^(T - 1), from the base
// market. 0, or 1 after 598/1123 when a scale cannot be computed.
int set_shifts(RSKCON* con, RSKANLPROC* run, RSKPEQWORK* w) {
    const double benchmark_time = run->analysis->bench_time;
    rsa_take_shifts(con, w->n, w->factors, w->base_values, w->shifts);
    for (int32_t i = 0; i < w->n; ++i) {
        const double x = w->base_values[i];
        if (missing(x)) continue;
        int error = 0;
        // For example, with x = 0.05 and T = 3 the base is -1/1.05 ≈ -0.952, and squaring gives D
        // ≈ 0.907. The first factor that fails ends the loop, so later scales stay missing.
        const double scale = zpower(-1.0 / (x + 1.0), benchmark_time - 1.0, &error);
        if (error != 0 || missing(scale) || !std::isfinite(scale)) {
            const char* name = nullptr;
            const int length = rsa_analysis_name(run, &name);
            xpmlog(598, 1123, length, name);
            return 1;
        }
        w->scales[i] = scale;
    }
    return 0;
}

}  // namespace

int rsapeq1_read_back(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || run->work == nullptr || run->analysis == nullptr) return 1;
    return set_shifts(con, run, static_cast<RSKPEQWORK*>(run->work));
}

int rsapeq1(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || run->work == nullptr || run->analysis == nullptr) return 1;
    auto* w = static_cast<RSKPEQWORK*>(run->work);
    if (set_shifts(con, run, w) != 0) return 1;
    // In an analysis part the other parts make the states of the factors outside its share.
    int32_t first = 0, end = w->n;
    rsa_state_range(con, w->n, &first, &end);
    // Only the range [first, end) gets up and down states. The other factors' states are counted
    // by the parts that own them.
    return rsa_append_shift_pairs(con, w->n, w->factors, w->base_values, w->shifts, first, end);
}

int rsapeq2(RSKCON* con, RSKANLPROC* run, void* area, int64_t, int64_t) {
    if (con == nullptr || run == nullptr || run->work == nullptr || area == nullptr) return 1;
    const auto* w = static_cast<const RSKPEQWORK*>(run->work);
    // The state index moves two per in-range factor with a base value. Factor i therefore reads
    // its up state and then its down state at that offset, in the same order rsapeq1 asked for
    // them.
    int64_t state = run->first_state;
    // Another part of a divided run makes and sums the states of the factors outside its share.
    int32_t first = 0, end = w->n;
    rsa_state_range(con, w->n, &first, &end);
    for (int32_t i = 0; i < w->n; ++i) {
        if (missing(w->base_values[i]) || i < first || i >= end) continue;
        const int64_t slot = 2 * static_cast<int64_t>(i);
        // A slot already missing stays missing. The index still moves by two so the next factor
        // reads its own pair.
        if (missing(rsa_cell_get(area, slot))) {
            state += 2;
            continue;
        }
        const double up = rsa_state_value(con, state), down = rsa_state_value(con, state + 1);
        state += 2;
        // This is a central difference: up 101.2, down 100.8 and shift 0.01 give 0.4 / 0.02 = 20.
        // If either state is missing, the result is missing.
        rsa_cell_add(area, slot, missing(up) || missing(down) ? qor::missing() : (up - down) / (2 * w->shifts[i]));
    }
    return 0;
}

int rsapeq3(RSKCON*, RSKANLPROC* run, void* parent, void* child, int mode, int) {
    // Any mode other than 0 returns 0 and adds nothing.
    if (mode != 0 || run == nullptr || run->work == nullptr || parent == nullptr || child == nullptr) return 0;
    const auto* w = static_cast<const RSKPEQWORK*>(run->work);
    // Only the even delta slots are summed; the odd slots are filled by rsapeq4 after the roll-up.
    for (int32_t i = 0; i < w->n; ++i) rsa_cell_add(parent, 2 * static_cast<int64_t>(i), rsa_cell_get(child, 2 * static_cast<int64_t>(i)));
    return 0;
}

int rsapeq4(RSKCON*, RSKANLPROC* run, void* area) {
    if (run == nullptr || run->work == nullptr || area == nullptr) return 1;
    const auto* w = static_cast<const RSKPEQWORK*>(run->work);
    for (int32_t i = 0; i < w->n; ++i) {
        const double sum = rsa_cell_get(area, 2 * static_cast<int64_t>(i));
        const double scale = w->scales[i];
        // A missing sum, a missing scale or a zero scale yields a missing equivalent, which avoids
        // dividing by zero.
        const bool defined = !missing(sum) && !missing(scale) && scale != 0;
        rsa_cell_put(area, 2 * static_cast<int64_t>(i) + 1, defined ? sum / scale : qor::missing());
    }
    return 0;
}

int rsapeq5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr || run == nullptr || run->work == nullptr || area == nullptr) return 1;
    const auto* w = static_cast<const RSKPEQWORK*>(run->work);
    ++r->context.row_counter;
    // Only slot 1, the first factor's equivalent, reaches the row. With no factors the value is
    // missing.
    r->row.position_equivalent = w->n > 0 ? rsa_cell_get(area, 1) : qor::missing();
    // The row counter has already been advanced even when no writer is given and 0 is returned.
    return writer != nullptr ? writer(con, resds) : 0;
}
