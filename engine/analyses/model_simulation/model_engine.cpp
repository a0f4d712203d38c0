// The model engine: combines the models of a model Monte Carlo simulation into one program stepped
// by the host's model stepper, binds it to the run's risk factors, and solves it step by step with
// correlated innovations, writing the solved values back to the factors.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "common/numeric/linalg.h"
#include "common/random/low_discrepancy.h"
#include "common/random/random_stream.h"
#include "common/intervals/interval_arith.h"
#include "engine/analyses/model_simulation/model_dates.h"
#include "engine/analyses/model_simulation/model_engine.h"
#include "engine/analyses/model_simulation/model_program.h"
#include "engine/model/names/name_records.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// Passed as both of the first two size arguments of xmpoolc when rskamti creates the engine's
// pool; every array of the engine, and the engine itself, is carved from that pool.
constexpr size_t kEnginePoolSize = 16384;
// The Wishart factors of the model engine draw from a Twister of their own with this seed.
constexpr uint32_t kWishartSeed = 1424;
// Under this fraction of an innovation's own variance a Cholesky diagonal counts as zero: that
// innovation gets no draw.
constexpr double kFactorTolerance = 1e-12;

template <typename T>
T* take(RSKMODENGINE* engine, size_t count) {
    // A count of 0 is raised to 1, so an empty list (no exogenous variables, no estimates) still
    // asks for a block, and rskamti can read any null pointer as an allocation failure.
    if (count == 0) count = 1;
    return static_cast<T*>(xmalloc_labelled(engine->pool, count * sizeof(T), QOR_ALLOC_ZERO, "model engine"));
}

// The length of a packed lower triangle: n = 3 gives 6. Element (i, j) with i >= j sits at
// triangle(i) + j, so the diagonal of row 2 is at index 5.
size_t triangle(int32_t n) { return static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2; }

int32_t endogenous_count(const RSKMODENGINE* engine) { return static_cast<int32_t>(engine->program->endogenous.size()); }
int32_t exogenous_count(const RSKMODENGINE* engine) { return static_cast<int32_t>(engine->program->exogenous.size()); }

// One list of names (endogenous or exogenous), pointing into the program's names; all needed.
int build_list(RSKMODENGINE* engine, const std::vector<std::string>& names, RSKMODLIST* list) {
    *list = RSKMODLIST{};
    list->count = static_cast<int32_t>(names.size());
    // The pointers alias the program's strings, so the lists are only usable while engine->program
    // lives; end_engine deletes it.
    list->names = take<const char*>(engine, names.size());
    list->needed = take<uint8_t>(engine, names.size());
    if (list->names == nullptr || list->needed == nullptr) return 1;
    for (size_t i = 0; i < names.size(); ++i) {
        list->names[i] = names[i].c_str();
        list->needed[i] = 1;
        // longest starts at 0 from the reset above and ends as the length of the longest name.
        if (static_cast<int32_t>(names[i].size()) > list->longest) list->longest = static_cast<int32_t>(names[i].size());
    }
    return 0;
}

