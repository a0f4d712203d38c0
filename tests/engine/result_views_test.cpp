// The generated STATES, ALLPRICE and ALLCASHFLOW views and the merges of a run's parts: the texts
// line by line for a table of run shapes, and merges run by the host over small part members.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/files/names.h"
#include "engine/model/names/name_records.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/submission/code_submission.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/run/project_run.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/files.h"
#include "tests/engine/dataset_writer.h"
#include "tests/engine/variables_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// Copies each of the text's `lines` entries into its own string, by index from 0, so the caller
// can free the text right after and still compare the lines.
Lines lines_of(const RSKGDSTEXT& text) {
    Lines out;
    for (int i = 0; i < text.lines; ++i) out.emplace_back(rskgds_text_line(&text, i));
    return out;
}

// Ends every line with "|\n" so tabs and trailing blanks stay visible and a failed comparison
// shows where each line ends. For example {"a", "\tb"} becomes "a|\n\tb|\n", and an empty list
// becomes "".
std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "|\n";
    return text;
}

// A run's shape as the views see it.
struct Shape {
    // Printed with a failed expectation to tell which case of the table broke.
    const char* what;
    int requested;                   // a result kind the run asks for (0 none)
    // shape() copies the first three flags into the run's result sets and `exposure` into the
    // run's gds block.
    uint8_t several_cases, simulation, datetime, exposure;
};

// Builds view texts against one output object whose libref is OUT and one declared variable x1.
// The tests set the run's shape first and then compare the generated text with the expected one.
class ResultViews : public VariableEngine {
protected:
    void SetUp() override {
        VariableEngine::SetUp();
        object_ = std::make_unique<RSKOUTOBJ>();
        // The libref is padded with blanks to 8 characters, which is how the expected texts come
        // to name "OUT.STATES_1_2" and "OUT.ALLPRICE".
        std::memcpy(object_->libref, "OUT     ", 8);
        // Together these four settings give "COMMA16.2", the format the expected ReturnedValue,
        // NativeValue and Exposure lines carry.
        RSKFMTFIELD& f = con->options->current.fmtvalue;
        std::strcpy(f.name, "COMMA");
        f.name_length = 5;
        f.width = 16;
        f.decimals = 2;
        // x1 is the only variable, so it is the lone factor column ("\tx1,") in every expected
        // STATES text.
        ASSERT_EQ(declare(Declare("x1")), 0);
        run()->run_options = nullptr;
    }
    void TearDown() override {
        // Zeroes every result switch and the gds state a test set, before the base fixture tears
        // the engine down.
        std::memset(static_cast<void*>(&run()->result_sets), 0, sizeof(RSKRUNRESULTS));
        run()->gds = RSKGDSRUN{};
        VariableEngine::TearDown();
    }
    RSKRUNBLOCK* run() { return con->run_block; }
    // Clears the requested flag of the four codes 5, 7, 8 and 12, then requests only the case's
    // kind. With `requested` 0 all four are left off. The other flags are overwritten on each
    // call, so cases in a loop do not inherit from one another.
    void shape(const Shape& s) {
        RSKRUNRESULTS* r = &run()->result_sets;
        for (int kind : {5, 7, 8, 12}) r->descriptors[kind].requested = 0;
        if (s.requested != 0) r->descriptors[s.requested].requested = 1;
        r->several_cases = s.several_cases;
        r->simulation = s.simulation;
        r->datetime_grid = s.datetime;
        run()->gds.exposure_column = s.exposure;
    }
    // Expects code 0 from the generator, copies the lines, and frees the text on every path,
    // including when the expectation fails.
    Lines states_view(const char* view) {
        RSKGDSTEXT text;
        rskgds_text_init(&text, con);
        EXPECT_EQ(gds_states_view_text(con, object_.get(), view, static_cast<int>(std::strlen(view)), &text), 0);
        Lines out = lines_of(text);
        rskgds_text_free(&text);
        return out;
    }
    // Same steps as states_view, for the ALLPRICE value view.
    Lines values_view(const char* view) {
        RSKGDSTEXT text;
        rskgds_text_init(&text, con);
        EXPECT_EQ(gds_values_view_text(con, object_.get(), view, static_cast<int>(std::strlen(view)), &text), 0);
        Lines out = lines_of(text);
        rskgds_text_free(&text);
        return out;
    }
    std::unique_ptr<RSKOUTOBJ> object_;
};

