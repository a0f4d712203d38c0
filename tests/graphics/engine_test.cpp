// The graph engine over a P/L curve member with three cross-class groups (desks A, B and the
// total "+"): opening, the display fill, headless navigation by action names, and reopening.
#include <cmath>
#include <string>
#include <vector>

#include "component/graphics/graph_engine.h"
#include "component/report/report_frame_programs.h"
#include "tests/graphics/graph_fixture.h"

namespace {

qor_list* description_list(std::vector<std::pair<const char*, const char*>> vars) {
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    for (const auto& [name, type] : vars) {
        qor_list* one = nullptr;
        qor_list_id id = slnewl(&one, nullptr, 84);
        slsnc(one, "NAME", name);
        slsnc(one, "TYPE", type);
        slinsl(list, id, QOR_SL_APPEND, name);
    }
    return list;
}

class GraphEngine : public GraphTest {
public:
    void SetUp() override {
        GraphTest::SetUp();
        // Desk A, desk B, then the total of both: three shifts each.
        std::vector<graph_row> rows;
        const double shifts[] = {-0.1, 0, 0.1};
        const char* desks[] = {"A", "B", "+"};
        const double pl[3][3] = {{1500, 0, -2500}, {-700, 0, 800}, {800, 0, -1700}};
        for (int d = 0; d < 3; ++d)
            for (int s = 0; s < 3; ++s) rows.push_back({desks[d], shifts[s], pl[d][s], 0});
        write("plcurve", rows);
        pool = xmpoolc(4096, 4096, 0);
        dispvars = description_list({{"BUCKET", "N"}, {"PL", "N"}});
        desk = description_list({{"desk", "C"}});
        none = description_list({});
        // The host keeps process-wide pools from the first use of some services (logging of
        // errors among them): one warm-up run, so that the leak count sees only the graph's pools.
        rskgraf* graph = nullptr;
        rskgint(pool, &graph);
        open(graph);
        rskgupd(pool, 0, graph, "BYGROUP", 7, 4, 0, nullptr);
        rskgupd(pool, 0, graph, "NOSUCH", 6, 0, 0, nullptr);
        rskgtrm(pool, graph);
        pools_before = qor_pools_live() - 1;   // this test's list pool goes first at the end
    }
    void TearDown() override {
        for (qor_list* l : {dispvars, desk, none}) sldel(l, 0);
        xmpoold(pool);
        GraphTest::TearDown();
    }
    // Opens the curve with desk as a cross-class (or BY) variable.
    int open(rskgraf* graph, bool desk_is_cross_class = true) {
        graph_selection member{};
        member.length = 7;
        std::memcpy(member.text, "plcurve", 7);
        graph_label label{};
        return rskgopn(pool, 1, graph, "GTEST   ", &member, &label, dispvars,
                       desk_is_cross_class ? desk : none, desk_is_cross_class ? none : desk,
                       RSKG_PLCURVE, "EUR     ");
    }
    // The text of a graph message as the table holds it.
    static std::string message_text(int id) {
        char text[256];
        int length = xpmstr(text, sizeof text, kGraphMessageTable, id);
        return std::string(text, length);
    }
    static int current_group(rskgraf* graph) {
        int group = 0;
        double* cols[1] = {};
        EXPECT_EQ(zbynavg(graph->navigators[graph->active_nav], nullptr, &group, 1, cols, 0, nullptr), BYNAV_OK);
        return group;
    }
    static std::string item(qor_list* list, const char* name) {
        std::string_view value;
        return slgnc(list, name, &value) == 0 ? std::string(value) : "<absent>";
    }

    qor_pool* pool = nullptr;
    qor_list* dispvars = nullptr;
    qor_list* desk = nullptr;
    qor_list* none = nullptr;
};

}  // namespace

