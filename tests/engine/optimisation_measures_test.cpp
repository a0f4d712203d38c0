// The optimisation's numbers against independent values: the covariance with divisor N, the
// minimum-variance weights of the Lagrange conditions reached through the bridge with the
// engine's callbacks, every derivative against differences of its function, value at risk and
// expected shortfall on a ladder of values, scenario values, the dependence check, and the hash.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "tests/engine/aggregation_fixture.h"
#include "tests/support/linear_solve.h"

namespace {

using qor_test::Matrix;
using qor_test::solve;

// One group and horizon of scenario values, with the run state the measures read.
class OptimisationNumbers : public AggregationEngine {
protected:
    void load(const std::vector<std::vector<double>>& draws) {
        n_ = static_cast<int32_t>(draws[0].size());
        scenarios_.clear();
        for (const auto& row : draws) scenarios_.insert(scenarios_.end(), row.begin(), row.end());
        excluded_.assign(draws.size(), 0);
        means_.assign(static_cast<size_t>(n_), 0.0);
        work_.assign(draws.size(), 0.0);
        info_ = RSKOPTINFO{};
        info_.excluded = excluded_.data();
        info_.means = means_.data();
        info_.scenarios = scenarios_.data();
        res_ = RSKOPTRES{};
        res_.n = n_;
        res_.draws = static_cast<int32_t>(draws.size());
        res_.work = work_.data();
        res_.work_length = res_.draws;
        res_.pctldef = 5;
        res_.alpha = 0.1;
        ASSERT_EQ(opt_scenario_means(&info_, n_, res_.draws), res_.draws);
        ASSERT_EQ(getcovmat(con, &res_, &info_), 0) << log();
        comm_ = RSKNLOCOMM{};
        comm_.res = &res_;
        comm_.problem.n = n_;
        comm_.problem.covariance = res_.covariance;
        comm_.problem.scenarios = &info_;
        comm_.handle.options.owner = &comm_;
    }
    // The covariance with divisor N by two passes, as a full matrix.
    Matrix two_pass_covariance(const std::vector<std::vector<double>>& draws) const {
        const size_t n = draws[0].size();
        std::vector<double> mean(n, 0.0);
        for (const auto& row : draws)
            for (size_t c = 0; c < n; ++c) mean[c] += row[c] / static_cast<double>(draws.size());
        Matrix s(n, std::vector<double>(n, 0.0));
        for (const auto& row : draws)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    s[i][j] += (row[i] - mean[i]) * (row[j] - mean[j]) / static_cast<double>(draws.size());
        return s;
    }
    double packed(int i, int j) const { return i >= j ? res_.covariance[i * (i + 1) / 2 + j] : packed(j, i); }

