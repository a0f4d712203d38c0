// The optimisation's choices for its nonlinear solves: the technique by problem and number of
// weights when the options leave none, and the bounds handed to the bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/analyses/optimisation/optimisation_nlo.h"
#include "host/missing.h"

namespace {

TEST(OptimisationTechnique, ChosenByProblemAndSize) {
    struct Case {
        int32_t problem, n, technique;
    };
    const Case cases[] = {
        {1, 19, 14}, {1, 20, 10}, {3, 19, 14}, {3, 200, 10},
        {2, 39, 2}, {2, 40, 10}, {2, 199, 10}, {2, 200, 13},
        {4, 39, 2}, {4, 40, 10}, {4, 199, 10}, {4, 200, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(znlo_technique(c.problem, c.n), c.technique) << "problem " << c.problem << ", n " << c.n;
}

// Without a bounds data set every weight lies in [0, 1]; a single bound given brings its other
// side: 0 below an upper bound that is not negative (else none), 1 above a lower bound not above 1
// (else none).
TEST(OptimisationBounds, NonlinearDefaults) {
    const double m = qor::missing(), big = 1.7976931348623157e+308;
    double lower_in[] = {m, m, m, 0.25, 2.0, -0.5};
    double upper_in[] = {m, 0.4, -0.2, m, m, 0.5};
    RSKOPTCONS cons{};
    cons.lower = lower_in;
    cons.upper = upper_in;
    double lower[6], upper[6];
    znlo_bounds(&cons, 6, lower, upper);
    const double want_lower[] = {0.0, 0.0, -big, 0.25, 2.0, -0.5};
    const double want_upper[] = {1.0, 0.4, -0.2, 1.0, big, 0.5};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(lower[c], want_lower[c]) << "cell " << c;
        EXPECT_EQ(upper[c], want_upper[c]) << "cell " << c;
    }
    RSKOPTCONS none{};
    znlo_bounds(&none, 6, lower, upper);
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(lower[c] == 0.0 && upper[c] == 1.0) << "cell " << c;
}


// The module's output settings: the caller's manager and titles, the tables named only when
// printing; a module reporting the older release's version keeps its own print settings.
TEST(OptimisationOutputSettings, ByPrintFlagAndModuleVersion) {
    RSKCON con{};
    con.output_manager = 42;
    qor_nlo_handle h{};
    h.options.print_level = -1;
    znlo_output(&con, &h, 1);
    EXPECT_EQ(h.output.flags, 7);
    EXPECT_EQ(h.output.delivery, 42u);
    EXPECT_EQ(std::string(h.output.title, 6), "Risk  ");
    ASSERT_NE(h.output.tables[0], nullptr);
    EXPECT_STREQ(h.output.tables[0], "InputOptions");
    EXPECT_STREQ(h.output.tables[11], "LinConSol");
    EXPECT_EQ(h.output.tables[12], nullptr);
    EXPECT_EQ(h.output.print_level, 2);
    EXPECT_EQ(h.options.print_level, -1);

    znlo_output(&con, &h, 0);
    EXPECT_EQ(h.output.tables[0], nullptr);
    EXPECT_EQ(h.output.print_level, 0);

    h.version = kNloOlderModuleVersion;
    znlo_output(&con, &h, 1);
    EXPECT_EQ(h.output.tables[0], nullptr);
    EXPECT_EQ(h.output.title[0], '\0');
    EXPECT_EQ(h.output.print_level, 1);
    EXPECT_EQ(h.options.print_level, 1);
}

}  // namespace