TEST_F(GraphEngine, OpensOnTheTotalAndFillsTheScaledCurve) {
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    ASSERT_EQ(open(graph), RSKG_OK);
    EXPECT_EQ(current_group(graph), 3);   // the total of the desks
    EXPECT_EQ(item(graph->main_list, "MEMNAME"), "plcurve");
    EXPECT_EQ(item(graph->main_list, "FRAME"), "PLC");
    EXPECT_EQ(item(graph->display, "BYLINE"), " ");   // the total is left out of the BY line
    EXPECT_EQ(graph->scale, 1000);
    ASSERT_EQ(slcnt(graph->coords), 3);
    const double scaled[] = {0.8, 0, -1.7};
    for (int row = 1; row <= 3; ++row) {
        qor_list* r = nullptr;
        ASSERT_EQ(slitml(graph->coords, row, &r), 0);
        double value = 0;
        slgnd(r, "SCALED", &value);
        EXPECT_NEAR(value, scaled[row - 1], 1e-12);
    }
    EXPECT_NE(item(graph->display, "TITLE1").find("(thousands EUR)"), std::string::npos);
    qor_list* values = nullptr;
    qor_list* about = nullptr;
    ASSERT_EQ(slgnl(graph->byinfo, "DESK", &about), 0);
    ASSERT_EQ(slgnl(about, "VALUES", &values), 0);
    EXPECT_EQ(slcnt(values), 3);
    EXPECT_EQ(slcnt(graph->bygrpinfo), 3);
    rskgtrm(pool, graph);
}

TEST_F(GraphEngine, NavigatesByActionNames) {
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    ASSERT_EQ(open(graph), RSKG_OK);
    char text[256];
    graph_message message{sizeof text, 0, text};
    struct step {
        const char* action;
        int variable;
        int code;
        int group;        // the group shown afterwards
        int reply;        // message number expected in the reply, 0 none
    };
    const step steps[] = {
        {"BYFIRST", 0, RSKG_OK, 1, 0},   {"BYNEXT", 0, RSKG_OK, 2, 0},
        {" byNext ", 0, RSKG_OK, 3, 0},
        {"BYNEXT", 0, RSKG_FAILED_REPLY, 3, 7020},   // from the last group: the end is reached
        {"BYPREV", 0, RSKG_OK, 2, 0},    {"BYPREV", 0, RSKG_OK, 1, 0},
        {"BYPREV", 0, RSKG_FAILED_REPLY, 1, 7020},   // and from the first
        {"BYLAST", 0, RSKG_OK, 3, 0},
        {"BYGROUP", 2, RSKG_OK, 2, 0},   {"BYGROUP", 4, RSKG_NO_GROUP, 2, 7064},
        {"SELNEXT", 1, RSKG_NOT_OPEN, 2, 7057},   // B is the last desk value
        {"SELFIRST", 0, RSKG_NOT_OPEN, 2, 7042},  // no variable 0
        {"SELPREV", 1, RSKG_OK, 1, 7052},
        {"SELPREV", 1, RSKG_NOT_OPEN, 1, 7051},   // A is the first desk value: "+" sorts first
        {"SELFIRST", 1, RSKG_NOT_OPEN, 1, 7051},  // but is no step of the selector
        {"BYTOTAL", 0, RSKG_OK, 3, 0},
        {"NOSUCH", 0, RSKG_NOT_OPEN, 3, 7040},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.action);
        message.length = 0;
        EXPECT_EQ(rskgupd(pool, 0, graph, s.action, static_cast<int>(std::strlen(s.action)),
                          s.variable, 1, &message), s.code);
        EXPECT_EQ(current_group(graph), s.group);
        if (s.reply != 0) {
            const std::string expected = message_text(s.reply);
            EXPECT_EQ(std::string(text, message.length), expected);
        }
    }
    // After a move the BY line names the desk reached.
    ASSERT_EQ(rskgupd(pool, 0, graph, "BYFIRST", 7, 0, 0, &message), RSKG_OK);
    EXPECT_EQ(item(graph->display, "BYLINE"), "DESK=\"A\"");   // as the data set names it
    qor_list* entry = nullptr;
    ASSERT_EQ(slgnl(graph->bygroup, "DESK", &entry), 0);
    EXPECT_EQ(item(entry, "VALUE"), "A");
    rskgtrm(pool, graph);
}