// Factors the innovation covariance (with pivoting when asked) and counts the draws per step:
// one for every innovation whose diagonal in the factor is not 0. A covariance that is not
// positive semidefinite is repaired first when the PSD method asks for it, else refused.
int factor_innovations(RSKMODENGINE* engine) {
    const int32_t n = engine->innovations;
    const int32_t method = engine->parms->psd_method;
    // At most two passes: factor; if the result is not semidefinite and psd_method is positive,
    // repair the covariance in place and factor again. A second failure is refused.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The factor routines work in place, so each pass starts from a fresh copy of the
        // (possibly repaired) covariance.
        std::memcpy(engine->factor, engine->covariance, triangle(n) * sizeof(double));
        bool semidefinite = true;
        if (engine->pivot != nullptr) {
            // The pivoted factorisation returns how many rows it left deficient; those are the
            // last rows, which is why the loop below starts at n - deficient.
            const int deficient = modcholp(n, kFactorTolerance, engine->pivot, engine->factor);
            // The deficient rows keep their remaining diagonal: they get no draw, unless it is
            // clearly negative (the matrix is not semidefinite).
            for (int32_t i = n - deficient; i < n; ++i) {
                // The tolerance is taken from the original covariance at the pivoted row, not from
                // the partly factored matrix.
                const double tolerance = zcholtol(engine->pivot[i], engine->covariance, kFactorTolerance);
                if (engine->factor[triangle(i) + i] < -tolerance) semidefinite = false;
                // A zero diagonal is what later marks the innovation as getting no draw, so every
                // deficient row is cleared whether or not it was negative.
                engine->factor[triangle(i) + i] = 0.0;
            }
        } else {
            // Unpivoted, the loop stops at the first row whose value falls below minus its
            // tolerance.
            for (int32_t i = 0; i < n && semidefinite; ++i) {
                const double tolerance = zcholtol(i, engine->factor, kFactorTolerance);
                if (zchol(i, engine->factor, tolerance) < -tolerance) semidefinite = false;
            }
        }
        if (semidefinite) break;
        // A psd_method of 0 or less means no repair is tried.
        if (attempt == 1 || method <= 0) {
            xpslog("%1zThe innovation covariance of the models is not positive semidefinite.");
            return 1;
        }
        int rank = 0;
        // wfxmat overwrites engine->covariance itself, so the repaired matrix is also what MODCOV
        // and innovation_sigma see afterwards.
        if (wfxmat(n, &rank, engine->covariance, method) != 0) {
            xpslog("%1zThe innovation covariance of the models could not be repaired.");
            return 1;
        }
    }
    // Example: with n = 3 and one deficient row zeroed, draws_per_step is 2.
    engine->draws_per_step = 0;
    for (int32_t i = 0; i < n; ++i)
        if (engine->factor[triangle(i) + i] != 0.0) ++engine->draws_per_step;
    return 0;
}

void copy_back(RSKMODENGINE* engine) {
    // Only factors bound in rskamte receive a solved value; unbound endogenous variables are
    // skipped.
    for (int32_t i = 0; i < endogenous_count(engine); ++i)
        if (engine->endogenous_bound[i] != nullptr) *engine->endogenous_bound[i] = engine->solved[i];
}

// The parameters of this replication: estimates plus, for every model with a parameter
// covariance, its correlated draws.
void draw_parameters(RSKMODENGINE* engine, const double* draws) {
    const model_program& program = *engine->program;
    // Every replication starts again from the estimates, so a draw never accumulates onto an
    // earlier one.
    std::memcpy(engine->parameters, program.estimates.data(), program.estimates.size() * sizeof(double));
    // Draws are taken in block order, block.parameters at a time, and only blocks with a parameter
    // factor consume any.
    for (const model_block& block : program.blocks) {
        if (block.parameter_factor.empty()) continue;
        double* out = engine->parameters + block.first_parameter;
        std::vector<double> x(draws, draws + block.parameters);
        // The standard draws are correlated by the block's parameter factor before they are added
        // to the estimates.
        mult_chol(block.parameters, block.parameter_factor.data(), x.data());
        for (int32_t i = 0; i < block.parameters; ++i) out[i] += x[static_cast<size_t>(i)];
        draws += block.parameters;
    }
    // The stepper only sees the new parameters through this call.
    modstpp(program.stepper, engine->parameters);
}

// The history a run starts from: every observation the current factor values (the base case).
void history_from_factors(RSKMODENGINE* engine) {
    // History is laid out one column of `depth` values per variable, endogenous first, then
    // exogenous: variable i, observation t is at i * depth + t.
    const int32_t depth = engine->program->history;
    const int32_t m = endogenous_count(engine), x = exogenous_count(engine);
    for (int32_t i = 0; i < m + x; ++i) {
        const double* bound = i < m ? engine->endogenous_bound[i] : engine->exogenous_bound[i - m];
        for (int32_t t = 0; t < depth; ++t)
            engine->history[static_cast<size_t>(i) * depth + t] = bound != nullptr ? *bound : qor::missing();
    }
}

// Hands the history to the stepper: endogenous columns, then exogenous ones.
void start_from_history(RSKMODENGINE* engine) {
    const int32_t depth = engine->program->history;
    const int32_t m = endogenous_count(engine), x = exogenous_count(engine);
    std::vector<const double*> endogenous(static_cast<size_t>(m)), exogenous(static_cast<size_t>(x));
    // Each pointer addresses the start of one variable's column in engine->history.
    for (int32_t i = 0; i < m; ++i) endogenous[static_cast<size_t>(i)] = engine->history + static_cast<size_t>(i) * depth;
    for (int32_t i = 0; i < x; ++i)
        exogenous[static_cast<size_t>(i)] = engine->history + static_cast<size_t>(m + i) * depth;
    modstph(engine->program->stepper, endogenous.data(), exogenous.data());
}

