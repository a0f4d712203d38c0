// SIMULATION and POTEXP: simulation analyses (model Monte Carlo, covariance, historical or
// scenario series) and the potential exposure of a model Monte Carlo simulation; the options
// both statements share, the generator and the model list are read by get_simulation_opts.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/intervals/interval_spec.h"
#include "common/rules/simulation_counts.h"
#include "engine/tables/analysis_forms.h"
#include "engine/tables/analysis_record.h"
#include "host/missing.h"
#include "procedure/analysis_statements.h"
#include "procedure/operand_reading.h"
#include "procedure/run_definitions.h"
#include "procedure/whole_number_lists.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {

// Where each option sits: the two statements number their fields and bits differently.
struct SimulationFields {
    // NDRAW= and NREP= share the field of the draws (the replications' field is not used).
    int method, covariance_data, data, end, evaluation_date, exposure, horizon, lambda, match, draws,
        replications, parameters, returns, seed, shocks, start, generator, models, error_model, interval, stress;
    int bit_none, bit_pivot, bit_no_pivot, bit_overlap, bit_pl;
    // The error-model words in registry order: ASFIT 0, NORMAL 1, EMPIRICAL 2.
    int bit_error_models[3];
    // The generator words in registry order (Faure 1 .. antithetic Twister 6), then ANTITHETIC.
    int bit_generators[6], bit_antithetic;
    // NONOVERLAP turns OVERLAP off; 0 where the statement has no such word.
    int bit_non_overlap;
    // Options the grammar reads that no simulation has a setting for.
    int base_date, dependent, kind;
    int bit_best, bit_conditional, bit_marginal, bit_pseudo;
    // SDATA=: a data source that must exist, and that no simulation method reads.
    int scenario_data;
    // WISHART[=df]: the draws' covariance is itself drawn, from a Wishart law of df degrees of
    // freedom (WISHART alone stores 1, which the generator raises to the factors' rank).
    int wishart;
    // [ADJUSTMIS=] BASE or NONE (codes 1 and 2); POTEXP has the word NONE alone (bit_none).
    int adjust_missing;
};
constexpr SimulationFields kSimulationFields{4,  6,  7,  9,  11, 12, 14, 17, 18, 19, 20, 21, 22, 24, 25, 26, 13, 27, 10, 15, 28,
                                             0,  18, 15, 17, 19, {4, 16, 8}, {9, 21, 10, 11, 23, 24}, 3,
                                             14, 5,  8,  16, 6,  7,  12, 20, 23, 29, 30};
constexpr SimulationFields kPotexpFields{4,  6,  7,  0,  10, 11, 13, 16, 17, 18, 19, 20, 21, 23, 24, 25, 12, 26, 9, 14, 27,
                                         11, 0,  0,  0,  13, {3, 12, 6}, {7, 15, 8, 9, 17, 18}, 2,
                                         0,  5,  8,  15, 4,  5,  10, 14, 22, 28, 0};

constexpr int32_t kDefaultGenerator = 5;

enum : int { kModelMonteCarlo = 1, kCovariance = 2, kHistorical = 3, kSeries = 4 };

bool given(const statement_node* node, int field) {
    const operand_field* f = field > 0 ? qor_operand(node, field) : nullptr;
    return f != nullptr && f->given;
}
bool bit(const statement_node* node, int number) { return number > 0 && qor_option_bit(node, number); }


// The replications (NREP=, NDRAW=): 0 when none is given; capped at 100,000,000 with 670/1165.
int32_t replications_of(const statement_node* node, int field) {
    const double value = operand_number(node, field, qor::make_missing());
    bool capped = false;
    const int32_t count = qor_rules::replications_written(value, &capped);
    if (capped) xpmlog(670, 1165, value);
    return count;
}

