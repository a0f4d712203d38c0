// PRICE out of memory, in process: a ZOZU step that defines a book, reads it and prices it over
// three observations on two pricing threads runs once for every n with the n-th pool allocation
// failing, until it runs through. Each failure must end the step with a non-zero code and a
// message, never a crash or a hang, and leave no pool and no kit handle behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/pool.h"
#include "host/print.h"
#include "runtime/core/print_internal.h"
#include "runtime/submit/program_runner.h"
#include "tests/runtime/program_memory_sweep.h"

namespace fs = std::filesystem;

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The book and its market data; then the PRICE statement of the step. @ stands for the test
// directory.
constexpr const char* kBook = R"(options papc=2;
proc zozu;
  declare rfvars=(spot rate sigma) num var instvars=(strike maturity) num var;
  method bs kind=price;
    sq = sqrt(maturity);
    d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * sq);
    _value_ = spot * probnorm(d1) - strike * exp(-rate * maturity) * probnorm(d1 - sigma * sq);
  endmethod;
  instrument Call variables=(strike maturity) methods=(price bs);
  instdata opts file=work.opts type=Call format=simple;
  sources book opts;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
)";
constexpr const char* kPrice = "  price portfolio=bookfile data=(mkt) out=vals outpath='@/out';\n";
constexpr const char* kEnd = "run;\n";

class PriceMemoryTest : public ProgramMemorySweep {
protected:
    void SetUp() override {
        start("qor_price_memory", {"user", "out"});
        const fs::path data = fs::path(QOR_SOURCE_DIR) / "tests/e2e/data";
        ASSERT_EQ(run("proc import datafile=\"" + (data / "price_opts.csv").string() +
                      "\" out=work.opts dbms=csv replace; run;\n"
                      "proc import datafile=\"" + (data / "price_mkt.csv").string() +
                      "\" out=work.mkt dbms=csv replace; run;\n"),
                  0)
            << log();
    }
    int run(const std::string& program) override { return run_text(program, "price.qor"); }
};

TEST_F(PriceMemoryTest, EveryAllocationOfThePriceStatementCanFail) {
    const std::string step = std::string(kBook) + kPrice + kEnd;
    const size_t at = log().size();
    ASSERT_EQ(run(step), 0) << log().substr(at);
    ASSERT_TRUE(has(log().substr(at), "598/1272")) << log().substr(at);
    // The allocations of the PRICE statement: those of the step beyond the ones of the step
    // without it (a few more at the edge: the steps do not allocate quite alike).
    const long before = count(std::string(kBook) + kEnd), all = count(step);
    ASSERT_GT(all, before);
    int state_buffer = 0, results_vector = 0, team = 0, priced = 0;
    for (long n = before - 5; n <= all; ++n) {
        std::string text;
        const int code = run_failing(n, step, &text);
        if (HasFatalFailure()) return;
        if (!has(text, "598/2750")) continue;   // the failure came before PRICE
        ++priced;
        EXPECT_TRUE(has(text, "ERROR")) << n << text;
        if (code == 1016) {
            // The worker team, and the compile's own storage, end the step with their own code.
            ++team;
            continue;
        }
        if (!has(text, "598/1261")) {
            // The run went on, only without what it may do without: the standard deviations
            // that a PRICE run does not read (598/2756) or the note of an assigned library. Its
            // ERROR line still ends the step with 1.
            EXPECT_TRUE(has(text, "598/2756") || has(text, "library references")) << n << text;
            EXPECT_TRUE(has(text, "598/1272")) << n << text;
            EXPECT_EQ(code, 1) << n << text;
            continue;
        }
        EXPECT_EQ(code, 1) << n << text;
        // The state buffer of the three observations: 598/2755 with no allocation named.
        if (has(text, "598/2755") && !has(text, "598/2797") && !has(text, "598/2795")) ++state_buffer;
        // rskmem3: the pricing results vector, named, and the run's epilogue.
        if (has(text, "for the pricing results vector")) ++results_vector;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(priced, 50);
    EXPECT_EQ(state_buffer, 1);
    EXPECT_GE(results_vector, 1);
    EXPECT_GE(team, 1);
}

}  // namespace
