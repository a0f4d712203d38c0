// The definition entries of the analysis kinds, called through the engine's entry table as the
// statements and the catalog call them: the settings each stores, the corrections of the shared
// simulation options, and the refusals of optimisations and named cash-flow sources.
#include <string>
#include <vector>

#include "engine/model/analysis_objects/analyses.h"
#include "engine/tables/analysis_forms.h"
#include "host/missing.h"
#include "host/pool.h"
#include "tests/engine/definitions_fixture.h"

namespace {

// Builds on the definitions fixture's connection, name helper and log, adding helpers that define
// an analysis and store simulation options through the engine's entry table.
class AnalysisDefinitions : public DefinitionsTest {
protected:
    // Defines the named analysis through the rskanld entry and returns the analysis held by the
    // resulting catalog object, or null when none came back. A nonzero code is recorded as a
    // failure together with the log, but the helper still returns.
    RSKANALYSIS* define(const char* name) {
        RSKNAMEREC key = name_of(name);
        RSKCATOBJ* object = nullptr;
        EXPECT_EQ(engine_routine<EngineSlot::rskanld>()(con, &object, &key, nullptr, nullptr), 0) << log();
        return object != nullptr ? static_cast<RSKANALYSIS*>(object->object) : nullptr;
    }
    // The options point into the caller's vector, so that vector must outlive every call that uses
    // them. Dates, bound and value start missing, so each test sets only the fields it checks.
    static RSKSIMOPTS options(std::vector<int32_t>& horizons) {
        RSKSIMOPTS o{};
        o.horizons = horizons.data();
        o.horizon_count = static_cast<int32_t>(horizons.size());
        o.start_date = o.end_date = o.evaluation_date = o.more_dates = qor::missing();
        o.bound = o.value = qor::missing();
        o.generator = 5;
        return o;
    }
    // Stores the options into the analysis through the covariance-simulation entry and returns its
    // code, which is 0 on success.
    int covariance(RSKANALYSIS* a, const RSKSIMOPTS& o) {
        return engine_routine<EngineSlot::rsacsma>()(con, a, &o);
    }
};

// The shared options: each correction the definitions make, one row each.
TEST_F(AnalysisDefinitions, SimulationOptionsAreCorrectedAsDocumented) {
    // Each row pairs input options with the values the definition must store. It also gives a
    // message that must appear in the log, or null when no 598/26 message may appear.
    struct Case {
        const char* what;
        std::vector<int32_t> horizons;
        int32_t replications, seed, method, method_count;
        std::vector<int32_t> stored_horizons;
        int32_t stored_replications, stored_seed, stored_method, stored_count;
        const char* message;
    };
    // For example, horizons 10,1,5,10,1 must come back as 1,5,10, so the largest horizon is 10.
    // The Student rows expect a count of 0 to be stored as 15 and 2 as 3, while 7 is kept.
    const std::vector<Case> cases = {
        {"no horizons: one of 1", {}, 0, 0, -1, 0, {1}, 100, 54321, 0, 0, nullptr},
        {"sorted, repeats dropped", {10, 1, 5, 10, 1}, 7, 9, 0, 0, {1, 5, 10}, 7, 9, 0, 0, nullptr},
        {"a horizon below 1 is 1", {0, 3}, 1, 1, 0, 0, {1, 3}, 1, 1, 0, 0, "598/2619"},
        {"too many replications", {2}, 200000000, 1, 0, 0, {2}, 100000000, 1, 0, 0, "598/2621"},
        {"Student error model, no count", {1}, 5, 1, 2, 0, {1}, 5, 1, 2, 15, nullptr},
        {"Student error model, count 2", {1}, 5, 1, 2, 2, {1}, 5, 1, 2, 3, nullptr},
        {"Student error model, count 7", {1}, 5, 1, 2, 7, {1}, 5, 1, 2, 7, nullptr},
        {"other models keep no count", {1}, 5, 1, 1, 7, {1}, 5, 1, 1, 0, nullptr},
    };
    // One analysis serves every row, so each row also checks that a redefinition replaces the
    // values stored by the row before it.
    RSKANALYSIS* a = define("Cov");
    ASSERT_NE(a, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A per-row copy keeps the options' horizon pointer valid for the call and leaves the
        // table row untouched.
        std::vector<int32_t> horizons = c.horizons;
        RSKSIMOPTS o = options(horizons);
        o.replications = c.replications;
        o.seed = c.seed;
        o.method = c.method;
        o.method_count = c.method_count;
        // The log length before the call, so the message checks read only what this row wrote.
        const size_t at = log().size();
        ASSERT_EQ(covariance(a, o), 0) << log();
        EXPECT_EQ(a->kind, RSKANL_COVSIM);
        const RSKANLSIM& s = a->simulation;
        EXPECT_EQ(std::vector<int32_t>(s.horizons, s.horizons + s.horizon_count), c.stored_horizons);
        // The largest horizon must equal the last entry of the sorted stored list.
        EXPECT_EQ(s.largest_horizon, c.stored_horizons.back());
        EXPECT_EQ(s.replications, c.stored_replications);
        EXPECT_EQ(s.seed, c.stored_seed);
        EXPECT_EQ(s.method, c.stored_method);
        EXPECT_EQ(s.method_count, c.stored_count);
        if (c.message != nullptr) {
            EXPECT_NE(log().find(c.message, at), std::string::npos) << log();
        } else {
            EXPECT_EQ(log().find("598/26", at), std::string::npos) << log();
        }
    }
}

// Calls the historical-simulation entry twice on one analysis. The first call has returns, a low
// start date and a bound and value that are given but not usable. The second drops the given flags
// and expects both optional values to be stored as missing.
TEST_F(AnalysisDefinitions, FlagsDatesAndOptionalValues) {
    RSKANALYSIS* a = define("Hist");
    std::vector<int32_t> none;
    RSKSIMOPTS o = options(none);
    o.returns = 1;
    o.start_date = 300;              // below 365: no date
    o.end_date = 23000;
    o.bound_given = 1;               // given but missing: 1
    o.value_given = 1;
    o.value = -2;                    // given but not above 0: 1
    // An overlap of 5 is expected to be stored as 1.
    o.overlap = 5;
    ASSERT_EQ(engine_routine<EngineSlot::rsahsma>()(con, a, &o), 0) << log();
    const RSKANLSIM& s = a->simulation;
    EXPECT_EQ(a->kind, RSKANL_HISTSIM);
    EXPECT_EQ(s.pl_values, 1) << "returns switch the P/L values on";
    EXPECT_TRUE(qor::is_missing(s.start_date));
    EXPECT_EQ(s.end_date, 23000);
    EXPECT_EQ(s.replications, 0) << "a historical simulation keeps the window count it is given";
    EXPECT_EQ(s.bound, 1);
    EXPECT_EQ(s.positive_value, 1);
    EXPECT_EQ(a->overlap, 1);
    // Only these fields change, so any difference in the second call's results comes from them.
    o.bound_given = o.value_given = 0;
    o.exposure_values = 1;
    o.returns = 0;
    ASSERT_EQ(engine_routine<EngineSlot::rsahsma>()(con, a, &o), 0);
    // s still refers to the analysis' own settings, so it shows what the second call stored.
    EXPECT_TRUE(qor::is_missing(s.bound));
    EXPECT_TRUE(qor::is_missing(s.positive_value));
    EXPECT_EQ(s.pl_values, 0) << "exposure values alone leave the P/L values off";
}

// Adds one name under flags 0 to 3, expecting one entry in total across the four lists. Flag 4
// adds nothing and is logged as unknown.
TEST_F(AnalysisDefinitions, NameListsAndAnUnknownList) {
    RSKANALYSIS* a = define("Cov");
    RSKNAMEREC desk = name_of("Desk");
    auto add = engine_routine<EngineSlot::rsasimb>();
    EXPECT_EQ(add(con, a, &desk, 0), 0);
    EXPECT_EQ(add(con, a, &desk, 1), 0);
    EXPECT_EQ(add(con, a, &desk, 2), 0);
    EXPECT_EQ(add(con, a, &desk, 3), 0);   // the models of a model Monte Carlo simulation
    EXPECT_EQ(add(con, a, &desk, 4), 0);
    EXPECT_EQ(a->conditional_count + a->marginal_count + a->names_count + a->model_count, 4);
    EXPECT_NE(log().find("rsasimb: unknown flag 4"), std::string::npos) << log();
}

// Optimisations: a usable definition, then each refusal with its message.
TEST_F(AnalysisDefinitions, OptimisationsCopyTheirSimulationAndCheckTheirTargets) {
    // The optimisation copies the settings of the simulation Sim; the accepted rows check its seed
    // 77 and its horizons 1 and 10.
    std::vector<int32_t> horizons = {1, 10};
    RSKANALYSIS* sim = define("Sim");
    RSKSIMOPTS o = options(horizons);
    o.seed = 77;
    ASSERT_EQ(covariance(sim, o), 0);
    RSKANALYSIS* opt = define("Opt");
    RSKNAMEREC sim_name = name_of("Sim"), nobody = name_of("Nobody"), empty{};
    const double targets[] = {0.1, 0.2, 0.3};
    // With three targets, ends {1,3} give list 0 the target 0.1 and list 1 the targets 0.2 and
    // 0.3, so list 1 counts 2 and its second target is 0.3. Ends {2,1} run backwards and are
    // refused.
    const int32_t ends2[] = {1, 3}, ends_back[] = {2, 1};
    struct Case {
        const char* what;
        const RSKNAMEREC* simulation;
        int32_t objective, constraint, horizon_count;
        const int32_t* horizons;
        int32_t lists;
        const int32_t* ends;
        int rc;
        const char* message;
    };
    // Own horizons 5,0,5 must come back as 1,5: the 0 is raised to 1 with 598/2619, then the list
    // is sorted and the repeat dropped.
    const int32_t own[] = {5, 0, 5};
    const std::vector<Case> cases = {
        {"no simulation", &empty, 1, 2, 0, nullptr, 2, ends2, 1, "598/8124 ERROR: The optimization analysis needs a Simulation."},
        {"unknown simulation", &nobody, 1, 2, 0, nullptr, 2, ends2, 1, "598/8125"},
        {"no objective", &sim_name, 0, 2, 0, nullptr, 2, ends2, 1, "needs a Objective"},
        {"no constraint", &sim_name, 1, 0, 0, nullptr, 2, ends2, 1, "needs a Constraint"},
        {"pair not in the table", &sim_name, 2, 3, 0, nullptr, 2, ends2, 1, "598/8126"},
        {"one list for two horizons", &sim_name, 1, 2, 0, nullptr, 1, ends2, 1, "598/8127"},
        {"lists out of order", &sim_name, 1, 2, 0, nullptr, 2, ends_back, 1, "598/8127"},
        {"the simulation's horizons", &sim_name, 4, 1, 0, nullptr, 2, ends2, 0, nullptr},
        {"own horizons, corrected", &sim_name, 1, 3, 3, own, 2, ends2, 0, "598/2619"},
    };
    // Every row redefines the same optimisation analysis, so each accepted row overwrites what the
    // previous one stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t at = log().size();
        const int rc = engine_routine<EngineSlot::rsaporta>()(con, opt, c.simulation, c.objective, c.constraint,
                                                              c.horizon_count, c.horizons, 3, targets, c.lists,
                                                              c.ends, &empty, &empty, 2);
        // Only the log written by this call is printed when a check fails.
        EXPECT_EQ(rc, c.rc) << log().substr(at);
        if (c.message != nullptr) {
            EXPECT_NE(log().find(c.message, at), std::string::npos) << log().substr(at);
        }
        // Refused rows stop here; the stored fields are checked only for accepted definitions.
        if (rc != 0) continue;
        EXPECT_EQ(opt->kind, RSKANL_OPTIMISATION);
        EXPECT_EQ(opt->simulation.seed, 77);
        EXPECT_EQ(opt->optimisation.simulation_kind, 2);
        EXPECT_EQ(opt->optimisation.value_mode, 2);
        EXPECT_EQ(opt->optimisation.target_counts[1], 2);
        EXPECT_EQ(opt->optimisation.targets[1][1], 0.3);
        const RSKANLSIM& s = opt->simulation;
        const std::vector<int32_t> expected = c.horizons == nullptr ? std::vector<int32_t>{1, 10}
                                                                     : std::vector<int32_t>{1, 5};
        EXPECT_EQ(std::vector<int32_t>(s.horizons, s.horizons + s.horizon_count), expected);
        // The optimisation gets its own horizon array even when the horizons are copied unchanged
        // from the simulation.
        EXPECT_NE(s.horizons, sim->simulation.horizons) << "the copy owns its horizons";
    }
    // This is checked after the loop, so it reflects the last accepted definition.
    EXPECT_EQ(opt->optimisation.problem, 5);
}

