// Cash-flow analysis: partial durations of a zero-coupon bond against its closed forms, the
// division by the cell's base value and the roll-up rules on hand-filled cells, the build's
// outputs and refusals, the duration rows, and the resolution of a named source analysis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/analyses/scenario/shifted_states.h"
#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/analysis_objects/analysis_settings.h"
#include "engine/model/names/name_records.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/analysis_forms.h"
#include "host/pool.h"
#include "tests/engine/pricing_fixture.h"

namespace {

// The missing value, used throughout as an expected value and a cell entry.
const double M = qor::missing();

// Two missing values count as equal, and one missing value against a number does not. Otherwise
// the tolerance is 1e-12 relative to |b| but never below 1e-12 absolute, so b = 1e-17 still allows
// a difference of 1e-12.
bool same(double a, double b) {
    if (qor::is_missing(a) || qor::is_missing(b)) return qor::is_missing(a) && qor::is_missing(b);
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

// One row the row writer received.
struct Row {
    std::string name, name2, type;
    double value, dur, conv, sensitivity;
};
// The row writer is a plain function with no user data, so rows() points this at its collecting
// vector for the length of one phase call and resets it to null after.
std::vector<Row>* g_rows = nullptr;

// The writer's text fields are fixed at 32 characters padded with blanks. Trailing blanks are
// removed, so an all-blank field becomes "".
std::string trimmed(const char* text, size_t n) {
    std::string s(text, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Called once for each row the phase writes. It reads the row from the run block's result set and
// returns 0.
int capture_row(RSKCON* con, RSKRESDS*) {
    const RSKROWVALUES& r = con->run_block->result_sets.row;
    g_rows->push_back(Row{trimmed(r.name, 32), trimmed(r.name2, 32), trimmed(r.type, 32), r.value, r.dur, r.conv,
                          r.sensitivity});
    return 0;
}

// The analysis and its processing record belong to the fixture. SetUp makes them a
// partial-duration cash-flow analysis named Cf with no valuation date.
class CashFlowTest : public PricingHarness {
protected:
    RSKANALYSIS analysis_{};
    RSKANLPROC proc_{};

    void SetUp() override {
        PricingHarness::SetUp();
        analysis_.kind = RSKANL_CASHFLOW;
        analysis_.subtype = RSKCFL_PARTIAL;
        rskname(con, &analysis_.name, "Cf", -1);
        proc_.analysis = &analysis_;
        proc_.valuation_date = qor::missing();
    }
    // Factors are appended in order with index k. Factor k then owns cell slots 1 + 2k and 2 + 2k
    // after the value in slot 0, as the duration-row test's cell shows.
    void list(std::initializer_list<const char*> names) {
        int k = 0;
        for (const char* name : names) ASSERT_EQ(rsa_append_run_factor(con, &proc_, variable(name), k++), 0);
    }
    double state_factor(int s, const char* name) {
        double v;
        // The factor's value sits at its state offset inside the state record; memcpy reads it
        // without assuming the offset is aligned for a double.
        std::memcpy(&v, rskmkti(con, s) + variable(name)->run.state_offset, sizeof v);
        return v;
    }
    // The names of the analysis' output-variable list.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const RSKNAMECELL* c = analysis_.names_head; c != nullptr; c = c->next)
            out.emplace_back(c->name.name.text, c->name.name.length);
        return out;
    }
    // resds.kind selects which rows the phase writes, and every written row is collected through
    // capture_row. A nonzero return from the phase fails the test, and the log is printed.
    std::vector<Row> rows(RSKOUTPHASE phase, void* area, int kind) {
        std::vector<Row> out;
        g_rows = &out;
        RSKRESDS resds{};
        resds.kind = kind;
        EXPECT_EQ(phase(con, &proc_, area, &capture_row, &resds), 0) << log();
        g_rows = nullptr;
        return out;
    }
};

// V = 100 / (1 + r)^10 at r = 0.05: duration T / (1 + r), convexity T (T + 1) / (1 + r)^2
// (tests/reference/cashflow_analysis_reference.py).
TEST_F(CashFlowTest, ZeroCouponDurationAndConvexityMatchTheClosedForms) {
    // V0 = 100 / 1.05^10 = 61.3913. Duration is 10 / 1.05 = 9.5238, and convexity is 10 x 11 /
    // 1.05^2 = 99.773, the values checked at the end.
    list({"rate"});
    prepare(0, 3, {"_value_ = 100 / (1 + rate) ** 10;"});
    run_.set_base({2, 0.05, 0.2, 1});
    ASSERT_EQ(rsacfl_prepare(con, &proc_), 0) << log();
    // One base state plus an up and a down state for the one factor make 3. The cell holds 3
    // doubles: the value and the factor's two sums.
    EXPECT_EQ(run()->planned_states, 3);
    EXPECT_EQ(proc_.cell_size, 8 * 3);
    // partdur1 appends its states from this index, the buffer's next free slot.
    proc_.first_state = run()->state_buffer.append_index;
    ASSERT_EQ(partdur1(con, &proc_), 0) << log();
    ASSERT_EQ(run()->state_buffer.appended, 3);
    // The shift is relative: 0.05 x 1e-4 = 5e-6. The states hold the base, the up shift and the
    // down shift, in that order.
    const double h = 0.05 * 1e-4;
    const double rates[] = {0.05, 0.05 + h, 0.05 - h};
    for (int s = 0; s < 3; ++s) EXPECT_DOUBLE_EQ(state_factor(s, "rate"), rates[s]) << s;

    run_.assign_blocks();
    run_.need({"rate"});
    run_.result(RSKANL_CASHFLOW, 0, run()->state_count);
    ASSERT_EQ(run_.price(100, 1), 0) << log();
    std::vector<double> cell(3, 0.0);
    // partdur2 adds into the cell: the base value into slot 0, and the factor's sums into slots 1
    // and 2.
    ASSERT_EQ(partdur2(con, &proc_, cell.data()), 0);
    const double v0 = 61.391325354075937;
    EXPECT_NEAR(cell[0], v0, 1e-10);
    const std::vector<double> sums = cell;
    ASSERT_EQ(rsacfl_step(con, &proc_, cell.data()), 0);
    EXPECT_EQ(cell, sums) << "the cell keeps its sums of value changes";
    std::vector<double> written(3);
    // Slots 1 and 2 are divided by |V0|: the sum of -dV/dr over 61.39 gives 9.5238.
    rsacfl_cell_durations(&proc_, cell.data(), written.data());
    EXPECT_NEAR(written[1], 9.523809523809524, 1e-6 * 9.523809523809524);
    EXPECT_NEAR(written[2], 99.77324263038548, 1e-6 * 99.77324263038548);
    EXPECT_NEAR(written[0], v0, 1e-10) << "the base value stays";
}

// The work vector is the first allocation of rsacfl_prepare. When it fails, only this analysis is
// marked failed, its work stays null, and it plans no states.
TEST_F(CashFlowTest, AWorkVectorThatCannotBeHadFailsThisAnalysisOnly) {
    list({"rate"});
    prepare(0, 3, {"_value_ = rate;"});
    const int32_t planned = run()->planned_states;
    qor_pool_fail_nth(1);
    EXPECT_EQ(rsacfl_prepare(con, &proc_), 1);
    qor_pool_fail_nth(0);
    EXPECT_NE(log().find("598/2797"), std::string::npos) << log();
    EXPECT_NE(log().find("partial duration work vector"), std::string::npos) << log();
    EXPECT_EQ(proc_.failed, 1);
    EXPECT_EQ(proc_.work, nullptr);
    EXPECT_EQ(run()->planned_states, planned) << "no states are planned for it";
}

TEST_F(CashFlowTest, MissingPricesMissingFactorsAndNegligibleSecondDifferences) {
    list({"rate", "spot"});
    // Five states: the base, then the rate pair, then the spot pair.
    prepare(0, 5, {"_value_ = rate;"});
    run_.set_base({2, 0.05, 0.2, 1});
    ASSERT_EQ(rsacfl_prepare(con, &proc_), 0);
    ASSERT_EQ(partdur1(con, &proc_), 0);
    auto price = [&](std::initializer_list<double> values) {
        int s = 0;
        for (double v : values) get_state_value(run(), 2 + s++)[0] = v;
    };
    // Linear in both: the second differences vanish (relative to V0 below 1e-15) and give 0.
    price({10, 10 - 5e-6, 10 + 5e-6, 10 + 2e-4, 10 - 2e-4});
    std::vector<double> cell(5, 0.0);
    ASSERT_EQ(partdur2(con, &proc_, cell.data()), 0);
    EXPECT_NEAR(cell[1], 1.0, 1e-9);
    EXPECT_EQ(cell[2], 0.0);
    EXPECT_NEAR(cell[3], -1.0, 1e-9);
    EXPECT_EQ(cell[4], 0.0);
    // A missing price makes both sums of its factor missing, and they stay missing.
    price({10, M, 10, 10 + 2e-4, 10 - 2e-4});
    // The cell is not reset between calls, so sums add up: spot reaches -1 + -1 = -2, and by the
    // third call slot 0 holds 10 + 10 + 10 = 30.
    ASSERT_EQ(partdur2(con, &proc_, cell.data()), 0);
    EXPECT_TRUE(qor::is_missing(cell[1]) && qor::is_missing(cell[2]));
    EXPECT_NEAR(cell[3], -2.0, 1e-9);
    price({10, 10, 10, 10, 10});
    ASSERT_EQ(partdur2(con, &proc_, cell.data()), 0);
    EXPECT_TRUE(qor::is_missing(cell[1]) && qor::is_missing(cell[2]));
    EXPECT_NEAR(cell[0], 30, 1e-12);
}

// Part 2 of 2 regenerates its own states. It prices the base state and only its own factor's pair;
// the rate pair belongs to part 1.
TEST_F(CashFlowTest, EveryPartPricesTheBaseStateAndOnlyTheFirstAddsIt) {
    list({"rate", "spot"});
    prepare(0, 5, {"_value_ = rate;"});
    run_.set_base({2, 0.05, 0.2, 1});
    RSKRUNPARMS parms{};
    parms.analysis_part = 2;
    parms.analysis_parts = 2;
    parms.regenerate = 1;   // the part makes its own states
    // parms is a local, so run()->parms is cleared at the end.
    run()->parms = &parms;
    ASSERT_EQ(rsacfl_prepare(con, &proc_), 0);
    EXPECT_EQ(run()->planned_states, 3) << "the base state and the spot pair";
    ASSERT_EQ(partdur1(con, &proc_), 0) << log();
    EXPECT_EQ(run()->state_buffer.appended, 3);
    EXPECT_EQ(run()->state_buffer.append_index, 3) << "the buffer holds this part's states only";
    EXPECT_EQ(rsk_global_states(con), 5) << "the rate pair of part 1 is counted, not made";
    get_state_value(run(), 2)[0] = 10;
    std::vector<double> cell(5, 0.0);
    ASSERT_EQ(partdur2(con, &proc_, cell.data()), 0);
    EXPECT_EQ(cell[0], 0.0) << "part 2 does not add the base value";
    EXPECT_EQ(cell[1], 0.0) << "nor the sums of the factor part 1 prices";
    run()->parms = nullptr;
}

// A cell keeps its value and its sums of value changes through the weighing and every roll-up;
// its rows divide them by its own |value|, so a parent's duration is that of its value.
TEST_F(CashFlowTest, SumsAreRolledUpAsSumsAndDividedByTheCellsOwnValueWhenWritten) {
    prepare(0, 1, {"_value_ = rate;"});
    RSKCFLWORK work{};
    // One factor, so process_dur and the roll-ups see cells of 3 slots. work is a local and is
    // detached at the end.
    work.n = 1;
    proc_.work = &work;
    struct Step {
        std::vector<double> cell, expected;
    };
    // Each row is written as value, sum / |value|. {4, 2, -8} gives 0.5 and -2; {-4, 2, 8} divides
    // by |-4| and gives 0.5 and 2. A value of 1e-17 or a missing value makes both sums missing,
    // and a missing sum stays missing only in its own slot.
    const Step steps[] = {
        {{4, 2, -8}, {4, 0.5, -2}},
        {{-4, 2, 8}, {-4, 0.5, 2}},
        {{1e-17, 2, 8}, {1e-17, M, M}},
        {{M, 2, 8}, {M, M, M}},
        {{4, M, 8}, {4, M, 2}},
    };
    for (const Step& s : steps) {
        std::vector<double> cell = s.cell, written(3);
        ASSERT_EQ(process_dur(con, &proc_, cell.data()), 0);
        for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(same(cell[k], s.cell[k])) << s.cell[0] << " slot " << k << " kept";
        rsacfl_cell_durations(&proc_, cell.data(), written.data());
        for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(same(written[k], s.expected[k])) << s.cell[0] << " slot " << k;
    }

    struct Roll {
        const char* what;
        std::vector<double> parent, child;
        int mode, count, per_position;
        std::vector<double> expected;
    };
    // Mode 0 adds the value and the sums. Mode 1 keeps the parent's value: with count 0 its sums
    // start at 0, so {10, 7, 7} becomes {10, 3, 4}, and with count 1 the child's sums are added to
    // them. A missing child slot makes the parent's slot missing, and a missing parent slot stays
    // missing.
    const Roll rolls[] = {
        {"sums added", {10, 1, 2}, {5, 3, 4}, 0, 1, 0, {15, 4, 6}},
        {"per position: sums added too, never durations", {10, 1, 2}, {5, 3, 4}, 0, 1, 1, {15, 4, 6}},
        {"A/L, parent not yet seen: sums start at 0", {10, 7, 7}, {5, 3, 4}, 1, 0, 1, {10, 3, 4}},
        {"A/L, parent seen", {10, 1, 1}, {5, 3, 4}, 1, 1, 1, {10, 4, 5}},
        {"missing child slot", {10, 1, 2}, {5, M, 4}, 0, 1, 0, {15, M, 6}},
        {"missing parent slot stays", {10, M, 2}, {5, 3, 4}, 0, 1, 0, {15, M, 6}},
        {"child base near 0", {10, 1, 2}, {1e-17, 3, 4}, 0, 1, 1, {10 + 1e-17, 4, 6}},
        {"missing child base", {10, 1, 2}, {M, 3, 4}, 0, 1, 1, {M, 4, 6}},
    };
    for (const Roll& r : rolls) {
        // Per-position processing is set for each row. The rows with 1 show that it does not
        // switch the parent's sums to durations.
        run()->aggregation.value_processing = r.per_position;
        std::vector<double> parent = r.parent, child = r.child;
        ASSERT_EQ(rsacfl3(con, &proc_, parent.data(), child.data(), r.mode, r.count), 0);
        for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(same(parent[k], r.expected[k])) << r.what << " slot " << k;
    }
    proc_.work = nullptr;
}

TEST_F(CashFlowTest, BuildRegistersDurationBucketAndAmountOutputs) {
    prepare(0, 1, {"_value_ = rate;"});
    // rsacfl0 registers its outputs in the output table, which must exist first.
    ASSERT_EQ(rskrun_make_output_table(con), 0);
    analysis_.subtype = RSKCFL_TRADITIONAL;
    analysis_.duration_type = RSKCFL_DUR_MACAULAY;
    analysis_.bucket_type = RSKCFL_BUCKET_ALL;

    // No bucket grid: a warning, and the analysis goes on without buckets.
    ASSERT_EQ(rsacfl0(con, &proc_, &analysis_), 0) << log();
    EXPECT_NE(log().find("670/3563"), std::string::npos) << log();
    // proc_.label, 5613, is checked as set by rsacfl0.
    EXPECT_EQ(proc_.label, 5613);
    EXPECT_EQ(run()->cashflow_analyses.macaulay, 1);
    EXPECT_EQ(run()->cashflow_analyses.cash_flows, 1);
    EXPECT_EQ(run()->cashflow_analyses.bucket_mode, 0);
    EXPECT_EQ(run()->aggregation.value_processing, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"MacaulayDur", "MacaulayCnvx", "_Cashflow_"}));
    EXPECT_EQ(run()->cashflow_analyses.output_columns, 3);

    // A grid of three cut points: both bucket variables become arrays of three; nothing is
    // listed or counted twice.
    double cuts[] = {22000, 22365, 22730};
    // cuts is a local, so cut_points and cut_count are cleared at the end of the test.
    run()->cut_points = cuts;
    run()->cut_count = 3;
    ASSERT_EQ(rsacfl0(con, &proc_, &analysis_), 0) << log();
    EXPECT_EQ(run()->cashflow_analyses.bucket_mode, 3);
    EXPECT_EQ(run()->result_sets.bucket_mode, 3);
    const RSKVARIABLE* simple = con->system_variables->cf_bucket;
    EXPECT_EQ(simple->data_type, static_cast<uint32_t>(RSKDTYPE_ARRAY));
    EXPECT_EQ(simple->element_count, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"MacaulayDur", "MacaulayCnvx", "_Cashflow_", "CFBucket", "CumBucket"}));
    // Three scalar outputs plus two bucket arrays of three make 9 columns.
    EXPECT_EQ(run()->cashflow_analyses.output_columns, 9);
    std::vector<std::string> table;
    for (const RSKOUTVAR* e = run()->output_variables->first; e != nullptr; e = e->next_in_order)
        table.emplace_back(e->name, static_cast<size_t>(e->name_length));
    EXPECT_EQ(table, (std::vector<std::string>{"MacaulayDur", "MacaulayCnvx", "_Cashflow_", "CFBucket_1", "CFBucket_2",
                                               "CFBucket_3", "CumBucket_1", "CumBucket_2", "CumBucket_3"}));

    // The simple gap rows need every bucket of the mode in the cell.
    run()->cashflow_analyses.bucket_mode = RSKCFL_BUCKET_ALL;
    std::vector<double> cell(64, 0.0);
    const size_t at = log().size();
    // Emptying the output-variable list leaves the simple gap rows no bucket variables. The call
    // then returns 1 with its message.
    run()->output_variables->first = nullptr;
    EXPECT_EQ(output_simplegap(con, cell.data(), nullptr), 1);
    EXPECT_NE(log().find("No bucket variables found for simple gap data", at), std::string::npos) << log();
    run()->cut_points = nullptr;
    run()->cut_count = 0;
}

