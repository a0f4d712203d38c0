// The nonlinear optimisation bridge "qornlobr", loaded by name: portfolio problems of three
// weights against closed forms (the minimum-variance frontier of the Lagrange conditions, and
// the maximum return at a standard-deviation limit), bounds that bind, problems without a
// solution, the option parser, the limits, and the loader's failure message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/nlo_bridge.h"
#include "host/print.h"
#include "runtime/core/print_internal.h"
#include "tests/support/linear_solve.h"

namespace {

constexpr int kN = 3;
using qor_test::Matrix;
using qor_test::solve;

// The portfolio problem the callbacks read through the handle's owner pointer.
struct Portfolio {
    Matrix cov;
    std::vector<double> mu;
    double target = 0;       // Return row's right-hand side, or the standard-deviation limit
    bool return_row = false;  // minimum variance with Return >= target
    // Equality rows after the budget (with their right-hand sides), when a test gives them.
    std::vector<std::vector<double>> equalities;
    std::vector<double> equality_rhs;
};

Portfolio* portfolio_of(qor_nlo_handle* h) { return static_cast<Portfolio*>(h->options.owner); }

double quadratic(const Matrix& s, const double* x) {
    double f = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) f += x[i] * s[i][j] * x[j];
    return f;
}

// Variance objective, its gradient 2Sx, and its Hessian 2S written on the first request only
// (the bridge must keep it between requests).
int variance(qor_nlo_handle* h) {
    h->state.f = quadratic(portfolio_of(h)->cov, h->state.x);
    ++h->state.objective_calls;
    return 0;
}
int variance_gradient(qor_nlo_handle* h) {
    Portfolio* p = portfolio_of(h);
    h->state.f = quadratic(p->cov, h->state.x);
    for (int i = 0; i < kN; ++i) {
        h->state.gradient[i] = 0;
        for (int j = 0; j < kN; ++j) h->state.gradient[i] += 2 * p->cov[i][j] * h->state.x[j];
    }
    ++h->state.gradient_calls;
    return 0;
}
int variance_hessian(qor_nlo_handle* h) {
    variance_gradient(h);
    if (h->state.hessian_calls == 0)
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) h->state.hessian[i * kN + j] = 2 * portfolio_of(h)->cov[i][j];
    ++h->state.hessian_calls;
    return 0;
}

// Negated return (the bridge minimises) and its gradient.
int negative_return(qor_nlo_handle* h) {
    Portfolio* p = portfolio_of(h);
    h->state.f = 0;
    for (int i = 0; i < kN; ++i) h->state.f -= p->mu[i] * h->state.x[i];
    return 0;
}
int negative_return_gradient(qor_nlo_handle* h) {
    negative_return(h);
    for (int i = 0; i < kN; ++i) h->state.gradient[i] = -portfolio_of(h)->mu[i];
    return 0;
}

// Standard-deviation limit t as c = t^2 - x'Sx >= 0, and its gradient -2Sx.
int deviation_limit(qor_nlo_handle* h) {
    Portfolio* p = portfolio_of(h);
    h->state.constraint = p->target * p->target - quadratic(p->cov, h->state.x);
    return 0;
}
int deviation_limit_jacobian(qor_nlo_handle* h) {
    deviation_limit(h);
    Portfolio* p = portfolio_of(h);
    for (int i = 0; i < kN; ++i) {
        h->state.jacobian[i] = 0;
        for (int j = 0; j < kN; ++j) h->state.jacobian[i] -= 2 * p->cov[i][j] * h->state.x[j];
    }
    return 0;
}

// A smooth value-at-risk form z * sqrt(x'Sx) - mu * x given as values only: the bridge
// differences its gradient and Hessian.
constexpr double kZ = 2.0;
int normal_var(qor_nlo_handle* h) {
    Portfolio* p = portfolio_of(h);
    h->state.f = kZ * std::sqrt(quadratic(p->cov, h->state.x));
    for (int i = 0; i < kN; ++i) h->state.f -= p->mu[i] * h->state.x[i];
    ++h->state.objective_calls;
    return 0;
}

