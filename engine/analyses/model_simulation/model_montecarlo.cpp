// Model-based Monte Carlo simulation (kind 7) and potential exposure (kind 15): the build reads
// the environment's estimated models into the model engine and binds them to the risk factors;
// the generator steps the models forward per replication and hands each horizon's state over.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/intervals/interval_arith.h"
#include "common/intervals/interval_spec.h"
#include "engine/analyses/shared/analysis_interval.h"
#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/model_simulation/model_dates.h"
#include "engine/analyses/model_simulation/model_montecarlo.h"
#include "engine/analyses/model_simulation/model_program.h"
#include "engine/analyses/simulation/random_streams.h"
#include "engine/compiler/dependencies.h"
#include "engine/model/lags/lags.h"
#include "engine/model/models/models.h"
#include "engine/model/names/name_records.h"
#include "engine/model/market/market_data_sets.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/services/catalog.h"
#include "engine/tables/market_data_sets_records.h"
#include "engine/model/paths/search_path.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/object_tables.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/formats.h"
#include "host/missing.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

constexpr int32_t kModelLabel = 5610;
constexpr int32_t kPotentialExposureLabel = 5615;
constexpr int32_t kEntryNameSize = 84;
constexpr double kSmallestConfidence = 1.491668147e-154;
// Data warnings given before they stop (598/2640 and 2639: no observation for a date, or it could not
// be read), and the distance in intervals under which a date near the one asked for is taken.
constexpr int32_t kDataWarnings = 10;
constexpr double kCloseIntervals = 5;
// The access right a market data source is read with.
constexpr int kSourceReadRight = 4;
// The error model (ERRMOD=) whose innovations are rows of the models' residuals.
constexpr int32_t kEmpiricalErrors = 2;

// The run's PSDMETHOD option: how a covariance that is not semidefinite is repaired.
int32_t psd_method(const RSKCON* con) {
    const RSKOPTREC* options = con->run_block != nullptr && con->run_block->run_options != nullptr
                                   ? con->run_block->run_options
                                   : con->current_options;
    return options != nullptr ? options->psdmethod : 0;
}

// A date as the messages show it (DATE9.); a missing date reads ".".
struct DateText {
    char text[16] = {};
    int length = 0;
    explicit DateText(double date) {
        if (qor::is_missing(date) || xpfmt(date, "DATE9.", -1, text, static_cast<int>(sizeof text), &length) != 0) {
            text[0] = '.';
            length = 1;
        }
    }
};

RSKMODSIM* context(RSKANLPROC* run) {
    RSKSIMWORK* work = run != nullptr ? rsasim_work(run) : nullptr;
    return work != nullptr ? static_cast<RSKMODSIM*>(work->generator) : nullptr;
}

RSKMODSIM* running(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr || con->run_block->model_analysis == nullptr) return nullptr;
    return context(con->run_block->model_analysis);
}

RSKVARIABLE* factor_named(RSKCON* con, const char* name) {
    RSKOBJNAME key{};
    if (con == nullptr || name == nullptr || rskname(con, &key, name, -1) != 0) return nullptr;
    RSKVARIABLE* v = rskvar(con, &key.name);
    return v != nullptr && v->kind == RSKVKIND_FACTOR ? v : nullptr;
}

// The catalog header of the environment's model of that name, or null.
const RSKCATOBJ* model_header(RSKCON* con, const RSKNAMEREC* name) {
    if (con == nullptr || con->current_tables == nullptr) return nullptr;
    return static_cast<const RSKCATOBJ*>(rsksym(con, &con->current_tables->tables[RSKTAB_MODELS], name));
}