// One run-in observation: the factor values become the newest history observation.
void push_observation(RSKMODENGINE* engine) {
    const int32_t depth = engine->program->history;
    const int32_t m = endogenous_count(engine), x = exogenous_count(engine);
    for (int32_t i = 0; i < m + x; ++i) {
        double* column = engine->history + static_cast<size_t>(i) * depth;
        // The column shifts one place toward index 0, dropping the oldest value: with depth 3, [a,
        // b, c] becomes [b, c, new].
        std::memmove(column, column + 1, static_cast<size_t>(depth - 1) * sizeof(double));
        const double* bound = i < m ? engine->endogenous_bound[i] : engine->exogenous_bound[i - m];
        column[depth - 1] = bound != nullptr ? *bound : qor::missing();
    }
}

// Empirical innovations: each model's shocks are one row of its fit's residuals, the row chosen
// uniformly by the model's normal draw of the step (through the normal distribution function).
void draw_residuals(RSKMODENGINE* engine, const double* draws) {
    const model_program& program = *engine->program;
    for (size_t b = 0; b < program.blocks.size(); ++b) {
        const model_block& block = program.blocks[b];
        // Each block uses draws[b], one normal draw per model, mapped to a uniform value in [0,
        // 1].
        const double u = probnorm(draws[b]);
        int32_t row = static_cast<int32_t>(u * block.residual_rows);
        // u = 1 would index one past the last row; the clamps keep the row in range. Example: 50
        // rows and u = 0.37 give row 18.
        if (row >= block.residual_rows) row = block.residual_rows - 1;
        if (row < 0) row = 0;
        // Residuals are stored row-major, block.equations values per row, and are copied to the
        // block's own range of shocks.
        const double* residuals = block.residuals.data() + static_cast<size_t>(row) * static_cast<size_t>(block.equations);
        for (int32_t j = 0; j < block.equations; ++j) engine->shocks[block.first_equation + j] = residuals[j];
    }
}

void end_engine(RSKMODENGINE* engine) {
    // The Wishart stream is freed before the pool is destroyed.
    if (engine->wishart != nullptr) zrndfre(engine->wishart->stream);
    delete engine->program;
    engine->program = nullptr;
    // The engine itself lives in this pool, so the engine pointer must not be used after
    // end_engine returns.
    xmpoold(engine->pool);
}

}  // namespace