    int32_t n_ = 0;
    std::vector<double> scenarios_, means_, work_;
    std::vector<uint8_t> excluded_;
    RSKOPTINFO info_{};
    RSKOPTRES res_{};
    RSKNLOCOMM comm_{};
};

const std::vector<std::vector<double>> kThreeCells = {
    {0.010, 0.020, -0.010}, {-0.020, 0.030, 0.015}, {0.005, -0.010, 0.040}, {0.030, 0.010, 0.000},
    {-0.010, -0.025, 0.020}, {0.015, 0.040, -0.005}, {0.000, 0.005, 0.030}, {0.020, -0.015, 0.010},
};

TEST_F(OptimisationNumbers, CovarianceHasDivisorNAndTheBridgeReachesTheMinimumVarianceWeights) {
    load(kThreeCells);
    const Matrix s = two_pass_covariance(kThreeCells);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(packed(i, j), s[i][j], 1e-16) << i << "," << j;

    // Lagrange conditions of min x'Sx with 1'x = 1 and mu'x = t (the return row binds when t lies
    // above the global minimum's return): x = S^-1 (l1 1 + l2 mu).
    const std::vector<double> mu = means_;
    const std::vector<double> inv_one = solve(s, {1, 1, 1}), inv_mu = solve(s, mu);
    double a = 0, b = 0, c = 0;
    for (int i = 0; i < 3; ++i) {
        a += inv_one[i];
        b += inv_mu[i];
        c += mu[i] * inv_mu[i];
    }
    const double target = *std::max_element(mu.begin(), mu.end()) * 0.98;
    ASSERT_GT(target, b / a);   // above the global minimum: the return row binds
    const double d = a * c - b * b, l1 = (c - b * target) / d, l2 = (a * target - b) / d;
    std::vector<double> expected(3);
    for (int i = 0; i < 3; ++i) expected[i] = l1 * inv_one[i] + l2 * inv_mu[i];

    // The problem as the driver hands it over: budget row, then the Return row in >= form.
    std::vector<double> matrix = {1, 1, 1, mu[0], mu[1], mu[2]}, rhs = {1, target};
    const double huge = 1.7976931348623157e+308;
    std::vector<double> lower(3, -huge), upper(3, huge), solution(4, 0.0);
    comm_.problem.equalities = 1;
    comm_.problem.inequalities = 1;
    comm_.problem.matrix = matrix.data();
    comm_.problem.rhs = rhs.data();
    comm_.problem.target = target;
    qor_nlo_handle& h = comm_.handle;
    ASSERT_EQ(qor_nlo_load(kNloBridgeModule, &h), 0) << log();
    // Two solves in one load, as the driver makes them: the Hessian must reach the second
    // run's fresh storage too.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        if (run > 0) {
            ASSERT_EQ(h.entries.reset(&h), 0);
        }
        qor_nlo_capabilities& cap = h.capabilities;
        cap.word = QOR_NLO_OBJECTIVE | QOR_NLO_GRADIENT | QOR_NLO_HESSIAN | QOR_NLO_BOUNDS | QOR_NLO_LINEAR;
        cap.objective = optobj_std;
        cap.gradient = optgrad_std;
        cap.hessian = opthess_std;
        cap.has_bounds = 1;
        cap.lower = lower.data();
        cap.upper = upper.data();
        cap.has_linear = 1;
        cap.linear_equalities = 1;
        cap.linear_rows = 2;
        cap.pass_lincon = pass_lincon;
        h.options.owner = &comm_;
        h.options.n = 3;
        std::fill(solution.begin(), solution.end(), 0.0);
        h.options.solution = solution.data();
        h.options.technique = QOR_NLO_TECH_NEWTON;
        // Variances near 1e-4 make gradients small: the default stopping test leaves the weights
        // some 1e-6 off, so the test asks for a tighter one to check the callbacks' exactness.
        ASSERT_EQ(h.entries.parse_options(&h, "GCONV=1e-13"), 0) << log();
        ASSERT_EQ(h.entries.initialise(&h), 0) << log();
        EXPECT_GE(h.entries.run(&h), 0) << log();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(solution[i], expected[i], 1e-6) << i;
        EXPECT_GT(h.state.hessian_calls, 0);
    }
    h.entries.release(&h);
}

