// Delta-normal value at risk per cell: the deltas of each position added to the cell, their
// roll-up, the quadratic forms of the finish and the DVAR, SUMMARY and COMBINE rows.
#include <cmath>
#include <cstring>
#include <vector>

#include "common/distributions/normal.h"
#include "common/intervals/interval_arith.h"
#include "common/numeric/zisub.h"
#include "engine/analyses/delta_normal/delta_normal.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/model/options/engine_options.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

constexpr double kTiny = 1.110223024625157e-16;
constexpr double kLargeProduct = 1.3407807929943e154;
constexpr double kDefaultAlpha = 0.05;
constexpr int kRelativeDistribution = 1;   // the delta is taken per relative change of the factor

bool missing(double x) { return qor::is_missing(x); }

void put_text(char* field, size_t width, const char* text, size_t length) {
    std::memset(field, ' ', width);
    if (text != nullptr) std::memcpy(field, text, length < width ? length : width);
}

double alpha_of(RSKCON* con) {
    const RSKRUNBLOCK* run = con->run_block;
    const RSKOPTREC* options = run != nullptr ? (run->run_options != nullptr ? run->run_options : run->options) : nullptr;
    return options != nullptr ? options->alpha : kDefaultAlpha;
}

// The value of a risk-factor column slot, put there for a row and taken back afterwards.
void put_column(RSKVARIABLE* v, double value) {
    if (v != nullptr && v->value != nullptr && v->data_type != RSKDTYPE_ARRAY) std::memcpy(v->value, &value, sizeof value);
}
double get_column(const RSKVARIABLE* v) {
    double value = qor::missing();
    if (v != nullptr && v->value != nullptr && v->data_type != RSKDTYPE_ARRAY) std::memcpy(&value, v->value, sizeof value);
    return value;
}

}  // namespace

double rsadvr_quantile(double alpha) {
    if (missing(alpha) || std::isnan(alpha) || alpha <= 0) alpha = kDefaultAlpha;
    return -zprobit(alpha);
}

double rsadvr_horizon_scale(const RSKANALYSIS* analysis, const interval_spec* interval, double base_date) {
    const double evaluation = analysis->evaluation_date;
    if (missing(evaluation)) return 1;
    if (evaluation >= 0) {
        const double intervals = zintck2(interval, base_date, evaluation);
        return missing(intervals) ? qor::missing() : std::sqrt(std::fabs(intervals));
    }
    return missing(analysis->more_dates) ? 1 : std::sqrt(std::fabs(analysis->more_dates));
}

double rsadvr_horizon_date(const RSKANALYSIS* analysis, const interval_spec* interval, double base_date) {
    const double evaluation = analysis->evaluation_date;
    if (!missing(evaluation) && evaluation >= 0) return evaluation;
    if (missing(base_date)) return base_date;
    double steps = 1;
    if (!missing(evaluation)) {
        if (missing(analysis->more_dates)) return base_date;
        steps = std::floor(std::fabs(analysis->more_dates) + 0.5);
    }
    if (interval->kind != INTERVAL_KIND_SECONDS) return zintnx3(interval, base_date, steps, "S");
    // A date-time interval counts in seconds from the start of the base date.
    const double seconds = std::floor((base_date + kTiny) * 86400.0);
    const double moved = zintnx3(interval, seconds, steps, "S");
    return missing(moved) ? moved : moved / 86400.0;
}

// The weights of the forms: the deltas, times the volatilities for a correlation. False when one
// of them is missing, which makes every form of the cell missing.
static bool fill_weights(const RSKDVRWORK* w, const double* deltas, double* weights) {
    const bool correlation = w->open_type == RSKMDS_CORRELATION && w->volatilities != nullptr;
    for (int32_t i = 0; i < w->n; ++i) {
        if (missing(deltas[i]) || (correlation && missing(w->volatilities[i]))) return false;
        weights[i] = correlation ? deltas[i] * w->volatilities[i] : deltas[i];
    }
    return true;
}

// The factors whose mask byte is 1 (all when the mask is null) as runs [start, end) of
// consecutive indexes, so that the forms read whole stretches of each matrix row. Returns the
// number of runs; runs holds two entries per run, at most n + 1 in all.
static int32_t mask_runs(const uint8_t* mask, int32_t n, int32_t* runs) {
    int32_t count = 0;
    for (int32_t i = 0; i < n;) {
        if (mask != nullptr && mask[i] != 1) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < n && (mask == nullptr || mask[i] == 1)) ++i;
        runs[2 * count] = start;
        runs[2 * count + 1] = i;
        ++count;
    }
    return count;
}

