// The numbers behind the optimisation analysis: scenario values of the decision cells, their means
// and covariance, the four measures of a portfolio (return, standard deviation, value at risk and
// expected shortfall), the objective, gradient, Hessian, constraint and Jacobian callbacks of the
// nonlinear bridge, and the linear-dependence check of the covariance matrix.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/optimisation_records.h"
#include "host/nlo_bridge.h"

// ---- Scenario values ----

// The base of a cell's scenario value under the output variable's flag byte: the cell's current
// value when kOptBaseIsCurrentValue is set; else the value at the output variable's own place when
// kOptBaseIsSecondValue is clear; else the cell's second stored value.
double opt_scenario_base(uint8_t flags, double current_value, double own_value, double second_value);
// The scenario value r of simulated value v over base b: v in value mode 2 (mode 1 when both flag
// bits are set); else missing when v or b is missing or |b| <= kOptTinyBase, v / b when
// kOptBaseIsSecondValue is clear, (b - v) / b when it is set. Both divide by the signed base, so
// that with the cells' weights b / total the weighted values sum to the book's over its value.
double opt_scenario_value(double value, double base, uint8_t flags, int32_t value_mode);
// Turns the scenario values of a book of negative total value into returns over the book's
// absolute value: with weights b / total summing to 1, the weighted values sum to the book's
// change over its signed value, which would read a gain as a negative return; times the sign of
// the total they read the change over |total| for any weights (the amounts weight x total change
// by the weighted sum times total). Only returns (value mode 1); a positive total is left alone.
void opt_scenarios_over_book(RSKOPTINFO* info, int32_t n, int32_t draws, double total, int32_t value_mode);
// Counts the draws not excluded into info->valid and sets info->means (n doubles) to the means of
// the scenario values over them (missing when there is no valid draw). Returns the valid count.
int32_t opt_scenario_means(RSKOPTINFO* info, int32_t n, int32_t draws);

// ---- Covariance ----

// The covariance S of the decision cells over the valid draws of `info`, divisor N, packed lower
// triangle into res->covariance (allocated on first use, "optimization covariance matrix").
// 0, or 1 after 598/2797.
int getcovmat(RSKCON* con, RSKOPTRES* res, const RSKOPTINFO* info);

// ---- Measures of a portfolio with weights x (n doubles) ----

// Return: sum of x(c) mu(c).
double opt_measure_return(const RSKOPTINFO* info, int32_t n, const double* x);
// Standard deviation: sqrt(x' S x) over the packed S.
double opt_measure_std(const double* covariance, int32_t n, const double* x);
// The alpha-quantile q of the portfolio values over the valid draws (percentile definition and
// alpha of res); leaves res->work holding the N values sorted. Missing without valid draws.
double opt_portfolio_quantile(RSKOPTRES* res, const RSKOPTINFO* info, const double* x);
// At Risk Value: -q.
double opt_measure_var(RSKOPTRES* res, const RSKOPTINFO* info, const double* x);
// Expected shortfall in the form of the expected-shortfall programme, so that current and optimal
// values compare: with the portfolio values sorted ascending and K = alpha N, minus the average of
// the K smallest (the value after the floor(K) smallest counted with the fraction of K). Missing
// when alpha is not in (0, 1] or there is no valid draw.
double opt_measure_es(RSKOPTRES* res, const RSKOPTINFO* info, const double* x);
// The current portfolio's objective and constraint measures of res->problem into `result`, with
// the current weights res->weights.
void opt_current_measures(RSKOPTRES* res, const RSKOPTINFO* info, RSKOPTRESULT* result);

// ---- Nonlinear bridge callbacks (host/nlo_bridge.h types) ----
// Each finds its RSKNLOCOMM through handle->options.owner, reads handle->state.x, writes the
// state's slots, counts its call and returns 0.

int optobj_ret(qor_nlo_handle* handle);      // f = -sum mu(c) x(c)
int optgrad_ret(qor_nlo_handle* handle);     // f, g(c) = -mu(c)
int optobj_std(qor_nlo_handle* handle);      // f = x' S x
int optgrad_std(qor_nlo_handle* handle);     // f, g = 2 S x
int opthess_std(qor_nlo_handle* handle);     // f, g, and the full n x n Hessian 2 S on the first request
int optobj_var(qor_nlo_handle* handle);      // f = -q(x)
int optcon_std(qor_nlo_handle* handle);      // c = t^2 - x' S x
int optjac_std(qor_nlo_handle* handle);      // c, dc = -2 S x
int optcon_var(qor_nlo_handle* handle);      // c = t + q(x)
// Linear row `row` of the problem (>= form): its n coefficients and right-hand side.
int pass_lincon(qor_nlo_handle* handle, int row, double* coefficients, double* rhs);

// ---- Linear dependence ----

// One pivot of a sweep of the packed symmetric n x n matrix `a`: when |a(k,k)| > tolerance the
// pivot is swept and the result is 0; else a is unchanged and the result is 1 (k depends on the
// pivots swept before). -1 for a null matrix or k outside 0 .. n-1.
int opt_sweep_pivot(double* a, int32_t n, int32_t k, double tolerance);
// Sweeps the packed a pivot by pivot in order with `tolerance` scaled by the largest absolute
// diagonal value; swept[k] becomes '1' for a swept pivot and '0' for a dependent one. Returns the
// number of swept pivots.
int32_t qlimswp(double* a, int32_t n, double tolerance, char* swept);
// Checks res->covariance (on a copy, so the matrix handed to the solver stays whole) for linear
// dependence among the decision cells and lists each dependent cell on the swept ones (598/8140
// and a line per dependency). Never stops the analysis: 0, or 1 after 598/2797.
int checklindep(RSKCON* con, RSKOPTRES* res, const RSKNAMEREC* analysis, int32_t group, int32_t horizon);
