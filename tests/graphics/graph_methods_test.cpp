// The graph methods of the component language over result members that a qor run writes: one
// run classified by desk (desks A with 1 and B with 2 units of x1 + x2, and the total "+") and
// one without a cross-classification. Each method is called as a frame calls it: through the
// call record, on an object whose instance cell holds the graph record.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "component/graphics/graph_engine.h"
#include "component/graphics/graph_methods.h"
#include "host/catalog.h"
#include "host/missing.h"
#include "runtime/storage/libraries.h"

namespace fs = std::filesystem;

namespace {

// Written to p.qor and run once per suite: project p1 stores its results under scratch/res with
// the byDesk cross-classification, p2 stores scratch/nocc without one, and SetUpTestSuite assigns
// those two directories as the libraries res and nocc.
constexpr const char* kProgram = R"(options generic;
proc import datafile="sim_desk_pos.csv" out=work.pos dbms=csv replace; run;
proc import datafile="sim_cov_mkt.csv" out=work.covmkt dbms=csv replace; run;
proc import datafile="sim_indep_cov.csv" out=work.cov dbms=csv replace; run;
proc zozu;
  environment new=rep 'scratch' autosave;
  declare rfvars=(x1 x2) num var instvars=(qty) num var instvars=(desk) char var;
  method m1 kind=price; _value_ = qty * (x1 + x2); endmethod;
  instrument On1 variables=(qty desk) methods=(price m1);
  instdata pos file=work.pos type=On1 format=simple;  sources book pos;  read book out=bookfile;
  marketdata cur file=work.covmkt type=current;
  marketdata cov file=work.cov type=covariance variables=(x1 x2);
  simulation mc method=covariance data=cov nrep=200 seed=99 pl;
  plcurves pc x1 (min=-0.2 max=0.2 n=9) abs;
  plsurface ps x1 (min=-0.1 max=0.1 n=3) x2 (min=-0.1 max=0.1 n=4) abs;
  crossclass byDesk desk;
  project p1 portfolio=bookfile analysis=(mc pc ps) crossclass=byDesk marketdata=(cur cov) currency=USD
          rundate='15MAR2021'd out=res outpath='scratch' simstats simdens simrfim;
  runproject p1;
  project p2 portfolio=bookfile analysis=(pc) marketdata=(cur)
          rundate='15MAR2021'd out=nocc outpath='scratch';
  runproject p2;
run;
)";

// Accepts any list and task, does nothing and returns 0; the curve test registers it under two
// frame names.
int recording_frame(qor_list*, int32_t) { return 0; }

// A method call as a frame makes it: arguments, result cells, the object and its instance cell.
struct method_call {
    // run points call.arguments at this vector's data, so arguments pushed after a run are seen
    // only by the next run.
    std::vector<qor_method_argument> arguments;
    qor_method_cells cells{};
    qor_method_call call{};
    qor_method_instance instance{};
    qor_method_object object{};
    qor_method_descriptor method{"M", 1};
    method_call(qor_pool* pool, rskgraf* graph) {
        // A missing return code marks "not written", which code_set tests; run resets it before
        // every call.
        cells.return_code = qor::missing();
        // A fractional identifier, so OpenByMemberName can check that the graph keeps 7, the value
        // cut toward zero.
        cells.object_id = 7.9;
        // The entries look for the graph record in the first cell of the object's instance;
        // NoObjectNoGraphOrWrongArguments empties this cell and drops the instance.
        instance.cell[0] = graph;
        object.instance = &instance;
        call.pool = pool;
        call.task = 0;
        call.cells = &cells;
    }
    // Each adder returns the call, so arguments chain in their declared order, as in
    // m.number(0).text("").text(name).
    method_call& number(double value) {
        qor_method_argument a{};
        a.type = QOR_ARG_NUMBER;
        a.number = value;
        arguments.push_back(a);
        return *this;
    }
    method_call& text(const char* value) {
        qor_method_argument a{};
        a.type = QOR_ARG_TEXT;
        a.text = value;
        a.text_length = static_cast<int32_t>(std::strlen(value));
        arguments.push_back(a);
        return *this;
    }
    method_call& host_object(qor_method_object* value) {
        qor_method_argument a{};
        a.type = QOR_ARG_OBJECT;
        a.object = value;
        arguments.push_back(a);
        return *this;
    }
    // The cells are reset on every run, so one method_call can run again later and show only that
    // call's results, as main_list, display and selector do after the close.
    int32_t run(qor_method_entry entry) {
        call.arguments = arguments.data();
        call.argument_count = static_cast<int32_t>(arguments.size());
        cells.return_code = qor::missing();
        cells.message_length = 0;
        cells.answered = 0;
        // The value returned is the host status of the call, separate from the return code written
        // into the cells.
        return entry(&call, &object, &method);
    }
    bool code_set() const { return !qor::is_missing(cells.return_code); }
    // The message has no terminator; message_length bounds it.
    std::string message() const { return std::string(cells.message, static_cast<size_t>(cells.message_length)); }
};

