// Historical simulation: the build phase counts the usable history, and the generator turns each
// window of H observations into states by applying the observed changes to the base case.
#include <cmath>
#include <cstring>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/simulation/simulation_generators.h"
#include "engine/model/lags/lags.h"
#include "engine/model/names/name_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Label that rsahsm0 gives the run when it starts building.
constexpr int32_t kHistoricalLabel = 5609;

// Recovers the generator state that rsahsm0 hangs on the simulation work. It is null when there is
// no work, or when no generator has been attached yet.
RSKHISTSIM* context(RSKANLPROC* run) {
    RSKSIMWORK* work = rsasim_work(run);
    return work != nullptr ? static_cast<RSKHISTSIM*>(work->generator) : nullptr;
}

// Reads the next observation: 0 read (values in the factors' current slots), 1 end of the usable
// history, 3 a break, else a read error (598/2659) or a missing date (598/2658) as 2 and 5.
int next_observation(RSKCON* con, RSKHISTSIM* hist, RSKANALYSIS* analysis, bool after_break) {
    double date = qor::missing();
    const int rc = rskmds1(con, &hist->gen.reader, &date);
    // The end of the history and breaks go back unchanged; on a break, fill and rsahsmg rebuild
    // the window.
    if (rc == 1 || rc == 3) return rc;
    const RSKNAMEREC& m = analysis->simulation.source.name;
    const RSKNAMEREC& a = analysis->name.name;
    if (rc != 0) {
        // Once a break has been seen, a read error or a missing date ends the history quietly
        // instead of failing the run.
        if (after_break) return 1;
        xpmlog(598, 2659, m.length, m.text, a.length, a.text);
        return 2;
    }
    if (qor::is_missing(date)) {
        if (after_break) return 1;
        xpmlog(598, 2658, m.length, m.text, a.length, a.text);
        return 5;
    }
    // Observations after a set end date count as the end of the history, matching the count
    // rsahsm0 takes.
    if (!qor::is_missing(hist->end_date) && date > hist->end_date) return 1;
    return 0;
}

// The ring holds window rows of factor values, addressed modulo the window, so window 5 and index
// 7 give row 2. The extra row at index window, past them, is the closing row used by rsahsmg.
double* slot(RSKHISTSIM* hist, int32_t index) {
    return hist->ring + static_cast<size_t>(index % hist->window) * static_cast<size_t>(hist->gen.factor_count);
}

// Copies each factor's current value, just loaded by rskmds1, into a ring row. A factor with no
// current slot reads as missing.
void take_values(RSKHISTSIM* hist, double* into) {
    for (int32_t i = 0; i < hist->gen.factor_count; ++i) {
        const double* current = rsasim_current(hist->gen.factors[i].variable);
        into[i] = current != nullptr ? *current : qor::missing();
    }
}

// Fills `count` ring slots from `first` on. 0, 1 end of the history, or an error code; a break
// restarts the fill from the ring position.
int fill(RSKCON* con, RSKHISTSIM* hist, RSKANALYSIS* analysis, int32_t first, int32_t count, bool* broke) {
    for (int32_t filled = 0; filled < count;) {
        const int rc = next_observation(con, hist, analysis, *broke);
        // A break throws away the partial window: filling starts again at the ring position with a
        // full window, so one window never spans a break.
        if (rc == 3) {
            *broke = true;
            first = hist->position;
            count = hist->window;
            filled = 0;
            continue;
        }
        if (rc != 0) return rc;
        take_values(hist, slot(hist, first + filled));
        ++filled;
    }
    return 0;
}

}  // namespace

// Counts the windows that count observations give. Overlapping windows start at each observation,
// so count 10 and window 3 give 7. Without overlap, each window's closing observation opens the
// next one, so (10-1)/3 gives 3, covering observations 0-3, 3-6 and 6-9. A history no longer than
// the window gives 0.
int32_t rsahsm_windows(int32_t count, int32_t window, bool overlap) {
    if (window < 1 || count <= window) return 0;
    return overlap ? count - window : (count - 1) / window;
}

// Finds a factor's new value from base b and the change from x0 to x1, scaled by s. It returns 0
// when the value is computed. rsahsmg counts a nonzero result as an adjustment in base mode.
int rsahsm_value(double b, double x0, double x1, bool additive, double s, int32_t mode, double* out) {
    if (qor::is_missing(b)) {
        *out = qor::missing();
        return 0;
    }
    if (qor::is_missing(x0) || qor::is_missing(x1)) return rsasim_uncomputed(b, mode, out);
    // Factors of measurement level 2 shift by the scaled difference: b 100, x0 2, x1 3 and s 1
    // give 101.
    if (additive) {
        *out = b + (x1 - x0) * s;
        return 0;
    }
    // A ratio needs both observations at least kRskRatioSmallest, and a base that large in missing
    // mode. When x0 is below 1, the ratio must also be no larger than kRskRatioLargest. Otherwise
    // the adjustment mode decides the value.
    if (x0 < kRskRatioSmallest || x1 < kRskRatioSmallest || (mode == RSKADJUST_MISSING && b < kRskRatioSmallest) ||
        (x0 < 1 && x1 > x0 * kRskRatioLargest))
        return rsasim_uncomputed(b, mode, out);
    return rsasim_scaled_ratio(b, x1 / x0, s, mode, out);
}