// a[0..n) . b[0..n) in four interleaved sums, so that the multiplications do not wait on one
// another; the order of the additions is fixed, so the result is the same in every build.
static double dot(const double* a, const double* b, int32_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        s0 += a[j] * b[j];
        s1 += a[j + 1] * b[j + 1];
        s2 += a[j + 2] * b[j + 2];
        s3 += a[j + 3] * b[j + 3];
    }
    for (; j < n; ++j) s0 += a[j] * b[j];
    return (s0 + s1) + (s2 + s3);
}

// s^2 = w' C w over the factors of the runs: the sum over i of w_i (C_ii w_i + 2 sum over j < i of
// C_ij w_j), where row i of the packed triangle is contiguous, so every element is read once and
// in order. A missing element or weight is a NaN and leaves s^2 a NaN.
static double quadratic_form(const double* matrix, const double* weights, const int32_t* runs, int32_t run_count) {
    double s2 = 0;
    for (int32_t r = 0; r < run_count; ++r) {
        for (int32_t i = runs[2 * r]; i < runs[2 * r + 1]; ++i) {
            const double* row = matrix + zisub(i, 0);
            double off_diagonal = 0;
            for (int32_t q = 0; q < r; ++q) off_diagonal += dot(row + runs[2 * q], weights + runs[2 * q], runs[2 * q + 1] - runs[2 * q]);
            off_diagonal += dot(row + runs[2 * r], weights + runs[2 * r], i - runs[2 * r]);
            s2 += weights[i] * (row[i] * weights[i] + 2 * off_diagonal);
        }
    }
    return s2;
}

// z * sqrt(s^2) * k, with the Part's treatment of a negative or missing s^2.
static double value_at_risk_of(double s2, double z, double horizon_scale) {
    if (std::isnan(s2) || s2 < -kTiny || missing(horizon_scale)) return qor::missing();
    if (s2 < 0) return 0;
    return z * std::sqrt(s2) * horizon_scale;
}

double rsadvr_value_at_risk(const RSKDVRWORK* w, const double* deltas, const uint8_t* mask, double z,
                            double horizon_scale) {
    const size_t n = static_cast<size_t>(w->n > 0 ? w->n : 0);
    std::vector<double> weights(n);
    std::vector<int32_t> runs(n + 2);
    // A delta outside the mask takes no part in the form, so it need not be known.
    std::vector<double> masked(deltas, deltas + n);
    for (size_t i = 0; i < n; ++i)
        if (mask != nullptr && mask[i] != 1) masked[i] = 0;
    if (w->matrix_missing || !fill_weights(w, masked.data(), weights.data())) return qor::missing();
    const int32_t count = mask_runs(mask, w->n, runs.data());
    return value_at_risk_of(quadratic_form(w->matrix, weights.data(), runs.data(), count), z, horizon_scale);
}

int rsadvr2(RSKCON* con, RSKANLPROC* run, void* area, int64_t, int64_t) {
    if (con == nullptr || run == nullptr || run->work == nullptr || area == nullptr) return 1;
    const auto* w = static_cast<const RSKDVRWORK*>(run->work);
    int64_t state = run->first_state;
    // Another part of a divided run makes and sums the states of the factors outside its share.
    int32_t first = 0, end = w->n;
    rsa_state_range(con, w->n, &first, &end);
    for (int32_t i = 0; i < w->n; ++i) {
        const double x = w->base_values[i];
        if (missing(x) || i < first || i >= end) continue;
        const int64_t up_state = state;
        state += 2;
        if (missing(rsa_cell_get(area, i))) continue;
        const RSKVARIABLE* v = w->factors[i];
        double delta = v != nullptr && v->method_delta != nullptr ? *v->method_delta : qor::missing();
        if (missing(delta)) {
            const double up = rsa_state_value(con, up_state), down = rsa_state_value(con, up_state + 1);
            if (missing(up) || missing(down)) {
                rsa_cell_put(area, i, qor::missing());
                continue;
            }
            delta = (up - down) / (2 * w->shifts[i]);
        }
        if (v != nullptr && v->measurement_level == kRelativeDistribution) {
            if (x < kTiny || (x > 1 && std::fabs(delta) > kLargeProduct / x)) continue;
            delta *= x;
        }
        rsa_cell_add(area, i, delta);
    }
    return 0;
}

