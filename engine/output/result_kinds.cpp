// The table of result data set kinds: one row per kind with its member name and part forms, label,
// destination, and the column switches it sets for the run it is opened in; the routines that
// read the table.
#include <cstdio>
#include <cstring>

#include "engine/model/options/engine_options.h"
#include "engine/output/result_kinds.h"
#include "engine/tables/run_block.h"

namespace {

// Destination column: a fixed destination, or the DATASETS option.
constexpr int kDestOption = -1;

// Part forms of member names.
enum : int { PARTS_NONE = 0, PARTS_TWO = 2, PARTS_FOUR = 4 };

// One column switch of RSKVARSWITCH that a kind turns on or off.
using Switch = uint8_t RSKVARSWITCH::*;
using SW = RSKVARSWITCH;

// The most switches one kind turns on by itself (VALUES).
constexpr int kMaxSwitches = 14;

// Factor-mode column of a row: the kind leaves the factor mode as the earlier steps set it.
constexpr int kKeepFactorMode = -1;

// How a kind sets the class columns of the current crossing.
enum class Crossing : uint8_t { of_run, off, on };

// Switches that depend on the run, the options or the descriptor. A kind names the rules it
// follows in its row; apply_rules applies them after the kind's own on and off switches.
constexpr uint32_t kSimulationCases = 1u << 0;        // case, mode, category: several simulation cases
constexpr uint32_t kSimulationTimes = 1u << 1;        // time and replication: a simulation in the run
constexpr uint32_t kDateTime = 1u << 2;               // the dates are date-times on a date-time grid
constexpr uint32_t kDetailedAnalysisName = 1u << 3;   // AnalysisName only under DETAILED
constexpr uint32_t kStateNames = 1u << 4;             // Name and Name2 of state rows (name_rule)
constexpr uint32_t kSensitivityNames = 1u << 5;       // Name and Name2: SENS or PARTIALDUR requested
constexpr uint32_t kRequestedPl = 1u << 6;            // P/L column: the run set-up asks for P/L
constexpr uint32_t kRequestedExposure = 1u << 7;      // exposure column: the set-up asks for exposure
constexpr uint32_t kTotalUnderMddbs = 1u << 8;        // Total column: the MDDBS option is on
constexpr uint32_t kInstrumentVariables = 1u << 9;    // the instrument variable columns
constexpr uint32_t kComputedVariables = 1u << 10;     // the computed variable columns
constexpr uint32_t kPerInstrument = 1u << 11;         // InstID, InstType: sensitivities per instrument
constexpr uint32_t kCashflowMeasures = 1u << 12;      // duration, modified duration, interest income
constexpr uint32_t kSimulationDependent = 1u << 13;   // simulation-dependent variables in the run
constexpr uint32_t kOptimisationExposure = 1u << 14;  // exposure of optimisation values
constexpr uint32_t kStatesViewFactors = 1u << 15;     // the risk factors the STATES view asked for

// Columns taken over from kinds whose switches are shared (get_flags_*), set before the kind's own.
using ReusedColumns = void (*)(const RSKRUNRESULTS* r, const RSKOPTREC* o, const RSKRESDS* resds,
                               RSKVARSWITCH* sw);

// The column switches one kind sets, on top of what every kind starts from; rskres_kind_switches
// applies them in the order of the fields.
struct KindSwitches {
    bool analysis_columns = true;    // keeps the analysis and count columns every kind starts with
    Crossing crossing = Crossing::of_run;
    ReusedColumns reuses = nullptr;
    Switch on[kMaxSwitches] = {};    // turned on, up to the first null
    Switch off[kMaxSwitches] = {};   // turned off, up to the first null
    uint32_t rules = 0;
    // The kinds whose request adds the factor date column and the risk factors of mode 2.
    int factor_date_with[2] = {};
    int factor_mode = kKeepFactorMode;
};

// One row per result kind.
struct KindRow {
    int kind;                        // RSKRESDSKIND
    const char* member;
    int parts;
    const char* part_pattern;
    int label;
    int destination;
    bool keeps_database;             // the MDDBS option holds for this kind
    bool result_name;                // its rows carry ResultNumber and ResultName
    KindSwitches switches;
};

bool requested(const RSKRUNRESULTS* r, int kind) { return r->descriptors[kind].requested != 0; }

// Switches shared by kinds that describe a simulation case and time.
void simulation_case_columns(const RSKRUNRESULTS* r, RSKVARSWITCH* sw) {
    if (r->several_cases) sw->simulation_case = sw->simulation_mode = sw->simulation_category = 1;
}

// The Name and Name2 columns of state rows: both when a sensitivity, partial-duration or P/L
// surface output is in the run, Name alone for a P/L curve.
void name_rule(const RSKRUNRESULTS* r, RSKVARSWITCH* sw) {
    if (requested(r, RSKRES_SENS) || requested(r, RSKRES_PARTIALDUR) || requested(r, RSKRES_PLSURF)) {
        sw->name = sw->name2 = 1;
    } else if (requested(r, RSKRES_PLCURVE)) {
        sw->name = 1;
    }
}

// Turns off the analysis and count columns every kind starts with, for kinds whose rows are not
// those of an analysis.
void clear_analysis_defaults(RSKVARSWITCH* sw) {
    sw->analysis_number = sw->analysis_name = sw->result = 0;
    sw->ninst = sw->nmissing = 0;
}

// POSNEG: the scenario, P/L curve and P/L surface rows carry their value and P/L split into the
// positions' positive and negative parts (the sums every point keeps).
void posneg_columns(const RSKOPTREC* o, RSKVARSWITCH* sw) {
    if (o->posneg) sw->posneg_value = sw->posneg_pl = 1;
}

}  // namespace

