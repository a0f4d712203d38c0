// Out of memory in the pricing built-ins: each pool block that MAT_POWER, MAT_EXP and SET_DER take
// while a state is priced fails in turn; the state fails with one 598/2797 naming the bytes and
// the block, the run's memory-failure flag is set, nothing is kept, and the next run computes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/numeric/general_pool.h"
#include "engine/builtins/builtins.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/pool.h"
#include "tests/engine/builtins_fixture.h"

namespace {

class BuiltinMemoryTest : public BuiltinCallTest {
protected:
    // A curve of four points whose values come from a time grid: SET_DER makes its derivative
    // vector (rskaryd) at the first deposit.
    void SetUp() override {
        BuiltinCallTest::SetUp();
        declare_usd_curve(&curve_);
        if (HasFatalFailure()) return;
        curve_->time_grid_array = 1;
    }
    void TearDown() override {
        if (curve_ != nullptr) curve_->time_grid_array = 0;
        BuiltinCallTest::TearDown();
    }

    RSKVARIABLE* curve_ = nullptr;
};

TEST_F(BuiltinMemoryTest, EachBlockOfAStateFailsItWithItsByteCountAndLabel) {
    const std::vector<std::string> power = {"call MAT_POWER(a, r, 3);"}, exponential = {"call MAT_EXP(a, r, 2);"};
    const struct {
        const std::vector<std::string>& call;
        long nth;                    // the pool allocation of the run that fails
        const char* bytes;           // n = 3: 16 n^2, 8 n^2, 24 n^2, 16 n^2, 4 n; 4 points x 8
        const char* label;
    } rows[] = {
        {power, 1, "144 bytes", "matrix memory in MAT_POWER"},
        {power, 2, "72 bytes", "gathered values in MAT_POWER"},
        {exponential, 1, "216 bytes", "matrix memory in MAT_EXP"},
        {exponential, 2, "144 bytes", "gathered values in MAT_EXP"},
        {exponential, 3, "12 bytes", "pivot info memory in MAT_EXP"},
        {{"call SET_DER(1, 2.5, 'USD', 'USD', 2);"}, 1, "32 bytes", "array of derivatives"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const bool matrix = row.call[0].find("MAT_") != std::string::npos;
        std::vector<std::string> s = fill("a", 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
        s.push_back("array r[*, *];");
        s.insert(s.end(), row.call.begin(), row.call.end());
        cmp_instance* instance = build(s);
        ASSERT_NE(instance, nullptr) << log();
        // A new run: nothing reported yet, derivatives collected, no vector made.
        std::memset(&con->run_block->builtins, 0, sizeof con->run_block->builtins);
        con->run_block->builtins.collect_derivatives = 1;
        con->no_memory_reported = 0;
        ASSERT_EQ(curve_->first_derivatives, nullptr);
        const size_t general = qor_pool_live_blocks(zgenpool()), current = qor_pool_live_blocks(con->current_pool);
        const size_t from = log().size();

        qor_pool_fail_nth(row.nth);
        EXPECT_EQ(cmpfrun(instance, 0), CMP_RUN_FAILED);
        EXPECT_EQ(qor_pool_fail_nth(0), 0) << "the allocation was not reached";
        const std::string text = log().substr(from);
        EXPECT_EQ(count_of(text, "598/2797"), 1) << text;
        EXPECT_NE(text.find(std::string(row.bytes) + " could not be allocated for the " + row.label + "."), std::string::npos)
            << text;
        EXPECT_EQ(con->run_block->builtins.memory_failed, 1);
        EXPECT_EQ(qor_pool_live_blocks(zgenpool()), general);
        EXPECT_EQ(qor_pool_live_blocks(con->current_pool), current);

        // The next run has its memory and computes: diag(2)^3 = 8, exp(2 x 2) on the diagonal;
        // the deposit lands on point 2.
        ASSERT_EQ(cmpfrun(instance, 0), CMP_RUN_OK) << log();
        if (matrix) {
            const double diagonal = row.call[0].find("POWER") != std::string::npos ? 8.0 : std::exp(4.0);
            EXPECT_NEAR(element(instance, "R", 3, 3), diagonal, 1e-12 * diagonal);
            EXPECT_EQ(element(instance, "R", 1, 3), 0.0);
        } else {
            ASSERT_NE(curve_->first_derivatives, nullptr);
            EXPECT_EQ(curve_->first_derivatives[1], 2.5);
        }
    }
}

}  // namespace