TEST_F(CashFlowTest, RefusedMethodsAndPartialDurationsWithoutFactors) {
    prepare(0, 1, {"_value_ = rate;"});
    ASSERT_EQ(rskrun_make_output_table(con), 0);
    // The effective method is refused by the build, and by rsacfl2 and rsacfl4.
    analysis_.subtype = RSKCFL_EFFECTIVE;
    EXPECT_EQ(rsacfl0(con, &proc_, &analysis_), 1);
    EXPECT_NE(log().find("Effective duration not implemented yet"), std::string::npos) << log();
    std::vector<double> cell(3, 0.0);
    EXPECT_EQ(rsacfl2(con, &proc_, cell.data(), 0, 0), 1);
    EXPECT_EQ(rsacfl4(con, &proc_, cell.data()), 1);

    analysis_.subtype = RSKCFL_PARTIAL;
    // Partial durations with no listed factors are refused with 670/3555.
    EXPECT_EQ(rsacfl0(con, &proc_, &analysis_), 1);
    EXPECT_NE(log().find("670/3555"), std::string::npos) << log();
}

TEST_F(CashFlowTest, DurationRowsOfPartialDurCombineAndTheLevelPass) {
    list({"rate", "spot"});
    prepare(0, 5, {"_value_ = rate;"});
    ASSERT_EQ(rsacfl_prepare(con, &proc_), 0);
    // The cell's value, then per factor its sums -dV/dr and d2V/dr2; the rows divide them by |V|.
    std::vector<double> cell = {-50, 475, 4990, -50, 25};

    const std::vector<Row> partial = rows(&rsacfl5, cell.data(), RSKRES_PARTIALDUR);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[0].name, "rate");
    EXPECT_EQ(partial[0].type, "CONVEXITY");
    EXPECT_EQ(partial[0].value, -50);
    EXPECT_EQ(partial[0].dur, 9.5);
    EXPECT_EQ(partial[0].conv, 99.8);
    EXPECT_EQ(partial[1].name, "spot");
    EXPECT_EQ(partial[1].dur, -1);
    EXPECT_EQ(partial[1].conv, 0.5);

    // The combine kind writes two rows per factor. name2 carries DURATION or CONVEXITY, and the
    // figure goes in sensitivity.
    const std::vector<Row> combine = rows(&rsacfl5, cell.data(), RSKRES_COMBINE);
    ASSERT_EQ(combine.size(), 4u);
    const std::pair<const char*, double> expected[] = {{"DURATION", 9.5}, {"CONVEXITY", 99.8}, {"DURATION", -1},
                                                       {"CONVEXITY", 0.5}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(combine[k].name, k < 2 ? "rate" : "spot");
        EXPECT_EQ(combine[k].name2, expected[k].first);
        EXPECT_EQ(combine[k].sensitivity, expected[k].second);
        EXPECT_EQ(combine[k].value, -50);
    }
    EXPECT_TRUE(rows(&rsacfl5, cell.data(), RSKRES_SENS).empty()) << "other kinds get no rows";

    // The level pass also writes four rows. Its first row has an empty name and type DURATION.
    const std::vector<Row> levels = rows(&rsacfll, cell.data(), RSKRES_PARTIALDUR);
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0].type, "DURATION");
    EXPECT_EQ(levels[0].name, "");
    EXPECT_EQ(levels[1].type, "CONVEXITY");
    EXPECT_EQ(levels[3].name, "spot");
    const std::vector<Row> combine_levels = rows(&rsacfll, cell.data(), RSKRES_COMBINE);
    ASSERT_EQ(combine_levels.size(), 4u);
    EXPECT_EQ(combine_levels[1].name2, "spot");
    EXPECT_EQ(combine_levels[2].name2, "DURATION");
    EXPECT_EQ(combine_levels[3].name2, "CONVEXITY");
}