RSKMODENGINE* rskamti(RSKMODPARMS* parms) {
    if (parms == nullptr || parms->model_count <= 0 || parms->models == nullptr) return nullptr;
    qor_pool* pool = xmpoolc(kEnginePoolSize, kEnginePoolSize, 0);
    if (pool == nullptr) return nullptr;
    // The engine is zero-filled, so counters such as parameter_draws, lag_saved and states_saved
    // start at 0.
    auto* engine = static_cast<RSKMODENGINE*>(xmalloc_labelled(pool, sizeof(RSKMODENGINE), QOR_ALLOC_ZERO, "model engine"));
    if (engine == nullptr) {
        xmpoold(pool);
        return nullptr;
    }
    engine->pool = pool;
    engine->parms = parms;
    // The step count passed to combine_models is at least 1; the last argument tells it whether
    // empirical innovations are in use.
    engine->program = combine_models(parms->models, parms->model_count, parms->steps > 0 ? parms->steps : 1,
                                     parms->innovation == RSKMOD_INNOVATIONS_EMPIRICAL);
    if (engine->program == nullptr) {
        xpmlog(598, 8000);
        end_engine(engine);
        return nullptr;
    }
    const model_program& program = *engine->program;
    const int32_t n = endogenous_count(engine);
    const int32_t x = exogenous_count(engine);
    // There is one innovation per endogenous variable, so the covariance and factor are n-by-n
    // packed triangles.
    engine->innovations = n;
    for (const model_block& block : program.blocks)
        if (!block.parameter_factor.empty()) engine->parameter_draws += block.parameters;
    // With parameter uncertainty off, no parameter draws are consumed, even for blocks that have a
    // factor.
    if (!parms->parameter_uncertainty) engine->parameter_draws = 0;
    engine->covariance = take<double>(engine, triangle(n));
    engine->factor = take<double>(engine, triangle(n));
    engine->z = take<double>(engine, static_cast<size_t>(n));
    engine->work = take<double>(engine, static_cast<size_t>(n));
    engine->shocks = take<double>(engine, static_cast<size_t>(n));
    engine->solved = take<double>(engine, static_cast<size_t>(n));
    engine->exogenous = take<double>(engine, static_cast<size_t>(x));
    engine->endogenous_bound = take<double*>(engine, static_cast<size_t>(n));
    engine->exogenous_bound = take<double*>(engine, static_cast<size_t>(x));
    engine->history = take<double>(engine, static_cast<size_t>(n + x) * static_cast<size_t>(program.history));
    engine->parameters = take<double>(engine, program.estimates.size());
    engine->blocks = take<RSKMODBLOCK>(engine, program.blocks.size());
    // The presence of a pivot array is what switches factor_innovations to the pivoted
    // factorisation.
    engine->pivot = parms->pivot ? take<int32_t>(engine, static_cast<size_t>(n)) : nullptr;
    bool failed = engine->covariance == nullptr || engine->factor == nullptr || engine->z == nullptr ||
                  engine->work == nullptr || engine->shocks == nullptr || engine->solved == nullptr ||
                  engine->exogenous == nullptr || engine->endogenous_bound == nullptr ||
                  engine->exogenous_bound == nullptr || engine->history == nullptr || engine->parameters == nullptr ||
                  engine->blocks == nullptr || (parms->pivot && engine->pivot == nullptr) ||
                  build_list(engine, program.endogenous, &parms->lists[0]) != 0 ||
                  build_list(engine, program.exogenous, &parms->lists[1]) != 0 ||
                  build_list(engine, {}, &parms->lists[2]) != 0;
    // A Wishart generator is created only when its degrees of freedom exceed the number of
    // innovations.
    if (!failed && parms->wishart_df > n) {
        engine->wishart_triangle = take<double>(engine, triangle(n));
        engine->wishart = engine->wishart_triangle != nullptr ? zwishin(n, parms->wishart_df, kWishartSeed, pool) : nullptr;
        failed = engine->wishart == nullptr;
    }
    if (failed) {
        end_engine(engine);
        return nullptr;
    }
    // A model without innovations or estimates has nothing to copy (and empty vectors no data).
    if (triangle(n) > 0) std::memcpy(engine->covariance, program.covariance.data(), triangle(n) * sizeof(double));
    if (!program.estimates.empty())
        std::memcpy(engine->parameters, program.estimates.data(), program.estimates.size() * sizeof(double));
    for (size_t b = 0; b < program.blocks.size(); ++b)
        engine->blocks[b] = RSKMODBLOCK{program.blocks[b].equations, program.blocks[b].equations, nullptr};
    // The counts are handed back to the caller through parms.
    parms->equations = n;
    parms->simulated = parms->lists[0].count;
    // The engine's date starts at the run's start date and is moved one interval forward by each
    // step in rskamts.
    engine->date = parms->start_date;
    return engine;
}

// Binding must run after rskamti and before the replications: it resolves the names, settles the
// covariance and its factor, and fixes the draws per step.
int rskamte(RSKMODADDRFN address, RSKMODENGINE* engine) {
    if (engine == nullptr || engine->program == nullptr) return 1;
    RSKMODPARMS& p = *engine->parms;
    engine->needs_data = 0;
    for (int32_t i = 0; i < endogenous_count(engine); ++i)
        engine->endogenous_bound[i] = address != nullptr ? address(engine->program->endogenous[static_cast<size_t>(i)].c_str(), nullptr, p.con) : nullptr;
    for (int32_t i = 0; i < exogenous_count(engine); ++i) {
        double* value = address != nullptr ? address(engine->program->exogenous[static_cast<size_t>(i)].c_str(), nullptr, p.con) : nullptr;
        engine->exogenous_bound[i] = value;
        // The data callback is used only when at least one exogenous variable was bound.
        if (value != nullptr) engine->needs_data = 1;
    }
    // COVDATA replaces the estimated innovation covariance.
    if (p.covariance_data != nullptr)
        std::memcpy(engine->covariance, p.covariance_data, triangle(engine->innovations) * sizeof(double));
    // Factoring comes after the COVDATA copy, so the factor and the draw count follow COVDATA when
    // it is given.
    if (factor_innovations(engine) != 0) return 1;
    // Empirical innovations take one draw per model: it chooses the row of the model's residuals.
    if (p.innovation == RSKMOD_INNOVATIONS_EMPIRICAL)
        engine->draws_per_step = static_cast<int32_t>(engine->program->blocks.size());
    // The caller learns from this how many innovation draws each step consumes.
    p.draws_per_step = engine->draws_per_step;
    engine->data_intervals = 0;
    // The run-in count applies only when exogenous data are bound and the data date lies before
    // the start. Example: a data date three intervals before the start gives data_intervals = 3.
    if (engine->needs_data && !qor::is_missing(p.data_date) && p.data_date < p.start_date) {
        const double count = rsamod_intervals(p.interval, p.data_date, p.start_date);
        engine->data_intervals = qor::is_missing(count) ? 0 : static_cast<int32_t>(count);
    }
    return 0;
}

