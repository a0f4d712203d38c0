// How many of a run's blocks price a position: as many as its work is worth, and the worker team
// only while it is faster than the calling thread alone. A call of the team costs the calling
// thread the workers' wake-up and every block a start (the snapshot copied into its instance,
// its loop set up, the rows it writes moved to its core); a position whose states all take a few
// microseconds is priced sooner by fewer blocks, and sooner still by block 0 alone on the
// calling thread. On a machine others share, the workers may come so late that the team gains
// nothing even for a position of more work: each type keeps what a position's states took both
// ways, and its positions go the faster way, trying the other now and then as the load changes.
// Which blocks price a state changes nothing of what is written: rows, lines and counts are the
// same for any choice.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "host/options.h"

namespace {

// The work a block must have before a further block is worth starting: about what a call of the
// team costs beside the pricing (a wake-up, a snapshot copy and a block's cache misses), so that
// a block's start never costs more than the states it takes over.
constexpr double kSecondsPerBlock = 10e-6;

// The running averages follow a type's costs over its positions, a new measure weighing an
// eighth: one position slowed by the machine moves the choice little.
constexpr double kNewMeasureWeight = 0.125;

// The team is kept only while it prices a position's states in at most this share of the time
// the calling thread alone takes: the threads it keeps busy must buy a clear gain.
constexpr double kTeamGain = 0.8;
// ... and while each of its blocks gives at least this share of a block's worth: n blocks must
// price in at most 1 / (n kTeamEfficiency) of block 0's time alone. A call keeps every block's
// thread busy (and its workers spinning a while after it), so a team that is only a little faster
// costs several times the processor time for it: on eight threads of a machine others shared, a
// quarter of a run's positions went to teams measured just past kTeamGain, and the run took two
// thirds more processor time than on one thread, in no less time.
constexpr double kTeamEfficiency = 0.5;

// Of every kTrialEvery positions of a type, the first kTrialLength go the way the averages do not
// choose, so that both stay measured while the machine's load changes. A trial is a run of
// positions, and a position is measured only when the one before it went the same way: the first
// call of the team after a while finds its workers asleep and its blocks' rows on other cores,
// and measured alone it would make the team look slower than it is, so that it were never chosen.
// A trial costs: on the team that is not kept, a position takes several times its processor time
// alone; 8 of 1,024 positions (about 40 ms of a position of 1,000 states) follow a change of load
// soon enough.
constexpr int64_t kTrialEvery = 1024;
constexpr int64_t kTrialLength = 8;

// A position whose states take longer than this on one block always goes to the team: what a call
// of it costs is small beside the work, and trying block 0 alone on it would cost the position up
// to eight times its time on the team.
constexpr double kAlwaysTeamSeconds = 400e-6;

// While positions are in flight, a position leaves the ring for a call of the whole team only past
// this much work on one block. In flight, each worker prices positions of its own and none waits
// for another; a call of the team waits for its slowest block, which on a machine others share is
// the one whose thread was preempted for a scheduler's time slice. At 400 us the VaR book of
// bench_mc_var (positions of 10,000 states, about 300 us) crossed over as soon as other work
// slowed its states, and each of its 10,000 positions then waited for a late block: 12.7 s
// instead of 1.4 s beside a three-process compile. Past a few milliseconds a position is worth
// the team, and its head-of-line wait in the ring would hold up the positions behind it.
constexpr double kRingSplitSeconds = 5e-3;

// A position whose states take less than this on one block is priced on the calling thread rather
// than handed to the ring: handing it out and writing it from its slot (its rows, record and frame
// copied in, a worker woken, its fields put back) costs the calling thread about 2 us more than
// pricing it there. 100,000 positions of 4 states at PAPC 8 took 0.48 s and 1.48 s of processor
// time in flight, 0.31 s and 0.31 s on the calling thread alone. A type's positions go back to the
// ring only past twice that: a position slowed by the machine (a page fault, a preemption) raises
// the type's average for a few positions, which should not each cost a hand-out.
constexpr double kHandOutSeconds = 2e-6;
constexpr double kBackToRingSeconds = 2 * kHandOutSeconds;

void follow(double* average, double measured) {
    *average = *average > 0 ? *average + kNewMeasureWeight * (measured - *average) : measured;
}

// A measure of what a state of the type costs below this share of the average replaces it at
// once. A position's pricing is slowed only by what is not its own (the first call, which compiles
// the method to machine code, a thread preempted, caches another run left cold), so the lowest
// measures are the type's own: the first position's 0.24 s of compile made the average of a
// Black-Scholes type 47 ms a state, and its next 44 positions left the ring for the whole team
// while the average came down by an eighth at each.
constexpr double kCheaperAtOnce = 0.25;

void follow_cost(double* average, double measured) {
    if (*average > 0 && measured < kCheaperAtOnce * *average) *average = measured;
    else follow(average, measured);
}

}  // namespace