// Resolution: a named source analysis lends its kind, settings, factors and output names.
class CashFlowSources : public DefinitionsTest {
protected:
    // Creates the named analysis through the engine routine and sets its kind. It returns null if
    // no object was made.
    RSKANALYSIS* define(const char* name, uint32_t kind) {
        RSKNAMEREC key = name_of(name);
        RSKCATOBJ* object = nullptr;
        EXPECT_EQ(engine_routine<EngineSlot::rskanld>()(con, &object, &key, nullptr, nullptr), 0) << log();
        auto* a = object != nullptr ? static_cast<RSKANALYSIS*>(object->object) : nullptr;
        if (a != nullptr) a->kind = kind;
        return a;
    }
    // Defines Cf as a cash-flow analysis that names its source, with its own evaluation date; M
    // leaves it without one.
    RSKANALYSIS* cash_flow(const char* source, double evaluation_date) {
        RSKANALYSIS* cf = define("Cf", RSKANL_CASHFLOW);
        RSKNAMEREC key = name_of(source);
        EXPECT_EQ(engine_routine<EngineSlot::rsacfla>()(con, cf, RSKCFL_NAMED, 0, 0, &key, evaluation_date, M), 0)
            << log();
        return cf;
    }
};

TEST_F(CashFlowSources, AHistoricalSimulationLendsItsSettingsAsMethodFive) {
    // The source has 250 replications, horizons 1 and 10, two dates, one factor entry and one
    // output name. All of these should reach Cf as copies of its own.
    RSKANALYSIS* hist = define("Hist", RSKANL_HISTSIM);
    ASSERT_NE(hist, nullptr);
    hist->simulation.replications = 250;
    const int32_t horizons[] = {1, 10};
    ASSERT_EQ(rskanl_store_horizons(con, &hist->simulation, horizons, 2), 0);
    hist->evaluation_date = 22000;
    hist->more_dates = 22010;
    ASSERT_NE(add_analysis_entry(con, hist, "rate", 4), nullptr);
    ASSERT_EQ(rsklsta(con, &hist->names_head, &hist->names_tail, "Exposure", 8), 0);
    hist->names_count = 1;

    RSKANALYSIS* cf = cash_flow("Hist", M);
    ASSERT_EQ(rsacflg(con, cf), 0) << log();
    EXPECT_EQ(cf->subtype, static_cast<uint32_t>(RSKCFL_HISTORICAL));
    EXPECT_EQ(cf->simulation.replications, 250);
    ASSERT_EQ(cf->simulation.horizon_count, 2);
    EXPECT_NE(cf->simulation.horizons, hist->simulation.horizons) << "a copy of its own";
    EXPECT_EQ(cf->simulation.horizons[1], 10);
    EXPECT_EQ(cf->evaluation_date, 22000) << "taken when it has none";
    EXPECT_EQ(cf->more_dates, 22010);
    ASSERT_EQ(cf->entry_count, 1);
    EXPECT_NE(cf->entries_head, hist->entries_head);
    EXPECT_EQ(std::string(cf->entries_head->name.name.text, cf->entries_head->name.name.length), "rate");
    ASSERT_EQ(cf->names_count, 1);
    EXPECT_NE(cf->names_head, hist->names_head);

    // Resolved again at the next run start: nothing doubles, and the source keeps its lists.
    ASSERT_EQ(rsacflg(con, cf), 0) << log();
    EXPECT_EQ(cf->entry_count, 1);
    EXPECT_EQ(cf->names_count, 1);
    EXPECT_EQ(hist->entries_head->next, nullptr);
    EXPECT_EQ(hist->names_head->next, nullptr);
}

