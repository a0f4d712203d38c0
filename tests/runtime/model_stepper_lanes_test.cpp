// Replications stepped side by side as lanes (modstpl, modstpb) give, to the bit, what each gives
// stepped alone (modstps): a recursive model solved by undoing its operations, a linear
// simultaneous one solved through a kept factor and a nonlinear simultaneous one solved by
// Newton's method, each with a replication count that is not a multiple of the lane count and
// one replication whose step cannot be solved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/model.h"
#include "tests/runtime/model_source_parse.h"

namespace {

constexpr int kReplications = 11;
constexpr int kLanes = 4;
constexpr int kSteps = 6;
constexpr int kFailing = 6;       // the replication whose step kFailingStep cannot be solved
constexpr int kFailingStep = 3;

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Model {
    const char* name;
    std::vector<std::string> lines;
    std::vector<const char*> endogenous, exogenous, parameters;
    std::vector<double> values;
    std::vector<std::vector<double>> history;   // two observations per endogenous variable
    // the innovation of equation j at a step of a replication, and an exogenous value
    std::function<double(int rep, int step, int j)> innovation;
    std::function<double(int rep, int step, int i)> exogenous_value;
    bool block_form = true;   // its steps are solved in the block form the lanes share (no Newton)
};

// The innovations of replication `rep`, deterministic and different in every replication.
double wobble(int rep, int step, int j) { return 0.01 * std::sin(1.3 * rep + 0.7 * step + 2.1 * j); }

qor_model_stepper* start(const Model& model, qor_model_source* source) {
    std::vector<const double*> history;
    for (const std::vector<double>& column : model.history) history.push_back(column.data());
    qor_model_stepper_request request{};
    request.endogenous_count = static_cast<int32_t>(model.endogenous.size());
    request.endogenous = model.endogenous.data();
    request.exogenous_count = static_cast<int32_t>(model.exogenous.size());
    request.exogenous = model.exogenous.data();
    request.parameter_count = static_cast<int32_t>(model.parameters.size());
    request.parameters = model.parameters.data();
    request.values = model.values.data();
    request.history = 2;
    request.endogenous_history = history.data();
    request.max_steps = kSteps;
    qor_model_stepper* stepper = nullptr;
    EXPECT_EQ(modstpi(source, &request, &stepper), 0) << model.name;
    return stepper;
}

void expect_lanes_equal_one_at_a_time(const Model& model) {
    SCOPED_TRACE(model.name);
    const size_t m = model.endogenous.size(), k = model.exogenous.size();
    qor_model_source* source = parse(model.lines);
    // One at a time: each replication's values per step; a replication stops at a failed step.
    qor_model_stepper* alone = start(model, source);
    std::vector<std::vector<double>> expected(kReplications);
    std::vector<int> failed_at(kReplications, -1);
    for (int rep = 0; rep < kReplications; ++rep) {
        ASSERT_EQ(modstpr(alone), 0);
        for (int step = 0; step < kSteps && failed_at[static_cast<size_t>(rep)] < 0; ++step) {
            std::vector<double> x(k), u(m), solved(m);
            for (size_t i = 0; i < k; ++i) x[i] = model.exogenous_value(rep, step, static_cast<int>(i));
            for (size_t j = 0; j < m; ++j) u[j] = model.innovation(rep, step, static_cast<int>(j));
            ASSERT_EQ(modstpx(alone, x.data()), 0);
            if (modstps(alone, u.data(), solved.data()) != 0) {
                failed_at[static_cast<size_t>(rep)] = step;
                break;
            }
            expected[static_cast<size_t>(rep)].insert(expected[static_cast<size_t>(rep)].end(), solved.begin(), solved.end());
        }
    }
    for (int rep = 0; rep < kReplications; ++rep)
        EXPECT_EQ(failed_at[static_cast<size_t>(rep)], rep == kFailing ? kFailingStep : -1) << "replication " << rep;
    // In lanes: blocks of kLanes, the last one partly filled.
    qor_model_stepper* lanes = start(model, source);
    ASSERT_EQ(modstpl(lanes, kLanes), 0);
    EXPECT_EQ(modstpw(lanes), model.block_form ? 1 : 0) << "lanes gain only in the block form";
    const double no_innovation[] = {0.0};
    EXPECT_EQ(modstps(lanes, no_innovation, nullptr), 1) << "one at a time is refused in lanes";
    for (int first = 0; first < kReplications; first += kLanes) {
        const int count = std::min(kLanes, kReplications - first);
        ASSERT_EQ(modstpr(lanes), 0);
        for (int step = 0; step < kSteps; ++step) {
            std::vector<double> x(k * kLanes, 0.0), u(m * kLanes, 0.0), solved(m * kLanes);
            std::vector<int32_t> failed(kLanes, -1);
            for (int l = 0; l < count; ++l) {
                for (size_t i = 0; i < k; ++i) x[i * kLanes + l] = model.exogenous_value(first + l, step, static_cast<int>(i));
                for (size_t j = 0; j < m; ++j) u[j * kLanes + l] = model.innovation(first + l, step, static_cast<int>(j));
            }
            ASSERT_EQ(modstpx(lanes, x.data()), 0);
            ASSERT_EQ(modstpb(lanes, count, u.data(), solved.data(), failed.data()), 0);
            for (int l = 0; l < count; ++l) {
                const size_t rep = static_cast<size_t>(first + l);
                const bool gone = failed_at[rep] >= 0 && step >= failed_at[rep];
                EXPECT_EQ(failed[static_cast<size_t>(l)], gone ? 1 : 0) << "replication " << rep << " step " << step;
                if (gone) continue;
                for (size_t j = 0; j < m; ++j)
                    EXPECT_EQ(bits(solved[j * kLanes + static_cast<size_t>(l)]), bits(expected[rep][static_cast<size_t>(step) * m + j]))
                        << "replication " << rep << " step " << step << " variable " << j;
            }
        }
    }
    // one more step than max_steps is refused, and so are more lanes than there are and another
    // count than the run's (its other lanes have no steps to lag from)
    std::vector<double> u(m * kLanes, 0.0);
    EXPECT_EQ(modstpb(lanes, 1, u.data(), nullptr, nullptr), 1);
    ASSERT_EQ(modstpr(lanes), 0);
    EXPECT_EQ(modstpb(lanes, kLanes + 1, u.data(), nullptr, nullptr), 1);
    std::vector<double> x(k * kLanes, 1.0);
    ASSERT_EQ(modstpx(lanes, x.data()), 0);
    EXPECT_EQ(modstpb(lanes, 2, u.data(), nullptr, nullptr), 0);
    EXPECT_EQ(modstpb(lanes, 3, u.data(), nullptr, nullptr), 1);
    modstpe(alone);
    modstpe(lanes);
    modendl(source);
}

TEST(ModelStepperLanes, RecursiveModelGivesTheBitsOfOneAtATime) {
    // r reads two lags and an exogenous value, s is carried through its logarithm, w is solved
    // through a quotient (k / w - 1 = -1 has no solution in the failing replication), q and v
    // through a product, a square root, a negation and an exponential.
    expect_lanes_equal_one_at_a_time(
        {"recursive",
         {"r = a + b*lag(r) + d*lag(r, 2) + c*x;", "eq.s = log(s) - log(lag(s)) - mu;", "eq.w = k/w - 1 - r*0;",
          "eq.q = 2*sqrt(q) - k*lag(q);", "eq.v = -(exp(-v) - 0.5) + s*0;"},
         {"r", "s", "w", "q", "v"},
         {"x"},
         {"a", "b", "c", "d", "mu", "k"},
         {0.01, 0.6, 0.5, 0.15, 0.0004, 2.0},
         {{0.04, 0.05}, {95.0, 100.0}, {1.0, 1.0}, {1.0, 1.2}, {0.0, 0.1}},
         [](int rep, int step, int j) {
             if (j == 2) return rep == kFailing && step == kFailingStep ? -1.0 : 0.1 * (rep % 3);
             return wobble(rep, step, j);
         },
         [](int rep, int step, int) { return 0.02 * rep - 0.01 * step; }});
    // an infinite data value: 1 / sqrt(x) would be 0, but the square root of x already has no
    // finite value, and the replication fails there
    expect_lanes_equal_one_at_a_time(
        {"recursive with an infinite data value",
         {"y = a + 1/sqrt(x) + b*lag(y);"},
         {"y"},
         {"x"},
         {"a", "b"},
         {0.1, 0.5},
         {{1.0, 1.0}},
         wobble,
         [](int rep, int step, int) {
             return rep == kFailing && step == kFailingStep ? std::numeric_limits<double>::infinity() : 1.0 + rep;
         }});
}

TEST(ModelStepperLanes, LinearSimultaneousModelGivesTheBitsOfOneAtATime) {
    // the exogenous value enters through its logarithm: a value not above 0 fails that step
    expect_lanes_equal_one_at_a_time(
        {"linear simultaneous",
         {"y1 = a + b*y2 + f*log(x);", "y2 = c + g*y1 + h*lag(y1);"},
         {"y1", "y2"},
         {"x"},
         {"a", "b", "f", "c", "g", "h"},
         {1.0, 0.4, 0.8, -0.5, 0.3, 0.25},
         {{0.6, 0.7}, {-0.1, -0.2}},
         wobble,
         [](int rep, int step, int) { return rep == kFailing && step == kFailingStep ? -1.0 : 1.0 + 0.1 * rep + step; }});
}

TEST(ModelStepperLanes, NonlinearSimultaneousModelGivesTheBitsOfOneAtATime) {
    // p = 1 + 0.1 q^2 + u1 and q = 2 - 0.2 p + 0.5 lag(q) + u2: with u2 = -20 the pair has no
    // real solution and Newton's method does not converge
    expect_lanes_equal_one_at_a_time(
        {"nonlinear simultaneous",
         {"p = 1 + 0.1*q*q;", "q = 2 - 0.2*p + 0.5*lag(q);"},
         {"p", "q"},
         {},
         {},
         {},
         {{1.0, 1.1}, {1.0, 0.9}},
         [](int rep, int step, int j) {
             return j == 1 && rep == kFailing && step == kFailingStep ? -20.0 : 10.0 * wobble(rep, step, j);
         },
         [](int, int, int) { return 0.0; },
         false});
}

}  // namespace