// Method 99 needs a named source analysis. An empty name and an undefined name are each refused
// with 1 and their own message. Once Scn is defined, the same call is accepted and stores the name
// and evaluation date.
TEST_F(AnalysisDefinitions, NamedCashFlowSourcesAndBenchmarks) {
    RSKANALYSIS* cf = define("Cf");
    auto cash_flow = engine_routine<EngineSlot::rsacfla>();
    RSKNAMEREC empty{}, scn = name_of("Scn");
    EXPECT_EQ(cash_flow(con, cf, 99, 1, 2, &empty, 21000, qor::missing()), 1);
    EXPECT_NE(log().find("670/3527 ERROR: Cash-flow analysis Cf names no source analysis."), std::string::npos);
    EXPECT_EQ(cash_flow(con, cf, 99, 1, 2, &scn, 21000, qor::missing()), 1);
    EXPECT_NE(log().find("670/3528 ERROR: The analysis Scn, the source of cash-flow analysis Cf"), std::string::npos);
    define("Scn");
    EXPECT_EQ(cash_flow(con, cf, 99, 1, 2, &scn, 21000, qor::missing()), 0) << log();
    EXPECT_EQ(std::string(cf->source_analysis.buffer, 3), "Scn");
    EXPECT_EQ(cf->evaluation_date, 21000);
    EXPECT_EQ(cash_flow(con, cf, 3, 0, 0, nullptr, qor::missing(), qor::missing()), 0) << "method 3 needs no name";

    RSKANALYSIS* peq = define("Peq");
    RSKNAMEREC bench = name_of("zero10y");
    auto equivalent = engine_routine<EngineSlot::rsapeqa>();
    // The benchmark name is stored in upper case. A second entry for it is refused with -1 and
    // leaves the first bench time of 10.
    EXPECT_EQ(equivalent(con, peq, &bench, 10), 0);
    EXPECT_EQ(std::string(peq->entries_head->name.buffer, 7), "ZERO10Y");
    EXPECT_EQ(equivalent(con, peq, &bench, 5), -1) << "the benchmark is listed already";
    EXPECT_EQ(peq->bench_time, 10);

    RSKANALYSIS* sens = define("Sens");
    RSKNAMEREC type = name_of("Bond");
    // With these arguments the entry must set theta and cross gamma, store the four-character type
    // name Bond, and leave the instrument id empty when none is passed.
    EXPECT_EQ(engine_routine<EngineSlot::rsadela>()(con, sens, 7, 0, -1, 0, &type, nullptr), 0);
    EXPECT_EQ(sens->sensitivity.theta, 1);
    EXPECT_EQ(sens->sensitivity.cross_gamma, 1);
    EXPECT_EQ(sens->sensitivity.instrument_type.name.length, 4);
    EXPECT_EQ(sens->sensitivity.instrument_id.name.length, 0);
}