TEST_F(CashFlowSources, KindsMapToMethodsAndOtherKindsAreRefused) {
    struct Case {
        uint32_t kind;
        int rc;
        uint32_t method;
    };
    const Case cases[] = {
        {RSKANL_SCENARIO, 0, RSKCFL_SCENARIO},     {RSKANL_COVSIM, 0, RSKCFL_COVARIANCE},
        {RSKANL_MODELSIM, 0, RSKCFL_MODEL},        {RSKANL_SERIESSIM, 0, RSKCFL_SERIES},
        {RSKANL_SENSITIVITY, 1, RSKCFL_NAMED},     {RSKANL_POSEQ, 1, RSKCFL_NAMED},
    };
    // One source is reused for every case, with its kind changed in turn. Its perturbation type of
    // 3 should reach Cf only when the source is a scenario.
    RSKANALYSIS* source = define("Src", RSKANL_SCENARIO);
    ASSERT_NE(source, nullptr);
    source->perturbation_type = 3;
    for (const Case& c : cases) {
        source->kind = c.kind;
        RSKANALYSIS* cf = cash_flow("Src", 21000);
        const size_t at = log().size();
        // Sensitivity and POSEQ sources return 1, report 670/3529, and leave Cf's method
        // unresolved. Cf's own date of 21000 is kept in every case.
        EXPECT_EQ(rsacflg(con, cf), c.rc) << c.kind;
        EXPECT_EQ(cf->subtype, c.method) << c.kind;
        EXPECT_EQ(cf->evaluation_date, 21000) << "its own date stays";
        if (c.rc != 0) {
            EXPECT_NE(log().find("670/3529", at), std::string::npos) << log();
        }
        if (c.kind == RSKANL_SCENARIO) {
            EXPECT_EQ(cf->perturbation_type, 3u);
        }
    }
    // A source that went away after the definition.
    RSKANALYSIS* cf = cash_flow("Src", M);
    // Renaming the source to one that was never defined makes resolution fail with 670/3528.
    rskname(con, &cf->source_analysis, "Gone", -1);
    EXPECT_EQ(rsacflg(con, cf), 1);
    EXPECT_NE(log().find("670/3528"), std::string::npos) << log();
}

}  // namespace