// The models' parameter entries: "library.environment.model.MODPARMS" for each model of the analysis.
int name_models(RSKCON* con, RSKMODSIM* sim, RSKANALYSIS* analysis) {
    const RSKNAMEREC& a = analysis->name.name;
    if (analysis->model_count <= 0 || analysis->models_head == nullptr) {
        xpmlog(598, 2631, a.length, a.text);
        return 1;
    }
    const int32_t count = analysis->model_count;
    sim->model_names = static_cast<char(*)[kEntryNameSize]>(
        rsasim_allocate(con, static_cast<size_t>(count) * kEntryNameSize, "simulation models"));
    sim->model_pointers = static_cast<const char**>(
        rsasim_allocate(con, static_cast<size_t>(count) * sizeof(const char*), "simulation models"));
    if (sim->model_names == nullptr || sim->model_pointers == nullptr) return 1;
    int32_t i = 0;
    for (const RSKNAMECELL* cell = analysis->models_head; cell != nullptr && i < count; cell = cell->next, ++i) {
        // The environment's tables hold the catalog header of each model: the environment and
        // the member its entries are stored under.
        const RSKCATOBJ* model = model_header(con, &cell->name.name);
        if (model == nullptr) {
            xpslog("%1zThe model %*s of analysis %*s is not defined.", cell->name.name.length, cell->name.name.text,
                   a.length, a.text);
            return 1;
        }
        // The model's entries live in its environment's own catalog: "LIBREF.ENVIRONMENT".
        const RSKENV* environment = model->environment;
        const RSKNAMEREC& member = model->member_name.name.length > 0 ? model->member_name.name : model->name.name;
        const int symbol_length = environment != nullptr ? environment->symbol_length : 0;
        std::snprintf(sim->model_names[i], kEntryNameSize, "%.*s.%.*s.MODPARMS", symbol_length,
                      environment != nullptr ? environment->symbol : "", static_cast<int>(member.length), member.text);
        sim->model_pointers[i] = sim->model_names[i];
    }
    sim->parms.models = sim->model_pointers;
    sim->parms.model_count = i;
    return 0;
}

// The dates: start (the run's base date when missing or below 1), normalised to its interval,
// and the end after the model steps.
void set_dates(RSKCON* con, RSKMODSIM* sim, const RSKANALYSIS* analysis) {
    const RSKANLSIM& s = analysis->simulation;
    // The steps are counted in the interval the analysis runs in: its own, else its data's
    // (taken when the data were opened), else WEEKDAY.
    sim->interval = rsa_run_interval(analysis);
    sim->datetime = sim->interval.kind == INTERVAL_KIND_SECONDS ? 1 : 0;
    double start = s.start_date;
    if (qor::is_missing(start) || start < 1.0)
        start = con->run_block != nullptr ? con->run_block->base_date : qor::missing();
    sim->start_date = qor::is_missing(start) ? start : rsamod_advance(sim->interval, start, 0);
    sim->end_date = qor::is_missing(start) ? start : rsamod_advance(sim->interval, start, sim->steps);
    sim->simulation_date = sim->start_date;
}

// The time series the models read their data from; its first date. No data set is no error here.
void open_data(RSKCON* con, RSKMODSIM* sim, RSKANALYSIS* analysis) {
    const RSKANLSIM& s = analysis->simulation;
    RSKNAMECELL source{};
    const bool named = s.source.name.length > 0 && rskname(con, &source.name, s.source.name.text, s.source.name.length) == 0;
    RSKSIMGEN& gen = sim->gen;
    gen.open_type = RSKMDS_TIMESERIES_GAPS;
    rsasim_interval_to_check(analysis);
    if (rskmdso(con, &gen.reader, gen.open_type, analysis, named ? &source : nullptr, nullptr, nullptr) != 0 ||
        gen.reader.data == nullptr) {
        rskmdsc(con, &gen.reader);
        return;
    }
    rsasim_reader_opened(con, &gen);
    double first = qor::missing();
    if (rskmds1(con, &gen.reader, &first) == 0 && !qor::is_missing(first)) sim->data_date = first;
}

