// The object model's kernel services: task locks with owner and depth (a nested release keeps
// the outer hold, another task waits or is refused under a wait limit), the counting allocator
// that fails its n-th request, and the call trace's directives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/om.h"

namespace {

// A second take by the holding thread is nested and raises the depth, and the lock is only free
// again once every hold is released.
TEST(TaskLock, NestedReleaseKeepsTheOuterHoldAndAnotherTaskWaitsForTheLast) {
    qor_task_lock lock;
    wtsini(&lock);
    ASSERT_EQ(vtsgt(&lock, 3), QOR_LOCK_TAKEN);
    ASSERT_EQ(vtsgt(&lock, 3), QOR_LOCK_NESTED);
    vtsfr(&lock);
    EXPECT_EQ(qor_om_lock_depth(&lock), 1);

    std::atomic<bool> other_has_it{false};
    std::thread other([&] {
        EXPECT_EQ(vtsgt(&lock, 3), QOR_LOCK_TAKEN);
        other_has_it = true;
        vtsfr(&lock);
    });
    // The 30 ms sleep gives the other thread time to reach vtsgt and block; the check after it
    // depends on that timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(other_has_it.load());   // the outer hold still keeps it out
    vtsfr(&lock);
    other.join();
    EXPECT_TRUE(other_has_it.load());
    EXPECT_EQ(qor_om_lock_depth(&lock), 0);
}

TEST(TaskLock, AWaitLimitRefusesAndAReleaseByAnotherTaskIsIgnored) {
    qor_task_lock lock;
    wtsini(&lock);
    ASSERT_EQ(vtsgt(&lock, 3), QOR_LOCK_TAKEN);
    // A wait limit of 0 makes a take of a held lock answer BUSY at once; -1 is set back before the
    // test ends, because the limit is shared by all tests.
    qor_om_set_lock_wait_ms(0);
    std::thread other([&] {
        EXPECT_EQ(vtsgt(&lock, 3), QOR_LOCK_BUSY);
        vtsfr(&lock);   // not its lock: nothing happens
    });
    other.join();
    qor_om_set_lock_wait_ms(-1);
    EXPECT_EQ(qor_om_lock_depth(&lock), 1);
    vtsfr(&lock);
    qor_task_lock never_initialised;
    EXPECT_EQ(vtsgt(&never_initialised, 3), QOR_LOCK_NOT_READY);
}

// plain is an ordinary long, so it reaches 4 × 20000 = 80000 only if the lock keeps every
// increment from overlapping another.
TEST(TaskLock, CountsStayExactUnderContention) {
    qor_task_lock lock;
    wtsini(&lock);
    long plain = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                vtsgt(&lock, 3);
                ++plain;
                vtsfr(&lock);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(plain, 80000);
}

TEST(Allocator, FailsExactlyTheNthRequestAndCountsLiveBlocks) {
    qor_om_allocator a;
    qor_om_allocator_init(&a);
    // The second request fails while the third succeeds, so only the n-th request is refused, not
    // every request from then on.
    qor_om_allocator_fail_nth(&a, 2);
    void* first = a.allocate(&a, 16, 2);
    void* second = a.allocate(&a, 16, 2);
    void* third = a.allocate(&a, 16, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    // Reads the last of the 16 bytes of the first block, which must be zero.
    EXPECT_EQ(static_cast<unsigned char*>(first)[15], 0);
    // The failed request is not counted, so two blocks are live.
    EXPECT_EQ(a.live_blocks.load(), 2);
    a.release(&a, first, 16, 0);
    a.release(&a, third, 16, 0);
    EXPECT_EQ(a.live_blocks.load(), 0);
}

TEST(TaskHolder, IsPerTaskAndRefusalFlagIsPerTask) {
    void* scratch = nullptr;
    int value = 0;
    // vtrcset returns the previous holder, which is put back at the end of the test.
    void* before = vtrcset(qor_om_task_identity(), &value, &scratch);
    EXPECT_EQ(qor_om_task_holder(), &value);
    // The flag is set to 1 by this thread after the other one has started, and the other thread
    // must still see 0 whichever runs first.
    std::thread other([] {
        EXPECT_EQ(qor_om_task_holder(), nullptr);
        EXPECT_EQ(*qor_om_task_refusal_flag(), 0);
    });
    *qor_om_task_refusal_flag() = 1;
    other.join();
    *qor_om_task_refusal_flag() = 0;
    vtrcset(qor_om_task_identity(), before, &scratch);
    std::atomic<int32_t> word{5};
    // qkAtomicAdd answers the new value: 5 plus -1 is 4.
    EXPECT_EQ(qkAtomicAdd(&word, -1), 4);
}

void collect(const char* line, void* closure) { static_cast<std::vector<std::string>*>(closure)->push_back(line); }

TEST(CallTrace, DirectivesPrintPointersIntegersAndCountedTexts) {
    std::vector<std::string> lines;
    qor_om_set_trace_writer(collect, &lines);
    const char reply[] = {'<', 'L', '/', '>', 'X'};   // no NUL: only the counted bytes print
    // %.*Ws prints only the 4 counted bytes, so "<L/>" appears and the trailing X does not.
    voiTracePLXCtxt(nullptr, U"A %d B=%Ws C=%.*Ws %% %p", -1, "desk", 4, reply, nullptr);
    qor_om_set_trace_writer(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // Only the first 25 characters are compared: "A -1 B=desk C=<L/> % " and the start of the null
    // pointer's text, which is all the check relies on.
    EXPECT_EQ(lines[0].substr(0, 25), "A -1 B=desk C=<L/> % (nil");
}

}  // namespace