// The random-number generator: GEN= names a registry row; otherwise the generator word given
// (of several, the one of the highest code), else the Twister. ANTITHETIC pairs the draws of the congruential generator and of the
// Twister. 0 (unknown GEN= text after 670/1167).
int32_t generator_of(RSKCON* con, const statement_node* node, const SimulationFields& at) {
    const OperandText named = operand_text(node, at.generator);
    if (named.length > 0) {
        const int code = engine_call<EngineSlot::rskcdrg>(999, con, named.text, named.length);
        if (code >= 1 && code <= 6) return code;
        xpmlog(670, 1167, named.length, named.text);
        return 0;
    }
    int32_t code = kDefaultGenerator;
    for (int32_t g = 0; g < 6; ++g)
        if (bit(node, at.bit_generators[g])) code = g + 1;
    if (bit(node, at.bit_antithetic) && (code == 3 || code == 5)) ++code;
    return code;
}

// The error model of the draws: ERRMOD= names a registry row (AsFit, Normal, Empirical); otherwise
// the word ASFIT, NORMAL or EMPIRICAL that is given, else AsFit. -1 after 670/1172 for a name the
// registry does not hold, and -1 after an error when the statement names two different error models
// (two words, or a word and ERRMOD=): the statement does not say which one it means, and taking
// either would draw from a model the user did not ask for without a word.
int32_t error_model_of(RSKCON* con, const statement_node* node, const SimulationFields& at) {
    static const char* const kWords[3] = {"ASFIT", "NORMAL", "EMPIRICAL"};
    const OperandText named = operand_text(node, at.error_model);
    int32_t code = -1;
    if (named.length > 0) {
        code = engine_call<EngineSlot::rskcdem>(-1, con, named.text, named.length);
        if (code < 0) {
            xpmlog(670, 1172, named.length, named.text);
            return -1;
        }
    }
    std::string first = named.length > 0 ? "ERRMOD=" + std::string(named.text, static_cast<size_t>(named.length)) : "";
    for (int32_t m = 0; m < 3; ++m) {
        if (!bit(node, at.bit_error_models[m]) || m == code) continue;
        if (code >= 0) {
            const OperandText name = operand_text(node, kFieldName);
            xpslog("%1zThe analysis %*s names two error models, %s and %s: give one.", name.length, name.text,
                   first.c_str(), kWords[m]);
            return -1;
        }
        code = m;
        first = kWords[m];
    }
    return code >= 0 ? code : 0;
}

// The interval that counts the horizons (INTERVAL=): false after 670/1171 for a name the interval
// parser refuses. Without it the analysis keeps the interval of its market data, else WEEKDAY.
bool interval_of(const statement_node* node, const SimulationFields& at, interval_spec* interval) {
    *interval = interval_spec{};
    const OperandText named = operand_text(node, at.interval);
    if (named.length == 0 || zintstr(named.text, named.length, interval) == 0) return true;
    const OperandText name = operand_text(node, kFieldName);
    xpmlog(670, 1171, named.length, named.text, name.length, name.text);
    *interval = interval_spec{};
    return false;
}

// What a factor value that cannot be formed becomes: 1 (BASE, the default) keeps the factor's
// base value and counts the adjustment, 0 (NONE) makes it missing in that state.
int32_t adjust_missing_of(const statement_node* node, const SimulationFields& at) {
    if (bit(node, at.bit_none)) return 0;
    if (!given(node, at.adjust_missing)) return 1;
    const double code = operand_number(node, at.adjust_missing, 1);
    return !qor::is_missing(code) && static_cast<int>(code) == 2 ? 0 : 1;
}

// The shock scale (STRESS=): normal draws are multiplied by it, historical and series changes
// taken that many times. A value that is not above 0 leaves the shocks unscaled, with 670/1173.
double stress_of(const statement_node* node, const SimulationFields& at) {
    if (!given(node, at.stress)) return 1;
    const double value = operand_number(node, at.stress, qor::make_missing());
    if (!qor::is_missing(value) && !std::isnan(value) && value > 0) return value;
    const OperandText name = operand_text(node, kFieldName);
    xpmlog(670, 1173, name.length, name.text);
    return 1;
}

