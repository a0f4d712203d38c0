// A simulation run out of memory, in process: a project with a covariance and a series
// simulation runs once for every n with the n-th pool allocation of its RUNPROJECT failing. No
// failure crashes or hangs or keeps a pool or kit handle; a failed simulation block is reported
// with 598/2797 and its label, fails that analysis (598/2739) and does not end the whole step.
#include <filesystem>
#include <string>

#include "tests/runtime/program_memory_sweep.h"

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The line of the log that carries `part`, or an empty text.
std::string line_of(const std::string& text, const char* part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The definitions of the step; then its RUNPROJECT. @ stands for the test directory.
constexpr const char* kDefinitions = R"(proc zozu;
  declare rfvars=(x x1 x2) num var mlevel=2 instvars=(qty) num var;
  method both kind=price; _value_ = qty * (x + 100 * x1 - 50 * x2); endmethod;
  instrument Both variables=(qty Holding) methods=(price both);
  instdata pos file=work.pos type=Both format=simple;
  sources book pos;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata chg file=work.chg type=changes variables=(x);
  marketdata cov file=work.cov type=covariance variables=(x1 x2);
  simulation ser method=scenario data=chg horizon="1" match=0;
  simulation mc method=covariance data=cov nrep=20 seed=4711;
  project p1 portfolio=bookfile analysis=(ser mc) marketdata=(cur chg cov) rundate='15MAR2021'd
          outpath='@/out' simstats;
)";
constexpr const char* kRun = "  runproject p1 out=r1;\n";
constexpr const char* kEnd = "run;\n";

class SimulationMemoryTest : public ProgramMemorySweep {
protected:
    void SetUp() override {
        start("qor_simulation_memory", {"user", "out"});
        const std::filesystem::path data = std::filesystem::path(QOR_SOURCE_DIR) / "tests/e2e/data";
        std::string imports;
        for (const auto& [file, set] : {std::pair{"sim_pos.csv", "pos"}, {"sim_changes.csv", "chg"},
                                        {"sim_cov.csv", "cov"}})
            imports += "proc import datafile=\"" + (data / file).string() + "\" out=work." + set +
                       " dbms=csv replace; run;\n";
        imports += "data work.mkt; x = 100; x1 = 1; x2 = 2; run;\n";
        ASSERT_EQ(run(imports), 0) << log();
    }
    int run(const std::string& program) override { return run_text(program, "simulation.qor"); }
};

TEST_F(SimulationMemoryTest, EveryAllocationOfTheRunCanFail) {
    int simulation_blocks = 0, failed = 0;
    sweep_run(kDefinitions, std::string(kDefinitions) + kRun + kEnd, &failed,
              [&](long n, int code, const std::string& text, const std::string& in_run) {
                  EXPECT_NE(code, 0) << n << text;
                  EXPECT_TRUE(has(text, "ERROR")) << n << text;
                  // A block of a simulation: named, that analysis fails, the step is not ended.
                  if (has(line_of(in_run, "598/2797"), "simulation")) {
                      ++simulation_blocks;
                      EXPECT_TRUE(has(in_run, "598/2739")) << n << text;
                      EXPECT_NE(code, 1016) << n << text;
                  }
              });
    if (HasFatalFailure()) return;
    EXPECT_GT(failed, 50);
    EXPECT_GE(simulation_blocks, 3);
}

}  // namespace
