// Building the model state of a stored model while the n-th allocation of the process fails, for
// every n until it runs through: each failure answers -999 with 421/3014 on the log, never a
// crash or an exception, and resetting the state leaves no list alive.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/files.h"
#include "host/lists.h"
#include "host/pool.h"
#include "modeleditor/model_state.h"
#include "modeleditor/specification_list.h"
#include "tests/support/scratch.h"

namespace {

class ModelStateMemory : public ::testing::Test {
protected:
    // Writes a MODPARMS entry (data option MMEM.HIST, parameter A at 0.5) and a MODOUT entry under
    // the MMEM library, next to a one-byte hist.qor7bdat file.
    void SetUp() override {
        scratch.open("qor_model_memory_");
        ASSERT_EQ(xhlasn2("MMEM", scratch.dir.c_str(), -1, nullptr), 0);
        std::ofstream(scratch.dir / "hist.qor7bdat") << "x";
        qor_list* top = nullptr;
        slnewl(&top, nullptr, 84);
        model_spec_lists parts;
        ASSERT_EQ(mdlesmk(top, QOR_SL_APPEND, &parts), 0);
        slsnc(parts.data_options, "DATA=", "MMEM.HIST");
        slsnd(parts.parameters, "A", 0.5);
        ASSERT_EQ(slofile(top, "MMEM.MENV.RATES.MODPARMS", 'W', "Fitted"), 0);
        ASSERT_EQ(slofile(top, "MMEM.MENV.RATES.MODOUT", 'W'), 0);
        // The building list goes before the test, so the live-list baseline holds none of SetUp's
        // lists.
        sldel(top, 0);
    }
    void TearDown() override {
        // Disarmed first so the teardown's own allocations cannot fail.
        qor_pool_fail_nth(0);
        xhldas2("MMEM");
        scratch.close();
    }
    ScratchArea scratch;
};

TEST_F(ModelStateMemory, EveryAllocationFailingIsAnsweredCleanly) {
    model_request request;
    request.mode = 'F';
    request.libref = "MMEM";
    request.catalog = "MENV";
    request.name = "RATES";
    request.type = "MODPARMS";
    // Baseline that each iteration must return to after mdlerst, failed or not.
    const size_t lists_before = qor_list_live_count();
    // Starts at 1 because 0 disarms the failure.
    long n = 1;
    for (; n < 20000; ++n) {
        const size_t logged_before = scratch.log().size();
        // Fresh control and state each round, so nothing from a failed attempt carries into the
        // next.
        model_control control;
        model_state state;
        qor_pool_fail_nth(n);
        int rc = 0;
        try {
            rc = mdleint(nullptr, &control, request, nullptr, &state);
        } catch (...) {
            qor_pool_fail_nth(0);
            FAIL() << "an exception escaped at allocation " << n;
        }
        // Zero left means the armed allocation was taken during mdleint.
        const bool reached = qor_pool_fail_nth(0) == 0;
        // Reset before counting lists, so lists of a half-built state count as leaked only if
        // mdlerst misses them.
        mdlerst(&state);
        EXPECT_EQ(qor_list_live_count(), lists_before) << "allocation " << n;
        if (!reached) {
            EXPECT_EQ(rc, 0);
            break;
        }
        EXPECT_TRUE(rc == 0 || rc == kMdleNoMemory) << "allocation " << n << " gave " << rc;
        if (rc == kMdleNoMemory) {
            EXPECT_NE(scratch.log().substr(logged_before).find("could not be set up for the model"), std::string::npos) << n;
            EXPECT_NE(std::string(control.message).find("out of memory"), std::string::npos) << n;
        }
        if (::testing::Test::HasFailure()) break;
    }
    // More than ten allocations were failed before the build ran through.
    EXPECT_GT(n, 10) << "the state was built without allocating";
}

}  // namespace
