// The host's mixed-integer programming service: a linear programme some of whose columns must take
// whole values, minimised by branch and bound (COIN-OR Cbc over Clp, in the runtime's solver
// library libqorclp) within a limit of nodes, from a feasible point the caller may already know. The
// answer is the best point found, the best bound the search proved, and whether the two meet.
#pragma once
#include <cstdint>
#include "host/export.h"

// How a search ended.
enum : int32_t {
    QOR_MIP_OPTIMAL = 0,      // the point is proved optimal (within QOR_MIP_PROVED_GAP)
    QOR_MIP_STOPPED = 1,      // the node limit ended the search: the point is the best found, not proved
    QOR_MIP_INFEASIBLE = 2,   // no point meets the rows, bounds and whole columns
    QOR_MIP_NO_POINT = 3,     // the node limit ended the search before any point was found
    QOR_MIP_FAILED = 4,       // the solver library could not be opened, or the solver failed (detail)
};

// The relative distance between the best point and the best bound at which a search counts as
// proved: far below the 1e-3 a risk figure is read to.
constexpr double QOR_MIP_PROVED_GAP = 1e-6;

// The programme, minimised: n columns with bounds (+-HUGE_VAL for none), costs and a whole-value
// flag; m rows lower <= a x <= upper (+-HUGE_VAL for none) whose coefficients are given row by row
// (row i's at row_start[i] .. row_start[i + 1] - 1 of column_index and value).
struct qor_mip_problem {
    int32_t columns;
    int32_t rows;
    const double* cost;
    const double* column_lower;
    const double* column_upper;
    const uint8_t* whole;            // 1 for a column that must take a whole value
    const int64_t* row_start;        // rows + 1 entries
    const int32_t* column_index;
    const double* value;
    const double* row_lower;
    const double* row_upper;
    // The most nodes the search may explore; 0 or less for none. A count of nodes, not a time, so
    // that the same programme gives the same answer however loaded the machine is.
    int64_t nodes;
    const double* start;             // a point meeting every row and bound (n values), or null
};

// The outcome: `point` (n values, the caller's array) holds the best point for OPTIMAL and
// STOPPED; `objective` its cost; `bound` the least cost any point may have (the search's best
// bound); `detail` says why for FAILED.
struct qor_mip_result {
    int32_t status;
    double objective;
    double bound;
    double seconds;                  // the time the search took
    int64_t nodes;                   // the nodes it explored
    double* point;
    char detail[160];
};

// Solves the programme by branch and bound. 0 when it ran (the outcome in result->status), 1 when
// the problem record is malformed (result->status FAILED).
QOR_HOST_API int xlpmip(const qor_mip_problem* problem, qor_mip_result* result);