int rsahsm0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (con == nullptr || run == nullptr || analysis == nullptr) return 1;
    if (run->failed) return 1;
    run->label = kHistoricalLabel;
    RSKHISTSIM* hist = static_cast<RSKHISTSIM*>(rsasim_allocate(con, sizeof(RSKHISTSIM), "simulation work vector"));
    if (hist == nullptr) return 1;
    const RSKANLSIM& s = analysis->simulation;
    RSKSIMGEN& gen = hist->gen;
    rsasim_take_options(con, &gen, s);
    // A start date below 1 counts as none.
    hist->start_date = qor::is_missing(s.start_date) || s.start_date < 1.0 ? qor::missing() : s.start_date;
    hist->end_date = s.end_date;
    // The window spans the largest horizon in observations, and is at least one.
    hist->window = s.largest_horizon > 0 ? s.largest_horizon : 1;
    hist->overlap = analysis->overlap != 0;
    const RSKNAMEREC& m = s.source.name;
    const RSKNAMEREC& a = analysis->name.name;

    const int opened = rsasim_open_source(con, &gen, analysis, RSKMDS_TIMESERIES_GAPS);
    if (opened != 0) {
        if (opened == 2) xpmlog(598, 2651, m.length, m.text, a.length, a.text);
        else xpmlog(598, 2652, m.length, m.text, a.length, a.text);
        rskmdsc(con, &gen.reader);
        return 1;
    }
    if (rsafacb(con, run, 0) != 0) {
        rsasim_factor_list_failed(run);
        rskmdsc(con, &gen.reader);
        return 1;
    }
    if (run->run_factor_count <= 0) {
        xpmlog(598, 2653, m.length, m.text, a.length, a.text);
        rskmdsc(con, &gen.reader);
        return 1;
    }
    // Positions the reader at the start date. The loop below then counts usable observations up to
    // the end date, skipping breaks, with the same rules next_observation applies later.
    int rc = rskmds0(con, &gen.reader, hist->start_date);
    if (rc != 0) {
        xpmlog(598, rc == 2 ? 2656 : 2657, m.length, m.text, a.length, a.text);
        rskmdsc(con, &gen.reader);
        return 1;
    }
    int32_t count = 0;
    for (;;) {
        double date = qor::missing();
        rc = rskmds1(con, &gen.reader, &date);
        if (rc == 1) break;
        if (rc == 3) continue;
        if (rc != 0) {
            xpmlog(598, 2659, m.length, m.text, a.length, a.text);
            rskmdsc(con, &gen.reader);
            return 1;
        }
        if (qor::is_missing(date)) {
            xpmlog(598, 2658, m.length, m.text, a.length, a.text);
            rskmdsc(con, &gen.reader);
            return 1;
        }
        if (!qor::is_missing(hist->end_date) && date > hist->end_date) break;
        ++count;
    }
    hist->observations = count;
    // A window needs window+1 observations, so a history no longer than the window gives no
    // states.
    if (hist->window >= count) {
        xpmlog(598, 2664, m.length, m.text, a.length, a.text, count, hist->window);
        rskmdsc(con, &gen.reader);
        return 1;
    }
    if (rsasim_take_factors(con, run, &gen) != 0) return 1;
    // Allocates window rows for the ring, plus one for the closing observation.
    hist->ring = static_cast<double*>(rsasim_allocate(
        con, static_cast<size_t>(hist->window + 1) * static_cast<size_t>(gen.factor_count) * sizeof(double),
        "simulation work vector"));
    if (hist->ring == nullptr) return 1;
    int32_t windows = rsahsm_windows(count, hist->window, hist->overlap);
    // A positive replication count caps the number of windows; otherwise every window is used.
    if (s.replications > 0 && windows > s.replications) windows = s.replications;
    if (rsasim0(con, run, analysis, windows) != 0) return 1;
    RSKSIMWORK* work = rsasim_work(run);
    if (work == nullptr) return 1;
    return rsasim_deal_replications(con, run, &gen, work, hist);
}

int rsahsm1(RSKCON* con, RSKANLPROC* run) {
    RSKHISTSIM* hist = context(run);
    if (hist == nullptr) return 1;
    // Generation runs through rsasim_generate_from_data, which calls rsahsmg back.
    return rsasim_generate_from_data(con, run, &hist->gen, &rsahsmg);
}

