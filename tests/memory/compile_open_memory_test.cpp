// Opening a compilation of the engine while the n-th allocation of the process fails, for every n
// until the open runs through: each failure answers 1 with its message, and the one that refuses
// the compiler's own session gives 598/2001 with the compiler's code before 598/3401.
#include "engine/compiler/compiler_driver.h"
#include "tests/engine/environment_fixture.h"

namespace {

using namespace envtest;

class CompileOpenUnderMemoryFailure : public EnvironmentTest {};

TEST_F(CompileOpenUnderMemoryFailure, EachFailureIsReportedAndTheSessionRefusalNamesItsCode) {
    ASSERT_NE(start(false), nullptr);
    auto open = engine_routine<EngineSlot::rskicmp>();
    auto close = engine_routine<EngineSlot::rskecmp>();
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    bool refused_session = false;
    for (long n = 1; n < 100000; ++n) {
        const size_t logged = log().size();
        qor_pool_fail_nth(n);
        const int rc = open(0, 0, con_ptr_, 1);
        const long left = qor_pool_fail_nth(0);
        const std::string text = log().substr(logged);
        close(con_ptr_);
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (left != 0) {   // never reached: the open ran through
            EXPECT_EQ(rc, 0) << text;
            break;
        }
        if (rc == 0) continue;   // an allocation the open could do without
        EXPECT_EQ(rc, 1);
        EXPECT_NE(text.find("ERROR"), std::string::npos) << text;
        const size_t refusal = text.find("598/2001");
        if (refusal != std::string::npos) {
            refused_session = true;
            EXPECT_NE(text.find("(code 2)", refusal), std::string::npos) << text;
            EXPECT_NE(text.find("598/3401", refusal), std::string::npos) << text;
        }
        if (HasFailure()) break;
    }
    EXPECT_TRUE(refused_session) << "no allocation refused the compiler's session";
}

}  // namespace