// COVDATA: an OUTS=-shaped data set over the models' equations whose covariance replaces the
// estimated one. 0, or 1 after a message.
int read_covariance_data(RSKCON* con, RSKMODSIM* sim, const RSKANALYSIS* analysis) {
    const RSKNAMEREC& name = analysis->covariance_data.name;
    // The statement names a market data source: its data set holds the covariance. A name that is
    // no source (an analysis read back from an older catalog) is taken as the data set itself.
    RSKCATOBJ* source = rskids(con, &name);
    const auto* definition = source != nullptr ? static_cast<const RSKINPUTDS*>(rssofiq(con, source, kSourceReadRight)) : nullptr;
    const RSKNAMEREC& data = definition != nullptr && definition->dataset.name.length > 0 ? definition->dataset.name : name;
    char libref[8];
    member_name member{};
    char path[QOR_PATH_MAX];
    if (rskpthg(con, &data, "DATASET ", 1, libref, &member, path, 0) != 0) {
        xpmlog(598, 2628, name.length, name.text);
        return 1;
    }
    int libref_length = 8;
    while (libref_length > 0 && (libref[libref_length - 1] == ' ' || libref[libref_length - 1] == '\0')) --libref_length;
    char full[8 + 1 + 32 + 1];
    std::snprintf(full, sizeof full, "%.*s.%.*s", libref_length, libref, static_cast<int>(member.length), member.text);
    const model_program& program = *sim->engine->program;
    const int32_t n = static_cast<int32_t>(program.endogenous.size());
    std::vector<const char*> equations;
    for (const std::string& variable : program.endogenous) equations.push_back(variable.c_str());
    sim->covariance_data = static_cast<double*>(rsasim_allocate(
        con, static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2 * sizeof(double), "simulation models"));
    if (sim->covariance_data == nullptr) return 1;
    if (modcovd(full, n, equations.data(), sim->covariance_data) != 0) {
        xpmlog(598, 2627, name.length, name.text);
        return 1;
    }
    sim->parms.covariance_data = sim->covariance_data;
    return 0;
}

// The exogenous factors in the base state: every action that computes one, and the actions that
// compute its inputs, are marked needed, so that the run computes it in the base state and again
// in any state where its inputs move. An exogenous factor that no action computes has no data
// over the simulated steps (the market data end at the start): it is named in a warning and is
// missing in every simulated state. Its base value stays, for the base case. 0, or 1 when the
// list cannot be allocated.
int mark_exogenous(RSKCON* con, RSKMODSIM* sim) {
    rskrsvz(con);
    int32_t count = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if (v->kind != RSKVKIND_FACTOR || v->model_mark != RSKMOD_EXOGENOUS) continue;
        if (v->dependencies.writers_first != nullptr) rskrsvs(con, v);
        else ++count;
    }
    sim->without_data_count = 0;
    if (count > 0) {
        sim->without_data = static_cast<RSKVARIABLE**>(
            rsasim_allocate(con, static_cast<size_t>(count) * sizeof(RSKVARIABLE*), "simulation models"));
        if (sim->without_data == nullptr) return 1;
        for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
            if (v->kind != RSKVKIND_FACTOR || v->model_mark != RSKMOD_EXOGENOUS || v->dependencies.writers_first != nullptr)
                continue;
            xpslog("%2zExogenous variable %*s without data.", static_cast<int>(v->name.name.length), v->name.name.text);
            sim->without_data[sim->without_data_count++] = v;
        }
    }
    rskrsvz(con);
    return 0;
}

int32_t largest_horizon(const RSKSIMGEN& gen) {
    int32_t largest = 1;
    for (int32_t h = 0; h < gen.horizon_count; ++h)
        if (gen.horizons[h] > largest) largest = gen.horizons[h];
    return largest;
}

// Sets up the context, the models and the simulation core of either kind.
// The simulated date of a state: the step's date, or the fixed horizon date.
double horizon_date(const RSKMODSIM* sim, double step_date) {
    return qor::is_missing(sim->fixed_date) ? step_date : sim->fixed_date;
}

