// The model engine: creates the combined model of a model Monte Carlo simulation through the
// host's model services, binds it to the run's risk factors, and solves it step by step with
// correlated innovations, writing the solved values back to the factors.
#include <cmath>
#include <cstring>

#include "common/numeric/linalg.h"
#include "common/random/low_discrepancy.h"
#include "common/random/random_stream.h"
#include "common/intervals/interval_arith.h"
#include "engine/analyses/model_engine.h"
#include "engine/model/names/name_records.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// Used as both size arguments when xmpoolc creates the engine's own pool.
constexpr size_t kEnginePoolSize = 16384;
// The Wishart factors of the model engine draw from a Twister of their own with this seed.
constexpr uint32_t kWishartSeed = 1424;
// Under this a Cholesky diagonal counts as zero: that innovation gets no draw.
constexpr double kFactorTolerance = 1e-12;

// Every engine array comes zeroed from the engine's pool and is freed with it; a count of 0 is
// raised to 1, so an empty list still requests one element.
template <typename T>
T* take(RSKMODENGINE* engine, size_t count) {
    if (count == 0) count = 1;
    return static_cast<T*>(xmalloc_labelled(engine->pool, count * sizeof(T), QOR_ALLOC_ZERO, "model engine"));
}

// The length of a packed lower triangle: 3 gives 6, and triangle(i) + i is row i's diagonal, so
// row 2's diagonal is element 5. Size_t keeps the product from overflowing int.
size_t triangle(int32_t n) { return static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2; }

// The three variable lists by role, with pointers into the model's names.
int build_lists(RSKMODENGINE* engine) {
    const qor_model* model = engine->model;
    // Roles 1 to 3 fill lists[0] to lists[2], each in two passes: one counts the role's variables,
    // the next fills arrays of exactly that size.
    for (int role = 1; role <= 3; ++role) {
        RSKMODLIST& list = engine->parms->lists[role - 1];
        // The reset clears count and longest, which both passes build up from zero.
        list = RSKMODLIST{};
        for (int32_t i = 0; i < model->variable_count; ++i)
            if (model->variables[i].role == role) ++list.count;
        list.names = take<const char*>(engine, static_cast<size_t>(list.count));
        list.needed = take<uint8_t>(engine, static_cast<size_t>(list.count));
        if (list.names == nullptr || list.needed == nullptr) return 1;
        int32_t at = 0;
        for (int32_t i = 0; i < model->variable_count; ++i) {
            const qor_model_variable& v = model->variables[i];
            if (v.role != role) continue;
            list.names[at] = v.name;
            // Endogenous variables are always marked needed; others only when the model flags
            // them.
            list.needed[at] = (v.flags & QOR_MODVAR_NEEDED) != 0 || role == QOR_MODROLE_ENDOGENOUS ? 1 : 0;
            const int32_t length = static_cast<int32_t>(std::strlen(v.name));
            if (length > list.longest) list.longest = length;
            ++at;
        }
    }
    return 0;
}

// Factors the innovation covariance (with pivoting when asked) and counts the draws per step:
// one for every innovation whose diagonal in the factor is not 0.
int factor_innovations(RSKMODENGINE* engine) {
    const int32_t n = engine->innovations;
    // The covariance is copied and factored in place in the copy, so the model's own covariance
    // stays intact.
    std::memcpy(engine->factor, engine->model->covariance, triangle(n) * sizeof(double));
    if (engine->pivot != nullptr) {
        // After pivoting, the deficient rows are taken to be the last ones: with n = 4 and one
        // deficient row, row 3's diagonal at element 6 + 3 = 9 becomes 0.
        const int deficient = modcholp(n, kFactorTolerance, engine->pivot, engine->factor);
        // The deficient rows keep their remaining diagonal: they get no draw.
        for (int32_t i = n - deficient; i < n; ++i) engine->factor[triangle(i) + i] = 0.0;
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const double pivot = zchol(i, engine->factor, kFactorTolerance);
            // Only a pivot clearly below 0 fails; one within the tolerance of 0 is accepted.
            if (pivot < -kFactorTolerance) {
                xpslog("%1zThe innovation covariance of the models is not positive semidefinite.");
                return 1;
            }
        }
    }
    engine->draws_per_step = 0;
    // With 3 innovations and one zero diagonal there are 2 draws per step.
    for (int32_t i = 0; i < n; ++i)
        if (engine->factor[triangle(i) + i] != 0.0) ++engine->draws_per_step;
    return 0;
}

