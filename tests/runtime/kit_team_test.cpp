// Worker teams of the host kit: every block of every call runs once, block 0 on the caller and
// the others on whichever thread of the team claims them (a worker its own first); refused workers, memory failures, the caller's floating-point environment, faults
// inside blocks and calls the team must refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel.h"
#include "host/kit.h"
#include "host/pool.h"
#include "runtime/core/kit_internal.h"
#include "tests/support/scratch.h"

namespace {

constexpr int kMaxBlocks = 8;

// What the blocks of the calls did: per block a count and how many of its runs were on the
// caller, each on a line of its own so that blocks never share one.
struct alignas(128) BlockRecord {
    long runs = 0;
    long on_caller = 0;
};

struct Record {
    std::thread::id caller = std::this_thread::get_id();
    BlockRecord blocks[kMaxBlocks];
    // Runs of any block on a thread other than the caller's.
    std::atomic<long> on_workers{0};
    // Block 0 keeps the caller until on_workers exceeds this; -1 lets it go at once. The caller
    // claims no other block before its own is done, so a held call is one a worker takes part in.
    long hold_caller_until_above = -1;
};

void count_block(void* argument, int block) {
    Record& record = *static_cast<Record*>(argument);
    BlockRecord& r = record.blocks[block];
    ++r.runs;
    if (std::this_thread::get_id() == record.caller) ++r.on_caller;
    else record.on_workers.fetch_add(1, std::memory_order_release);
    if (block != 0) return;
    while (record.on_workers.load(std::memory_order_acquire) <= record.hold_caller_until_above)
        std::this_thread::yield();
}

class KitTeam : public ::testing::Test {
protected:
    void SetUp() override {
        kit = qor_runtime_kit();
        live_before = qor_kit_live_handles();
    }
    void TearDown() override {
        qor_kit_refuse_thread_nth(0);
        qor_pool_fail_nth(0);
        EXPECT_EQ(qor_kit_live_handles(), live_before);
    }
    qor_team* make(int blocks) {
        qor_team* team = nullptr;
        EXPECT_EQ(kit->ops->create_team(kit, blocks, &team), 0);
        return team;
    }
    int run(qor_team* team, qor_team_task task, void* argument, int blocks) {
        return kit->ops->run_team(kit, team, task, argument, blocks);
    }
    qor_kit* kit = nullptr;
    size_t live_before = 0;
};

TEST_F(KitTeam, EveryBlockRunsOnceInEachOfManyCallsOfVaryingWidth) {
    qor_team* team = make(kMaxBlocks);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(kit->ops->team_workers(kit, team), kMaxBlocks - 1);
    EXPECT_EQ(qor_kit_live_handles(), live_before + 1);
    Record record;
    long expected[kMaxBlocks] = {};
    constexpr int kCalls = 5000;
    for (int call = 0; call < kCalls; ++call) {
        // Every blocks count from 1 to 8, and now and then a pause long enough for the workers to
        // go to sleep, so both the spinning and the sleeping hand-off are taken. The call after a
        // pause (8 blocks) holds the caller in block 0 until a sleeping worker has woken and run
        // a block: how many blocks the workers take otherwise depends on the machine's load.
        const int blocks = 1 + call % kMaxBlocks;
        const bool after_pause = call % 1000 == 999;
        if (after_pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            record.hold_caller_until_above = record.on_workers.load();
        }
        ASSERT_EQ(run(team, count_block, &record, blocks), 0);
        record.hold_caller_until_above = -1;
        for (int b = 0; b < blocks; ++b) ++expected[b];
        for (int b = 0; b < kMaxBlocks; ++b) ASSERT_EQ(record.blocks[b].runs, expected[b]) << "call " << call << " block " << b;
    }
    // Block 0 is always the caller's; the workers ran at least one block in each held call.
    EXPECT_EQ(record.blocks[0].on_caller, kCalls);
    long on_workers = 0;
    for (int b = 1; b < kMaxBlocks; ++b) on_workers += record.blocks[b].runs - record.blocks[b].on_caller;
    EXPECT_EQ(on_workers, record.on_workers.load());
    EXPECT_GE(on_workers, kCalls / 1000);
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
}

// A call of 4 blocks whose block 2 has no worker (refused), and whose blocks 1 and 3 wait until
// block 2 has run. Whoever claims block 1 or 3 is held there, so the caller takes one of the
// three in every call: it claims 1 or 3 before their worker does, or it is the one thread left
// free to run block 2. It never merely waits for workers that hold up the call.
struct HeldForBlock2 {
    Record record;
    std::atomic<long> block2_runs{0};
    long call = 0;
};

void hold_for_block_2(void* argument, int block) {
    auto* h = static_cast<HeldForBlock2*>(argument);
    count_block(&h->record, block);
    if (block == 2) h->block2_runs.fetch_add(1, std::memory_order_release);
    if (block == 1 || block == 3)
        while (h->block2_runs.load(std::memory_order_acquire) <= h->call) std::this_thread::yield();
}

TEST_F(KitTeam, ABlockNoWorkerHasClaimedIsRunByTheCaller) {
    qor_kit_refuse_thread_nth(2);   // the worker of block 2
    ScratchArea scratch;            // takes the note of the refused worker
    scratch.open("qor_team_");
    qor_team* team = make(4);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(kit->ops->team_workers(kit, team), 2);
    HeldForBlock2 held;
    constexpr int kCalls = 50;
    for (int call = 0; call < kCalls; ++call) {
        // Now and then the workers are asleep when the call comes.
        if (call % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        held.call = call;
        ASSERT_EQ(run(team, hold_for_block_2, &held, 4), 0);
    }
    long stolen = 0;
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(held.record.blocks[b].runs, kCalls) << b;
        if (b > 0) stolen += held.record.blocks[b].on_caller;
    }
    EXPECT_GE(stolen, kCalls);
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
    scratch.close();
}

TEST_F(KitTeam, ARefusedWorkerLeavesItsShareToTheOthersWithOneNote) {
    ScratchArea scratch;
    scratch.open("qor_team_");
    qor_kit_refuse_thread_nth(2);   // the second worker of the team
    qor_team* team = make(4);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(kit->ops->team_workers(kit, team), 2);
    Record record;
    for (int call = 0; call < 1000; ++call) ASSERT_EQ(run(team, count_block, &record, 4), 0);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(record.blocks[b].runs, 1000) << b;
    EXPECT_EQ(record.blocks[0].on_caller, 1000);
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
    // With its only worker refused the caller runs every block.
    qor_kit_refuse_thread_nth(1);
    team = make(2);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(kit->ops->team_workers(kit, team), 0);
    Record alone;
    for (int call = 0; call < 100; ++call) ASSERT_EQ(run(team, count_block, &alone, 2), 0);
    for (int b = 0; b < 2; ++b) EXPECT_EQ(alone.blocks[b].on_caller, 100) << b;
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
    std::string log = scratch.log();
    scratch.close();
    const std::string note = "NOTE: The kit could not start 1 of 3 worker threads; the calling thread takes their blocks.";
    size_t at = log.find(note);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(note, at + 1), std::string::npos) << log;
}

