// The optimisation analysis's scenario values, means and covariance, and the four measures of a
// portfolio of decision cells: return, standard deviation, value at risk and expected shortfall.
#include <cmath>
#include <cstring>

#include "common/statistics/tail_index.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/output/aggregation.h"
#include "host/missing.h"

double opt_scenario_base(uint8_t flags, double current_value, double own_value, double second_value) {
    if (flags & kOptBaseIsCurrentValue) return current_value;
    if (!(flags & kOptBaseIsSecondValue)) return own_value;
    return second_value;
}

double opt_scenario_value(double value, double base, uint8_t flags, int32_t value_mode) {
    const uint8_t both = kOptBaseIsCurrentValue | kOptBaseIsSecondValue;
    if ((flags & both) == both) value_mode = 1;
    if (value_mode == 2) return value;
    if (qor::is_missing(value) || qor::is_missing(base) || !(std::fabs(base) > kOptTinyBase)) return qor::missing();
    // Dividing by the signed base: a cell of negative value (a liability, a short desk) has a
    // negative weight b / total, so that weight times r is the cell's v over the total, and the
    // weighted scenario values add up to the book's change over the book's value.
    if (!(flags & kOptBaseIsSecondValue)) return value / base;
    return (base - value) / base;
}

void opt_scenarios_over_book(RSKOPTINFO* info, int32_t n, int32_t draws, double total, int32_t value_mode) {
    if (value_mode == 2 || qor::is_missing(total) || !(total < 0.0)) return;
    const int64_t count = static_cast<int64_t>(draws) * n;
    for (int64_t i = 0; i < count; ++i)
        if (!qor::is_missing(info->scenarios[i])) info->scenarios[i] = -info->scenarios[i];
}

int32_t opt_scenario_means(RSKOPTINFO* info, int32_t n, int32_t draws) {
    int32_t valid = 0;
    for (int32_t c = 0; c < n; ++c) info->means[c] = 0.0;
    for (int32_t s = 0; s < draws; ++s) {
        if (info->excluded[s]) continue;
        ++valid;
        const double* row = info->scenarios + static_cast<int64_t>(s) * n;
        for (int32_t c = 0; c < n; ++c) info->means[c] += row[c];
    }
    info->valid = valid;
    for (int32_t c = 0; c < n; ++c) info->means[c] = valid > 0 ? info->means[c] / valid : qor::missing();
    return valid;
}

int getcovmat(RSKCON* con, RSKOPTRES* res, const RSKOPTINFO* info) {
    const int64_t n = res->n;
    const int64_t packed = n * (n + 1) / 2;
    if (res->covariance == nullptr) {
        res->covariance = static_cast<double*>(
            rskgrp_alloc(con, static_cast<size_t>(packed) * sizeof(double), "optimization covariance matrix", 0));
        if (res->covariance == nullptr) return 1;
    }
    double* deviation =
        static_cast<double*>(rskgrp_alloc(con, static_cast<size_t>(n) * sizeof(double), "optimization data vector", 0));
    if (deviation == nullptr) return 1;
    double* s = res->covariance;
    for (int64_t k = 0; k < packed; ++k) s[k] = 0.0;
    for (int32_t d = 0; d < res->draws; ++d) {
        if (info->excluded[d]) continue;
        const double* row = info->scenarios + static_cast<int64_t>(d) * n;
        for (int64_t c = 0; c < n; ++c) deviation[c] = row[c] - info->means[c];
        // Rank-one update of the lower triangle; a cell at its mean adds nothing to its row.
        for (int64_t i = 0; i < n; ++i) {
            if (deviation[i] == 0.0) continue;
            double* lower_row = s + i * (i + 1) / 2;
            for (int64_t j = 0; j <= i; ++j) lower_row[j] += deviation[i] * deviation[j];
        }
    }
    const double divisor = info->valid > 0 ? static_cast<double>(info->valid) : 1.0;
    for (int64_t k = 0; k < packed; ++k) s[k] /= divisor;
    rskgrp_free(con, deviation, static_cast<size_t>(n) * sizeof(double));
    return 0;
}

double opt_measure_return(const RSKOPTINFO* info, int32_t n, const double* x) {
    double sum = 0.0;
    for (int32_t c = 0; c < n; ++c) sum += x[c] * info->means[c];
    return sum;
}