int32_t rskex_blocks_for_work(const RSKRUNBLOCK* run, int32_t blocks) {
    if (run->pricing.team_busy) return 1;
    const RSKINSTTYPE* type = run->pricing.type;
    if (blocks <= 1 || run->pricing.every_block || type == nullptr || !(type->run.state_seconds > 0)) return blocks;
    const double work = type->run.state_seconds * static_cast<double>(run->state_count);
    const double worth = work / kSecondsPerBlock;
    if (worth < 2) return 1;
    const int32_t team = worth >= static_cast<double>(blocks) ? blocks : static_cast<int32_t>(worth);
    if (work > kAlwaysTeamSeconds) return team;
    // Worth a team by its work: the faster way as measured, each way measured first.
    if (!(type->run.alone_seconds > 0)) return 1;
    if (!(type->run.team_seconds > 0)) return team;
    const double share = std::min(kTeamGain, 1.0 / (kTeamEfficiency * static_cast<double>(team)));
    const bool team_faster = type->run.team_seconds <= share * type->run.alone_seconds;
    const bool trial = type->run.priced_positions % kTrialEvery < kTrialLength;
    return team_faster != trial ? team : 1;
}

bool rskex_split_states(const RSKRUNBLOCK* run) {
    const RSKINSTTYPE* type = run->pricing.type;
    return type != nullptr && type->run.state_seconds * static_cast<double>(run->state_count) > kRingSplitSeconds;
}

double rskex_seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool rskex_worth_hand_out(RSKRUNBLOCK* run) {
    RSKINSTTYPE* type = run->pricing.type;
    if (type == nullptr || !(type->run.state_seconds > 0)) return true;
    const double work = type->run.state_seconds * static_cast<double>(run->state_count);
    if (work < kHandOutSeconds) type->run.kept_here = 1;
    else if (work > kBackToRingSeconds) type->run.kept_here = 0;
    return type->run.kept_here == 0;
}

void rskex_measure_work(RSKRUNBLOCK* run, int32_t running, double call_seconds, double block_seconds,
                        int64_t block_states) {
    RSKINSTTYPE* type = run->pricing.type;
    if (type == nullptr || run->state_count <= 0) return;
    ++type->run.priced_positions;
    if (block_states > 0 && block_seconds >= 0)
        follow_cost(&type->run.state_seconds, block_seconds / static_cast<double>(block_states));
    const bool on_team = running > 1;
    if (call_seconds >= 0 && on_team == (type->run.last_on_team != 0))
        follow(on_team ? &type->run.team_seconds : &type->run.alone_seconds,
               call_seconds / static_cast<double>(run->state_count));
    type->run.last_on_team = on_team ? 1 : 0;
}

void rskex_read_block_choice(RSKRUNBLOCK* run) {
    char value[16] = {};
    int length = 0;
    run->pricing.every_block =
        wzosvar("QOR_PRICING_BLOCKS", value, static_cast<int>(sizeof value), &length) == 0 && std::strcmp(value, "all") == 0
            ? 1
            : 0;
}