// ---- switches of the kinds that COMBINE reuses ----

void get_flags_summary(const RSKRUNRESULTS* r, const RSKOPTREC* o, const RSKRESDS* summary,
                       RSKVARSWITCH* sw) {
    sw->analysis_number = sw->analysis_part = sw->analysis_name = sw->result = 0;
    sw->ninst = sw->nmissing = sw->base_date = sw->mtm = 1;
    sw->value_statistics = o->valuestats ? 1 : 0;
    sw->instrument_statistics = r->inst_stat_count > 0 ? 1 : 0;
    if (summary->request_var) {
        sw->var = 1;
        sw->var_bounds = r->simulation;
    }
    if (summary->request_xar) {
        sw->xar = 1;
        sw->xar_bounds = r->simulation;
    }
    if (summary->request_exposure) sw->exposure = sw->exp_no_net = sw->collateral_value = 1;
    if (summary->request_poseq) sw->position_equivalent = 1;
}

void get_flags_scenario(const RSKRUNRESULTS* r, const RSKOPTREC* o, RSKVARSWITCH* sw) {
    sw->analysis_name = o->detailed ? 1 : 0;
    sw->analysis_number = sw->eval_date = sw->pl = sw->value_5300 = 1;
    if (r->bucket_mode > 0) sw->buckdate = 1;
    posneg_columns(o, sw);
}

void get_flags_plcurve(const RSKOPTREC* o, RSKVARSWITCH* sw) {
    sw->analysis_number = sw->analysis_part = sw->eval_date = sw->factor1 = sw->label = 1;
    sw->name = sw->x = sw->pl = sw->value_5300 = 1;
    sw->analysis_name = o->detailed ? 1 : 0;
    posneg_columns(o, sw);
}

void get_flags_plsurface(const RSKOPTREC* o, RSKVARSWITCH* sw) {
    get_flags_plcurve(o, sw);
    sw->factor2 = sw->label2 = sw->name2 = sw->y = 1;
}

void get_flags_deltanormal(const RSKRUNRESULTS* r, RSKVARSWITCH* sw) {
    sw->analysis_name = sw->date_ = sw->base_date = sw->mtm = sw->var = 1;
    sw->datetime = r->datetime_grid;
    if (r->deltanormal_category) sw->simulation_mode = sw->simulation_category = 1;
    sw->factor_mode = 4;
}

