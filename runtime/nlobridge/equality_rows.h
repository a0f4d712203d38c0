// The linear equality rows of a problem reduced before it is solved: rows that repeat or combine
// others are set aside, rows that contradict them make the problem infeasible, and rows that fix
// every variable give the one point they allow.
#pragma once
#include <vector>

#include "runtime/nlobridge/bridge_solver.h"

namespace qor::nlo {

struct EqualityRows {
    bool consistent = true;
    std::vector<int> independent;  // the equality rows kept, in their order
    std::vector<double> point;     // n values when the rows kept fix every variable, else empty
};

// Reduces the first solver.linear_equalities rows of the solver's linear rows.
EqualityRows reduce_equalities(const Solver& solver);

// Whether x meets the bounds, every linear row and the nonlinear constraint (when there is one)
// within `violation` (relative to a row's right-hand side or a bound, when those exceed 1).
bool point_is_feasible(qor_nlo_handle* handle, const double* x, double violation);

}  // namespace qor::nlo
