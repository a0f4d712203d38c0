// How many blocks price a position (rskex_blocks_for_work): by the work of its states, and on the
// team only while the team was measured clearly faster than block 0 alone, by a margin that grows
// with the blocks it keeps busy.
#include <gtest/gtest.h>

#include <memory>

#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "engine/tables/run_block.h"

namespace {

struct Case {
    const char* what;
    double state_seconds;   // block 0's seconds a state
    double team_share;      // the team's wall time a state over block 0's alone (0: not measured)
    int64_t priced;         // positions of the type priced so far
    int32_t expected;       // blocks
};

// 1,000 states on 8 blocks: 40 ns a state is 40 µs of work, four blocks' worth; 25 ns two.
TEST(PricingGranularity, TheTeamMustGainInProportionToItsBlocks) {
    const Case cases[] = {
        {"four blocks' worth, the team 1.33 times as fast: not worth four threads", 40e-9, 0.75, 100, 1},
        {"four blocks' worth, the team over twice as fast", 40e-9, 0.45, 100, 4},
        {"four blocks' worth, the team slower", 40e-9, 1.2, 100, 1},
        {"two blocks' worth, the team 1.33 times as fast", 25e-9, 0.75, 100, 2},
        {"two blocks' worth, the team 1.1 times as fast", 25e-9, 0.9, 100, 1},
        {"four blocks' worth, the team not yet measured", 40e-9, 0, 100, 4},
        {"a trial position goes the way not chosen", 40e-9, 0.75, 1024 * 3 + 2, 4},
        {"a trial position goes the way not chosen, the team chosen", 40e-9, 0.45, 1024 * 3 + 2, 1},
        {"under two blocks' worth: block 0 alone", 15e-9, 0.1, 100, 1},
        {"over 400 µs of work: always the team, all blocks", 1e-6, 0.95, 100, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto type = std::make_unique<RSKINSTTYPE>();
        auto run = std::make_unique<RSKRUNBLOCK>();
        run->pricing.type = type.get();
        run->state_count = 1000;
        type->run.state_seconds = c.state_seconds;
        type->run.alone_seconds = c.state_seconds;
        type->run.team_seconds = c.team_share * c.state_seconds;
        type->run.priced_positions = c.priced;
        EXPECT_EQ(rskex_blocks_for_work(run.get(), 8), c.expected);
    }
}

// What a state of a type costs follows its positions' measures: a slow one moves it up by an
// eighth, one far cheaper replaces it (the first position's measure holds the method's compile).
// A position leaves the ring of positions in flight for the whole team only past 5 ms of work.
TEST(PricingGranularity, TheCostOfAStateAndTheRingsSplit) {
    auto type = std::make_unique<RSKINSTTYPE>();
    auto run = std::make_unique<RSKRUNBLOCK>();
    run->pricing.type = type.get();
    run->state_count = 37;
    // The first position, its method compiled on the way: 0.24 s for 5 states.
    rskex_measure_work(run.get(), 1, -1, 0.24, 5);
    EXPECT_DOUBLE_EQ(type->run.state_seconds, 0.048);
    EXPECT_TRUE(rskex_split_states(run.get()));
    // The next, 37 states in 30 µs: the cost is that at once, and the position stays in flight.
    rskex_measure_work(run.get(), 1, -1, 30e-6, 37);
    EXPECT_DOUBLE_EQ(type->run.state_seconds, 30e-6 / 37);
    EXPECT_FALSE(rskex_split_states(run.get()));
    // One preempted position (ten times as long) moves it up by an eighth only.
    rskex_measure_work(run.get(), 1, -1, 300e-6, 37);
    EXPECT_DOUBLE_EQ(type->run.state_seconds, 30e-6 / 37 + 0.125 * (300e-6 / 37 - 30e-6 / 37));
    // A little cheaper (not under a quarter): followed by an eighth too.
    const double before = type->run.state_seconds;
    rskex_measure_work(run.get(), 1, -1, 0.5 * before * 37, 37);
    EXPECT_DOUBLE_EQ(type->run.state_seconds, before + 0.125 * (0.5 * before - before));
    // 10,000 states of 100 ns (1 ms) stay in flight; of 600 ns (6 ms) they go to the team.
    run->state_count = 10000;
    type->run.state_seconds = 100e-9;
    EXPECT_FALSE(rskex_split_states(run.get()));
    type->run.state_seconds = 600e-9;
    EXPECT_TRUE(rskex_split_states(run.get()));
}

}  // namespace