// Every derivative callback against central differences of the function it derives.
TEST_F(OptimisationNumbers, DerivativesMatchDifferencesOfTheirFunctions) {
    load(kThreeCells);
    comm_.problem.target = 0.02;
    std::vector<double> gradient(3), hessian(9), jacobian(3);
    qor_nlo_state& st = comm_.handle.state;
    st.gradient = gradient.data();
    st.hessian = hessian.data();
    st.jacobian = jacobian.data();
    qor_nlo_handle* h = &comm_.handle;
    const std::vector<double> x0 = {0.5, -0.2, 0.7};
    const double step = 1e-5;
    auto value_at = [&](qor_nlo_eval_fn f, bool constraint, std::vector<double> x) {
        st.x = x.data();
        EXPECT_EQ(f(h), 0);
        return constraint ? st.constraint : st.f;
    };
    struct Pair {
        const char* name;
        qor_nlo_eval_fn function, derivative;
        bool constraint;
    };
    const Pair pairs[] = {{"return", optobj_ret, optgrad_ret, false},
                          {"variance", optobj_std, optgrad_std, false},
                          {"deviation limit", optcon_std, optjac_std, true}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        st.x = x0.data();
        ASSERT_EQ(p.derivative(h), 0);
        EXPECT_NEAR(p.constraint ? st.constraint : st.f, value_at(p.function, p.constraint, x0), 1e-15);
        st.x = x0.data();
        p.derivative(h);
        const std::vector<double> d = p.constraint ? jacobian : gradient;
        for (int i = 0; i < 3; ++i) {
            std::vector<double> up = x0, down = x0;
            up[i] += step;
            down[i] -= step;
            const double difference =
                (value_at(p.function, p.constraint, up) - value_at(p.function, p.constraint, down)) / (2 * step);
            EXPECT_NEAR(d[i], difference, 1e-9) << i;
        }
    }
    // The Hessian against differences of the gradient, and its symmetry.
    for (int j = 0; j < 3; ++j) {
        std::vector<double> up = x0, down = x0;
        up[j] += step;
        down[j] -= step;
        st.x = up.data();
        optgrad_std(h);
        const std::vector<double> g_up = gradient;
        st.x = down.data();
        optgrad_std(h);
        const std::vector<double> g_down = gradient;
        st.x = x0.data();
        opthess_std(h);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(hessian[i * 3 + j], (g_up[i] - g_down[i]) / (2 * step), 1e-9) << i << "," << j;
            EXPECT_EQ(hessian[i * 3 + j], hessian[j * 3 + i]);
        }
    }
    // The linear rows come back as the driver stored them.
    std::vector<double> matrix = {1, 1, 1, -1, 2, -3}, rhs = {1, -0.5}, row(3);
    comm_.problem.matrix = matrix.data();
    comm_.problem.rhs = rhs.data();
    comm_.problem.equalities = 1;
    comm_.problem.inequalities = 1;
    double right = 0;
    ASSERT_EQ(pass_lincon(h, 1, row.data(), &right), 0);
    EXPECT_EQ(row, std::vector<double>({-1, 2, -3}));
    EXPECT_EQ(right, -0.5);
    EXPECT_NE(pass_lincon(h, 2, row.data(), &right), 0);
}

// One cell with the values -10 .. 9: value at risk by the textbook percentile definitions, and
// expected shortfall as the programme finds it (the mean of the alpha N worst, the border draw
// counted with the fraction that reaches it).
TEST_F(OptimisationNumbers, QuantileMeasuresOnALadderOfValues) {
    std::vector<std::vector<double>> ladder;
    for (int v = 9; v >= -10; --v) ladder.push_back({static_cast<double>(v)});
    load(ladder);
    const double one = 1.0;
    struct Case {
        int pctldef;
        double alpha, var, es;
    };
    const Case cases[] = {
        {5, 0.1, 8.5, 9.5},     // N alpha = 2: the average of the 2nd and 3rd smallest
        {3, 0.1, 9.0, 9.5},     // empirical distribution function: the 2nd smallest
        {5, 0.125, 8.0, 9.2},   // N alpha = 2.5: (10 + 9 + 0.5 * 8) / 2.5
        {5, 1.0, -9.0, 0.5},    // the whole sample: minus the mean
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        res_.pctldef = c.pctldef;
        res_.alpha = c.alpha;
        EXPECT_DOUBLE_EQ(opt_measure_var(&res_, &info_, &one), c.var);
        EXPECT_NEAR(opt_measure_es(&res_, &info_, &one), c.es, 1e-12);
    }
    // Optimisation callbacks use the same quantile: f = -q and c = t + q.
    res_.pctldef = 5;
    res_.alpha = 0.1;
    comm_.problem.target = 10.0;
    comm_.handle.state.x = &one;
    ASSERT_EQ(optobj_var(&comm_.handle), 0);
    EXPECT_DOUBLE_EQ(comm_.handle.state.f, 8.5);
    ASSERT_EQ(optcon_var(&comm_.handle), 0);
    EXPECT_DOUBLE_EQ(comm_.handle.state.constraint, 1.5);
    // No tail: no shortfall.
    res_.alpha = 0.0;
    EXPECT_TRUE(qor::is_missing(opt_measure_es(&res_, &info_, &one)));
    // The current measures follow the problem's pair.
    std::vector<double> w = {1.0};
    res_.weights = w.data();
    res_.alpha = 0.1;
    RSKOPTRESULT result{};
    res_.problem = 6;
    opt_current_measures(&res_, &info_, &result);
    EXPECT_NEAR(result.current_objective, 9.5, 1e-12);
    EXPECT_NEAR(result.current_constraint, -0.5, 1e-12);
    res_.problem = 1;
    opt_current_measures(&res_, &info_, &result);
    EXPECT_NEAR(result.current_constraint, std::sqrt(399.0 / 12.0), 1e-12);   // sd of 20 integers, divisor N
}

