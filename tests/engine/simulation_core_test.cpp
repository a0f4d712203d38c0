// The simulation core on a small run: build, generation through a test generator, position
// values into cells, roll-up, finish and the result rows through a captured row writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/analyses/shared/analysis_definitions.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/model/categories/categories.h"
#include "engine/model/options/engine_options.h"
#include "engine/run/position_loop.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "tests/engine/environment_objects_fixture.h"

namespace {

using qor::is_missing;

// Row mirrors the fields capture_row copies. var_type holds simulation_case, horizon holds
// simulation_time, variable holds simulation_part, information holds ri and correlation holds
// corr.
struct Row {
    std::string mode, category, variable;
    double var_type, horizon, replication, var, var_pct, es, var_l, var_u, n, nmiss, pl, quintile, decile, profit, pdf;
    std::string name;
    double rank, information, correlation;
};
// The row writer receives only the connection and the descriptor, so it reaches the current test's
// rows through this pointer, which SetUp sets.
std::vector<Row>* captured = nullptr;
// Seen::generate appends one value after each state callback returns.
std::vector<double> seen_values;   // X1 as each state of the test generator left it

// Trailing blanks are stripped from fixed-width text: "FX" padded to 32 gives "FX", and an
// all-blank field gives "".
std::string trimmed(const char* text, size_t length) {
    std::string s(text, length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// rsasim_output calls this once per result row. It reads the row from the run block, so the row
// must be filled before each call; returning 0 lets output continue.
int capture_row(RSKCON* con, RSKRESDS*) {
    const RSKROWVALUES& w = con->run_block->result_sets.row;
    captured->push_back(Row{trimmed(w.simulation_mode, 32), trimmed(w.simulation_category, 32),
                            trimmed(w.simulation_part, 32), w.simulation_case, w.simulation_time,
                            w.simulation_replication, w.var, w.var_pct, w.es, w.var_l, w.var_u, w.n, w.nmiss, w.pl,
                            w.quintile, w.decile, w.profit, w.pdf, trimmed(w.name, 32), w.rank, w.ri, w.corr});
    return 0;
}

class SimulationCore : public EnvironmentObjects {
protected:
    void SetUp() override {
        EnvironmentObjects::SetUp();
        // When the base fixture failed, con cannot be used, so the rest of SetUp is skipped.
        if (HasFatalFailure()) return;
        run_ = std::make_unique<RSKRUNBLOCK>();
        std::memset(static_cast<void*>(run_.get()), 0, sizeof *run_);
        con->run_block = run_.get();
        // The run gets its own pool, which TearDown destroys together with everything allocated
        // from it.
        con->run_pool = xmpoolc(65536, 65536, 0);
        std::memset(static_cast<void*>(&options_), 0, sizeof options_);
        // With alpha 0.125 and 20 replications, the first test expects a VaR of 8.5, midway
        // between the second and third largest losses, 9 and 8.
        options_.alpha = 0.125;
        options_.vardef = 1;
        options_.pctldef = 1;
        options_.bandwidth = 1;
        run_->run_options = &options_;
        std::memset(static_cast<void*>(&analysis_), 0, sizeof analysis_);
        call<EngineSlot::rskname>()(con, &analysis_.name, "MC", -1);
        analysis_.kind = RSKANL_COVSIM;
        analysis_.simulation.seed = 4711;
        std::memset(static_cast<void*>(&proc_), 0, sizeof proc_);
        proc_.analysis = &analysis_;
        proc_.kind = RSKANL_COVSIM;
        // The analysis area starts right after the cell head, matching the layout that cell() and
        // area() build.
        proc_.cell_offset = static_cast<int32_t>(sizeof(RSKCELLHEAD));
        x1_ = variable("X1", 1, 1);
        // Generators change X1 through these fixture doubles; both start at 1.
        x1_->value = &x1_value_;
        x1_->base_value = &x1_base_;
        factor_.variable = x1_;
        proc_.run_factors_head = proc_.run_factors_tail = &factor_;
        proc_.run_factor_count = 1;
        rows_.clear();
        captured = &rows_;
    }
    void TearDown() override {
        if (con != nullptr && con->run_block != nullptr) {
            con->run_block = nullptr;
            xmpoold(con->run_pool);
            con->run_pool = nullptr;
        }
        EnvironmentObjects::TearDown();
    }

    // EXPECT rather than ASSERT lets build return the work area even after a failed build, so
    // callers check it for null themselves.
    RSKSIMWORK* build(int32_t replications) {
        EXPECT_EQ(rsasim0(con, &proc_, &analysis_, replications), 0) << log();
        return rsasim_work(&proc_);
    }

    // A cell record: the leading statistics with the base value, then the analysis area.
    std::vector<uint8_t> cell(const RSKSIMWORK* w, double base) {
        // The base value goes into value_sum of the head; var_pct is later taken relative to it.
        std::vector<uint8_t> c(sizeof(RSKCELLHEAD) + static_cast<size_t>(w->area_bytes), 0);
        std::memcpy(c.data() + offsetof(RSKCELLHEAD, value_sum), &base, 8);
        return c;
    }
    uint8_t* area(std::vector<uint8_t>& c) { return c.data() + sizeof(RSKCELLHEAD); }

    // The price matrix of one position: the base value, then one value per state.
    void prices(double base, const std::vector<double>& states) {
        // State s sits at index s + 2, after the base and one slot left zero. For base 100 and
        // states {101, 102, 104} the matrix is {100, 0, 101, 102, 104} and row_count is 5.
        matrix_.assign(states.size() + 2, 0.0);
        matrix_[0] = base;
        for (size_t s = 0; s < states.size(); ++s) matrix_[s + 2] = states[s];
        run_->results = run_->row0 = matrix_.data();
        run_->row_doubles = 1;
        run_->row_count = static_cast<int32_t>(matrix_.size());
    }

    std::unique_ptr<RSKRUNBLOCK> run_;
    RSKOPTREC options_{};
    RSKANALYSIS analysis_{};
    RSKANLPROC proc_{};
    RSKRUNFACTOR factor_{};
    RSKVARIABLE* x1_ = nullptr;
    double x1_value_ = 1, x1_base_ = 1;
    std::vector<double> matrix_;
    std::vector<Row> rows_;
    // failed_ carries p.failed out of the build lambda to the check lambda of
    // fail_each_allocation.
    int failed_ = 0;
};

// Two positions whose P/L adds up to -10 .. 9 over 20 replications.
TEST_F(SimulationCore, PositionsCellsStatisticsAndRows) {
    RSKSIMWORK* w = build(20);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->var_types, 1);
    EXPECT_EQ(w->outv_count, 1);
    EXPECT_EQ(proc_.cell_size, w->area_bytes);
    std::vector<uint8_t> c = cell(w, 200);
    std::vector<double> a, b;
    for (int r = 0; r < 20; ++r) {
        // Adding both positions gives (r - 10) / 4 + 3 (r - 10) / 4 = r - 10, so the P/L runs -10
        // .. 9.
        a.push_back(50 + (r - 10) * 0.25);   // P/L (r - 10) / 4
        b.push_back(150 + (r - 10) * 0.75);  // P/L 3 (r - 10) / 4
    }
    prices(50, a);
    // Each rsasim2 call adds one position's change per state into the same cell, so the second
    // call adds to what the first left.
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 19), 0);
    prices(150, b);
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 19), 0);
    ASSERT_EQ(rsasim4(con, &proc_, area(c)), 0) << log();

    RSKRESDS stat{};
    stat.kind = RSKRES_SIMSTAT;
    // One VaR type and one output variable give exactly one statistics row.
    ASSERT_EQ(rsasim_output(con, &proc_, area(c), &capture_row, &stat), 0);
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0].mode, "Unconditional");
    EXPECT_EQ(rows_[0].variable, "P/L");
    EXPECT_EQ(rows_[0].horizon, 1);
    EXPECT_DOUBLE_EQ(rows_[0].var, 8.5);
    EXPECT_DOUBLE_EQ(rows_[0].var_pct, 100 * 8.5 / 200);
    EXPECT_DOUBLE_EQ(rows_[0].es, 9.5);
    // The lower bound holds the larger loss, so var_l is at least var_u.
    EXPECT_GE(rows_[0].var_l, rows_[0].var_u);
    EXPECT_EQ(rows_[0].n, 20);

    rows_.clear();
    RSKRESDS values{};
    values.kind = RSKRES_SIMVALUE;
    // SIMVALUE gives one row per replication, numbered from 1. Rows run from the lowest P/L, -10,
    // in quintile 1 and decile 1, up to 9 in quintile 5 and decile 10.
    ASSERT_EQ(rsasim_output(con, &proc_, area(c), &capture_row, &values), 0);
    ASSERT_EQ(rows_.size(), 20u);
    EXPECT_EQ(rows_[0].replication, 1);
    EXPECT_DOUBLE_EQ(rows_[0].pl, -10);
    EXPECT_EQ(rows_[0].quintile, 1);
    EXPECT_EQ(rows_[0].decile, 1);
    EXPECT_DOUBLE_EQ(rows_[19].pl, 9);
    EXPECT_EQ(rows_[19].quintile, 5);
    EXPECT_EQ(rows_[19].decile, 10);
}

