// The graph engine over result members that a qor run writes: the P/L curve and surface of
// three desks (LIN moves by 100 per unit of x1 and -50 per unit of x2; CALL and ZERO do not
// depend on them) and their cross-class total "+".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "component/graphics/graph_engine.h"
#include "runtime/storage/libraries.h"

namespace fs = std::filesystem;

namespace {

// The qor program run once for the whole suite: it imports four CSV files into WORK, prices three
// instrument kinds with their own methods, and runs one project whose results land in the library
// res. The curve moves x1 over -0.02..0.02 in 5 points and the surface crosses 3 points of x1 with
// 4 of x2, each crossed by desk.
constexpr const char* kProgram = R"(options generic;
proc import datafile="ar_lin.csv" out=work.lin dbms=csv replace; run;
proc import datafile="ar_calls.csv" out=work.calls dbms=csv replace; run;
proc import datafile="ar_zero.csv" out=work.zero dbms=csv replace; run;
proc import datafile="ar_mkt.csv" out=work.mkt dbms=csv replace; run;
proc zozu;
  environment new=ar 'scratch' autosave;
  declare instvars=(desk) char var instvars=(qty qty2 strike maturity face) num var
          rfvars=(x1 x2 y) num var mlevel=2 rfvars=(spot r sigma) num var;
  method lin kind=price; _value_ = qty * x1 + qty2 * x2; endmethod;
  method bs kind=price;
    sq = sqrt(maturity);
    d1 = (log(spot / strike) + (r + 0.5 * sigma * sigma) * maturity) / (sigma * sq);
    _value_ = spot * probnorm(d1) - strike * exp(-r * maturity) * probnorm(d1 - sigma * sq);
  endmethod;
  method zcb kind=price; _value_ = face / (1 + r) ** maturity; endmethod;
  instrument Lin variables=(qty qty2 desk) methods=(price lin);
  instrument Call variables=(strike maturity desk) methods=(price bs);
  instrument Zero variables=(face maturity desk) methods=(price zcb);
  instdata lins file=work.lin type=Lin format=simple;
  instdata calls file=work.calls type=Call format=simple;
  instdata zeros file=work.zero type=Zero format=simple;
  sources book lins calls zeros;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  crossclass byDesk desk;
  plcurves pc x1 (min=-0.02 max=0.02 n=5) abs;
  plsurface ps x1 (min=-0.01 max=0.01 n=3) x2 (min=-0.1 max=0.1 n=4) abs;
  project p1 portfolio=bookfile analysis=(pc ps) crossclass=byDesk
          marketdata=(cur) rundate='15MAR2021'd out=res outpath='scratch';
  runproject p1;
run;
)";

// The qor run happens once in SetUpTestSuite and every test reads its results, so each test first
// asserts that status is 0; a failed run leaves nothing to open.
class RealResults : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // The process id in the directory name keeps runs of the suite in separate directories,
        // and remove_all clears whatever an earlier run with the same id left behind.
        dir = fs::path(::testing::TempDir()) / ("graph_results_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "scratch");
        // The program imports these files by bare name, and the command below changes into dir
        // before running qor, so the copies must sit directly in dir.
        for (const char* file : {"ar_lin.csv", "ar_calls.csv", "ar_zero.csv", "ar_mkt.csv"})
            fs::copy_file(fs::path(QOR_SOURCE_DIR) / "tests/e2e/data" / file, dir / file);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // p.qor before std::system runs it.
        std::ofstream(dir / "p.qor") << kProgram;
        // env -u drops RISKSAMP, QORROOT and AUDIT_FILE from the child's environment and QORUSER
        // points inside dir, so the run sees none of the caller's values for them.
        std::string command = "cd '" + dir.string() + "' && env -u RISKSAMP -u QORROOT -u AUDIT_FILE QORUSER='" +
                              dir.string() + "/user' '" + std::string(QOR_BIN_DIR) +
                              "/qor' --log log --print print p.qor";
        int rc = std::system(command.c_str());
        // A run that did not exit normally, such as one killed by a signal, becomes -1; otherwise
        // this is qor's exit code.
        status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        // out=res with outpath='scratch' writes the results under scratch/res; assigning that path
        // to res lets the tests open members as "RES     ", padded to eight characters.
        qor::runtime::assign_library("res", (dir / "scratch/res").string(), "");
    }
    static void TearDownTestSuite() {
        // The library is cleared before its directory is removed.
        qor::runtime::clear_library("res");
        fs::remove_all(dir);
    }
    // Builds a list holding one sublist per name, each with NAME and TYPE set and appended under
    // that name; an empty names list gives an empty list. The caller deletes it with sldel.
    static qor_list* descriptions(std::initializer_list<const char*> names, const char* type) {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        for (const char* name : names) {
            qor_list* one = nullptr;
            qor_list_id id = slnewl(&one, nullptr, 84);
            slsnc(one, "NAME", name);
            slsnc(one, "TYPE", type);
            slinsl(list, id, QOR_SL_APPEND, name);
        }
        return list;
    }
    static fs::path dir;
    static int status;
};
fs::path RealResults::dir;
int RealResults::status = -1;

