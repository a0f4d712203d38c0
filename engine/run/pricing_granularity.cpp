// How many of a run's blocks price a position: as many as its work is worth. A call of the
// worker team costs the calling thread the workers' wake-up and every block a start (the
// snapshot copied into its instance, its loop set up, the rows it writes moved to its core); a
// position whose states all take a few microseconds is priced sooner by fewer blocks, and
// sooner still by block 0 alone on the calling thread, without a call of the team.
#include <algorithm>
#include <cstring>

#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "host/options.h"

namespace {

// The work a block must have before a further block is worth starting: about what a call of the
// team costs beside the pricing (a wake-up, a snapshot copy and a block's cache misses), so that
// a block's start never costs more than the states it takes over.
constexpr double kSecondsPerBlock = 10e-6;

// The running average follows a type's cost per state over its positions, a new measure weighing
// an eighth: one position slowed by the machine moves the choice little.
constexpr double kNewMeasureWeight = 0.125;

}  // namespace

int32_t rskex_blocks_for_work(const RSKRUNBLOCK* run, int32_t blocks) {
    const RSKINSTTYPE* type = run->pricing.type;
    if (blocks <= 1 || run->pricing.every_block || type == nullptr || !(type->run.state_seconds > 0)) return blocks;
    const double worth = type->run.state_seconds * static_cast<double>(run->state_count) / kSecondsPerBlock;
    if (worth >= static_cast<double>(blocks)) return blocks;
    return std::max<int32_t>(1, static_cast<int32_t>(worth));
}

void rskex_measure_work(RSKRUNBLOCK* run, double block_seconds, int64_t states) {
    RSKINSTTYPE* type = run->pricing.type;
    if (type == nullptr || states <= 0 || !(block_seconds >= 0)) return;
    const double measured = block_seconds / static_cast<double>(states);
    double& average = type->run.state_seconds;
    average = average > 0 ? average + kNewMeasureWeight * (measured - average) : measured;
}

void rskex_read_block_choice(RSKRUNBLOCK* run) {
    char value[16] = {};
    int length = 0;
    run->pricing.every_block =
        wzosvar("QOR_PRICING_BLOCKS", value, static_cast<int>(sizeof value), &length) == 0 && std::strcmp(value, "all") == 0
            ? 1
            : 0;
}
