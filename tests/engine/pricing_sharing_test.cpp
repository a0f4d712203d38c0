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
    Range take_run(int i) {
        Range r{-1, -1};
        if (!rskex_take_run(run(), block(i), &r.first, &r.end)) return Range{-1, -1};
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

// 100 states on 4 blocks of 25: runs of 16 while every block has states; once one is out, runs of
// a quarter of what is left, at most 8; a block out of states takes the upper half of the largest
// range, and no range under 8 states is divided.
TEST_F(PricingSharingTest, RunsShortenAndSharesHalveTheLargestRange) {
    prepare_blocks(4, 100);
    ASSERT_TRUE(rskex_share_states(run_.con, 4, 4));
    EXPECT_EQ(take_run(0), (Range{0, 16}));
    EXPECT_EQ(take_run(0), (Range{16, 25}));
    EXPECT_EQ(take_run(0), (Range{-1, -1}));
    rskex_out_of_states(run());
    EXPECT_EQ(take_run(2), (Range{50, 56}));
    // Blocks 1 and 3 hold 25 each: the first of them is divided.
    ASSERT_TRUE(rskex_take_share(run(), block(0)));
    EXPECT_EQ(take_run(0), (Range{38, 41}));
    EXPECT_EQ(take_run(1), (Range{25, 28}));
    drain(1);
    ASSERT_TRUE(rskex_take_share(run(), block(1)));
    EXPECT_EQ(take_run(1), (Range{88, 91}));
    for (int i : {0, 1, 3}) drain(i);
    const Range block2[] = {{56, 60}, {60, 63}, {63, 66}, {66, 68}};
    for (const Range& expected : block2) EXPECT_EQ(take_run(2), expected);
    // Seven states left: not worth dividing.
    EXPECT_FALSE(rskex_take_share(run(), block(0)));
    EXPECT_EQ(take_run(2), (Range{68, 69}));
}

// `running` threads, one per running block, drain the ranges as the pricing blocks do, 20
// times: every state is taken exactly once. With fewer running blocks than blocks in use (a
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
            std::vector<std::thread> threads;
            for (int i = 0; i < c.running; ++i)
                threads.emplace_back([&, i] {
                    int32_t first = 0, end = 0;
                    bool out = false;
                    for (;;) {
                        if (!rskex_take_run(run(), block(i), &first, &end)) {
                            if (!out) rskex_out_of_states(run());
                            out = true;
                            if (!rskex_take_share(run(), block(i))) break;
                            continue;
                        }
                        for (int32_t s = first; s < end; ++s) taken[static_cast<size_t>(s)].fetch_add(1);
                    }
                });
            for (std::thread& t : threads) t.join();
            int wrong = 0;
            for (const std::atomic<int>& t : taken) wrong += t.load() != 1;
            ASSERT_EQ(wrong, 0) << "round " << round;
            rskex_ready_shares(run_.con);
        }
    }
}

}  // namespace