// The optional lines of both views follow the run's shape.
TEST_F(ResultViews, ViewTextsFollowTheRunShape) {
    // Each expected text is put together from fixed lines plus these per-case slices, so a case
    // lists only what its shape adds.
    struct Case {
        Shape shape;
        Lines states_middle;         // between the select line and the factor columns
        Lines states_tail;           // after the factor columns
        Lines states_join;           // the join's name lines
        Lines values_middle;         // after "a.analysisnumber, a.analysisname, a.analysispart,"
        Lines values_exposure;
    };
    const Case cases[] = {
        {{"plain", 0, 0, 0, 0, 0}, {}, {"\t_date_"}, {}, {"\t_date_,"}, {}},
        {{"P/L curve alone", RSKRES_PLCURVE, 0, 0, 0, 0}, {"\tname,"}, {"\t_date_"}, {}, {"\tname,", "\t_date_,"}, {}},
        {{"sensitivity", RSKRES_SENS, 0, 0, 0, 0},
         {"\ta.name, a.name2,"},
         {"\t_date_"},
         {"\ta.name = v.name AND", "\ta.name2 = v.name2 AND"},
         {"\ta.name, a.name2,", "\t_date_,"},
         {}},
        {{"P/L surface", RSKRES_PLSURF, 0, 0, 0, 0}, {"\ta.name, a.name2,"}, {"\t_date_"}, {}, {"\ta.name, a.name2,", "\t_date_,"}, {}},
        {{"simulation", 0, 1, 1, 0, 0},
         {"\tsimulationcase, simulationmode, simulationcategory,", "\tsimulationtime, simulationreplication,"},
         {"\t_date_"},
         {},
         {"\tsimulationcase,", "\tsimulationtime, simulationreplication,", "\t_date_,",
          "\tsimulationmode, simulationcategory,"},
         {}},
        {{"date-time and exposure", 0, 0, 0, 1, 1},
         {},
         {"\tdatetime,", "\t_date_"},
         {},
         {"\t_date_,", "datetime,"},
         {"\tmax(value, 0.) as Exposure format=COMMA16.2,"}},
    };
    // The cases share the fixture, and each one goes through shape(), which resets the flags the
    // previous case set.
    for (const Case& c : cases) {
        shape(c.shape);
        // Plain case traced: the select line, "\tx1,", "\t_date_", then the from and where lines,
        // no name join lines, the part join, the order by, and "quit;".
        Lines states = {"proc sql;\n\tcreate view OUT.STATES_1_2 as",
                        "select statenumber, a.analysisnumber, analysisname, a.analysispart,"};
        states.insert(states.end(), c.states_middle.begin(), c.states_middle.end());
        states.push_back("\tx1,");
        states.insert(states.end(), c.states_tail.begin(), c.states_tail.end());
        states.push_back("from STATES_1_2_a a, STATES_1_2_v v");
        states.push_back("where a.analysisnumber = v.analysisnumber AND");
        states.insert(states.end(), c.states_join.begin(), c.states_join.end());
        for (const char* line : {"\ta.analysispart = v.analysispart", "\torder by statenumber;", "quit;"})
            states.push_back(line);
        // Comparing the joined strings prints both whole texts on a mismatch, not just the first
        // differing element.
        EXPECT_EQ(joined(states_view("STATES_1_2")), joined(states)) << c.shape.what;

        // The ALLPRICE head is the same for every case; only the middle and the exposure lines
        // vary.
        Lines values = {"proc sql;\n\tcreate view OUT.ALLPRICE as", "select p.instnumber,", "\tinstid, insttype, instsource,",
                        "\ts.statenumber,", "\ta.analysisnumber, a.analysisname, a.analysispart,"};
        values.insert(values.end(), c.values_middle.begin(), c.values_middle.end());
        values.push_back("\tvalue,");
        values.push_back("\tvalue/(fx_rate*holding*(1-2*collateral)*(1-2*shortposition)*alposition) as ReturnedValue "
                         "format=COMMA16.2,");
        values.insert(values.end(), c.values_exposure.begin(), c.values_exposure.end());
        for (const char* line : {"\tholding, shortposition, alposition, currency,",
                                 "\tvalue/fx_rate as NativeValue format=COMMA16.2,", "\tfx_rate, collateral",
                                 "from ALLPRICE_p p , ALLPRICE_v v,", "\tALLPRICE_a a , ALLPRICE_s s",
                                 "where p.instnumber = v.instnumber AND", "\ts.statenumber = v.statenumber AND",
                                 "\ta.analysisnumber = s.analysisnumber AND"})
            values.push_back(line);
        // Only the sensitivity case joins analyses to states on name and name2. The P/L surface
        // case lists a.name and a.name2 among its columns but gets no such join lines.
        if (c.shape.requested == RSKRES_SENS) {
            values.push_back("\ta.name = s.name AND");
            values.push_back("\ta.name2 = s.name2 AND");
        }
        for (const char* line : {"\ta.analysispart = s.analysispart", "order by instnumber, statenumber;", "quit;"})
            values.push_back(line);
        EXPECT_EQ(joined(values_view("ALLPRICE")), joined(values)) << c.shape.what;
    }
}