// Row 0 the budget (sum = 1), row 1 (with the Return row) mu * x >= target.
int pass_rows(qor_nlo_handle* h, int row, double* coefficients, double* rhs) {
    Portfolio* p = portfolio_of(h);
    for (int i = 0; i < kN; ++i) coefficients[i] = row == 0 ? 1.0 : p->mu[i];
    *rhs = row == 0 ? 1.0 : p->target;
    return 0;
}

// Row 0 the budget, then the portfolio's own equality rows.
int pass_equalities(qor_nlo_handle* h, int row, double* coefficients, double* rhs) {
    Portfolio* p = portfolio_of(h);
    for (int i = 0; i < kN; ++i) coefficients[i] = row == 0 ? 1.0 : p->equalities[static_cast<size_t>(row - 1)][i];
    *rhs = row == 0 ? 1.0 : p->equality_rhs[static_cast<size_t>(row - 1)];
    return 0;
}

// The frontier constants A = 1'S^-1 1, B = 1'S^-1 mu, C = mu'S^-1 mu of the Lagrange conditions.
struct Frontier {
    double a, b, c;
    std::vector<double> inv_one, inv_mu;
};
Frontier frontier(const Portfolio& p) {
    Frontier f;
    f.inv_one = solve(p.cov, std::vector<double>(kN, 1.0));
    f.inv_mu = solve(p.cov, p.mu);
    f.a = f.b = f.c = 0;
    for (int i = 0; i < kN; ++i) {
        f.a += f.inv_one[i];
        f.b += f.inv_mu[i];
        f.c += p.mu[i] * f.inv_mu[i];
    }
    return f;
}
// Minimum-variance weights at return m with the budget: S^-1 (l1 1 + l2 mu), the multipliers
// solving [A B; B C] (l1, l2) = (1, m).
std::vector<double> frontier_weights(const Portfolio& p, double m) {
    Frontier f = frontier(p);
    double d = f.a * f.c - f.b * f.b;
    double l1 = (f.c - f.b * m) / d, l2 = (f.a * m - f.b) / d;
    std::vector<double> w(kN);
    for (int i = 0; i < kN; ++i) w[i] = l1 * f.inv_one[i] + l2 * f.inv_mu[i];
    return w;
}

Portfolio three_assets() {
    Portfolio p;
    p.cov = {{0.04, 0.006, 0.01}, {0.006, 0.09, 0.012}, {0.01, 0.012, 0.0625}};
    p.mu = {0.05, 0.08, 0.11};
    return p;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class NloBridge : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = ::testing::TempDir() + "/nlo_" + std::to_string(::getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        log_path_ = base + ".log";
        print_path_ = base + ".lst";
        ASSERT_EQ(qor_print_set_log_file(log_path_.c_str()), 0);
        ASSERT_EQ(qor_print_set_print_file(print_path_.c_str()), 0);
        ASSERT_EQ(qor_nlo_load(kNloBridgeModule, &h_), 0) << log();
    }
    void TearDown() override {
        if (h_.entries.release) h_.entries.release(&h_);
        qor_print_set_log_file(nullptr);
        qor_print_set_print_file(nullptr);
        std::remove(log_path_.c_str());
        std::remove(print_path_.c_str());
    }
    std::string log() { xpoflsh(0); return read_text(log_path_); }
    std::string listing() { xpoflsh(0); return read_text(print_path_); }

    // Sets the handle up as the engine does for one solve before its callbacks: reset, bounds,
    // rows, options and technique. The test announces the objective, then initialises.
    int start(Portfolio* p, int technique, const double* lower, const double* upper,
              const char* option_text = nullptr) {
        if (h_.entries.reset(&h_) != 0) return 1;
        qor_nlo_capabilities& cap = h_.capabilities;
        cap.word = QOR_NLO_LINEAR;
        if (lower) {
            cap.word |= QOR_NLO_BOUNDS;
            cap.has_bounds = 1;
            cap.lower = lower;
            cap.upper = upper;
        }
        cap.has_linear = 1;
        cap.linear_equalities = 1;
        cap.linear_rows = p->return_row ? 2 : 1;
        cap.pass_lincon = pass_rows;
        h_.options.owner = p;
        h_.options.n = kN;
        std::fill(solution_, solution_ + kN + 1, 0.0);
        h_.options.solution = solution_;
        if (option_text && h_.entries.parse_options(&h_, option_text) != 0) return 2;
        if (h_.options.technique <= 0) h_.options.technique = technique;
        return 0;
    }
    void announce_variance() {
        h_.capabilities.word |= QOR_NLO_OBJECTIVE | QOR_NLO_GRADIENT | QOR_NLO_HESSIAN;
        h_.capabilities.objective = variance;
        h_.capabilities.gradient = variance_gradient;
        h_.capabilities.hessian = variance_hessian;
    }

    // Solves the minimum variance under `technique` within `lower` and `upper` (none when null)
    // and expects the weights `expected`.
    void solve_minimum_variance(Portfolio* p, int technique, const double* lower, const double* upper,
                                const std::vector<double>& expected) {
        ASSERT_EQ(start(p, technique, lower, upper), 0) << log();
        announce_variance();
        ASSERT_EQ(h_.entries.initialise(&h_), 0) << log();
        EXPECT_GE(h_.entries.run(&h_), 0) << log();
        for (int i = 0; i < kN; ++i) EXPECT_NEAR(solution_[i], expected[i], 1e-6) << i;
    }

    qor_nlo_handle h_{};
    double solution_[kN + 1] = {};
    std::string log_path_, print_path_;
};