// Only bound endogenous variables are written back through their pointers; the other roles are
// left untouched.
void copy_back(RSKMODENGINE* engine) {
    const qor_model* model = engine->model;
    for (int32_t i = 0; i < model->variable_count; ++i) {
        const qor_model_variable& v = model->variables[i];
        if (v.bound != nullptr && v.role == QOR_MODROLE_ENDOGENOUS) *v.bound = v.value;
    }
}

// Correlates the parameter draws of every block that has a parameter covariance and adds them
// to the estimates.
void draw_parameters(RSKMODENGINE* engine, const double* draws) {
    qor_model* model = engine->model;
    double* out = engine->parameter_work;
    // Each block with parameters takes the next slice of draws in block order and writes its
    // correlated slice next in parameter_work; blocks without parameters take no draws.
    for (int32_t b = 0; b < model->block_count; ++b) {
        const qor_model_block& block = model->blocks[b];
        if (block.parameters == 0) continue;
        std::memcpy(out, draws, static_cast<size_t>(block.parameters) * sizeof(double));
        mult_chol(block.parameters, block.parameter_factor, out);
        draws += block.parameters;
        out += block.parameters;
    }
    modparm(model, engine->parameter_work);
}

}  // namespace

RSKMODENGINE* rskamti(RSKMODPARMS* parms) {
    // Unusable parameters return null before any pool exists, so nothing has to be freed.
    if (parms == nullptr || parms->model_count <= 0 || parms->models == nullptr) return nullptr;
    qor_pool* pool = xmpoolc(kEnginePoolSize, kEnginePoolSize, 0);
    if (pool == nullptr) return nullptr;
    auto* engine = static_cast<RSKMODENGINE*>(xmalloc_labelled(pool, sizeof(RSKMODENGINE), QOR_ALLOC_ZERO, "model engine"));
    // Pool creation and modinit are undone together; the engine lives in the pool, so destroying
    // it frees the engine as well.
    if (engine == nullptr || modinit(pool, &engine->context) != 0) {
        xmpoold(pool);
        return nullptr;
    }
    engine->pool = pool;
    engine->parms = parms;
    qor_model_settings settings{};
    settings.date_name = "DATE";
    settings.start_date = parms->start_date;
    settings.parameter_uncertainty = parms->parameter_uncertainty != 0 ? 1 : 0;
    settings.innovations = 1;
    // A failed model build logs 598/8000 and tears down both the context and the pool.
    if (modmung(engine->context, parms->models, parms->model_count, &settings, &engine->model) != 0) {
        xpmlog(598, 8000);
        modend(engine->context);
        xmpoold(pool);
        return nullptr;
    }
    const qor_model* model = engine->model;
    const int32_t n = model->innovation_count;
    engine->innovations = n;
    engine->parameter_draws = model->parameter_count;
    // Starting at 1 gives parameter_work at least one element when no block has parameters.
    int32_t largest_block = 1;
    for (int32_t b = 0; b < model->block_count; ++b)
        if (model->blocks[b].parameters > largest_block) largest_block = model->blocks[b].parameters;
    engine->factor = take<double>(engine, triangle(n));
    engine->z = take<double>(engine, static_cast<size_t>(n));
    engine->work = take<double>(engine, static_cast<size_t>(n));
    engine->blocks = take<RSKMODBLOCK>(engine, static_cast<size_t>(model->block_count));
    engine->lag_state = take<double>(engine, static_cast<size_t>(model->variable_count));
    engine->parameter_work = take<double>(engine, static_cast<size_t>(model->parameter_count > 0 ? model->parameter_count : largest_block));
    engine->pivot = parms->pivot ? take<int32_t>(engine, static_cast<size_t>(n)) : nullptr;
    // All allocations and the lists are checked together so there is one teardown path.
    bool failed = engine->factor == nullptr || engine->z == nullptr || engine->work == nullptr ||
                  engine->blocks == nullptr || engine->lag_state == nullptr || engine->parameter_work == nullptr ||
                  (parms->pivot && engine->pivot == nullptr) || build_lists(engine) != 0;
    // A Wishart generator is only made when its degrees of freedom exceed the innovation count;
    // with 3 innovations that means at least 4.
    if (!failed && parms->wishart_df > n) {
        engine->wishart_triangle = take<double>(engine, triangle(n));
        // Without its triangle no generator is made, and the null generator marks the set-up as
        // failed.
        engine->wishart = engine->wishart_triangle != nullptr ? zwishin(n, parms->wishart_df, kWishartSeed, pool) : nullptr;
        failed = engine->wishart == nullptr;
    }
    if (failed) {
        // The generator's stream is freed before its pool is destroyed.
        if (engine->wishart != nullptr) zrndfre(engine->wishart->stream);
        modend(engine->context);
        xmpoold(pool);
        return nullptr;
    }
    for (int32_t b = 0; b < model->block_count; ++b)
        engine->blocks[b] = RSKMODBLOCK{model->blocks[b].equations, model->blocks[b].innovations, nullptr};
    // Reports the equation count and the size of the role-1 list back to the caller.
    parms->equations = model->equation_count;
    parms->simulated = parms->lists[0].count;
    engine->date = parms->start_date;
    return engine;
}