// An array factor with the expansion flag gives one column per element; excluded factors and
// sets stay out; every variable goes in when the run writes them all.
TEST_F(ResultViews, StatesColumnsOfArraysAndExcludedFactors) {
    // With the array flag, a three-element variable is expected as curve_1 to curve_3, right after
    // x1 in declaration order.
    RSKVARIABLE* curve = nullptr;
    ASSERT_EQ(declare(Declare("curve"), &curve), 0);
    curve->element_count = 3;
    curve->class_flags |= RSKVAROUT_ARRAY;
    RSKVARIABLE* hidden = nullptr;
    ASSERT_EQ(declare(Declare("hidden"), &hidden), 0);
    // Setting exclusion2 keeps `hidden` out of the default view. It comes back below once excluded
    // factors are written.
    hidden->exclusion2 = 1;
    RSKVARIABLE* plain_array = nullptr;
    ASSERT_EQ(declare(Declare("grid"), &plain_array), 0);
    // With no array flag, nothing named grid is expected in the text at all.
    plain_array->element_count = 2;   // without the flag its elements are variables of their own
    shape({"plain", 0, 0, 0, 0, 0});
    std::string text = joined(states_view("STATES"));
    // Looks for the whole run of lines, so the order is checked too: x1, the three curve elements,
    // then _date_ with no trailing comma.
    EXPECT_NE(text.find("\tx1,|\n\tcurve_1,|\n\tcurve_2,|\n\tcurve_3,|\n\t_date_|"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("grid"), std::string::npos);
    // With this switch on, the excluded factor is expected as a column of its own.
    run()->result_sets.excluded_factors_in_states = 1;
    text = joined(states_view("STATES"));
    EXPECT_NE(text.find("\thidden,|"), std::string::npos) << text;
}

// The empty suffix names the plain ALLCASHFLOW view over ALLPRICE and CASHFLOW. A part suffix is
// appended to all three names, for example ALLPRICE_1_2_1_1.
TEST_F(ResultViews, CashFlowViewCarriesThePartSuffix) {
    for (const char* suffix : {"", "_1_2_1_1"}) {
        RSKGDSTEXT text;
        rskgds_text_init(&text, con);
        ASSERT_EQ(gds_cashflow_view_text(con, object_.get(), suffix, static_cast<int>(std::strlen(suffix)), &text), 0);
        const std::string s(suffix);
        const Lines expected = {"proc sql;\n\tcreate view OUT.ALLCASHFLOW" + s + " as",
                                "select *",
                                "from ALLPRICE" + s + " p, CASHFLOW" + s + " c",
                                "where c.instnumber = p.instnumber AND",
                                "\tp.statenumber = c.statenumber",
                                "order by p.InstNumber, p.StateNumber, CFNumber;",
                                "quit;"};
        EXPECT_EQ(joined(lines_of(text)), joined(expected));
        rskgds_text_free(&text);
    }
}

// Merge texts: every part named once, the analysis members sorted by their whole key, CASHFLOW
// only with cash flows, and each merged member under the label the run's own writer gives it.
TEST_F(ResultViews, MergeTextsNameEveryPart) {
    // Under the P/L curve shape the analysis member is sorted by analysisnumber, analysispart and
    // name, with no name2.
    shape({"P/L curve alone", RSKRES_PLCURVE, 0, 0, 0, 0});
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    // Two parts: V and S are merged by their keys. Each part's A member is first sorted into
    // work._gdsaN_, the sorted copies are merged, and the copies are then deleted. P is taken from
    // part 1 alone by a set step.
    ASSERT_EQ(gds_analysis_parts_merge_text(con, "OUT     ", "PARTS   ", 2, 0, &text), 0);
    const Lines analysis = {
        "data OUT.allprice_v(label='Instrument Prices by Market State'); merge", "\tPARTS.allprice_1_2_1_1_v", "\tPARTS.allprice_2_2_1_1_v",
        "\t;\tby InstNumber StateNumber", "\t; run;",
        "data OUT.allprice_s(label='Price Table States'); merge", "\tPARTS.allprice_1_2_1_1_s", "\tPARTS.allprice_2_2_1_1_s",
        "\t;\tby StateNumber", "\t; run;",
        "proc sort data=PARTS.allprice_1_2_1_1_a out=work._gdsa1_;", "\tby analysisnumber analysispart name;", "\trun;",
        "proc sort data=PARTS.allprice_2_2_1_1_a out=work._gdsa2_;", "\tby analysisnumber analysispart name;", "\trun;",
        "data OUT.allprice_a(label='Price Table Analyses'); merge", "\twork._gdsa1_", "\twork._gdsa2_",
        "\t;\tby analysisnumber analysispart name;", "\trun;",
        "proc datasets library=work nolist;", "\tdelete _gdsa1_;", "\tdelete _gdsa2_;", "\trun;",
        "data OUT.allprice_p(label='Instrument Positions'); set", "\tPARTS.allprice_1_2_1_1_p", "\t; run;"};
    EXPECT_EQ(joined(lines_of(text)), joined(analysis));
    rskgds_text_free(&text);

    rskgds_text_init(&text, con);
    // Three portfolio parts: V and P are merged from all three, while S and A come from the first
    // part only. This text ends with a CASHFLOW merge that the analysis text above lacks.
    ASSERT_EQ(gds_portfolio_parts_merge_text(con, "OUT     ", "PARTS   ", 3, 1, &text), 0);
    const Lines portfolio = {
        "data OUT.allprice_v(label='Instrument Prices by Market State'); merge", "\tPARTS.allprice_1_1_1_3_v", "\tPARTS.allprice_1_1_2_3_v",
        "\tPARTS.allprice_1_1_3_3_v", "\t;\tby InstNumber StateNumber", "\t; run;",
        "data OUT.allprice_s(label='Price Table States'); set", "\tPARTS.allprice_1_1_1_3_s", "\t; run;",
        "data OUT.allprice_a(label='Price Table Analyses'); set", "\tPARTS.allprice_1_1_1_3_a;", "\t;\n\trun;",
        "data OUT.allprice_p(label='Instrument Positions'); merge", "\tPARTS.allprice_1_1_1_3_p", "\tPARTS.allprice_1_1_2_3_p",
        "\tPARTS.allprice_1_1_3_3_p", "\t;\tby InstNumber", "\t; run;",
        "data OUT.cashflow(label='Cash Flows by Market State'); merge", "\tPARTS.cashflow_1_1_1_3", "\tPARTS.cashflow_1_1_2_3", "\tPARTS.cashflow_1_1_3_3",
        "\t;\tby InstNumber StateNumber CFNumber", "\t; run;"};
    EXPECT_EQ(joined(lines_of(text)), joined(portfolio));
    rskgds_text_free(&text);

    // The sensitivity shape adds name2 to the analysis sort and merge key.
    shape({"sensitivity", RSKRES_SENS, 0, 0, 0, 0});
    rskgds_text_init(&text, con);
    ASSERT_EQ(gds_states_merge_text(con, "OUT     ", "PARTS   ", 3, &text), 0);
    const std::string states = joined(lines_of(text));
    // Position 0 means the text starts with the state-values merge over all three parts.
    EXPECT_EQ(states.find("data OUT.states_v(label='Market State Values'); merge|\n\tPARTS.states_1_3_v|\n\tPARTS.states_2_3_v|\n"
                          "\tPARTS.states_3_3_v|\n\t;\n\tby StateNumber;|\n\trun;|\n"),
              0u)
        << states;
    EXPECT_NE(states.find("proc sort data=PARTS.states_3_3_a out=work._gdsa3_;|\n"
                          "\tby analysisnumber analysispart name name2;|"),
              std::string::npos);
    EXPECT_NE(states.find("data OUT.states_a(label='Market State Analyses'); merge|\n\twork._gdsa1_|\n\twork._gdsa2_|\n\twork._gdsa3_|\n"
                          ";\n\tby analysisnumber analysispart name name2;|"),
              std::string::npos)
        << states;
    rskgds_text_free(&text);
}

// A text that runs out of storage is not submitted and says so once.
TEST_F(ResultViews, OutOfStorageStopsTheText) {
    // Fails the first pool allocation made by the generator; the argument 0 below turns failing
    // off again.
    shape({"plain", 0, 0, 0, 0, 0});
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    qor_pool_fail_nth(1);
    EXPECT_EQ(gds_states_view_text(con, object_.get(), "STATES", 6, &text), 1);
    qor_pool_fail_nth(0);
    // The failure is kept on the text itself, so a later submit can see it.
    EXPECT_EQ(text.failed, 1);
    // Submitting a failed text returns 1 and leaves it freed (bytes null); the message looked for
    // in the log is reported once.
    EXPECT_EQ(rskgds_submit(con, &text), 1);
    EXPECT_EQ(text.bytes, nullptr);
    EXPECT_NE(log().find("598/2797"), std::string::npos) << log();
}

}  // namespace