// A missing price voids the replication (counted in NMiss) instead of adding a zero loss.
TEST_F(SimulationCore, MissingPriceMakesTheReplicationMissing) {
    RSKSIMWORK* w = build(5);
    std::vector<uint8_t> c = cell(w, 100);
    // The first position's changes are +1, missing, -1, -2 and +3.
    prices(100, {101, qor::missing(), 99, 98, 103});
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 4), 0);
    // The second position's changes are +1 .. +5, so the sums are 2, missing, 2, 2 and 8.
    prices(10, {11, 12, 13, 14, 15});   // a second position cannot bring the replication back
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 4), 0);
    const uint8_t* v = rsasim_values(w, rsasim_block(w, area(c), 0, 0, 0));
    EXPECT_DOUBLE_EQ(rsasim_get(v, 0), 2);
    EXPECT_TRUE(is_missing(rsasim_get(v, 1)));
    EXPECT_DOUBLE_EQ(rsasim_get(v, 4), 8);
    ASSERT_EQ(rsasim4(con, &proc_, area(c)), 0);
    RSKSIMSTATS s;
    rsasim_get_stats(rsasim_block(w, area(c), 0, 0, 0), &s);
    // All 5 replications are counted, but only 4 are valid.
    EXPECT_EQ(s.total, 5);
    EXPECT_EQ(s.valid, 4);
}

