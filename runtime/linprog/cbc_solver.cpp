// The host's mixed-integer service inside the solver library libqorclp: the programme of
// host/mixed_integer.h handed to COIN-OR Cbc (branch and bound over Clp) with Cbc's usual cut
// generators and the heuristics whose effort its node count bounds, the caller's feasible point
// as the first incumbent (so the answer is never worse than it), and a limit of nodes after which
// the best point and the best bound are kept.
#include <CbcHeuristic.hpp>
#include <CbcHeuristicFPump.hpp>
#include <CbcModel.hpp>
#include <CglClique.hpp>
#include <CglFlowCover.hpp>
#include <CglGomory.hpp>
#include <CglKnapsackCover.hpp>
#include <CglMixedIntegerRounding2.hpp>
#include <CglProbing.hpp>
#include <CoinError.hpp>
#include <CoinFinite.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/mixed_integer.h"

namespace {

double coin_bound(double value) {
    if (std::isinf(value)) return value > 0 ? COIN_DBL_MAX : -COIN_DBL_MAX;
    return value;
}

void say(qor_mip_result* result, const char* text) {
    std::snprintf(result->detail, sizeof result->detail, "%s", text);
}

// The costs are handed over divided by the largest of them (`scale` its inverse): the solver's
// tolerances are absolute, and costs near 1e-3 (the returns of a mix) let its reduced-cost fixing
// and its cut-off remove the optimum.
void load(const qor_mip_problem& p, double scale, OsiClpSolverInterface* solver) {
    const size_t n = static_cast<size_t>(p.columns), m = static_cast<size_t>(p.rows);
    std::vector<CoinBigIndex> starts(m + 1);
    std::vector<int> lengths(m);
    for (size_t i = 0; i <= m; ++i) starts[i] = static_cast<CoinBigIndex>(p.row_start[i]);
    for (size_t i = 0; i < m; ++i) lengths[i] = static_cast<int>(p.row_start[i + 1] - p.row_start[i]);
    const CoinPackedMatrix matrix(false, static_cast<int>(n), static_cast<int>(m), starts[m], p.value,
                                  p.column_index, starts.data(), lengths.data());
    std::vector<double> lower(n), upper(n), cost(n), row_lower(m), row_upper(m);
    for (size_t j = 0; j < n; ++j) {
        lower[j] = coin_bound(p.column_lower[j]);
        upper[j] = coin_bound(p.column_upper[j]);
        cost[j] = p.cost[j] * scale;
    }
    for (size_t i = 0; i < m; ++i) row_lower[i] = coin_bound(p.row_lower[i]), row_upper[i] = coin_bound(p.row_upper[i]);
    solver->loadProblem(matrix, lower.data(), upper.data(), cost.data(), row_lower.data(), row_upper.data());
    for (size_t j = 0; j < n; ++j)
        if (p.whole[j] != 0) solver->setInteger(static_cast<int>(j));
    solver->messageHandler()->setLogLevel(0);
    solver->getModelPtr()->setLogLevel(0);
}

// The cost of the caller's point.
double cost_of(const qor_mip_problem& p, const double* x) {
    double sum = 0.0;
    for (int32_t j = 0; j < p.columns; ++j) sum += p.cost[j] * x[j];
    return sum;
}

void search(const qor_mip_problem& p, qor_mip_result* result) {
    double largest = 0.0;
    for (int32_t j = 0; j < p.columns; ++j) largest = std::fmax(largest, std::fabs(p.cost[j]));
    const double scale = largest > 0.0 ? 1.0 / largest : 1.0;
    OsiClpSolverInterface solver;
    load(p, scale, &solver);
    if (solver.getNumCols() != p.columns) {
        say(result, "the programme's columns could not be loaded");
        return;
    }
    solver.initialSolve();
    if (solver.isProvenPrimalInfeasible()) {
        result->status = QOR_MIP_INFEASIBLE;
        return;
    }
    CbcModel model(solver);
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    if (p.nodes > 0) model.setMaximumNodes(static_cast<int>(std::min<int64_t>(p.nodes, INT32_MAX)));
    model.setAllowableFractionGap(QOR_MIP_PROVED_GAP);
    model.setAllowableGap(0.0);
    // A new incumbent must beat the last by this much (of the scaled costs, the largest 1). Cbc's
    // default 1e-5 is of the size of a whole difference between two mixes' returns.
    model.setCutoffIncrement(1e-9);

    CglProbing probing;
    probing.setUsingObjective(1);
    probing.setMaxPass(3);
    probing.setMaxProbe(100);
    probing.setMaxLook(50);
    probing.setRowCuts(3);
    CglGomory gomory;
    gomory.setLimit(300);
    CglKnapsackCover knapsack;
    CglClique clique;
    clique.setStarCliqueReport(false);
    clique.setRowCliqueReport(false);
    CglMixedIntegerRounding2 rounding;
    CglFlowCover flow;
    model.addCutGenerator(&probing, -1, "Probing");
    model.addCutGenerator(&gomory, -1, "Gomory");
    model.addCutGenerator(&knapsack, -1, "Knapsack");
    model.addCutGenerator(&clique, -1, "Clique");
    model.addCutGenerator(&rounding, -1, "MixedIntegerRounding2");
    model.addCutGenerator(&flow, -1, "FlowCover");
    // Only heuristics whose effort the node count bounds: rounding and the feasibility pump work
    // on the node's own relaxation. RINS and the local search solve sub-programmes by branch and
    // bound of their own, which the node limit does not see (on big-M rows of order 1e15 they
    // took minutes for one limit), so the search's time would not be bounded by its count.
    CbcRounding simple(model);
    CbcHeuristicFPump pump(model);
    model.addHeuristic(&simple);
    model.addHeuristic(&pump);

    // The caller's point is the first incumbent: the search keeps only better ones.
    if (p.start != nullptr) model.setBestSolution(p.start, p.columns, scale * cost_of(p, p.start), true);
    model.branchAndBound();
    result->nodes = model.getNodeCount();

    const double* best = model.bestSolution();
    if (model.isProvenInfeasible() && best == nullptr) {
        result->status = QOR_MIP_INFEASIBLE;
        return;
    }
    if (best == nullptr) {
        result->status = model.isNodeLimitReached() ? QOR_MIP_NO_POINT : QOR_MIP_FAILED;
        if (result->status == QOR_MIP_FAILED) say(result, "the branch and bound ended without a point");
        return;
    }
    std::memcpy(result->point, best, sizeof(double) * static_cast<size_t>(p.columns));
    result->objective = cost_of(p, best);
    result->bound = model.getBestPossibleObjValue() / scale;
    if (model.isProvenOptimal()) {
        result->status = QOR_MIP_OPTIMAL;
        // A proved optimum's bound is its cost (Cbc may leave the bound of the last node it cut).
        if (!(result->bound <= result->objective)) result->bound = result->objective;
    } else {
        result->status = QOR_MIP_STOPPED;
    }
}

}  // namespace

// The library's mixed-integer entry (opened by the runtime's xlpmip); never throws.
extern "C" __attribute__((visibility("default"))) void qor_cbc_solve(const qor_mip_problem* problem,
                                                                   qor_mip_result* result) {
    const auto began = std::chrono::steady_clock::now();
    result->status = QOR_MIP_FAILED;
    result->detail[0] = '\0';
    try {
        search(*problem, result);
    } catch (const CoinError& e) {
        result->status = QOR_MIP_FAILED;
        say(result, e.message().c_str());
    } catch (const std::bad_alloc&) {
        result->status = QOR_MIP_FAILED;
        say(result, "there is not enough memory to solve it");
    } catch (...) {
        result->status = QOR_MIP_FAILED;
        say(result, "the solver failed");
    }
    result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}
