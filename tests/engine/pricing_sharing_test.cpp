// Blocks that share their states: which calls share, the runs a block takes of its own range, the
// halves it takes of others', and threads draining the ranges together, each state taken once.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/engine/pricing_fixture.h"

namespace {

class PricingSharingTest : public PricingHarness {
protected:
    // A run of `states` states on `papc` threads, its blocks assigned.
    void prepare_blocks(int papc, int states) {
        prepare(papc, states, black_scholes_main());
        run_.set_base(PricingState{100, 0.03, 0.2, 1.0});
        for (int s = 0; s < states; ++s) ASSERT_EQ(run_.append_state(s, PricingState{90.0 + s, 0.03, 0.2, 1.0}), 0);
        run_.assign_blocks();
    }
    RSKTHREADCTL* block(int i) { return &run()->thread_blocks[i]; }
    struct Range {
        int32_t first, end;
        bool operator==(const Range&) const = default;
    };
    Range take_run(int i, bool binds = false) {
        Range r{-1, -1};
        if (!rskex_take_run(run(), block(i), binds, &r.first, &r.end)) return Range{-1, -1};
        return r;
    }
    void drain(int i) {
        while (take_run(i).first >= 0) {
        }
    }
};

TEST_F(PricingSharingTest, OnlyCallsOnThreadsShare) {
    prepare_blocks(0, 10);
    EXPECT_FALSE(rskex_share_states(run_.con, 1, 1));
    restart_run();
    prepare_blocks(4, 10);
    EXPECT_FALSE(rskex_share_states(run_.con, 1, 1));
    EXPECT_TRUE(rskex_share_states(run_.con, 4, 4));
    EXPECT_EQ(pricing().sharing_blocks, 4);
    // Views out of line (a block's rows elsewhere): no block could price another's states.
    block(2)->row_start += 1;
    EXPECT_FALSE(rskex_share_states(run_.con, 4, 4));
}

// 100 states on 4 blocks of 25: runs of 16 while every block has states (17 for the block's
// first, whose first state binds the instance alone), 8 once one is out, a rest shorter than a
// lane group of 8 taken along; a block out of states takes the upper half of the largest range
// in whole groups, and no range under two groups is divided.
TEST_F(PricingSharingTest, RunsAndSharesAreWholeLaneGroups) {
    prepare_blocks(4, 100);
    ASSERT_TRUE(rskex_share_states(run_.con, 4, 4));
    EXPECT_EQ(take_run(0), (Range{0, 16}));
    EXPECT_EQ(take_run(0), (Range{16, 25}));
    EXPECT_EQ(take_run(0), (Range{-1, -1}));
    EXPECT_EQ(take_run(3, true), (Range{75, 92}));
    rskex_out_of_states(run());
    EXPECT_EQ(take_run(2), (Range{50, 58}));
    // Block 1 holds 25, block 2 17, block 3 8: block 1 gives its upper 8, keeping 17.
    ASSERT_TRUE(rskex_take_share(run(), block(0)));
    EXPECT_EQ(take_run(0), (Range{42, 50}));
    EXPECT_EQ(take_run(1), (Range{25, 33}));
    EXPECT_EQ(take_run(1), (Range{33, 42}));
    ASSERT_TRUE(rskex_take_share(run(), block(1)));
    EXPECT_EQ(take_run(1), (Range{67, 75}));
    // Block 2 keeps [58, 67), block 3 [92, 100): neither is worth dividing.
    EXPECT_FALSE(rskex_take_share(run(), block(0)));
    EXPECT_EQ(take_run(2), (Range{58, 67}));
    EXPECT_EQ(take_run(3), (Range{92, 100}));
}

// A position of little work on block 0 alone: nobody shares its range, taken whole in one run.
TEST_F(PricingSharingTest, ABlockRunningAloneTakesEveryStateAtOnce) {
    prepare_blocks(4, 100);
    ASSERT_TRUE(rskex_share_states(run_.con, 4, 1));
    EXPECT_EQ(take_run(0, true), (Range{0, 100}));
    EXPECT_EQ(take_run(0), (Range{-1, -1}));
    EXPECT_FALSE(rskex_take_share(run(), block(0)));
}

// `running` threads, one per running block, drain the ranges as the pricing blocks do, 20
// times: every state is taken exactly once, and where every range holds a lane group to start
// with, every run is at least one group. With fewer running blocks than blocks in use (a
// position of little work), 30 states on 8 blocks leave every block's own range under 8 states,
// never divided: the running blocks' ranges must cover those of the blocks that do not run.
TEST_F(PricingSharingTest, ThreadsTakeEveryStateExactlyOnce) {
    struct Case {
        int states, running;
    };
    for (const Case c : {Case{8000, 8}, Case{8000, 5}, Case{30, 3}, Case{30, 1}}) {
        SCOPED_TRACE(testing::Message() << c.states << " states, " << c.running << " running");
        restart_run();
        prepare_blocks(8, c.states);
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(rskex_share_states(run_.con, 8, c.running));
            ASSERT_EQ(pricing().sharing_blocks, c.running);
            std::vector<std::atomic<int>> taken(static_cast<size_t>(c.states));
            std::atomic<int> short_runs{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < c.running; ++i)
                threads.emplace_back([&, i] {
                    int32_t first = 0, end = 0;
                    bool out = false;
                    for (;;) {
                        if (!rskex_take_run(run(), block(i), false, &first, &end)) {
                            if (!out) rskex_out_of_states(run());
                            out = true;
                            if (!rskex_take_share(run(), block(i))) break;
                            continue;
                        }
                        for (int32_t s = first; s < end; ++s) taken[static_cast<size_t>(s)].fetch_add(1);
                        // A run shorter than a lane group goes one state at a time: only a range
                        // that is shorter from the start gives one.
                        if (end - first < 8) short_runs.fetch_add(1);
                    }
                });
            for (std::thread& t : threads) t.join();
            int wrong = 0;
            for (const std::atomic<int>& t : taken) wrong += t.load() != 1;
            ASSERT_EQ(wrong, 0) << "round " << round;
            if (c.states >= 8 * 8) {
                ASSERT_EQ(short_runs.load(), 0) << "round " << round;
            }
            rskex_ready_shares(run_.con);
        }
    }
}

}  // namespace
