// Stepping a model forward: a simultaneous pair solved exactly step by step, the moments of the
// rates model per horizon against their closed forms, and the steps that cannot be solved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/model.h"
#include "tests/runtime/model_source_parse.h"

namespace {

TEST(ModelStepper, SimultaneousPairIsSolvedExactlyEachStep) {
    qor_model_source* source = parse({"y1 = a + b*y2 + f*x1;", "y2 = c + g*y1 + d*x2 + h*lag(y1);"});
    const double a = 1.0, b = 0.4, f = 0.8, c = -0.5, g = 0.3, d = 1.2, h = 0.25;
    const char* endogenous[] = {"y1", "y2"};
    const char* exogenous[] = {"x1", "x2"};
    const char* parameters[] = {"a", "b", "f", "c", "g", "d", "h"};
    const double values[] = {a, b, f, c, g, d, h};
    const double y1_start[] = {0.7}, y2_start[] = {-0.2};
    const double* history[] = {y1_start, y2_start};
    qor_model_stepper_request request{};
    request.endogenous_count = 2;
    request.endogenous = endogenous;
    request.exogenous_count = 2;
    request.exogenous = exogenous;
    request.parameter_count = 7;
    request.parameters = parameters;
    request.values = values;
    request.history = 1;
    request.endogenous_history = history;
    request.max_steps = 4;
    qor_model_stepper* stepper = nullptr;
    ASSERT_EQ(modstpi(source, &request, &stepper), 0);
    double previous_y1 = y1_start[0];
    for (int step = 1; step <= 4; ++step) {
        const double x[] = {0.1 * step, 2.0 - 0.3 * step};
        const double u[] = {0.05 * step, -0.02 * step};
        ASSERT_EQ(modstpx(stepper, x), 0);
        double solved[2] = {0.0, 0.0};
        ASSERT_EQ(modstps(stepper, u, solved), 0) << step;
        // [1 -b; -g 1] y = [a + f x1 + u1; c + d x2 + h y1(t-1) + u2] by Cramer's rule
        const double left = a + f * x[0] + u[0], right = c + d * x[1] + h * previous_y1 + u[1];
        const double det = 1.0 - b * g;
        EXPECT_NEAR(solved[0], (left + b * right) / det, 1e-12) << step;
        EXPECT_NEAR(solved[1], (right + g * left) / det, 1e-12) << step;
        previous_y1 = solved[0];
    }
    const double u[] = {0.0, 0.0};
    EXPECT_EQ(modstps(stepper, u, nullptr), 1) << "beyond max_steps";
    // a new run starts from the history again
    ASSERT_EQ(modstpr(stepper), 0);
    const double x[] = {0.1, 1.7};
    ASSERT_EQ(modstpx(stepper, x), 0);
    double solved[2];
    ASSERT_EQ(modstps(stepper, u, solved), 0);
    const double left = a + f * 0.1, right = c + d * 1.7 + h * y1_start[0];
    EXPECT_NEAR(solved[0], (left + b * right) / (1.0 - b * g), 1e-12);
    modstpe(stepper);
    modendl(source);
}

// Normals from a 64-bit congruential stream by Box-Muller.
struct Normals {
    uint64_t state;
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
    }
    void pair(double* z1, double* z2) {
        const double radius = std::sqrt(-2.0 * std::log(uniform())), angle = 2.0 * M_PI * uniform();
        *z1 = radius * std::cos(angle);
        *z2 = radius * std::sin(angle);
    }
};