int model_build(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis, int32_t label) {
    if (con == nullptr || run == nullptr || analysis == nullptr) return 1;
    if (run->failed) return 1;
    run->label = label;
    auto* sim = static_cast<RSKMODSIM*>(rsasim_allocate(con, sizeof(RSKMODSIM), "simulation work vector"));
    if (sim == nullptr) return 1;
    const RSKANLSIM& s = analysis->simulation;
    RSKSIMGEN& gen = sim->gen;
    gen.adjust_mode = s.extra_integer;
    gen.scale = qor::is_missing(s.scale) || !(s.scale > 0) ? 1.0 : s.scale;
    static const int32_t kOneHorizon = 1;
    gen.horizon_count = s.horizon_count > 0 && s.horizons != nullptr ? s.horizon_count : 1;
    gen.horizons = s.horizon_count > 0 && s.horizons != nullptr ? s.horizons : &kOneHorizon;
    rsasim_parts(con, &gen);
    // Every horizon must be reached: the steps are at least the largest horizon. Each step but
    // the last is a state of the path that the lags read, so the history is sized by steps.
    sim->steps = analysis->model_steps > largest_horizon(gen) ? analysis->model_steps : largest_horizon(gen);
    run->model_horizons = sim->steps;
    sim->fixed_date = qor::missing();
    if (rsamod0(con, run, sim) != 0) {
        rsamod_release(con, sim);
        return 1;
    }
    const int32_t replications = s.replications > 0 ? s.replications : 100;
    RSKSIMWORK* work = nullptr;
    if (rsasim0(con, run, analysis, replications) != 0 || (work = rsasim_work(run)) == nullptr) {
        rsamod_release(con, sim);
        return 1;
    }
    work->generator = sim;
    gen.cases = work->var_types;
    // The states of a horizon are priced at the date its last step reaches from the start (or
    // at the fixed horizon date): the rows of the horizon report that date.
    work->step_dates = static_cast<double*>(
        rsasim_allocate(con, static_cast<size_t>(gen.horizon_count) * sizeof(double), "simulation work vector"));
    if (work->step_dates == nullptr) {
        rsamod_release(con, sim);
        return 1;
    }
    for (int32_t h = 0; h < gen.horizon_count && h < work->horizon_count; ++h) {
        double date = sim->start_date;
        for (int32_t step = 0; step < gen.horizons[h] && !qor::is_missing(date); ++step)
            date = rsamod_advance(sim->interval, date, 1);
        work->step_dates[h] = horizon_date(sim, date);
    }
    gen.replications = work->replications;
    rsacsm_parts(work, gen);
    if (rsasim_take_factors(con, run, &gen) != 0 || rsasim_take_counters(con, run, &gen) != 0) {
        rsamodf(con, run);
        return 1;
    }
    // A run that reads its states back never steps the models (its generate phase reads the
    // stored states instead): the stepped models go at once. The generate phase releases them
    // otherwise.
    if (con->run_block != nullptr && (con->run_block->generate_states == 0 || con->run_block->read_states != 0))
        rsamod_release(con, sim);
    return 0;
}

int model_generate(RSKCON* con, RSKANLPROC* run) {
    RSKMODSIM* sim = context(run);
    if (sim == nullptr) return 1;
    if (rsklagh(con, run) != 0) {
        rsamodf(con, run);
        return 1;
    }
    rsacsm_parts(rsasim_work(run), sim->gen);
    const int rc = rsasim1(con, run, &rsamodg);
    rsamodf(con, run);
    rsklagc(con);
    return rc;
}

}  // namespace

void rsamod_clear_without_data(const RSKMODSIM* sim) {
    for (int32_t i = 0; i < sim->without_data_count; ++i) {
        double* current = rsasim_current(sim->without_data[i]);
        if (current != nullptr) *current = qor::missing();
    }
}

double rsamod_confidence(double value) {
    if (qor::is_missing(value) || !(value > kSmallestConfidence) || value > 1.0) return 1.0;
    return value;
}

void rsamod_release(RSKCON* con, RSKMODSIM* sim) {
    if (sim == nullptr) return;
    if (sim->engine != nullptr) {
        const int64_t bytes = rskamtd(sim->engine, nullptr);
        if (con != nullptr && con->run_block != nullptr) con->run_block->run_pool_bytes += static_cast<size_t>(bytes);
        sim->engine = nullptr;
    }
    if (sim->gen.reader_open) rskmdsc(con, &sim->gen.reader);
    sim->gen.reader_open = 0;
}