namespace {

// Merges and views run by the host over part members the test writes.
class ResultViewsRun : public ResultViews {
protected:
    // Assigns OUT and PARTS to fresh directories under the test's directory, removing anything an
    // earlier run left there. The prices and states outputs then point at the fixture's object.
    void SetUp() override {
        ResultViews::SetUp();
        for (const char* lib : {"OUT", "PARTS"}) {
            const std::string dir = test_path(lib);
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            dirs_.push_back(dir);
            ASSERT_EQ(xhlasn2(lib, dir.c_str(), static_cast<int>(dir.size()), "DISK"), 0);
        }
        run()->outputs[RSKOUT_PRICES] = object_.get();
        run()->outputs[RSKOUT_STATES] = object_.get();
        // The entry describes two analysis parts and one portfolio part under PARTS, which matches
        // the _1_2_1_1 and _2_2_1_1 members write_parts() makes.
        entry_ = RSKPORTENTRY{};
        std::memcpy(entry_.file_ref, "PARTS   ", 8);
        entry_.analysis_parts = 2;
        entry_.portfolio_parts = 1;
    }
    // Detaches the outputs before the object they point at can go away, and deassigns each libref
    // before its directory is removed.
    void TearDown() override {
        run()->outputs[RSKOUT_PRICES] = nullptr;
        run()->outputs[RSKOUT_STATES] = nullptr;
        for (const char* lib : {"OUT", "PARTS"}) xhldas2(lib);
        for (const std::string& dir : dirs_) std::filesystem::remove_all(dir);
        ResultViews::TearDown();
    }
    // The numeric columns `names` of every row of a member or view.
    std::vector<std::vector<double>> rows(const char* member, const std::vector<std::string>& names, bool view = false) {
        std::vector<std::vector<double>> out;
        qor_open_request request{};
        std::memcpy(request.libref, "OUT     ", 8);
        request.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(request.member.text, member, std::strlen(member));
        std::memcpy(request.member_type, view ? "DATAVIEW" : "DATASET ", 8);
        request.mode = QOR_OPEN_INPUT;
        qor_dataset* ds = nullptr;
        const int rc = xoopen(&ds, &request);
        EXPECT_EQ(rc, 0) << member << log();
        if (rc != 0) return out;
        std::vector<int> numbers;
        for (const std::string& name : names) {
            int number = 0;
            // A missing column leaves number 0 and fails the expectation with the column's name.
            EXPECT_EQ(xvfind(ds, name.c_str(), static_cast<int>(name.size()), &number, 0), 0) << name;
            numbers.push_back(number);
        }
        qor_obs_request obs{};
        obs.dataset = ds;
        while (xoget(&obs, QOR_GET_NEXT) == 0) {
            std::vector<double> row;
            for (int number : numbers) {
                double value = 0;
                xvget1f(ds, number, &value);
                row.push_back(value);
            }
            out.push_back(row);
        }
        xoclose(ds, 0);
        return out;
    }
    // The data set label of a member of OUT.
    std::string label(const char* member) {
        qor_open_request request{};
        std::memcpy(request.libref, "OUT     ", 8);
        request.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(request.member.text, member, std::strlen(member));
        std::memcpy(request.member_type, "DATASET ", 8);
        request.mode = QOR_OPEN_INPUT;
        qor_dataset* ds = nullptr;
        if (xoopen(&ds, &request) != 0) return "(not opened)";
        // The buffer is one longer than the longest label and zero-filled, so the label always
        // ends in a terminator.
        char text[QOR_DS_LABEL_MAX + 1] = {};
        xoinfo(ds, QOR_INFO_LABEL, text);
        xoclose(ds, 0);
        return text;
    }
    // Part 1 prices instruments 1 and 2 in states 0 to 2, and part 2 prices them in states 0 and
    // 3. Both parts hold the base state 0, so the merges must collapse it into one row per key.
    void write_parts() {
        const std::vector<TestColumn> v = {{"InstNumber", false, 8}, {"StateNumber", false, 8}, {"Value", false, 8},
                                           {"FX_Rate", false, 8}};
        const std::vector<TestColumn> s = {{"StateNumber", false, 8}, {"AnalysisNumber", false, 8},
                                           {"AnalysisPart", false, 8}, {"Name", true, 32}, {"Name2", true, 32},
                                           {"_date_", false, 8}};
        const std::vector<TestColumn> a = {{"AnalysisNumber", false, 8}, {"AnalysisName", true, 32},
                                           {"AnalysisPart", false, 8}, {"Name", true, 32}, {"Name2", true, 32}};
        const std::vector<TestColumn> p = {{"InstNumber", false, 8}, {"InstID", true, 8}, {"InstType", true, 8},
                                           {"InstSource", true, 8}, {"Holding", false, 8}, {"ShortPosition", false, 8},
                                           {"ALPosition", false, 8}, {"Currency", true, 3}, {"Collateral", false, 8}};
        // Instrument 1 is 2 units long. Instrument 2 is half a unit with ShortPosition 1, which
        // gives the view's (1-2*shortposition) factor a value of -1.
        const Rows positions = {{"1", "a", "Lin", "book", "2", "0", "1", "USD", "0"},
                                {"2", "b", "Lin", "book", "0.5", "1", "1", "USD", "0"}};
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_1_2_1_1_V", v,
                                     {{"1", "0", "10", "1"}, {"1", "1", "11", "1"}, {"1", "2", "12", "1"},
                                      {"2", "0", "20", "1"}, {"2", "1", "21", "1"}, {"2", "2", "22", "1"}}),
                  0);
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_2_2_1_1_V", v,
                                     {{"1", "0", "10", "1"}, {"1", "3", "13", "1"}, {"2", "0", "20", "1"},
                                      {"2", "3", "23", "1"}}),
                  0);
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_1_2_1_1_S", s,
                                     {{"0", ".", "0", "", "", "100"}, {"1", "1", "0", "x2", "", "100"},
                                      {"2", "1", "0", "x1", "", "100"}}),
                  0);
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_2_2_1_1_S", s,
                                     {{"0", ".", "0", "", "", "100"}, {"3", "1", "0", "x1", "x2", "100"}}),
                  0);
        // The analysis rows come in generation order: x2 before x1.
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_1_2_1_1_A", a,
                                     {{".", "BASECASE", "0", "", ""}, {"1", "sens", "0", "x2", ""},
                                      {"1", "sens", "0", "x1", ""}}),
                  0);
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_2_2_1_1_A", a,
                                     {{".", "BASECASE", "0", "", ""}, {"1", "sens", "0", "x1", "x2"}}),
                  0);
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_1_2_1_1_P", p, positions), 0);
        ASSERT_EQ(write_test_dataset("PARTS", "ALLPRICE_2_2_1_1_P", p, positions), 0);
    }
    std::vector<std::string> dirs_;
    RSKPORTENTRY entry_{};
};