// A run part adds only into its own replications (part_first + i * part_step), from whichever
// state the call starts at; a missing base value makes the change missing.
TEST_F(SimulationCore, APartAddsIntoItsOwnReplicationsFromAnyFirstState) {
    RSKSIMWORK* w = build(6);
    // State i prices replication part_first + i * part_step, so state 1 prices replication 3 and
    // state 2 prices replication 5.
    w->part_first = 1;   // this part prices replications 1, 3 and 5
    w->part_step = 2;
    w->part_count = 3;
    std::vector<uint8_t> c = cell(w, 100);
    prices(100, {101, 102, 104});
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 1, 2), 0);   // states 1 and 2: replications 3 and 5
    const uint8_t* v = rsasim_values(w, rsasim_block(w, area(c), 0, 0, 0));
    // Only replications 3 and 5 receive changes, 102 - 100 and 104 - 100. Replication 1 belongs to
    // the part but is not priced by this call, so it stays 0.
    const double expected[6] = {0, 0, 0, 2, 0, 4};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(rsasim_get(v, r), expected[r]) << "replication " << r;
    // With a missing base, state 0 writes missing into replication 1 and leaves replication 3 at
    // 2.
    prices(qor::missing(), {7, 8, 9});
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 0), 0);   // state 0: replication 1
    EXPECT_TRUE(is_missing(rsasim_get(v, 1)));
    EXPECT_EQ(rsasim_get(v, 3), 2);
}

