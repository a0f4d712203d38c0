// External C functions out of memory, in process: a ZOZU step whose METHOD calls an external C
// function (so the compile reads the definitions, loads their module and builds their C code)
// runs once for every n with the n-th pool allocation failing, until it runs through. Each
// failure must end the step with a message and a non-zero code, never a crash, and leave no pool
// and no kit handle behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/program_memory_sweep.h"

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

constexpr const char* kDefinitions = R"(proc extfuncs out=work.models.sweep;
  link 'libm.so.6';
  mapmiss int=-1;
  double twice(double a);
  source;
  double twice(double a) { return 2 * a; }
  endsource;
  double cbrt(double x);
run;
)";

constexpr const char* kStep = R"(proc zozu;
  declare rfvars=(spot) num var instvars=(strike) num var;
  method ext kind=price;
    _value_ = twice(spot) + cbrt(strike);
  endmethod;
run;
)";

class ExternalFunctionsMemoryTest : public ProgramMemorySweep {
protected:
    void SetUp() override {
        start("qor_extfn_memory", {"user"});
        ASSERT_EQ(run(kDefinitions), 0) << log();
    }
    int run(const std::string& program) override { return run_text(program, "extfn.qor"); }
};

TEST_F(ExternalFunctionsMemoryTest, EveryAllocationOfTheDefinitionsCanFail) {
    const size_t at = log().size();
    ASSERT_EQ(run(kStep), 0) << log().substr(at);
    ASSERT_TRUE(has(log().substr(at), "673/493")) << log().substr(at);
    const long all = count(kStep);
    int refused = 0;
    for (long n = 1; n <= all; ++n) {
        std::string text;
        const int code = run_failing(n, kStep, &text);
        if (HasFatalFailure()) return;
        if (code == 0) continue;   // an allocation the step could do without
        EXPECT_TRUE(has(text, "ERROR")) << n << text;
        if (has(text, "Error loading external libraries.")) ++refused;
    }
    // Some failures fell in reading the definitions and were reported as such.
    EXPECT_GT(refused, 0);
}

}  // namespace
