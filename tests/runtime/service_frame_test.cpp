// Call frames for code outside procedure steps: the frame's step is current only inside a call,
// an xexit inside the call ends only the call (with its code, at least 1), a call that runs out of
// memory answers 12, and the frame keeps its module contexts from call to call.
#include <gtest/gtest.h>

#include <new>

#include "host/anchor.h"
#include "host/kernel.h"
#include "host/service_frame.h"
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

}  // namespace
