// Cash-flow gaps: the simple gap rows a cell writes into ALGAPS under each bucket mode, read back
// from the data set, the refusals without bucket variables, and the generated sort step that
// orders ALGAPS by the class variables and names its total rows.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/model/submission/code_submission.h"
#include "engine/output/aggregation.h"
#include "engine/output/gap_graphs.h"
#include "engine/output/output_object.h"
#include "engine/output/result_kinds.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/files.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/output_delivery.h"
#include "tests/engine/result_library_fixture.h"
#include "tests/engine/variables_fixture.h"

namespace {

using qor::is_missing;

class CashFlowGaps : public ResultLibraryEngine {
protected:
    void SetUp() override {
        ResultLibraryEngine::SetUp();
        open_result_library("gaps", "GAPTEST");
        run_ = con->run_block;
        ASSERT_NE(run_, nullptr);
        r()->row = RSKROWVALUES{};
        std::memcpy(r()->base_currency, "USD", 3);
        std::memcpy(r()->total_label, "Total           ", 16);
        con->options->current.datasets = 1;
        con->options->current.mddbs = 0;
    }
    void TearDown() override {
        RSKRESDS& d = r()->descriptors[RSKRES_ALGAPS];
        if (d.definition != nullptr) xvputt(d.definition);
        if (d.dataset != nullptr) xoclose(d.dataset, 0);
        std::memset(static_cast<void*>(r()), 0, sizeof(RSKRUNRESULTS));
        run_->output_variables = nullptr;
        run_->cut_points = nullptr;
        run_->cut_count = 0;
        run_->cashflow_analyses.bucket_mode = 0;
        run_->output_object = nullptr;
        run_->aggregation.first_variable = nullptr;
        close_result_library();
        ResultLibraryEngine::TearDown();
    }

    RSKRUNRESULTS* r() { return rskres_run(con); }

    // ALGAPS as the DATA step `code` writes it, with the run's class variable DESK (and, with
    // `typed`, the A/L type variable after it, as a run with ALTYPE= has them) and its output
    // object in place.
    void gap_data(const std::string& code, bool typed = false) {
        ASSERT_EQ(zsubmitz(code.c_str(), -1, static_cast<RSKSUBMITCTX*>(con->submission_context), 1, 0, nullptr), 0)
            << log();
        ASSERT_EQ(declare(Declare("DESK", RSKVKIND_INSTRUMENT)), 0) << log();
        desk_.variable = find("DESK");
        altype_.variable = con->system_variables->al_type;
        ASSERT_NE(altype_.variable, nullptr);
        desk_.next = typed ? &altype_ : nullptr;
        run_->aggregation.first_variable = &desk_;
        run_->output_object = object_.get();
    }

    // Three yearly buckets; the output variables the bucket mode asks for, one cell double per
    // bucket element after the leading bytes.
    void buckets(int mode, bool simple_entries, bool cumulative_entries) {
        run_->cut_points = cuts_;
        run_->cut_count = 3;
        run_->cashflow_analyses.bucket_mode = mode;
        r()->bucket_mode = static_cast<uint8_t>(mode);
        ASSERT_EQ(rskrun_make_output_table(con), 0);
        const RSKSYSVARS* sys = con->system_variables;
        int32_t offset = 16;
        auto add = [&](RSKVARIABLE* v, const char* name) {
            for (int k = 0; k < 3; ++k) {
                const std::string element = std::string(name) + "_" + std::to_string(k + 1);
                ASSERT_EQ(rskrun_add_output_variable(con, v, element.c_str(), static_cast<int>(element.size()), k * 8), 0);
                run_->output_variables->last->cell_offset = offset;
                offset += 8;
            }
        };
        if (simple_entries) add(sys->cf_bucket, "BucketAmt");
        if (cumulative_entries) add(sys->cum_bucket, "CumBucketAmt");
    }

