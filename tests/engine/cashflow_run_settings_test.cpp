// The run's side of the per-state cash-flow evaluation: what it computes follows the run's
// cash-flow analyses, and the state's conversion rate is the position's exchange rate as the
// state gives its risk factors.
#include <memory>

#include "engine/builtins/builtin_support.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/model/fx/fx_matrix.h"
#include "engine/run/project_run.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "tests/engine/engine_fixture.h"

namespace {

class CashFlowRunSettings : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        run_ = std::make_unique<RSKRUNBLOCK>();
        con_.run_block = run_.get();
    }
    void TearDown() override {
        rskcf_release(&con_);
        con_.run_block = nullptr;
        EngineTest::TearDown();
    }
    std::unique_ptr<RSKRUNBLOCK> run_;
    RSKCFWORK sections_[2] = {};
};

TEST_F(CashFlowRunSettings, TheEvaluationComputesWhatTheAnalysesAskFor) {
    double cuts[3] = {14610, 14975, 15340};
    const struct {
        const char* what;
        uint8_t macaulay, modified;
        int32_t mode;                // the analyses' bucket mode
        bool cut_points;
        uint8_t duration, gap;
        uint8_t analysis;            // a cash-flow analysis asks for the flows (else 670/3616)
    } rows[] = {
        {"Macaulay durations, no buckets", 1, 0, 0, true, 1, 0, 1},
        {"modified durations and simple buckets", 0, 1, 1, true, 1, 1, 1},
        {"cumulative buckets only", 0, 0, 2, true, 0, 1, 1},
        {"buckets asked for without a grid", 0, 0, 3, false, 0, 0, 1},
        {"flows evaluated without a cash-flow analysis", 0, 0, 0, false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        run_ = std::make_unique<RSKRUNBLOCK>();
        con_.run_block = run_.get();
        run_->cashflow_work = sections_;
        run_->cashflow_sections = 2;
        run_->cashflow_analyses.macaulay = row.macaulay;
        run_->cashflow_analyses.modified = row.modified;
        run_->cashflow_analyses.cash_flows = row.analysis;
        run_->cashflow_mode = row.mode;
        run_->cut_points = row.cut_points ? cuts : nullptr;
        run_->cut_count = row.cut_points ? 3 : 0;
        ASSERT_EQ(rskcf_prepare(&con_), 0) << log();
        const RSKCFSETTINGS& s = run_->cashflow_eval;
        EXPECT_EQ(s.convert, 1);
        EXPECT_EQ(s.duration, row.duration);
        EXPECT_EQ(s.convexity, row.duration);
        EXPECT_EQ(s.gap, row.gap);
        EXPECT_EQ(s.bucket_count, row.cut_points ? 3 : 0);
        EXPECT_EQ(s.note, row.analysis ? 0 : 1);
        rskcf_release(&con_);
    }
}

// The rate of a pair of two legs, one of them inverted (EUR->USD over EUR->GBP and GBP->USD).
TEST_F(CashFlowRunSettings, TheStatesRateIsThePositionsExchangeRate) {
    double eur_gbp = 0.8, usd_gbp = 0.5;
    RSKVARIABLE first{}, second{};
    first.value = &eur_gbp;
    second.value = &usd_gbp;
    RSKFXENTRY entry{};
    entry.state = RSKFX_CROSS;
    entry.slots[0] = &first;
    entry.slots[1] = &second;
    entry.inverted[1] = 1;
    const cmp_exec_context exec{0, 1};
    EXPECT_DOUBLE_EQ(builtin_fx_rate(&con_, &exec, &entry), 1.6);
    EXPECT_EQ(builtin_fx_rate(&con_, &exec, nullptr), 1.0);   // the reporting currency itself
    usd_gbp = 0;
    EXPECT_TRUE(qor::is_missing(builtin_fx_rate(&con_, &exec, &entry)));
    usd_gbp = qor::missing();
    EXPECT_TRUE(qor::is_missing(builtin_fx_rate(&con_, &exec, &entry)));
}

}  // namespace