// A source data set named by the statement must be a market data source.
bool source_known(RSKCON* con, const OperandText& source) {
    if (source.length == 0) return true;
    const RSKNAMEREC key = name_record(source);
    if (engine_call<EngineSlot::rskids>(static_cast<RSKCATOBJ*>(nullptr), con, &key) != nullptr) return true;
    xpmlog(670, 1164, source.length, source.text);
    return false;
}

int add_list(RSKCON* con, RSKANALYSIS* analysis, const statement_node* node, int field, int list) {
    const operand_field* f = field > 0 ? qor_operand(node, field) : nullptr;
    if (f == nullptr || !f->given || f->kind != QOR_OPERAND_NAMES || f->value == nullptr) return 0;
    return setAnalysisCategories(con, analysis, static_cast<const char*>(f->value), f->used, list);
}

// The options a simulation reads and keeps nowhere, each said to have no effect: the base date is
// the run's, and the words CONDITIONAL and MARGINAL alone name no category to take the value at
// risk of.
void report_unused_options(const statement_node* node, const SimulationFields& at) {
    const OperandText name = operand_text(node, kFieldName);
    report_without_effect(node, at.base_date, "BASEDATE=", name);
    report_without_effect(node, at.dependent, "DEPENDENT=", name);
    report_without_effect(node, at.kind, "KIND=", name);
    report_without_effect(node, at.scenario_data, "SDATA=", name);
    report_flag_without_effect(node, at.bit_best, "BEST", name);
    report_flag_without_effect(node, at.bit_conditional, "CONDITIONAL", name);
    report_flag_without_effect(node, at.bit_marginal, "MARGINAL", name);
    report_flag_without_effect(node, at.bit_pseudo, "PSEUDO", name);
}

// The options that belong to one simulation method, said to have no effect on the others: the
// pivoting Cholesky factor is the covariance simulation's and the model Monte Carlo simulation's
// (of the covariance of its innovations), overlapping windows the historical one's and the
// matching of observations the series one's. LAMBDA= has no meaning for any method.
void report_options_of_other_methods(const statement_node* node, const SimulationFields& at, int method) {
    const OperandText name = operand_text(node, kFieldName);
    report_without_effect(node, at.lambda, "LAMBDA=", name);
    // POTEXP has no words of the kind (bit 0).
    const auto flag = [&](int number, const char* word) {
        if (number > 0) report_flag_without_effect(node, number, word, name);
    };
    if (method != kCovariance && method != kModelMonteCarlo) {
        flag(at.bit_pivot, "PIVOT");
        flag(at.bit_no_pivot, "NOPIVOT");
    }
    if (method != kHistorical) {
        flag(at.bit_overlap, "OVERLAP");
        flag(at.bit_non_overlap, "NONOVERLAP");
    }
    if (method != kSeries) report_without_effect(node, at.match, "MATCH=", name);
    // Only the model Monte Carlo simulation draws innovations: from its error model, and with the
    // covariance of COVDATA= in place of the estimated one. Only the historical simulation takes
    // a window of history (START=, END=); the model Monte Carlo simulation dates its first step
    // by START= and steps as far as its largest horizon.
    if (method != kModelMonteCarlo) {
        static const char kNoModel[] = "only a model Monte Carlo simulation draws innovations";
        report_without_effect_because(node, at.error_model, "ERRMOD=", name, kNoModel);
        for (int m = 0; m < 3; ++m) {
            static const char* const kWords[3] = {"ASFIT", "NORMAL", "EMPIRICAL"};
            if (bit(node, at.bit_error_models[m])) report_word_without_effect_because(kWords[m], name, kNoModel);
        }
        report_without_effect_because(node, at.covariance_data, "COVDATA=", name, kNoModel);
    }
    if (method != kHistorical && method != kModelMonteCarlo)
        report_without_effect_because(node, at.start, "START=", name,
                                      "only a historical simulation takes a window of history, and only a model "
                                      "Monte Carlo simulation a start date");
    if (method != kHistorical)
        report_without_effect_because(node, at.end, "END=", name,
                                      "only a historical simulation takes a window of history");
}

