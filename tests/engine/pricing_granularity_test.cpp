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

}  // namespace
