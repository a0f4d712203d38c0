// Parsing and fitting a model while the n-th allocation of the process fails, for every n until
// both run through: a failure never passes as a complete source or a fit, and never crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/model.h"
#include "host/pool.h"

namespace {

TEST(ModelFitUnderMemoryFailure, FailuresAreReportedAndNothingPassesHalfDone) {
    // Sixty fixed observations with no randomness: r oscillates around 0.04 and s grows slowly
    // with a wobble, so every run fits the same data and can reproduce the reference estimates.
    std::vector<double> r(60), s(60);
    for (size_t t = 0; t < r.size(); ++t) {
        r[t] = 0.04 + 0.01 * std::sin(0.7 * static_cast<double>(t));
        s[t] = 100.0 * std::exp(0.002 * static_cast<double>(t) + 0.01 * std::cos(1.3 * static_cast<double>(t)));
    }
    const char* names[] = {"r", "s"};
    const double* columns[] = {r.data(), s.data()};
    const char* endogenous[] = {"r", "s"};
    const char* parameters[] = {"a", "b", "mu"};
    const double starts[] = {0.0, 0.5, 0.0};
    qor_model_fit_request request{};
    request.method = QOR_MODFIT_SUR;
    request.endogenous_count = 2;
    request.endogenous = endogenous;
    request.parameter_count = 3;
    request.parameters = parameters;
    request.starts = starts;
    request.observations = 60;
    request.column_count = 2;
    request.column_names = names;
    request.columns = columns;
    const std::vector<std::string> lines = {"r = a + b*lag(r);", "eq.s = log(s) - log(lag(s)) - mu;",
                                            "estimate 'drift' mu*250;"};
    // Taken from the reference run at n == 0; every later successful fit must match it within a
    // few ulps.
    double expected_b = 0.0;
    bool through = false;
    for (long n = 0; n < 200000 && !through; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        qor_pool_fail_nth(n);   // 0: nothing fails (the reference run)
        qor_model_source* source = nullptr;
        int end = 0;
        // Statements are fed only when the source could be made; the answers of the single lines
        // are ignored, only the end marker's answer decides whether the fit is tried.
        if (modintl(&source) == 0) {
            for (const std::string& line : lines) modprsl(source, line.c_str(), -1);
            end = modprsl(source, CMP_END_MARKER, -1);
        }
        qor_model_fit* fit = nullptr;
        // Starts as a failure so that a skipped fit never counts as a success.
        int rc = 1;
        if (end == QOR_MODPARSE_COMPLETE) rc = modfsl(source, &request, &fit);
        // Disarmed before any check or cleanup, so the test's own allocations cannot take the
        // injected failure; a nonzero answer means the armed allocation was never reached.
        const long left = qor_pool_fail_nth(0);
        if (n == 0) {
            ASSERT_EQ(rc, 0);
            // Index 1 is b, the second name in parameters.
            expected_b = fit->estimates[1];
        } else if (left != 0) {
            through = true;   // the n-th allocation was never reached
        }
        if (end == QOR_MODPARSE_COMPLETE) {
            // a complete source lost no statement
            EXPECT_EQ(modnsym(source), 8) << "R PRED.R RESID.R A B EQ.S S MU";
        }
        if (rc == 0) {
            EXPECT_EQ(fit->status, QOR_MODFIT_DONE);
            EXPECT_DOUBLE_EQ(fit->estimates[1], expected_b);
            EXPECT_EQ(fit->value_count, 1);
        } else if (fit != nullptr) {
            EXPECT_EQ(fit->status, QOR_MODFIT_NO_MEMORY);
        }
        // Both are freed on every path, also with fit or source still null after an early failure.
        modffree(fit);
        modendl(source);
        // Stops at the first failing n so the trace names that allocation.
        if (HasFailure()) break;
    }
    EXPECT_TRUE(through);
}

}  // namespace