int loadpdv(RSKMODENGINE* engine, double date) {
    // A missing engine gives 2; otherwise the data callback's code is returned, and callers abort
    // only on a positive one.
    if (engine == nullptr || engine->program == nullptr) return 2;
    int rc = 0;
    if (engine->needs_data && engine->parms->get_data != nullptr) rc = engine->parms->get_data(date, engine->parms->con);
    for (int32_t i = 0; i < exogenous_count(engine); ++i)
        engine->exogenous[i] = engine->exogenous_bound[i] != nullptr ? *engine->exogenous_bound[i] : qor::missing();
    return rc;
}

// Called before each replication; it resets the parameters to the estimates, undoing the previous
// replication's draws.
int rskamtr(RSKMODENGINE* engine) {
    if (engine == nullptr || engine->program == nullptr) return 1;
    modstpp(engine->program->stepper, engine->program->estimates.data());
    engine->observation = 1;
    engine->steps = 0;
    const RSKMODPARMS& p = *engine->parms;
    bool ran_in = false;
    if (engine->data_intervals > 0) {
        // first is the start date moved back data_intervals intervals.
        const double first = rsamod_advance(p.interval, p.start_date, -engine->data_intervals);
        if (!qor::is_missing(first) && first < p.start_date) {
            ran_in = true;
            // lag_saved makes the run-in happen only once; engine->history is kept, so later
            // replications reuse it.
            if (!engine->lag_saved) {
                // The first replication runs in over the data periods: each period's observation
                // becomes the newest history; the later replications start from the same history.
                history_from_factors(engine);
                for (double date = first; !qor::is_missing(date) && date < p.start_date;
                     date = rsamod_advance(p.interval, date, 1)) {
                    const int rc = loadpdv(engine, date);
                    if (rc > 0) return rc;
                    push_observation(engine);
                    ++engine->observation;
                }
                engine->lag_saved = 1;
            } else {
                // Later replications set the observation count the run-in would have reached.
                engine->observation = engine->data_intervals + 1;
            }
        }
    }
    // Without a run-in, every replication starts from the base case built from the current factor
    // values.
    if (!ran_in) history_from_factors(engine);
    start_from_history(engine);
    engine->date = p.start_date;
    // first_step makes the next rskamts draw this replication's parameters.
    engine->first_step = 1;
    return 0;
}

int rskamt_shocks(RSKMODENGINE* engine, const double* draws) {
    const int32_t n = engine->innovations;
    // Innovations off give zero shocks, so each step solves the equations at their expected
    // values.
    if (engine->parms->innovation == RSKMOD_INNOVATIONS_OFF) {
        for (int32_t i = 0; i < n; ++i) engine->shocks[i] = 0.0;
    } else if (engine->parms->innovation == RSKMOD_INNOVATIONS_EMPIRICAL) {
        draw_residuals(engine, draws);
    } else {
        // place_draws fills z from the step's draws_per_step draws and the factor.
        place_draws(n, engine->factor, draws, engine->draws_per_step, engine->z);
        if (engine->wishart != nullptr) {
            // A fresh Wishart triangle is drawn on every step and applied to z before the shocks
            // are formed.
            if (zwishr2(engine->wishart_triangle, engine->wishart) != 0) return 1;
            mult_chol(n, engine->wishart_triangle, engine->z);
        }
        gen_ran(engine->factor, engine->z, n, engine->blocks, static_cast<int32_t>(engine->program->blocks.size()),
                engine->work, engine->shocks, engine->pivot);
    }
    return 0;
}