TEST(ModelStepper, RatesModelMomentsPerHorizonMatchTheClosedForms) {
    qor_model_source* source = parse({"r = a + b*lag(r);", "eq.s = log(s) - log(lag(s)) - mu;"});
    const double a = 0.01, b = 0.75, mu = 0.0004;
    const double s11 = 4e-6, s12 = 9e-6, s22 = 1e-4;   // innovation covariance
    const double l11 = std::sqrt(s11), l21 = s12 / l11, l22 = std::sqrt(s22 - l21 * l21);
    const char* endogenous[] = {"r", "s"};
    const char* parameters[] = {"a", "b", "mu"};
    const double values[] = {a, b, mu};
    const double r0[] = {0.03, 0.05}, s0[] = {90.0, 100.0};   // two observations; the last is now
    const double* history[] = {r0, s0};
    qor_model_stepper_request request{};
    request.endogenous_count = 2;
    request.endogenous = endogenous;
    request.parameter_count = 3;
    request.parameters = parameters;
    request.values = values;
    request.history = 2;
    request.endogenous_history = history;
    request.max_steps = 20;
    qor_model_stepper* stepper = nullptr;
    ASSERT_EQ(modstpi(source, &request, &stepper), 0);
    const int replications = 4000;
    const int horizons[] = {1, 5, 20};
    double sum_r[3] = {}, sum_r2[3] = {}, sum_l[3] = {}, sum_l2[3] = {};
    Normals normals{42};
    for (int rep = 0; rep < replications; ++rep) {
        ASSERT_EQ(modstpr(stepper), 0);
        for (int step = 1, h = 0; step <= 20; ++step) {
            double z1, z2, solved[2];
            normals.pair(&z1, &z2);
            const double u[] = {l11 * z1, l21 * z1 + l22 * z2};
            ASSERT_EQ(modstps(stepper, u, solved), 0);
            if (step == horizons[h]) {
                const double l = std::log(solved[1]);
                sum_r[h] += solved[0];
                sum_r2[h] += solved[0] * solved[0];
                sum_l[h] += l;
                sum_l2[h] += l * l;
                ++h;
            }
        }
    }
    const double theta = a / (1.0 - b), n = replications;
    for (int h = 0; h < 3; ++h) {
        const double steps = horizons[h];
        const double mean_r = theta + (r0[1] - theta) * std::pow(b, steps);
        const double var_r = s11 * (1.0 - std::pow(b, 2.0 * steps)) / (1.0 - b * b);
        const double mean_l = std::log(s0[1]) + mu * steps, var_l = s22 * steps;
        const double got_mean_r = sum_r[h] / n, got_var_r = (sum_r2[h] - n * got_mean_r * got_mean_r) / (n - 1.0);
        const double got_mean_l = sum_l[h] / n, got_var_l = (sum_l2[h] - n * got_mean_l * got_mean_l) / (n - 1.0);
        EXPECT_NEAR(got_mean_r, mean_r, 4.0 * std::sqrt(var_r / n)) << "horizon " << steps;
        EXPECT_NEAR(got_var_r, var_r, 4.0 * var_r * std::sqrt(2.0 / (n - 1.0))) << "horizon " << steps;
        EXPECT_NEAR(got_mean_l, mean_l, 4.0 * std::sqrt(var_l / n)) << "horizon " << steps;
        EXPECT_NEAR(got_var_l, var_l, 4.0 * var_l * std::sqrt(2.0 / (n - 1.0))) << "horizon " << steps;
    }
    modstpe(stepper);
    modendl(source);
}