    // Reads ALGAPS back: per row DATE, BucketAmt and CumBucketAmt (missing when the column is absent).
    std::vector<std::vector<double>> read_gaps() {
        std::vector<std::vector<double>> rows;
        qor_open_request request{};
        std::memcpy(request.libref, "GAPTEST ", 8);
        request.member.length = 6;
        std::memcpy(request.member.text, "ALGAPS", 6);
        request.mode = QOR_OPEN_INPUT;
        qor_dataset* ds = nullptr;
        EXPECT_EQ(xoopen(&ds, &request), 0);
        if (ds == nullptr) return rows;
        const char* names[] = {"DATE", "BucketAmt", "CumBucketAmt"};
        int numbers[3] = {};
        for (int i = 0; i < 3; ++i)
            if (xvfind(ds, names[i], -1, &numbers[i], 0) != 0) numbers[i] = 0;
        qor_obs_request get{};
        get.dataset = ds;
        while (xoget(&get, QOR_GET_NEXT) == 0) {
            std::vector<double> row;
            for (int n : numbers) {
                double v = qor::missing();
                if (n > 0) xvget1f(ds, n, &v);
                row.push_back(v);
            }
            rows.push_back(row);
        }
        xoclose(ds, 0);
        return rows;
    }

    RSKRUNBLOCK* run_ = nullptr;
    RSKCCVAR desk_{};
    RSKCCVAR altype_{};
    double cuts_[3] = {22281, 22646, 23011};
};

// One row per bucket with its date: simple amounts, cumulative amounts or both, as the bucket
// mode says, each column present only when its mode asks for it.
TEST_F(CashFlowGaps, SimpleGapRowsFollowTheBucketMode) {
    const double simple[3] = {100, 0, -40};
    const double cumulative[3] = {100, 100, 60};
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE("bucket mode " + std::to_string(mode));
        const bool s = mode != 2, c = mode != 1;
        buckets(mode, s, c);
        RSKRESDS* d = nullptr;
        ASSERT_EQ(rskputd(con, &d, object_.get(), RSKRES_ALGAPS), 0) << log();
        ASSERT_NE(d, nullptr);
        std::vector<double> cell(2 + 6, 0);
        for (int k = 0; k < 3; ++k) {
            if (s) cell[2 + k] = simple[k];
            if (c) cell[2 + (s ? 3 : 0) + k] = cumulative[k];
        }
        ASSERT_EQ(output_simplegap(con, cell.data(), d), 0) << log();
        xvputt(d->definition);
        d->definition = nullptr;
        ASSERT_EQ(xoclose(d->dataset, 0), 0);
        d->dataset = nullptr;
        d->open = 0;
        const auto rows = read_gaps();
        ASSERT_EQ(rows.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rows[k][0], cuts_[k]) << k;
            if (s) EXPECT_EQ(rows[k][1], simple[k]) << k;
            else EXPECT_TRUE(is_missing(rows[k][1])) << "no BucketAmt column";
            if (c) EXPECT_EQ(rows[k][2], cumulative[k]) << k;
            else EXPECT_TRUE(is_missing(rows[k][2])) << "no CumBucketAmt column";
        }
        std::memset(static_cast<void*>(d), 0, sizeof *d);
        xomdel("GAPTEST", "ALGAPS", "DATA");
    }
}

// Without output variables, or without the ones the mode needs, no row is written.
TEST_F(CashFlowGaps, MissingBucketVariablesAreRefused) {
    RSKRESDS unused{};
    double cell[8] = {};
    run_->output_variables = nullptr;
    EXPECT_EQ(output_simplegap(con, cell, &unused), 1);
    EXPECT_NE(log().find("No bucket variables found for simple gap data"), std::string::npos) << log();
    buckets(3, true, false);
    EXPECT_EQ(output_simplegap(con, cell, &unused), 1);
    EXPECT_NE(log().find("Inconsistent bucket variables are found."), std::string::npos) << log();
}

