// Solving a linear programme read by PROC LINPROG with the simplex method of COIN-OR Clp: the
// outcome as a status word, and the primal and dual values in the programme's own sense (a MAX
// row's duals and reduced costs are rates of the maximised objective).
#pragma once
#include <string>
#include <vector>

#include "runtime/procs/linprog_layout.h"

namespace qor::runtime {

enum class LpOutcome { Successful, Infeasible, Unbounded, IterationLimit, Failed };

// The status word of an outcome: "SUCCESSFUL", "INFEASIBLE", "UNBOUNDED", "ITERLIMIT", "FAILED".
const char* lp_outcome_word(LpOutcome outcome);

struct LpSolution {
    LpOutcome outcome = LpOutcome::Failed;
    int iterations = 0;
    double objective = 0;
    std::vector<double> values;          // per column
    std::vector<double> reduced_costs;   // per column: change of the objective per unit of the column
    std::vector<double> activities;      // per constraint row
    std::vector<double> duals;           // per constraint row: change of the objective per unit of _RHS_
    std::string detail;                  // what went wrong, for Failed
};

// Solves the programme; max_iterations 0 sets no limit.
LpSolution solve_lp(const LpProgramme& programme, long max_iterations);

}  // namespace qor::runtime