// The plain roll-up (mode 0) hands every child with the same arguments, so each is added into
// what the parent holds; a special roll-up (mode 1) starts the parent afresh at its first visit.
TEST_F(SimulationCore, RollUpAddsChildrenAndPropagatesMissing) {
    RSKSIMWORK* w = build(3);
    std::vector<uint8_t> parent = cell(w, 0), special = cell(w, 0), one = cell(w, 0), two = cell(w, 0);
    auto fill = [&](std::vector<uint8_t>& c, std::vector<double> x) {
        uint8_t* v = rsasim_values(w, rsasim_block(w, area(c), 0, 0, 0));
        for (int r = 0; r < 3; ++r) rsasim_set(v, r, x[r]);
    };
    fill(parent, {0, 0, 0});
    // The 99s show that the special roll-up discards the parent's earlier content on its first
    // visit.
    fill(special, {99, 99, 99});   // left over from the plain roll-up
    fill(one, {1, 2, qor::missing()});
    fill(two, {10, 20, 30});
    // The plain roll-up gives 0 + 1 + 10 = 11 and 0 + 2 + 20 = 22, and missing + 30 stays missing.
    ASSERT_EQ(rsasim3(con, &proc_, area(parent), area(one), 0, 0), 0);
    ASSERT_EQ(rsasim3(con, &proc_, area(parent), area(two), 0, 0), 0);
    // With last argument 0 the parent starts afresh from the child; with 1 the child is added.
    // That gives 1 + 10 = 11, and the 99 is gone.
    ASSERT_EQ(rsasim3(con, &proc_, area(special), area(one), 1, 0), 0);
    ASSERT_EQ(rsasim3(con, &proc_, area(special), area(two), 1, 1), 0);
    for (std::vector<uint8_t>* c : {&parent, &special}) {
        const uint8_t* v = rsasim_values(w, rsasim_block(w, area(*c), 0, 0, 0));
        EXPECT_EQ(rsasim_get(v, 0), 11);
        EXPECT_EQ(rsasim_get(v, 1), 22);
        EXPECT_TRUE(is_missing(rsasim_get(v, 2)));
    }
}