// EXPOSURE= asks for the exposure output of the whole simulation; of the names it lists only
// Exposure names that output, and the others, which select nothing, are said to have no effect
// rather than taken in silence.
void report_exposure_names(const statement_node* node, const SimulationFields& at, const OperandText& name) {
    if (!given(node, at.exposure)) return;
    std::string listed;
    for_each_name(node, at.exposure, [&](const char* entry, int length) {
        if (length == 0 || (length == 8 && strncasecmp(entry, "EXPOSURE", 8) == 0)) return;
        if (!listed.empty()) listed += ' ';
        listed.append(entry, static_cast<size_t>(length));
    });
    if (listed.empty()) return;
    xpslog("%2zEXPOSURE= of analysis %*s asks for the exposure output of every cell; the names it lists (%s) "
           "select nothing and have no effect.",
           name.length, name.text, listed.c_str());
}

bool is_model_method(double method) { return !qor::is_missing(method) && static_cast<int>(method) == kModelMonteCarlo; }

// The models a model Monte Carlo simulation (or potential exposure) steps forward, in the order
// their equations are solved. Another method has no use for them: 670/1170, and they are not kept.
int add_models(RSKCON* con, RSKANALYSIS* analysis, const statement_node* node, int field, bool model_method) {
    if (!given(node, field)) return 0;
    const OperandText name = operand_text(node, kFieldName);
    if (!model_method) {
        xpmlog(670, 1170, name.length, name.text);
        return 0;
    }
    const int rc = add_list(con, analysis, node, field, 3);
    if (rc != 0) xpmlog(670, 1168, name.length, name.text);
    return rc;
}

int simulation_family(RSKCON* con, statement_node* node, int potential_exposure) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    RSKCATOBJ* object = nullptr;
    RSKANALYSIS* analysis = get_analysis(con, node, &object);
    if (analysis == nullptr) return 1;
    const OperandText name = operand_text(node, kFieldName);
    const int rc = get_simulation_opts(con, node, analysis, potential_exposure);
    if (rc != 0) return rc;
    return store_definition(con, object, potential_exposure ? "potential exposure analysis" : "simulation analysis",
                            name, 1081);
}

}  // namespace