int rsamod0(RSKCON* con, RSKANLPROC* run, RSKMODSIM* sim) {
    if (con == nullptr || run == nullptr || run->analysis == nullptr || sim == nullptr) return 1;
    RSKANALYSIS* analysis = run->analysis;
    const RSKNAMEREC& a = analysis->name.name;
    if (name_models(con, sim, analysis) != 0) return 1;
    sim->confidence = rsamod_confidence(analysis->confidence);
    // The data are opened before the dates are set: an analysis without an interval of its own
    // takes theirs.
    sim->data_date = qor::missing();
    open_data(con, sim, analysis);
    set_dates(con, sim, analysis);

    RSKMODPARMS& p = sim->parms;
    p.steps = sim->steps;
    p.start_date = sim->start_date;
    p.data_date = qor::is_missing(sim->data_date) ? sim->start_date : sim->data_date;
    p.interval = sim->interval;
    p.con = con;
    p.wishart_df = qor::is_missing(analysis->simulation.bound) ? 0.0 : analysis->simulation.bound;
    p.parameter_uncertainty = analysis->parameter_uncertainty;
    // The error model chooses the innovations: normal draws through the covariance, unless the
    // residuals themselves are asked for (Empirical).
    p.innovation = analysis->simulation.method == kEmpiricalErrors ? RSKMOD_INNOVATIONS_EMPIRICAL : RSKMOD_INNOVATIONS_ON;
    p.psd_method = psd_method(con);
    p.confidence = sim->confidence;
    p.pivot = analysis->pivot;
    p.get_data = &get_data;
    p.get_addr = &get_addr;
    sim->engine = rskamti(&p);
    if (sim->engine == nullptr) {
        xpmlog(598, 2632, a.length, a.text);
        return 1;
    }
    // Wishart factors are drawn only with more degrees of freedom than the model has innovations;
    // fewer (WISHART alone gives 1) would change nothing without a word.
    if (p.wishart_df > 0 && p.wishart_df <= sim->engine->innovations)
        xpslog("%2zThe %g Wishart degrees of freedom of analysis %*s do not exceed the %i innovations of its "
               "models: no Wishart factor is drawn (WISHART= takes a number above %i).",
               p.wishart_df, a.length, a.text, sim->engine->innovations, sim->engine->innovations);
    if (analysis->covariance_data.name.length > 0 && read_covariance_data(con, sim, analysis) != 0) return 1;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) v->model_mark = 0;
    int rc = 0;
    for (int role = 1; role <= 3; ++role) rc |= process_list(con, run, &p.lists[role - 1], role);
    if (rc != 0) return 1;
    const int built = rsafacb(con, run, 2);
    if (built != 0) {
        xebug("rsamod0: rsafacb rc=%i", built);
        return 1;
    }
    if (rskamte(&get_addr, sim->engine) != 0) {
        xpmlog(598, 2633, a.length, a.text);
        return 1;
    }
    if (rsamod_write_covariance(con, sim->engine) != 0) return 1;
    // The market data are read from the data date on: the run-in starts there.
    if (p.lists[0].count > 0 && !qor::is_missing(sim->data_date)) sim->simulation_date = sim->data_date;
    if (sim->engine->needs_data && !sim->gen.reader_open) {
        const RSKNAMEREC& m = analysis->simulation.source.name;
        if (m.length > 0) xpmlog(598, 2635, m.length, m.text, a.length, a.text);
        else xpmlog(598, 2634, a.length, a.text);
        return 1;
    }
    if (p.lists[0].count > 0 && mark_exogenous(con, sim) != 0) return 1;
    // The fixed horizon date (EVALDATE): non-negative is the date itself; negative is the base
    // date advanced by MOREDATE intervals (the base date when MOREDATE is missing).
    const double fixed = analysis->evaluation_date;
    if (!qor::is_missing(fixed)) {
        const double base = con->run_block != nullptr ? con->run_block->base_date : sim->start_date;
        const double n = analysis->more_dates;
        sim->fixed_date = fixed >= 0 ? fixed : (qor::is_missing(n) ? base : rsamod_advance(sim->interval, base, n));
    }
    int parameter_draws = 0;
    rskainf(sim->engine, 1, &parameter_draws);
    sim->work_count = static_cast<size_t>(sim->engine->draws_per_step) * static_cast<size_t>(sim->steps) +
                      static_cast<size_t>(parameter_draws);
    sim->work = static_cast<double*>(rsasim_allocate(con, (sim->work_count > 0 ? sim->work_count : 1) * sizeof(double),
                                                     "simulation work vector"));
    return sim->work != nullptr ? 0 : 1;
}

int rsamsm0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) { return model_build(con, run, analysis, kModelLabel); }
int rsapex0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    return model_build(con, run, analysis, kPotentialExposureLabel);
}
int rsamsm1(RSKCON* con, RSKANLPROC* run) { return model_generate(con, run); }
int rsapex1(RSKCON* con, RSKANLPROC* run) { return model_generate(con, run); }

void rsamodf(RSKCON* con, RSKANLPROC* run) { rsamod_release(con, context(run)); }

