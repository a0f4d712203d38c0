// The run-level post-pricing and post-valuation methods over real compiled methods: what the
// methods read of a cell record, what they write back into it, the return mode, and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/compiler/compiler_driver.h"
#include "engine/model/projects/projects.h"
#include "engine/run/position_loop.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_finish.h"
#include "engine/run/run_postprice.h"
#include "engine/tables/method_records.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/pool.h"
#include "tests/engine/environment_objects_fixture.h"

namespace {

using qor::is_missing;

class RunPostProcessing : public EnvironmentObjects {
protected:
    void SetUp() override {
        EnvironmentObjects::SetUp();
        if (HasFatalFailure()) return;
        run_ = std::make_unique<RSKRUNBLOCK>();
        std::memset(static_cast<void*>(run_.get()), 0, sizeof *run_);
        con->run_block = run_.get();
        con->run_pool = xmpoolc(65536, 65536, 0);
        saved_compile_ = con->run_compile;
        compile_.execution_blocks = 1;
        con->run_compile = &compile_;
        run_->valuation_date = 22000;
        ASSERT_EQ(rskrun_make_output_table(con), 0);
    }
    void TearDown() override {
        if (con != nullptr) {
            rskecmp(con);
            con->run_compile = saved_compile_;
            if (con->run_block != nullptr) {
                con->run_block = nullptr;
                xmpoold(con->run_pool);
                con->run_pool = nullptr;
            }
        }
        EnvironmentObjects::TearDown();
    }

    // An output variable of the run placed in the cell after the leading statistics.
    RSKVARIABLE* output(const char* name, uint32_t varpost, uint32_t rollup) {
        RSKVARIABLE* v = variable(name, RSKVKIND_OUTPUT, 1);
        v->varpost = varpost;
        v->rollup = rollup;
        v->value_class = 1;
        values_.push_back(std::make_unique<double>(qor::missing()));
        v->value = values_.back().get();
        EXPECT_EQ(rskrun_add_output_variable(con, v, name, static_cast<int>(std::strlen(name)), 0), 0);
        RSKOUTVAR* e = run_->output_variables->last;
        e->cell_offset = static_cast<int32_t>(sizeof(RSKCELLHEAD)) + 8 * (run_->output_variables->count - 1);
        return v;
    }

    // Compiles one method per kind letter, each with its statements.
    void compile(const std::vector<std::pair<char, std::vector<std::string>>>& methods) {
        ASSERT_EQ(rskcmp0(con, nullptr, 0, 0, nullptr), 0) << log();
        methods_.resize(methods.size());
        actions_.resize(methods.size());
        for (size_t i = 0; i < methods.size(); ++i) {
            methods_[i].kind = methods[i].first;
            actions_[i].kind = RSKACTION_METHOD_CALL;
            actions_[i].target = &methods_[i];
            if (i > 0) actions_[i - 1].next = &actions_[i];
        }
        compile_.actions_first = &actions_.front();
        compile_.actions_last = &actions_.back();
        for (size_t i = 0; i < methods.size(); ++i) {
            ASSERT_EQ(rsksact(con, &actions_[i], RSKBLK_MAIN), 0) << log();
            for (const std::string& s : methods[i].second)
                ASSERT_LE(rskpush(con->compile_handle, s.c_str(), 0, 2), 0) << s << log();
            ASSERT_LE(rskpush(con->compile_handle, "return;", 0, 2), 0);
        }
        ASSERT_EQ(rskgcmp(con), 0) << log();
        // Every action starts switched off: the post passes switch on their own kind only.
        rskmact(con, nullptr, RSKBLK_MAIN, 0, 0);
    }

