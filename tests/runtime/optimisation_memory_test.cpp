// An optimisation run out of memory, in process: a project with a mark-to-market analysis and a
// minimum-variance optimisation over two desks runs once for every n with the n-th pool
// allocation of its RUNPROJECT failing. No failure crashes, hangs or keeps a pool or kit handle;
// an allocation of the optimisation is reported once with 598/2797 and its label, fails that
// analysis (598/2739) and ends the step with a non-zero code.
#include <filesystem>
#include <string>

#include "tests/runtime/program_memory_sweep.h"

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

size_t count_of(const std::string& text, const char* part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Two desks moved by the same factor in different ways (the 20 changes of sim_changes.csv).
constexpr const char* kDefinitions = R"(proc zozu;
  declare rfvars=(x) num var mlevel=2 instvars=(desk) char var instvars=(qty w) num var;
  method both kind=price; _value_ = qty * (x + w * x * x / 100); endmethod;
  instrument Both variables=(desk qty w Holding) methods=(price both);
  instdata pos file=work.pos type=Both format=simple;
  sources book pos;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata chg file=work.chg type=changes variables=(x);
  simulation ser method=scenario data=chg horizon="1" match=0 pl;
  crossclass byDesk desk;
  mtm marks;
  optimization minvar simulation=ser objective=std subjectto=return to=(-0.006 -0.0053);
  project p1 portfolio=bookfile analysis=(marks minvar) crossclass=byDesk marketdata=(cur chg)
          rundate='15MAR2021'd outpath='@/out' optsummary optvalues;
)";
constexpr const char* kRun = "  runproject p1 out=r1;\n";
constexpr const char* kEnd = "run;\n";

class OptimisationMemoryTest : public ProgramMemorySweep {
protected:
    void SetUp() override {
        start("qor_optimisation_memory", {"user", "out"});
        const std::filesystem::path data = std::filesystem::path(QOR_SOURCE_DIR) / "tests/e2e/data";
        std::string imports = "proc import datafile=\"" + (data / "sim_changes.csv").string() +
                              "\" out=work.chg dbms=csv replace; run;\n";
        imports += "data work.mkt; x = 100; run;\n";
        imports += "data work.pos; length InstID $ 2 desk $ 2; InstID = 'P1'; desk = 'D1'; qty = 1; w = 0;\n"
                   "  Holding = 1; output; InstID = 'P2'; desk = 'D2'; qty = 2; w = 1; output; run;\n";
        ASSERT_EQ(run(imports), 0) << log();
    }
    int run(const std::string& program) override { return run_text(program, "optimisation.qor"); }
};

TEST_F(OptimisationMemoryTest, EveryAllocationOfTheRunCanFail) {
    int optimisation_blocks = 0, failed = 0;
    sweep_run(kDefinitions, std::string(kDefinitions) + kRun + kEnd, &failed,
              [&](long n, int code, const std::string& text, const std::string& in_run) {
                  const size_t report = in_run.find("598/2797");
                  if (report == std::string::npos) return;
                  const std::string label = in_run.substr(report, in_run.find('\n', report) - report);
                  if (has(label, "optimization") || has(label, "LP ")) {
                      ++optimisation_blocks;
                      EXPECT_NE(code, 0) << n << text;
                      // Reported once, however many records it leaves unmade.
                      EXPECT_EQ(count_of(in_run, "598/2797"), 1u) << n << text;
                      EXPECT_TRUE(has(in_run, "598/2739 ERROR: Analysis minvar")) << n << text;
                  }
              });
    if (HasFatalFailure()) return;
    EXPECT_GT(failed, 50);
    EXPECT_GE(optimisation_blocks, 5);
}

}  // namespace