// SELRESET without a variable names no selector to reset: refused as SELFIRST without one is, and
// the graph stays where it was, every navigator still answering the moves that follow.
TEST_F(GraphEngine, SelectionResetWithoutAVariableIsRefusedAndKeepsTheGraphUsable) {
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    ASSERT_EQ(open(graph), RSKG_OK);
    char text[256];
    graph_message message{sizeof text, 0, text};
    ASSERT_EQ(rskgupd(pool, 0, graph, "BYFIRST", 7, 0, 0, &message), RSKG_OK);
    ASSERT_EQ(rskgupd(pool, 0, graph, "SELNEXT", 7, 1, 1, &message), RSKG_OK);
    ASSERT_EQ(current_group(graph), 2);
    message.length = 0;
    EXPECT_EQ(rskgupd(pool, 0, graph, "SELRESET", 8, 0, 1, &message), RSKG_NOT_OPEN);
    const std::string expected = message_text(7042);
    EXPECT_EQ(std::string(text, message.length), expected);
    EXPECT_EQ(current_group(graph), 2);
    EXPECT_EQ(rskgupd(pool, 0, graph, "BYNEXT", 6, 0, 0, &message), RSKG_OK);
    EXPECT_EQ(current_group(graph), 3);
    rskgtrm(pool, graph);
}

// SELSET to a value number beyond the variable's values (or below the first) is refused with
// 7041, and the graph stays usable; a number within them moves there.
TEST_F(GraphEngine, SelectionSetOutsideTheValuesIsRefusedAndKeepsTheGraphUsable) {
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    ASSERT_EQ(open(graph), RSKG_OK);
    char text[256];
    graph_message message{sizeof text, 0, text};
    ASSERT_EQ(rskgupd(pool, 0, graph, "BYFIRST", 7, 0, 0, &message), RSKG_OK);
    const std::string expected = message_text(7041);
    for (int value : {0, 4, 99, -3}) {
        SCOPED_TRACE(value);
        message.length = 0;
        EXPECT_EQ(rskgupd(pool, 0, graph, "SELSET", 6, 1, value, &message), RSKG_NOT_OPEN);
        EXPECT_EQ(std::string(text, message.length), expected);
        EXPECT_EQ(current_group(graph), 1);
    }
    EXPECT_EQ(rskgupd(pool, 0, graph, "SELSET", 6, 1, 3, &message), RSKG_OK);   // desk B
    EXPECT_EQ(current_group(graph), 2);
    EXPECT_EQ(rskgupd(pool, 0, graph, "BYPREV", 6, 0, 0, &message), RSKG_OK);
    EXPECT_EQ(current_group(graph), 1);
    rskgtrm(pool, graph);
}

TEST_F(GraphEngine, TotalNeedsCrossClassVariables) {
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    ASSERT_EQ(open(graph, false), RSKG_OK);
    EXPECT_EQ(current_group(graph), 1);   // without cross-class variables the open stays first
    EXPECT_EQ(rskgupd(pool, 0, graph, "BYTOTAL", 7, 0, 0, nullptr), RSKG_NOT_OPEN);
    rskgtrm(pool, graph);
}

TEST_F(GraphEngine, ReopeningClosesWhatWasOpenAndFailuresLeaveNothingBehind) {
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    size_t pools = qor_pools_live();
    ASSERT_EQ(open(graph), RSKG_OK);
    ASSERT_EQ(open(graph), RSKG_OK);   // the first open's navigator is closed, not overwritten
    EXPECT_EQ(slcnt(graph->main_list), 12 + 3);
    EXPECT_EQ(qor_pools_live(), pools + 1);
    rskgcls(pool, graph);
    ASSERT_EQ(open(graph), RSKG_OK);   // a closed object is filled again
    rskgtrm(pool, graph);
    EXPECT_EQ(qor_pools_live(), pools);

    int failures = 0;
    for (long n = 1; n < 2000; ++n) {
        graph = nullptr;
        ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
        qor_pool_fail_nth(n);
        int rc = open(graph);
        long left = qor_pool_fail_nth(0);
        rskgtrm(pool, graph);
        EXPECT_EQ(qor_pools_live(), pools) << n;
        if (left > 0) {
            EXPECT_EQ(rc, RSKG_OK);
            break;
        }
        ++failures;
        EXPECT_NE(rc, RSKG_OK) << n;
    }
    EXPECT_GT(failures, 10);
}