TEST_F(SimulationCore, CategoriesGiveVaRTypesAndTheGeneratorRunsEachCase) {
    RSKVARIABLE* x2 = variable("X2", 1, 1);
    RSKCATEGORY* rates = nullptr;
    RSKCATEGORY* fx = nullptr;
    RSKCATEGORY* empty = nullptr;
    RSKNAMEREC n1 = name_of("RATES"), n2 = name_of("FX"), n3 = name_of("EMPTY");
    // rskcatd defines a category and rskcata adds a variable to it. EMPTY is defined but gets no
    // variable.
    ASSERT_EQ(rskcatd(con, &n1, &rates), 0);
    ASSERT_EQ(rskcata(con, rates, x1_), 0);
    ASSERT_EQ(rskcatd(con, &n2, &fx), 0);
    ASSERT_EQ(rskcata(con, fx, x2), 0);
    ASSERT_EQ(rskcatd(con, &n3, &empty), 0);
    // RATES, EMPTY and FX are registered with mode 0 and RATES again with mode 1. Counting the
    // unconditional case, var_types comes out as 4 rather than 5, and 598/2800 must appear exactly
    // once.
    ASSERT_EQ(rsasimb(con, &analysis_, &n1, 0), 0);
    ASSERT_EQ(rsasimb(con, &analysis_, &n3, 0), 0);
    ASSERT_EQ(rsasimb(con, &analysis_, &n2, 0), 0);
    ASSERT_EQ(rsasimb(con, &analysis_, &n1, 1), 0);
    RSKSIMWORK* w = build(4);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->var_types, 4);
    EXPECT_EQ(count_of(log(), "598/2800"), 1) << log();
    const char* labels[] = {"Unconditional", "Conditional", "Conditional", "Marginal", "**Error**"};
    const char* categories[] = {"", "RATES", "FX", "RATES", ""};
    // Index 4 lies past the last VaR type and gets the label "**Error**"; its category is not
    // checked.
    for (int t = 0; t < 5; ++t) {
        set_output_ids(con, w, t);
        EXPECT_EQ(trimmed(w->var_type_label, 32), labels[t]);
        if (t < 4) {
            EXPECT_EQ(trimmed(run_->result_sets.row.simulation_category, 32), categories[t]) << t;
        }
    }

    // The test generator moves X1 by r + h in every state; X1 does not change in the case
    // conditional on FX, so that case sees it at its base.
    seen_values.clear();
    struct Seen {
        // For each replication and horizon, the generator sets X1 to 1 + r + h, hands the state to
        // the callback under the case k it was given, and records X1 as the callback left it.
        static int generate(RSKCON* c, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k) {
            RSKSIMWORK* sw = rsasim_work(run);
            int rc = 0;
            for (int32_t r = 0; r < sw->replications; ++r)
                for (int32_t h = 0; h < sw->horizon_count; ++h) {
                    *static_cast<double*>(run->run_factors_head->variable->value) = 1 + r + h;
                    // The generator returns the largest code any callback returned.
                    rc = std::max(rc, callback(c, run, k, r, h));
                    seen_values.push_back(*static_cast<double*>(run->run_factors_head->variable->value));
                }
            return rc;
        }
    };
    ASSERT_EQ(rsasim1(con, &proc_, &Seen::generate), 0) << log();
    // 4 cases times 4 replications times one horizon give 16 states.
    EXPECT_EQ(w->state_count, 16);
    EXPECT_EQ(w->generated, 4);
    // The first eight values, from the unconditional case and the case conditional on RATES, keep
    // the generator's 1 .. 4. In the last eight, X1 is back at its base 1 after the callback.
    const std::vector<double> expected = {1, 2, 3, 4, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(seen_values, expected);
    // Changes 0, 1, 2, 3 of the unconditional case: mean 1.5, deviation (n - 1) sqrt(5/3) / 2 ...
    const RSKSIMRFSTAT& s = w->rf_stats[0];
    EXPECT_EQ(s.count, 4);
    EXPECT_DOUBLE_EQ(s.sum, 1.5);
    EXPECT_NEAR(s.squares, std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_EQ(s.minimum, 0);
    EXPECT_EQ(s.maximum, 3);
}

TEST_F(SimulationCore, FactorWithoutVariationIsListed) {
    RSKSIMWORK* w = build(5);
    ASSERT_NE(w, nullptr);
    // This generator never changes X1, so every change over the five single-horizon states is
    // zero.
    auto still = [](RSKCON* c, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k) {
        int rc = 0;
        for (int32_t r = 0; r < 5; ++r) rc = std::max(rc, callback(c, run, k, r, 0));
        return rc;
    };
    ASSERT_EQ(rsasim1(con, &proc_, still), 0);
    EXPECT_EQ(count_of(log(), "598/2807"), 1) << log();
    EXPECT_EQ(count_of(log(), "598/2808"), 1);
    EXPECT_NE(log().find("X1."), std::string::npos);
}

TEST_F(SimulationCore, OutputVariablesAndBuildFailures) {
    RSKVARIABLE* duration = variable("MODIFIEDDUR", 3, 1);
    RSKNAMEREC known = name_of("MODIFIEDDUR"), unknown = name_of("NOSUCH"), built = name_of("pl");
    // Mode 2 registers output variables. NOSUCH is dropped, with 598/2801 logged once, and "pl"
    // adds no second P/L entry, so the three outputs are P/L, the return (requested by returns =
    // 1) and the duration.
    ASSERT_EQ(rsasimb(con, &analysis_, &known, 2), 0);
    ASSERT_EQ(rsasimb(con, &analysis_, &unknown, 2), 0);
    ASSERT_EQ(rsasimb(con, &analysis_, &built, 2), 0);
    analysis_.simulation.returns = 1;
    RSKSIMWORK* w = build(10);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->outv_count, 3);
    EXPECT_TRUE(w->outv[0].is_pl);
    EXPECT_TRUE(w->outv[1].is_return);
    EXPECT_EQ(w->outv[2].variable, duration);
    // The run lays its pricing row out after every analysis has built: a named output's place in
    // the row is read from its variable as the states are delivered, not kept at build time.
    EXPECT_EQ(w->outv[2].column, -2);
    EXPECT_EQ(w->outv[0].column, 0);
    EXPECT_EQ(count_of(log(), "598/2801"), 1) << log();

    // Building with no run factors, or with zero replications, returns 1 and marks the analysis
    // failed.
    RSKANLPROC none = proc_;
    none.failed = 0;
    none.run_factor_count = 0;
    EXPECT_EQ(rsasim0(con, &none, &analysis_, 10), 1);
    EXPECT_EQ(none.failed, 1);
    RSKANLPROC zero = proc_;
    zero.failed = 0;
    EXPECT_EQ(rsasim0(con, &zero, &analysis_, 0), 1);
    EXPECT_EQ(zero.failed, 1);

    // Every allocation of the build can fail: the analysis is failed, 598/2797 reported.
    const int failures = fail_each_allocation(
        [&] {
            RSKANLPROC p = proc_;
            p.failed = 0;
            // Each attempt builds from a fresh copy of proc_ with no work area, so the attempts do
            // not share state.
            p.work = nullptr;
            const int rc = rsasim0(con, &p, &analysis_, 10);
            failed_ = p.failed;
            return rc;
        },
        [&] { return failed_ == 1; });
    // fail_each_allocation reruns the build, failing one allocation at a time, and the check
    // lambda requires every failed run to leave the analysis failed. More than 5 failed
    // allocations must have been exercised.
    EXPECT_GT(failures, 5);
    EXPECT_NE(log().find("598/2797"), std::string::npos);
}

