// The model engine over several replications at once: a block of replications is stepped side
// by side as lanes of the host's stepper, each step's innovations made per lane exactly as a
// replication stepped alone makes them, and the solved values kept by step so that the analysis
// can then hand each replication's states over in order, as if it had stepped them one at a time.
#include <vector>

#include "engine/analyses/model_simulation/model_dates.h"
#include "engine/analyses/model_simulation/model_engine.h"
#include "engine/analyses/model_simulation/model_program.h"
#include "host/missing.h"

namespace {

int32_t lanes_set(const RSKMODENGINE* engine) { return engine->lanes > 1 ? engine->lanes : 1; }

}  // namespace

bool rskamt_lanes_fit(const RSKMODENGINE* engine) {
    return engine != nullptr && engine->program != nullptr && engine->needs_data == 0 && engine->wishart == nullptr &&
           engine->parameter_draws == 0 && modstpw(engine->program->stepper) == 1;
}

int rskamtl(RSKMODENGINE* engine, int32_t lanes) {
    if (engine == nullptr || engine->program == nullptr || lanes < 1) return 1;
    if (modstpl(engine->program->stepper, lanes) != 0) {
        // The stepper could not lay its columns out: it steps one at a time again, or not at all.
        engine->lanes = modstpl(engine->program->stepper, 1) == 0 ? 1 : 0;
        return 1;
    }
    engine->lanes = lanes;
    return 0;
}

int rskamtb(RSKMODENGINE* engine, int32_t count, const double* draws, int64_t stride, int32_t steps,
            double* solved, int32_t* failed_step, double* dates) {
    if (engine == nullptr || engine->program == nullptr || draws == nullptr || solved == nullptr ||
        failed_step == nullptr || dates == nullptr || count < 1 || count > lanes_set(engine) || steps < 0)
        return 1;
    qor_model_stepper* stepper = engine->program->stepper;
    const auto lanes = static_cast<size_t>(lanes_set(engine));
    const auto n = static_cast<size_t>(engine->innovations);
    const size_t x = engine->program->exogenous.size();
    for (int32_t l = 0; l < count; ++l) failed_step[l] = 0;
    std::vector<double> exogenous(x * lanes), innovations(n * lanes, 0.0);
    std::vector<int32_t> failed(lanes, 0);
    double date = engine->date;
    for (int32_t s = 0; s < steps; ++s) {
        // The steps read no factor: the exogenous values (of unbound names) are the same in every lane.
        loadpdv(engine, date);
        for (size_t i = 0; i < x; ++i)
            for (size_t l = 0; l < lanes; ++l) exogenous[i * lanes + l] = engine->exogenous[i];
        bool stepped = modstpx(stepper, exogenous.data()) == 0;
        for (int32_t l = 0; l < count && stepped; ++l) {
            const double* own = draws + l * stride + static_cast<int64_t>(s) * engine->draws_per_step;
            if (rskamt_shocks(engine, own) != 0 && failed_step[l] == 0) failed_step[l] = s + 1;
            for (size_t i = 0; i < n; ++i) innovations[i * lanes + static_cast<size_t>(l)] = engine->shocks[i];
        }
        double* out = solved + static_cast<size_t>(s) * n * lanes;
        stepped = stepped && modstpb(stepper, count, innovations.data(), out, failed.data()) == 0;
        date = rsamod_advance(engine->parms->interval, date, 1);
        dates[s] = date;
        for (int32_t l = 0; l < count; ++l)
            if (failed_step[l] == 0 && (!stepped || failed[static_cast<size_t>(l)] != 0)) failed_step[l] = s + 1;
        // A step none could take ends every lane there (as it ends a replication stepped alone).
        if (!stepped) break;
    }
    engine->date = date;
    return 0;
}

void rskamtw(RSKMODENGINE* engine, const double* solved, int32_t lane, int32_t step, double date) {
    const auto lanes = static_cast<size_t>(lanes_set(engine));
    const auto n = static_cast<size_t>(engine->innovations);
    const double* values = solved + static_cast<size_t>(step - 1) * n * lanes + static_cast<size_t>(lane);
    for (size_t i = 0; i < n; ++i) {
        engine->solved[i] = values[i * lanes];
        if (engine->endogenous_bound[i] != nullptr) *engine->endogenous_bound[i] = values[i * lanes];
    }
    engine->date = date;
    engine->steps = step;
}
