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
bool weights_part(const RSKOPTRES& res, const RSKOPTINFO* info, double unit, Programme* p) {
    const int32_t n = res.n;
    for (int32_t c = 0; c < n; ++c) {
        double lower = 0.0, upper = 0.0;
        rsaport_cell_bounds(res.constraints, c, false, &lower, &upper);
        p->cost.push_back(-info->means[c] / unit);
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

// A draw that can lose more than the limit: its scenario values, the most it can lose beyond the
// limit (its big M), whether it is kept at every mix within the limit, and the draws known to lose
// at least as much as it at every mix (indexes into the draws' list).
struct Draw {
    int32_t index;   // its place in the scaled rows' buffer
    const double* r;
    double big;
    uint8_t hard;
    std::vector<int32_t> above;
};

// Of the draws known to outlose a draw, the most tied to it by a row z(other) >= z(s): a few
// suffice to cut the relaxation's mixes that free a draw and keep a worse one, and the closest
// (of the least big M above its own) tie it best.
constexpr size_t kMostAbove = 8;
// The pairs of draws compared for dominance are counted: beyond this many the comparison stops
// (the programme stays exact, only looser), so that its time is bounded by the draws' count.
constexpr int64_t kMostPairs = 4000000;

// Draw a loses at least as much as draw b at every mix within the bounds and the budget when the
// most b can lose beyond a over them, the largest loss of r(b) - r(a), is not above 0 (the LINCON=
// rows left out, which only makes the test stricter). Then a draw that K others outlose is never
// free: were it to lose more than the limit, K + 1 draws would, and its row holds alone; and a
// free draw frees every draw that outloses it, so z(a) >= z(b) keeps an optimum (the draws that
// lose more than the limit freed). Duplicate draws outlose each other and so are freed together.
void leave_dominated(std::vector<Draw>* draws, const Programme& p, int32_t n, int32_t free_count, const double* start) {
    const size_t count = draws->size();
    if (count < 2) return;
    // Worst first: a draw can outlose another only when its largest loss is at least the other's.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return (*draws)[a].big > (*draws)[b].big; });
    // Each draw's loss at the search's mix, a quick proof that one does not outlose another.
    std::vector<double> at_start(count, 0.0);
    if (start != nullptr)
        for (size_t d = 0; d < count; ++d)
            for (int32_t c = 0; c < n; ++c) at_start[d] -= (*draws)[d].r[c] * start[c];
    std::vector<double> difference(static_cast<size_t>(n));
    std::vector<int32_t> outlosing(count, 0);
    int64_t pairs = 0;
    const double tolerance = 1e-12;
    for (size_t i = 1; i < count && pairs < kMostPairs; ++i) {
        Draw& b = (*draws)[order[i]];
        for (size_t k = i; k-- > 0 && pairs < kMostPairs;) {
            const size_t ai = order[k];
            const Draw& a = (*draws)[ai];
            if (start != nullptr && at_start[ai] < at_start[order[i]] - tolerance) continue;
            ++pairs;
            for (int32_t c = 0; c < n; ++c) difference[static_cast<size_t>(c)] = b.r[c] - a.r[c];
            if (largest_loss(difference.data(), p, n) > 0.0) continue;
            ++outlosing[order[i]];
            if (b.above.size() < kMostAbove) b.above.push_back(static_cast<int32_t>(ai));
        }
    }
    for (size_t d = 0; d < count; ++d)
        if (outlosing[d] >= free_count) (*draws)[d].hard = 1;
}

}  // namespace

int32_t opt_var_limit_exact(const RSKOPTRES& res, const RSKOPTINFO* info, double unit, double limit_given,
                            int32_t free_count, const double* start, int64_t nodes, double* weights, double* bound,
                            int64_t* nodes_used) {
    *bound = qor::missing();
    *nodes_used = nodes;
    Programme p;
    if (!(unit > 0.0)) unit = 1.0;
    if (!weights_part(res, info, unit, &p)) return RSKOPT_EXACT_NO_BOUNDS;
    const int32_t n = res.n;
    // Every number in the programme's unit, as the linear programmes have them: a book in a
    // currency gives the programme of its returns.
    const double limit = limit_given / unit;
    std::vector<double> scaled;
    scaled.reserve(static_cast<size_t>(info->valid) * static_cast<size_t>(n));
    // The draws that can lose more than the limit, with the most each can lose beyond it.
    std::vector<Draw> draws;
    for (int32_t s = 0; s < res.draws; ++s) {
        if (info->excluded[s] != 0) continue;
        const double* given = info->scenarios + static_cast<int64_t>(s) * n;
        const size_t at = scaled.size();
        for (int32_t c = 0; c < n; ++c) scaled.push_back(given[c] / unit);
        const double most = largest_loss(scaled.data() + at, p, n);
        if (!(most > limit)) {
            scaled.resize(at);
            continue;
        }
        draws.push_back(Draw{s, nullptr, most - limit + kLossMargin * (std::fabs(most) + std::fabs(limit)), 0, {}});
        draws.back().index = static_cast<int32_t>(at);
    }
    // The rows' places, now that the buffer no longer moves.
    for (Draw& d : draws) d.r = scaled.data() + d.index;
    for (const Draw& d : draws)
        if (d.big > kVarLimitWideLoss * std::fmax(std::fabs(limit), 1e-4)) return RSKOPT_EXACT_TOO_WIDE;
    leave_dominated(&draws, p, n, free_count, start);
    // Rows per draw: a draw that K others always outlose is kept whatever the mix (its row holds
    // alone); the others get a whole column z(s) and the row divided by M(s), so that every row
    // and every z(s) is of size 1 whatever the currency's unit.
    std::vector<int32_t> column_of(draws.size(), -1);
    int32_t whole_count = 0;
    for (size_t d = 0; d < draws.size(); ++d) {
        const Draw& draw = draws[d];
        if (draw.hard) {
            double size = 0.0;
            for (int32_t c = 0; c < n; ++c) size = std::fmax(size, std::fabs(draw.r[c]));
            if (!(size > 0.0)) size = 1.0;
            for (int32_t c = 0; c < n; ++c)
                if (draw.r[c] != 0.0) p.add(c, draw.r[c] / size);
            p.close_row(-limit / size, HUGE_VAL);
            continue;
        }
        column_of[d] = n + whole_count++;
        for (int32_t c = 0; c < n; ++c)
            if (draw.r[c] != 0.0) p.add(c, draw.r[c] / draw.big);
        p.add(column_of[d], 1.0);
        p.close_row(-limit / draw.big, HUGE_VAL);
        p.cost.push_back(0.0);
        p.lower.push_back(0.0);
        p.upper.push_back(1.0);
        p.whole.push_back(1);
    }
    // A draw that another always outloses is free only where that one is: z(other) >= z(s).
    for (size_t d = 0; d < draws.size(); ++d) {
        if (column_of[d] < 0) continue;
        for (int32_t a : draws[d].above) {
            if (column_of[static_cast<size_t>(a)] < 0) continue;
            p.add(column_of[static_cast<size_t>(a)], 1.0);
            p.add(column_of[d], -1.0);
            p.close_row(0.0, HUGE_VAL);
        }
    }
    if (whole_count > 0) {
        for (size_t d = 0; d < draws.size(); ++d)
            if (column_of[d] >= 0) p.add(column_of[d], 1.0);
        p.close_row(-HUGE_VAL, static_cast<double>(free_count));
    }

    // Too many draws to search: the programme with every z(s) free in [0, 1] bounds the return.
    if (static_cast<size_t>(whole_count) > kVarLimitExactDraws) {
        std::fill(p.whole.begin(), p.whole.end(), 0);
        std::vector<double> relaxed(p.cost.size());
        const qor_mip_problem problem = p.problem(0, nullptr);
        qor_mip_result result{};
        result.point = relaxed.data();
        if (xlpmip(&problem, &result) == 0 && result.status == QOR_MIP_OPTIMAL) *bound = -result.objective * unit;
        else if (result.status == QOR_MIP_INFEASIBLE) return RSKOPT_EXACT_INFEASIBLE;
        return RSKOPT_EXACT_TOO_LARGE;
    }

    // The search's mix as the first incumbent: its draws that lose more than the limit are free
    // (at most K of them, since its value at risk is within the limit), and with them every draw
    // that always loses more than a free one. Where that leaves more than K free or breaks a
    // kept row, the mix is no incumbent of this programme and the search starts without one.
    std::vector<double> point(p.cost.size()), first;
    if (start != nullptr) {
        first.assign(p.cost.size(), 0.0);
        std::copy(start, start + n, first.begin());
        int32_t freed = 0;
        bool fits = true;
        for (size_t d = 0; d < draws.size(); ++d) {
            double loss = 0.0;
            for (int32_t c = 0; c < n; ++c) loss -= draws[d].r[c] * start[c];
            if (!(loss > limit)) continue;
            if (column_of[d] < 0) {
                fits = false;
                continue;
            }
            first[static_cast<size_t>(column_of[d])] = 1.0;
            for (int32_t a : draws[d].above)
                if (column_of[static_cast<size_t>(a)] >= 0) first[static_cast<size_t>(column_of[static_cast<size_t>(a)])] = 1.0;
        }
        for (int32_t j = n; j < static_cast<int32_t>(first.size()); ++j) freed += first[static_cast<size_t>(j)] > 0.5;
        if (!fits || freed > free_count) first.clear();
    }
    // The nodes within the effort a limit may spend, by the size of a node's programme.
    const int64_t size = static_cast<int64_t>(p.cost.size()) + static_cast<int64_t>(draws.size());
    nodes = std::min(nodes, std::max(kVarLimitExactLeastNodes, kVarLimitExactEffort / std::max<int64_t>(size, 1)));
    *nodes_used = nodes;
    const qor_mip_problem problem = p.problem(nodes, first.empty() ? nullptr : first.data());
    qor_mip_result result{};
    result.point = point.data();
    if (xlpmip(&problem, &result) != 0) return RSKOPT_EXACT_FAILED;
    switch (result.status) {
        case QOR_MIP_OPTIMAL:
        case QOR_MIP_STOPPED:
            std::copy(point.begin(), point.begin() + n, weights);
            *bound = -result.bound * unit;
            return result.status == QOR_MIP_OPTIMAL ? RSKOPT_EXACT_OPTIMAL : RSKOPT_EXACT_STOPPED;
        case QOR_MIP_INFEASIBLE: return RSKOPT_EXACT_INFEASIBLE;
        case QOR_MIP_NO_POINT: return RSKOPT_EXACT_NO_POINT;
        default: return RSKOPT_EXACT_FAILED;
    }
}

double opt_largest_return_bound(const RSKOPTRES& res, const RSKOPTINFO* info, double unit) {
    Programme p;
    if (!(unit > 0.0)) unit = 1.0;
    weights_part(res, info, unit, &p);
    std::vector<double> point(p.cost.size());
    const qor_mip_problem problem = p.problem(0, nullptr);
    qor_mip_result result{};
    result.point = point.data();
    if (xlpmip(&problem, &result) != 0 || result.status != QOR_MIP_OPTIMAL) return qor::missing();
    return -result.objective * unit;
}