const int kTechniques[] = {QOR_NLO_TECH_NEWTON, QOR_NLO_TECH_QUASI_NEWTON, QOR_NLO_TECH_LARGE_QUASI_NEWTON,
                           QOR_NLO_TECH_SMALL_CONSTRAINED};

// Minimum variance with the budget and a binding Return row, weights unbounded (bounds at the
// largest double mean none): every technique reaches the Lagrange weights, one of them short.
TEST_F(NloBridge, MinimumVarianceMeetsTheClosedFormForEveryTechnique) {
    Portfolio p = three_assets();
    p.return_row = true;
    p.target = 0.13;   // above every mean: reached only by a short position
    std::vector<double> expected = frontier_weights(p, p.target);
    ASSERT_LT(*std::min_element(expected.begin(), expected.end()), -0.01);   // a short weight
    const double huge = 1.7976931348623157e+308;
    const double lower[kN] = {-huge, -1e19, -huge}, upper[kN] = {huge, 1e19, 1e20};
    for (int technique : kTechniques) {
        SCOPED_TRACE(technique);
        solve_minimum_variance(&p, technique, lower, upper, expected);
        if (HasFatalFailure()) return;
        EXPECT_NEAR(h_.state.final_objective, quadratic(p.cov, expected.data()), 1e-8);
        double budget = 0, achieved = 0;
        for (int i = 0; i < kN; ++i) {
            budget += solution_[i];
            achieved += p.mu[i] * solution_[i];
        }
        EXPECT_NEAR(budget, 1.0, 1e-12);
        EXPECT_GE(achieved, p.target - 1e-12);
    }
}

// Without the Return row the unconstrained minimum shorts the second asset; with bounds 0 and
// 1 its weight sits on the bound and the other two take the two-asset minimum.
TEST_F(NloBridge, AnOptimumOnABound) {
    Portfolio p = three_assets();
    p.cov = {{0.04, 0.05, 0.01}, {0.05, 0.09, 0.012}, {0.01, 0.012, 0.0625}};
    std::vector<double> free_weights = solve(p.cov, std::vector<double>(kN, 1.0));
    double sum = free_weights[0] + free_weights[1] + free_weights[2];
    ASSERT_LT(free_weights[1] / sum, 0);   // the fixture: unbounded, asset 2 is short

    // Two-asset minimum over assets 1 and 3: w1 = (s33 - s13) / (s11 + s33 - 2 s13).
    double s11 = p.cov[0][0], s33 = p.cov[2][2], s13 = p.cov[0][2];
    double w1 = (s33 - s13) / (s11 + s33 - 2 * s13);
    std::vector<double> expected = {w1, 0.0, 1 - w1};
    // The bound binds: raising asset 2 costs more than the budget's multiplier.
    double g1 = 2 * (s11 * w1 + s13 * (1 - w1)), g2 = 2 * (p.cov[1][0] * w1 + p.cov[1][2] * (1 - w1));
    ASSERT_GT(g2, g1);

    const double lower[kN] = {0, 0, 0}, upper[kN] = {1, 1, 1};
    for (int technique : kTechniques) {
        SCOPED_TRACE(technique);
        solve_minimum_variance(&p, technique, lower, upper, expected);
        if (HasFatalFailure()) return;
        EXPECT_GE(solution_[1], -1e-8);
    }
}