TEST_F(GraphEngine, ChosenValuesWithoutAGroupLeaveTheGraphWhereItWas) {
    // Desk A holds bucket 1 only and desk B bucket 2 only: A with bucket 2 is no group.
    write("mix", {{"A", 1, 10, 0}, {"B", 2, 20, 0}});
    qor_list* display = description_list({{"PL", "N"}, {"VALUE", "N"}});
    qor_list* bucket = description_list({{"BUCKET", "N"}});
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    member.length = 3;
    std::memcpy(member.text, "mix", 3);
    ASSERT_EQ(rskgopn(pool, 1, graph, "GTEST   ", &member, nullptr, display, desk, bucket,
                      RSKG_PLCURVE, "EUR     "), RSKG_OK);
    qor_list* chosen = nullptr;
    ASSERT_EQ(slgnl(graph->ccselect, "DESK", &chosen), 0);
    slsni(chosen, "VALNO", 1);
    ASSERT_EQ(slgnl(graph->byselect, "BUCKET", &chosen), 0);
    slsni(chosen, "VALNO", 2);
    char text[256];
    graph_message message{sizeof text, 0, text};
    EXPECT_EQ(rskgupd(pool, 0, graph, "BYSET", 5, 0, 0, &message), RSKG_FAILED_REPLY);
    const std::string expected = message_text(7020);
    EXPECT_EQ(std::string(text, message.length), expected);
    EXPECT_EQ(current_group(graph), 1);   // still on A, and the navigator still answers
    // A value number past the values is refused before anything moves.
    slsni(chosen, "VALNO", 3);
    EXPECT_EQ(rskgupd(pool, 0, graph, "BYSET", 5, 0, 0, &message), RSKG_NOTHING);
    EXPECT_EQ(rskgupd(pool, 0, graph, "BYNEXT", 6, 0, 0, &message), RSKG_OK);
    EXPECT_EQ(current_group(graph), 2);
    rskgtrm(pool, graph);
    sldel(display, 0);
    sldel(bucket, 0);
}

TEST_F(GraphEngine, SurfaceGridAndCurveWithoutValues) {
    // A 3 x 4 surface sorted by its first factor: NXVALS 3, NZVALS 4, row names two wide.
    std::vector<graph_row> grid;
    for (int x = 1; x <= 3; ++x)
        for (int z = 1; z <= 4; ++z) grid.push_back({"A", x * 0.1, static_cast<double>(z), x * 1e6 + z});
    write("plsurf", grid);
    qor_list* surface_vars = description_list({{"BUCKET", "N"}, {"PL", "N"}, {"VALUE", "N"}});
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    member.length = 6;
    std::memcpy(member.text, "plsurf", 6);
    ASSERT_EQ(rskgopn(pool, 1, graph, "GTEST   ", &member, nullptr, surface_vars, desk, none,
                      RSKG_PLSURF, "EUR     "), RSKG_OK);
    EXPECT_EQ(graph->nxvals, 3);
    EXPECT_EQ(graph->nzvals, 4);
    int32_t nx = 0;
    slgni(graph->display, "NXVALS", &nx);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(graph->scale, 1e6);
    ASSERT_EQ(slcnt(graph->coords), 12);
    std::string_view name;
    slni(graph->coords, 1, &name);
    EXPECT_EQ(name, " 1");
    qor_list* last = nullptr;
    ASSERT_EQ(slitml(graph->coords, 12, &last), 0);
    double scaled = 0;
    slgnd(last, "SCALED", &scaled);
    EXPECT_NEAR(scaled, 3.000004, 1e-12);

    // A curve whose P/L is missing everywhere still opens: rows with missing SCALED values.
    const double m = qor::missing();
    write("nopl", {{"A", -0.1, m, 0}, {"A", 0.1, m, 0}});
    member.length = 4;
    std::memcpy(member.text, "nopl", 4);
    ASSERT_EQ(rskgopn(pool, 1, graph, "GTEST   ", &member, nullptr, dispvars, desk, none,
                      RSKG_PLCURVE, "EUR     "), RSKG_OK);
    ASSERT_EQ(slcnt(graph->coords), 2);
    ASSERT_EQ(slitml(graph->coords, 1, &last), 0);
    slgnd(last, "SCALED", &scaled);
    EXPECT_TRUE(qor::is_missing(scaled));
    EXPECT_NE(item(graph->display, "TITLE1"), "<absent>");
    rskgtrm(pool, graph);
    sldel(surface_vars, 0);
}