TEST_F(KitTeam, ATeamWithoutMemoryIsRefusedAndLeavesNothingBehind) {
    for (long nth : {1L, 2L}) {
        qor_pool_fail_nth(nth);
        qor_team* team = reinterpret_cast<qor_team*>(this);
        EXPECT_EQ(kit->ops->create_team(kit, 4, &team), QOR_KIT_NO_RESOURCES) << nth;
        EXPECT_EQ(team, nullptr);
        EXPECT_EQ(qor_kit_live_handles(), live_before);
    }
    qor_pool_fail_nth(0);
}

// Each block divides with the rounding of the thread it runs on.
struct Division {
    volatile double numerator = 1.0, denominator = 3.0;
    double quotient[kMaxBlocks] = {};
};

void divide(void* argument, int block) {
    auto* d = static_cast<Division*>(argument);
    d->quotient[block] = d->numerator / d->denominator;
}

TEST_F(KitTeam, WorkersRoundAsTheCallerDoes) {
    qor_team* team = make(4);
    ASSERT_NE(team, nullptr);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        Division d;
        const double here = d.numerator / d.denominator;
        ASSERT_EQ(run(team, divide, &d, 4), 0);
        for (int b = 0; b < 4; ++b) EXPECT_EQ(d.quotient[b], here) << "mode " << mode << " block " << b;
    }
    Division up;
    std::fesetround(FE_UPWARD);
    const double upward = up.numerator / up.denominator;
    std::fesetround(FE_TONEAREST);
    EXPECT_NE(upward, up.numerator / up.denominator);   // the modes differ for 1/3
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
}