TEST(ModelStepper, ModelsThatCannotBeSteppedAreRefused) {
    const char* endogenous[] = {"y"};
    const char* parameters[] = {"a"};
    const double values[] = {1.0};
    const double start[] = {1.0};
    const double* history[] = {start};
    qor_model_stepper_request request{};
    request.endogenous_count = 1;
    request.endogenous = endogenous;
    request.parameter_count = 1;
    request.parameters = parameters;
    request.values = values;
    request.history = 1;
    request.endogenous_history = history;
    request.max_steps = 3;
    struct Case {
        const char* line;
        int prepare, step;
    };
    const Case cases[] = {
        {"y = a + q*lag(y);", 1, -1},                 // q is nothing known
        {"z = a;", 1, -1},                            // no equation for y
        {"y = log(lag(y) - 2*a);", 0, 1},             // log of a negative value
        {"eq.y = y*y + a;", 0, 1},                    // y^2 = -1 has no real solution
        {"eq.y = y*y*y - a;", 0, 0},                  // the cube root is found from 1
    };
    for (const Case& c : cases) {
        qor_model_source* source = parse({c.line});
        qor_model_stepper* stepper = nullptr;
        EXPECT_EQ(modstpi(source, &request, &stepper), c.prepare) << c.line;
        if (stepper != nullptr) {
            const double u[] = {0.5};
            double solved = 0.0;
            EXPECT_EQ(modstps(stepper, u, &solved), c.step) << c.line;
            if (c.step == 0) {
                EXPECT_NEAR(solved, std::cbrt(1.5), 1e-12) << c.line;
            }
        }
        modstpe(stepper);
        modendl(source);
    }
}

}  // namespace

namespace {

// A stepper over one step's worth of history for the named variables (start values given), at
// most `max_steps` steps.
qor_model_stepper* stepper_for(qor_model_source* source, const std::vector<const char*>& endogenous,
                               const std::vector<double>& start, const std::vector<const char*>& exogenous,
                               const std::vector<const char*>& parameters, const std::vector<double>& values,
                               int32_t max_steps = 10) {
    std::vector<const double*> history;
    for (const double& v : start) history.push_back(&v);
    qor_model_stepper_request request{};
    request.endogenous_count = static_cast<int32_t>(endogenous.size());
    request.endogenous = endogenous.data();
    request.exogenous_count = static_cast<int32_t>(exogenous.size());
    request.exogenous = exogenous.data();
    request.parameter_count = static_cast<int32_t>(parameters.size());
    request.parameters = parameters.data();
    request.values = values.data();
    request.history = 1;
    request.endogenous_history = history.data();
    request.max_steps = max_steps;
    qor_model_stepper* stepper = nullptr;
    EXPECT_EQ(modstpi(source, &request, &stepper), 0);
    return stepper;
}

}  // namespace

// A recursive system whose variables can be solved one after the other (listed out of order,
// each undone through its operations), and a nonlinear simultaneous pair that needs Newton's
// method, against their solutions worked by hand; a value no undoing reaches is left to Newton,
// which finds no solution either.
TEST(ModelStepper, EveryWayOfSolvingAStepMeetsItsEquations) {
    {
        qor_model_source* source = parse({"y = x/4 + lag(y);", "eq.x = 2*sqrt(x) - c;", "eq.w = k/w - 1;",
                                          "eq.v = -(exp(-v) - 0.5) + y*0;"});
        qor_model_stepper* stepper =
            stepper_for(source, {"y", "x", "w", "v"}, {3.0, 1.0, 1.0, 0.0}, {}, {"c", "k"}, {0.5, 2.0}, 2);
        const double u[] = {0.1, 0.7, 0.25, -0.2};
        double solved[4];
        ASSERT_EQ(modstps(stepper, u, solved), 0);
        const double x = std::pow((0.7 + 0.5) / 2.0, 2);
        EXPECT_NEAR(solved[1], x, 1e-14);
        EXPECT_NEAR(solved[0], x / 4 + 3.0 + 0.1, 1e-14);
        EXPECT_NEAR(solved[2], 2.0 / (0.25 + 1.0), 1e-14);
        EXPECT_NEAR(solved[3], -std::log(0.5 + 0.2), 1e-14);
        // k / w - 1 = -1 has no solution.
        ASSERT_EQ(modstpr(stepper), 0);
        const double unreachable[] = {0.1, 0.7, -1.0, -0.2};
        EXPECT_EQ(modstps(stepper, unreachable, solved), 1);
        modstpe(stepper);
        modendl(source);
    }
    {
        qor_model_source* source = parse({"p = 1 + 0.1*q*q;", "q = 2 - 0.2*p;"});
        qor_model_stepper* stepper = stepper_for(source, {"p", "q"}, {0.0, 0.0}, {}, {}, {}, 2);
        const double u[] = {0.05, -0.1};
        double solved[2];
        ASSERT_EQ(modstps(stepper, u, solved), 0);
        // q solves q = 1.9 - 0.2 (1.05 + 0.1 q^2): 0.02 q^2 + q - 1.69 = 0.
        const double q = (-1.0 + std::sqrt(1.0 + 4 * 0.02 * 1.69)) / (2 * 0.02);
        EXPECT_NEAR(solved[1], q, 1e-11);
        EXPECT_NEAR(solved[0], 1.05 + 0.1 * q * q, 1e-11);
        modstpe(stepper);
        modendl(source);
    }
}