// The gap charts: each cell and A/L type of ALGAPS is drawn twice, its bucket amounts and its
// cumulative amounts per date, titled with the cell's class values and the type (named once, though
// the run's class variables hold it too) and labelled in the run's currency. The host draws only
// when graphs are wanted (GRAPHICS).
TEST_F(CashFlowGaps, GapChartsDrawEachCellAndTypeOfTheGapDataSet) {
    long wanted = 1;
    ASSERT_EQ(wpdquery(1334, 13, &wanted), 0);
    EXPECT_EQ(wanted, 0) << "graphs are off by default";
    const std::string code =
        "data GAPTEST.algaps; length desk $8 altype $32;\n"
        "desk = 'BONDS'; altype = 'A'; DATE = 22000; BucketAmt = 5; CumBucketAmt = 5; output;\n"
        "desk = 'BONDS'; altype = 'A'; DATE = 22365; BucketAmt = -2; CumBucketAmt = 3; output;\n"
        "desk = 'FX'; altype = 'ALGap'; DATE = 22000; BucketAmt = 7.5; CumBucketAmt = 7.5; output;\n"
        "run;\n";
    gap_data(code, true);
    ASSERT_EQ(xoptbst("GRAPHICS", 1), 0);
    ASSERT_EQ(wpdquery(1334, 13, &wanted), 0);
    EXPECT_EQ(wanted, 1);
    const int rc = graph_simplegap(con);
    xoptbst("GRAPHICS", 0);
    ASSERT_EQ(rc, 0) << log();

    const std::string drawn = listing();
    EXPECT_EQ(count_of(drawn, "Asset Liability Analysis For BONDS(A)\n"), 2) << drawn;
    EXPECT_EQ(count_of(drawn, "Cumulative Asset Liability Analysis For BONDS(A)\n"), 1) << drawn;
    EXPECT_EQ(count_of(drawn, "Asset Liability Analysis For FX(ALGap)\n"), 2) << drawn;
    EXPECT_EQ(count_of(drawn, "Graph AssetLiability (Asset Liability Analysis), template risk.risk.graphics.algap\n"), 2);
    EXPECT_EQ(count_of(drawn, "Graph CumAssetLiability (Cumulative Asset Liability Analysis), template "
                              "risk.risk.graphics.cumalgap\n"),
              2);
    EXPECT_EQ(count_of(drawn, "Data ALGaps, template risk.risk.simplegap\n"), 4);
    EXPECT_EQ(count_of(drawn, "Cashflow Bucket Value (USD)  Cumulative Bucket Value (USD)"), 4) << drawn;
    // The BONDS group holds its two dates, the FX group its one.
    EXPECT_EQ(count_of(drawn, "26MAR2020"), 4) << drawn;
    EXPECT_EQ(count_of(drawn, "26MAR2021"), 2) << drawn;
    EXPECT_NE(drawn.find("26MAR2021                           -2                              3"), std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find("26MAR2020                          7.5                            7.5"), std::string::npos)
        << drawn;
    xomdel("GAPTEST", "ALGAPS", "DATA");
}

// The generated sort step orders ALGAPS by the run's class variables and renames the rows whose
// A/L type is the total marker '+' to 'ALGap'; other types stay.
TEST_F(CashFlowGaps, SortStepOrdersByClassVariablesAndNamesTotals) {
    const std::string code =
        "data GAPTEST.algaps; length desk $8 altype $32;\n"
        "desk = 'FX'; altype = '+'; DATE = 3; output;\n"
        "desk = 'BONDS'; altype = 'A'; DATE = 1; output;\n"
        "desk = 'FX'; altype = 'L'; DATE = 2; output;\n"
        "desk = 'BONDS'; altype = '+'; DATE = 4; output;\n"
        "run;\n";
    gap_data(code);
    ASSERT_EQ(process_algaps(con), 0) << log();

    qor_open_request request{};
    std::memcpy(request.libref, "GAPTEST ", 8);
    request.member.length = 6;
    std::memcpy(request.member.text, "ALGAPS", 6);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* ds = nullptr;
    ASSERT_EQ(xoopen(&ds, &request), 0);
    int desk_no = 0, type_no = 0, date_no = 0;
    xvfind(ds, "desk", -1, &desk_no, 0);
    xvfind(ds, "altype", -1, &type_no, 0);
    xvfind(ds, "DATE", -1, &date_no, 0);
    std::vector<std::string> got;
    qor_obs_request get{};
    get.dataset = ds;
    while (xoget(&get, QOR_GET_NEXT) == 0) {
        char d[40] = {}, t[40] = {};
        int dl = 0, tl = 0;
        double date = 0;
        xvget1c(ds, desk_no, d, 32, &dl);
        xvget1c(ds, type_no, t, 32, &tl);
        xvget1f(ds, date_no, &date);
        got.push_back(std::string(d, static_cast<size_t>(dl)) + "/" + std::string(t, static_cast<size_t>(tl)) + "/" +
                      std::to_string(static_cast<int>(date)));
    }
    xoclose(ds, 0);
    // The sort keeps the input order within a desk.
    const std::vector<std::string> want = {"BONDS/A/1", "BONDS/ALGap/4", "FX/ALGap/3", "FX/L/2"};
    EXPECT_EQ(got, want) << log();
}

}  // namespace
