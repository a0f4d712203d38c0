// Preparing a project run on a started engine: the analysis records of a project, the results
// cell and the market-state buffer checks, the cash-flow buckets and buffers, the base-case output
// variables, the driver's refusals (part numbers, currency, instrument files, valuation date)
// and every allocation of the preparation failing in turn.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/projects/projects.h"
#include "engine/model/timegrids/time_grids.h"
#include "engine/run/market_state.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_storage.h"
#include "engine/tables/variable_record.h"
#include "host/dates.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/pool.h"
#include "runtime/core/kit_internal.h"
#include "runtime/core/step.h"
#include "tests/engine/definitions_fixture.h"

namespace {

class ProjectRunTest : public DefinitionsTest {
protected:
    // parms_ is refilled through rskrun_default_parms after the base fixture is up, so the kind
    // counts, part numbers and the values the driver writes back in one test never reach the next.
    void SetUp() override {
        DefinitionsTest::SetUp();
        rskrun_default_parms(&parms_);
    }
    void TearDown() override {
        // Run storage is freed only when a test leaves a run pool behind; tests that already
        // called rskmemf, or driver runs that freed their own storage, are not freed again.
        // GENERIC is then set back to 0, undoing what the state-buffer test sets.
        if (con != nullptr && con->run_pool != nullptr) rskmemf(con);
        xoptbst("GENERIC", 0);
        DefinitionsTest::TearDown();
    }
    // Reads con->run_block on each call, so after a new prepare or driver run it gives the block
    // of that run.
    RSKRUNBLOCK* run() { return con->run_block; }

    RSKANALYSIS* define_analysis(const char* name, uint32_t kind, uint32_t subtype = 0) {
        RSKNAMEREC key = name_of(name);
        RSKCATOBJ* object = nullptr;
        // The analysis is defined through the rskanld engine routine; on failure the expectation
        // reports the log and null is returned.
        EXPECT_EQ(engine_routine<EngineSlot::rskanld>()(con, &object, &key, nullptr, nullptr), 0) << log();
        if (object == nullptr) return nullptr;
        auto* analysis = static_cast<RSKANALYSIS*>(object->object);
        // Kind and subtype are written straight into the definition, so a test can pick any kind
        // number (14, or 13 with subtype 1 or 2) without a define statement for it.
        analysis->kind = kind;
        analysis->subtype = subtype;
        return analysis;
    }
    RSKPROJECT* define_project(const char* name, std::initializer_list<const char*> analyses = {}) {
        RSKNAMEREC key = name_of(name);
        project_object_ = nullptr;
        // The catalog object is kept in project_object_ because run_project hands that object, not
        // the project, to the driver routine.
        EXPECT_EQ(engine_routine<EngineSlot::rskprjd>()(con, &project_object_, &key, nullptr, nullptr), 0) << log();
        auto* project = static_cast<RSKPROJECT*>(project_object_->object);
        for (const char* a : analyses) {
            RSKNAMEREC n = name_of(a);
            // The result of rskprja is not checked, so a project can name an analysis that was
            // never defined ("Nowhere") and leave it to rskruna to report.
            engine_routine<EngineSlot::rskprja>()(con, project, RSKPRJ_ANALYSIS, &n, 0);
        }
        return project;
    }
    // The run storage of a run of `project` as the driver sets it up before rskruna.
    void prepare(RSKPROJECT* project) {
        // rskmem0 makes the run block that run() returns, so parms, project and options can only
        // be attached after it succeeds; tests that loop call prepare again after each rskmemf.
        ASSERT_EQ(rskmem0(con), 0) << log();
        run()->parms = &parms_;
        run()->project = project;
        run()->run_options = &project->options;
    }
    // The log written since `at`.
    std::string since(size_t at) { return log().substr(at); }