// Must run after rskamti and before rskamtr: each model variable is bound to the address the
// callback returns for its name, and unbound ones keep a null pointer.
int rskamte(RSKMODADDRFN address, RSKMODENGINE* engine) {
    if (engine == nullptr || engine->model == nullptr) return 1;
    qor_model* model = engine->model;
    engine->needs_data = 0;
    for (int32_t i = 0; i < model->variable_count; ++i) {
        qor_model_variable& v = model->variables[i];
        double* value = address != nullptr ? address(v.name, nullptr, engine->parms->con) : nullptr;
        v.bound = value;
        if (value != nullptr) v.flags |= QOR_MODVAR_BOUND;
        // Data is needed as soon as any bound variable is flagged as data.
        if (value != nullptr && (v.flags & QOR_MODVAR_DATA) != 0) engine->needs_data = 1;
    }
    if (factor_innovations(engine) != 0) return 1;
    engine->parms->draws_per_step = engine->draws_per_step;
    const RSKMODPARMS& p = *engine->parms;
    engine->data_intervals = 0;
    // The run-in length is the interval count from the data date up to the start date, and only
    // when data is needed and starts earlier; a missing count means no run-in.
    if (engine->needs_data && !qor::is_missing(p.data_date) && p.data_date < p.start_date) {
        const double count = zintck2(&p.interval, p.data_date, p.start_date);
        engine->data_intervals = qor::is_missing(count) ? 0 : static_cast<int32_t>(count);
    }
    modlist(engine->context, model);
    return 0;
}

// Fetches data first, then copies every bound value into the model; a positive result stops
// rskamtr and rskamts, and 2 means there is no engine.
int loadpdv(RSKMODENGINE* engine, double date) {
    if (engine == nullptr || engine->model == nullptr) return 2;
    int rc = 0;
    if (engine->needs_data && engine->parms->get_data != nullptr) rc = engine->parms->get_data(date, engine->parms->con);
    const qor_model* model = engine->model;
    for (int32_t i = 0; i < model->variable_count; ++i) {
        qor_model_variable& v = model->variables[i];
        if (v.bound != nullptr) v.value = *v.bound;
    }
    return rc;
}

int rskamtr(RSKMODENGINE* engine) {
    if (engine == nullptr || engine->model == nullptr) return 1;
    modruni(engine->model);
    engine->observation = 1;
    engine->steps = 0;
    const RSKMODPARMS& p = *engine->parms;
    double date = p.start_date;
    if (engine->data_intervals > 0) {
        // The run-in starts data_intervals intervals before the start date: with 3 it begins three
        // intervals earlier.
        const double first = zintnx2(&p.interval, p.start_date, -engine->data_intervals);
        if (!qor::is_missing(first) && first < p.start_date) {
            if (!engine->lag_saved) {
                // The first replication runs in over the data periods; the others start from its lags.
                for (date = first; !qor::is_missing(date) && date < p.start_date;
                     date = zintnx2(&p.interval, date, 1)) {
                    const int rc = loadpdv(engine, date);
                    // A positive data result ends the set-up with that code.
                    if (rc > 0) return rc;
                    modul(engine->model);
                    ++engine->observation;
                }
                modlgsv(engine->model, engine->lag_state);
                engine->lag_saved = 1;
            } else {
                // Later replications restore the saved lags and set the observation as if the
                // run-in had happened: 3 run-in intervals give observation 4.
                modlgrs(engine->model, engine->lag_state);
                engine->observation = engine->data_intervals + 1;
            }
        }
    }
    // Every path starts the steps at the start date, with parameters to be drawn on the first
    // step.
    engine->date = p.start_date;
    engine->first_step = 1;
    return 0;
}