class GraphMethods : public ::testing::Test {
public:
    // The program runs once for the whole suite, in a directory named by the process id, and each
    // test's SetUp stops at once when that run failed.
    static void SetUpTestSuite() {
        dir = fs::path(::testing::TempDir()) / ("graph_methods_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "scratch");
        for (const char* file : {"sim_desk_pos.csv", "sim_cov_mkt.csv", "sim_indep_cov.csv"})
            fs::copy_file(fs::path(QOR_SOURCE_DIR) / "tests/e2e/data" / file, dir / file);
        std::ofstream(dir / "p.qor") << kProgram;
        // env -u drops RISKSAMP, QORROOT and AUDIT_FILE from the run's environment, QORUSER points
        // into the test directory, and the log and print files land there too.
        std::string command = "cd '" + dir.string() + "' && env -u RISKSAMP -u QORROOT -u AUDIT_FILE QORUSER='" +
                              dir.string() + "/user' '" + std::string(QOR_BIN_DIR) +
                              "/qor' --log log --print print p.qor";
        int rc = std::system(command.c_str());
        // A run that did not exit normally, such as one ended by a signal, counts as -1.
        status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        qor::runtime::assign_library("res", (dir / "scratch/res").string(), "");
        qor::runtime::assign_library("nocc", (dir / "scratch/nocc").string(), "");
        // Reading a simulation member once makes the process's lasting pools, so that each
        // test counts only its own.
        qor_pool* pool = xmpoolc(4096, 4096, 0);
        rskgraf* graph = nullptr;
        // Skipped when the run failed; rskgtrm below is still called, and it accepts a null graph.
        if (status == 0 && rskgint(pool, &graph) == RSKG_OK) {
            method_call m(pool, graph);
            m.number(0).text("").text("res.simdens").text("");
            m.run(rsogopn);
        }
        rskgtrm(pool, graph);
        xmpoold(pool);
    }
    static void TearDownTestSuite() {
        qor::runtime::clear_library("res");
        qor::runtime::clear_library("nocc");
        fs::remove_all(dir);
    }
    // lists_before and pools_before are taken before rskgint, so TearDown also demands that
    // rskgtrm free the graph's whole list tree.
    void SetUp() override {
        ASSERT_EQ(status, 0) << "the qor run that writes the results failed";
        pool = xmpoolc(4096, 4096, 0);
        lists_before = qor_list_live_count();
        pools_before = qor_pools_live();
        ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    }
    // rskgtrm must run before the counts are compared, and the pool itself is destroyed last.
    void TearDown() override {
        rskgtrm(pool, graph);
        EXPECT_EQ(qor_list_live_count(), lists_before) << "a list was left behind";
        EXPECT_EQ(qor_pools_live(), pools_before) << "a navigator's pool was left behind";
        xmpoold(pool);
    }
    // Opens a data set through the method; the call for further checks.
    method_call open(const char* name, const char* label = "") {
        method_call m(pool, graph);
        m.number(0).text("").text(name).text(label);
        last_return = m.run(rsogopn);
        return m;
    }
    static fs::path dir;
    static int status;
    qor_pool* pool = nullptr;
    rskgraf* graph = nullptr;
    size_t lists_before = 0, pools_before = 0;
    int32_t last_return = -1;
};
fs::path GraphMethods::dir;
int GraphMethods::status = -1;

// Fetches row of coords and its numeric item name; -1 stays when the row cannot be fetched.
double coords_item(qor_list* coords, int row, const char* name) {
    qor_list* r = nullptr;
    double value = -1;
    if (slitml(coords, row, &r) == 0) slgnd(r, name, &value);
    return value;
}

}  // namespace