void get_flags_simstats(const RSKRUNRESULTS* r, const RSKOPTREC* o, const RSKRESDS* simstat,
                        RSKVARSWITCH* sw) {
    sw->analysis_number = sw->analysis_part = sw->base_date = sw->date_ = 1;
    sw->var = sw->es = sw->var_bounds = sw->replications = sw->distribution = 1;
    sw->simulation_time = sw->simulation_part = 1;
    sw->analysis_name = o->detailed ? 1 : 0;
    sw->datetime = r->datetime_grid;
    if (simstat->request_pl) sw->mtm = 1;
    if (simstat->request_exposure) sw->exposure = 1;
    sw->evt = o->evtstats ? 1 : 0;
    simulation_case_columns(r, sw);
    if (r->bucket_mode > 0) sw->buckdate = 1;
    if (requested(r, RSKRES_SIMRFIM)) sw->factor_mode = 3;
}

namespace {

// ---- the columns a kind takes over from the shared switches ----

void scenario_columns(const RSKRUNRESULTS* r, const RSKOPTREC* o, const RSKRESDS*, RSKVARSWITCH* sw) {
    get_flags_scenario(r, o, sw);
}

void plcurve_columns(const RSKRUNRESULTS*, const RSKOPTREC* o, const RSKRESDS*, RSKVARSWITCH* sw) {
    get_flags_plcurve(o, sw);
}

void plsurface_columns(const RSKRUNRESULTS*, const RSKOPTREC* o, const RSKRESDS*, RSKVARSWITCH* sw) {
    get_flags_plsurface(o, sw);
}

void deltanormal_columns(const RSKRUNRESULTS* r, const RSKOPTREC*, const RSKRESDS*, RSKVARSWITCH* sw) {
    get_flags_deltanormal(r, sw);
}

// COMBINE holds the columns of every kind it combines that the run requested (SUMMARY with its
// own descriptor), and the sensitivity columns when SENS or PARTIALDUR is requested. Its row then
// sets the analysis columns and clears the factors and XaR that the combined kinds turned on.
void combine_columns(const RSKRUNRESULTS* r, const RSKOPTREC* o, const RSKRESDS*, RSKVARSWITCH* sw) {
    if (requested(r, RSKRES_SUMMARY)) get_flags_summary(r, o, &r->descriptors[RSKRES_SUMMARY], sw);
    if (requested(r, RSKRES_SENS) || requested(r, RSKRES_PARTIALDUR)) {
        sw->eval_date = sw->sensitivity = sw->label = sw->name = 1;
        sw->label2 = sw->name2 = sw->value_5300 = 1;
    }
    if (requested(r, RSKRES_SCEN)) get_flags_scenario(r, o, sw);
    if (requested(r, RSKRES_PLCURVE)) get_flags_plcurve(o, sw);
    if (requested(r, RSKRES_PLSURF)) get_flags_plsurface(o, sw);
    if (requested(r, RSKRES_SIMSTAT)) get_flags_simstats(r, o, &r->descriptors[RSKRES_SIMSTAT], sw);
    if (requested(r, RSKRES_DVAR)) get_flags_deltanormal(r, sw);
    sw->value_statistics = o->valuestats ? 1 : 0;
}

// ---- the kinds ----

// A view kind (SIMREPS, OPTRESLT, ALLPRICE, ALLCASHFLOW, STATES) and MODCOV switch nothing: no
// analysis columns and no crossing.
constexpr KindSwitches kNothing = {.analysis_columns = false, .crossing = Crossing::off};

// STATES_A and ALLPRICE_A: the analysis of each state.
constexpr KindSwitches kStateAnalyses = {
    .analysis_columns = false,
    .crossing = Crossing::off,
    .on = {&SW::analysis_number, &SW::analysis_name, &SW::analysis_part},
    .rules = kSimulationCases | kStateNames,
};

constexpr KindRow kKinds[] = {
    {RSKRES_INSTVALS, "INSTVALS", PARTS_FOUR, "INSTVALS_%i_%i_%i_%i", 5101, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .on = {&SW::inst_number, &SW::inst_id, &SW::inst_type, &SW::inst_source, &SW::base_date, &SW::value_5301},
      .rules = kTotalUnderMddbs | kInstrumentVariables | kComputedVariables,
      .factor_date_with = {RSKRES_SENS}}},
    {RSKRES_MKTRATES, "MKTRATES", PARTS_NONE, nullptr, 5102, RSKDEST_DATASET, false, false,
     {.analysis_columns = false, .crossing = Crossing::off, .on = {&SW::base_date}, .factor_mode = 1}},
    {RSKRES_COMBINE, "COMBINE", PARTS_NONE, nullptr, 5103, kDestOption, true, true,
     {.reuses = combine_columns,
      .on = {&SW::base_date, &SW::mtm, &SW::posneg_mtm, &SW::analysis_name, &SW::result, &SW::analysis_part,
             &SW::analysis_number},
      .off = {&SW::xar, &SW::xar_bounds},
      .factor_mode = 0}},
    {RSKRES_SUMMARY, "SUMMARY", PARTS_NONE, nullptr, 5104, kDestOption, true, false,
     {.reuses = get_flags_summary,
      .on = {&SW::simdep_all},
      .rules = kTotalUnderMddbs,
      .factor_date_with = {RSKRES_SENS, RSKRES_SENS2}}},
    {RSKRES_SENS, "SENS", PARTS_NONE, nullptr, 5105, kDestOption, true, true,
     {.on = {&SW::name, &SW::type, &SW::eval_date, &SW::value_5300, &SW::label, &SW::factor_date},
      .rules = kPerInstrument,
      .factor_mode = 2}},
    {RSKRES_SENS2, "SENS2", PARTS_NONE, nullptr, 5111, kDestOption, true, true,
     {.on = {&SW::name, &SW::name2, &SW::type, &SW::eval_date, &SW::value_5301, &SW::label, &SW::label2,
             &SW::sensitivity, &SW::gamma}}},
    {RSKRES_PLCURVE, "PLCURVE", PARTS_NONE, nullptr, 5107, kDestOption, true, true,
     {.reuses = plcurve_columns}},
    {RSKRES_PLSURF, "PLSURF", PARTS_NONE, nullptr, 5108, kDestOption, true, true,
     {.reuses = plsurface_columns}},
    {RSKRES_SCEN, "SCEN", PARTS_NONE, nullptr, 5106, kDestOption, true, true,
     {.reuses = scenario_columns,
      .on = {&SW::output_variable, &SW::output_variable_label, &SW::base_case_value}}},
    {RSKRES_DVAR, "DVAR", PARTS_NONE, nullptr, 5112, kDestOption, true, false,
     {.reuses = deltanormal_columns}},
    {RSKRES_INSTCFS, "INSTCFS", PARTS_FOUR, "INSTCFS_%i_%i_%i_%i", 5113, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .on = {&SW::inst_number, &SW::inst_id, &SW::base_date, &SW::cashflow_items},
      .rules = kCashflowMeasures}},
    {RSKRES_PARTIALDUR, "PARTIALDUR", PARTS_NONE, nullptr, 5114, kDestOption, true, false,
     {.on = {&SW::name, &SW::eval_date, &SW::value_5300, &SW::label, &SW::durations}}},
    {RSKRES_SIMSTAT, "SIMSTAT", PARTS_NONE, nullptr, 5121, kDestOption, true, true,
     {.reuses = get_flags_simstats, .on = {&SW::simulation_part_label, &SW::base_case_value}}},
    {RSKRES_SIMDENS, "SIMDENS", PARTS_NONE, nullptr, 5122, kDestOption, false, true,
     {.on = {&SW::analysis_part, &SW::simulation_time, &SW::simulation_part, &SW::date_, &SW::x, &SW::density},
      .rules = kDetailedAnalysisName | kSimulationCases | kDateTime}},
    {RSKRES_SIMRFIM, "SIMRFIM", PARTS_NONE, nullptr, 5123, kDestOption, false, true,
     {.on = {&SW::analysis_part, &SW::simulation_time, &SW::simulation_part, &SW::date_, &SW::name, &SW::label,
             &SW::replications, &SW::importance},
      .rules = kDetailedAnalysisName | kSimulationCases | kDateTime}},
    {RSKRES_SIMRFS, "SIMRFS", PARTS_TWO, "SIMRFS_%i_%i", 5127, kDestOption, false, true,
     {.crossing = Crossing::off,
      .on = {&SW::analysis_part, &SW::simulation_time, &SW::type, &SW::date_},
      .off = {&SW::ninst, &SW::nmissing},
      .rules = kDetailedAnalysisName | kSimulationCases | kDateTime,
      .factor_mode = 3}},
    {RSKRES_SIMSTATE, "SIMSTATE", PARTS_TWO, "SIMSTATE_%i_%i", 5124, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::analysis_number, &SW::analysis_name, &SW::simulation_case, &SW::simulation_time,
             &SW::simulation_replication, &SW::date_},
      .rules = kSimulationCases | kDateTime,
      .factor_mode = 3}},
    {RSKRES_SIMVALUE, "SIMVALUE", PARTS_TWO, "SIMVALUE_%i_%i", 5125, RSKDEST_DATASET, false, true,
     {.on = {&SW::simulation_case, &SW::simulation_time, &SW::simulation_replication, &SW::date_,
             &SW::value_5300, &SW::quintile, &SW::decile},
      .off = {&SW::nmissing},
      .rules = kSimulationCases | kDateTime | kRequestedExposure | kRequestedPl | kSimulationDependent}},
    {RSKRES_SIMREPS, "SIMREPS", PARTS_NONE, nullptr, 5126, RSKDEST_VIEW, false, true, kNothing},
    {RSKRES_OPTSUM, "OPTSUM", PARTS_NONE, nullptr, 5136, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::analysis_number, &SW::analysis_name, &SW::analysis_part, &SW::base_date, &SW::simulation_time,
             &SW::simulation_part, &SW::simulation_part_label, &SW::date_, &SW::opt_summary},
      .rules = kSimulationCases | kDateTime}},
    {RSKRES_OPTVALUE, "OPTVALUE", PARTS_NONE, nullptr, 5137, RSKDEST_DATASET, false, false,
     {.on = {&SW::analysis_part, &SW::opt_values}, .off = {&SW::result}, .rules = kOptimisationExposure}},
    {RSKRES_OPTRESLT, "OPTRESLT", PARTS_NONE, nullptr, 5138, RSKDEST_VIEW, false, false, kNothing},
    {RSKRES_ERRORS, "ERRORS", PARTS_FOUR, "ERRORS_%i_%i_%i_%i", 5100, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .on = {&SW::inst_number, &SW::inst_id, &SW::inst_type, &SW::inst_source, &SW::base_date, &SW::date_,
             &SW::value_5301, &SW::returned_value, &SW::position, &SW::fx_rate},
      .rules = kDateTime | kComputedVariables}},
    {RSKRES_MKTSTATE, "MKTSTATE", PARTS_TWO, "MKTSTATE_%i_%i", 5191, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::state_number, &SW::analysis_number, &SW::analysis_name, &SW::analysis_part, &SW::type,
             &SW::date_},
      .rules = kSimulationCases | kSimulationTimes | kStateNames | kDateTime,
      .factor_mode = 1}},
    {RSKRES_ALLPRICE, "ALLPRICE", PARTS_FOUR, "ALLPRICE_%i_%i_%i_%i", 5192, RSKDEST_VIEW, false, false, kNothing},
    {RSKRES_SHOCKS, "SHOCKS", PARTS_TWO, "SHOCKS_%i_%i", 5193, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::analysis_number, &SW::analysis_name, &SW::simulation_replication, &SW::i_, &SW::z_},
      .rules = kSimulationCases}},
    {RSKRES_MODCOV, "MODCOV", PARTS_NONE, nullptr, 5194, RSKDEST_BARE_DATASET, false, false, kNothing},
    {RSKRES_ALLCASHFLOW, "ALLCASHFLOW", PARTS_FOUR, "ALLCASHFLOW_%i_%i_%i_%i", 5195, RSKDEST_VIEW, false, false,
     kNothing},
    {RSKRES_CASHFLOW, "CASHFLOW", PARTS_FOUR, "CASHFLOW_%i_%i_%i_%i", 5195, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::inst_number, &SW::inst_id, &SW::state_number, &SW::date_, &SW::cashflow_items},
      .rules = kDateTime}},
    {RSKRES_ALGAPS, "ALGAPS", PARTS_NONE, nullptr, 5115, RSKDEST_DATASET, false, false,
     {.analysis_columns = false, .on = {&SW::bucket}}},
    {RSKRES_STATES_A, "STATES_A", PARTS_TWO, "STATES_%i_%i_A", 5181, RSKDEST_DATASET, false, false,
     kStateAnalyses},
    {RSKRES_STATES_V, "STATES_V", PARTS_TWO, "STATES_%i_%i_V", 5182, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::state_number, &SW::analysis_number, &SW::analysis_part},
      .rules = kSimulationTimes | kSensitivityNames | kStatesViewFactors}},
    {RSKRES_STATES, "STATES", PARTS_TWO, "STATES_%i_%i", 5180, RSKDEST_VIEW, false, false, kNothing},
    {RSKRES_ALLPRICE_A, "ALLPRICE_A", PARTS_FOUR, "ALLPRICE_%i_%i_%i_%i_A", 5187, RSKDEST_DATASET, false, false,
     kStateAnalyses},
    {RSKRES_ALLPRICE_S, "ALLPRICE_S", PARTS_FOUR, "ALLPRICE_%i_%i_%i_%i_S", 5188, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::state_number, &SW::analysis_number, &SW::analysis_part, &SW::date_},
      .rules = kSimulationTimes | kSensitivityNames | kDateTime}},
    {RSKRES_ALLPRICE_P, "ALLPRICE_P", PARTS_FOUR, "ALLPRICE_%i_%i_%i_%i_P", 5185, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::on,
      .on = {&SW::inst_number, &SW::inst_id, &SW::inst_type, &SW::inst_source, &SW::position}}},
    {RSKRES_ALLPRICE_V, "ALLPRICE_V", PARTS_FOUR, "ALLPRICE_%i_%i_%i_%i_V", 5186, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::inst_number, &SW::state_number, &SW::value_5302, &SW::fx_rate},
      .rules = kRequestedPl | kComputedVariables}},
    {RSKRES_VALUES, "VALUES", PARTS_FOUR, "VALUES_%i_%i_%i_%i", 5183, RSKDEST_DATASET, false, false,
     {.analysis_columns = false,
      .crossing = Crossing::off,
      .on = {&SW::inst_number, &SW::inst_id, &SW::inst_type, &SW::inst_source, &SW::state_number,
             &SW::analysis_number, &SW::analysis_name, &SW::analysis_part, &SW::date_, &SW::value_5302,
             &SW::returned_value, &SW::position, &SW::fx_rate},
      .rules = kSimulationCases | kSimulationTimes | kStateNames | kDateTime | kComputedVariables}},
};