TEST_F(SimulationCore, BootstrapSetUpFailureFallsBackToOrderStatistics) {
    // nboot 100 asks the finish step for bootstrap bounds.
    options_.nboot = 100;
    RSKSIMWORK* w = build(40);
    std::vector<uint8_t> c = cell(w, 100);
    std::vector<double> p;
    for (int r = 0; r < 40; ++r) p.push_back(100 + (r % 7) - 3 + 0.1 * r);
    prices(100, p);
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 39), 0);
    // Only the first pool allocation inside rsasim4 fails. Resetting to 0 afterwards keeps later
    // allocations working.
    qor_pool_fail_nth(1);
    const int rc = rsasim4(con, &proc_, area(c));
    qor_pool_fail_nth(0);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(count_of(log(), "598/2683"), 1) << log();
    RSKSIMSTATS s;
    rsasim_get_stats(rsasim_block(w, area(c), 0, 0, 0), &s);
    // Even with that failure, rsasim4 returns 0, logs 598/2683 once and still fills var_l.
    EXPECT_FALSE(is_missing(s.var_l));
}

// X1 drives the P/L, X2 moves independently: X1 ranks first with full importance.
TEST_F(SimulationCore, RiskFactorImportanceRows) {
    RSKVARIABLE* x2 = variable("X2", 1, 1);
    double x2_value = 0, x2_base = 0;
    x2->value = &x2_value;
    x2->base_value = &x2_base;
    RSKRUNFACTOR second{};
    second.variable = x2;
    factor_.next = &second;
    proc_.run_factors_tail = &second;
    proc_.run_factor_count = 2;
    // Requesting the importance result set makes the build allocate rf_values, which the
    // generator's states fill.
    run_->result_sets.descriptors[RSKRES_SIMRFIM].requested = 1;
    RSKSIMWORK* w = build(500);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->rf_values, nullptr);
    auto generator = [](RSKCON* c, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k) {
        uint64_t seed = 12345;
        int rc = 0;
        for (int32_t r = 0; r < 500; ++r) {
            // X2 comes from a 64-bit linear congruential step, so its value does not follow r.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            *static_cast<double*>(run->run_factors_head->variable->value) = 1 + 0.01 * r;
            *static_cast<double*>(run->run_factors_head->next->variable->value) = static_cast<double>(seed >> 11) / 9e15;
            rc = std::max(rc, callback(c, run, k, r, 0));
        }
        return rc;
    };
    ASSERT_EQ(rsasim1(con, &proc_, generator), 0) << log();
    std::vector<uint8_t> c = cell(w, 100);
    std::vector<double> p;
    // The price is 100 + 2 (X1 - 1) - 1, so the P/L of 0.02 r - 1 is linear in X1's change, giving
    // X1 full importance and a correlation of 1.
    for (int r = 0; r < 500; ++r) p.push_back(100 + 2 * (0.01 * r) - 1);
    prices(100, p);
    ASSERT_EQ(rsasim2(con, &proc_, area(c), 0, 499), 0);
    ASSERT_EQ(rsasim4(con, &proc_, area(c)), 0) << log();
    RSKRESDS importance{};
    importance.kind = RSKRES_SIMRFIM;
    ASSERT_EQ(rsasim_output(con, &proc_, area(c), &capture_row, &importance), 0);
    // There is one importance row per run factor, ordered by rank.
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0].name, "X1");
    EXPECT_EQ(rows_[0].rank, 1);
    EXPECT_NEAR(rows_[0].information, 1.0, 1e-9);
    EXPECT_NEAR(rows_[0].correlation, 1.0, 1e-9);
    EXPECT_EQ(rows_[1].name, "X2");
    EXPECT_LT(rows_[1].information, 0.05);
    EXPECT_NEAR(rows_[1].correlation, 0.0, 0.15);
}

}  // namespace
