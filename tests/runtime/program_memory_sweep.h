// The fixture of the out-of-memory sweeps over ZOZU programs run in process: a test directory
// (@ in a program stands for it), the log, the interpreter tier, and the count of the pool
// allocations a program makes, so that each one can be made to fail in turn.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "host/pool.h"
#include "host/print.h"
#include "runtime/core/kit_internal.h"
#include "runtime/core/print_internal.h"
#include "runtime/submit/program_runner.h"
#include "tests/runtime/file_text.h"

class ProgramMemorySweep : public ::testing::Test {
protected:
    // `name` names the test directory; `subdirectories` are made in it.
    void start(const std::string& name, std::initializer_list<const char*> subdirectories) {
        dir_ = std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        for (const char* sub : subdirectories) std::filesystem::create_directories(dir_ / sub);
        setenv("QORUSER", (dir_ / "user").c_str(), 1);
        // The interpreter tier: a sweep runs the step hundreds of times, and the native tier's
        // compile of the methods would cost more than the rest of each run.
        setenv("QOR_METHODS_TIER", "vm", 1);
        ASSERT_EQ(qor_print_set_log_file((dir_ / "log").c_str()), 0);
        qor_print_set_msgids(true);
    }
    void TearDown() override {
        qor_pool_fail_nth(0);
        qor_print_set_msgids(false);
        qor_print_set_log_file(nullptr);
        unsetenv("QOR_METHODS_TIER");
        std::filesystem::remove_all(dir_);
    }
    int run_text(std::string program, const char* file_name) {
        for (size_t at; (at = program.find('@')) != std::string::npos;) program.replace(at, 1, dir_.string());
        const int code = qor::runtime::run_program_text(program, file_name).worst_code;
        xpoflsh(0);
        return code;
    }
    virtual int run(const std::string& program) = 0;
    std::string log() { return slurp(dir_ / "log"); }
    // Pool allocations a program makes (it runs the same way every time).
    long count(const std::string& program) {
        constexpr long kMany = 1L << 40;
        qor_pool_fail_nth(kMany);
        run(program);
        return kMany - qor_pool_fail_nth(0);
    }

    // Runs `step` with its n-th pool allocation failing and answers its code, the log it wrote in
    // *text. Whatever failed, the step must give every pool and kit handle back, and the failure
    // must have been reached (a fatal failure of the test otherwise).
    int run_failing(long n, const std::string& step, std::string* text) {
        const size_t pools = qor_pools_live(), handles = qor_kit_live_handles();
        const size_t at = log().size();
        qor_pool_fail_nth(n);
        const int code = run(step);
        const bool reached = qor_pool_fail_nth(0) == 0;
        *text = log().substr(at);
        EXPECT_EQ(qor_pools_live(), pools) << n << *text;
        EXPECT_EQ(qor_kit_live_handles(), handles) << n << *text;
        [&] { ASSERT_TRUE(reached) << n << *text; }();
        return code;
    }

    // Sweeps a step that ends with a RUNPROJECT: `definitions` + "run;" alone, then the whole
    // `step`, must succeed (the run announced with 598/1259). Runs `step` once for every n from
    // a little before the run's first pool allocation to the last, with the n-th failing, and
    // hands each failure that came after the run started (598/1248) to `check` with its code, its
    // log and the log from the start of the run on. Answers in *failed how many did; stops at the
    // first failed check.
    void sweep_run(const std::string& definitions, const std::string& step, int* failed,
                   const std::function<void(long n, int code, const std::string& text,
                                            const std::string& in_run)>& check) {
        *failed = 0;
        const size_t at = log().size();
        ASSERT_EQ(run(step), 0) << log().substr(at);
        ASSERT_NE(log().find("598/1259", at), std::string::npos) << log().substr(at);
        const long before = count(definitions + "run;\n"), all = count(step);
        ASSERT_GT(all, before);
        for (long n = before - 5; n <= all; ++n) {
            std::string text;
            const int code = run_failing(n, step, &text);
            if (HasFatalFailure()) return;
            const size_t started = text.find("598/1248");
            if (started == std::string::npos) continue;   // the failure came before the run
            ++*failed;
            check(n, code, text, text.substr(started));
            if (HasFailure()) break;
        }
    }

    std::filesystem::path dir_;
};