// V has 6 + 4 rows, but the shared base state gives one row per (InstNumber, StateNumber), so 8
// are expected. S has 3 + 2 rows with state 0 in both, giving 4. P comes from the first part,
// giving 2.
TEST_F(ResultViewsRun, AnalysisPartsMergeIntoOneRunAndTheViewJoinsThem) {
    shape({"sensitivity", RSKRES_SENS, 0, 0, 0, 0});
    write_parts();
    ASSERT_EQ(merge_allprice_from_analparts(con, &entry_), 0) << log();
    using R = std::vector<std::vector<double>>;
    EXPECT_EQ(rows("ALLPRICE_V", {"InstNumber", "StateNumber", "Value"}),
              (R{{1, 0, 10}, {1, 1, 11}, {1, 2, 12}, {1, 3, 13}, {2, 0, 20}, {2, 1, 21}, {2, 2, 22}, {2, 3, 23}}));
    EXPECT_EQ(rows("ALLPRICE_S", {"StateNumber"}), (R{{0}, {1}, {2}, {3}}));
    EXPECT_EQ(rows("ALLPRICE_P", {"InstNumber"}), (R{{1}, {2}}));
    // The base case once, then every (analysis, part, name, name2) of both parts.
    const R a = rows("ALLPRICE_A", {"AnalysisNumber"});
    ASSERT_EQ(a.size(), 4u);
    // The base case's analysis number is missing, and it is expected first after the sort by the
    // full key.
    EXPECT_TRUE(qor::is_missing(a[0][0]));
    // Each merged member carries the label the run's own writer gives its kind (the parts'
    // members here have none).
    EXPECT_EQ(label("ALLPRICE_V"), "Instrument Prices by Market State");
    EXPECT_EQ(label("ALLPRICE_S"), "Price Table States");
    EXPECT_EQ(label("ALLPRICE_A"), "Price Table Analyses");
    EXPECT_EQ(label("ALLPRICE_P"), "Instrument Positions");

    // Makes the ALLPRICE view over the merged members and submits it so the host builds it before
    // it is read.
    ASSERT_EQ(create_values(con, object_.get(), "ALLPRICE", 8), 0) << log();
    ASSERT_EQ(rskgds_submit_views(con), 0) << log();
    // ReturnedValue = value/(fx*holding*(1-2*collateral)*(1-2*short)*alposition). For instrument 1
    // in state 0 this is 10/(1*2*1*1*1) = 5. For instrument 2 it is 20/(1*0.5*1*(-1)*1) = -40.
    // NativeValue = value/fx_rate, which equals value at a rate of 1.
    const R view = rows("ALLPRICE", {"InstNumber", "StateNumber", "Value", "ReturnedValue", "NativeValue"}, true);
    // ReturnedValue is the value per unit: 2 units long, and half a unit short.
    EXPECT_EQ(view, (R{{1, 0, 10, 5, 10}, {1, 1, 11, 5.5, 11}, {1, 2, 12, 6, 12}, {1, 3, 13, 6.5, 13},
                       {2, 0, 20, -40, 20}, {2, 1, 21, -42, 21}, {2, 2, 22, -44, 22}, {2, 3, 23, -46, 23}}))
        << log();
}

// A missing part fails the merge: code 1, and the earlier merged member keeps its rows.
TEST_F(ResultViewsRun, AMissingPartFailsTheMergeAndKeepsTheEarlierMember) {
    shape({"plain", 0, 0, 0, 0, 0});
    // An OUT.ALLPRICE_V with the single row 7 stands for a member an earlier step already wrote.
    ASSERT_EQ(write_test_dataset("OUT", "ALLPRICE_V", {{"InstNumber", false, 8}, {"StateNumber", false, 8}},
                                 {{"7", "0"}}),
              0);
    write_parts();
    // Deleting part 2's V member makes the first merge step fail.
    ASSERT_EQ(xomdel("PARTS", "ALLPRICE_2_2_1_1_V", "DATA"), 0);
    EXPECT_EQ(merge_allprice_from_analparts(con, &entry_), 1);
    // The failure is recorded on the run's gds block as well as returned as code 1.
    EXPECT_EQ(run()->gds.merge_failed, 1);
    EXPECT_EQ(rows("ALLPRICE_V", {"InstNumber"}), (std::vector<std::vector<double>>{{7}}));
}

// A view is made only once its members exist: one whose members were never written (no rows) is
// not made and leaves the output's file list; the next run starts with nothing kept.
TEST_F(ResultViewsRun, AViewWithoutItsMembersIsNotMade) {
    // ALLPRICE is listed in the output's files, but no data set for it is ever written.
    shape({"plain", 0, 0, 0, 0, 0});
    const int32_t files = object_->file_count;
    ASSERT_NE(rskout_add_file(con, object_.get(), RSKOUTFILE_DATA, RSKRES_ALLPRICE, "ALLPRICE", 8, "", 0), nullptr);
    ASSERT_EQ(create_values(con, object_.get(), "ALLPRICE", 8), 0) << log();
    // create_values only queues the view; it is one pending entry until rskgds_submit_views.
    EXPECT_EQ(run()->gds.pending_count, 1);
    EXPECT_EQ(rskgds_submit_views(con), 0) << log();
    // zdfxst is expected to answer non-zero for OUT.ALLPRICE as a DATAVIEW, the case this test
    // reads as "no view made".
    EXPECT_NE(zdfxst("OUT", "ALLPRICE", 8, "DATAVIEW"), 0);
    // Submitting takes the view back off the file list and empties the queue, even though its code
    // is 0.
    EXPECT_EQ(object_->file_count, files);
    EXPECT_EQ(run()->gds.pending_count, 0);
}

}  // namespace