int rsahsmg(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k) {
    RSKSIMWORK* work = rsasim_work(run);
    RSKHISTSIM* hist = context(run);
    if (work == nullptr || hist == nullptr || callback == nullptr) return 1;
    RSKSIMGEN& gen = hist->gen;
    RSKANALYSIS* analysis = run->analysis;
    rsasim_row_ids(con, k, -1, -1);
    const int32_t n = gen.factor_count;
    if (n <= 0) {
        if (++gen.error_lines <= kRskGeneratorErrorLines) xebug("rsahsmg: nrf=%i", n);
        return 1;
    }
    // Factors go back to base, and the reader is positioned at the start date again, because the
    // counting pass in rsahsm0 read it to the end.
    rsasim_restore(con, &gen);
    const int positioned = rskmds0(con, &gen.reader, hist->start_date);
    if (positioned != 0) {
        if (++gen.error_lines <= kRskGeneratorErrorLines) xebug("rsahsm0: second rskmds0 rc=%i", positioned);
        return 1;
    }
    // Counts are reset here, so the adjustments reported at the end belong to this call alone.
    if (gen.adjust_mode == RSKADJUST_BASE)
        for (int32_t i = 0; i < n; ++i) gen.factors[i].adjustments = 0;

    // Closing observation of the window, and the later value of a horizon inside the window.
    double* closing = hist->ring + static_cast<size_t>(hist->window) * static_cast<size_t>(n);
    bool broke = false;
    hist->position = 0;
    int rc = fill(con, hist, analysis, 0, hist->window, &broke);
    // A history that ends while refilling after a break gives no states but no failure. Any other
    // end or error during the first fill returns 1.
    if (rc != 0) return rc == 1 && broke ? 0 : 1;
    const int32_t horizons = gen.horizon_count;
    int result = 0;
    for (int32_t j = 0; j < work->replications; ++j) {
        rc = next_observation(con, hist, analysis, broke);
        // A break before the closing observation refills a whole window from the ring position,
        // then reads the closing observation again.
        while (rc == 3) {
            broke = true;
            rc = fill(con, hist, analysis, hist->position, hist->window, &broke);
            if (rc == 0) rc = next_observation(con, hist, analysis, broke);
        }
        if (rc == 1) break;
        if (rc != 0) return 1;
        take_values(hist, closing);
        rsasim_restore(con, &gen);
        rsasim_lags_clear(con);
        // The ring position holds the window's oldest observation, which supplies the starting
        // values.
        const double* first = slot(hist, hist->position);
        // Replications are dealt round robin: with 3 parts, part 2 takes j 1, 4, 7 and so on.
        // Every other replication still computes its values, so the ring stays in step.
        const bool ours = j % gen.parts == gen.part - 1;
        for (int32_t h = 0; h < horizons; ++h) {
            rsasim_row_ids(con, k, j, h);
            const int32_t t = gen.horizons[h];
            // Horizon t reads the observation t steps after the oldest, wrapping in the ring:
            // window 5, position 2 and t 3 give row 0. A horizon that reaches the window uses the
            // closing row.
            const double* later = t >= hist->window ? closing : slot(hist, hist->position + t);
            int adjusted = 0;
            for (int32_t i = 0; i < n; ++i) {
                RSKVARIABLE* v = gen.factors[i].variable;
                if (gen.adjust_mode != RSKADJUST_MISSING && gen.adjust_mode != RSKADJUST_BASE) {
                    xebug("Not supported missing value adjustment");
                    result = result > 1 ? result : 1;
                    break;
                }
                double value = 0;
                const int kept = rsahsm_value(rsasim_base(v), first[i], later[i], v->measurement_level == 2, gen.scale,
                                              gen.adjust_mode, &value);
                if (kept != 0 && gen.adjust_mode == RSKADJUST_BASE) {
                    ++gen.factors[i].adjustments;
                    adjusted = 1;
                    if (con->debug_detail && (first[i] < kRskRatioSmallest || later[i] < kRskRatioSmallest))
                        xpslog("Negative value: %*s in rep %d time %d", v->name.name.length, v->name.name.text, j + 1,
                               h + 1);
                }
                double* current = rsasim_current(v);
                if (current != nullptr) *current = value;
            }
            if (ours) {
                const int state = callback(con, run, k, j, h);
                if (state > result) result = state;
            } else if (j > gen.highest_skipped) {
                gen.highest_skipped = j;
            }
            gen.adjusted[static_cast<int64_t>(k) * horizons + h] += adjusted;
            if (h + 1 < horizons) rsasim_lags_advance(con);
        }
        // The closing observation takes the slot of the window's first one.
        std::memcpy(slot(hist, hist->position), closing, static_cast<size_t>(n) * sizeof(double));
        // With overlap the position moves on by one, so the slot just given the closing values
        // reads as the newest: position 2 of window 5 becomes 3, reading rows 3, 4, 0, 1, 2.
        if (hist->overlap) {
            hist->position = (hist->position + 1) % hist->window;
        } else if (hist->window > 1) {
            // Without overlap, the closing observation stays as the next window's first, and the
            // other window-1 rows are read fresh. The end of the history stops the replications.
            rc = fill(con, hist, analysis, hist->position + 1, hist->window - 1, &broke);
            if (rc == 1) break;
            if (rc != 0) return 1;
        }
    }
    // Adjustments are reported even when the loop stops early at the end of the history.
    rsasim_report_adjustments(con, run, &gen, k);
    return result;
}