// Draws hold draws_per_step innovation draws, followed on the first step by the parameter draws;
// the return value is the next date, or missing on any failure.
double rskamts(RSKMODENGINE* engine, const double* draws) {
    if (engine == nullptr || engine->model == nullptr || draws == nullptr) return qor::missing();
    qor_model* model = engine->model;
    if (loadpdv(engine, engine->date) > 0) return qor::missing();
    // Parameters are drawn once per replication, on its first step after rskamtr.
    if (engine->first_step && engine->parameter_draws > 0) draw_parameters(engine, draws + engine->draws_per_step);
    engine->first_step = 0;
    const int32_t n = engine->innovations;
    place_draws(n, engine->factor, draws, engine->draws_per_step, engine->z);
    // With a Wishart generator, each step draws a new factor and correlates the innovations by it
    // as well.
    if (engine->wishart != nullptr) {
        if (zwishr2(engine->wishart_triangle, engine->wishart) != 0) return qor::missing();
        mult_chol(n, engine->wishart_triangle, engine->z);
    }
    gen_ran(engine->factor, engine->z, n, engine->blocks, model->block_count, engine->work, model->shocks, engine->pivot);
    if (modsolv(engine->context, model) != 0) return qor::missing();
    engine->date = zintnx2(&engine->parms->interval, engine->date, 1);
    ++engine->steps;
    // Solved values are written back before modul updates the model for the next step.
    copy_back(engine);
    modul(model);
    return engine->date;
}

// Solves once with the innovations off and restores the flag whether or not the solve succeeds; a
// nonzero flag writes the results back.
int monterun(RSKMODENGINE* engine, double date, int, int flag) {
    if (engine == nullptr || engine->model == nullptr) return 1;
    const int loaded = loadpdv(engine, date);
    if (loaded > 0) return loaded;
    qor_model* model = engine->model;
    // One run of the equations at their expected values.
    const int32_t saved = model->innovations_on;
    model->innovations_on = 0;
    const int rc = modsolv(engine->context, model);
    model->innovations_on = saved;
    if (rc != 0) return 1;
    if (flag) copy_back(engine);
    return 0;
}

// Solves at the engine's current date and always writes back.
int montere(RSKMODENGINE* engine) { return engine != nullptr ? monterun(engine, engine->date, 0, 1) : 1; }

// Question 1, the number of parameter draws, is the only one answered; any other returns 1.
int rskainf(RSKMODENGINE* engine, int question, int* out) {
    if (engine == nullptr || question != 1 || out == nullptr) return 1;
    *out = engine->parameter_draws;
    return 0;
}

// Tears the engine down after reporting context failures and returns the bytes it used; the engine
// must not be used afterwards.
int64_t rskamtd(RSKMODENGINE* engine, const RSKNAMEREC*) {
    if (engine == nullptr) return 0;
    const qor_model_context* context = engine->context;
    int64_t bytes = static_cast<int64_t>(sizeof(RSKMODENGINE));
    if (context != nullptr) {
        bytes += context->bytes;
        if (context->status != 0 && context->failures != 0) {
            // Status 1 logs 598/8002 before the failure count.
            if (context->status == 1) xpmlog(598, 8002);
            xpmlog(598, 8001, context->failures);
        }
    }
    // The stream is freed while the pool still exists; the engine itself goes with the pool.
    if (engine->wishart != nullptr) zrndfre(engine->wishart->stream);
    modend(engine->context);
    xmpoold(engine->pool);
    return bytes;
}

namespace {

// The standard deviation of the innovation of the variable's equation; missing without one.
double innovation_sigma(RSKMODENGINE* engine, const char* variable) {
    if (engine == nullptr || engine->model == nullptr || variable == nullptr) return qor::missing();
    const qor_model* model = engine->model;
    // Equation e's innovation variance is covariance diagonal e; names are matched without regard
    // to case, and the first match wins.
    for (int32_t e = 0; e < model->equation_count; ++e) {
        const qor_model_variable& v = model->variables[model->equations[e].variable];
        if (strcasecmp(v.name, variable) != 0) continue;
        const double variance = model->covariance[triangle(e) + e];
        // A variance of 0 or below gives a missing deviation.
        return variance > 0.0 ? std::sqrt(variance) : qor::missing();
    }
    return qor::missing();
}

}  // namespace

// Only the deviation and x reach innovation_cdf; an unknown variable's missing deviation is passed
// on unchanged.
double rskacdf(RSKMODENGINE* engine, const char* variable, double x) {
    return innovation_cdf(innovation_sigma(engine, variable), x);
}

// The quantile is taken the same way, from the deviation alone.
double rskacdfi(RSKMODENGINE* engine, const char* variable, double p) {
    return innovation_quantile(innovation_sigma(engine, variable), p);
}