double opt_measure_std(const double* covariance, int32_t n, const double* x) {
    double variance = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const double* row = covariance + i * (i + 1) / 2;
        for (int64_t j = 0; j < i; ++j) variance += 2.0 * x[i] * x[j] * row[j];
        variance += x[i] * x[i] * row[i];
    }
    return std::sqrt(std::fmax(variance, 0.0));
}

namespace {

// The portfolio values of the valid draws into res->work, sorted ascending; their count.
int32_t sorted_portfolio_values(RSKOPTRES* res, const RSKOPTINFO* info, const double* x) {
    if (res->work == nullptr) return 0;
    const int32_t n = res->n;
    int32_t count = 0;
    for (int32_t s = 0; s < res->draws && count < res->work_length; ++s) {
        if (info->excluded[s]) continue;
        const double* row = info->scenarios + static_cast<int64_t>(s) * n;
        double value = 0.0;
        for (int32_t c = 0; c < n; ++c) value += x[c] * row[c];
        res->work[count++] = value;
    }
    dshell(res->work, count);
    return count;
}

}  // namespace

double opt_portfolio_quantile(RSKOPTRES* res, const RSKOPTINFO* info, const double* x) {
    const int32_t count = sorted_portfolio_values(res, info, x);
    if (count < 1) return qor::missing();
    double lower = 0.0, upper = 0.0;
    const double w = zunifct(res->pctldef, count, res->alpha, &lower, &upper);
    // The order statistics are bounded by the valid draws, whatever the tail probability.
    int32_t i = static_cast<int32_t>(lower), j = static_cast<int32_t>(upper);
    if (i < 0) i = 0;
    if (i > count - 1) i = count - 1;
    if (j < 0) j = 0;
    double a = 0.0, b = 0.0;
    get_order_stat(res->work, count, i, j, &a, &b);
    return get_quantile(w, a, b);
}

double opt_measure_var(RSKOPTRES* res, const RSKOPTINFO* info, const double* x) {
    const double q = opt_portfolio_quantile(res, info, x);
    return qor::is_missing(q) ? q : -q;
}

double opt_measure_es(RSKOPTRES* res, const RSKOPTINFO* info, const double* x) {
    const int32_t count = sorted_portfolio_values(res, info, x);
    const double alpha = res->alpha;
    if (count < 1 || !(alpha > 0.0) || alpha > 1.0) return qor::missing();
    // The programme's optimum for fixed weights: the mean loss over the alpha N worst draws, the
    // draw at the border counted with the fraction of alpha N that reaches it.
    const double tail = alpha * count;
    double whole = std::floor(tail);
    if (tail - whole > 1.0 - 1e-9) whole += 1.0;   // alpha N integer up to rounding
    const double fraction = tail - whole > 1e-9 ? tail - whole : 0.0;
    const int32_t full = static_cast<int32_t>(whole);
    double sum = 0.0;
    for (int32_t k = 0; k < full && k < count; ++k) sum += res->work[k];
    if (fraction > 0.0 && full < count) sum += fraction * res->work[full];
    return -sum / tail;
}

void opt_current_measures(RSKOPTRES* res, const RSKOPTINFO* info, RSKOPTRESULT* result) {
    const double* w = res->weights;
    const int32_t n = res->n;
    double* objective = &result->current_objective;
    double* constraint = &result->current_constraint;
    switch (res->problem) {
        case 1:
            *objective = opt_measure_return(info, n, w);
            *constraint = opt_measure_std(res->covariance, n, w);
            break;
        case 2:
            *objective = opt_measure_std(res->covariance, n, w);
            *constraint = opt_measure_return(info, n, w);
            break;
        case 3:
            *objective = opt_measure_return(info, n, w);
            *constraint = opt_measure_var(res, info, w);
            break;
        case 4:
            *objective = opt_measure_var(res, info, w);
            *constraint = opt_measure_return(info, n, w);
            break;
        case 5:
            *objective = opt_measure_return(info, n, w);
            *constraint = opt_measure_es(res, info, w);
            break;
        case 6:
            *objective = opt_measure_es(res, info, w);
            *constraint = opt_measure_return(info, n, w);
            break;
        default:
            *objective = *constraint = qor::missing();
            break;
    }
}
