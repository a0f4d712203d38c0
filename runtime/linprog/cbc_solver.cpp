// The host's mixed-integer service inside the solver library libqorclp: the programme of
// host/mixed_integer.h handed to COIN-OR Cbc (branch and bound over Clp) with Cbc's usual cut
// generators and heuristics, the caller's feasible point as the first incumbent (so the answer is
// never worse than it), and a time limit after which the best point and the best bound are kept.
#include <CbcHeuristic.hpp>
#include <CbcHeuristicFPump.hpp>
#include <CbcHeuristicLocal.hpp>
#include <CbcHeuristicRINS.hpp>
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

void load(const qor_mip_problem& p, OsiClpSolverInterface* solver) {
    const size_t n = static_cast<size_t>(p.columns), m = static_cast<size_t>(p.rows);
    const size_t elements = static_cast<size_t>(p.row_start[m]);
    std::vector<int> rows, columns;
    std::vector<double> values;
    rows.reserve(elements), columns.reserve(elements), values.reserve(elements);
    for (size_t i = 0; i < m; ++i) {
        for (int64_t e = p.row_start[i]; e < p.row_start[i + 1]; ++e) {
            rows.push_back(static_cast<int>(i));
            columns.push_back(p.column_index[e]);
            values.push_back(p.value[e]);
        }
    }
    const CoinPackedMatrix matrix(false, rows.data(), columns.data(), values.data(),
                                  static_cast<CoinBigIndex>(values.size()));
    std::vector<double> lower(n), upper(n), row_lower(m), row_upper(m);
    for (size_t j = 0; j < n; ++j) lower[j] = coin_bound(p.column_lower[j]), upper[j] = coin_bound(p.column_upper[j]);
    for (size_t i = 0; i < m; ++i) row_lower[i] = coin_bound(p.row_lower[i]), row_upper[i] = coin_bound(p.row_upper[i]);
    solver->loadProblem(matrix, lower.data(), upper.data(), p.cost, row_lower.data(), row_upper.data());
    // The matrix may leave out columns that have no coefficient; loadProblem sizes by it.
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
    OsiClpSolverInterface solver;
    load(p, &solver);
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
    if (p.seconds > 0) model.setMaximumSeconds(p.seconds);
    model.setAllowableFractionGap(QOR_MIP_PROVED_GAP);
    model.setAllowableGap(0.0);
    // A new incumbent must beat the last by this much. Cbc's default (1e-5, absolute) is of the
    // size of a whole difference between two mixes' returns (near 1e-3): it cut off the optimum. A
    // step a billionth of the largest cost is below any difference the caller reads.
    double largest = 0.0;
    for (int32_t j = 0; j < p.columns; ++j) largest = std::fmax(largest, std::fabs(p.cost[j]));
    model.setCutoffIncrement(1e-9 * largest);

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
    CbcRounding simple(model);
    CbcHeuristicFPump pump(model);
    CbcHeuristicLocal local(model);
    CbcHeuristicRINS rins(model);
    model.addHeuristic(&simple);
    model.addHeuristic(&pump);
    model.addHeuristic(&local);
    model.addHeuristic(&rins);

    // The caller's point is the first incumbent: the search keeps only better ones.
    if (p.start != nullptr) model.setBestSolution(p.start, p.columns, cost_of(p, p.start), true);
    model.branchAndBound();

    const double* best = model.bestSolution();
    if (model.isProvenInfeasible() && best == nullptr) {
        result->status = QOR_MIP_INFEASIBLE;
        return;
    }
    if (best == nullptr) {
        result->status = model.isSecondsLimitReached() ? QOR_MIP_NO_POINT : QOR_MIP_FAILED;
        if (result->status == QOR_MIP_FAILED) say(result, "the branch and bound ended without a point");
        return;
    }
    std::memcpy(result->point, best, sizeof(double) * static_cast<size_t>(p.columns));
    result->objective = cost_of(p, best);
    result->bound = model.getBestPossibleObjValue();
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