int process_list(RSKCON* con, RSKANLPROC* run, const RSKMODLIST* list, int role) {
    if (con == nullptr || list == nullptr) return 1;
    for (int32_t i = 0; i < list->count; ++i) {
        RSKVARIABLE* v = factor_named(con, list->names[i]);
        if (v != nullptr) {
            v->model_mark = static_cast<uint8_t>(role);
            continue;
        }
        if (role == RSKMOD_ENDOGENOUS && list->needed[i]) {
            const RSKNAMEREC* a = run != nullptr && run->analysis != nullptr ? &run->analysis->name.name : nullptr;
            xpmlog(598, 2629, static_cast<int>(std::strlen(list->names[i])), list->names[i], a != nullptr ? a->length : 0,
                   a != nullptr ? a->text : "");
        }
    }
    return 0;
}

double* get_addr(const char* name, void*, RSKCON* con) {
    RSKVARIABLE* v = factor_named(con, name);
    return v != nullptr ? rsasim_current(v) : nullptr;
}

int get_data(double date, RSKCON* con) {
    RSKMODSIM* sim = running(con);
    if (sim == nullptr || !sim->gen.reader_open || sim->started) return 0;
    double found = qor::missing();
    const int rc = rskmds2(con, &sim->gen.reader, date, &found);
    const RSKNAMEREC& m = sim->gen.reader.analysis != nullptr ? sim->gen.reader.analysis->simulation.source.name
                                                               : RSKNAMEREC{};
    if (rc == 0 && found == date) return 0;
    if (rc == 0 && !qor::is_missing(found)) {
        const uint8_t code = sim->interval.code;
        const double apart = rsamod_intervals(sim->interval, date, found);
        if ((code == 25 || code == 27 || code == 28) && !qor::is_missing(apart) && std::fabs(apart) < kCloseIntervals)
            return -1;
    }
    if (rc == 0 || rc == 1) {
        // No observation for the date: the data the models read become missing.
        ++sim->data_warnings;
        if (sim->data_warnings <= kDataWarnings) {
            const DateText asked(date), next(found);
            xpmlog(598, 2640, m.length, m.text, asked.length, asked.text, next.length, next.text);
        }
        if (sim->data_warnings == kDataWarnings) xpmlog(598, 2630);
        for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
            if (v->kind != RSKVKIND_FACTOR || (v->model_mark != RSKMOD_EXOGENOUS && v->model_mark != RSKMOD_LAGGED))
                continue;
            double* current = rsasim_current(v);
            if (current != nullptr) *current = qor::missing();
        }
        return 0;
    }
    if (++sim->data_warnings <= kDataWarnings) {
        const DateText asked(date);
        xpmlog(598, 2639, m.length, m.text, asked.length, asked.text);
    }
    return 2;
}

namespace {

// A replication stepped alone: its draws, and the parameter draws that follow the first step's.
struct one_step {
    RSKMODENGINE* engine;
    const double* draws;
    int32_t draws_per_step;
    int parameter_draws;
};

double take_one_step(void* context, int32_t step) {
    const auto* s = static_cast<const one_step*>(context);
    const int64_t at = static_cast<int64_t>(step) * s->draws_per_step + (step > 0 ? s->parameter_draws : 0);
    return rskamts(s->engine, s->draws + at);
}

// The part's replications one at a time: each drawn, started, stepped and handed over horizon by
// horizon before the next.
int one_at_a_time(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k, RSKRANSTREAM* stream,
                  int64_t dimension) {
    RSKSIMWORK* work = rsasim_work(run);
    RSKMODSIM* sim = context(run);
    RSKSIMGEN& gen = sim->gen;
    const RSKNAMEREC& a = run->analysis->name.name;
    const int32_t draws = sim->engine->draws_per_step;
    int parameter_draws = 0;
    rskainf(sim->engine, 1, &parameter_draws);
    int rc = 0;
    const int64_t first = work->part_first;
    const int64_t end = first + work->part_count;
    for (int64_t j = 0; j < work->replications && rc <= 1; ++j) {
        rsasim_row_ids(con, k, static_cast<int32_t>(j), -1);
        // Every replication draws, also outside this part's range: the parts share the draws.
        const int drawn = rsaranv(con, sim->work, static_cast<int32_t>(dimension), stream, gen.scale);
        if (j < first) continue;
        if (j >= end) break;
        if (drawn != 0) {
            xpmlog(598, 2672, static_cast<int>(j + 1), a.length, a.text);
            rc = drawn > rc ? drawn : rc;
            break;
        }
        // The models start from the base case; the run-in may leave data values in the factors,
        // so the base case is restored once more after it.
        rsasim_restore(con, &gen);
        sim->started = 0;
        if (rskamtr(sim->engine) != 0) {
            xpmlog(598, 2673, static_cast<int>(j + 1), a.length, a.text);
            rc = rc > 1 ? rc : 1;
            break;
        }
        sim->started = 1;
        one_step step{sim->engine, sim->work, draws, parameter_draws};
        bool failed = false;
        const int state = rsamod_replication(con, run, callback, k, j, &take_one_step, &step, &failed);
        if (state > rc) rc = state;
        if (failed) break;
    }
    return rc;
}

}  // namespace