TEST_F(GraphEngine, DensityPeaksAtTheShownHeightWithLimitsFromTheStatistics) {
    const double m = qor::missing();
    write_columns("simdens", {{"DESK", QOR_VAR_CHARACTER, 8, {}, {"A", "A", "A", "A", "B", "B"}},
                              {"PROFIT", QOR_VAR_NUMERIC, 8, {-2e6, 0, 1e6, 5e5, -1, 1}, {}},
                              {"PLPCT", QOR_VAR_NUMERIC, 8, {0, 0, 0, 0, 0, 0}, {}},
                              {"PDF", QOR_VAR_NUMERIC, 8, {0.5, 2.5, -0.1, m, 1, 1}, {}},
                              {"CDF", QOR_VAR_NUMERIC, 8, {0.1, 0.5, 0.9, 1, 0, 1}, {}}});
    write_columns("simstat", {{"DESK", QOR_VAR_CHARACTER, 8, {}, {"A", "B"}},
                              {"SIMULATIONPART", QOR_VAR_CHARACTER, 8, {}, {"P/L", "P/L"}},
                              {"VAR", QOR_VAR_NUMERIC, 8, {1.5e6, 2}, {}},
                              {"VAR_L", QOR_VAR_NUMERIC, 8, {1.2e6, 1}, {}},
                              {"VAR_U", QOR_VAR_NUMERIC, 8, {1.8e6, 3}, {}},
                              {"SIMULATIONPARTLABEL", QOR_VAR_CHARACTER, 16, {}, {"Profit and loss", "Profit and loss"}}});
    qor_list* members = nullptr;
    slnewl(&members, nullptr, 84);
    qor_list* dens = description_list({{"PROFIT", "N"}, {"PLPCT", "N"}, {"PDF", "N"}, {"CDF", "N"}});
    qor_list* stat = description_list({{"SIMULATIONPART", "C"}, {"VAR", "N"}, {"VAR_L", "N"}, {"VAR_U", "N"},
                                       {"SIMULATIONPARTLABEL", "C"}});
    qor_list* rfim = description_list({{"RI", "N"}, {"NAME", "C"}});
    slinsl(members, slid(dens), QOR_SL_APPEND, "SIMDENS");
    slinsl(members, slid(stat), QOR_SL_APPEND, "SIMSTAT");
    slinsl(members, slid(rfim), QOR_SL_APPEND, "SIMRFIM");
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    member.length = 7;
    std::memcpy(member.text, "simdens", 7);
    ASSERT_EQ(rskgopn(pool, 1, graph, "GTEST   ", &member, nullptr, members, none, desk,
                      RSKG_SIMDENS, "USD     "), RSKG_OK);
    EXPECT_NE(graph->navigators[1], nullptr);
    EXPECT_EQ(graph->navigators[2], nullptr);   // no SIMRFIM member: left out, the open goes on
    EXPECT_EQ(item(graph->main_list, "FRAME"), "PDF");
    EXPECT_EQ(graph->scale, 1e6);
    ASSERT_EQ(slcnt(graph->coords), 4);
    const double shown[] = {0.5 * 0.388, 0.97, 0, m};
    const double scaled[] = {-2, 0, 1, 0.5};
    for (int row = 1; row <= 4; ++row) {
        qor_list* r = nullptr;
        ASSERT_EQ(slitml(graph->coords, row, &r), 0);
        double pdf = 0, x = 0;
        slgnd(r, "PDF", &pdf);
        slgnd(r, "SCALED", &x);
        if (qor::is_missing(shown[row - 1])) EXPECT_TRUE(qor::is_missing(pdf));
        else EXPECT_NEAR(pdf, shown[row - 1], 1e-12) << row;
        EXPECT_NEAR(x, scaled[row - 1], 1e-12);
    }
    double ar = 0, ar_l = 0;
    slgnd(graph->limits, "AR", &ar);
    slgnd(graph->limits, "AR_L", &ar_l);
    EXPECT_NEAR(ar, -1.5, 1e-12);   // a P/L distribution shows its value at risk as a loss
    EXPECT_NEAR(ar_l, -1.2, 1e-12);
    EXPECT_EQ(slcnt(graph->stats), 3);
    EXPECT_EQ(item(graph->display, "DISTTYPE"), "VAR");
    EXPECT_EQ(item(graph->display, "XVAR1"), "PROFIT");
    EXPECT_EQ(item(graph->display, "BYLINE"), "DESK=\"A\"");
    // The statistics follow the density to desk B.
    ASSERT_EQ(rskgupd(pool, 0, graph, "BYNEXT", 6, 0, 0, nullptr), RSKG_OK);
    slgnd(graph->limits, "AR", &ar);
    EXPECT_NEAR(ar, -2, 1e-12);
    rskgtrm(pool, graph);
    sldel(members, 0);
}

