// The largest return at a value-at-risk limit t, by linear programmes and, where every bound is
// finite, an exact search. The value at risk of weights is minus a quantile of their portfolio
// values, read from the order statistics at and after the K-th smallest (K from the percentile
// definition, alpha and the valid draws): it stays within t as long as every draw but K loses at
// most t. For a fixed set of K draws left free, the largest return with the loss of every other
// draw within t is a linear programme (the threshold column "VAR" at most t, one row per kept
// draw). The local search starts from a mix that meets the limit, leaves free the K worst draws of
// its best mix so far and solves again while the return grows: each programme holds the mix before
// it, so the return never falls and every mix kept meets the limit.
//
// The start is the largest return at an expected-shortfall limit of t: the shortfall is the mean
// loss beyond the value at risk, so its mix meets the value-at-risk limit. Where no mix has a
// shortfall that low, the start is the least-shortfall mix; when its value at risk is above t, the
// least threshold over the kept draws is sought the same way (from its K worst draws) until it
// reaches t.
//
// The local search is only local (the value at risk is not convex in the weights). The exact
// search (optimisation_var_exact.cpp: which K draws are free is a whole choice per draw) then
// starts from its mix, so it never answers worse; its weights are taken through the return's
// programme over their own kept draws, and every mix written is measured by the quantile rule on
// the run's draws. Where it stops at its node limit, or a cell has no bound so that it cannot be
// written, the answer is the best found and the log says how far from a bound it may lie.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "common/statistics/tail_index.h"
#include "engine/analyses/optimisation/optimisation_lp.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "host/missing.h"

namespace {

// The programmes meet their rows to 1e-9 (PROC LINPROG's tolerances): a mix whose value at risk
// exceeds the limit by no more than that meets it.
constexpr double kLimitSlack = 1e-9;
// Rounds of either phase; each holds one programme.
constexpr int kMaxRounds = 50;
// A return that grows by no more than this (relative) ends the search.
constexpr double kLeastGain = 1e-12;
// A return this close (relative) to the bound proved is the optimum: the branch and bound proves
// to 1e-6, and the weights written pass through the zero rule.
constexpr double kProvedGap = 1e-5;

// The number of the smallest portfolio values the quantile does not read: the order statistic it
// reads first, 0-based, of the N valid draws. *one_read says whether it reads that one alone
// (else it weighs it with the next, and keeping both within the limit is more than the limit asks).
int32_t free_draws(const RSKOPTRES& res, int32_t valid, bool* one_read) {
    double lower = 0.0, upper = 0.0;
    const double w = zunifct(res.pctldef, valid, res.alpha, &lower, &upper);
    int32_t i = static_cast<int32_t>(lower), j = static_cast<int32_t>(upper);
    i = std::clamp(i, 0, valid - 1);
    if (j < 0 || j >= valid) j = i;
    // The quantile is (1 - w) v[i] + w v[j]: the values before the first one weighed are free.
    *one_read = w >= 1.0 || w <= 0.0 || i == j;
    if (w >= 1.0) return j;
    if (w <= 0.0) return i;
    return std::min(i, j);
}

// The weights of the programme just read, with the engine's zero rule applied, into x.
void solution_weights(const RSKOPTRUN* opt, std::vector<double>& x) {
    for (size_t c = 0; c < x.size(); ++c) {
        const double v = opt->lp_solution[c + 1];
        x[c] = std::fabs(v) < kOptZeroWeight ? 0.0 : v;
    }
}

// Marks in opt->lp_dropped the `count` valid draws of least portfolio value under x (ties in
// draw order). Whether the set changed.
bool leave_worst_free(RSKOPTRUN* opt, const RSKOPTINFO* info, const std::vector<double>& x, int32_t count) {
    const RSKOPTRES& res = opt->res;
    const int32_t n = res.n;
    // In the programmes' unit, so that near ties order as they do for the book's returns.
    const double unit = opt->lp_unit > 0.0 ? opt->lp_unit : 1.0;
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(info->valid));
    for (int32_t s = 0; s < res.draws; ++s) {
        if (info->excluded[s] != 0) continue;
        const double* row = info->scenarios + static_cast<int64_t>(s) * n;
        double p = 0.0;
        for (int32_t c = 0; c < n; ++c) p += x[static_cast<size_t>(c)] * (row[c] / unit);
        opt->lp_portfolio[s] = p;
        order.push_back(s);
    }
    const auto before = [opt](int32_t a, int32_t b) {
        return opt->lp_portfolio[a] < opt->lp_portfolio[b] || (opt->lp_portfolio[a] == opt->lp_portfolio[b] && a < b);
    };
    const size_t k = std::min(order.size(), static_cast<size_t>(std::max(count, 0)));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(), before);
    std::vector<uint8_t> dropped(static_cast<size_t>(res.draws), 0);
    for (size_t i = 0; i < k; ++i) dropped[static_cast<size_t>(order[i])] = 1;
    const bool changed = std::memcmp(dropped.data(), opt->lp_dropped, dropped.size()) != 0;
    std::memcpy(opt->lp_dropped, dropped.data(), dropped.size());
    return changed;
}