// Reads SCALED from the 1-based row of coords; the value stays -1 when slitml does not find the
// row.
double scaled_at(qor_list* coords, int row) {
    qor_list* r = nullptr;
    double value = -1;
    if (slitml(coords, row, &r) == 0) slgnd(r, "SCALED", &value);
    return value;
}

}  // namespace

TEST_F(RealResults, CurveOfEveryDeskAndTheTotal) {
    ASSERT_EQ(status, 0) << "the qor run that writes the results failed";
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    // The display descriptions name the factor and the P/L, cc names the character crossclass
    // variable desk, and none is an empty BY list.
    qor_list* display = descriptions({"Factor1", "PL"}, "N");
    qor_list* cc = descriptions({"desk"}, "C");
    qor_list* none = descriptions({}, "N");
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    // length carries the member name's size; text is not NUL-terminated.
    member.length = 7;
    std::memcpy(member.text, "PLCURVE", 7);
    ASSERT_EQ(rskgopn(pool, 1, graph, "RES     ", &member, nullptr, display, cc, none, RSKG_PLCURVE,
                      "EUR     "), RSKG_OK);
    ASSERT_NE(graph->group_table, nullptr);
    EXPECT_EQ(graph->group_table->group_count, 4);   // CALL, LIN, ZERO and the total
    EXPECT_EQ(graph->cc_var_count, 1);
    // The open stands on the total: 100 (x1 - 2) at x1 = 1.98 .. 2.02, scaled by 1.
    ASSERT_EQ(slcnt(graph->coords), 5);
    EXPECT_EQ(graph->scale, 1);
    // Row r sits at x1 = 1.98 + 0.01 (r - 1); row 1 gives 100 * (1.98 - 2) = -2, row 3 gives 0 and
    // row 5 gives 2, which is r - 3.
    for (int row = 1; row <= 5; ++row) EXPECT_NEAR(scaled_at(graph->coords, row), (row - 3) * 1.0, 1e-9);
    struct move {
        const char* action;
        int variable;
        const char* by_line;
        double last_scaled;
    };
    // Each move names an action and the variable it works on, then the BY line and the SCALED
    // value at row 5 it must leave. CALL and ZERO do not depend on x1, so they give 0; LIN and the
    // total give 100 * 0.02 = 2. The total's BY line is a single blank.
    const move moves[] = {
        {"BYFIRST", 0, "desk=\"CALL\"", 0}, {"BYNEXT", 0, "desk=\"LIN\"", 2},
        {"SELNEXT", 1, "desk=\"ZERO\"", 0}, {"SELTOTAL", 1, " ", 2},
    };
    for (const move& m : moves) {
        SCOPED_TRACE(m.action);
        ASSERT_EQ(rskgupd(pool, 0, graph, m.action, static_cast<int>(std::strlen(m.action)), m.variable, 0, nullptr),
                  RSKG_OK);
        std::string_view line;
        slgnc(graph->display, "BYLINE", &line);
        EXPECT_EQ(line, m.by_line);
        EXPECT_NEAR(scaled_at(graph->coords, 5), m.last_scaled, 1e-9);
    }
    // The curve graph is released here, and the surface is opened on a fresh graph from rskgint.
    rskgtrm(pool, graph);

    // The surface of each desk is a 3 x 4 grid: 100 dx1 - 50 dx2 on LIN.
    qor_list* surface = descriptions({"Factor1", "Factor2", "PL"}, "N");
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    // Only six bytes are overwritten, so the seventh byte of PLCURVE is still there; setting
    // length to 6 leaves it out of the name.
    std::memcpy(member.text, "PLSURF", 6);
    member.length = 6;
    ASSERT_EQ(rskgopn(pool, 1, graph, "RES     ", &member, nullptr, surface, cc, none, RSKG_PLSURF,
                      "EUR     "), RSKG_OK);
    // BYFIRST and three BYNEXT visit all four groups, and each must hold the full 3 by 4 grid.
    for (const char* action : {"BYFIRST", "BYNEXT", "BYNEXT", "BYNEXT"}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(rskgupd(pool, 0, graph, action, static_cast<int>(std::strlen(action)), 0, 0, nullptr), RSKG_OK);
        EXPECT_EQ(graph->nxvals, 3);
        EXPECT_EQ(graph->nzvals, 4);
    }
    rskgupd(pool, 0, graph, "BYGROUP", 7, 2, 0, nullptr);   // LIN
    qor_list* r = nullptr;
    ASSERT_EQ(slitml(graph->coords, 1, &r), 0);
    double pl = 0;
    slgnd(r, "PL", &pl);
    // Row 1 is the grid corner dx1 = -0.01, dx2 = -0.1 on LIN: 100 * -0.01 - 50 * -0.1 = -1 + 5 =
    // 4.
    EXPECT_NEAR(pl, 100 * -0.01 - 50 * -0.1, 1e-9);
    rskgtrm(pool, graph);
    // The graph is already released; the description lists built here are deleted last.
    for (qor_list* l : {display, cc, none, surface}) sldel(l, 0);
    xmpoold(pool);
}