int get_simulation_opts(RSKCON* con, const statement_node* node, RSKANALYSIS* analysis, int potential_exposure) {
    const SimulationFields& at = potential_exposure ? kPotexpFields : kSimulationFields;
    const OperandText data = operand_text(node, at.data);
    const OperandText covariance = operand_text(node, at.covariance_data);
    const OperandText scenario_data = operand_text(node, at.scenario_data);
    if (!source_known(con, data) || !source_known(con, covariance) || !source_known(con, scenario_data)) return 1;

    RSKSIMOPTS options{};
    options.pl_values = bit(node, at.bit_pl) ? 1 : 0;
    options.exposure_values = given(node, at.exposure) ? 1 : 0;
    options.returns = given(node, at.returns) ? 1 : 0;
    options.source = name_record(data);
    if (!interval_of(node, at, &options.interval)) return 1;
    options.start_date = statement_date(node, at.start);
    options.end_date = statement_date(node, at.end);
    options.evaluation_date = statement_date(node, at.evaluation_date);
    options.more_dates = qor::make_missing();
    const OperandText analysis_name = operand_text(node, kFieldName);
    const std::string owner = std::string(potential_exposure ? "the potential exposure analysis " : "the simulation analysis ") +
                              std::string(analysis_name.text, static_cast<size_t>(analysis_name.length));
    std::vector<int32_t> horizons;
    // The horizons written as "1 5 10", ascending as given; an item that is no whole number is refused.
    if (!whole_numbers_of(node, at.horizon, "HORIZON=", owner.c_str(), &horizons)) return 1;
    if (refusal_logged(qor_rules::horizons_calendar_refusal("HORIZON=", horizons, options.interval, owner))) return 1;
    options.horizon_count = static_cast<int32_t>(horizons.size());
    options.horizons = horizons.empty() ? nullptr : horizons.data();
    // NDRAW= and NREP= fill one field: the later written holds.
    if (refusal_logged(qor_rules::replications_refusal(operand_number(node, at.draws, qor::make_missing()), owner))) return 1;
    const std::string negative =
        qor_rules::replications_negative_notice(operand_number(node, at.draws, qor::make_missing()), owner);
    if (!negative.empty()) xpslog("%2z%s", negative.c_str());
    options.replications = replications_of(node, at.draws);
    options.generator = generator_of(con, node, at);
    if (options.generator == 0) return 1;
    // A seed outside its generator's range (or a fraction) would quietly draw the states of
    // another seed, or fail the run only when it draws: refused.
    const double seed = operand_number(node, at.seed, 0);
    if (refusal_logged(qor_rules::seed_refusal(seed, options.generator, owner))) return 1;
    options.seed = qor::is_missing(seed) ? 0 : static_cast<int32_t>(seed);
    options.scale = stress_of(node, at);
    options.method = error_model_of(con, node, at);
    if (options.method < 0) return 1;
    options.extra_value = operand_number(node, at.lambda, qor::make_missing());
    options.adjust_missing = adjust_missing_of(node, at);
    options.pivot = bit(node, at.bit_no_pivot) ? 0 : 1;
    // As NOPIVOT over PIVOT, NONOVERLAP wins over OVERLAP.
    options.overlap = bit(node, at.bit_overlap) && !bit(node, at.bit_non_overlap) ? 1 : 0;
    const double match = operand_number(node, at.match, 0);
    options.match = qor::is_missing(match) ? 0 : static_cast<int32_t>(match);
    options.covariance_data = name_record(covariance);
    options.bound_given = given(node, at.wishart) ? 1 : 0;
    options.bound = options.bound_given ? operand_number(node, at.wishart, 1) : qor::make_missing();

    const double method = operand_number(node, at.method, 0);
    int defined = 0;
    switch (qor::is_missing(method) ? 0 : static_cast<int>(method)) {
    case kModelMonteCarlo:
        defined = engine_call<EngineSlot::rsamsma>(1, con, analysis, static_cast<const RSKSIMOPTS*>(&options));
        if (defined == 0 && potential_exposure) analysis->kind = RSKANL_POTEXP;
        break;
    case kCovariance:
        defined = engine_call<EngineSlot::rsacsma>(1, con, analysis, static_cast<const RSKSIMOPTS*>(&options));
        break;
    case kHistorical:
        if (!qor::is_missing(options.start_date) && !qor::is_missing(options.end_date) &&
            options.start_date > options.end_date) {
            xpmlog(670, 1043, options.start_date, options.end_date);
            return 1;
        }
        defined = engine_call<EngineSlot::rsahsma>(1, con, analysis, static_cast<const RSKSIMOPTS*>(&options));
        break;
    case kSeries:
        defined = engine_call<EngineSlot::rsassma>(1, con, analysis, static_cast<const RSKSIMOPTS*>(&options));
        break;
    default:
        xebug("risk2: simulationstmt: bad method %i.", qor::is_missing(method) ? 0 : static_cast<int>(method));
        return 99;
    }
    if (defined != 0) {
        const OperandText name = operand_text(node, kFieldName);
        return report_define_failed("simulation analysis", name);
    }
    report_unused_options(node, at);
    report_options_of_other_methods(node, at, qor::is_missing(method) ? 0 : static_cast<int>(method));
    report_exposure_names(node, at, operand_text(node, kFieldName));
    int result = add_models(con, analysis, node, at.models, is_model_method(method));
    const int lists[3] = {add_list(con, analysis, node, at.shocks, 0), add_list(con, analysis, node, at.returns, 1),
                          add_list(con, analysis, node, at.parameters, 2)};
    for (int rc : lists) {
        if (rc == 0) continue;
        const OperandText name = operand_text(node, kFieldName);
        xpmlog(670, 1080, name.length, name.text);
        if (rc > result) result = rc;
    }
    return result;
}

int simulation_stmt(RSKCON* con, statement_node* node) { return simulation_family(con, node, 0); }
int potexp_stmt(RSKCON* con, statement_node* node) { return simulation_family(con, node, 1); }

}  // namespace zozu