TEST_F(GraphEngine, SimulationOverTimeReadsTheStatisticsOfThePartShown) {
    write_columns("simstat", {{"DESK", QOR_VAR_CHARACTER, 8, {}, {"A", "A", "A"}},
                              {"SIMULATIONPART", QOR_VAR_CHARACTER, 8, {}, {"P/L", "Return", "p/l"}},
                              {"RESULTNAME", QOR_VAR_CHARACTER, 8, {}, {"R1", "R1", "R1"}},
                              {"VAR", QOR_VAR_NUMERIC, 8, {1e6, 0.05, 2e6}, {}},
                              {"VAR_L", QOR_VAR_NUMERIC, 8, {0.9e6, 0.04, 1.9e6}, {}},
                              {"VAR_U", QOR_VAR_NUMERIC, 8, {1.1e6, 0.06, 2.1e6}, {}},
                              {"SIMULATIONPARTLABEL", QOR_VAR_CHARACTER, 16, {}, {"Profit and loss", "Return", "Profit and loss"}}});
    qor_list* members = nullptr;
    slnewl(&members, nullptr, 84);
    qor_list* stat = description_list({{"SIMULATIONPART", "C"}, {"RESULTNAME", "C"}, {"VAR", "N"}, {"VAR_L", "N"},
                                       {"VAR_U", "N"}, {"SIMULATIONPARTLABEL", "C"}});
    slinsl(members, slid(stat), QOR_SL_APPEND, "SIMSTAT");
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    member.length = 7;
    std::memcpy(member.text, "simtime", 7);
    ASSERT_EQ(rskgopn(pool, 1, graph, "GTEST   ", &member, nullptr, members, none, desk,
                      RSKG_SIMTIME, "USD     "), RSKG_OK);
    EXPECT_EQ(item(graph->main_list, "MEMNAME"), "simtime");   // shown as asked, read from SIMSTAT
    EXPECT_EQ(item(graph->main_list, "FRAME"), "SIM");
    EXPECT_EQ(item(graph->display, "SIMPART"), "P/L");   // the first observation's part
    EXPECT_EQ(graph->scale, 1e6);
    ASSERT_EQ(slcnt(graph->coords), 2);   // "P/L" and "p/l": the part is compared without case
    ASSERT_EQ(slcnt(graph->stats), 3);
    qor_list* row = nullptr;
    ASSERT_EQ(slitml(graph->stats, 1, &row), 0);
    double estimate = 0;
    slgnd(row, "Estimate2", &estimate);
    EXPECT_EQ(estimate, 2e6);   // estimates unscaled
    ASSERT_EQ(slitml(graph->coords, 2, &row), 0);
    slgnd(row, "VAR", &estimate);
    EXPECT_NEAR(estimate, 2, 1e-12);   // paths scaled
    slsnc(graph->display, "SIMPART", "Return");
    ASSERT_EQ(rskgupd(pool, 0, graph, "BYFIRST", 7, 0, 0, nullptr), RSKG_OK);
    EXPECT_EQ(slcnt(graph->coords), 1);
    EXPECT_EQ(graph->distlabel_length, 6);
    rskgtrm(pool, graph);
    sldel(members, 0);
}

TEST(SimulationPseudo, SelectorTextsOfSimulationParts) {
    struct pseudo_case {
        const char* simulation_case;
        const char* part;
        const char* result;
        const char* text;
    };
    const pseudo_case cases[] = {
        {"", "P/L", "R1_VaR:total", "7. VaR"},
        {"0", "P/L", "R1_VaR", "7. VaR: P/L"},
        {"2", "P/L", "R1_VaR", "7. VaR: (2) P/L"},
        {"2", "P/L", "R1", "7. : (2) P/L"},          // a name of three characters or less leaves nothing
        {"2", "P/L", "R1_:x", "7. :x: (2) P/L"},     // a colon that starts the rest stays
    };
    for (const pseudo_case& c : cases) {
        char buffer[64];
        int length = simtime_pseudo("7", 1, c.simulation_case, static_cast<int>(std::strlen(c.simulation_case)), c.part,
                                    static_cast<int>(std::strlen(c.part)), c.result,
                                    static_cast<int>(std::strlen(c.result)), sizeof buffer, buffer);
        EXPECT_EQ(std::string(buffer, length), c.text) << c.result;
    }
    char small[6];
    EXPECT_EQ(simtime_pseudo("7", 1, "2", 1, "P/L", 3, "R1_VaR", 6, sizeof small, small), 5);   // held to the room
}