namespace {

// States read back through the STATES view: the columns bound to the run's state fields and
// risk factors, rows in state order; a view without _date_ cannot be used.
TEST_F(ResultViewsRun, StatesViewIsReadBackInStateOrder) {
    // Under the P/L curve shape, the one analysis row carries the factor name x1, so the reader is
    // expected to see "x1" in `s.name` on every row.
    shape({"P/L curve alone", RSKRES_PLCURVE, 0, 0, 0, 0});
    ASSERT_EQ(write_test_dataset("OUT", "STATES_A",
                                 {{"AnalysisNumber", false, 8}, {"AnalysisName", true, 32}, {"AnalysisPart", false, 8},
                                  {"Name", true, 32}},
                                 {{"1", "pc", "1", "x1"}}),
              0);
    // The rows are written as state 2 before state 1, so the expected order 1, 2 has to come from
    // the view's order by statenumber.
    ASSERT_EQ(write_test_dataset("OUT", "STATES_V",
                                 {{"StateNumber", false, 8}, {"AnalysisNumber", false, 8}, {"AnalysisPart", false, 8},
                                  {"x1", false, 8}, {"_date_", false, 8}},
                                 {{"2", "1", "1", "101", "7"}, {"1", "1", "1", "99", "7"}}),
              0);
    ASSERT_EQ(create_states(con, object_.get(), "STATES", 6), 0) << log();
    ASSERT_EQ(rskgds_submit_views(con), 0) << log();
    double x1 = 0;
    // Binds x1 to a local double. Each xyvget below stores the row's x1 column there.
    give_value(find("x1"), &x1, 0);
    RSKRUNPARMS parms{};
    // The reader needs the run's parms; this local set names a single analysis part.
    parms.analysis_parts = 1;
    run()->parms = &parms;
    ASSERT_EQ(rskgdso_ms(con), 0) << log();
    RSKGDSSTATES& s = run()->gds.states;
    std::vector<std::vector<double>> got;
    qor_obs_request obs{};
    obs.dataset = s.handle.dataset;
    while (xoget(&obs, QOR_GET_NEXT) == 0) {
        ASSERT_EQ(xyvget(s.handle.variables, 0), 0);
        // The expected rows show that values[2] carries the state number and values[6] carries
        // _date_ after each get.
        got.push_back({s.values[2], x1, s.values[6]});
        EXPECT_EQ(std::string(s.name, 2), "x1");
    }
    EXPECT_EQ(got, (std::vector<std::vector<double>>{{1, 99, 7}, {2, 101, 7}}));
    // Closes the reader before the view is replaced below.
    EXPECT_EQ(rskgdsc(con), 0);

    // Replaces the STATES view with one that has no _date_ column, through the engine's own
    // submission path.
    const char* no_date = "proc sql; create view OUT.STATES as select v.StateNumber, v.AnalysisNumber, "
                          "v.AnalysisPart, a.Name, v.x1 from OUT.STATES_V v, OUT.STATES_A a where v.AnalysisNumber = a.AnalysisNumber; quit;";
    ASSERT_EQ(zsubmitz(no_date, -1, static_cast<RSKSUBMITCTX*>(con->submission_context), 1, 0, nullptr), 0) << log();
    // Opening the reader on that view is expected to give code 2, log the missing _date_, and
    // leave the handle closed.
    EXPECT_EQ(rskgdso_ms(con), 2);
    EXPECT_NE(log().find("The variable _date_ is not in OUT.STATES"), std::string::npos) << log();
    EXPECT_EQ(s.handle.open, 0);
    // The parms and x1's value point at locals of this test, so both are unhooked before they go
    // out of scope.
    run()->parms = nullptr;
    find("x1")->value = nullptr;
}

}  // namespace

namespace {

// Storage running out at any allocation of the states reader (the element tables of an array
// factor among them) gives a non-zero code and leaves nothing open.
TEST_F(ResultViewsRun, StatesReaderOutOfStorageClosesEverything) {
    shape({"plain", 0, 0, 0, 0, 0});
    RSKVARIABLE* curve = nullptr;
    ASSERT_EQ(declare(Declare("curve"), &curve), 0);
    curve->element_count = 3;
    curve->class_flags |= RSKVAROUT_ARRAY;
    double curve_values[3] = {0, 0, 0};
    // The array's three elements read into this local array. curve_3's value is checked at the
    // end.
    curve->value = curve_values;
    ASSERT_EQ(write_test_dataset("OUT", "STATES_A",
                                 {{"AnalysisNumber", false, 8}, {"AnalysisName", true, 32}, {"AnalysisPart", false, 8}},
                                 {{"1", "up", "1"}}),
              0);
    ASSERT_EQ(write_test_dataset("OUT", "STATES_V",
                                 {{"StateNumber", false, 8}, {"AnalysisNumber", false, 8}, {"AnalysisPart", false, 8},
                                  {"x1", false, 8}, {"curve_1", false, 8}, {"curve_2", false, 8},
                                  {"curve_3", false, 8}, {"_date_", false, 8}},
                                 {{"1", "1", "1", "100", "0.01", "0.02", "0.03", "7"}}),
              0);
    ASSERT_EQ(create_states(con, object_.get(), "STATES", 6), 0) << log();
    ASSERT_EQ(rskgds_submit_views(con), 0) << log();
    RSKRUNPARMS parms{};
    parms.analysis_parts = 1;
    run()->parms = &parms;
    int rc = 1;
    // `failures` counts the attempts that hit a failing allocation, so the test can show that at
    // least one did.
    int failures = 0;
    // Fails allocation n = 1, 2, ... in turn until an attempt succeeds, which happens once n is
    // past the reader's last allocation. The bound of 200 stops the loop if that never happens,
    // and the ASSERT below then fails.
    for (long n = 1; n < 200 && rc != 0; ++n) {
        // Cleared before each try so that an earlier attempt's report does not carry into this
        // one.
        con->no_memory_reported = 0;
        qor_pool_fail_nth(n);
        rc = rskgdso_ms(con);
        qor_pool_fail_nth(0);
        if (rc != 0) {
            ++failures;
            // Each failed open must leave the handle closed and no element tables counted, or the
            // next attempt would start over a half-open reader.
            EXPECT_EQ(run()->gds.states.handle.open, 0) << n;
            EXPECT_EQ(run()->gds.states.array_count, 0) << n;
        }
    }
    ASSERT_EQ(rc, 0) << log();
    EXPECT_GT(failures, 0);
    // The log must hold the message the failed loads report.
    EXPECT_NE(log().find("loading risk factors from dataset"), std::string::npos);
    qor_obs_request obs{};
    obs.dataset = run()->gds.states.handle.dataset;
    ASSERT_EQ(xoget(&obs, QOR_GET_NEXT), 0);
    ASSERT_EQ(xyvget(run()->gds.states.handle.variables, 0), 0);
    // The first row's curve_3 (0.03) lands in the third slot, which shows the element tables were
    // bound after the retries.
    EXPECT_EQ(curve_values[2], 0.03);
    EXPECT_EQ(rskgdsc(con), 0);
    run()->parms = nullptr;
    curve->value = nullptr;
}

}  // namespace