TEST(OptimisationScenarioValues, BaseAndModeGiveTheValue) {
    const uint8_t own = 0, current = kOptBaseIsCurrentValue, second = kOptBaseIsSecondValue,
                  both = kOptBaseIsCurrentValue | kOptBaseIsSecondValue;
    EXPECT_EQ(opt_scenario_base(current, 1, 2, 3), 1);
    EXPECT_EQ(opt_scenario_base(own, 1, 2, 3), 2);
    EXPECT_EQ(opt_scenario_base(second, 1, 2, 3), 3);
    struct Case {
        uint8_t flags;
        int32_t mode;
        double value, base, expected;
    };
    const Case cases[] = {
        {own, 2, 5.0, 0.0, 5.0},       // value mode: the value itself, whatever the base
        {own, 1, 5.0, 50.0, 0.1},
        {own, 1, 5.0, -50.0, -0.1},    // a negative base: with its negative weight, w r = v / total
        {second, 1, 40.0, 50.0, 0.2},  // (b - v) / b
        {both, 2, 40.0, 50.0, 0.2},    // both bits: not the value but (b - v) / b
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(opt_scenario_value(c.value, c.base, c.flags, c.mode), c.expected);
    EXPECT_TRUE(qor::is_missing(opt_scenario_value(1.0, 1e-17, own, 1)));
    EXPECT_TRUE(qor::is_missing(opt_scenario_value(qor::missing(), 1.0, own, 1)));
    EXPECT_TRUE(qor::is_missing(opt_scenario_value(1.0, qor::missing(), own, 1)));
}

TEST(OptimisationCellHash, KnownValues) {
    EXPECT_EQ(myhash("AB", 2), 573895092u);
    EXPECT_EQ(myhash("", 0), 0u);
}

// A cell that repeats another is listed with its coefficient; a cell that never moves is not;
// the covariance handed to the solver is left as it was.
TEST_F(OptimisationNumbers, DependenceCheckListsTheRepeatedCell) {
    std::vector<std::vector<double>> draws;
    for (const auto& row : kThreeCells) draws.push_back({row[0], row[0], row[1], 0.25, 2 * row[0] - row[1]});
    load(draws);
    const std::vector<double> before(res_.covariance, res_.covariance + 15);
    RSKNAMEREC name = name_of("MINVAR");
    ASSERT_EQ(checklindep(con, &res_, &name, 0, 1), 0);
    EXPECT_EQ(std::vector<double>(res_.covariance, res_.covariance + 15), before);
    const std::string text = log();
    EXPECT_NE(text.find("2 decision cells of analysis MINVAR (group 0, horizon 2) depend linearly"), std::string::npos)
        << text;
    EXPECT_NE(text.find("         Dependency 1: Cell2 = 1*Cell1 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("         Dependency 2: Cell5 = 2*Cell1 + -1*Cell3 \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cell4 ="), std::string::npos) << text;

    // Independent cells: nothing is reported.
    load(kThreeCells);
    const size_t length = log().size();
    ASSERT_EQ(checklindep(con, &res_, &name, 0, 0), 0);
    EXPECT_EQ(log().size(), length);
}

}  // namespace
