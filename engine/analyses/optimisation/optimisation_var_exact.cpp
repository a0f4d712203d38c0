// The exact form of the largest return at a value-at-risk limit t: a mixed-integer programme over
// the weights and one whole column z(s) in {0, 1} per valid draw, handed to the host's branch and
// bound (host/mixed_integer.h). The value at risk of weights stays within t as long as every draw
// but K loses at most t (K the draws the quantile does not read, as the search counts them), so
//
//   maximise mu x  subject to  r(s) x + M(s) z(s) >= -t  for every valid draw s,
//                              sum z(s) <= K,  the budget, the LINCON= rows and the bounds,
//
// z(s) = 1 leaving draw s free. M(s) is the most draw s can lose beyond t over the bounds and the
// budget, so a free draw's row holds at every mix; it exists only where every bound is finite (a
// cell without one has no largest loss), and a draw that cannot lose more than t has no row.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/analyses/optimisation/optimisation_lp.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "host/missing.h"
#include "host/mixed_integer.h"

namespace {

// A largest loss is raised by this much (relative) before it becomes M(s): a larger M only
// loosens the free row, a smaller one could cut off a mix by rounding.
constexpr double kLossMargin = 1e-9;

// The programme row by row, as the host's service reads it.
struct Programme {
    std::vector<double> cost, lower, upper, row_lower, row_upper, value;
    std::vector<uint8_t> whole;
    std::vector<int64_t> row_start{0};
    std::vector<int32_t> column;

    void add(int32_t j, double coefficient) {
        column.push_back(j);
        value.push_back(coefficient);
    }
    void close_row(double low, double high) {
        row_lower.push_back(low);
        row_upper.push_back(high);
        row_start.push_back(static_cast<int64_t>(value.size()));
    }
    qor_mip_problem problem(int64_t nodes, const double* start) const {
        return qor_mip_problem{static_cast<int32_t>(cost.size()), static_cast<int32_t>(row_lower.size()),
                               cost.data(), lower.data(), upper.data(), whole.data(), row_start.data(),
                               column.data(), value.data(), row_lower.data(), row_upper.data(), nodes, start};
    }
};

// The weights' columns (cost -mu, the bounds the linear programmes use), the budget and the
// LINCON= rows. False when a bound is none.
bool weights_part(const RSKOPTRES& res, const RSKOPTINFO* info, Programme* p) {
    const int32_t n = res.n;
    for (int32_t c = 0; c < n; ++c) {
        double lower = 0.0, upper = 0.0;
        rsaport_cell_bounds(res.constraints, c, false, &lower, &upper);
        p->cost.push_back(-info->means[c]);
        p->lower.push_back(lower);
        p->upper.push_back(upper);
        p->whole.push_back(0);
    }
    for (int32_t c = 0; c < n; ++c) p->add(c, 1.0);
    p->close_row(1.0, 1.0);
    const RSKOPTCONS& cons = res.constraints;
    for (int32_t row = 0; row < cons.count; ++row) {
        for (int32_t e = 0; e < cons.coefficients; ++e)
            if (cons.coefficient_row[e] == row) p->add(cons.coefficient_cell[e], cons.coefficient_value[e]);
        const double rhs = cons.rhs[row];
        const uint8_t type = cons.type[row];
        p->close_row(type == RSKOPT_CON_LE ? -HUGE_VAL : rhs, type == RSKOPT_CON_GE ? HUGE_VAL : rhs);
    }
    for (int32_t c = 0; c < n; ++c)
        if (!std::isfinite(p->lower[static_cast<size_t>(c)]) || !std::isfinite(p->upper[static_cast<size_t>(c)]))
            return false;
    return true;
}

// The most a draw of scenario values `r` can lose over the bounds and the budget: every weight at
// its lower bound, the rest of the budget to the cells that lose most first. Where the bounds
// cannot hold the budget, the most over the bounds alone.
double largest_loss(const double* r, const Programme& p, int32_t n) {
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [r](int32_t a, int32_t b) { return -r[a] > -r[b]; });
    double loss = 0.0, left = 1.0, box = 0.0;
    for (int32_t c = 0; c < n; ++c) {
        const size_t j = static_cast<size_t>(c);
        loss += -r[c] * p.lower[j];
        left -= p.lower[j];
        box += std::fmax(-r[c] * p.lower[j], -r[c] * p.upper[j]);
    }
    for (int32_t c : order) {
        if (left <= 0.0) break;
        const size_t j = static_cast<size_t>(c);
        const double room = std::fmin(p.upper[j] - p.lower[j], left);
        loss += -r[c] * room;
        left -= room;
    }
    return std::fabs(left) <= 1e-12 ? loss : box;
}

}  // namespace

