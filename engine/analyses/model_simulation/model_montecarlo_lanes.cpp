// The model generator over blocks of replications: when nothing a state's pricing does can reach
// the models' next steps, a block of replications is drawn and stepped through all its horizons
// side by side (lanes of the model stepper) first, and each replication is then handed over in
// order, its solved values put back into the factors step by step, with the lag calls, states,
// messages and codes of the replications stepped one at a time.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/analyses/model_simulation/model_montecarlo.h"
#include "engine/analyses/simulation/random_streams.h"
#include "engine/model/lags/lags.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/result_datasets_records.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Replications stepped side by side unless the analysis' context asks for another width.
constexpr int32_t kLaneBlock = 64;
// The most doubles a block keeps (its draws and its solved values): a wider block is narrowed.
constexpr size_t kBlockDoubles = size_t{1} << 23;

int32_t largest_horizon(const RSKSIMGEN& gen) {
    int32_t largest = 1;
    for (int32_t h = 0; h < gen.horizon_count; ++h)
        if (gen.horizons[h] > largest) largest = gen.horizons[h];
    return largest;
}

// A SHOCKS result data set takes a row per draw with the row ids of the moment: drawing a block
// ahead of its states would give its rows other ids.
bool shocks_written(RSKCON* con) {
    const RSKRUNRESULTS* results = rskres_run(con);
    return results != nullptr && results->descriptors[RSKRES_SHOCKS].open;
}

// The replications of a block side by side: their draws, and the values each step solved.
struct lane_block {
    int32_t steps = 0;                   // the largest horizon: the steps a replication takes
    std::vector<double> draws;           // width x dimension
    std::vector<double> solved;          // steps x equations x width
    std::vector<int32_t> failed_step;    // per lane: the first step it could not solve, or 0
    std::vector<double> dates;           // per step: the date after it
};

// A lane's replication handed over: its steps were taken with the block's.
struct lane_step {
    RSKMODENGINE* engine;
    const lane_block* block;
    int32_t lane;
};

// Puts the lane's values after `step` (from 0) back as one step alone leaves them; the step's
// date, or missing where the lane could not solve it.
double take_lane_step(void* context, int32_t step) {
    const auto* s = static_cast<const lane_step*>(context);
    if (s->block->failed_step[static_cast<size_t>(s->lane)] == step + 1) return qor::missing();
    const double date = s->block->dates[static_cast<size_t>(step)];
    rskamtw(s->engine, s->block->solved.data(), s->lane, step + 1, date);
    return date;
}

}  // namespace

int32_t rsamod_lane_width(RSKCON* con, const RSKSIMWORK* work, const RSKMODSIM* sim, int64_t dimension) {
    const int32_t asked = sim->lane_width > 0 ? sim->lane_width : kLaneBlock;
    if (asked < 2 || work->part_count < 2 || !rskamt_lanes_fit(sim->engine) || shocks_written(con)) return 1;
    const size_t per_lane = static_cast<size_t>(dimension) +
                            static_cast<size_t>(largest_horizon(sim->gen)) * static_cast<size_t>(sim->engine->innovations);
    const size_t fitting = per_lane > 0 ? kBlockDoubles / per_lane : static_cast<size_t>(asked);
    const auto width = static_cast<int32_t>(std::min<size_t>({static_cast<size_t>(asked), fitting,
                                                               static_cast<size_t>(work->part_count)}));
    return width >= 2 ? width : 1;
}

int rsamod_lanes(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k, RSKRANSTREAM* stream,
                 int64_t dimension, int32_t width) {
    RSKSIMWORK* work = rsasim_work(run);
    auto* sim = static_cast<RSKMODSIM*>(work->generator);
    RSKSIMGEN& gen = sim->gen;
    RSKMODENGINE* engine = sim->engine;
    const RSKNAMEREC& a = run->analysis->name.name;
    lane_block block;
    try {
        block.steps = largest_horizon(gen);
        block.draws.resize(static_cast<size_t>(width) * static_cast<size_t>(dimension));
        block.solved.resize(static_cast<size_t>(block.steps) * static_cast<size_t>(engine->innovations) *
                            static_cast<size_t>(width));
        block.failed_step.resize(static_cast<size_t>(width));
        block.dates.resize(static_cast<size_t>(block.steps));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (rskamtl(engine, width) != 0) return -1;
    const int64_t first = work->part_first;
    const int64_t end = first + work->part_count;
    // Every replication draws, also before this part's range: the parts share the draws.
    for (int64_t j = 0; j < first && j < work->replications; ++j) {
        rsasim_row_ids(con, k, static_cast<int32_t>(j), -1);
        rsaranv(con, block.draws.data(), static_cast<int32_t>(dimension), stream, gen.scale);
    }
    int rc = 0;
    // A replication that cannot start or step ends the analysis there, as a state above 1 does.
    bool stopped = false;
    for (int64_t start = first; start < end && start < work->replications && rc <= 1 && !stopped; start += width) {
        // The block's draws, in stream order; a draw that fails ends the block before it.
        int32_t count = 0;
        int drawn = 0;
        while (count < width && start + count < end && start + count < work->replications) {
            rsasim_row_ids(con, k, static_cast<int32_t>(start + count), -1);
            drawn = rsaranv(con, block.draws.data() + static_cast<size_t>(count) * static_cast<size_t>(dimension),
                            static_cast<int32_t>(dimension), stream, gen.scale);
            if (drawn != 0) break;
            ++count;
        }
        // The block's replications from the base case: their steps read no factor, so one start
        // serves every lane.
        bool started = true;
        if (count > 0) {
            rsasim_restore(con, &gen);
            sim->started = 0;
            started = rskamtr(engine) == 0 &&
                      rskamtb(engine, count, block.draws.data(), dimension, block.steps, block.solved.data(),
                              block.failed_step.data(), block.dates.data()) == 0;
            sim->started = 1;
        }
        for (int32_t l = 0; l < count && rc <= 1 && !stopped; ++l) {
            const int64_t j = start + l;
            rsasim_row_ids(con, k, static_cast<int32_t>(j), -1);
            if (!started) {
                xpmlog(598, 2673, static_cast<int>(j + 1), a.length, a.text);
                rc = rc > 1 ? rc : 1;
                stopped = true;
                break;
            }
            lane_step step{engine, &block, l};
            bool failed = false;
            const int state = rsamod_replication(con, run, callback, k, j, &take_lane_step, &step, &failed);
            if (state > rc) rc = state;
            if (failed) stopped = true;
        }
        if (drawn != 0 && rc <= 1 && !stopped) {
            xpmlog(598, 2672, static_cast<int>(start + count + 1), a.length, a.text);
            rc = drawn > rc ? drawn : rc;
            break;
        }
    }
    rskamtl(engine, 1);
    return rc;
}