int rsamod_replication(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k, int64_t j,
                       RSKMODSTEPFN step, void* step_context, bool* failed) {
    RSKSIMWORK* work = rsasim_work(run);
    RSKMODSIM* sim = context(run);
    RSKSIMGEN& gen = sim->gen;
    rsasim_restore(con, &gen);
    rsamod_clear_without_data(sim);
    rsasim_lags_clear(con);
    *failed = false;
    int rc = 0;
    int32_t steps = 0;
    for (int32_t h = 0; h < gen.horizon_count; ++h) {
        rsasim_row_ids(con, k, static_cast<int32_t>(j), h);
        double date = qor::missing();
        while (steps < gen.horizons[h]) {
            date = step(step_context, steps);
            ++steps;
            if (qor::is_missing(date)) {
                // Counted in the engine, which says how many steps went unsolved when it ends.
                if (sim->engine != nullptr) ++sim->engine->unsolved_steps;
                xpmlog(598, 2638, static_cast<int>(j + 1), steps);
                *failed = true;
                return rc > 1 ? rc : 1;
            }
            // A step inside the horizon is no state, but its value is on the path: it is recorded
            // at its own date for the lags of the states after it.
            if (steps < gen.horizons[h]) {
                if (con->run_block != nullptr) con->run_block->state_date = date;
                rsklagi(con, 1);
            }
        }
        work->generated_date = horizon_date(sim, date);
        const int state = callback(con, run, k, static_cast<int32_t>(j), h);
        if (state > rc) rc = state;
        if (state != 0) break;
        if (h + 1 < gen.horizon_count) rsasim_lags_advance(con);
    }
    return rc;
}

int rsamodg(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k) {
    RSKSIMWORK* work = rsasim_work(run);
    RSKMODSIM* sim = context(run);
    if (work == nullptr || sim == nullptr || sim->engine == nullptr || callback == nullptr) return 1;
    RSKSIMGEN& gen = sim->gen;
    const RSKNAMEREC& a = run->analysis->name.name;
    rsasim_row_ids(con, k, -1, -1);
    const int32_t draws = sim->engine->draws_per_step;
    if (draws <= 0) return 1;
    int parameter_draws = 0;
    rskainf(sim->engine, 1, &parameter_draws);
    const int64_t dimension = static_cast<int64_t>(draws) * sim->steps + parameter_draws;
    qor_pool* pool = con->run_pool != nullptr ? con->run_pool : con->general_pool;
    RSKRANSTREAM stream;
    if (rsarani(con, work->generator_code, static_cast<int32_t>(dimension), work->seed, &stream, pool) != 0) {
        xpmlog(598, 2670, a.length, a.text);
        return 1;
    }
    if (gen.reader_open && rskmds0(con, &gen.reader, sim->simulation_date) != 0) {
        const RSKNAMEREC& m = run->analysis->simulation.source.name;
        const DateText start(sim->simulation_date);
        xpmlog(598, 2671, start.length, start.text, m.length, m.text, a.length, a.text);
        rsaranf(&stream);
        return 1;
    }
    RSKANLPROC* before = nullptr;
    if (con->run_block != nullptr) {
        before = con->run_block->model_analysis;
        con->run_block->model_analysis = run;
    }
    // Where nothing a state's pricing does reaches the models' steps, blocks of replications are
    // stepped side by side and handed over in order; else one replication at a time.
    const int32_t width = rsamod_lane_width(con, work, sim, dimension);
    int rc = width > 1 ? rsamod_lanes(con, run, callback, k, &stream, dimension, width) : -1;
    if (rc < 0) rc = one_at_a_time(con, run, callback, k, &stream, dimension);
    sim->started = 0;
    if (con->run_block != nullptr) con->run_block->model_analysis = before;
    rsaranf(&stream);
    return rc;
}