TEST_F(GraphEngine, PseudoMapNamesEachAnalysisPart) {
    std::vector<std::string> analyses, parts, results;
    std::vector<double> values;
    for (int a = 1; a <= 12; ++a) {
        for (const char* part : {"P/L", "Return", "P/L"}) {
            analyses.push_back(std::to_string(a));
            parts.push_back(part);
            results.push_back("R1_VaR");
            values.push_back(a * 1000.0);
        }
    }
    write_columns("simstat", {{"ANALYSISNUMBER", QOR_VAR_CHARACTER, 4, {}, analyses},
                              {"SIMULATIONPART", QOR_VAR_CHARACTER, 8, {}, parts},
                              {"RESULTNAME", QOR_VAR_CHARACTER, 12, {}, results},
                              {"VAR", QOR_VAR_NUMERIC, 8, values, {}},
                              {"SIMULATIONPARTLABEL", QOR_VAR_CHARACTER, 8, {}, parts}});
    qor_list* members = nullptr;
    slnewl(&members, nullptr, 84);
    qor_list* stat = description_list({{"SIMULATIONPART", "C"}, {"RESULTNAME", "C"}, {"VAR", "N"},
                                       {"SIMULATIONPARTLABEL", "C"}});
    slinsl(members, slid(stat), QOR_SL_APPEND, "SIMSTAT");
    qor_list* by = description_list({{"ANALYSISNUMBER", "C"}});
    rskgraf* graph = nullptr;
    ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
    graph_selection member{};
    member.length = 7;
    std::memcpy(member.text, "SIMTIME", 7);
    ASSERT_EQ(rskgopn(pool, 1, graph, "GTEST   ", &member, nullptr, members, none, by, RSKG_SIMTIME,
                      "USD     "), RSKG_OK);
    ASSERT_EQ(slcnt(graph->pseudomap), 24);   // two parts in each of 12 analyses
    std::string_view name;
    slni(graph->pseudomap, 1, &name);
    EXPECT_EQ(name, " 1");
    qor_list* entry = nullptr;
    ASSERT_EQ(slitml(graph->pseudomap, 24, &entry), 0);
    EXPECT_EQ(item(entry, "PSEUDOVALUE"), "12. VaR");
    EXPECT_EQ(item(entry, "SIMULATIONPART"), "Return");
    EXPECT_EQ(current_group(graph), 1);   // the display starts on the first group again
    rskgtrm(pool, graph);
    sldel(members, 0);
    sldel(by, 0);
}

// Memory running out anywhere in an open, a move with its fill and the display frame's drawing:
// each step fails with its code (and 7019 in the log), never crashes, and once the graph is
// destroyed every list and every navigator's pool is gone.
TEST_F(GraphEngine, MemoryFailingAnywhereInOpenFillAndDrawLeavesNothingBehind) {
    register_graph_frames();
    const size_t lists_before = qor_list_live_count();
    long failures = 0;
    for (long nth = 1; nth < 5000; ++nth) {
        SCOPED_TRACE(nth);
        rskgraf* graph = nullptr;
        qor_pool_fail_nth(nth);
        int made = rskgint(pool, &graph);
        int opened = made == RSKG_OK ? open(graph) : made;
        int moved = opened == RSKG_OK ? rskgupd(pool, 0, graph, "BYGROUP", 7, 1, 0, nullptr) : opened;
        int drawn = moved == RSKG_OK ? rskgdpy(pool, 0, graph) : moved;
        const bool fired = qor_pool_fail_nth(0) == 0;
        if (drawn == RSKG_OK) {
            std::string_view svg;
            EXPECT_EQ(slgnc(graph->display, "SVG", &svg), 0);
            EXPECT_NE(svg.find("</svg>"), std::string_view::npos);
        } else {
            ++failures;
        }
        rskgtrm(pool, graph);
        EXPECT_EQ(qor_list_live_count(), lists_before);
        EXPECT_EQ(qor_pools_live(), pools_before + 1);   // this test's list pool
        if (!fired) break;   // the whole path ran without reaching the failing allocation
    }
    EXPECT_GT(failures, 0);
}