// Maximum return at a standard-deviation limit (the nonlinear constraint t^2 - x'Sx >= 0):
// on the frontier m = (B + sqrt(D (A t^2 - 1))) / A, D = AC - B^2. With the Jacobian announced
// and without it (the bridge differences the constraint), under each technique.
TEST_F(NloBridge, MaximumReturnAtADeviationLimitMeetsTheFrontier) {
    Portfolio p = three_assets();
    p.target = 0.20;
    Frontier f = frontier(p);
    double d = f.a * f.c - f.b * f.b;
    double best = (f.b + std::sqrt(d * (f.a * p.target * p.target - 1))) / f.a;
    std::vector<double> expected = frontier_weights(p, best);
    for (bool with_jacobian : {true, false})
        for (int technique : kTechniques) {
            SCOPED_TRACE(std::to_string(technique) + (with_jacobian ? " jacobian" : " differenced"));
            ASSERT_EQ(start(&p, technique, nullptr, nullptr), 0) << log();
            qor_nlo_capabilities& cap = h_.capabilities;
            cap.word |= QOR_NLO_OBJECTIVE | QOR_NLO_GRADIENT | QOR_NLO_NONLINEAR;
            cap.objective = negative_return;
            cap.gradient = negative_return_gradient;
            cap.has_nonlinear = 1;
            cap.nonlinear_rows = 1;
            cap.constraint = deviation_limit;
            if (with_jacobian) {
                cap.word |= QOR_NLO_JACOBIAN;
                cap.jacobian = deviation_limit_jacobian;
            }
            for (int i = 0; i < kN; ++i) solution_[i] = 1.0 / kN;
            ASSERT_EQ(h_.entries.initialise(&h_), 0) << log();
            EXPECT_GE(h_.entries.run(&h_), 0) << log();
            for (int i = 0; i < kN; ++i) EXPECT_NEAR(solution_[i], expected[i], 1e-6) << i;
            EXPECT_NEAR(-h_.state.final_objective, best, 1e-8);
            EXPECT_NEAR(h_.state.final_constraint, 0, 1e-7);   // the limit binds
        }
}

// An objective without derivatives (the value-at-risk callbacks): minimise z sigma(m) - m along
// the frontier sigma(m)^2 = (A m^2 - 2 B m + C) / D; the optimum solves z (A m - B) = D sigma(m),
// found here by bisection above the minimum-variance return B / A.
TEST_F(NloBridge, AnObjectiveWithoutDerivativesIsDifferenced) {
    Portfolio p = three_assets();
    Frontier f = frontier(p);
    double d = f.a * f.c - f.b * f.b;
    ASSERT_GT(kZ * kZ * f.a, d);   // the fixture: z sqrt(A/D) > 1 keeps the minimum finite
    auto sigma = [&](double m) { return std::sqrt((f.a * m * m - 2 * f.b * m + f.c) / d); };
    auto condition = [&](double m) { return kZ * (f.a * m - f.b) - d * sigma(m); };
    double lo = f.b / f.a, hi = 10.0;
    ASSERT_LT(condition(lo), 0);
    ASSERT_GT(condition(hi), 0);
    for (int k = 0; k < 200; ++k) {
        double mid = 0.5 * (lo + hi);
        (condition(mid) < 0 ? lo : hi) = mid;
    }
    std::vector<double> expected = frontier_weights(p, lo);
    double best = kZ * sigma(lo) - lo;

    for (int technique : kTechniques) {
        SCOPED_TRACE(technique);
        ASSERT_EQ(start(&p, technique, nullptr, nullptr), 0);
        h_.capabilities.word |= QOR_NLO_OBJECTIVE;
        h_.capabilities.objective = normal_var;
        for (int i = 0; i < kN; ++i) solution_[i] = 1.0 / kN;
        ASSERT_EQ(h_.entries.initialise(&h_), 0) << log();
        EXPECT_GE(h_.entries.run(&h_), 0) << log();
        for (int i = 0; i < kN; ++i) EXPECT_NEAR(solution_[i], expected[i], 1e-6) << i;
        EXPECT_NEAR(h_.state.final_objective, best, 1e-9);
    }
    // A caller that does not allow differencing is refused before any run.
    ASSERT_EQ(start(&p, QOR_NLO_TECH_NEWTON, nullptr, nullptr), 0);
    h_.capabilities.word |= QOR_NLO_OBJECTIVE;
    h_.capabilities.objective = normal_var;
    h_.options.difference = 0;
    EXPECT_EQ(h_.entries.initialise(&h_), 1);
    EXPECT_NE(std::string(h_.message).find("derivative"), std::string::npos) << h_.message;
}

