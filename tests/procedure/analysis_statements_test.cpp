// The analysis statements through the dispatcher over a started engine: the entries and settings
// each analysis gets, the perturbation types of the code words, the grid checks, and what is
// refused and left unstored. Kind definitions not built yet are stand-ins that set the kind.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/intervals/interval_spec.h"
#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/names/name_records.h"
#include "engine/tables/analysis_forms.h"
#include "host/missing.h"
#include "procedure/analysis_statements.h"
#include "tests/procedure/run_statements_fixture.h"

namespace {

int scenario_double(RSKCON*, RSKANALYSIS* a, int32_t type) {
    a->kind = RSKANL_SCENARIO;
    a->perturbation_type = static_cast<uint32_t>(type);
    return 0;
}
int curve_double(RSKCON*, RSKANALYSIS* a) { return a->kind = RSKANL_PLCURVE, 0; }
int surface_double(RSKCON*, RSKANALYSIS* a) { return a->kind = RSKANL_PLSURFACE, 0; }

struct Entry {
    std::string name;
    double value, minimum;
    uint32_t points, type;
};

class AnalysisStatements : public RunStatementsTest {
protected:
    void SetUp() override {
        RunStatementsTest::SetUp();
        put<EngineSlot::rsascna>(&scenario_double);
        put<EngineSlot::rsaplca>(&curve_double);
        put<EngineSlot::rsaplsa>(&surface_double);
        ASSERT_EQ(run("DECLARE RFVARS=(rate sigma spot) NUM VAR;"), (std::vector<int>{0})) << log_;
        log_.clear();
    }
    RSKANALYSIS* analysis(const char* name) {
        RSKNAMEREC key{0, static_cast<uint16_t>(std::strlen(name)), const_cast<char*>(name)};
        RSKCATOBJ* object = engine_routine<EngineSlot::rskanl>()(con_, &key);
        return object != nullptr ? static_cast<RSKANALYSIS*>(object->object) : nullptr;
    }
    std::vector<Entry> entries(const char* name) {
        std::vector<Entry> out;
        const RSKANALYSIS* a = analysis(name);
        for (const RSKANLFACTOR* e = a != nullptr ? a->entries_head : nullptr; e != nullptr; e = e->next)
            if (e->active) out.push_back({std::string(e->name.name.text, e->name.name.length), e->value, e->minimum,
                                          e->points, e->perturbation_type});
        return out;
    }
};

// The code words map onto the perturbation registry: ABS 2, REL 3, VALUE 1, STD 4; a factor
// without one takes the statement's TYPE, and that defaults to absolute.
TEST_F(AnalysisStatements, ScenarioCodeWordsAreRegistryTypes) {
    const int before = stores();
    ASSERT_EQ(run("SCENARIO s1 rate = 0.01 ABS sigma = 0.25 REL spot = 105 VALUE;"
                  "SCENARIO s2 TYPE=REL rate = 0.5 sigma = 2 STD;"
                  "SCENARIO s3 rate = -0.01;"),
              (std::vector<int>{0, 0, 0}))
        << log_;
    EXPECT_EQ(stores(), before + 3);
    const std::vector<Entry> s1 = entries("s1");
    ASSERT_EQ(s1.size(), 3u);
    EXPECT_EQ(s1[0].type, 2u);
    EXPECT_DOUBLE_EQ(s1[0].value, 0.01);
    EXPECT_EQ(s1[1].type, 3u);
    EXPECT_EQ(s1[2].type, 1u);
    EXPECT_DOUBLE_EQ(s1[2].value, 105);
    EXPECT_EQ(analysis("s2")->perturbation_type, 3u);
    const std::vector<Entry> s2 = entries("s2");
    ASSERT_EQ(s2.size(), 2u);
    EXPECT_EQ(s2[0].type, 3u);
    EXPECT_EQ(s2[1].type, 4u);
    EXPECT_EQ(analysis("s3")->perturbation_type, 2u);
    EXPECT_EQ(entries("s3")[0].type, 2u);
}

// A factor that is not declared, or one with several amounts, fails the statement and nothing is
// stored; the factors that could be added stay on the analysis in memory.
TEST_F(AnalysisStatements, ScenarioRefusedFactorsStoreNothing) {
    struct Case {
        const char* statement;
        const char* message;
    } cases[] = {
        {"SCENARIO bad1 rate = 0.01 nosuch = 1;", "670/1071"},
        {"SCENARIO bad2 rate = (0.01 0.02);", "670/1073"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        log_.clear();
        const int before = stores();
        EXPECT_EQ(run1(c.statement), 1);
        EXPECT_TRUE(logged(c.message)) << log_;
        EXPECT_EQ(stores(), before);
    }
    EXPECT_EQ(entries("bad1").size(), 1u);      // rate was added, nosuch never reached the analysis
}

// Perturbation codes: the grammar's four words, the default for none, and anything else
// reported and taken as absolute.
TEST(PerturbationTypes, CodesAndDefault) {
    struct Case {
        double code;
        int type;
        bool reported;
    } cases[] = {
        {1, 2, false}, {2, 3, false}, {3, 1, false}, {4, 4, false}, {0, 3, false},
        {qor::make_missing(), 3, false}, {7, 2, true}, {-1, 2, true}, {40000, 2, true}, {2.5, 2, true},
    };
    for (const Case& c : cases) EXPECT_EQ(zozu::get_perturb_type(c.code, 3), c.type) << c.code;
}

// A grid needs a lower and an upper end with the upper above, and 2 to 32767 points; a grid that
// fails is reported and the curve is not stored. A repeated option is reported; the later wins.
TEST_F(AnalysisStatements, CurveGridsAreChecked) {
    struct Case {
        const char* grid;
        int result;
        const char* message;
    } cases[] = {
        {"(MIN=1 MAX=1 N=5)", 1, "670/1162"},
        {"(MIN=1 MAX=0 N=5)", 1, "670/1162"},
        {"(MIN=0 MAX=1 N=1)", 1, "670/1163"},
        {"(MIN=0 MAX=1 N=40000)", 1, "670/1163"},
        {"(MAX=1 N=5)", 1, "670/1159"},
        {"(MIN=0 N=5)", 1, "670/1160"},
        {"(MIN=0 MAX=1)", 1, "670/1161"},
        {"(MIN=0 MAX=1 N=2)", 0, ""},
        {"(MIN=0 MAX=1 N=32767)", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        log_.clear();
        const int before = stores();
        EXPECT_EQ(run1(std::string("PLCURVE c rate ") + c.grid + ";"), c.result) << log_;
        if (*c.message != '\0') {
            EXPECT_TRUE(logged(c.message)) << log_;
        }
        EXPECT_EQ(stores(), before + (c.result == 0 ? 1 : 0));
    }
    log_.clear();
    EXPECT_EQ(run1("PLCURVE c2 rate (MIN=-0.01 MAX=0.01 N=3 MIN=-0.02) REL;"), 0) << log_;
    EXPECT_TRUE(logged("670/1155")) << log_;
    const std::vector<Entry> c2 = entries("c2");
    ASSERT_EQ(c2.size(), 1u);
    EXPECT_DOUBLE_EQ(c2[0].minimum, -0.02);
    EXPECT_DOUBLE_EQ(c2[0].value, 0.01);
    EXPECT_EQ(c2[0].points, 3u);
    EXPECT_EQ(c2[0].type, 3u);
}

// A surface takes its factors two by two; a pair of one factor, or a factor left without its
// partner, is refused.
TEST_F(AnalysisStatements, SurfacePairs) {
    EXPECT_EQ(run1("PLSURFACE s rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4);"), 0) << log_;
    EXPECT_EQ(run1("PLSURFACE t rate (MIN=0 MAX=1 N=3) RATE (MIN=0 MAX=1 N=3);"), 1);
    EXPECT_TRUE(logged("670/1041")) << log_;
    log_.clear();
    EXPECT_EQ(run1("PLSURFACE u rate (MIN=0 MAX=1 N=3);"), 1);
    EXPECT_TRUE(logged("670/1041")) << log_;
}

// Grid options outside the four codes are an internal error.
TEST(GridOptions, UnknownCodeIs99) {
    zozu::GridOptions grid{qor::make_missing(), qor::make_missing(), qor::make_missing(), qor::make_missing()};
    EXPECT_EQ(zozu::get_gridopt(5, 1, &grid, "rate", 4, "c", 1), 99);
    EXPECT_EQ(zozu::get_gridopt(3, 7, &grid, "rate", 4, "c", 1), 0);
    EXPECT_EQ(grid.points, 7);
}

// The analyses without factor entries: each gets its kind and is stored; NLOPTIONS changes no
// analysis and keeps its statement for an optimisation; a simulation needs a known method.
TEST_F(AnalysisStatements, KindsWithoutFactors) {
    const int before = stores();
    ASSERT_EQ(run("MTM m; CUREXPOSURE e; NLOPTIONS TECH=QUANEW MAXITER=200;"), (std::vector<int>{0, 0, 0})) << log_;
    EXPECT_EQ(stores(), before + 2);
    EXPECT_EQ(analysis("m")->kind, RSKANL_MTM);
    EXPECT_EQ(analysis("e")->kind, RSKANL_CUREXP);
    ASSERT_NE(con_->nloptions_node, nullptr);
    EXPECT_EQ(run1("SIMULATION s;"), 99);
    EXPECT_TRUE(logged("bad method")) << log_;
}

// The options the simulation definition routines were last handed: the stand-ins of kinds 6 to 9
// keep them and define a covariance simulation.
RSKSIMOPTS g_simulation_options{};
int capture_simulation_options(RSKCON*, RSKANALYSIS* a, const RSKSIMOPTS* o) {
    g_simulation_options = *o;
    a->kind = RSKANL_COVSIM;
    return 0;
}

// A simulation draws at most 100,000,000 times; a history that ends before it starts is refused.
TEST_F(AnalysisStatements, SimulationCountsAndHistory) {
    RSKSIMOPTS& seen = g_simulation_options;
    seen = {};
    put<EngineSlot::rsacsma>(&capture_simulation_options);
    put<EngineSlot::rsahsma>(&capture_simulation_options);
    EXPECT_EQ(run1("SIMULATION s METHOD=COV NDRAW=200000000 START=1893456000 SEED=7;"), 0) << log_;
    EXPECT_TRUE(logged("670/1165")) << log_;
    EXPECT_EQ(seen.replications, 100000000);
    EXPECT_EQ(seen.start_date, 21915);          // 1 January 2020 at midnight, as a date
    EXPECT_EQ(seen.seed, 7);
    log_.clear();
    EXPECT_EQ(run1("SIMULATION h METHOD=HIS START='1FEB2020'd END='1JAN2020'd;"), 1);
    EXPECT_TRUE(logged("670/1043")) << log_;
}

}  // namespace

namespace {

// The generator comes from GEN=, else the generator words (ANTITHETIC pairs Lecuyer and Twister);
// the models of a model Monte Carlo simulation or potential exposure are kept in their order,
// and another method does not keep them.
TEST_F(AnalysisStatements, GeneratorWordsAndModelList) {
    static RSKSIMOPTS seen{};
    put<EngineSlot::rsamsma>(+[](RSKCON*, RSKANALYSIS* a, const RSKSIMOPTS* o) {
        seen = *o;
        a->kind = RSKANL_MODELSIM;
        return 0;
    });
    put<EngineSlot::rsacsma>(+[](RSKCON*, RSKANALYSIS* a, const RSKSIMOPTS* o) {
        seen = *o;
        a->kind = RSKANL_COVSIM;
        return 0;
    });
    auto models = [&](const char* name) {
        std::vector<std::string> out;
        for (const RSKNAMECELL* c = analysis(name)->models_head; c != nullptr; c = c->next)
            out.emplace_back(c->name.name.text, c->name.name.length);
        return out;
    };
    struct Case {
        const char* statement;
        int32_t generator;
    };
    const Case cases[] = {
        {"SIMULATION g1 METHOD=COV;", 5},
        {"SIMULATION g2 METHOD=COV FAURE;", 1},
        {"SIMULATION g3 METHOD=COV SOBOL;", 2},
        {"SIMULATION g4 METHOD=COV LECUYER ANTITHETIC;", 4},
        {"SIMULATION g5 METHOD=COV TWISTERANTI;", 6},
        {"SIMULATION g6 METHOD=COV GEN='Antithetic Lecuyer';", 4},
        {"POTEXP g7 METHOD=MONTE TWISTER ANTITHETIC;", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run1(c.statement), 0) << c.statement << log_;
        EXPECT_EQ(seen.generator, c.generator) << c.statement;
    }
    EXPECT_EQ(run1("SIMULATION g8 METHOD=COV GEN=Mersenne;"), 1);
    EXPECT_TRUE(logged("670/1167")) << log_;

    log_.clear();
    ASSERT_EQ(run1("SIMULATION m METHOD=MONTE MODELS=(rates fx);"), 0) << log_;
    EXPECT_EQ(models("m"), (std::vector<std::string>{"rates", "fx"}));
    EXPECT_EQ(analysis("m")->model_count, 2);
    ASSERT_EQ(run1("POTEXP p METHOD=MONTE MODEL=rates;"), 0) << log_;
    EXPECT_EQ(analysis("p")->kind, RSKANL_POTEXP);
    EXPECT_EQ(models("p"), (std::vector<std::string>{"rates"}));
    // Redefining the analysis as another method drops the models it had.
    ASSERT_EQ(run1("SIMULATION m METHOD=COV MODELS=(rates);"), 0) << log_;
    EXPECT_TRUE(logged("670/1170")) << log_;
    EXPECT_EQ(analysis("m")->model_count, 0);
    EXPECT_TRUE(models("m").empty());
}

}  // namespace

namespace {

// ERRMOD= (else the error-model words), INTERVAL= and STRESS= reach the definition; an unknown
// error model or interval refuses the statement, a scale not above 0 is reported and left at 1.
TEST_F(AnalysisStatements, ErrorModelIntervalAndStress) {
    RSKSIMOPTS& seen = g_simulation_options;
    seen = {};
    put<EngineSlot::rsacsma>(&capture_simulation_options);
    put<EngineSlot::rsamsma>(&capture_simulation_options);
    struct Case {
        const char* statement;
        int32_t error_model;
        double scale;
        uint8_t interval_code;   // 0: none given
        const char* message;     // logged, or null
    };
    interval_spec week{}, month{};
    ASSERT_EQ(zintstr("WEEK", -1, &week), 0);
    ASSERT_EQ(zintstr("MONTH", -1, &month), 0);
    const Case cases[] = {
        {"SIMULATION e1 METHOD=COV;", 0, 1, 0, nullptr},
        {"SIMULATION e2 METHOD=COV ERRMOD=Empirical STRESS=2.5 INTERVAL=WEEK;", 2, 2.5, week.code, nullptr},
        {"SIMULATION e3 METHOD=COV ERRORMODEL='normal' INTERVAL='month';", 1, 1, month.code, nullptr},
        {"SIMULATION e4 METHOD=COV EMPIRICAL;", 2, 1, 0, nullptr},
        {"SIMULATION e5 METHOD=COV NORMAL STRESS=0;", 1, 1, 0, "670/1173"},
        {"POTEXP e6 METHOD=MONTE EMPIRICAL STRESS=0.5;", 2, 0.5, 0, nullptr},
    };
    for (const Case& c : cases) {
        log_.clear();
        seen = RSKSIMOPTS{};
        EXPECT_EQ(run1(c.statement), 0) << c.statement << log_;
        EXPECT_EQ(seen.method, c.error_model) << c.statement;
        EXPECT_EQ(seen.scale, c.scale) << c.statement;
        EXPECT_EQ(seen.interval.code, c.interval_code) << c.statement;
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << c.statement << log_;
        }
    }
    log_.clear();
    EXPECT_EQ(run1("SIMULATION e7 METHOD=COV ERRMOD=Student;"), 1);
    EXPECT_TRUE(logged("670/1172")) << log_;
    EXPECT_EQ(run1("SIMULATION e8 METHOD=COV INTERVAL=FORTNIGHTX;"), 1);
    EXPECT_TRUE(logged("670/1171")) << log_;
}

}  // namespace

namespace {

RSKCATOBJ* any_source(RSKCON*, const RSKNAMEREC*) {
    static RSKCATOBJ source{};
    return &source;
}

std::vector<std::string> cell_names(const RSKNAMECELL* head) {
    std::vector<std::string> out;
    for (const RSKNAMECELL* c = head; c != nullptr; c = c->next) out.emplace_back(c->name.name.text, c->name.name.length);
    return out;
}

// Every option an analysis statement accepts either changes the analysis it defines or says
// that it has no effect: each row is one statement with the option written in, and the analysis
// record read back must hold what the option sets. An option the analysis has no setting for
// must be reported by name, so that nothing is dropped without a word.
TEST_F(AnalysisStatements, EveryAnalysisOptionReachesTheAnalysisOrIsReported) {
    put<EngineSlot::rskids>(&any_source);
    RSKSIMOPTS& seen = g_simulation_options;
    seen = {};
    put<EngineSlot::rsacsma>(&capture_simulation_options);
    put<EngineSlot::rsahsma>(&capture_simulation_options);
    put<EngineSlot::rsamsma>(&capture_simulation_options);
    interval_spec week{};
    ASSERT_EQ(zintstr("WEEK", -1, &week), 0);
    ASSERT_EQ(run1("DELTANORMAL bare;"), 0) << log_;
    const RSKANALYSIS* bare = analysis("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->kind, RSKANL_DELTANORMAL);
    EXPECT_TRUE(qor::is_missing(bare->evaluation_date));
    EXPECT_EQ(bare->interval.code, 0);
    EXPECT_EQ(bare->input_data.name.length, 0);
    EXPECT_EQ(bare->conditional_count + bare->marginal_count, 0);

    struct Case {
        const char* head;      // the statement up to the option
        const char* option;
        const char* tail;      // what follows the option
        bool (*changed)(const RSKANALYSIS*);
        const char* message;   // the warning logged, or null when the option reaches the analysis
    };
    static uint8_t week_code = 0;
    week_code = week.code;
    auto unchanged = [](const RSKANALYSIS*) { return true; };
    const Case cases[] = {
        {"DELTANORMAL d", "DATA=cov", "", [](const RSKANALYSIS* a) { return std::string(a->input_data.name.text, a->input_data.name.length) == "cov"; }, nullptr},
        {"DELTANORMAL d", "EVALDATE='29MAR2021'd", "", [](const RSKANALYSIS* a) { return a->evaluation_date == 22368; }, nullptr},
        {"DELTANORMAL d", "INTERVAL=WEEK", "", [](const RSKANALYSIS* a) { return a->interval.code == week_code; }, nullptr},
        {"DELTANORMAL d", "CONDITIONAL=(CatA CatB)", "", [](const RSKANALYSIS* a) {
             return cell_names(a->conditional_head) == std::vector<std::string>{"CatA", "CatB"} && a->marginal_count == 0;
         }, nullptr},
        {"DELTANORMAL d", "MARGINAL=(CatB)", "", [](const RSKANALYSIS* a) {
             return cell_names(a->marginal_head) == std::vector<std::string>{"CatB"} && a->conditional_count == 0;
         }, nullptr},
        {"DELTANORMAL d", "BASEDATE='15MAR2021'd", "", unchanged, "BASEDATE= of analysis d has no effect"},
        // KIND= is the other name of TYPE=: the scenario's default perturbation type.
        {"SCENARIO d", "KIND=REL", "rate = 0.5", [](const RSKANALYSIS* a) { return a->perturbation_type == 3; }, nullptr},
        // The options of the factor statements are kept apart from their factor lists.
        {"SCENARIO d", "EVALDATE='29MAR2021'd", "rate = 0.5", [](const RSKANALYSIS* a) {
             return a->evaluation_date == 22368 && a->entry_count == 1 && a->entries_head->value == 0.5;
         }, nullptr},
        {"PLCURVE d", "EVALDATE='29MAR2021'd", "rate (MIN=0 MAX=1 N=3)", [](const RSKANALYSIS* a) {
             return a->evaluation_date == 22368 && a->entry_count == 1 && a->entries_head->points == 3;
         }, nullptr},
        {"PLSURFACE d", "EVALDATE='29MAR2021'd", "rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4)",
         [](const RSKANALYSIS* a) { return a->evaluation_date == 22368 && a->entry_count == 2; }, nullptr},
        {"SCENARIO d", "BASEDATE='15MAR2021'd", "rate = 0.5", unchanged, "BASEDATE= of analysis d has no effect"},
        {"SCENARIO d", "DEPENDENT=value", "rate = 0.5", unchanged, "DEPENDENT= of analysis d has no effect"},
        {"SCENARIO d", "CHANGES", "rate = 0.5", unchanged, "CHANGES of analysis d has no effect"},
        {"SCENARIO d", "VOLS", "rate = 0.5", unchanged, "VOLS of analysis d has no effect"},
        {"PLCURVE d", "BASEDATE='15MAR2021'd", "rate (MIN=0 MAX=1 N=3)", unchanged, "BASEDATE= of analysis d has no effect"},
        {"PLCURVE d", "CURVES=(yc)", "rate (MIN=0 MAX=1 N=3)", unchanged, "CURVES= of analysis d has no effect"},
        {"PLCURVE d", "DEPENDENT=value", "rate (MIN=0 MAX=1 N=3)", unchanged, "DEPENDENT= of analysis d has no effect"},
        {"PLCURVE d", "KIND=REL", "rate (MIN=0 MAX=1 N=3)", unchanged, "KIND= of analysis d has no effect"},
        {"PLCURVE d", "VOLS", "rate (MIN=0 MAX=1 N=3)", unchanged, "VOLS of analysis d has no effect"},
        {"PLSURFACE d", "BASEDATE='15MAR2021'd", "rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4)", unchanged, "BASEDATE= of analysis d has no effect"},
        {"PLSURFACE d", "DEPENDENT=value", "rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4)", unchanged, "DEPENDENT= of analysis d has no effect"},
        {"PLSURFACE d", "KIND=REL", "rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4)", unchanged, "KIND= of analysis d has no effect"},
        {"PLSURFACE d", "VOLS", "rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4)", unchanged, "VOLS of analysis d has no effect"},
        {"SENSITIVITY d", "BASEDATE='15MAR2021'd", "VARS=(rate)", unchanged, "BASEDATE= of analysis d has no effect"},
        {"CASHFLOW d", "BASEDATE='15MAR2021'd", "", unchanged, "BASEDATE= of analysis d has no effect"},
        // NONOVERLAP takes back an OVERLAP of the same statement.
        {"SIMULATION d METHOD=HIS OVERLAP", "NONOVERLAP", "", [](const RSKANALYSIS*) { return seen.overlap == 0; }, nullptr},
        {"SIMULATION d METHOD=HIS", "OVERLAP", "", [](const RSKANALYSIS*) { return seen.overlap == 1; }, nullptr},
        {"SIMULATION d METHOD=COV", "BASEDATE='15MAR2021'd", "", unchanged, "BASEDATE= of analysis d has no effect"},
        {"SIMULATION d METHOD=COV", "DEPENDENT=value", "", unchanged, "DEPENDENT= of analysis d has no effect"},
        {"SIMULATION d METHOD=COV", "KIND=value", "", unchanged, "KIND= of analysis d has no effect"},
        {"SIMULATION d METHOD=COV", "BEST", "", unchanged, "BEST of analysis d has no effect"},
        {"SIMULATION d METHOD=COV", "CONDITIONAL", "", unchanged, "CONDITIONAL of analysis d has no effect"},
        {"SIMULATION d METHOD=COV", "MARGINAL", "", unchanged, "MARGINAL of analysis d has no effect"},
        {"SIMULATION d METHOD=COV", "PSEUDO", "", unchanged, "PSEUDO of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "BASEDATE='15MAR2021'd", "", unchanged, "BASEDATE= of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "DEPENDENT=value", "", unchanged, "DEPENDENT= of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "KIND=value", "", unchanged, "KIND= of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "BEST", "", unchanged, "BEST of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "CONDITIONAL", "", unchanged, "CONDITIONAL of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "MARGINAL", "", unchanged, "MARGINAL of analysis d has no effect"},
        {"POTEXP d METHOD=MONTE", "PSEUDO", "", unchanged, "PSEUDO of analysis d has no effect"},
    };
    for (const Case& c : cases) {
        const std::string statement = std::string(c.head) + " " + c.option + " " + c.tail + ";";
        SCOPED_TRACE(statement);
        log_.clear();
        seen = RSKSIMOPTS{};
        const int before = stores();
        // The same name each time: a redefinition starts from nothing.
        ASSERT_EQ(run1(statement), 0) << log_;
        EXPECT_EQ(stores(), before + 1);
        const RSKANALYSIS* a = analysis("d");
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(c.changed(a));
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << log_;
        } else {
            EXPECT_FALSE(logged("has no effect")) << log_;
        }
    }
    // Without the options, no statement says a word of them, and a factor's amount or grid is
    // no evaluation date.
    log_.clear();
    ASSERT_EQ(run("SCENARIO s rate = 0.5; PLCURVE c rate (MIN=0 MAX=1 N=3);"
                  "PLSURFACE p rate (MIN=0 MAX=1 N=3) sigma (MIN=0 MAX=2 N=4);"),
              (std::vector<int>{0, 0, 0}))
        << log_;
    for (const char* name : {"s", "c", "p"}) EXPECT_TRUE(qor::is_missing(analysis(name)->evaluation_date)) << name;
    ASSERT_EQ(run("SCENARIO d rate = 0.5; PLCURVE d rate (MIN=0 MAX=1 N=3); SENSITIVITY d VARS=(rate);"
                  "CASHFLOW d; SIMULATION d METHOD=COV; POTEXP d METHOD=MONTE;"),
              (std::vector<int>{0, 0, 0, 0, 0, 0}))
        << log_;
    EXPECT_FALSE(logged("has no effect")) << log_;
    EXPECT_EQ(run1("DELTANORMAL d INTERVAL=FORTNIGHTX;"), 1);
    EXPECT_TRUE(logged("670/1171")) << log_;
}

}  // namespace