// What parameters alone make is kept between steps: new parameters take effect at the next step,
// also through the kept factor of a linear step whose data enter nonlinearly.
TEST(ModelStepper, NewParametersTakeEffectAtTheNextStep) {
    qor_model_source* source = parse({"y1 = a + b*y2 + f*log(x);", "y2 = c + g*y1 + h*lag(y1);"});
    qor_model_stepper* stepper =
        stepper_for(source, {"y1", "y2"}, {0.7, -0.2}, {"x"}, {"a", "b", "f", "c", "g", "h"},
                    {1, 0.4, 0.8, -0.5, 0.3, 0.25});
    double theta[] = {1, 0.4, 0.8, -0.5, 0.3, 0.25};
    double previous_y1 = 0.7;
    for (int step = 1; step <= 6; ++step) {
        if (step == 3) theta[1] = -0.6, theta[4] = 0.5, theta[0] = 2.0;   // b, g and a change
        if (step == 5) theta[2] = 1.5;                                    // f alone
        ASSERT_EQ(modstpp(stepper, theta), 0);
        const double x[] = {1.0 + step}, u[] = {0.05 * step, -0.02 * step};
        ASSERT_EQ(modstpx(stepper, x), 0);
        double solved[2];
        ASSERT_EQ(modstps(stepper, u, solved), 0) << step;
        const double left = theta[0] + theta[2] * std::log(x[0]) + u[0];
        const double right = theta[3] + theta[5] * previous_y1 + u[1];
        const double det = 1.0 - theta[1] * theta[4];
        EXPECT_NEAR(solved[0], (left + theta[1] * right) / det, 1e-12) << step;
        EXPECT_NEAR(solved[1], (right + theta[4] * left) / det, 1e-12) << step;
        previous_y1 = solved[0];
    }
    modstpe(stepper);
    modendl(source);
}

// A value solved as an exponential keeps its exponent for the logarithm the next step takes of
// it; a value solved through more than the exponential does not.
TEST(ModelStepper, LogarithmsOfSolvedValuesFollowTheirRecursion) {
    qor_model_source* source =
        parse({"eq.s = log(s) - log(lag(s)) - mu;", "eq.v = log(2*v) - log(lag(v)) - mu;", "eq.w = log(w) - log(s);"});
    qor_model_stepper* stepper = stepper_for(source, {"s", "v", "w"}, {100.0, 3.0, 1.0}, {}, {"mu"}, {0.001});
    double log_s = std::log(100.0), v = 3.0;
    for (int step = 1; step <= 8; ++step) {
        const double u[] = {0.01 * (step % 3 - 1), -0.02 * (step % 2), 0.03};
        double solved[3];
        ASSERT_EQ(modstps(stepper, u, solved), 0) << step;
        log_s += 0.001 + u[0];
        v = v * std::exp(0.001 + u[1]) / 2.0;
        EXPECT_NEAR(solved[0], std::exp(log_s), 1e-12 * std::exp(log_s)) << step;
        EXPECT_NEAR(solved[1], v, 1e-12 * v) << step;
        EXPECT_NEAR(solved[2], std::exp(log_s + 0.03), 1e-12 * std::exp(log_s)) << step;
    }
    modstpe(stepper);
    modendl(source);
}