// Problems without a solution answer a negative status, whatever the technique.
TEST_F(NloBridge, NoFeasiblePointGivesANegativeStatus) {
    Portfolio p = three_assets();
    const double low[kN] = {0, 0, 0}, capped[kN] = {0.2, 0.2, 0.2}, one[kN] = {1, 1, 1};
    const double crossed_low[kN] = {0.5, 0, 0}, crossed_up[kN] = {0.4, 1, 1};
    struct Case { const char* what; const double* lower; const double* upper; double target; };
    const Case cases[] = {
        {"bounds leave the budget out of reach", low, capped, 0.0},
        {"a return above every mean", low, one, 0.2},
        {"crossed bounds", crossed_low, crossed_up, 0.0},
    };
    for (const Case& c : cases)
        for (int technique : kTechniques) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(technique));
            p.return_row = c.target > 0;
            p.target = c.target;
            ASSERT_EQ(start(&p, technique, c.lower, c.upper), 0) << log();
            announce_variance();
            ASSERT_EQ(h_.entries.initialise(&h_), 0) << log();
            EXPECT_LT(h_.entries.run(&h_), 0);
            EXPECT_LT(h_.state.status, 0);
        }
}

// Equality rows that repeat or combine others, up to and beyond the weight count, leave the
// solver the rows that are independent: two rows beside the budget fix the mix (0.2, 0.3, 0.5),
// and the variance there is the answer, with no iteration; with one of them written twice and
// their sum added (five equalities over three weights) the same. One independent row leaves the
// frontier of the remaining line: x1 = 0.2 and the least variance of x2 + x3 = 0.8 by hand.
// Rows that contradict each other, or a fixed mix outside the bounds, leave no point.
TEST_F(NloBridge, EqualityRowsAreReducedBeforeTheSolve) {
    const std::vector<double> e1{1, 0, 0}, e2{0, 1, 0}, both{1, 1, 0}, twice{2, 0, 0};
    const double low[kN] = {0, 0, 0}, one[kN] = {1, 1, 1}, capped[kN] = {1, 1, 0.4};
    const Matrix cov = three_assets().cov;
    // x1 = 0.2, x2 + x3 = 0.8: min over x2 of the variance, dV/dx2 = 0 on the line.
    const double a = cov[1][1] + cov[2][2] - 2 * cov[1][2];
    const double x2 = (0.8 * (cov[2][2] - cov[1][2]) + 0.2 * (cov[0][2] - cov[0][1])) / a;
    struct Case {
        const char* what;
        std::vector<std::vector<double>> rows;
        std::vector<double> rhs;
        const double* upper;
        std::vector<double> expected;   // empty: no point
    };
    const Case cases[] = {
        {"two rows fix the mix", {e1, e2}, {0.2, 0.3}, one, {0.2, 0.3, 0.5}},
        {"rows repeated and combined", {e1, e2, twice, both}, {0.2, 0.3, 0.4, 0.5}, one, {0.2, 0.3, 0.5}},
        {"a row written twice", {e1, e1}, {0.2, 0.2}, one, {0.2, x2, 0.8 - x2}},
        {"rows that contradict each other", {e1, e2, both}, {0.2, 0.3, 0.6}, one, {}},
        {"a fixed mix outside the bounds", {e1, e2}, {0.2, 0.3}, capped, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Portfolio p = three_assets();
        p.equalities = c.rows;
        p.equality_rhs = c.rhs;
        ASSERT_EQ(start(&p, QOR_NLO_TECH_NEWTON, low, c.upper), 0) << log();
        h_.capabilities.linear_equalities = h_.capabilities.linear_rows = 1 + static_cast<int>(c.rows.size());
        h_.capabilities.pass_lincon = pass_equalities;
        announce_variance();
        ASSERT_EQ(h_.entries.initialise(&h_), 0) << log();
        const int status = h_.entries.run(&h_);
        if (c.expected.empty()) {
            EXPECT_EQ(status, QOR_NLO_INFEASIBLE);
            continue;
        }
        EXPECT_EQ(status, QOR_NLO_SOLVED);
        for (int i = 0; i < kN; ++i) EXPECT_NEAR(solution_[i], c.expected[static_cast<size_t>(i)], 1e-6) << i;
        EXPECT_NEAR(h_.state.final_objective, quadratic(p.cov, c.expected.data()), 1e-9);
    }
}

// The option parser: each honoured option lands in its field; an option it does not honour,
// or a value it cannot use, fails the start by name and changes nothing.
TEST_F(NloBridge, OptionTextIsHonouredOrRefusedByName) {
    struct Case { const char* text; int technique; int max_iterations; double gconv; int print_level; };
    const Case honoured[] = {
        {"TECH=NEWRAP", 2, 3000, 1e-8, -1},
        {"technique=quanew maxiter=50", 10, 50, 1e-8, -1},
        {"TECH=CONGRA GCONV=1e-10 NOPRINT", 13, 3000, 1e-10, 0},
        {"TECH = NMSIMP PSUMMARY", 14, 3000, 1e-8, 1},
        {"QUANEW PALL", 10, 3000, 1e-8, 2},
        {"TECH=NONE MAXIT=7 GTOL=1e-9", 0, 7, 1e-9, -1},
    };
    for (const Case& c : honoured) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(h_.entries.reset(&h_), 0);
        ASSERT_EQ(h_.entries.parse_options(&h_, c.text), 0) << log();
        EXPECT_EQ(h_.options.technique, c.technique);
        EXPECT_EQ(h_.options.max_iterations, c.max_iterations);
        EXPECT_DOUBLE_EQ(h_.options.gconv, c.gconv);
        EXPECT_EQ(h_.options.print_level, c.print_level);
    }
    ASSERT_EQ(h_.entries.parse_options(&h_, "MAXFUNC=40 MAXTIME=2.5 FCONV=1e-6 ABSCONV=-3 XCONV=1e-7"), 0);
    EXPECT_EQ(h_.options.max_function_calls, 40);
    EXPECT_DOUBLE_EQ(h_.options.max_time, 2.5);
    EXPECT_DOUBLE_EQ(h_.options.fconv, 1e-6);
    EXPECT_DOUBLE_EQ(h_.options.absconv, -3);
    EXPECT_DOUBLE_EQ(h_.options.xconv, 1e-7);

    struct Refused { const char* text; const char* named; };
    const Refused refused[] = {
        {"TECH=QUANEW LINESEARCH=2", "LINESEARCH"},
        {"MAXITER=20 BFGS", "BFGS"},
        {"TECH=SIMPLEX", "SIMPLEX"},
        {"MAXITER=-1", "MAXITER"},
        {"MAXITER=2.5", "MAXITER"},
        {"GCONV=small", "GCONV"},
        {"GCONV=0", "GCONV"},
        {"MAXTIME", "MAXTIME"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(h_.entries.reset(&h_), 0);
        EXPECT_NE(h_.entries.parse_options(&h_, r.text), 0);
        EXPECT_NE(std::string(h_.message).find(r.named), std::string::npos) << h_.message;
        EXPECT_NE(log().find(std::string("ERROR: ") + h_.message), std::string::npos) << log();
        EXPECT_EQ(h_.options.technique, 0);          // all or nothing
        EXPECT_EQ(h_.options.max_iterations, 3000);
    }
}

// Malformed option text is refused with a message or read as written, never a crash.
TEST_F(NloBridge, MalformedOptionTextIsRefused) {
    struct Case { std::string text; int answer; };
    const Case cases[] = {
        {"", 0}, {"   \t ", 0}, {"=", 1}, {"= 5", 1}, {"=QUANEW", 1}, {"TECH=", 1}, {"TECH= ", 1},
        {"TECH='QN'", 0}, {"TECH=\"QN", 1}, {"MAXITER=1e400", 1}, {"GCONV=nan", 1}, {"GCONV=inf", 1},
        {"MAXITER=7=8", 1}, {std::string(10000, 'A'), 1}, {"TECH = = QN", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        ASSERT_EQ(h_.entries.reset(&h_), 0);
        EXPECT_EQ(h_.entries.parse_options(&h_, c.text.c_str()), c.answer) << log();
        if (c.answer != 0) {
            EXPECT_NE(h_.message[0], '\0');
        }
    }
}

// The limits stop the solver short of the optimum with their negative statuses.
TEST_F(NloBridge, LimitsStopWithTheirStatus) {
    Portfolio p = three_assets();
    p.return_row = true;
    p.target = 0.10;
    struct Case { const char* text; int status; };
    const Case cases[] = {{"MAXITER=1", QOR_NLO_ITERATION_LIMIT},
                          {"MAXFUNC=2", QOR_NLO_FUNCTION_LIMIT},
                          {"MAXTIME=1e-9", QOR_NLO_TIME_LIMIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(start(&p, QOR_NLO_TECH_QUASI_NEWTON, nullptr, nullptr, c.text), 0) << log();
        announce_variance();
        ASSERT_EQ(h_.entries.initialise(&h_), 0) << log();
        EXPECT_EQ(h_.entries.run(&h_), c.status);
    }
}

// The stopping options end the solve early, on a point that keeps the budget, as a solution.
TEST_F(NloBridge, ConvergenceOptionsStopEarlyOnAFeasiblePoint) {
    Portfolio p = three_assets();
    const double lower[kN] = {0, 0, 0}, upper[kN] = {1, 1, 1};
    ASSERT_EQ(start(&p, QOR_NLO_TECH_QUASI_NEWTON, lower, upper), 0);
    announce_variance();
    ASSERT_EQ(h_.entries.initialise(&h_), 0);
    ASSERT_EQ(h_.entries.run(&h_), QOR_NLO_SOLVED);
    int full = h_.state.iterations;
    ASSERT_GT(full, 3);
    for (const char* text : {"ABSCONV=1", "ABSFCONV=1", "FCONV=0.9", "ABSXCONV=10"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(start(&p, QOR_NLO_TECH_QUASI_NEWTON, lower, upper, text), 0) << log();
        announce_variance();
        ASSERT_EQ(h_.entries.initialise(&h_), 0);
        EXPECT_EQ(h_.entries.run(&h_), QOR_NLO_SOLVED);
        EXPECT_LT(h_.state.iterations, full);
        EXPECT_NEAR(solution_[0] + solution_[1] + solution_[2], 1.0, 1e-8);
    }
}

// Initialisation refuses records it cannot solve from, with a message, before any run.
TEST_F(NloBridge, InitialisationRefusesInconsistentRecords) {
    Portfolio p = three_assets();
    ASSERT_EQ(start(&p, 0, nullptr, nullptr), 0);
    announce_variance();
    EXPECT_EQ(h_.entries.initialise(&h_), 1);   // no technique chosen
    EXPECT_NE(log().find("Technique 0"), std::string::npos) << log();

    ASSERT_EQ(start(&p, QOR_NLO_TECH_NEWTON, nullptr, nullptr), 0);
    EXPECT_EQ(h_.entries.initialise(&h_), 1);   // no objective
    EXPECT_NE(log().find("no objective"), std::string::npos) << log();

    announce_variance();
    h_.capabilities.word |= QOR_NLO_JACOBIAN;   // announced without its callback
    EXPECT_EQ(h_.entries.initialise(&h_), 1);
    EXPECT_NE(std::string(h_.message).find("Jacobian"), std::string::npos) << h_.message;

    h_.capabilities.word &= ~QOR_NLO_JACOBIAN;
    h_.capabilities.has_bounds = 1;   // bounds without their arrays
    EXPECT_EQ(h_.entries.initialise(&h_), 1);
    EXPECT_NE(std::string(h_.message).find("bounds"), std::string::npos) << h_.message;

    EXPECT_EQ(h_.entries.release(&h_), 0);
    EXPECT_LT(h_.entries.run(&h_), 0);   // run without initialise: a failure, not a crash
}

// The print options choose the tables on the print file.
TEST_F(NloBridge, PrintOptionsChooseTheTables) {
    Portfolio p = three_assets();
    const double lower[kN] = {0, 0, 0}, upper[kN] = {1, 1, 1};
    ASSERT_EQ(start(&p, QOR_NLO_TECH_NEWTON, lower, upper, "NOPRINT"), 0) << log();
    announce_variance();
    ASSERT_EQ(h_.entries.initialise(&h_), 0);
    ASSERT_GE(h_.entries.run(&h_), 0);
    EXPECT_EQ(listing(), "");

    ASSERT_EQ(start(&p, QOR_NLO_TECH_NEWTON, lower, upper, "PSUMMARY"), 0) << log();
    announce_variance();
    ASSERT_EQ(h_.entries.initialise(&h_), 0);
    ASSERT_GE(h_.entries.run(&h_), 0);
    std::string text = listing();
    EXPECT_NE(text.find("(ConvergenceStatus)"), std::string::npos) << text;
    EXPECT_NE(text.find("(ParameterEstimatesResults)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(IterHist)"), std::string::npos) << text;

    // The caller names the tables and the level: only those named are printed.
    ASSERT_EQ(start(&p, QOR_NLO_TECH_NEWTON, lower, upper), 0) << log();
    announce_variance();
    h_.output.print_level = 2;
    h_.output.tables[0] = "IterHist";
    ASSERT_EQ(h_.entries.initialise(&h_), 0);
    ASSERT_GE(h_.entries.run(&h_), 0);
    std::string more = listing().substr(text.size());
    EXPECT_NE(more.find("(IterHist)"), std::string::npos) << more;
    EXPECT_EQ(more.find("(ConvergenceStatus)"), std::string::npos) << more;
}

// Binding: the module answers with its version; a bound handle is not bound again; a module
// that is not on the module path fails with the bridge's message.
TEST_F(NloBridge, LoaderBindsOnceAndNamesAMissingBridge) {
    EXPECT_EQ(h_.version, kNloBridgeVersion);
    EXPECT_NE(h_.module, nullptr);
    EXPECT_NE(qor_nlo_load(kNloBridgeModule, &h_), 0);
    EXPECT_NE(log().find("Server is already loaded: you only load once.\ncould not load qornlobr bridge: Bye."),
              std::string::npos) << log();

    qor_nlo_handle other{};
    EXPECT_EQ(qor_nlo_load("nosuchbr", &other), 1);
    EXPECT_NE(log().find("could not load nosuchbr bridge: Bye."), std::string::npos) << log();
    EXPECT_EQ(other.module, nullptr);
    EXPECT_EQ(qor_nlo_load("tolvanec", &other), 1);   // a module that is not a bridge
    EXPECT_EQ(other.module, nullptr);
}

}  // namespace

// Run by tests/nlobridge/bridge_absent.sh from a copy of this program in a directory without
// the module, with no module path: the engine's analysis then stops on this message.
TEST(NloBridgeAbsent, DISABLED_TheBridgeMissingFromTheModulePathIsNamed) {
    std::string log_path = ::testing::TempDir() + "/nlo_absent_" + std::to_string(::getpid()) + ".log";
    ASSERT_EQ(qor_print_set_log_file(log_path.c_str()), 0);
    qor_nlo_handle handle{};
    EXPECT_EQ(qor_nlo_load(kNloBridgeModule, &handle), 1);
    EXPECT_EQ(handle.module, nullptr);
    xpoflsh(0);
    std::string log = read_text(log_path);
    qor_print_set_log_file(nullptr);
    std::remove(log_path.c_str());
    EXPECT_NE(log.find("\ncould not load qornlobr bridge: Bye.\n"), std::string::npos) << log;
}
