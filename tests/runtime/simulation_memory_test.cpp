// A simulation run out of memory, in process: a project with a covariance and a series
// simulation runs once for every n with the n-th pool allocation of its RUNPROJECT failing. No
// failure crashes or hangs or keeps a pool or kit handle; a failed simulation block is reported
// with 598/2797 and its label, fails that analysis (598/2739) and no longer ends the whole step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/pool.h"
#include "host/print.h"
#include "runtime/core/kit_internal.h"
#include "runtime/core/print_internal.h"
#include "runtime/submit/program_runner.h"
#include "tests/runtime/file_text.h"

namespace fs = std::filesystem;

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

class SimulationMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("qor_simulation_memory_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "user");
        fs::create_directories(dir_ / "out");
        setenv("QORUSER", (dir_ / "user").c_str(), 1);
        // The interpreter tier: the sweep runs the step many times.
        setenv("QOR_METHODS_TIER", "vm", 1);
        ASSERT_EQ(qor_print_set_log_file((dir_ / "log").c_str()), 0);
        qor_print_set_msgids(true);
        const fs::path data = fs::path(QOR_SOURCE_DIR) / "tests/e2e/data";
        std::string imports;
        for (const auto& [file, set] : {std::pair{"sim_pos.csv", "pos"}, {"sim_changes.csv", "chg"},
                                        {"sim_cov.csv", "cov"}})
            imports += "proc import datafile=\"" + (data / file).string() + "\" out=work." + set +
                       " dbms=csv replace; run;\n";
        imports += "data work.mkt; x = 100; x1 = 1; x2 = 2; run;\n";
        ASSERT_EQ(run(imports), 0) << log();
    }
    void TearDown() override {
        qor_pool_fail_nth(0);
        qor_print_set_msgids(false);
        qor_print_set_log_file(nullptr);
        unsetenv("QOR_METHODS_TIER");
        fs::remove_all(dir_);
    }
    int run(std::string program) {
        for (size_t at; (at = program.find('@')) != std::string::npos;) program.replace(at, 1, dir_.string());
        const int code = qor::runtime::run_program_text(program, "simulation.qor").worst_code;
        xpoflsh(0);
        return code;
    }
    std::string log() { return slurp(dir_ / "log"); }
    long count(const std::string& program) {
        constexpr long kMany = 1L << 40;
        qor_pool_fail_nth(kMany);
        run(program);
        return kMany - qor_pool_fail_nth(0);
    }

    fs::path dir_;
};

TEST_F(SimulationMemoryTest, EveryAllocationOfTheRunCanFail) {
    const std::string step = std::string(kDefinitions) + kRun + kEnd;
    size_t at = log().size();
    ASSERT_EQ(run(step), 0) << log().substr(at);
    ASSERT_TRUE(has(log().substr(at), "598/1259")) << log().substr(at);
    const long before = count(std::string(kDefinitions) + kEnd), all = count(step);
    ASSERT_GT(all, before);
    const size_t pools = qor_pools_live(), handles = qor_kit_live_handles();
    int simulation_blocks = 0, failed = 0;
    for (long n = before - 5; n <= all; ++n) {
        at = log().size();
        qor_pool_fail_nth(n);
        const int code = run(step);
        const bool reached = qor_pool_fail_nth(0) == 0;
        const std::string text = log().substr(at);
        EXPECT_EQ(qor_pools_live(), pools) << n << text;
        EXPECT_EQ(qor_kit_live_handles(), handles) << n << text;
        ASSERT_TRUE(reached) << n << text;
        const size_t started = text.find("598/1248");
        if (started == std::string::npos) continue;   // the failure came before the run
        const std::string in_run = text.substr(started);
        ++failed;
        EXPECT_NE(code, 0) << n << text;
        EXPECT_TRUE(has(text, "ERROR")) << n << text;
        // A block of a simulation: named, that analysis fails, the step is not ended.
        if (has(line_of(in_run, "598/2797"), "simulation")) {
            ++simulation_blocks;
            EXPECT_TRUE(has(in_run, "598/2739")) << n << text;
            EXPECT_NE(code, 1016) << n << text;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(failed, 50);
    EXPECT_GE(simulation_blocks, 3);
}

}  // namespace
