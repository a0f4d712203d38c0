// The graph's display frames: the parameter list each start hands the host's frame tasks, the
// display identifier left in the graph's list, the yield-curve frame run to its end with its
// answer read back, and a display that does not start reported as a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "component/graphics/graph_engine.h"
#include "host/frames.h"

namespace {

// What the last frame program run was given.
struct seen_frame {
    std::string entry;
    double tabno = 0;
    double bynav = 0;
    int runs = 0;
};
seen_frame g_seen;
std::string g_answer;   // RC_MSG the yield-curve frame answers
bool g_answers = true;   // whether it answers RC at all

int recording_frame(qor_list* parameters, int32_t) {
    std::string_view entry;
    slgnc(parameters, "ENTRY", &entry);
    g_seen.entry = std::string(entry);
    slgnd(parameters, "TABNO", &g_seen.tabno, 0);
    slgnd(parameters, "BYNAV", &g_seen.bynav, 0);
    ++g_seen.runs;
    return 0;
}

int answering_frame(qor_list* parameters, int32_t) {
    if (!g_answers) return 0;
    slsni(parameters, "RC", 4);
    slsnc(parameters, "RC_MSG", g_answer);
    return 0;
}

class GraphFrames : public ::testing::Test {
protected:
    void SetUp() override {
        pool = xmpoolc(4096, 4096, 0);
        for (const char* entry : {"BYDSPPLC", "BYDSPPLS", "BYDSPPDF", "BYDSPSIM", "BYTABCC"})
            qor_frame_register(entry, recording_frame);
        qor_frame_register("YLDCURVE", answering_frame);
        ASSERT_EQ(rskgint(pool, &graph), RSKG_OK);
        g_seen = {};
    }
    void TearDown() override {
        rskgtrm(pool, graph);
        xmpoold(pool);
    }
    qor_pool* pool = nullptr;
    rskgraf* graph = nullptr;
    qor_frame_environment environment{};
};

}  // namespace

TEST_F(GraphFrames, EachDisplayKindStartsItsFrameWithItsTabAndRecordsTheTask) {
    struct start_case {
        int kind, subkind;
        const char* entry;
        double tabno;
    };
    for (const start_case& c : {start_case{1, 0, "BYDSPPLC", 1}, start_case{2, 1, "BYDSPPLS", 2},
                                start_case{3, 2, "BYDSPPDF", 3}, start_case{4, 0, "BYDSPSIM", 1}}) {
        SCOPED_TRACE(c.entry);
        int32_t task = 0;
        ASSERT_EQ(rskgbyg(&environment, 0, 7, graph->main_list, c.kind, c.subkind, &task), RSKG_OK);
        EXPECT_EQ(g_seen.entry, c.entry);
        EXPECT_EQ(g_seen.tabno, c.tabno);
        EXPECT_EQ(g_seen.bynav, slid(graph->main_list));
        EXPECT_NE(task, 0);
        int32_t recorded = 0;
        slgni(graph->main_list, "DISPLAYID", &recorded, 0);
        EXPECT_EQ(recorded, task);
        EXPECT_EQ(fmtskc(task), 1);
        EXPECT_EQ(fmtskb(task), 0);   // ending it frees the parameter list the frame kept
        EXPECT_EQ(fmtskc(task), 0);
    }
}

TEST_F(GraphFrames, AKindWithoutAFrameStartsNothing) {
    int32_t task = -1;
    EXPECT_EQ(rskgbys(&environment, 0, 7, graph->main_list, 1, 5, nullptr, &task), 9999);
    EXPECT_EQ(task, 0);
    EXPECT_EQ(g_seen.runs, 0);
    // The graph actions take that as a failure, not as a display shown.
    graph->display_kind = 5;
    testing::internal::CaptureStdout();
    EXPECT_NE(rskgdpy(pool, 0, graph), RSKG_OK);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(graph->display_task, 0);
}

TEST_F(GraphFrames, DisplayAndSelectorOpenAndEndWithTheGraph) {
    graph->display_kind = 1;
    ASSERT_EQ(rskgdpy(pool, 3, graph), RSKG_OK);
    ASSERT_EQ(rskgslr(pool, 4, graph, 1), RSKG_OK);
    EXPECT_EQ(g_seen.entry, "BYTABCC");
    const int32_t display = graph->display_task, selector = graph->select_task;
    EXPECT_EQ(rskgslt(pool, 0, graph), RSKG_OK);   // the display is handed the selector's caller
    EXPECT_EQ(qor_frame_task_value(display), 4);
    EXPECT_EQ(fmtskc(selector), 0);
    EXPECT_EQ(rskgdpt(pool, 0, graph), RSKG_OK);
    EXPECT_EQ(fmtskc(display), 0);
    // A display left open ends when the graph closes.
    ASSERT_EQ(rskgdpy(pool, 3, graph), RSKG_OK);
    const int32_t again = graph->display_task;
    rskgcls(pool, graph);
    EXPECT_EQ(fmtskc(again), 0);
}

// Opening the display (or the selector) again while it is open ends the task shown before and
// starts one for the graph as it stands: one display task per graph, none left behind.
TEST_F(GraphFrames, ADisplayOpenedAgainReplacesTheOneOpenBefore) {
    graph->display_kind = 1;
    ASSERT_EQ(rskgdpy(pool, 3, graph), RSKG_OK);
    const int32_t first = graph->display_task;
    ASSERT_EQ(rskgdpy(pool, 3, graph), RSKG_OK);
    const int32_t second = graph->display_task;
    EXPECT_NE(second, first);
    EXPECT_EQ(fmtskc(first), 0);
    EXPECT_EQ(fmtskc(second), 1);
    int32_t recorded = 0;
    slgni(graph->main_list, "DISPLAYID", &recorded, 0);
    EXPECT_EQ(recorded, second);
    ASSERT_EQ(rskgslr(pool, 4, graph, 1), RSKG_OK);
    const int32_t first_selector = graph->select_task;
    ASSERT_EQ(rskgslr(pool, 4, graph, 1), RSKG_OK);
    EXPECT_EQ(fmtskc(first_selector), 0);
    EXPECT_EQ(fmtskc(graph->select_task), 1);
    const int32_t selector = graph->select_task;
    EXPECT_EQ(rskgdpt(pool, 0, graph), RSKG_OK);
    EXPECT_EQ(fmtskc(second), 0);
    EXPECT_EQ(fmtskc(selector), 0);
}

TEST_F(GraphFrames, YieldCurveFrameAnswersItsCodeAndAsMuchMessageAsTheBufferHolds) {
    qor_list* curve = nullptr;
    slnewl(&curve, nullptr, 84);
    struct answer_case {
        bool answers;
        std::string message;
        int code;
        std::string copied;
    };
    for (const answer_case& c : {answer_case{true, "Curve too short to draw", 4, "Curve too"},
                                 answer_case{true, "", 4, ""},
                                 answer_case{false, "", -1, ""}}) {   // no answer: a failure, no message
        SCOPED_TRACE(c.message);
        g_answers = c.answers;
        g_answer = c.message;
        char text[9];
        std::memset(text, '#', sizeof text);
        graph_message message{sizeof text, 99, text};
        EXPECT_EQ(rskgycm(&environment, 0, 7, curve, &message), c.code);
        EXPECT_EQ(std::string(text, message.length), c.copied);
    }
    g_answers = true;
    sldel(curve, 0);
}