namespace {

// The rows of ALLPRICE_A and ALLPRICE_S made from a hand-laid state buffer: a scenario state,
// then a P/L curve over two factors (two states each).
class PriceRows : public ResultViewsRun {
protected:
    void SetUp() override {
        ResultViewsRun::SetUp();
        // x2 is the second factor of the hand-laid P/L curve; x1 comes from the base fixture.
        ASSERT_EQ(declare(Declare("x2"), &x2_), 0);
        x1_ = find("x1");
        date_ = con->system_variables->date;
        ASSERT_NE(date_, nullptr);
        // The whole run block is copied byte for byte, so TearDown can restore every pointer this
        // fixture replaces.
        saved_.resize(sizeof(RSKRUNBLOCK));
        std::memcpy(saved_.data(), static_cast<void*>(run()), sizeof(RSKRUNBLOCK));
        // The header is rounded up to a multiple of 8 so the date that follows it is 8-byte
        // aligned; a 52-byte header, for example, becomes 56. Each state is that header plus one
        // 8-byte date.
        const int32_t header = static_cast<int32_t>((sizeof(RSKSTATEHEADER) + 7) / 8 * 8);
        run()->state_size = run()->vector_size = header + 8;
        vectors_.assign(2 * static_cast<size_t>(run()->state_size), 0);
        run()->market_vectors[0] = vectors_.data();
        run()->market_vectors[1] = vectors_.data() + run()->state_size;
        // The date variable's value in the current vector sits right after the header of market
        // vector 0.
        date_->run.state_address[0] = run()->market_vectors[0] + header;
        // The base date shows up as the _date_ of state 0 in ALLPRICE_S, which is 100 in the
        // expectations.
        run()->base_date = 100;
        // Two analyses are linked in run order: ordinal 1 named "up", then ordinal 2 named "pc".
        scenario_.analysis = &scenario_analysis_;
        scenario_.ordinal = 1;
        scenario_.kind = 2;
        scenario_.next = &curve_;
        curve_.analysis = &curve_analysis_;
        curve_.ordinal = 2;
        curve_.kind = 4;
        rskname(con, &scenario_analysis_.name, "up", 2);
        rskname(con, &curve_analysis_.name, "pc", 2);
        run()->analyses_head = &scenario_;
        // State: analysis, first name, date.
        const struct {
            int16_t analysis;
            RSKVARIABLE* name;
            double date;
        } states[] = {{1, nullptr, 101}, {2, x1_, 102}, {2, x1_, 103}, {2, x2_, 104}, {2, x2_, 105}};
        buffer_.assign(5 * static_cast<size_t>(run()->state_size), 0);
        for (int i = 0; i < 5; ++i) {
            RSKSTATEHEADER h{};
            std::memcpy(h.check, "ZOZU", 4);
            h.state = i;
            h.analysis_number = states[i].analysis;
            h.names[0] = states[i].name;
            h.simulation_case = -1;
            // The simulation fields are set to -1 alongside the missing case, so the states do not
            // read as simulated.
            h.draw = h.horizon = -1;
            uint8_t* at = buffer_.data() + static_cast<size_t>(i) * run()->state_size;
            std::memcpy(at, &h, sizeof h);
            std::memcpy(at + header, &states[i].date, 8);
        }
        // All five states are counted as appended and filled, so the writer reads each one from
        // the buffer.
        run()->state_buffer = RSKSTATEBUF{};
        run()->state_buffer.states = buffer_.data();
        run()->state_buffer.capacity = 5;
        run()->state_buffer.appended = 5;
        run()->state_count = 5;
        // The object's path is OUT's directory; dirs_[0] is OUT because SetUp assigns OUT first.
        object_->path = object_->path_buffer;
        const std::string path = dirs_[0];
        std::memcpy(object_->path_buffer, path.data(), path.size());
        object_->path_length = static_cast<int16_t>(path.size());
        // A run pool is borrowed when the run has none. TearDown gives it back only if it was
        // borrowed here.
        if (con->run_pool == nullptr) {
            con->run_pool = con->general_pool;
            borrowed_pool_ = true;
        }
    }
    // Ends any definition, open member or level sets that a failed test left on the two
    // descriptors. This has to happen before the saved run block is copied back, because the
    // descriptors live in the run block and the copy would drop their handles.
    void TearDown() override {
        RSKRUNRESULTS* r = &run()->result_sets;
        for (int kind : {RSKRES_ALLPRICE_A, RSKRES_ALLPRICE_S}) {
            RSKRESDS& d = r->descriptors[kind];
            if (d.definition != nullptr) xvputt(d.definition);
            if (d.dataset != nullptr) xoclose(d.dataset, 0);
            for (value_set*& set : d.levels)
                if (set != nullptr) zvterm(set);
        }
        date_->run = RSKVARRUN{};
        std::memcpy(static_cast<void*>(run()), saved_.data(), sizeof(RSKRUNBLOCK));
        if (borrowed_pool_) con->run_pool = nullptr;
        ResultViewsRun::TearDown();
    }
    // Writes the rows and closes both members so that they can be read.
    void make_rows() {
        RSKRUNRESULTS* r = &run()->result_sets;
        for (int kind : {RSKRES_ALLPRICE_A, RSKRES_ALLPRICE_S}) {
            RSKRESDS* d = nullptr;
            ASSERT_EQ(rskputd(con, &d, object_.get(), kind), 0) << log();
        }
        ASSERT_EQ(create_values_a_s(con), 0) << log();
        for (int kind : {RSKRES_ALLPRICE_A, RSKRES_ALLPRICE_S}) {
            RSKRESDS& d = r->descriptors[kind];
            // Definitions and data sets are set back to null once closed, so TearDown does not
            // close them a second time.
            xvputt(d.definition);
            d.definition = nullptr;
            ASSERT_EQ(xoclose(d.dataset, 0), 0);
            d.dataset = nullptr;
        }
        // One position priced in every state, for the view.
        ASSERT_EQ(write_test_dataset("OUT", "ALLPRICE_P",
                                     {{"InstNumber", false, 8}, {"InstID", true, 8}, {"InstType", true, 8},
                                      {"InstSource", true, 8}, {"Holding", false, 8}, {"ShortPosition", false, 8},
                                      {"ALPosition", false, 8}, {"Currency", true, 3}, {"Collateral", false, 8}},
                                     {{"1", "a", "Lin", "book", "1", "0", "1", "USD", "0"}}),
                  0);
        Rows values;
        // States 0 to 5 inclusive, so there is one price per row of ALLPRICE_S: the base state
        // plus the five buffer states.
        for (int s = 0; s <= 5; ++s) values.push_back({"1", std::to_string(s), std::to_string(10 + s), "1"});
        ASSERT_EQ(write_test_dataset("OUT", "ALLPRICE_V",
                                     {{"InstNumber", false, 8}, {"StateNumber", false, 8}, {"Value", false, 8},
                                      {"FX_Rate", false, 8}},
                                     values),
                  0);
    }
    // Reads a character column of an OUT member into strings, with trailing blanks stripped so a
    // blank value compares as "". Returns nothing if the member does not open.
    std::vector<std::string> texts(const char* member, const char* column) {
        std::vector<std::string> out;
        qor_open_request request{};
        std::memcpy(request.libref, "OUT     ", 8);
        request.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(request.member.text, member, std::strlen(member));
        request.mode = QOR_OPEN_INPUT;
        qor_dataset* ds = nullptr;
        EXPECT_EQ(xoopen(&ds, &request), 0) << member;
        if (ds == nullptr) return out;
        int number = 0;
        EXPECT_EQ(xvfind(ds, column, -1, &number, 0), 0) << column;
        qor_obs_request obs{};
        obs.dataset = ds;
        while (xoget(&obs, QOR_GET_NEXT) == 0) {
            char buffer[64] = {};
            int length = 0;
            // At most 32 bytes are read, the widest character column these members are expected to
            // carry.
            xvget1c(ds, number, buffer, 32, &length);
            std::string text(buffer, static_cast<size_t>(length));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out.push_back(text);
        }
        xoclose(ds, 0);
        return out;
    }