    // One parameter block serves prepare and the driver's run_project: tests set kind_counts and
    // part numbers in it, and the run writes back generate_states, regenerate and entry_count.
    RSKRUNPARMS parms_{};
    // Set by define_project to the most recent project, and reset to null before each definition.
    RSKCATOBJ* project_object_ = nullptr;
};

// Of three names one is undefined: rskruna returns 1 and logs 598/1305, yet still links records
// for the two found in project order, with ordinals 1 and 2 and the second as tail.
TEST_F(ProjectRunTest, AnalysisRecordsFollowTheProjectAndAMissingOneIsReported) {
    define_analysis("Marks", RSKANL_MTM);
    define_analysis("Exposure", 14);
    RSKPROJECT* project = define_project("Book", {"Marks", "Nowhere", "Exposure"});
    prepare(project);
    const size_t at = log().size();
    // rskruna is called without rskmem1, on the storage prepare made alone.
    EXPECT_EQ(rskruna(con, project), 1);
    EXPECT_NE(since(at).find("598/1305"), std::string::npos) << since(at);
    ASSERT_EQ(run()->analysis_count, 2);
    const RSKANLPROC* first = run()->analyses_head;
    EXPECT_EQ(std::string(first->analysis->name.name.text, first->analysis->name.name.length), "Marks");
    EXPECT_EQ(first->ordinal, 1);
    EXPECT_EQ(first->next->ordinal, 2);
    EXPECT_EQ(first->next->kind, 14u);
    EXPECT_EQ(first->next, run()->analyses_tail);
    EXPECT_EQ(first->project, project);
    // Every run asks for the instrument values; current exposure adds its gap data set.
    EXPECT_EQ(run()->result_sets.descriptors[RSKRES_INSTVALS].requested, 1);
    EXPECT_EQ(run()->result_sets.descriptors[RSKRES_ALGAPS].requested, 1);
}

// find_analysis_output is called on each analysis directly, without rskruna: kind 13 with subtype
// 2 is refused with a message and 1, while subtype 1 returns 0 and asks for the scenario result
// set.
TEST_F(ProjectRunTest, EffectiveDurationCashFlowAnalysisIsRefused) {
    RSKANALYSIS* duration = define_analysis("Effective", 13, 2);
    RSKANALYSIS* scenarios = define_analysis("Scenarios", 13, 1);
    prepare(define_project("Book"));
    const size_t at = log().size();
    EXPECT_EQ(find_analysis_output(con, duration), 1);
    EXPECT_NE(since(at).find("Effective duration not implemented yet"), std::string::npos) << since(at);
    EXPECT_EQ(find_analysis_output(con, scenarios), 0);
    EXPECT_EQ(run()->result_sets.descriptors[RSKRES_SCEN].requested, 1);
}

// The steps run in the driver's order (rskmem1, rskruna, rskmem2, rskrun0); the cell sizes follow
// as 88 bytes of statistics, 0 for mark-to-market and 24 for exposure, both analyses starting at
// 88, so the cell is 88 + 24 = 112 plus 8 bytes per output variable.
TEST_F(ProjectRunTest, BuildGivesEachAnalysisItsShareOfTheResultsCell) {
    define_analysis("Marks", RSKANL_MTM);
    define_analysis("Exposure", 14);
    RSKPROJECT* project = define_project("Book", {"Marks", "Exposure"});
    prepare(project);
    ASSERT_EQ(rskmem1(con), 0) << log();
    ASSERT_EQ(rskruna(con, project), 0) << log();
    ASSERT_EQ(rskmem2(con), 0) << log();
    // With a priced kind counted, rskrun0 sets generate_states and regenerate, checked at the end.
    parms_.kind_counts[0] = 1;   // positions are priced: states are generated
    ASSERT_EQ(rskrun0(con, project), 0) << log();
    const RSKANLPROC* marks = run()->analyses_head;
    const RSKANLPROC* exposure = marks->next;
    EXPECT_FALSE(marks->failed);
    EXPECT_FALSE(exposure->failed);
    // 88 bytes of statistics; mark-to-market adds nothing, current exposure 24 bytes.
    EXPECT_EQ(marks->cell_offset, 88);
    EXPECT_EQ(exposure->cell_offset, 88);
    EXPECT_EQ(exposure->cell_size, 24);
    EXPECT_EQ(run()->results_cell_size, 112 + 8 * (run()->output_variables->count));
    EXPECT_NE(run()->results_cell, nullptr);
    EXPECT_EQ(parms_.generate_states, 1);
    EXPECT_EQ(parms_.regenerate, 1);
}

// The only analysis has a kind that build_result does not know, so its record is marked failed;
// with no analysis left rskrun0 returns 1, logs 598/2739 and 598/2810 and makes no results cell.
TEST_F(ProjectRunTest, AllAnalysesFailingToBuildEndsThePreparation) {
    define_analysis("Shocks", RSKANL_PVBP);   // a registered name without an analysis
    RSKPROJECT* project = define_project("Book", {"Shocks"});
    prepare(project);
    ASSERT_EQ(rskruna(con, project), 0) << log();
    const size_t at = log().size();
    EXPECT_EQ(rskrun0(con, project), 1);
    const std::string text = since(at);
    EXPECT_NE(text.find("rskrun0: build_result: unknown type 11."), std::string::npos) << text;
    EXPECT_NE(text.find("598/2739"), std::string::npos);
    EXPECT_NE(text.find("598/2810"), std::string::npos);
    EXPECT_TRUE(run()->analyses_head->failed);
    EXPECT_EQ(run()->results_cell, nullptr);
}

// With only mark-to-market and current exposure, produce_states succeeds without logging 598/2811,
// leaves both records enabled with no states and takes no work area.
TEST_F(ProjectRunTest, MarkToMarketAndCurrentExposureMakeNoStateAndStayEnabled) {
    define_analysis("Marks", RSKANL_MTM);
    define_analysis("Exposure", 14);
    RSKPROJECT* project = define_project("Book", {"Marks", "Exposure"});
    prepare(project);
    ASSERT_EQ(rskmem1(con), 0) << log();
    ASSERT_EQ(rskruna(con, project), 0) << log();
    ASSERT_EQ(rskmem2(con), 0) << log();
    parms_.kind_counts[0] = 1;
    ASSERT_EQ(rskrun0(con, project), 0) << log();
    const size_t at = log().size();
    // The log position is taken after rskrun0, so only what produce_states writes is searched.
    EXPECT_EQ(produce_states(con), 0) << since(at);
    EXPECT_EQ(since(at).find("598/2811"), std::string::npos) << since(at);
    for (const RSKANLPROC* r = run()->analyses_head; r != nullptr; r = r->next) {
        EXPECT_FALSE(r->failed) << r->kind;
        EXPECT_EQ(r->state_count, 0);
    }
    EXPECT_EQ(run()->work_area, nullptr);
}

TEST_F(ProjectRunTest, ScenarioAndCurveMakeTheirStatesThroughTheRun) {
    ASSERT_EQ(declare("x1", RSKVKIND_FACTOR, 1, 301), 0) << log();
    ASSERT_EQ(engine_routine<EngineSlot::rsk0>()(con), 0) << log();   // the run-time variable table
    RSKVARIABLE* x1 = variable("x1");
    // x1 is flagged as a price argument before the analyses are defined on it, and marked as used
    // by positions only after rskmem2, just before rskrun0.
    x1->dependencies.flags |= RSKDEP_PRICE_ARG;
    RSKANALYSIS* up = define_analysis("Up", RSKANL_SCENARIO);
    RSKNAMEREC name = name_of("x1");
    // The scenario and the curve both name x1; one scenario state and three curve states make the
    // four planned states checked below.
    ASSERT_EQ(rsafacp(con, up, &name, 0.5, 2), 0);
    RSKANALYSIS* curve = define_analysis("Curve", RSKANL_PLCURVE);
    ASSERT_EQ(rsafacg(con, curve, &name, -1, 1, 3, 2), 0);
    RSKPROJECT* project = define_project("Book", {"Up", "Curve"});
    prepare(project);
    ASSERT_EQ(rskmem1(con), 0) << log();
    ASSERT_EQ(rskruna(con, project), 0) << log();
    ASSERT_EQ(rskmem2(con), 0) << log();
    x1->run_used = 1;   // the positions use the factor
    parms_.kind_counts[0] = 1;
    ASSERT_EQ(rskrun0(con, project), 0) << log();
    EXPECT_EQ(run()->planned_states, 4);
    const double base = 2.0;
    // Both state addresses the run gives x1 are loaded with the base value 2.0 before states are
    // produced.
    for (int k = 0; k < 2; ++k) std::memcpy(x1->run.state_address[k], &base, sizeof base);
    run()->state_buffer.read_back = 1;   // no compiled market program here: states are taken as set
    const size_t at = log().size();
    ASSERT_EQ(produce_states(con), 0) << since(at);
    const RSKANLPROC* scenario = run()->analyses_head;
    const RSKANLPROC* grid = scenario->next;
    EXPECT_FALSE(scenario->failed);
    EXPECT_FALSE(grid->failed);
    EXPECT_EQ(scenario->state_count, 1);
    EXPECT_EQ(grid->first_state, 1);
    EXPECT_EQ(grid->state_count, 3);
    // Worked values: the scenario state is 2.0 + 0.5 = 2.5, and the three curve states are 2.0
    // shifted by -1, 0 and +1, giving 1.0, 2.0 and 3.0; the curve's states start at index 1, after
    // the scenario's one.
    const double expected[] = {2.5, 1.0, 2.0, 3.0};
    for (int s = 0; s < 4; ++s) {
        const uint8_t* state = rskmkti(con, s);
        ASSERT_NE(state, nullptr);
        double value;
        // Each state is a byte record from rskmkti; x1's value sits at its state_offset and is
        // copied out with memcpy, which needs no alignment.
        std::memcpy(&value, state + x1->run.state_offset, sizeof value);
        EXPECT_EQ(value, expected[s]) << s;
    }
    double now;
    // After all four states are made x1's first address holds the base value again, so the shifts
    // leave nothing behind.
    std::memcpy(&now, x1->run.state_address[0], sizeof now);
    EXPECT_EQ(now, base);
}

TEST_F(ProjectRunTest, StateBufferSizeIsCheckedBeforeAnyAllocation) {
    struct Case {
        int32_t state_size, states, limit_kb, generic;
        const char* message;         // null: allocated
        long logged_kb;              // first argument of 598/2003
    } cases[] = {
        {1024, 2097152, 0, 0, "598/2002", 0},        // 2^31 bytes: one beyond what an offset reaches
        {1024, 2097151, 0x7fffffff, 0, nullptr, 0},  // within both bounds (not allocated: see below)
        {100, 20, 1, 0, "598/2003", 2},              // 2000 bytes over a limit of 1 KB
        {100, 20, 1, 1, "598/2003", -1},             // the counts are -1 under GENERIC
        {100, 20, 2, 0, nullptr, 0},
    };
    // One project serves every case; each case prepares fresh storage and sets size, count, limit
    // and GENERIC itself.
    RSKPROJECT* project = define_project("Book");
    for (const Case& c : cases) {
        prepare(project);
        xoptbst("GENERIC", c.generic);
        // The option and the connection flag are both set so that GENERIC is seen whichever one
        // the buffer code reads.
        con->generic = static_cast<uint32_t>(c.generic);
        run()->state_size = c.state_size;
        run()->planned_states = c.states;
        project->options.option321 = c.limit_kb;
        const size_t at = log().size();
        // The product is taken in 64 bits because 1024 * 2097151 is beyond int32; cases above 1 MB
        // that pass the checks are only driven to a forced allocation failure.
        if (c.message == nullptr && static_cast<int64_t>(c.state_size) * c.states > 1 << 20) {
            // Large but allowed: make the allocation fail so that no 2 GB block is taken.
            qor_pool_fail_nth(1);
            // The first allocation fails, so the size checks pass and allocate_buffer returns 1
            // with 598/2004 instead of taking nearly 2 GB.
            EXPECT_EQ(allocate_buffer(con), 1);
            qor_pool_fail_nth(0);
            EXPECT_NE(since(at).find("598/2004"), std::string::npos) << since(at);
        } else if (c.message == nullptr) {
            // 100 * 20 = 2000 bytes fits a 2 KB limit (2048 bytes): capacity 20 and exactly 2000
            // bytes booked under the state-buffer slot.
            EXPECT_EQ(allocate_buffer(con), 0) << since(at);
            EXPECT_NE(run()->state_buffer.states, nullptr);
            EXPECT_EQ(run()->state_buffer.capacity, 20);
            EXPECT_EQ(run()->memory[RSKMEM_STATE_BUFFER], 2000u);
        } else {
            // Refused cases log their own message, allocate nothing, book no memory and set the
            // connection's error flag.
            EXPECT_EQ(allocate_buffer(con), 1);
            const std::string text = since(at);
            EXPECT_NE(text.find(c.message), std::string::npos) << c.state_size << " " << text;
            EXPECT_EQ(run()->state_buffer.states, nullptr);
            EXPECT_EQ(run()->memory[RSKMEM_STATE_BUFFER], 0u);
            EXPECT_EQ(con->error, 1u);
        }
        // The error flag and the run storage are cleared so the next case's prepare starts over.
        con->error = 0;
        rskmemf(con);
    }
}

TEST_F(ProjectRunTest, TimeBucketCutPointsAdvanceFromTheValuationDate) {
    RSKNAMEREC grid_name = name_of("Buckets");
    RSKCATOBJ* grid_object = nullptr;
    ASSERT_EQ(rsktgdd(con, &grid_object, &grid_name, nullptr, nullptr), 0) << log();
    auto* grid = static_cast<RSKTIMEGRID*>(grid_object->object);
    ASSERT_EQ(rsktgda(con, grid, 1, 3), 0);   // 1 month
    ASSERT_EQ(rsktgda(con, grid, 2, 4), 0);   // 2 years
    RSKPROJECT* project = define_project("Book");
    // The project's cash-flow bucket names the grid by name; get_cf_setting looks it up when
    // called.
    rskname(con, &project->cf_bucket, "Buckets", -1);
    prepare(project);
    // Each cut point is measured from the base date, not from the one before: 3/15/2021 plus 1
    // month is 4/15/2021, and plus 2 years is 3/15/2023, not 4/15/2023.
    run()->base_date = zmdy(3, 15, 2021);
    ASSERT_EQ(get_cf_setting(con, project), 0) << log();
    ASSERT_EQ(run()->cut_count, 3);   // the start date leads: the first point lies after it
    EXPECT_EQ(run()->cut_points[0], zmdy(3, 15, 2021));
    EXPECT_EQ(run()->cut_points[1], zmdy(4, 15, 2021));
    EXPECT_EQ(run()->cut_points[2], zmdy(3, 15, 2023));

    // A grid name that is not defined makes get_cf_setting return 1 with 670/3524.
    rskname(con, &project->cf_bucket, "Elsewhere", -1);
    size_t at = log().size();
    EXPECT_EQ(get_cf_setting(con, project), 1);
    EXPECT_NE(since(at).find("670/3524"), std::string::npos) << since(at);

    rskname(con, &project->cf_bucket, "Buckets", -1);
    // The first entry's unit is overwritten with 9, a value the grid code does not accept.
    grid->head->unit = 9;
    at = log().size();
    EXPECT_EQ(get_cf_setting(con, project), 1);
    EXPECT_NE(since(at).find("Invalid unit in time grid Buckets."), std::string::npos) << since(at);
}

TEST_F(ProjectRunTest, CashFlowBufferHasOneSectionPerPricingBlock) {
    RSKPROJECT* project = define_project("Book");
    // PAPC 3 gives three pricing threads; the cash-flow variable must be a price argument for
    // prepare_cashflow to size its vectors.
    con->papc = 3;
    con->system_variables->cash_flows->dependencies.flags |= RSKDEP_PRICE_ARG;
    prepare(project);
    ASSERT_EQ(rskmem1(con), 0) << log();
    ASSERT_EQ(prepare_cashflow(con), 0) << log();
    // One section per pricing thread plus one for the master block: 3 + 1 = 4.
    ASSERT_EQ(run()->cashflow_sections, run()->thread_count + 1);
    EXPECT_EQ(run()->thread_count, 3);
    const int32_t flows = con->system_variables->cash_flows->run.capacity;
    ASSERT_GT(flows, 0);
    // The sections' vectors are disjoint: each block writes its own without touching another's.
    for (int32_t s = 0; s < run()->cashflow_sections; ++s) {
        RSKCFWORK& w = run()->cashflow_work[s];
        EXPECT_EQ(w.capacity, flows);
        for (int32_t k = 0; k < flows; ++k) {
            // Each section gets values tied to its index in all three vectors, then all are read
            // back, so any overlap would show an index of a later section.
            w.present_values[k] = s;
            w.converted[k] = s + 0.25;
            w.converted_second[k] = s + 0.5;
        }
    }
    for (int32_t s = 0; s < run()->cashflow_sections; ++s) {
        const RSKCFWORK& w = run()->cashflow_work[s];
        EXPECT_EQ(w.present_values[flows - 1], s);
        EXPECT_EQ(w.converted[0], s + 0.25);
        EXPECT_EQ(w.converted_second[flows - 1], s + 0.5);
    }
}

TEST_F(ProjectRunTest, BaseCaseOutputVariablesNameEveryElementOnce) {
    // dv is declared as a three-element array used in pricing, so define_outvar0 names one base
    // output per element.
    ASSERT_EQ(declare("dv", RSKVKIND_OUTPUT, 1, 204), 0) << log();
    RSKVARIABLE* dv = variable("dv");
    dv->data_type = RSKDTYPE_ARRAY;
    dv->element_count = 3;
    dv->dependencies.flags |= RSKDEP_USED_PRICE;
    prepare(define_project("Book"));
    // The output table has to exist before define_outvar0 enters names in it.
    ASSERT_EQ(rskrun_make_output_table(con), 0);
    ASSERT_EQ(define_outvar0(con), 0) << log();
    ASSERT_EQ(run()->base_outv_count, 3);
    for (int k = 0; k < 3; ++k) {
        const RSKBASEOUTV& e = run()->base_outv[k];
        // Elements are named with a 1-based suffix and laid 8 bytes apart: dv_1 at 0, dv_2 at 8,
        // dv_3 at 16.
        EXPECT_EQ(std::string(e.name, e.name_length), "dv_" + std::to_string(k + 1));
        EXPECT_EQ(e.offset, 8 * k);
        EXPECT_EQ(e.variable, dv);
    }
    // A name already in the table is not entered again; a name over 32 characters is refused.
    ASSERT_EQ(getbaseOutVInfo(con, dv, 4, "DV_2", 8), 0);
    EXPECT_EQ(run()->base_outv_count, 3);
    const std::string long_name(33, 'x');
    const size_t at = log().size();
    EXPECT_EQ(getbaseOutVInfo(con, dv, 33, long_name.c_str(), 0), 1);
    EXPECT_NE(since(at).find("598/5502"), std::string::npos);
    // Seventeen entries outgrow the first area of sixteen and keep the earlier ones.
    for (int k = 0; k < 14; ++k) {
        const std::string name = "e" + std::to_string(k);
        ASSERT_EQ(getbaseOutVInfo(con, dv, static_cast<int32_t>(name.size()), name.c_str(), 0), 0);
    }
    EXPECT_EQ(run()->base_outv_count, 17);
    EXPECT_EQ(std::string(run()->base_outv[0].name, 4), "dv_1");
    EXPECT_EQ(std::string(run()->base_outv[16].name, 3), "e13");
}

// Each pass fails the n-th pool allocation of the preparation; the setup (time grid, relative
// buckets, cash-flow price argument, PAPC 2, four states, two legs) makes every step allocate.
TEST_F(ProjectRunTest, EveryAllocationOfThePreparationCanFail) {
    define_analysis("Marks", RSKANL_MTM);
    define_analysis("Exposure", 14);
    ASSERT_EQ(declare("dv", RSKVKIND_OUTPUT, 1, 204), 0) << log();
    variable("dv")->dependencies.flags |= RSKDEP_USED_PRICE;
    RSKNAMEREC grid_name = name_of("Buckets");
    RSKCATOBJ* grid_object = nullptr;
    ASSERT_EQ(rsktgdd(con, &grid_object, &grid_name, nullptr, nullptr), 0) << log();
    ASSERT_EQ(rsktgda(con, static_cast<RSKTIMEGRID*>(grid_object->object), 1, 4), 0);
    RSKPROJECT* project = define_project("Book", {"Marks", "Exposure"});
    rskname(con, &project->cf_bucket, "Buckets", -1);
    project->cf_bucket_relative = 1;
    con->system_variables->cash_flows->dependencies.flags |= RSKDEP_PRICE_ARG;
    con->papc = 2;
    // Live pools and kit handles are counted before the loop; each pass must return to these
    // counts after rskmemf.
    const size_t pools_before = qor_pools_live(), handles_before = qor_kit_live_handles();
    bool completed = false;
    for (long n = 1; n < 400 && !completed; ++n) {
        SCOPED_TRACE(n);
        prepare(project);
        ASSERT_EQ(rskmem1(con), 0) << log();
        ASSERT_EQ(rskmem2(con), 0) << log();
        parms_.kind_counts[0] = 1;
        run()->planned_states = 4;
        run()->cf_leg_count = 2;
        const size_t at = log().size();
        qor_pool_fail_nth(n);
        // The steps chain: each runs only while every earlier one returned 0, so the first failure
        // ends the pass.
        int rc = rskruna(con, project);
        if (rc == 0) rc = rskrun0(con, project);
        if (rc == 0) rc = get_cf_setting(con, project);
        if (rc == 0) rc = prepare_cashflow(con);
        if (rc == 0) rc = prepare_cf_legs(con);
        // A positive count left over means the n-th allocation was never reached, so every
        // allocation has been tried and the loop ends.
        completed = qor_pool_fail_nth(0) > 0;
        const std::string text = since(at);
        if (completed) {
            EXPECT_EQ(rc, 0) << text;
        } else {
            EXPECT_NE(rc, 0) << n;
            // The market-state buffer reports its own failure (598/2004); every other block 598/2797.
            EXPECT_TRUE(text.find("598/2797") != std::string::npos || text.find("598/2004") != std::string::npos)
                << n << text;
            // The line names the block that could not be had.
            const size_t line = text.find("598/2797");
            if (line != std::string::npos) {
                const size_t label = text.find("for the ", line);
                // "for the " is 8 characters, so text[label + 8] is the first character of the
                // block's label and must be neither a period nor a space.
                EXPECT_TRUE(label != std::string::npos && text[label + 8] != '.' && text[label + 8] != ' ') << text;
            }
            EXPECT_EQ(con->error, 1u);
        }
        con->error = 0;
        // After every pass, failed or not, rskmemf must leave no run pool, no kit pool and no
        // extra pool or handle.
        rskmemf(con);
        EXPECT_EQ(con->run_pool, nullptr);
        EXPECT_EQ(con->kit_pool, nullptr);
        EXPECT_EQ(qor_pools_live(), pools_before);
        EXPECT_EQ(qor_kit_live_handles(), handles_before);
    }
    EXPECT_TRUE(completed);
}

// ---- The driver ----

class ProjectRunDriverTest : public ProjectRunTest {
protected:
    // A project whose instrument file is defined but was never written.
    RSKPROJECT* define_book() {
        // Two factors are declared so the run has variables to set up before it reaches the
        // instrument file.
        EXPECT_EQ(declare("spot", RSKVKIND_FACTOR, 1, 301), 0) << log();
        EXPECT_EQ(declare("rate", RSKVKIND_FACTOR, 1, 301), 0) << log();
        RSKPROJECT* project = define_project("Book");
        dir_text_ = test_path("nofile");
        RSKNAMEREC key = name_of("Positions");
        RSKNAMEREC path = name_of(dir_text_.c_str());
        RSKCATOBJ* definition = nullptr;
        // The data definition Positions points at a path under the test directory that no test
        // writes, so each full driver run here ends when the file is opened.
        EXPECT_EQ(engine_routine<EngineSlot::rsktdfd>()(con, &definition, &key, nullptr, &path, nullptr), 0) << log();
        rskname(con, &project->instrument_data, "Positions", -1);
        return project;
    }
    std::string dir_text_;
    // The run through entry 223, as the RUNPROJECT statement calls it.
    int run_project(double date, const char* currency = nullptr) {
        // Only the date and currency vary; every other argument is null except parms_. The
        // MAXTHREADS test calls the routine itself to pass an options record.
        return engine_routine<EngineSlot::rskrun>()(con, project_object_, date, currency, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &parms_,
                      nullptr);
    }
};

TEST_F(ProjectRunDriverTest, PartNumbersBeyondTheirCountsAreRefusedBeforeAnythingRuns) {
    define_project("Book");
    struct Case {
        int32_t part, parts, portfolio_part, portfolio_parts;
    } cases[] = {{2, 1, 1, 1}, {1, 1, 4, 3}, {-1, 1, 1, 1}, {1, 1, 2, 0}};   // a count of 0 means 1
    for (const Case& c : cases) {
        parms_.analysis_part = c.part;
        parms_.analysis_parts = c.parts;
        parms_.portfolio_part = c.portfolio_part;
        parms_.portfolio_parts = c.portfolio_parts;
        const size_t at = log().size();
        // Each case returns 1 with the range message and 598/1262, does not reach the project
        // check (598/2701) and leaves no run pool.
        EXPECT_EQ(run_project(zmdy(3, 15, 2021)), 1);
        const std::string text = since(at);
        EXPECT_NE(text.find("a part number must lie between 1 and its count"), std::string::npos) << text;
        EXPECT_NE(text.find("598/1262"), std::string::npos);
        EXPECT_EQ(text.find("598/2701"), std::string::npos);   // the project was not even checked
        EXPECT_EQ(con->run_pool, nullptr);
    }
}

TEST_F(ProjectRunDriverTest, CurrencyDefaultsToUsdAndAnUnknownOneEndsTheRun) {
    define_book();
    size_t at = log().size();
    // A currency that is not a known three-letter code ends the run with the error and 598/1262,
    // and the run storage is freed.
    EXPECT_EQ(run_project(zmdy(3, 15, 2021), "xxx"), 1);
    EXPECT_NE(since(at).find("ERROR: The currency xxx is not the three-letter code"), std::string::npos) << since(at);
    EXPECT_NE(since(at).find("598/1262"), std::string::npos);
    EXPECT_EQ(con->run_pool, nullptr);   // the storage is freed whatever happened

    at = log().size();
    // Blanks count as no currency: USD is used and currency_given stays 0; the run still returns 1
    // at the instrument file, and the run block stays readable after its pool is gone.
    EXPECT_EQ(run_project(zmdy(3, 15, 2021), "   "), 1);   // the instrument file was never written
    EXPECT_EQ(since(at).find("The currency"), std::string::npos) << since(at);
    EXPECT_EQ(std::string(run()->currency, 3), "USD");
    EXPECT_EQ(run()->currency_given, 0);
    EXPECT_EQ(con->run_pool, nullptr);
}

TEST_F(ProjectRunDriverTest, ValuationDateThatIsNotANumberCountsAsMissing) {
    RSKPROJECT* project = define_book();
    // With no_date set and no project default, NaN, the missing value and -5 each give the same
    // day, zmdy(1, 1, 2000), and a start time of that day times 86,400 seconds.
    con->no_date = 1;
    const double day = zmdy(1, 1, 2000);
    const double dates[] = {std::numeric_limits<double>::quiet_NaN(), qor::missing(), -5.0};
    for (double date : dates) {
        run_project(date);
        EXPECT_EQ(run()->valuation_date, day);
        EXPECT_EQ(run()->base_date, day);
        EXPECT_EQ(run()->start_time, day * 86400.0);
    }
    // Once the project has a default date, a NaN date takes it; a valid date given to the run is
    // used as it is.
    project->default_date = zmdy(6, 30, 2020);
    run_project(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(run()->valuation_date, zmdy(6, 30, 2020));
    run_project(zmdy(3, 15, 2021));
    EXPECT_EQ(run()->valuation_date, zmdy(3, 15, 2021));
}

TEST_F(ProjectRunDriverTest, InstrumentFileThatCannotBeOpenedEndsTheRun) {
    define_book();
    const size_t at = log().size();
    // Failing to open the instrument file logs 598/2705 and 598/1262, nothing after the open
    // (598/2722) appears, and entry_count is back to 0.
    EXPECT_EQ(run_project(zmdy(3, 15, 2021)), 1);
    const std::string text = since(at);
    EXPECT_NE(text.find("598/2705"), std::string::npos) << text;
    EXPECT_NE(text.find("598/1262"), std::string::npos);
    EXPECT_EQ(text.find("598/2722"), std::string::npos);   // nothing after the open was attempted
    EXPECT_EQ(con->run_pool, nullptr);
    EXPECT_EQ(parms_.entry_count, 0);                       // the run's own entry is gone with it
}

// The run's own MAXTHREADS limits the thread control vector that rskmem0 made under the
// environment's: with PAPC 8, MAXTHREADS 3 gives 3 thread blocks and the master block, however far
// the run gets; a MAXTHREADS of 0 leaves the 8 of PAPC.
TEST_F(ProjectRunDriverTest, RunOptionMaxthreadsLimitsThePricingThreads) {
    RSKPROJECT* project = define_book();
    con->papc = 8;
    // The environment's MAXTHREADS is 0, so PAPC 8 alone bounds the vector rskmem0 makes.
    con->current_options->maxthreads = 0;
    struct Case {
        int32_t maxthreads, threads;
    } cases[] = {{3, 3}, {0, 8}, {1, 1}, {12, 8}};
    for (const Case& c : cases) {
        // The options are copied per case so the project's own record stays as defined.
        RSKOPTREC options = project->options;
        options.maxthreads = c.maxthreads;
        EXPECT_EQ(engine_routine<EngineSlot::rskrun>()(con, project_object_, zmdy(3, 15, 2021), nullptr, nullptr,
                                                       nullptr, &options, nullptr, nullptr, nullptr, &parms_, nullptr),
                  1);   // the instrument file was never written
        // The booked size is one control block per thread plus the master: for MAXTHREADS 3, 4 *
        // sizeof(RSKTHREADCTL).
        EXPECT_EQ(run()->memory[RSKMEM_THREADS], sizeof(RSKTHREADCTL) * static_cast<size_t>(c.threads + 1))
            << c.maxthreads;
        EXPECT_EQ(con->run_pool, nullptr);
    }
}

// Out of memory at each allocation of a run up to its instrument file: the run ends with code 1
// through its closing steps, which free the run storage and give back every pool and kit handle.
TEST_F(ProjectRunDriverTest, OutOfMemoryEndsTheRunThroughItsClosingSteps) {
    define_book();
    // The first run rebuilds the variables; the pools and handles of every later run come back
    // to where that one left them.
    ASSERT_EQ(run_project(zmdy(3, 15, 2021)), 1);
    // The counts are taken after the first run, so each later run must give back exactly what it
    // took.
    const size_t pools_before = qor_pools_live(), handles_before = qor_kit_live_handles();
    bool completed = false;
    for (long n = 1; n < 2000 && !completed; ++n) {
        SCOPED_TRACE(n);
        const size_t at = log().size();
        qor_pool_fail_nth(n);
        int rc = 0, step_code = 0;
        try {
            // A step exit is caught here so the pass can check its code instead of leaving the
            // test.
            rc = run_project(zmdy(3, 15, 2021));
        } catch (const qor::runtime::StepExit& exit) {
            step_code = exit.code;
        }
        completed = qor_pool_fail_nth(0) > 0;
        const std::string text = since(at);
        if (step_code != 0) {
            // The worker team that cannot be had ends the step (code 1016), whose end frees the
            // run's storage.
            EXPECT_EQ(step_code, 1016);
            EXPECT_NE(text.find("598/2797"), std::string::npos) << text;
            // The test calls rskmemf itself for a step that ended, then checks only the kit
            // handles before the next pass.
            rskmemf(con);
            EXPECT_EQ(qor_kit_live_handles(), handles_before);
            con->error = 0;
            continue;
        }
        // Every run that returns, including the last full one, ends with 1 because the instrument
        // file was never written.
        EXPECT_EQ(rc, 1) << text;
        // A block of the run (598/2797), or the run's pools themselves (598/2795).
        if (!completed) {
            EXPECT_TRUE(text.find("598/2797") != std::string::npos || text.find("598/2795") != std::string::npos)
                << text;
        }
        // Whatever failed, the closing steps log 598/1262, free both pools, clear entry_count and
        // bring pools and handles back to their counts.
        EXPECT_NE(text.find("598/1262"), std::string::npos) << text;
        EXPECT_EQ(con->run_pool, nullptr);
        EXPECT_EQ(con->kit_pool, nullptr);
        EXPECT_EQ(parms_.entry_count, 0);
        EXPECT_EQ(qor_pools_live(), pools_before);
        EXPECT_EQ(qor_kit_live_handles(), handles_before);
        con->error = 0;
    }
    EXPECT_TRUE(completed);
}

}  // namespace