int rsadvr3(RSKCON*, RSKANLPROC* run, void* parent, void* child, int mode, int) {
    if (mode != 0 || run == nullptr || run->work == nullptr || parent == nullptr || child == nullptr) return 0;
    const auto* w = static_cast<const RSKDVRWORK*>(run->work);
    for (int32_t i = 0; i < w->n; ++i) rsa_cell_add(parent, i, rsa_cell_get(child, i));
    return 0;
}

int rsadvr4(RSKCON* con, RSKANLPROC* run, void* area) {
    if (con == nullptr || run == nullptr || run->work == nullptr || area == nullptr) return 1;
    const auto* w = static_cast<const RSKDVRWORK*>(run->work);
    for (int32_t t = 0; t < w->results; ++t) rsa_cell_put(area, w->n + t, qor::missing());
    if (w->matrix == nullptr || w->matrix_missing) return 0;
    const size_t n = static_cast<size_t>(w->n);
    std::vector<double> deltas(n), weights(n);
    std::vector<int32_t> runs(n + 2);
    for (size_t i = 0; i < n; ++i) deltas[i] = rsa_cell_get(area, static_cast<int64_t>(i));
    if (!fill_weights(w, deltas.data(), weights.data())) return 0;
    const double z = rsadvr_quantile(alpha_of(con));
    const double k = rsadvr_horizon_scale(run->analysis, &w->interval, con->run_block->base_date);
    int32_t count = mask_runs(nullptr, w->n, runs.data());
    rsa_cell_put(area, w->n, value_at_risk_of(quadratic_form(w->matrix, weights.data(), runs.data(), count), z, k));
    if (!w->multi) return 0;
    for (int32_t t = 1; t < w->results; ++t) {
        count = mask_runs(w->category_masks + static_cast<int64_t>(t - 1) * w->n, w->n, runs.data());
        rsa_cell_put(area, w->n + t, value_at_risk_of(quadratic_form(w->matrix, weights.data(), runs.data(), count), z, k));
    }
    return 0;
}

int rsadvr5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr || run == nullptr || run->work == nullptr || area == nullptr) return 1;
    const auto* w = static_cast<const RSKDVRWORK*>(run->work);
    RSKROWVALUES& row = r->row;
    // The cell's one summary row takes the unconditional value at risk; its deltas and the
    // categories' values are the rows of DVAR.
    if (resds != nullptr && resds->kind == RSKRES_SUMMARY) {
        const double var = w->results > 0 ? rsa_cell_get(area, w->n) : qor::missing();
        row.var = missing(row.mtm) ? qor::missing() : var;
        row.var_pct = missing(row.mtm) ? qor::missing() : percent(var, row.mtm);
        return 0;
    }
    ++r->context.row_counter;
    // Every row of the cell is dated at the value at risk's horizon (its first and only one); the
    // rows of other analyses keep their own date.
    const double date_before = row.date_;
    row.date_ = rsadvr_horizon_date(run->analysis, &w->interval, con->run_block->base_date);
    std::vector<double> saved(static_cast<size_t>(w->n));
    for (int32_t i = 0; i < w->n; ++i) saved[static_cast<size_t>(i)] = get_column(w->factors[i]);
    int rc = 0;
    for (int32_t t = 0; t < w->results; ++t) {
        const char* mode = "**Error**";
        if (t == 0) mode = "Unconditional";
        else if (t <= w->conditional) mode = "Conditional";
        else if (t <= w->conditional + w->marginal) mode = "Marginal";
        put_text(row.simulation_mode, sizeof row.simulation_mode, mode, std::strlen(mode));
        const char* category = t > 0 && w->category_names != nullptr ? w->category_names + (t - 1) * kRskCategoryNameWidth : nullptr;
        put_text(row.simulation_category, sizeof row.simulation_category, category, category != nullptr ? kRskCategoryNameWidth : 0);
        const double var = rsa_cell_get(area, w->n + t);
        row.var = missing(row.mtm) ? qor::missing() : var;
        row.var_pct = missing(row.mtm) ? qor::missing() : percent(var, row.mtm);
        const uint8_t* mask = t > 0 && w->category_masks != nullptr ? w->category_masks + static_cast<int64_t>(t - 1) * w->n : nullptr;
        for (int32_t i = 0; i < w->n; ++i)
            put_column(w->factors[i], mask == nullptr || mask[i] == 1 ? rsa_cell_get(area, i) : qor::missing());
        const int code = writer != nullptr ? writer(con, resds) : 0;
        if (code > rc) rc = code;
    }
    for (int32_t i = 0; i < w->n; ++i) put_column(w->factors[i], saved[static_cast<size_t>(i)]);
    row.date_ = date_before;
    return rc;
}