struct Faulty {
    int fail_block;
    int how;   // 1 throw, 2 xexit
    Record record;
};

void fail_one(void* argument, int block) {
    auto* f = static_cast<Faulty*>(argument);
    count_block(&f->record, block);
    if (block != f->fail_block) return;
    if (f->how == 2) xexit(37);
    throw std::runtime_error("a fault in the block");
}

TEST_F(KitTeam, AFaultInABlockEndsOnlyThatBlockAndTheCallerLogsIt) {
    ScratchArea scratch;
    scratch.open("qor_team_");
    qor_team* team = make(4);
    ASSERT_NE(team, nullptr);
    Faulty on_worker{2, 1, {}};
    EXPECT_EQ(run(team, fail_one, &on_worker, 4), QOR_KIT_THREAD_FAILED);
    Faulty exit_on_worker{3, 2, {}};
    EXPECT_EQ(run(team, fail_one, &exit_on_worker, 4), QOR_KIT_THREAD_FAILED);
    // The caller's own block: passed on, once every worker has finished its block.
    Faulty on_caller{0, 1, {}};
    EXPECT_THROW(run(team, fail_one, &on_caller, 4), std::runtime_error);
    for (const Faulty* f : {&on_worker, &exit_on_worker, &on_caller})
        for (int b = 0; b < 4; ++b) EXPECT_EQ(f->record.blocks[b].runs, 1) << b;
    // The team goes on as before.
    Record record;
    EXPECT_EQ(run(team, count_block, &record, 4), 0);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(record.blocks[b].runs, 1);
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
    std::string log = scratch.log();
    scratch.close();
    EXPECT_NE(log.find("A thread of the kit stopped: a fault in the block."), std::string::npos) << log;
    EXPECT_NE(log.find("A thread of the kit stopped: the step exit (code 37)."), std::string::npos) << log;
}

// A task that calls back into its own team, from the caller's block and from a worker's.
struct Reentry {
    qor_kit* kit;
    qor_team* team;
    int answers[kMaxBlocks];
};

void reenter(void* argument, int block) {
    auto* r = static_cast<Reentry*>(argument);
    if (block == 0) r->answers[0] = r->kit->ops->run_team(r->kit, r->team, count_block, nullptr, 1);
    if (block == 1) r->answers[1] = r->kit->ops->close_team(r->kit, r->team);
}

TEST_F(KitTeam, CallsTheTeamCannotTakeAreRefused) {
    qor_team* team = nullptr;
    EXPECT_EQ(kit->ops->create_team(kit, 0, &team), QOR_KIT_BAD_ARGUMENT);
    EXPECT_EQ(kit->ops->create_team(kit, 4097, &team), QOR_KIT_BAD_ARGUMENT);
    EXPECT_EQ(kit->ops->create_team(kit, 2, nullptr), QOR_KIT_BAD_ARGUMENT);
    team = make(2);
    ASSERT_NE(team, nullptr);
    Record record;
    EXPECT_EQ(run(team, count_block, &record, 3), QOR_KIT_BAD_ARGUMENT);
    EXPECT_EQ(run(team, count_block, &record, 0), QOR_KIT_BAD_ARGUMENT);
    EXPECT_EQ(run(team, nullptr, &record, 1), QOR_KIT_BAD_ARGUMENT);
    EXPECT_EQ(record.blocks[0].runs, 0);
    Reentry r{kit, team, {}};
    EXPECT_EQ(run(team, reenter, &r, 2), 0);
    EXPECT_EQ(r.answers[0], QOR_KIT_RUNNING);
    EXPECT_EQ(r.answers[1], QOR_KIT_SELF_CLOSE);
    EXPECT_EQ(kit->ops->team_workers(kit, nullptr), QOR_KIT_BAD_ARGUMENT);
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
    // A one-block team has no worker: the caller does it all.
    team = make(1);
    EXPECT_EQ(kit->ops->team_workers(kit, team), 0);
    EXPECT_EQ(run(team, count_block, &record, 1), 0);
    EXPECT_EQ(record.blocks[0].runs, 1);
    EXPECT_EQ(kit->ops->close_team(kit, team), 0);
}

}  // namespace