// One programme of the given form; on success its weights (zero rule applied) in x.
bool solve_form(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k, int32_t form, std::vector<double>& x,
                int* written) {
    opt->lp_form = form;
    const int rc = rsaport_lp_pass(con, opt, g, h, rsaport_results(opt, g, h), k, written);
    opt->lp_form = RSKOPT_LP_FORM_OWN;
    if (rc != 0) return false;
    solution_weights(opt, x);
    return true;
}

}  // namespace

int rsaport_var_limit_solve(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k) {
    RSKOPTRES& res = opt->res;
    RSKOPTINFO* info = rsaport_info(opt, g, h);
    RSKOPTRESULT* result = rsaport_results(opt, g, h);
    const size_t n = static_cast<size_t>(res.n);
    const double limit = result->targets[k];
    // The slack and the least gain are of the programmes' unit, so that a book in a currency is
    // searched as its returns are.
    const double unit = opt_programme_unit(opt);
    const double within = limit + kLimitSlack * std::fmax(unit, std::fabs(limit));
    bool one_read = true;
    const int32_t free_count = free_draws(res, info->valid, &one_read);
    std::vector<double> x(n), best(n);
    bool found = false;
    int written = 1;
    opt->lp_least_var = qor::missing();
    opt->lp_unproved = 0;
    opt->lp_return_bound = qor::missing();
    std::memset(opt->lp_dropped, 0, static_cast<size_t>(res.draws));

    // The start: the largest return at a shortfall limit of t; where no mix has a shortfall that
    // low, the least-shortfall mix.
    if (solve_form(con, opt, g, h, k, RSKOPT_LP_FORM_SHORTFALL_LIMIT, x, &written)) {
        found = opt_measure_var(&res, info, x.data()) <= within;
    } else if (written && opt->lp_status == RSKOPT_LP_INFEASIBLE &&
               solve_form(con, opt, g, h, k, RSKOPT_LP_FORM_LEAST_SHORTFALL, x, &written)) {
        found = opt_measure_var(&res, info, x.data()) <= within;
    }
    if (!written) return 1;
    if (found) best = x;
    double least = qor::missing();
    // Else the least threshold over the kept draws, from that mix (or the current one).
    if (!found) {
        std::vector<double> from(n);
        if (opt->lp_status == RSKOPT_LP_SOLVED) from = x;
        else std::copy(res.weights, res.weights + n, from.begin());
        if (opt->lp_status == RSKOPT_LP_SOLVED) least = opt_measure_var(&res, info, x.data());
        for (int round = 0; round < kMaxRounds && !found; ++round) {
            if (!leave_worst_free(opt, info, from, free_count) && round > 0) break;
            if (!solve_form(con, opt, g, h, k, RSKOPT_LP_FORM_KEPT_THRESHOLD, x, &written)) break;
            const double var = opt_measure_var(&res, info, x.data());
            if (var <= within) {
                best = x;
                found = true;
            } else if (qor::is_missing(least) || var < least) {
                least = var;
                from = x;
            } else {
                break;
            }
        }
        if (!written) return 1;
    }
    const int32_t search_status = opt->lp_status;
    double best_return = found ? opt_measure_return(info, res.n, best.data()) : 0.0;

    // The exact search, from the local search's mix; its weights through the return's programme
    // over their own kept draws (the programme's tolerances are the engine's, the branch and
    // bound's are looser), kept when they meet the limit and return more.
    std::vector<double> exact(n);
    double bound = qor::missing();
    const int32_t outcome =
        opt_var_limit_exact(res, info, unit, limit, free_count, found ? best.data() : nullptr, kVarLimitExactNodes,
                            exact.data(), &bound, &opt->lp_nodes);
    if (outcome == RSKOPT_EXACT_OPTIMAL || outcome == RSKOPT_EXACT_STOPPED) {
        for (double& v : exact)
            if (std::fabs(v) < kOptZeroWeight) v = 0.0;
        const auto take = [&](const std::vector<double>& mix) {
            if (!(opt_measure_var(&res, info, mix.data()) <= within)) return;
            const double r = opt_measure_return(info, res.n, mix.data());
            if (found && !(r > best_return)) return;
            best = mix;
            best_return = r;
            found = true;
        };
        take(exact);
        leave_worst_free(opt, info, exact, free_count);
        if (solve_form(con, opt, g, h, k, RSKOPT_LP_FORM_KEPT_RETURN, x, &written)) take(x);
        if (!written) return 1;
    }
    if (!found) {
        opt->lp_least_var = least;
        // A programme that failed says why; else every one solved and the limit was not met (the
        // exact search proving that no mix meets it).
        opt->lp_status = search_status;
        if (opt->lp_status == RSKOPT_LP_SOLVED)
            opt->lp_status = outcome == RSKOPT_EXACT_INFEASIBLE && one_read ? RSKOPT_LP_LIMIT_OUT_OF_REACH
                                                                            : RSKOPT_LP_LIMIT_NOT_MET;
        for (size_t c = 0; c <= n; ++c) opt->lp_solution[c] = qor::missing();
        result->objective[k] = result->constraint[k] = qor::missing();
        return 0;
    }
    // The return grows while the programme over the best mix's kept draws improves it.
    for (int round = 0; round < kMaxRounds; ++round) {
        if (!leave_worst_free(opt, info, best, free_count) && round > 0) break;
        if (!solve_form(con, opt, g, h, k, RSKOPT_LP_FORM_KEPT_RETURN, x, &written)) break;
        const double gain = opt_measure_return(info, res.n, x.data()) - best_return;
        if (!(gain > kLeastGain * std::fmax(unit, std::fabs(best_return))) ||
            !(opt_measure_var(&res, info, x.data()) <= within))
            break;
        best = x;
        best_return += gain;
    }
    if (!written) return 1;
    // The least bound of the return known: the branch and bound's; where it did not end with one,
    // or the quantile weighs two order statistics (its programme, both within the limit, is then
    // stricter than the limit), the largest return without a limit. An answer that reaches it is
    // proved; else it is not, because the exact search stopped, could not be written, failed, or
    // solved the stricter programme.
    const bool exact_bound = one_read && !qor::is_missing(bound) &&
                             (outcome == RSKOPT_EXACT_OPTIMAL || outcome == RSKOPT_EXACT_STOPPED ||
                              outcome == RSKOPT_EXACT_TOO_LARGE);
    if (!exact_bound) bound = opt_largest_return_bound(res, info, unit);
    const bool proved = !qor::is_missing(bound) && bound - best_return <= kProvedGap * std::fabs(bound);
    opt->lp_unproved = proved                                                           ? 0
                       : outcome == RSKOPT_EXACT_NO_BOUNDS                              ? 2
                       : outcome == RSKOPT_EXACT_TOO_LARGE                              ? 5
                       : outcome == RSKOPT_EXACT_TOO_WIDE                               ? 6
                       : !one_read                                                      ? 4
                       : outcome == RSKOPT_EXACT_STOPPED || outcome == RSKOPT_EXACT_NO_POINT ? 1
                                                                                        : 3;
    opt->lp_return_bound = bound;
    opt->lp_status = RSKOPT_LP_SOLVED;
    opt->lp_solution[0] = qor::missing();
    std::copy(best.begin(), best.end(), opt->lp_solution + 1);
    result->objective[k] = opt_measure_return(info, res.n, best.data());
    result->constraint[k] = opt_measure_var(&res, info, best.data());
    return 0;
}
