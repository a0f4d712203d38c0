// Stored forms of analyses and projects: each kind is defined through the engine's entry table,
// written, read into a fresh control structure and written again (the two lists and listings
// must agree); damaged lists fail with their message and leave no object behind.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/projects/projects.h"
#include "engine/tables/analysis_forms.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/pool.h"
#include "tests/engine/definitions_fixture.h"

namespace {

// Encodes a list into bytes so that two written lists can be compared as a whole; a failed encode
// is recorded as a test failure, but the bytes are still returned and compared.
std::string encoded(qor_list* list) {
    std::string bytes;
    EXPECT_EQ(qor_list_encode(list, &bytes), 0);
    return bytes;
}

// Fixture for analysis forms; after each completed round trip, `first_` holds the encoding of the
// first written list, so a test can search what was written.
class Forms : public DefinitionsTest {
protected:
    // Makes an empty list with the arguments used throughout this file; the caller owns it and
    // releases it with sldel.
    static qor_list* new_list() {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        return list;
    }
    // Loads a list through the analysis reader; the analysis, or null when the reader failed.
    int load_analysis(qor_list* list, RSKANALYSIS** out) {
        RSKCATOBJ* header = nullptr;
        // Reads through the rssanls catalog entry, passing the list by its id; only the returned
        // header and the return code are used here.
        const int rc = catalog_routine<CatalogSlot::rssanls>()(con, slid(list), nullptr, 0, 0, &header, nullptr);
        *out = header != nullptr ? static_cast<RSKANALYSIS*>(header->object) : nullptr;
        return rc;
    }
    // Returns only the text this call adds: the listing's size before the call marks where the new
    // output starts, so earlier output stays out of the comparison.
    std::string print(RSKANALYSIS* a) {
        const size_t at = listing().size();
        engine_routine<EngineSlot::rskanlp>()(con, a);
        return listing().substr(at);
    }
    // Defines an analysis from a list (as a statement would, through the definitions), then
    // writes it, reads it into a fresh control structure and writes it again. `prepare` defines
    // what the analysis names (a source analysis) in each control structure first.
    void round_trip(qor_list* definition, const char* what, const std::function<void()>& prepare = {}) {
        SCOPED_TRACE(what);
        // Runs before the first load so that any analysis the definition names already exists in
        // this control structure.
        if (prepare) prepare();
        RSKANALYSIS* a = nullptr;
        ASSERT_EQ(load_analysis(definition, &a), 0) << log();
        ASSERT_NE(a, nullptr);
        qor_list* first = new_list();
        // The first write goes through rssanlg into a fresh list; the printout is taken from the
        // same object so it can be compared after the restart.
        ASSERT_EQ(catalog_routine<CatalogSlot::rssanlg>()(con, a, slid(first), nullptr, 0, 0), 0) << log();
        const std::string printed = print(a);
        // The restart gives a fresh control structure, so the second load cannot see the first
        // object; `prepare` runs again to define the named source there.
        restart();
        if (prepare) prepare();
        RSKANALYSIS* again = nullptr;
        // The second load reads the written list, not the definition, so this checks that the
        // written form reads back.
        ASSERT_EQ(load_analysis(first, &again), 0) << log();
        qor_list* second = new_list();
        ASSERT_EQ(catalog_routine<CatalogSlot::rssanlg>()(con, again, slid(second), nullptr, 0, 0), 0) << log();
        // Equal encodings mean a second write after reading reproduces the first exactly; the
        // listings must match as well.
        EXPECT_EQ(encoded(first), encoded(second));
        EXPECT_EQ(print(again), printed);
        // `first_` is set only once both loads and writes have passed, and it comes from the list
        // written from the definition.
        first_ = encoded(first);
        // Both written lists were made here and are released here; the definition list stays with
        // the caller.
        sldel(first, 0);
        sldel(second, 0);
    }
    // Defines an analysis of `kind` with no settings beyond its defaults.
    void define_source(const char* name, uint32_t kind);
    // Encoded first list of the latest round trip that got this far; it is empty until one does.
    std::string first_;
};

// A list of an analysis: NAME, TYPE and a DETAILS list the caller fills.
struct AnalysisList {
    // Holds OBJTYPE, NAME and TYPE; `details` is attached to it only by done().
    qor_list* list = nullptr;
    qor_list* details = nullptr;
    // The items go in a fixed order: OBJTYPE "ANALYSIS", then NAME, then the TYPE text given by
    // the caller.
    AnalysisList(const char* name, const std::string& type) {
        slnewl(&list, nullptr, 84);
        slnewl(&details, nullptr, 84);
        slinsc(list, "ANALYSIS", QOR_SL_APPEND, "OBJTYPE");
        slinsc(list, name, QOR_SL_APPEND, "NAME");
        slinsc(list, type, QOR_SL_APPEND, "TYPE");
    }
    // Releases both lists whether or not done() was called.
    ~AnalysisList() {
        sldel(details, 0);
        sldel(list, 0);
    }
    // Call this once every detail item is in: DETAILS becomes the last item of the list, and each
    // call appends another DETAILS.
    qor_list* done() {
        slinsl(list, slid(details), QOR_SL_APPEND, "DETAILS");
        return list;
    }
    void text(const char* name, const char* value) { slinsc(details, value, QOR_SL_APPEND, name); }
    void number(const char* name, double value) { slinsd(details, value, QOR_SL_APPEND, name); }
    // Adds a sub-list of unnamed numbers in the given order; an empty initializer gives an empty
    // sub-list.
    void numbers(const char* name, std::initializer_list<double> values) {
        qor_list* sub = nullptr;
        slnewl(&sub, nullptr, 84);
        for (double v : values) slinsd(sub, v, QOR_SL_APPEND, "");
        slinsl(details, slid(sub), QOR_SL_APPEND, name);
        sldel(sub, 0);
    }
    // Adds a sub-list of unnamed texts in order; `{}` gives the empty FACTORS or OUTVARS lists
    // used below.
    void names(const char* name, std::initializer_list<const char*> values) {
        qor_list* sub = nullptr;
        slnewl(&sub, nullptr, 84);
        for (const char* v : values) slinsc(sub, v, QOR_SL_APPEND, "");
        slinsl(details, slid(sub), QOR_SL_APPEND, name);
        sldel(sub, 0);
    }
};

// The registry text of a kind (registry texts are not zero-terminated).
std::string type_text(RSKCON* con, int kind) {
    // The routine returns the length and points `text` at the stored characters; the string is
    // built from exactly that many characters.
    const char* text = nullptr;
    const int length = engine_routine<EngineSlot::rskcsat>()(con, kind, &text);
    return std::string(text, static_cast<size_t>(length));
}

// Builds a list with only NAME and TYPE, plus an empty FACTORS for a scenario, and loads it; the
// object is not kept here and is found later by its name.
void Forms::define_source(const char* name, uint32_t kind) {
    AnalysisList l(name, type_text(con, kind));
    if (kind == RSKANL_SCENARIO) l.names("FACTORS", {});
    RSKANALYSIS* a = nullptr;
    // A failed ASSERT here ends only define_source; the calling test goes on.
    ASSERT_EQ(load_analysis(l.done(), &a), 0) << log();
}

// Fills the items shared by the simulation kinds; `horizons` false leaves out HLIST, which the
// first test does for historical simulation.
void simulation_items(AnalysisList& l, bool horizons) {
    l.number("PL_FLAG", 1);
    l.number("EXP_FLAG", 0);
    l.number("RET_FLAG", 1);
    l.text("INPUTDS", "HIST");
    l.text("INTERVAL", "WEEKDAY");
    l.number("STARTDATE", 20000);
    // ENDDATE is given as the missing value, so the round trip also covers a missing number.
    l.number("ENDDATE", qor::missing());
    if (horizons) l.numbers("HLIST", {1, 5, 10});
    l.number("NDRAW", 500);
    l.number("SEED", 4711);
    l.number("SHOCK_COV", 1);
    l.number("WISHART", 2.5);
    l.text("ADJUSTMIS", "none");
    l.names("CONDITIONAL", {"Desk", "Book"});
    l.names("OUTVARS", {});
}

// Each kind is defined, written, read and written again through round_trip; some cases also search
// the first written list in `first_`.
TEST_F(Forms, EveryAnalysisKindWithoutFactorEntriesSurvivesTheCatalog) {
    {
        AnalysisList l("Greeks", type_text(con, RSKANL_SENSITIVITY));
        l.number("THETA", 1);
        l.number("VEGA", 0);
        l.number("CRSGAM", 1);
        l.text("INSTTYPE", "BOND");
        round_trip(l.done(), "sensitivity without factors writes no FACTORS");
        // The sensitivity definition has no FACTORS item, and the written form must not have one
        // either.
        EXPECT_EQ(first_.find("FACTORS"), std::string::npos);
    }
    {
        AnalysisList l("Shock", type_text(con, RSKANL_SCENARIO));
        l.names("FACTORS", {});
        l.text("DEFAULT_TYPE", "Relative");
        l.names("OUTVARS", {"Value", "Delta"});
        round_trip(l.done(), "scenario with a default type and output variables");
    }
    // All five simulation kinds get the same items, including PIVOT, COVDATA, MATCH, OVERLAP and
    // MODELS, so the written list shows which of them each kind keeps.
    for (int kind : {RSKANL_COVSIM, RSKANL_MODELSIM, RSKANL_HISTSIM, RSKANL_SERIESSIM, RSKANL_POTEXP}) {
        AnalysisList l("Sim", type_text(con, kind));
        // HLIST is left out only for historical simulation.
        simulation_items(l, kind != RSKANL_HISTSIM);
        l.number("PIVOT", 0);
        l.text("COVDATA", "COVS");
        l.text("MATCH", "horizon");
        l.number("OVERLAP", 0);
        l.names("MODELS", {"Rates", "Fx"});
        // The kind's registry text serves as the trace label.
        round_trip(l.done(), type_text(con, kind).c_str());
        // The models belong to model Monte Carlo and potential exposure only, kept in their order.
        const bool models = kind == RSKANL_MODELSIM || kind == RSKANL_POTEXP;
        EXPECT_EQ(first_.find("MODELS") != std::string::npos, models) << type_text(con, kind);
        if (models) {
            // Order is checked by the first position of each name in the encoded bytes: "Rates"
            // must come before "Fx".
            EXPECT_LT(first_.find("Rates"), first_.find("Fx"));
        }
    }
    {
        // The TYPE here is a literal text rather than one from type_text.
        AnalysisList l("Dn", "Delta-Normal");
        l.text("INPUTDS", "COVS");
        l.text("INTERVAL", "none");
        l.numbers("HLIST", {1, 10});
        l.names("MARGINAL", {"Desk"});
        round_trip(l.done(), "delta-normal keeps its horizons");
        EXPECT_NE(first_.find("HLIST"), std::string::npos);
    }
    {
        AnalysisList l("Peq", type_text(con, RSKANL_POSEQ));
        l.text("BENCHMARK", "ZERO10Y");
        l.number("BENCHTIME", 10);
        round_trip(l.done(), "position equivalents");
    }
    {
        // NELEMLIST counts 1, 2 and 3 add up to six, the number of CONSLIST values, so the three
        // constraints take 0.1, then 0.2 and 0.3, then 0.4 to 0.6.
        AnalysisList l("Opt", type_text(con, RSKANL_OPTIMISATION));
        l.text("SIMULATION", "Sim");
        l.text("OBJECTIVE", "ES");
        l.text("SUBJECTTO", "return");
        l.numbers("HLIST", {1, 5, 10});
        l.text("LINCON", "LIN");
        l.numbers("CONSLIST", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
        l.numbers("NELEMLIST", {1, 2, 3});
        l.text("VARKIND", "RETURN");
        // SIMULATION names "Sim", so `prepare` defines it as a covariance simulation in each
        // control structure before that structure's load.
        round_trip(l.done(), "optimisation with three constraints", [&] { define_source("Sim", RSKANL_COVSIM); });
    }
}

// Cash flow: the words of each method, a named source analysis, and the borrowing methods whose
// code a stored list keeps beside the (empty) name.
TEST_F(Forms, CashFlowMethodsKeepTheirCodes) {
    // `loaded` is the subtype the reader is expected to give the analysis.
    struct Case {
        const char* analysis;
        double method;               // METHOD item, or missing for an older list
        uint32_t loaded;
    };
    // Without METHOD, the subtype follows the ANALYSIS text: "" and "traditional" give 0,
    // "EffectDur" gives 2, and the scenario name SCN1 gives 99; with METHOD, its number is taken
    // (4 with an empty name, 1 with SCN1).
    for (const Case& c : std::vector<Case>{{"", qor::missing(), 0}, {"traditional", qor::missing(), 0},
                                           {"EffectDur", qor::missing(), 2}, {"SCN1", qor::missing(), 99},
                                           {"", 4, 4}, {"SCN1", 1, 1}}) {
        SCOPED_TRACE(std::string(c.analysis) + " " + std::to_string(c.method));
        AnalysisList l("Cf", type_text(con, RSKANL_CASHFLOW));
        l.text("DURATION", "modified");
        l.text("BUCKETTYPE", "cumulativ");
        l.number("EVALDATE", 21000);
        // ANALYSIS is always written, even as an empty text.
        l.text("ANALYSIS", c.analysis);
        if (!qor::is_missing(c.method)) l.number("METHOD", c.method);
        const auto prepare = [&] { define_source("SCN1", RSKANL_SCENARIO); };
        // SCN1 must exist before this direct load; round_trip later runs `prepare` again before
        // its own loads.
        prepare();
        RSKANALYSIS* a = nullptr;
        ASSERT_EQ(load_analysis(l.done(), &a), 0) << log();
        EXPECT_EQ(a->kind, RSKANL_CASHFLOW);
        // Words are mapped to codes: "modified" gives duration type 2 and "cumulativ" gives bucket
        // type 2; more_dates was never given, so it must be missing.
        EXPECT_EQ(a->subtype, c.loaded);
        EXPECT_EQ(a->duration_type, 2);
        EXPECT_EQ(a->bucket_type, 2);
        EXPECT_EQ(a->evaluation_date, 21000);
        EXPECT_TRUE(qor::is_missing(a->more_dates));
        // `l.list` is passed because done() was already called above, and a second call would
        // append another DETAILS.
        round_trip(l.list, "", prepare);
    }
}

// Damaged analysis lists: each load fails with its message.
TEST_F(Forms, DamagedAnalysisListsFailWithTheirMessage) {
    struct Case {
        const char* what;
        std::string type;
        double minimum, maximum, points;
        const char* objective;       // null: none; kind 17 only
        const char* message;
    };
    const std::string curve = type_text(con, RSKANL_PLCURVE);
    const std::string optimisation = type_text(con, RSKANL_OPTIMISATION);
    // The curve cases vary one RATE1Y grid: 1 or 40000 points, MIN equal to MAX, a missing MIN, or
    // an unknown TYPE. The optimisation cases carry the grid 0, 0, 0 and differ only in OBJECTIVE.
    const std::vector<Case> cases = {
        {"one grid point", curve, 0, 1, 1, nullptr, "598/3012"},
        {"40000 grid points", curve, 0, 1, 40000, nullptr, "598/3012"},
        {"MIN equals MAX", curve, 1, 1, 10, nullptr, "598/3011"},
        {"no MIN", curve, qor::missing(), 1, 10, nullptr, "598/3009"},
        {"unknown TYPE", "Crystal Ball", 0, 1, 10, nullptr, "598/3000"},
        {"no objective", optimisation, 0, 0, 0, nullptr, "Optimization objective not specified."},
        {"unknown objective", optimisation, 0, 0, 0, "MEDIAN", "Unrecognized optimization objective."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a FACTORS list with one factor, keyed and named RATE1Y, built from the
        // case's MIN, MAX and N.
        AnalysisList l("Bad", c.type);
        qor_list* factors = nullptr;
        slnewl(&factors, nullptr, 84);
        qor_list* factor = nullptr;
        slnewl(&factor, nullptr, 84);
        slinsc(factor, "RATE1Y", QOR_SL_APPEND, "NAME");
        slinsd(factor, c.minimum, QOR_SL_APPEND, "MIN");
        slinsd(factor, c.maximum, QOR_SL_APPEND, "MAX");
        slinsd(factor, c.points, QOR_SL_APPEND, "N");
        slinsl(factors, slid(factor), QOR_SL_APPEND, "RATE1Y");
        slinsl(l.details, slid(factors), QOR_SL_APPEND, "FACTORS");
        sldel(factor, 0);
        sldel(factors, 0);
        if (c.objective != nullptr) l.text("OBJECTIVE", c.objective);
        // The log size before the load limits the message search to what this load writes.
        size_t at = log().size();
        RSKANALYSIS* a = nullptr;
        // A failed read answers 1.
        EXPECT_EQ(load_analysis(l.done(), &a), 1);
        EXPECT_NE(log().substr(at).find(c.message), std::string::npos) << log().substr(at);

        // Stored so and loaded through LOAD_OBJECT: nothing half-read stays, twice over.
        RSKNAMEREC key = name_of("Bad");
        RSKCATOBJ* header = engine_routine<EngineSlot::rskanl>()(con, &key);
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(catalog_routine<CatalogSlot::rssofis>()(con, header, slid(l.list)), 0) << log();
        engine_routine<EngineSlot::rskanlf>()(con, static_cast<RSKANALYSIS*>(header->object));
        header->object = nullptr;
        // The load runs twice: each failure must leave `header->object` null, so the second
        // attempt reads again and fails with the same message.
        for (int attempt = 0; attempt < 2; ++attempt) {
            at = log().size();
            EXPECT_EQ(catalog_routine<CatalogSlot::rssofiq>()(con, header, 4), nullptr);
            EXPECT_NE(log().substr(at).find(c.message), std::string::npos) << log().substr(at);
            EXPECT_EQ(header->object, nullptr);
        }
    }
}

// Out of memory at every allocation of a load with horizons and constraints: each failing load
// answers 1 (598/2797 names what could not be had), and the load that gets its memory succeeds.
TEST_F(Forms, OutOfMemoryWhileLoadingFailsTheLoad) {
    // The optimisation's SIMULATION item names this source.
    define_source("Sim", RSKANL_COVSIM);
    AnalysisList l("Opt", type_text(con, RSKANL_OPTIMISATION));
    l.text("SIMULATION", "Sim");
    l.text("OBJECTIVE", "RETURN");
    l.text("SUBJECTTO", "std");
    l.numbers("HLIST", {1, 5});
    l.numbers("CONSLIST", {0.1, 0.2, 0.3});
    l.numbers("NELEMLIST", {1, 2});
    qor_list* list = l.done();
    // Counts only the failing loads that logged 598/2797.
    int failures = 0;
    // Pass n makes the n-th allocation fail, for n = 1, 2, and so on, until a load gets all its
    // memory and answers 0; 199 is the upper bound.
    for (long n = 1; n < 200; ++n) {
        // Cleared before each pass, so each pass starts with no out-of-memory report.
        con->no_memory_reported = 0;
        const size_t at = log().size();
        qor_pool_fail_nth(n);
        RSKANALYSIS* a = nullptr;
        const int rc = load_analysis(list, &a);
        // Set back to 0 right after the load, so only the load runs with the failing allocation.
        qor_pool_fail_nth(0);
        if (rc == 0) break;
        if (log().find("598/2797", at) != std::string::npos) ++failures;
    }
    // The least expected count is one failure for each of the three lists read: HLIST, CONSLIST
    // and NELEMLIST.
    EXPECT_GE(failures, 3) << "horizons, constraint values and counts each allocate";
    RSKANALYSIS* a = nullptr;
    // This load runs with no allocation failing.
    ASSERT_EQ(load_analysis(list, &a), 0) << log();
    // Two constraints with counts 1 and 2 split CONSLIST {0.1, 0.2, 0.3} into {0.1} and {0.2,
    // 0.3}; the second has 2 values, and its second value, targets[1][1], is 0.3.
    EXPECT_EQ(a->optimisation.target_lists, 2);
    EXPECT_EQ(a->optimisation.target_counts[1], 2);
    EXPECT_EQ(a->optimisation.targets[1][1], 0.3);
}

// A surface of an odd number of factors and an optimisation without an objective word are not
// stored: each would load as something else, or not at all.
TEST_F(Forms, AnalysesThatCouldNotBeReadBackAreNotWritten) {
    // The analysis is made through rskanld and then set by hand into states that a load never
    // produces, to check that the writer refuses them.
    RSKNAMEREC key = name_of("Surf");
    RSKCATOBJ* object = nullptr;
    ASSERT_EQ(engine_routine<EngineSlot::rskanld>()(con, &object, &key, nullptr, nullptr), 0);
    auto* a = static_cast<RSKANALYSIS*>(object->object);
    a->kind = RSKANL_PLSURFACE;
    // A surface takes its factors in pairs, as in the surface test below, so three factor entries
    // make the writer answer 1.
    for (const char* f : {"A", "B", "C"}) add_analysis_entry(con, a, f, 1);
    qor_list* list = new_list();
    EXPECT_EQ(catalog_routine<CatalogSlot::rssanlg>()(con, a, slid(list), nullptr, 0, 0), 1);
    EXPECT_NE(log().find("has 3 factors"), std::string::npos) << log();
    // The list is cleared between writes, so each refusal starts from an empty list.
    slclear(list);
    a->kind = RSKANL_OPTIMISATION;
    // The same object is reused as an optimisation with objective 9, and the writer must answer 1.
    a->optimisation.objective = 9;
    EXPECT_EQ(catalog_routine<CatalogSlot::rssanlg>()(con, a, slid(list), nullptr, 0, 0), 1);
    slclear(list);
    a->kind = RSKANL_PVBP;
    EXPECT_EQ(catalog_routine<CatalogSlot::rssanlg>()(con, a, slid(list), nullptr, 0, 0), 1);
    EXPECT_NE(log().find("Unknown analysis type code 11."), std::string::npos) << log();
    sldel(list, 0);
}

}  // namespace

namespace {

// Fixture for project forms; projects are defined, filled through entries, written and read
// through the catalog entries.
class ProjectForms : public DefinitionsTest {
protected:
    // Defines an empty project under `name`; it returns the project object, or null when no
    // catalog object came back.
    RSKPROJECT* define(const char* name) {
        RSKNAMEREC key = name_of(name);
        RSKCATOBJ* object = nullptr;
        EXPECT_EQ(engine_routine<EngineSlot::rskprjd>()(con, &object, &key, nullptr, nullptr), 0) << log();
        return object != nullptr ? static_cast<RSKPROJECT*>(object->object) : nullptr;
    }
    // Adds one entry of kind `item` named by `text`; `date` is passed for every entry, and the
    // default-date entry below gives 22000.
    void add(RSKPROJECT* p, int item, const char* text, double date = 0) {
        RSKNAMEREC name = name_of(text);
        ASSERT_EQ(engine_routine<EngineSlot::rskprja>()(con, p, item, &name, date), 0) << log();
    }
    // Reads a project list through rssprjs; the project, or null when no header came back.
    int load(qor_list* list, RSKPROJECT** out) {
        RSKCATOBJ* header = nullptr;
        const int rc = catalog_routine<CatalogSlot::rssprjs>()(con, slid(list), nullptr, 0, 0, &header, nullptr);
        *out = header != nullptr ? static_cast<RSKPROJECT*>(header->object) : nullptr;
        return rc;
    }
    // Writes the project into a new list through rssprjg; the caller releases the list.
    qor_list* write(RSKPROJECT* p) {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        EXPECT_EQ(catalog_routine<CatalogSlot::rssprjg>()(con, p, slid(list), nullptr, 0, 0), 0) << log();
        return list;
    }
    // Returns only the listing text printed by this call.
    std::string print(RSKPROJECT* p) {
        const size_t at = listing().size();
        engine_routine<EngineSlot::rskprjp>()(con, p);
        return listing().substr(at);
    }
    // The smallest list a reader takes: every required item, nothing optional.
    static qor_list* minimal(const char* numeraire) {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        qor_list* none = nullptr;
        slnewl(&none, nullptr, 84);
        qor_list* options = nullptr;
        slnewl(&options, nullptr, 84);
        for (const char* set : {"ANALYSIS", "OUTPUT", "SYSTEM"}) slinsl(options, slid(none), QOR_SL_APPEND, set);
        slinsc(list, "PROJECT", QOR_SL_APPEND, "OBJTYPE");
        slinsc(list, "Small", QOR_SL_APPEND, "NAME");
        slinsc(list, "", QOR_SL_APPEND, "TRANSFILE");
        for (const char* n : {"FILTERS", "INPUTDATA", "PRSLIST", "ANALYSIS"}) slinsl(list, slid(none), QOR_SL_APPEND, n);
        slinsc(list, "", QOR_SL_APPEND, "STATISTICS");
        // OUT is three blanks; the defaults test expects that it sets no output name.
        slinsc(list, "   ", QOR_SL_APPEND, "OUT");
        slinsc(list, "", QOR_SL_APPEND, "OUTPATH");
        slinsl(list, slid(options), QOR_SL_APPEND, "OPTIONS");
        slinsc(list, numeraire, QOR_SL_APPEND, "NUMERAIRE");
        slinsc(list, "", QOR_SL_APPEND, "CROSSCLASS");
        slinsd(list, 0, QOR_SL_APPEND, "NETSET");
        // NETTYPE is the missing value; the defaults test expects nettype 0 after loading.
        slinsd(list, qor::missing(), QOR_SL_APPEND, "NETTYPE");
        for (const char* n : {"MODELS", "REPORTS"}) slinsl(list, slid(none), QOR_SL_APPEND, n);
        for (const char* n : {"ALTYPE", "CFBUCKETBY", "CFBUCKETTYPE"}) slinsd(list, 1, QOR_SL_APPEND, n);
        // The helper lists are released once they have been inserted; the returned list is the
        // caller's to release.
        sldel(options, 0);
        sldel(none, 0);
        return list;
    }
};

// A project with every entry kind is written, its items are checked in the written list, and then
// it is read into a fresh control structure and written again.
TEST_F(ProjectForms, AProjectSurvivesTheCatalogItemForItem) {
    RSKPROJECT* p = define("Daily");
    ASSERT_NE(p, nullptr);
    add(p, RSKPRJ_INSTRUMENT_DATA, "BOOK");
    add(p, RSKPRJ_FILTER, "LIVE");
    add(p, RSKPRJ_FILTER, "EUR");
    add(p, RSKPRJ_PRICING_SET, "CURVES");
    add(p, RSKPRJ_PROJECT_METHOD, "Tshift");
    add(p, RSKPRJ_POST_PRICING, "Pbond");
    add(p, RSKPRJ_ANALYSIS, "VAR99");
    add(p, RSKPRJ_MODEL, "GARCH");
    add(p, RSKPRJ_REPORT, "RISKREP");
    add(p, RSKPRJ_OUTPUT, "RESULTS");
    // The path contains a blank, so the round trip covers a text with an inner blank.
    add(p, RSKPRJ_OUTPUT_PATH, "/tmp/out dir");
    add(p, RSKPRJ_OUTPUT_LIBRARY, "RLIB");
    add(p, RSKPRJ_NUMERAIRE, "usd");
    add(p, RSKPRJ_CROSS_CLASS, "BYDESK");
    // NETSET is added with an empty name; after reading, netset is 1.
    add(p, RSKPRJ_NETSET, "");
    add(p, RSKPRJ_CF_BUCKET, "MONTHLY");
    add(p, RSKPRJ_DEFAULT_DATE, "", 22000);
    // These fields have no entry kind and are set directly on the object.
    p->nettype = 1;
    p->cf_distribution = 2;
    p->cf_max_size = 250;
    p->cf_bucket_start = qor::missing();
    qor_list* first = write(p);
    const std::string printed = print(p);
    {
        std::string_view text;
        EXPECT_EQ(slgnc(first, "OUTLIB", &text), 0);
        // The library name is written padded with blanks to eight characters, and the numeraire
        // "usd" is written in capitals.
        EXPECT_EQ(text, "RLIB    ");
        EXPECT_EQ(slgnc(first, "NUMERAIRE", &text), 0);
        EXPECT_EQ(text, "USD");
        qor_list* filters = nullptr;
        ASSERT_EQ(slgnl(first, "FILTERS", &filters), 0);
        ASSERT_EQ(slcnt(filters), 2);
        // Items are numbered from 1, so item 2 is the second filter, and the filters keep their
        // order.
        EXPECT_EQ(slitmc(filters, 2, &text), 0);
        EXPECT_EQ(text, "EUR");
    }
    restart();
    RSKPROJECT* again = nullptr;
    // BOOK and BYDESK are not defined in the fresh control structure, but the load still succeeds.
    ASSERT_EQ(load(first, &again), 0) << log();
    ASSERT_NE(again, nullptr);
    qor_list* second = write(again);
    EXPECT_EQ(encoded(first), encoded(second));
    EXPECT_EQ(print(again), printed);
    EXPECT_EQ(again->netset, 1);
    EXPECT_EQ(again->cf_max_size, 250);
    // Unknown instrument data and cross-classification are only warned about.
    EXPECT_NE(log().find("598/3030"), std::string::npos) << log();
    EXPECT_NE(log().find("598/3032"), std::string::npos) << log();
    sldel(first, 0);
    sldel(second, 0);
}

TEST_F(ProjectForms, OptionalItemsTakeTheirDefaults) {
    qor_list* list = minimal("");
    RSKPROJECT* p = nullptr;
    ASSERT_EQ(load(list, &p), 0) << log();
    // With no item given, cf_max_size is 10000, where the full project set it to 250.
    EXPECT_EQ(p->cf_max_size, 10000);
    EXPECT_TRUE(qor::is_missing(p->default_date));
    EXPECT_TRUE(qor::is_missing(p->cf_distribution));
    EXPECT_TRUE(qor::is_missing(p->cf_bucket_start));
    EXPECT_EQ(p->output.name.length, 0) << "OUT of blanks sets no output name";
    EXPECT_EQ(p->netset, 0);
    EXPECT_EQ(p->nettype, 0);
    EXPECT_EQ(p->altype, 1);
    // The empty numeraire leaves the first character zero.
    EXPECT_EQ(p->numeraire[0], '\0');
    // OUTLIB "  x" is appended to the same list and the list is read again; the library expected
    // is eight blanks.
    slinsc(list, "  x", QOR_SL_APPEND, "OUTLIB");
    ASSERT_EQ(load(list, &p), 0) << log();
    EXPECT_EQ(std::string(p->output_library, 8), "        ");
    sldel(list, 0);
}

// Damaged project lists fail with their message; through LOAD_OBJECT the failed object is
// discarded, so a second load fails the same way.
TEST_F(ProjectForms, DamagedProjectListsLeaveNoObject) {
    struct Case {
        const char* what;
        const char* drop;            // item left out
        const char* numeraire;
        const char* message;
    };
    // An unknown numeraire text, a dropped OPTIONS and a dropped STATISTICS must each fail with
    // their own message.
    for (const Case& c : std::vector<Case>{{"unknown numeraire", "", "XXX", "ERROR: The currency XXX is not the three-letter code"},
                                           {"no OPTIONS", "OPTIONS", "EUR", "598/106"},
                                           {"no STATISTICS", "STATISTICS", "EUR", "598/104"}}) {
        SCOPED_TRACE(c.what);
        qor_list* list = minimal(c.numeraire);
        // An empty `drop` removes nothing; otherwise the named item is found with slsrchn and
        // deleted.
        if (*c.drop) slditm(list, slsrchn(list, c.drop));
        RSKPROJECT* p = nullptr;
        size_t at = log().size();
        EXPECT_EQ(load(list, &p), 1);
        EXPECT_NE(log().substr(at).find(c.message), std::string::npos) << log().substr(at);

        // "Small" is the NAME that minimal() writes.
        RSKNAMEREC key = name_of("Small");
        RSKCATOBJ* header = engine_routine<EngineSlot::rskprj>()(con, &key);
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(catalog_routine<CatalogSlot::rssofis>()(con, header, slid(list)), 0) << log();
        engine_routine<EngineSlot::rskprjf>()(con, static_cast<RSKPROJECT*>(header->object));
        header->object = nullptr;
        // As with analyses, both loads must fail with the message and leave no object on the
        // header.
        for (int attempt = 0; attempt < 2; ++attempt) {
            at = log().size();
            EXPECT_EQ(catalog_routine<CatalogSlot::rssofiq>()(con, header, 4), nullptr);
            EXPECT_NE(log().substr(at).find(c.message), std::string::npos) << log().substr(at);
            EXPECT_EQ(header->object, nullptr);
        }
        sldel(list, 0);
    }
}

}  // namespace

namespace {

// Kinds whose factors are added through the factor entries of the analyses: they run once those
// entries are in the engine's table.
constexpr bool kFactorEntriesBuilt = !std::is_invocable_v<engine_slot_t<EngineSlot::rsafacg>, RSKCON*>;

// Builds one factor grid list of NAME, MIN, MAX, N and TYPE; the caller releases it.
qor_list* grid(const char* name, double minimum, double maximum, double points, const std::string& type) {
    qor_list* g = nullptr;
    slnewl(&g, nullptr, 84);
    slinsc(g, name, QOR_SL_APPEND, "NAME");
    slinsd(g, minimum, QOR_SL_APPEND, "MIN");
    slinsd(g, maximum, QOR_SL_APPEND, "MAX");
    slinsd(g, points, QOR_SL_APPEND, "N");
    slinsc(g, type, QOR_SL_APPEND, "TYPE");
    return g;
}

// Perturbation text for `code`, built from the returned length as in type_text.
std::string perturbation(RSKCON* con, int code) {
    const char* text = nullptr;
    const int length = engine_routine<EngineSlot::rskcspt>()(con, code, &text);
    return std::string(text, static_cast<size_t>(length));
}

// Runs only when kFactorEntriesBuilt holds, and is skipped otherwise.
TEST_F(Forms, KindsWithFactorsSurviveTheCatalog) {
    if (!kFactorEntriesBuilt) GTEST_SKIP() << "the factor entries of the analyses are not in the table yet";
    {
        AnalysisList l("Greeks", type_text(con, RSKANL_SENSITIVITY));
        l.names("FACTORS", {"RATE1Y", "RATE2Y"});
        round_trip(l.done(), "sensitivity with factors");
    }
    {
        AnalysisList l("Shock", type_text(con, RSKANL_SCENARIO));
        qor_list* factors = nullptr;
        slnewl(&factors, nullptr, 84);
        const char* names[] = {"F1", "F2", "F3", "F4"};
        // Factor code k is named F1 to F4, with value 0.25·k (0.25, 0.5, 0.75, 1.0) and the
        // perturbation text of code k, so every perturbation code from 1 to 4 is written once.
        for (int code = 1; code <= 4; ++code) {
            qor_list* f = nullptr;
            slnewl(&f, nullptr, 84);
            slinsc(f, names[code - 1], QOR_SL_APPEND, "NAME");
            slinsd(f, 0.25 * code, QOR_SL_APPEND, "VALUE");
            slinsc(f, perturbation(con, code), QOR_SL_APPEND, "TYPE");
            slinsl(factors, slid(f), QOR_SL_APPEND, names[code - 1]);
            sldel(f, 0);
        }
        slinsl(l.details, slid(factors), QOR_SL_APPEND, "FACTORS");
        sldel(factors, 0);
        round_trip(l.done(), "a scenario factor of every perturbation type");
    }
    {
        AnalysisList l("Curve", type_text(con, RSKANL_PLCURVE));
        qor_list* factors = nullptr;
        slnewl(&factors, nullptr, 84);
        qor_list* g = grid("RATE1Y", -0.01, 0.01, 2, perturbation(con, 2));
        slinsl(factors, slid(g), QOR_SL_APPEND, "RATE1Y");
        sldel(g, 0);
        // RATE1Y appears a second time and redefines the factor; 2 and 32767 points are both
        // accepted, while the damaged-list test rejects 1 and 40000.
        g = grid("RATE1Y", -0.02, 0.02, 32767, perturbation(con, 3));
        slinsl(factors, slid(g), QOR_SL_APPEND, "RATE1Y");
        sldel(g, 0);
        slinsl(l.details, slid(factors), QOR_SL_APPEND, "FACTORS");
        sldel(factors, 0);
        round_trip(l.done(), "a curve whose factor was redefined, at both ends of the grid sizes");
    }
    {
        AnalysisList l("Surface", type_text(con, RSKANL_PLSURFACE));
        qor_list* pairs = nullptr;
        slnewl(&pairs, nullptr, 84);
        qor_list* pair = nullptr;
        slnewl(&pair, nullptr, 84);
        // Two grids go into one unnamed pair list under SURFACE, an even number of factors, where
        // three factors were refused by the writer.
        for (const char* n : {"RATE1Y", "VOL1Y"}) {
            qor_list* g = grid(n, 0, 1, 5, perturbation(con, 2));
            slinsl(pair, slid(g), QOR_SL_APPEND, n);
            sldel(g, 0);
        }
        slinsl(pairs, slid(pair), QOR_SL_APPEND, "");
        sldel(pair, 0);
        slinsl(l.details, slid(pairs), QOR_SL_APPEND, "SURFACE");
        sldel(pairs, 0);
        round_trip(l.done(), "a surface pair");
    }
    {
        AnalysisList l("Cf", type_text(con, RSKANL_CASHFLOW));
        l.names("FACTORS", {"RATE1Y", "RATE5Y"});
        // Cash flow with ANALYSIS "PARTIALDUR" carries its own FACTORS list of two names.
        l.text("ANALYSIS", "PARTIALDUR");
        round_trip(l.done(), "partial durations with their factors");
    }
}

}  // namespace