int32_t opt_var_limit_exact(const RSKOPTRES& res, const RSKOPTINFO* info, double limit, int32_t free_count,
                            const double* start, int64_t nodes, double* weights, double* bound) {
    *bound = qor::missing();
    Programme p;
    if (!weights_part(res, info, &p)) return RSKOPT_EXACT_NO_BOUNDS;
    const int32_t n = res.n;
    // One whole column and one row per draw that can lose more than the limit.
    std::vector<int32_t> draw_of_column;
    std::vector<double> largest;
    for (int32_t s = 0; s < res.draws; ++s) {
        if (info->excluded[s] != 0) continue;
        const double* r = info->scenarios + static_cast<int64_t>(s) * n;
        const double most = largest_loss(r, p, n);
        if (!(most > limit)) continue;
        draw_of_column.push_back(s);
        largest.push_back(most - limit + kLossMargin * (std::fabs(most) + std::fabs(limit)));
    }
    for (size_t d = 0; d < draw_of_column.size(); ++d) {
        const double* r = info->scenarios + static_cast<int64_t>(draw_of_column[d]) * n;
        for (int32_t c = 0; c < n; ++c)
            if (r[c] != 0.0) p.add(c, r[c]);
        p.add(n + static_cast<int32_t>(d), largest[d]);
        p.close_row(-limit, HUGE_VAL);
        p.cost.push_back(0.0);
        p.lower.push_back(0.0);
        p.upper.push_back(1.0);
        p.whole.push_back(1);
    }
    for (size_t d = 0; d < draw_of_column.size(); ++d) p.add(n + static_cast<int32_t>(d), 1.0);
    p.close_row(-HUGE_VAL, static_cast<double>(free_count));

    // Too many draws to search: the programme with every z(s) free in [0, 1] bounds the return.
    if (draw_of_column.size() > kVarLimitExactDraws) {
        std::fill(p.whole.begin(), p.whole.end(), 0);
        std::vector<double> relaxed(p.cost.size());
        const qor_mip_problem problem = p.problem(0, nullptr);
        qor_mip_result result{};
        result.point = relaxed.data();
        if (xlpmip(&problem, &result) == 0 && result.status == QOR_MIP_OPTIMAL) *bound = -result.objective;
        return RSKOPT_EXACT_TOO_LARGE;
    }

    // The search's mix as the first incumbent: its draws that lose more than the limit are free
    // (at most K of them, the worst first, since its value at risk is within the limit's slack).
    std::vector<double> point(p.cost.size()), first;
    if (start != nullptr) {
        first.assign(p.cost.size(), 0.0);
        std::copy(start, start + n, first.begin());
        std::vector<std::pair<double, size_t>> losses;
        for (size_t d = 0; d < draw_of_column.size(); ++d) {
            const double* r = info->scenarios + static_cast<int64_t>(draw_of_column[d]) * n;
            double loss = 0.0;
            for (int32_t c = 0; c < n; ++c) loss -= r[c] * start[c];
            if (loss > limit) losses.emplace_back(loss, d);
        }
        std::sort(losses.begin(), losses.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < losses.size() && i < static_cast<size_t>(free_count); ++i)
            first[static_cast<size_t>(n) + losses[i].second] = 1.0;
    }
    const qor_mip_problem problem = p.problem(nodes, start != nullptr ? first.data() : nullptr);
    qor_mip_result result{};
    result.point = point.data();
    if (xlpmip(&problem, &result) != 0) return RSKOPT_EXACT_FAILED;
    switch (result.status) {
        case QOR_MIP_OPTIMAL:
        case QOR_MIP_STOPPED:
            std::copy(point.begin(), point.begin() + n, weights);
            *bound = -result.bound;
            return result.status == QOR_MIP_OPTIMAL ? RSKOPT_EXACT_OPTIMAL : RSKOPT_EXACT_STOPPED;
        case QOR_MIP_INFEASIBLE: return RSKOPT_EXACT_INFEASIBLE;
        case QOR_MIP_NO_POINT: return RSKOPT_EXACT_NO_POINT;
        default: return RSKOPT_EXACT_FAILED;
    }
}

double opt_largest_return_bound(const RSKOPTRES& res, const RSKOPTINFO* info) {
    Programme p;
    weights_part(res, info, &p);
    std::vector<double> point(p.cost.size());
    const qor_mip_problem problem = p.problem(0, nullptr);
    qor_mip_result result{};
    result.point = point.data();
    if (xlpmip(&problem, &result) != 0 || result.status != QOR_MIP_OPTIMAL) return qor::missing();
    return -result.objective;
}
