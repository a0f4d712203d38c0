// Counterparty and mitigation runs out of memory, in process: the ZOZU step of the counterparty
// program (two loans scored against their counterparties, a collateral pair mitigated, saved
// with its environment) runs with the n-th pool allocation failing, over the allocations of its
// run and save. Each failure ends the step with a non-zero code and an error line, never a crash
// or a hang, and leaves no pool and no kit handle behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/runtime/program_memory_sweep.h"

namespace fs = std::filesystem;

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The models and the run (the counterparty end-to-end program's), then the save. @ stands for
// the test directory.
constexpr const char* kStep = R"(options papc=2;
proc zozu;
  environment new=cm '@/env';
  declare instvars=(notional) num var rfvars=(spread) num var
          cptyvars=(rating) num var mitvars=(haircut amount) num var;
  method cscore kind=score; _pd_ = rating + spread; _lgd_ = 0.5; endmethod;
  method loanval kind=price; _value_ = notional * (1 - _pd_ * _lgd_); endmethod;
  method cashval kind=price; _value_ = notional; endmethod;
  method collat kind=mitigation;
    _adjexposure_ = _exposure_ - amount * (1 - haircut);
    _mitigant_adjval_ = amount * (1 - haircut);
  endmethod;
  instrument Loan variables=(notional counterpartyid) methods=(price loanval);
  instrument Cash variables=(notional collateral) methods=(price cashval);
  cpty Corp method=cscore;
  mit Collat method=collat;
  cptydata cd data=work.cpty;
  mitdata md data=work.pairs;
  instdata pos file=work.positions format=simple;
  sources book pos cd md;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  scenario up spread = 0.01 abs;
  curexposure cex;
  project p portfolio=bookfile marketdata=(mkt) analysis=(cex up) mitigation instvals
          rundate='15MAR2021'd out=res outpath='@/out';
)";
constexpr const char* kRun = "  runproject p;\n  environment save;\n";
constexpr const char* kEnd = "run;\n";

class CounterpartyMemoryTest : public ProgramMemorySweep {
protected:
    void SetUp() override {
        start("qor_cpty_memory", {"user"});
        const fs::path data = fs::path(QOR_SOURCE_DIR) / "tests/e2e/data";
        std::string imports;
        for (const char* name : {"cpty", "positions", "pairs", "mkt"})
            imports += "proc import datafile=\"" + (data / ("cpty_" + std::string(name) + ".csv")).string() +
                       "\" out=work." + name + " dbms=csv replace; run;\n";
        ASSERT_EQ(run(imports), 0) << log();
    }
    // Each run starts without the environment and the results of the one before.
    int run(const std::string& program) override {
        for (const char* sub : {"env", "out"}) {
            fs::remove_all(dir_ / sub);
            fs::create_directories(dir_ / sub);
        }
        return run_text(program, "cpty.qor");
    }
};

TEST_F(CounterpartyMemoryTest, EveryAllocationOfTheRunAndTheSaveCanFail) {
    const std::string step = std::string(kStep) + kRun + kEnd;
    const size_t at = log().size();
    ASSERT_EQ(run(step), 0) << log().substr(at);
    ASSERT_TRUE(has(log().substr(at), "598/1259")) << log().substr(at);
    // The allocations of the run and the save: those of the step beyond the ones of the step
    // without them (a few more at the edge: the steps do not allocate quite alike). Every one
    // in turn where they are few; spread evenly over at most kRuns runs where they are many.
    const long before = count(std::string(kStep) + kEnd), all = count(step);
    ASSERT_GT(all, before);
    constexpr long kRuns = 250;
    const long stride = std::max(1L, (all - before + kRuns - 1) / kRuns);
    int in_run = 0, failed = 0, counterparty_messages = 0;
    for (long n = before - 5; n <= all; n += stride) {
        std::string text;
        const int code = run_failing(n, step, &text);
        if (HasFatalFailure()) return;
        if (!has(text, "598/1248")) continue;   // the failure came before the run
        ++in_run;
        if (code == 0) {
            // What the run can do without (a batch of blocks written one by one) leaves it
            // whole: every position valued and the environment saved.
            EXPECT_TRUE(has(text, "598/1259 NOTE: Project p ran; 3 positions were valued") && has(text, "598/3047"))
                << n << text;
            continue;
        }
        ++failed;
        EXPECT_TRUE(has(text, "ERROR")) << n << text;
        if (has(text, "598/7702") || has(text, "598/7717") || has(text, "598/7718") || has(text, "598/304") ||
            has(text, "598/316") || has(text, "167/6015"))
            ++counterparty_messages;
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("%ld allocations of the run and save, every %ld-th failed: %d in the run, %d failed it\n",
                all - before, stride, in_run, failed);
    EXPECT_GT(in_run, 50);
    EXPECT_GT(failed, 25);
    EXPECT_GT(counterparty_messages, 0);
}

}  // namespace