// One step of a replication. It returns the new date, or missing when loading, solving or any
// earlier stage fails. Draws hold draws_per_step innovation draws, followed by the parameter
// draws.
double rskamts(RSKMODENGINE* engine, const double* draws) {
    if (engine == nullptr || engine->program == nullptr || draws == nullptr) return qor::missing();
    qor_model_stepper* stepper = engine->program->stepper;
    if (loadpdv(engine, engine->date) > 0) return qor::missing();
    if (modstpx(stepper, engine->exogenous) != 0) return qor::missing();
    // Parameter draws are read only on a replication's first step, from just after its innovation
    // draws.
    if (engine->first_step && engine->parameter_draws > 0) draw_parameters(engine, draws + engine->draws_per_step);
    engine->first_step = 0;
    if (rskamt_shocks(engine, draws) != 0) return qor::missing();
    if (modstps(stepper, engine->shocks, engine->solved) != 0) return qor::missing();
    // The date and step count advance only after a successful solve, and the factors are updated
    // after that.
    engine->date = rsamod_advance(engine->parms->interval, engine->date, 1);
    ++engine->steps;
    copy_back(engine);
    return engine->date;
}

int rskastl(RSKMODENGINE* engine) {
    if (engine == nullptr) return 1;
    // Only counts saved states; nothing else is stored.
    ++engine->states_saved;
    return 0;
}

// The int argument is ignored. The step is solved at the given date without advancing
// engine->date, and the solved values reach the factors only when flag is nonzero.
int monterun(RSKMODENGINE* engine, double date, int, int flag) {
    if (engine == nullptr || engine->program == nullptr) return 1;
    const int loaded = loadpdv(engine, date);
    if (loaded > 0) return loaded;
    // One step of the equations at their expected values.
    for (int32_t i = 0; i < engine->innovations; ++i) engine->shocks[i] = 0.0;
    if (modstpx(engine->program->stepper, engine->exogenous) != 0 ||
        modstps(engine->program->stepper, engine->shocks, engine->solved) != 0)
        return 1;
    if (flag) copy_back(engine);
    return 0;
}

// Steps at the engine's current date and copies the solved values back.
int montere(RSKMODENGINE* engine) { return engine != nullptr ? monterun(engine, engine->date, 0, 1) : 1; }

int rskainf(RSKMODENGINE* engine, int question, int* out) {
    // Only question 1 is answered: the number of parameter draws per replication.
    if (engine == nullptr || question != 1 || out == nullptr) return 1;
    *out = engine->parameter_draws;
    return 0;
}

int64_t rskamtd(RSKMODENGINE* engine, const RSKNAMEREC*) {
    if (engine == nullptr) return 0;
    if (engine->unsolved_steps > 0) {
        xpmlog(598, 8002);
        xpmlog(598, 8001, static_cast<int>(engine->unsolved_steps));
    }
    // The size is read before end_engine, because the engine's memory goes with the pool.
    const int64_t bytes = static_cast<int64_t>(sizeof(RSKMODENGINE));
    end_engine(engine);
    return bytes;
}

namespace {

// The standard deviation of the innovation of the variable's equation; missing without one.
double innovation_sigma(RSKMODENGINE* engine, const char* variable) {
    if (engine == nullptr || engine->program == nullptr || variable == nullptr) return qor::missing();
    // Names are matched case-insensitively over the endogenous variables, which are one per
    // innovation.
    for (int32_t e = 0; e < engine->innovations; ++e) {
        if (strcasecmp(engine->program->endogenous[static_cast<size_t>(e)].c_str(), variable) != 0) continue;
        // The variance comes from the covariance in use (estimated, COVDATA or repaired), not from
        // the factor; a variance of zero or less gives missing.
        const double variance = engine->covariance[triangle(e) + e];
        return variance > 0.0 ? std::sqrt(variance) : qor::missing();
    }
    return qor::missing();
}

}  // namespace

double rskacdf(RSKMODENGINE* engine, const char* variable, double x) {
    // A missing sigma is passed through to innovation_cdf unchanged.
    return innovation_cdf(innovation_sigma(engine, variable), x);
}

double rskacdfi(RSKMODENGINE* engine, const char* variable, double p) {
    // A missing sigma is passed through to innovation_quantile in the same way.
    return innovation_quantile(innovation_sigma(engine, variable), p);
}