// Redefining and deleting analyses gives their arrays back: a pool that failed an allocation
// would show up as a leak under the address sanitizer, and a second release as a crash.
TEST_F(AnalysisDefinitions, RedefinitionReleasesTheOldArrays) {
    std::vector<int32_t> horizons = {1, 2, 3};
    RSKANALYSIS* a = define("Cov");
    RSKSIMOPTS o = options(horizons);
    // Three identical stores in a row, each of which must release the arrays of the one before.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(covariance(a, o), 0);
    horizons = {4};
    // The options are rebuilt after the assignment so that their pointer and count match the
    // vector again.
    o = options(horizons);
    ASSERT_EQ(covariance(a, o), 0);
    EXPECT_EQ(a->simulation.horizon_count, 1);
    // Fails the nth pool allocation for n from 1 to 5. A failed store must keep the horizon list
    // 4, and a successful one stores that same list, so the later checks hold either way.
    for (long n = 1; n < 6; ++n) {
        // Cleared before each attempt so that every failure is reported afresh.
        con->no_memory_reported = 0;
        qor_pool_fail_nth(n);
        const int rc = covariance(a, o);
        // Reset right after the call so that the later checks and the delete allocate normally.
        qor_pool_fail_nth(0);
        if (rc != 0) {
            EXPECT_EQ(a->simulation.horizons[0], 4) << "a failed store keeps the old list";
        }
    }
    // Deleting through the rskanlc entry must release the horizons and leave the pointer null.
    EXPECT_EQ(engine_routine<EngineSlot::rskanlc>()(con, a), 0);
    EXPECT_EQ(a->simulation.horizons, nullptr);
}

}  // namespace