TEST_F(RealResults, TheKindsOwnDescriptionsOpenTheCurve) {
    ASSERT_EQ(status, 0);
    qor_pool* pool = xmpoolc(4096, 4096, 0);
    qor_list* display = nullptr;
    qor_list* by = nullptr;
    slnewl(&display, pool, 84);
    slnewl(&by, pool, 84);
    // graph_descriptions fills both lists from the kind itself, here in pool-made lists rather
    // than the hand-built ones above.
    ASSERT_EQ(graph_descriptions(pool, RSKG_PLCURVE, display, by), RSKG_OK);
    qor_list* cc = descriptions({"desk"}, "C");
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    member.length = 7;
    // The member name is given in lower case and the open still succeeds.
    std::memcpy(member.text, "plcurve", 7);
    ASSERT_EQ(rskgopn(pool, 1, graph, "RES     ", &member, nullptr, display, cc, by, RSKG_PLCURVE,
                      "EUR     "), RSKG_OK);
    EXPECT_EQ(graph->by_var_count, 2);   // NAME and RESULTNAME
    EXPECT_EQ(graph->cc_var_count, 1);
    EXPECT_EQ(graph->group_table->group_count, 4);
    qor_list* row = nullptr;
    ASSERT_EQ(slitml(graph->coords, 1, &row), 0);
    double factor = 0;
    EXPECT_EQ(slgnd(row, "FACTOR1", &factor), 0);
    // The first row's factor is the curve's lowest point, 2 - 0.02 = 1.98.
    EXPECT_NEAR(factor, 1.98, 1e-12);
    EXPECT_EQ(slcnt(row), slcnt(graph->dispvars) + 1);   // every display variable and SCALED
    rskgtrm(pool, graph);
    for (qor_list* l : {display, by, cc}) sldel(l, 0);
    xmpoold(pool);
}

TEST(GraphDescriptions, EachKindDescribesItsMembers) {
    struct kind_case {
        int kind;
        int display_items;   // descriptions, or member sublists for the simulation kinds
        int by_items;
        int statistics;      // descriptions in SIMSTAT, 0 without
    };
    // Each row gives a kind and the counts graph_descriptions must produce for it; SIMDENS,
    // SIMSTAT and SIMTIME also carry a SIMSTAT sublist.
    const kind_case cases[] = {
        {RSKG_PLCURVE, 4, 2, 0}, {RSKG_PLSURF, 5, 3, 0}, {RSKG_SIMDENS, 3, 1, 24},
        {RSKG_SIMSTAT, 3, 1, 24}, {RSKG_SIMTIME, 2, 2, 27},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.kind);
        qor_list* display = nullptr;
        qor_list* by = nullptr;
        slnewl(&display, nullptr, 84);
        slnewl(&by, nullptr, 84);
        // These lists are made with a null pool, and graph_descriptions is called with a null pool
        // as well.
        ASSERT_EQ(graph_descriptions(nullptr, c.kind, display, by), RSKG_OK);
        EXPECT_EQ(slcnt(display), c.display_items);
        EXPECT_EQ(slcnt(by), c.by_items);
        qor_list* statistics = nullptr;
        if (c.statistics > 0) {
            ASSERT_EQ(slgnl(display, "SIMSTAT", &statistics), 0);
            EXPECT_EQ(slcnt(statistics), c.statistics);
            qor_list* importance = nullptr;
            qor_list* name = nullptr;
            ASSERT_EQ(slgnl(display, "SIMRFIM", &importance), 0);
            ASSERT_EQ(slgnl(importance, "NAME", &name), 0);
            std::string_view format;
            slgnc(name, "FORMAT", &format);
            EXPECT_EQ(format, "$8.");   // a character variable takes a character format
        }
        sldel(display, 0);
        sldel(by, 0);
    }
    qor_list* display = nullptr;
    slnewl(&display, nullptr, 84);
    // Kind 7 is none of the five above; it gives RSKG_NOTHING, with one list passed as both
    // display and BY.
    EXPECT_EQ(graph_descriptions(nullptr, 7, display, display), RSKG_NOTHING);
    sldel(display, 0);
}