    RSKVARIABLE* x1_ = nullptr;
    RSKVARIABLE* x2_ = nullptr;
    RSKVARIABLE* date_ = nullptr;
    RSKANALYSIS scenario_analysis_{}, curve_analysis_{};
    RSKANLPROC scenario_{}, curve_{};
    std::vector<uint8_t> vectors_, buffer_, saved_;
    bool borrowed_pool_ = false;
};

// A P/L curve over two factors joins on analysis and part only: its analysis row stands for
// both factors (names blank), so ALLPRICE has one row per state and none twice. Joined on the
// names (a sensitivity run), each factor has its own analysis row.
TEST_F(PriceRows, AnalysisRowsFollowTheViewsJoinKey) {
    using R = std::vector<std::vector<double>>;
    shape({"P/L curve alone", RSKRES_PLCURVE, 0, 0, 0, 0});
    make_rows();
    // The five buffer states plus the base state give six rows.
    EXPECT_EQ(rows("ALLPRICE_S", {"StateNumber", "AnalysisNumber", "AnalysisPart", "_date_"}).size(), 6u);
    const R states = rows("ALLPRICE_S", {"StateNumber", "AnalysisPart", "_date_"});
    EXPECT_EQ(states, (R{{0, 1, 100}, {1, 1, 101}, {2, 1, 102}, {3, 1, 103}, {4, 1, 104}, {5, 1, 105}}));
    const R analyses = rows("ALLPRICE_A", {"AnalysisNumber", "AnalysisPart"});
    // Three analysis rows are expected: the base case, "up", and "pc" once for both of its
    // factors.
    ASSERT_EQ(analyses.size(), 3u);
    EXPECT_TRUE(qor::is_missing(analyses[0][0]));   // the base case
    EXPECT_TRUE(qor::is_missing(rows("ALLPRICE_S", {"AnalysisNumber"})[0][0]));
    EXPECT_EQ(analyses[1], (std::vector<double>{1, 1}));
    EXPECT_EQ(analyses[2], (std::vector<double>{2, 1}));
    EXPECT_EQ(texts("ALLPRICE_A", "AnalysisName"), (std::vector<std::string>{"", "up", "pc"}));
    EXPECT_EQ(texts("ALLPRICE_A", "Name"), (std::vector<std::string>{"", "", ""}));
    ASSERT_EQ(create_values(con, object_.get(), "ALLPRICE", 8), 0) << log();
    ASSERT_EQ(rskgds_submit_views(con), 0) << log();
    // Joined on analysis and part only, each state is matched by exactly one analysis row, so
    // prices 10 to 15 each appear once.
    EXPECT_EQ(rows("ALLPRICE", {"StateNumber", "Value"}, true),
              (R{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}}))
        << log();
    // The base state is back in the current vector.
    double date = 0;
    // The date slot of the current vector is expected to read 0 again once the rows are written.
    std::memcpy(&date, date_->run.state_address[0], 8);
    EXPECT_EQ(date, 0);
}

TEST_F(PriceRows, SensitivityRunsKeepAnAnalysisRowPerName) {
    using R = std::vector<std::vector<double>>;
    shape({"sensitivity", RSKRES_SENS, 0, 0, 0, 0});
    make_rows();
    // Joined on the names, the curve has a row for x1 and one for x2; the blank row after the base
    // case is "up".
    EXPECT_EQ(texts("ALLPRICE_A", "Name"), (std::vector<std::string>{"", "", "x1", "x2"}));
    EXPECT_EQ(texts("ALLPRICE_S", "Name"), (std::vector<std::string>{"", "", "x1", "x1", "x2", "x2"}));
    ASSERT_EQ(create_values(con, object_.get(), "ALLPRICE", 8), 0) << log();
    ASSERT_EQ(rskgds_submit_views(con), 0) << log();
    EXPECT_EQ(rows("ALLPRICE", {"StateNumber", "Value"}, true),
              (R{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}}))
        << log();
}

TEST(PartLabels, ConditionalThenMarginalParts) {
    struct Case {
        int kind, subkind, part;
        const char* label;
    };
    const Case cases[] = {
        {6, 0, 0, "Unconditional"}, {6, 0, 1, "Conditional"}, {6, 0, 2, "Conditional"}, {6, 0, 3, "Marginal"},
        {17, 0, 4, "**Error**"},    {13, 5, 3, "Marginal"},   {13, 2, 1, nullptr},        {2, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        // The last two arguments are the numbers of conditional and marginal parts. Traced for
        // kind 6: part 0 is Unconditional, parts 1 and 2 are the two conditional ones, and part 3
        // is the single marginal one. Part 4 of kind 17 lies past those counts and is expected to
        // give "**Error**".
        const char* got = gds_part_label(c.kind, c.subkind, c.part, 2, 1);   // 2 conditional, 1 marginal
        EXPECT_STREQ(got, c.label) << c.kind << "/" << c.part;
    }
    // With no conditional or marginal parts, even part 0 of kind 6 gets no label.
    EXPECT_EQ(gds_part_label(6, 0, 0, 0, 0), nullptr);   // an analysis without such parts
}

}  // namespace
