// Call frames for code outside procedure steps: the frame's step is current only inside a call,
// an xexit inside the call ends only the call (with its code, at least 1), a call that runs out of
// memory answers 12, the frame keeps its module contexts from call to call, and a call answers
// for what it did by the rule a step's end code keeps (its error lines, positions left unvalued).
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "host/anchor.h"
#include "host/kernel.h"
#include "host/print.h"
#include "host/service_frame.h"
#include "host/step_codes.h"
#include "runtime/core/print_internal.h"

namespace {

int key;   // a module context key

TEST(ServiceFrame, ExitsAndFaultsEndOnlyTheCall) {
    qor_print_set_log_file("/dev/null");
    qor_service_frame* frame = qor_service_frame_create("TEST");
    ASSERT_NE(frame, nullptr);
    qor_step* outside = qor_current_task()->step;
    struct Case {
        int (*body)(void*);
        int answer;
    } cases[] = {
        {[](void*) -> int { return 0; }, 0},
        {[](void*) -> int { return 7; }, 7},
        {[](void*) -> int { xexit(1016); }, 1016},
        {[](void*) -> int { xexit(0); }, 1},
        {[](void*) -> int { throw std::bad_alloc(); }, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qor_service_frame_call(frame, c.body, nullptr), c.answer);
        EXPECT_EQ(qor_current_task()->step, outside);
    }
    qor_service_frame_destroy(frame);
    EXPECT_EQ(qor_current_task()->step, outside);
}

TEST(ServiceFrame, TheFramesStepIsCurrentInsideACallAndKeepsItsContexts) {
    qor_service_frame* frame = qor_service_frame_create("TEST");
    ASSERT_NE(frame, nullptr);
    static int value = 42;
    auto store = [](void*) -> int { return qor_step_set_context(&key, &value); };
    auto fetch = [](void* out) -> int {
        *static_cast<void**>(out) = qor_step_context(&key);
        return qor_current_task()->step != nullptr ? 0 : 1;
    };
    EXPECT_EQ(qor_service_frame_call(frame, store, nullptr), 0);
    EXPECT_EQ(qor_step_context(&key), nullptr);   // outside the call
    void* seen = nullptr;
    EXPECT_EQ(qor_service_frame_call(frame, fetch, &seen), 0);
    EXPECT_EQ(seen, &value);
    // The context is not the frame's to free: it is cleared before the frame ends.
    EXPECT_EQ(qor_service_frame_call(frame, [](void*) -> int { return qor_step_set_context(&key, nullptr); }, nullptr), 0);
    qor_service_frame_destroy(frame);
}

// What a call answers for, by what it has done so far.
struct Answer {
    int code = -1;
    std::string said;
};

int take_answer(void* out) {
    const char* said = nullptr;
    auto* a = static_cast<Answer*>(out);
    a->code = qor_step_code(&said);
    a->said = said;
    return 0;
}

// What a call answers for starts afresh with each call: an error line it wrote gives code 1 and
// the line's words, positions it left without a value give 1 and the message that counted them.
TEST(ServiceFrame, ACallAnswersForItsOwnErrorLinesAndUnvaluedPositions) {
    qor_print_set_log_file("/dev/null");
    qor_service_frame* frame = qor_service_frame_create("TEST");
    ASSERT_NE(frame, nullptr);
    auto logs = [](void* out) -> int {
        xpslog("%1zMarket data cur are read in place of gone.");
        xpslog("%1zA second error.");
        return take_answer(out);
    };
    auto leaves = [](void* out) -> int {
        xpslog("%1zAn error first.");
        qor_step_left_unvalued(2, "2 of 3 positions got no value.");
        return take_answer(out);
    };
    Answer a;
    EXPECT_EQ(qor_service_frame_call(frame, logs, &a), 0);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.said, "Market data cur are read in place of gone.");
    EXPECT_EQ(qor_service_frame_call(frame, take_answer, &a), 0);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.said, "");
    EXPECT_EQ(qor_service_frame_call(frame, leaves, &a), 0);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.said, "2 of 3 positions got no value.");
    qor_service_frame_destroy(frame);
}

}  // namespace