TEST(GraphMethodEntries, TheModuleExportsEachByName) {
    // Each of the eight entries must be found by name in the shared module, the way a host
    // resolves them.
    void* module = dlopen((std::string(QOR_BIN_DIR) + "/libtolvix.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"rsogopn", "rsogslr", "rsogslt", "rsogupd", "rsogdpy", "rsogdpt", "rsogcls", "rsoggl"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    dlclose(module);
}

TEST_F(GraphMethods, OpenByMemberName) {
    struct open_case {
        const char* name;
        double code;
        const char* message;
        int kind;            // graph kind when opened
        int by_vars, cc_vars, groups;
    };
    // Blanks around and inside the name and mixed case are accepted; each res member has three BY
    // groups, A, B and the total, while nocc has one.
    const open_case cases[] = {
        {"res.plcurve", 0, "", RSKG_PLCURVE, 2, 1, 3},
        {" RES . PlSurf ", 0, "", RSKG_PLSURF, 3, 1, 3},
        {"res.simdens", 0, "", RSKG_SIMDENS, 1, 1, 3},
        // A run without a cross-classification stores no BYVARS: no cross-class variable.
        {"nocc.plcurve", 0, "", RSKG_PLCURVE, 2, 0, 1},
        {"res.plcurve2", 1, "ERROR: Plot action not yet defined for this type of dataset.", 0, 0, 0, 0},
        {"res.plcurv", 1, "ERROR: Plot action not yet defined for this type of dataset.", 0, 0, 0, 0},
        {"a.b.plcurve", 1, "ERROR: cannot find data set a.b.plcurve.", 0, 0, 0, 0},
        {"", 1, "ERROR: cannot find data set .", 0, 0, 0, 0},
        {"res.", 1, "ERROR: cannot find data set res..", 0, 0, 0, 0},
        {"toolonglib.plcurve", 1, "ERROR: cannot find data set toolonglib.plcurve.", 0, 0, 0, 0},
        {"plcurve", 1, "Error: cannot open dataset.", 0, 0, 0, 0},   // WORK holds none
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        method_call m = open(c.name);
        // Accepted and refused opens both return 0 from the entry; a refusal is told only through
        // code 1 in the cells and the message.
        EXPECT_EQ(last_return, 0);
        EXPECT_EQ(m.cells.return_code, c.code);
        EXPECT_EQ(m.message(), c.message);
        if (c.code == 0) {
            EXPECT_EQ(graph->graph_kind, c.kind);
            EXPECT_EQ(graph->by_var_count, c.by_vars);
            EXPECT_EQ(graph->cc_var_count, c.cc_vars);
            ASSERT_NE(graph->group_table, nullptr);
            EXPECT_EQ(graph->group_table->group_count, c.groups);
            EXPECT_EQ(graph->object_id, 7);   // the call's identifier cut toward zero
        }
        // Closed after every case, so the next open starts from a closed graph and the pool check
        // shows the navigator was released.
        rskgcls(pool, graph);
        EXPECT_EQ(qor_pools_live(), pools_before) << "a navigator was left open";
    }
}

TEST_F(GraphMethods, EveryMethodOverAnOpenCurve) {
    qor_frame_register("BYDSPPLC", recording_frame);
    qor_frame_register("BYTABCC", recording_frame);
    method_call opened = open("res.plcurve", "Curve of the desks");
    ASSERT_EQ(opened.cells.return_code, 0) << opened.message();
    std::string_view name;
    qor_list* widgets = graph->widgets;
    // The fourth argument of the open becomes the widget name WNAME.
    slgnc(widgets, "WNAME", &name);
    EXPECT_EQ(name, "Curve of the desks");

    // PL of desk A at x1 = 1 + 0.05 (k - 5): 0.05 (k - 5); of desk B twice that.
    struct move {
        const char* action;
        double variable, value;
        double code;
        const char* by_line;
        double pl_row9;
    };
    // Row 9 is the last point of the nine-point x1 curve, k = 9: desk A gives 0.05 × 4 = 0.2, desk
    // B 0.4 and the total 0.6; BYGROUP 9 with only three groups and an unknown action fail and
    // leave desk A shown.
    const move moves[] = {
        {"BYFIRST", 0, 0, 0, "desk=\"A\"", 0.2},
        {" bynext ", 0, 0, 0, "desk=\"B\"", 0.4},
        {"SELTOTAL", 1, 0, 0, "ResultName=", 0.6},
        {"BYGROUP", 1, 0, 0, "desk=\"A\"", 0.2},
        {"BYGROUP", 9, 0, 110, "desk=\"A\"", 0.2},
        {"NOSUCHMOVE", 0, 0, 180, "desk=\"A\"", 0.2},
    };
    for (const move& mv : moves) {
        SCOPED_TRACE(mv.action);
        method_call m(pool, graph);
        // The action is matched without regard to case or surrounding blanks, as " bynext " shows.
        m.number(0).text("").text(mv.action).number(mv.variable).number(mv.value);
        EXPECT_EQ(m.run(rsogupd), 0);
        EXPECT_EQ(m.cells.return_code, mv.code);
        if (mv.code != 0) {
            EXPECT_FALSE(m.message().empty());
        }
        std::string_view line;
        slgnc(graph->display, "BYLINE", &line);
        // Only the start of BYLINE is compared, so text after the BY values does not matter.
        EXPECT_EQ(line.substr(0, std::strlen(mv.by_line)), mv.by_line) << line;
        EXPECT_NEAR(coords_item(graph->coords, 9, "PL"), mv.pl_row9, 1e-9);
    }
    method_call missing_index(pool, graph);   // a missing index reads as 0
    missing_index.number(0).text("").text("BYLAST").number(qor::missing()).number(qor::missing());
    EXPECT_EQ(missing_index.run(rsogupd), 0);
    EXPECT_EQ(missing_index.cells.return_code, 0);

    // rsoggl answers through answer and answered alone and writes no return code.
    method_call main_list(pool, graph);
    main_list.number(0);
    EXPECT_EQ(main_list.run(rsoggl), 0);
    EXPECT_EQ(main_list.cells.answered, 1);
    EXPECT_EQ(main_list.cells.answer, static_cast<double>(slid(graph->main_list)));
    EXPECT_FALSE(main_list.code_set());

    // The display opens under the calling frame's task, or under the frame of a usable object.
    method_call display(pool, graph);
    display.call.task = 3;
    display.number(0).text("");
    EXPECT_EQ(display.run(rsogdpy), 0);
    EXPECT_EQ(display.cells.return_code, 0);
    EXPECT_EQ(graph->display_caller, 3);
    method_call end_display(pool, graph);
    EXPECT_EQ(end_display.run(rsogdpt), 0);
    // Task 5 of this environment is taken only in the first case, with state 0, count 0 and an
    // environment; state 1, count -1 or no environment fall back to the caller's task 3.
    qor_method_environment frame{5};
    qor_method_instance instance{0, {nullptr, nullptr}};
    qor_method_object shown_in{0, &instance, &frame};
    struct shown_case {
        uint32_t state;
        int32_t count;
        bool environment;
        int32_t task;
    };
    for (const shown_case& s : {shown_case{0, 0, true, 5}, shown_case{1, 0, true, 3}, shown_case{0, -1, true, 3},
                                shown_case{0, 0, false, 3}}) {
        shown_in.state = s.state;
        instance.count = s.count;
        shown_in.environment = s.environment ? &frame : nullptr;
        method_call in_object(pool, graph);
        in_object.call.task = 3;
        in_object.number(0).text("").host_object(&shown_in);
        EXPECT_EQ(in_object.run(rsogdpy), 0);
        EXPECT_EQ(in_object.cells.return_code, 0);
        EXPECT_EQ(graph->display_caller, s.task) << s.state << " " << s.count << " " << s.environment;
        // Each display is ended before the next, so every case opens afresh.
        method_call end(pool, graph);
        EXPECT_EQ(end.run(rsogdpt), 0);
    }
    method_call selector(pool, graph);
    selector.number(0).text("").number(0.5);
    EXPECT_EQ(selector.run(rsogslr), 0);
    EXPECT_EQ(selector.cells.return_code, 0);
    // The selector, the display and then the graph are closed; none of the three writes a return
    // code.
    for (qor_method_entry end : {rsogslt, rsogdpt, rsogcls}) {
        method_call m(pool, graph);
        EXPECT_EQ(m.run(end), 0);
        EXPECT_FALSE(m.code_set());
    }
    EXPECT_EQ(graph->main_list, nullptr);
    // Closed: no main list, the number 0; the display and selector cannot open.
    EXPECT_EQ(main_list.run(rsoggl), 0);
    EXPECT_EQ(main_list.cells.answer, 0);
    EXPECT_EQ(display.run(rsogdpy), 0);
    EXPECT_EQ(display.cells.return_code, 1);
    EXPECT_EQ(display.message(), "Error: cannot open graphic display.");
    EXPECT_EQ(selector.run(rsogslr), 0);
    EXPECT_EQ(selector.message(), "Error: cannot open selector.");
}

TEST_F(GraphMethods, NoObjectNoGraphOrWrongArguments) {
    // Indices into this array drive with_arguments: 0 open, 1 selector, 3 update, 4 display and 7
    // main list take arguments, while 2, 5 and 6 take none.
    const qor_method_entry entries[] = {rsogopn, rsogslr, rsogslt, rsogupd, rsogdpy, rsogdpt, rsogcls, rsoggl};
    // The arguments each entry declares, as a frame would pass them.
    auto with_arguments = [](method_call& m, int entry) {
        switch (entry) {
        case 0: m.number(0).text("").text("res.plcurve").text(""); break;
        case 1: m.number(0).text("").number(1); break;
        case 3: m.number(0).text("").text("BYNEXT").number(0).number(0); break;
        case 4: m.number(0).text(""); break;
        case 7: m.number(0); break;
        default: break;
        }
    };
    qor_method_instance empty_cell{0, {nullptr, nullptr}};
    for (int e = 0; e < 8; ++e) {
        SCOPED_TRACE(e);
        method_call no_object(pool, graph);
        with_arguments(no_object, e);
        // This call bypasses run, so the argument pointer and count are set by hand and a null
        // object is passed; the code starts missing from the constructor.
        no_object.call.arguments = no_object.arguments.data();
        no_object.call.argument_count = static_cast<int32_t>(no_object.arguments.size());
        // With no object the entry returns 1 and writes code 1, and so it does below for a null
        // instance and for a cell holding no graph.
        EXPECT_EQ(entries[e](&no_object.call, nullptr, &no_object.method), 1);
        EXPECT_EQ(no_object.cells.return_code, 1);

        method_call no_graph(pool, graph);
        with_arguments(no_graph, e);
        no_graph.object.instance = nullptr;
        EXPECT_EQ(no_graph.run(entries[e]), 1);
        EXPECT_EQ(no_graph.cells.return_code, 1);
        no_graph.object.instance = &empty_cell;   // a cell that holds no graph record
        EXPECT_EQ(no_graph.run(entries[e]), 1);
        EXPECT_EQ(no_graph.cells.return_code, 1);

        // One argument too many: the host's code, the cells untouched, nothing done.
        method_call extra(pool, graph);
        with_arguments(extra, e);
        // Four more numbers, so every entry, including those that declare none, gets more than it
        // declares.
        extra.number(0).number(0).number(0).number(0);
        EXPECT_EQ(extra.run(entries[e]), QOR_ARGS_COUNT);
        EXPECT_FALSE(extra.code_set());
    }
    method_call wrong_type(pool, graph);   // a number where the data set name is declared
    wrong_type.number(0).text("").number(1).text("");
    EXPECT_EQ(wrong_type.run(rsogopn), QOR_ARGS_TYPE);
    EXPECT_FALSE(wrong_type.code_set());
    EXPECT_EQ(graph->group_table, nullptr);   // nothing was opened
}

TEST_F(GraphMethods, ASimulationOverTimeIsNamedInAnyCase) {
    method_call m = open("res.SimTime");
    ASSERT_EQ(m.cells.return_code, 0) << m.message();
    qor_list* by = nullptr;
    EXPECT_EQ(slgnl(graph->byvars, "ANALYSISNUMBER", &by), 0);   // the BY variables of kind 6
    EXPECT_NE(slgnl(graph->byvars, "RESULTNAME", &by), 0);
}

TEST_F(GraphMethods, TheLibrarysPropertiesAsStoredDamagedOrAbsent) {
    struct properties_case {
        const char* entry;   // the entry of PROPERS changed
        bool damaged;        // overwritten with bytes that are no list; else deleted
        double code;
        const char* message;
        int cc_vars;
        const char* currency;
    };
    // The baseline changes nothing; a damaged BYVARS fails the open while a deleted one reads as
    // no cross-classification, and GENERAL deleted or damaged leaves the currency blank either
    // way.
    const properties_case cases[] = {
        {"", false, 0, "", 1, "USD     "},
        {"BYVARS", true, 1, "Error in reading cross classifications from catalog.", 0, ""},
        {"BYVARS", false, 0, "", 0, "USD     "},   // a run without a cross-classification
        {"GENERAL", false, 0, "", 1, "        "},
        {"GENERAL", true, 0, "", 1, "        "},
    };
    for (const properties_case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.damaged ? " damaged" : " deleted"));
        // Each case works on a fresh copy of res, so changes to PROPERS never reach the res
        // library the other tests open.
        fs::remove_all(dir / "scratch/props");
        fs::copy(dir / "scratch/res", dir / "scratch/props", fs::copy_options::recursive);
        ASSERT_EQ(qor::runtime::assign_library("props", (dir / "scratch/props").string(), ""), 0);
        if (*c.entry != '\0') {
            qor_catalog* catalog = nullptr;
            // PROPERS is opened for update; a damaged entry is rewritten as an SLIST member
            // holding plain text, a deleted one is removed.
            ASSERT_EQ(xlopen("props", "PROPERS", QOR_CO_UPDATE, &catalog), 0);
            if (c.damaged) {
                qor_entry* entry = nullptr;
                ASSERT_EQ(xlmopen(catalog, c.entry, "SLIST", QOR_CO_OUTPUT, &entry), 0);
                ASSERT_EQ(xlmwrit(entry, "not a stored list"), 0);
                ASSERT_EQ(xlmclos(entry, 0), 0);
            } else {
                ASSERT_EQ(xlmdele(catalog, c.entry, "SLIST"), 0);
            }
            xlclose(catalog, 0);
        }
        // Counted after the graph's list tree exists, so a failed open must give back every list
        // it made.
        const size_t with_tree = qor_list_live_count();
        method_call m = open("props.plcurve");
        EXPECT_EQ(last_return, 0);
        EXPECT_EQ(m.cells.return_code, c.code);
        EXPECT_EQ(m.message(), c.message);
        if (c.code == 0) {
            EXPECT_EQ(graph->cc_var_count, c.cc_vars);
            EXPECT_EQ(std::string(graph->currency, 8), c.currency);
        } else {
            EXPECT_EQ(qor_list_live_count(), with_tree);   // the working lists are freed
        }
        rskgcls(pool, graph);
        // The library is cleared before the next case removes and copies its directory again.
        qor::runtime::clear_library("props");
    }
}