const KindRow* find_kind(int kind) {
    for (const KindRow& row : kKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

void set_switches(const Switch (&list)[kMaxSwitches], uint8_t value, RSKVARSWITCH* sw) {
    for (Switch s : list) {
        if (s == nullptr) break;
        sw->*s = value;
    }
}

// The switches of the rules a kind follows.
void apply_rules(uint32_t rules, const RSKRUNRESULTS* r, const RSKOPTREC* o, RSKVARSWITCH* sw,
                 RSKRESDS* resds) {
    if (rules & kDetailedAnalysisName) sw->analysis_name = o->detailed ? 1 : 0;
    if (rules & kSimulationCases) simulation_case_columns(r, sw);
    if ((rules & kSimulationTimes) && r->simulation) sw->simulation_time = sw->simulation_replication = 1;
    if (rules & kStateNames) name_rule(r, sw);
    if ((rules & kSensitivityNames) && (requested(r, RSKRES_SENS) || requested(r, RSKRES_PARTIALDUR)))
        sw->name = sw->name2 = 1;
    if (rules & kDateTime) sw->datetime = r->datetime_grid;
    if (rules & kRequestedExposure) sw->exposure = resds->request_exposure ? 1 : 0;
    if (rules & kRequestedPl) sw->pl = resds->request_pl ? 1 : 0;
    if ((rules & kSimulationDependent) && r->simdep_count > 0) sw->simdep_mode = 1;
    if (rules & kTotalUnderMddbs) sw->total = o->mddbs ? 1 : 0;
    if (rules & kInstrumentVariables) resds->instrument_vars = 1;
    if (rules & kComputedVariables) resds->computed_vars = 1;
    if ((rules & kPerInstrument) && resds->per_instrument) sw->inst_id = sw->inst_type = 1;
    if (rules & kCashflowMeasures) {
        sw->duration = r->cf_duration;
        sw->mod_duration = r->cf_mod_duration;
        sw->interest_income = r->cf_interest;
    }
    if (rules & kOptimisationExposure) sw->exposure = r->opt_exposure;
    // The STATES view asks for the risk factors when it is defined.
    if (rules & kStatesViewFactors) sw->factor_mode = r->descriptors[RSKRES_STATES_V].factor_mode;
}

}  // namespace

const char* rskres_member_literal(int kind) {
    const KindRow* row = find_kind(kind);
    return row == nullptr ? nullptr : row->member;
}

int rskres_label_number(int kind) {
    const KindRow* row = find_kind(kind);
    return row == nullptr ? 0 : row->label;
}

int rskres_destination(const RSKOPTREC* options, int kind) {
    const KindRow* row = find_kind(kind);
    if (row == nullptr) return RSKDEST_NONE;
    if (row->destination != kDestOption) return row->destination;
    return options != nullptr && options->datasets ? RSKDEST_DATASET : RSKDEST_NONE;
}

int rskres_member_name(const RSKRUNRESULTS* r, int kind, char* text, int size) {
    const KindRow* row = find_kind(kind);
    if (row == nullptr || size < 33) return 1;
    const RSKRUNPARTS* p = r->parts;
    if (kind == RSKRES_MODCOV) {
        // The model simulation counts its covariance members; the first keeps the plain name.
        if (r->modcov_counter <= 1)
            std::snprintf(text, static_cast<size_t>(size), "MODCOV");
        else
            std::snprintf(text, static_cast<size_t>(size), "MODCOV%i", r->modcov_counter);
        return 0;
    }
    if (p != nullptr && row->parts == PARTS_FOUR &&
        (p->analysis_parts > 1 || p->portfolio_parts > 1)) {
        std::snprintf(text, 33, row->part_pattern, p->analysis_part, p->analysis_parts,
                      p->portfolio_part, p->portfolio_parts);
    } else if (p != nullptr && row->parts == PARTS_TWO && p->analysis_parts > 1) {
        std::snprintf(text, 33, row->part_pattern, p->analysis_part, p->analysis_parts);
    } else {
        std::snprintf(text, static_cast<size_t>(size), "%s", row->member);
    }
    return 0;
}

bool rskres_writes_result_name(int kind) {
    const KindRow* row = find_kind(kind);
    return row != nullptr && row->result_name;
}

int rskres_kind_switches(const RSKRUNRESULTS* r, const RSKOPTREC* o, int kind, RSKVARSWITCH* sw,
                         RSKRESDS* resds) {
    const KindRow* row = find_kind(kind);
    if (row == nullptr) return 1;
    const KindSwitches& own = row->switches;
    // Every kind starts here (the analysis and count columns on) and changes what it needs.
    sw->crossing = r->has_crossing ? 1 : 0;
    sw->database = o->mddbs ? 1 : 0;
    sw->destination = rskres_destination(o, kind);
    sw->detail = o->detailed ? 1 : 0;
    sw->analysis_number = sw->analysis_name = sw->result = sw->ninst = sw->nmissing = 1;
    if (!row->keeps_database) sw->database = 0;

    if (!own.analysis_columns) clear_analysis_defaults(sw);
    if (own.crossing != Crossing::of_run) sw->crossing = own.crossing == Crossing::on ? 1 : 0;
    if (own.reuses != nullptr) own.reuses(r, o, resds, sw);
    set_switches(own.on, 1, sw);
    set_switches(own.off, 0, sw);
    apply_rules(own.rules, r, o, sw, resds);
    for (int with : own.factor_date_with) {
        if (with != 0 && requested(r, with)) {
            sw->factor_date = 1;
            sw->factor_mode = 2;
        }
    }
    if (own.factor_mode != kKeepFactorMode) sw->factor_mode = own.factor_mode;
    return 0;
}