    // A cell record: the leading statistics, then one double per output variable.
    std::vector<uint8_t> record(double value, double exposure, const std::vector<double>& outputs) {
        std::vector<uint8_t> r(sizeof(RSKCELLHEAD) + 8 * outputs.size(), 0);
        auto* head = reinterpret_cast<RSKCELLHEAD*>(r.data());
        head->positions = 1;
        head->value_sum = value;
        head->exposure_sum = exposure;
        std::memcpy(r.data() + sizeof(RSKCELLHEAD), outputs.data(), 8 * outputs.size());
        return r;
    }
    double at(const std::vector<uint8_t>& r, int k) {
        double x;
        std::memcpy(&x, r.data() + sizeof(RSKCELLHEAD) + 8 * k, 8);
        return x;
    }
    double symbol(const char* name) {
        double* at = nullptr;
        EXPECT_EQ(lookup_sym(con, name, static_cast<int>(std::strlen(name)), nullptr, &at), 0) << name;
        return at != nullptr ? *at : qor::missing();
    }

    std::unique_ptr<RSKRUNBLOCK> run_;
    RSKRUNCOMPILE compile_{};
    RSKRUNCOMPILE* saved_compile_ = nullptr;
    std::vector<RSKGENTRANS> methods_;
    std::vector<RSKACTION> actions_;
    std::vector<std::unique_ptr<double>> values_;
};

// The run's output variables become its post-processed cell variables with the sum kind of their
// roll-up class and their VARPOST code (1 post-valuation, 2 post-pricing).
TEST_F(RunPostProcessing, OutputVariablesBecomePostProcessedCellVariables) {
    output("X", 0, 0);
    output("W", 0, 2);
    output("E", 0, 1);
    output("P", 2, 1);
    output("R", 1, 0);
    ASSERT_EQ(rskrun_post_variables(con), 0);
    ASSERT_EQ(run_->loop.ppvar_count, 5);
    const struct {
        int32_t sum_kind, code;
        uint8_t for_exposure;
    } want[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        const RSKPPVAR& p = run_->loop.ppvars[i];
        EXPECT_EQ(p.offset, static_cast<int32_t>(sizeof(RSKCELLHEAD)) + 8 * i) << i;
        EXPECT_EQ(p.sum_kind, want[i].sum_kind) << i;
        EXPECT_EQ(p.code, want[i].code) << i;
        EXPECT_EQ(p.for_exposure, want[i].for_exposure) << i;
    }
}

// Post-pricing reads the record's value and exposure sums and the inputs, and its variables' results
// go back into the record; a post-valuation variable is neither an input nor overwritten. With the
// return mode a value-weighted input is handed over as a share of |value| and a value-weighted
// result is that share times the (signed) value sum.
TEST_F(RunPostProcessing, PostPricingExchangesTheRecordsValues) {
    output("X", 0, 0);
    output("W", 0, 2);
    output("P", 2, 0);
    output("Q", 2, 2);
    output("R", 1, 0);
    compile({{'R', {"p = x + _VALUE_ + exposure + _VALUE_.MtM;", "q = w;", "r = 99;", "seen = _DATE_;"}},
             {'V', {"r = p * 2;"}}});
    ASSERT_EQ(rskrun_post_variables(con), 0);
    run_->phases.postprice = 1;
    run_->project = nullptr;

    std::vector<uint8_t> plain = record(-50, 20, {3, 10, 0, 0, 7});
    ASSERT_EQ(postprice_run(con, plain.data()), 0) << log();
    EXPECT_DOUBLE_EQ(at(plain, 2), 3 - 50 + 20 - 50);
    EXPECT_DOUBLE_EQ(at(plain, 3), 10);
    EXPECT_DOUBLE_EQ(at(plain, 4), 7) << "a post-valuation variable waits for its own methods";
    EXPECT_DOUBLE_EQ(symbol("SEEN"), 22000);

    run_->loop.value_weighted = 1;
    std::vector<uint8_t> shares = record(-50, 20, {3, 10, 0, 0, 7});
    ASSERT_EQ(postprice_run(con, shares.data()), 0) << log();
    EXPECT_DOUBLE_EQ(at(shares, 2), 3 - 50 + 20 - 50) << "plain variables are exchanged unchanged";
    EXPECT_DOUBLE_EQ(at(shares, 3), 10.0 / 50 * -50);

    // A value sum below the threshold leaves no share to hand over; the threshold itself passes.
    std::vector<uint8_t> tiny = record(1.0e-16, 0, {3, 10, 0, 0, 7});
    ASSERT_EQ(postprice_run(con, tiny.data()), 0) << log();
    EXPECT_TRUE(is_missing(at(tiny, 3)));
    std::vector<uint8_t> edge = record(1.110223024625157e-16, 0, {3, 10, 0, 0, 7});
    ASSERT_EQ(postprice_run(con, edge.data()), 0) << log();
    EXPECT_DOUBLE_EQ(at(edge, 3), 10.0);

    // Without post-pricing methods nothing runs.
    run_->phases.postprice = 0;
    std::vector<uint8_t> none = record(-50, 20, {3, 10, 0, 0, 7});
    ASSERT_EQ(postprice_run(con, none.data()), 0);
    EXPECT_DOUBLE_EQ(at(none, 2), 0);
}

// Post-valuation reads the finished record unchanged and writes its variables back; a failing
// program gives 670/3624 and its code, and what it computed before failing is still kept.
TEST_F(RunPostProcessing, PostValuationWritesItsVariablesAndReportsFailures) {
    output("X", 0, 2);
    output("R", 1, 0);
    compile({{'V', {"r = x * 2 + _VALUE_.value + exposure;", "if x > 100 then do i = 1 to 2 by 0; end;"}}});
    ASSERT_EQ(rskrun_post_variables(con), 0);
    run_->phases.postvar = 1;
    run_->loop.value_weighted = 1;

    std::vector<uint8_t> cell = record(-50, qor::missing(), {3, 0});
    ASSERT_EQ(postvar_head(con, cell.data()), 0) << log();
    EXPECT_TRUE(is_missing(at(cell, 1))) << "a missing exposure sum reaches the methods as missing";
    cell = record(-50, 4, {3, 0});
    ASSERT_EQ(postvar_head(con, cell.data()), 0) << log();
    EXPECT_DOUBLE_EQ(at(cell, 1), 6 - 50 + 4) << "no return-mode share for the post-valuation methods";

    std::vector<uint8_t> failing = record(-50, 4, {200, 0});
    EXPECT_GT(postvar_head(con, failing.data()), 0);
    EXPECT_NE(log().find("670/3624"), std::string::npos) << log();
    EXPECT_DOUBLE_EQ(at(failing, 1), 400 - 50 + 4);
}

// Out of memory for each block of the post-pricing and post-valuation tables: 598/2797 names the
// block, the error flag is set and the phase fails (the driver then ends the run with code 1).
// Once every table could be had, the methods run and their results reach the cell.
TEST_F(RunPostProcessing, OutOfMemoryForThePostTablesFailsThePhase) {
    output("X", 0, 0);
    output("P", 2, 0);
    output("R", 1, 0);
    compile({{'R', {"p = x + 1;"}}, {'V', {"r = p * 2;"}}});
    ASSERT_EQ(rskrun_post_variables(con), 0);
    RSKPROJECT project{};
    RSKNAMECELL method{};
    project.post_pricing.head = &method;
    project.post_valuation.head = &method;
    run_->project = &project;
    bool completed = false;
    for (long n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cell = record(10, 0, {3, 0, 0});
        run_->results_cell = cell.data();
        run_->phases = RSKCELLPHASES{};
        con->error = 0;
        const size_t from = log().size();
        qor_pool_fail_nth(n);
        int rc = rskrun3(con);
        if (rc == 0) rc = rskrun4(con);
        completed = qor_pool_fail_nth(0) > 0;
        const std::string text = log().substr(from);
        if (completed) {
            ASSERT_EQ(rc, 0) << text;
            EXPECT_DOUBLE_EQ(at(cell, 1), 4);
            EXPECT_DOUBLE_EQ(at(cell, 2), 8);
        } else {
            EXPECT_NE(rc, 0) << text;
            EXPECT_NE(text.find("598/2797"), std::string::npos) << text;
            EXPECT_EQ(con->error, 1u);
        }
        run_->results_cell = nullptr;
    }
    EXPECT_TRUE(completed);
    run_->project = nullptr;
    con->error = 0;
}

}  // namespace