TEST_F(GraphMethods, RefusedAllocationsFreeEveryWorkingList) {
    const size_t with_tree = qor_list_live_count();
    int failures = 0;
    // Each pass refuses the n-th pool allocation during one open; qor_pool_fail_nth(0) disarms it
    // and returns what is left, and a positive remainder is taken as the open having ended before
    // the refusal, so that pass must succeed and ends the loop.
    for (long n = 1; n < 3000; ++n) {
        qor_pool_fail_nth(n);
        method_call m = open("res.simdens");
        const long left = qor_pool_fail_nth(0);
        rskgcls(pool, graph);
        // Closing and remaking the lists puts the graph back in its state after rskgint, so every
        // pass is compared with the same list count.
        rskg_make_lists(pool, graph);
        EXPECT_EQ(qor_list_live_count(), with_tree) << n;
        EXPECT_EQ(qor_pools_live(), pools_before) << n;
        if (left > 0) {
            EXPECT_EQ(m.cells.return_code, 0) << m.message();
            break;
        }
        // A refusal in a sibling member leaves that member out, and the open still succeeds.
        if (m.cells.return_code != 0) {
            ++failures;
            EXPECT_EQ(m.cells.return_code, 1) << n;
            EXPECT_FALSE(m.message().empty());
        }
    }
    // More than ten values of n must make the open itself fail with code 1.
    EXPECT_GT(failures, 10);
}

TEST(GraphMethodLists, ASublistGoesAtTheEndOrTheFailureIsReported) {
    qor_list* list = nullptr;
    qor_list* sub = nullptr;
    slnewl(&list, nullptr, 84);
    // slnewl returns the new list's id, which rsoinsl takes to name the sublist.
    const qor_list_id sub_id = slnewl(&sub, nullptr, 84);
    slinsc(list, "x", QOR_SL_APPEND, "FIRST");
    // After FIRST the sublist is item 2, so rsoinsl put it at the end under the name SIMSTAT.
    EXPECT_EQ(rsoinsl(list, sub_id, "SIMSTAT", -1, "rsogopn", -1), 0);
    std::string_view name;
    ASSERT_EQ(slni(list, 2, &name), 0);
    EXPECT_EQ(name, "SIMSTAT");
    // A list cannot hold itself.
    EXPECT_EQ(rsoinsl(sub, slid(list), "LOOP", 4, "rsogopn", 7), 1);
    EXPECT_EQ(slcnt(sub), 0);
    sldel(list, 0);
}
