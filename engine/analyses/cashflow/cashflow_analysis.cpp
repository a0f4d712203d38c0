// Cash-flow analysis: resolution of a named source at run start, the build (duration and bucket
// outputs, the run's cash-flow flags, the method's own build) and the phases that hand a borrowed
// scenario or simulation its own routines.
#include "engine/analyses/cashflow/cashflow_analysis.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/model/analysis_objects/analyses.h"
#include "engine/analyses/shared/analysis_definitions.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/names/name_records.h"
#include "engine/model/services/catalog.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/variable_record.h"

#include "engine/tables/free_lists.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// The label rsacfl0 gives the run. It is set both before and after the method's build, so a
// borrowed kind's build that labels the run itself does not keep its own label.
constexpr int32_t kCashFlowLabel = 5613;
// The access asked of rssofiq when rsacflg opens the named source analysis.
constexpr int kReadRight = 4;
// How many name cells rsk_take_record takes from the pool at a time when the free list runs dry.
constexpr int kNameCellChunk = 1000;
constexpr char kEffectiveDuration[] = "Effective duration not implemented yet";

// A missing run or analysis gives -1, which no method matches. The dispatchers then take their
// default branch, rsacfl_borrowed_kind answers 0, borrowed gives null and the phase fails with 1.
int32_t method_of(const RSKANLPROC* run) {
    return run != nullptr && run->analysis != nullptr ? static_cast<int32_t>(run->analysis->subtype) : -1;
}

// The borrowed kind's phases, or null (the dispatcher's line is given for a kind not built).
const RSKPHASES* borrowed(const RSKANLPROC* run, RskDispatcher dispatcher) {
    // Kind 0 (traditional, effective, partial or an unknown method) never reaches rsa_phases, so
    // no internal-error line is written for it.
    const int kind = rsacfl_borrowed_kind(method_of(run));
    return kind != 0 ? rsa_phases(kind, dispatcher) : nullptr;
}

// The effective method logs its line through xebug and answers 1, so every phase of an effective
// cash-flow analysis fails.
int effective_duration() {
    xebug(kEffectiveDuration);
    return 1;
}

// These guard a null name text, so xpmlog gets length 0 and an empty string for an unnamed
// analysis.
int text_length(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.length : 0; }
const char* text_of(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.text : ""; }

// A case-insensitive comparison, so "Cf" matches "CF". Different lengths, or a null text on either
// side, count as different, so two null names never match.
bool same_name(const RSKNAMEREC& a, const RSKNAMEREC& b) {
    if (a.length != b.length || a.text == nullptr || b.text == nullptr) return false;
    for (int i = 0; i < a.length; ++i)
        if (std::toupper(static_cast<unsigned char>(a.text[i])) != std::toupper(static_cast<unsigned char>(b.text[i])))
            return false;
    return true;
}

// ---- resolution ----

// The risk-factor entries of `source`, copied as the analysis' own entries.
int copy_entries(RSKCON* con, RSKANALYSIS* analysis, const RSKANALYSIS* source) {
    // The analysis' current entries go back to the free list first, so the source's entries
    // replace them rather than being added to them.
    for (RSKANLFACTOR* e = analysis->entries_head; e != nullptr;) {
        RSKANLFACTOR* next = e->next;
        rsk_give_free(con->free_lists->analysis_entries, e);
        e = next;
    }
    analysis->entries_head = analysis->entries_tail = nullptr;
    analysis->entry_count = 0;
    // The entries are copied in source order, and inactive entries keep their active flag so
    // rsafacx still skips them. A failed add returns 1 and leaves only the entries copied so far.
    for (const RSKANLFACTOR* e = source->entries_head; e != nullptr; e = e->next) {
        RSKANLFACTOR* copy = add_analysis_entry(con, analysis, e->name.name.text, e->name.name.length);
        if (copy == nullptr) return 1;
        copy->value = e->value;
        copy->minimum = e->minimum;
        copy->points = e->points;
        copy->perturbation_type = e->perturbation_type;
        copy->active = e->active;
    }
    return 0;
}

// The settings a borrowed simulation reads from the analysis it runs for.
int copy_simulation(RSKCON* con, RSKANALYSIS* analysis, const RSKANALYSIS* source) {
    // The settings are copied first, then the conditional names, then the marginal names. The copy
    // stops at the first failure.
    if (rsasim_copy_settings(con, analysis, source) != 0) return 1;
    if (rsasim_copy_names(con, source->conditional_head, analysis->conditional_head, analysis->conditional_tail,
                   &analysis->conditional_count) != 0)
        return 1;
    return rsasim_copy_names(con, source->marginal_head, analysis->marginal_head, analysis->marginal_tail,
                      &analysis->marginal_count);
}

// ---- build ----

// The rows of a borrowed scenario or simulation name each output (SimulationPart, OutputVariable
// and their labels): the columns are made as wide as the output's name with its "_k" element.
void widen_part_columns(RSKCON* con, const RSKNAMEREC& name, int32_t elements) {
    // The columns only ever widen. For example, a 10-character name with 12 elements needs 10 + 1
    // + 2 = 13 characters. The width is capped at 32, which is also the most add_cf_var accepts
    // for an element name.
    RSKRUNRESULTS& results = con->run_block->result_sets;
    int32_t width = name.length;
    // snprintf with a null buffer only counts the digits of the element count.
    if (elements > 0) width += 1 + static_cast<int32_t>(std::snprintf(nullptr, 0, "%d", static_cast<int>(elements)));
    width = std::min<int32_t>(width, 32);
    results.longest_part_name = std::max(results.longest_part_name, width);
    results.longest_part_label = std::max(results.longest_part_label, width);
}

// The RSKSYSVARS member is looked up through the pointer to member. It is null when the
// environment has no system-variable table.
RSKVARIABLE* system_variable(RSKCON* con, RSKVARIABLE* RSKSYSVARS::*member) {
    return con->system_variables != nullptr ? con->system_variables->*member : nullptr;
}

// The bucket variables of the bucket type: made arrays over the grid and added. 0, or 1.
int add_buckets(RSKCON* con, RSKANALYSIS* analysis) {
    RSKRUNBLOCK* run = con->run_block;
    const int32_t type = analysis->bucket_type;
    // A bucket type outside the simple-to-all range means the analysis has no buckets, and that is
    // not an error.
    if (type < RSKCFL_BUCKET_SIMPLE || type > RSKCFL_BUCKET_ALL) return 0;
    if (run->cut_points == nullptr || run->cut_count < 1) {
        xpmlog(670, 3563, text_length(analysis->name), text_of(analysis->name));
        return 0;
    }
    RSKVARIABLE* simple = system_variable(con, &RSKSYSVARS::cf_bucket);
    RSKVARIABLE* cumulative = system_variable(con, &RSKSYSVARS::cum_bucket);
    int rc = 0;
    // Simple buckets are added unless only cumulative ones are asked for, and cumulative ones
    // unless only simple ones are. A missing system variable is skipped.
    if (type != RSKCFL_BUCKET_CUMULATIVE && simple != nullptr) {
        rc = prepare_bucket(con, simple);
        if (rc == 0) rc = add_cf_var(con, analysis, simple);
    }
    if (rc == 0 && type != RSKCFL_BUCKET_SIMPLE && cumulative != nullptr) {
        rc = prepare_bucket(con, cumulative);
        if (rc == 0) rc = add_cf_var(con, analysis, cumulative);
    }
    if (rc != 0) return 1;
    // The pricing row keeps the bucket amounts of every mode an analysis of the run asks for:
    // one asking for simple and another for cumulative buckets make the run keep both.
    int32_t mode = type;
    // Only cash-flow analyses of the run that have not failed add their bucket type to the mode.
    for (const RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next) {
        const RSKANALYSIS* other = r->analysis;
        if (r->failed || other == nullptr || other->kind != RSKANL_CASHFLOW) continue;
        if (other->bucket_type >= RSKCFL_BUCKET_SIMPLE && other->bucket_type <= RSKCFL_BUCKET_ALL) mode |= other->bucket_type;
    }
    run->cashflow_analyses.bucket_mode = mode;
    run->cashflow_mode = mode;
    // Both slots are set even when a system variable is missing, so a slot can hold null.
    run->row_variables.mode_variables[0] = simple;
    run->row_variables.mode_variables[1] = cumulative;
    run->result_sets.bucket_mode = static_cast<uint8_t>(mode);
    return 0;
}

// Steps 1 to 3 of the build: durations, buckets and the cash-flow amount. 0, or 1.
int add_outputs(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    RSKRUNBLOCK* block = con->run_block;
    int rc = 0;
    // Any other duration type adds no duration or convexity output.
    if (analysis->duration_type == RSKCFL_DUR_MACAULAY || analysis->duration_type == RSKCFL_DUR_MODIFIED) {
        const bool macaulay = analysis->duration_type == RSKCFL_DUR_MACAULAY;
        if (macaulay) {
            block->cashflow_analyses.macaulay = 1;
            block->result_sets.cf_duration = 1;
        } else {
            block->cashflow_analyses.modified = 1;
            block->result_sets.cf_mod_duration = 1;
        }
        // A duration makes the analysis work per position and turns on value processing for the
        // run.
        block->aggregation.value_processing = 1;
        analysis->per_position = 1;
        RSKVARIABLE* duration = system_variable(con, macaulay ? &RSKSYSVARS::macaulay_dur : &RSKSYSVARS::modified_dur);
        RSKVARIABLE* convexity = system_variable(con, macaulay ? &RSKSYSVARS::macaulay_cnvx : &RSKSYSVARS::modified_cnvx);
        if (duration != nullptr) rc = add_cf_var(con, analysis, duration);
        if (rc == 0 && convexity != nullptr) rc = add_cf_var(con, analysis, convexity);
        // The pricing row keeps the pair that the per-state evaluation fills: Macaulay's sums
        // as they are, or the modified pair derived from them with the state's discount base.
        if (macaulay) {
            block->cashflow_sums = 1;
            block->row_variables.cashflow_sums[0] = duration;
            block->row_variables.cashflow_sums[1] = convexity;
        } else {
            block->cashflow_derived = 1;
            block->row_variables.cashflow_derived[0] = duration;
            block->row_variables.cashflow_derived[1] = convexity;
        }
    }
    // The buckets are added only when the duration outputs succeeded. The cash_flows flag is set
    // in every case, and rsacfl1 reads it to mark the date as changed.
    if (rc == 0) rc = add_buckets(con, analysis);
    block->cashflow_analyses.cash_flows = 1;
    RSKVARIABLE* amount = system_variable(con, &RSKSYSVARS::cashflow);
    if (rc == 0 && amount != nullptr) rc = add_cf_var(con, analysis, amount);
    // The cash-flow vector switch: every priced state of every position is evaluated, and the
    // amount variable receives the state's converted sum.
    if (rc == 0 && amount != nullptr) {
        block->cashflow_vector = 1;
        block->row_variables.cashflow_vector = amount;
    }
    (void)run;
    // Any nonzero result from the steps above becomes 1.
    return rc != 0 ? 1 : 0;
}

// Method 3: the listed factors, the cell, the states and the work area. 0, or 1.
int build_partial(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (analysis->entry_count > 0 && rsafacx(con, run, analysis->entries_head, analysis->entry_count) != 0) return 1;
    if (run->run_factor_count < 1) {
        xpmlog(670, 3555, text_length(analysis->name), text_of(analysis->name));
        return 1;
    }
    // rsacfl_prepare makes the cell, the states and the work area that the partial-duration phases
    // use.
    if (rsacfl_prepare(con, run) != 0) return 1;
    con->run_block->aggregation.value_processing = 1;
    analysis->per_position = 1;
    return 0;
}

}  // namespace

// The cash-flow method maps to the analysis kind whose phases it borrows. This is the reverse of
// the switch in rsacflg, and any other method gives 0.
int rsacfl_borrowed_kind(int32_t method) {
    switch (method) {
    case RSKCFL_SCENARIO: return RSKANL_SCENARIO;
    case RSKCFL_COVARIANCE: return RSKANL_COVSIM;
    case RSKCFL_HISTORICAL: return RSKANL_HISTSIM;
    case RSKCFL_SERIES: return RSKANL_SERIESSIM;
    case RSKCFL_MODEL: return RSKANL_MODELSIM;
    default: return 0;
    }
}

int rsacflg(RSKCON* con, RSKANALYSIS* analysis) {
    if (con == nullptr || analysis == nullptr) return 1;
    const int32_t method = static_cast<int32_t>(analysis->subtype);
    // Only these three methods run without a source analysis. Every other subtype, including one
    // already resolved, is resolved again from the named source.
    if (method == RSKCFL_TRADITIONAL || method == RSKCFL_EFFECTIVE || method == RSKCFL_PARTIAL) return 0;
    const RSKNAMEREC& own = analysis->name.name;
    const RSKNAMEREC& name = analysis->source_analysis.name;
    if (name.text == nullptr || name.length <= 0) {
        xpmlog(670, 3527, own.length, own.text);
        return 1;
    }
    RSKCATOBJ* object = rskanl(con, &name);
    auto* source = object != nullptr ? static_cast<RSKANALYSIS*>(rssofiq(con, object, kReadRight)) : nullptr;
    if (source == nullptr) {
        xpmlog(670, 3528, name.length, name.text, own.length, own.text);
        return 1;
    }
    int32_t resolved;
    switch (source->kind) {
    case RSKANL_SCENARIO: resolved = RSKCFL_SCENARIO; break;
    case RSKANL_COVSIM: resolved = RSKCFL_COVARIANCE; break;
    case RSKANL_MODELSIM: resolved = RSKCFL_MODEL; break;
    case RSKANL_HISTSIM: resolved = RSKCFL_HISTORICAL; break;
    case RSKANL_SERIESSIM: resolved = RSKCFL_SERIES; break;
    default:
        xpmlog(670, 3529, name.length, name.text, own.length, own.text);
        return 1;
    }
    analysis->subtype = static_cast<uint32_t>(resolved);
    // A scenario source gives only its perturbation type. A simulation source gives its settings
    // and its conditional and marginal names.
    if (resolved == RSKCFL_SCENARIO) analysis->perturbation_type = source->perturbation_type;
    else if (copy_simulation(con, analysis, source) != 0) return 1;
    // The evaluation date and its further dates are taken together, and only when the analysis'
    // own date is missing.
    if (qor::is_missing(analysis->evaluation_date)) {
        analysis->evaluation_date = source->evaluation_date;
        analysis->more_dates = source->more_dates;
    }
    if (copy_entries(con, analysis, source) != 0) return 1;
    return rsasim_copy_names(con, source->names_head, analysis->names_head, analysis->names_tail, &analysis->names_count);
}

// There are two steps. The variable's name joins the analysis' name list unless it is already
// there, ignoring case. Then the first mark anywhere in the run adds its output columns and
// output-variable entries.
int add_cf_var(RSKCON* con, RSKANALYSIS* analysis, RSKVARIABLE* variable) {
    if (con == nullptr || analysis == nullptr || variable == nullptr || con->run_block == nullptr) return 1;
    const RSKNAMEREC& name = variable->name.name;
    bool listed = false;
    for (const RSKNAMECELL* c = analysis->names_head; c != nullptr && !listed; c = c->next)
        listed = same_name(c->name.name, name);
    if (!listed) {
        RSKNAMECELL* cell = rsk_take_record(con, con->free_lists->name_cells, kNameCellChunk, "add elements to a list");
        if (cell == nullptr) return 1;
        rskname(con, &cell->name, name.text, name.length);
        if (analysis->names_tail == nullptr) analysis->names_head = cell;
        else analysis->names_tail->next = cell;
        analysis->names_tail = cell;
        ++analysis->names_count;
    }

    // The first mark of a variable adds its columns to the run's output, and its entries (one
    // per element of an array) to the run's output-variable table.
    RSKRUNBLOCK::RSKCFLRUN& marks = con->run_block->cashflow_analyses;
    // A variable already marked, even one marked by another analysis of the run, returns 0 here.
    // Its columns are therefore counted once per run.
    for (int32_t i = 0; i < marks.marked_count; ++i)
        if (marks.marked[i] == variable) return 0;
    // The capacity is the size of the fixed marked array. Going past it is reported through xebug
    // and fails the call.
    const int32_t capacity = static_cast<int32_t>(sizeof marks.marked / sizeof marks.marked[0]);
    if (marks.marked_count >= capacity) {
        xebug("add_cf_var: more than %i cash-flow outputs.", static_cast<int>(capacity));
        return 1;
    }
    marks.marked[marks.marked_count++] = variable;
    const bool array = variable->data_type == RSKDTYPE_ARRAY;
    // A scalar counts as one column and passes 0 to widen_part_columns, so no "_k" suffix is
    // allowed for.
    const int32_t elements = array ? static_cast<int32_t>(variable->element_count) : 1;
    marks.output_columns += elements;
    widen_part_columns(con, name, array ? elements : 0);
    // Without an output-variable table, only the columns are counted.
    if (con->run_block->output_variables == nullptr) return 0;
    if (!array) return rsk_upcalls.rskrun_add_output_variable(con, variable, name.text, name.length, 0) != 0 ? 1 : 0;
    for (int32_t k = 1; k <= elements; ++k) {
        char element[48];
        const int length = std::snprintf(element, sizeof element, "%.*s_%d", name.length > 32 ? 32 : name.length,
                                         name.text, static_cast<int>(k));
        if (length > 32) {
            xpmlog(598, 5502, length, element, 32);
            return 1;
        }
        if (rsk_upcalls.rskrun_add_output_variable(con, variable, element, length, (k - 1) * 8) != 0) return 1;
    }
    return 0;
}

// The shared system variable itself becomes an array of cut_count elements, so every analysis of
// the run sees the same element count. It fails with no run block or no cut points.
int prepare_bucket(RSKCON* con, RSKVARIABLE* variable) {
    if (con == nullptr || con->run_block == nullptr || variable == nullptr) return 1;
    const int32_t buckets = con->run_block->cut_count;
    if (buckets < 1) return 1;
    variable->data_type = RSKDTYPE_ARRAY;
    variable->element_count = buckets;
    return 0;
}

// The outputs are added before the method's build for every method. The effective method therefore
// adds its outputs and then fails.
int rsacfl0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (con == nullptr || run == nullptr || analysis == nullptr || con->run_block == nullptr) return 1;
    run->label = kCashFlowLabel;
    const int32_t method = static_cast<int32_t>(analysis->subtype);
    if (add_outputs(con, run, analysis) != 0) return 1;
    int rc = 0;
    switch (method) {
    case RSKCFL_TRADITIONAL: break;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL: rc = build_partial(con, run, analysis); break;
    // A borrowed method fails when its kind is not built or the kind has no build routine.
    case RSKCFL_SCENARIO: case RSKCFL_COVARIANCE: case RSKCFL_HISTORICAL: case RSKCFL_SERIES: case RSKCFL_MODEL: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_BUILD);
        rc = phases == nullptr || phases->build == nullptr ? 1 : phases->build(con, run, analysis);
        break;
    }
    default:
        xebug("rsacfl0: unknown cash-flow method %i.", static_cast<int>(method));
        return 1;
    }
    run->label = kCashFlowLabel;
    return rc != 0 ? 1 : 0;
}

// The date bit is numbered from the most significant bit of each byte. For example, bit 10 sets
// 0x20 in byte 1. A position outside the mask length is skipped.
int rsacfl1(RSKCON* con, RSKANLPROC* run) {
    if (con == nullptr || run == nullptr || con->run_block == nullptr) return 1;
    RSKRUNBLOCK* block = con->run_block;
    // Cash flows depend on the date: every state counts the time variable as changed.
    const RSKVARIABLE* time = system_variable(con, &RSKSYSVARS::date);
    if (block->cashflow_analyses.cash_flows && time != nullptr && block->masks[1] != nullptr) {
        const int32_t bit = time->dependencies.mask_position;
        if (bit >= 0 && bit < block->mask_bits) block->masks[1][bit / 8] |= static_cast<uint8_t>(128u >> (bit % 8));
    }
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL: return partdur1(con, run);
    // This branch covers the borrowed methods and any unknown method, and an unknown method gets
    // null and 1. A borrowed kind without a generate routine counts as success.
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_GENERATE);
        if (phases == nullptr) return 1;
        return phases->generate != nullptr ? phases->generate(con, run) : 0;
    }
    }
}

// The partial-duration routine works on the area only and is not given first and last.
int rsacfl2(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last) {
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL: return partdur2(con, run, area);
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_POSITION);
        if (phases == nullptr) return 1;
        return phases->position != nullptr ? phases->position(con, run, area, first, last) : 0;
    }
    }
}

// As in the other dispatchers, a borrowed kind whose step routine is null succeeds without doing
// anything.
int rsacfl_step(RSKCON* con, RSKANLPROC* run, void* area) {
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL: return process_dur(con, run, area);
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_STEP);
        if (phases == nullptr) return 1;
        return phases->step != nullptr ? phases->step(con, run, area) : 0;
    }
    }
}

// mode and count are passed unchanged to the partial roll-up or the borrowed kind's roll-up.
int rsacfl3(RSKCON* con, RSKANLPROC* run, void* parent, void* child, int mode, int count) {
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL: return roll_up_duration(con, run, parent, child, mode, count);
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_ROLL_UP);
        if (phases == nullptr) return 1;
        return phases->roll_up != nullptr ? phases->roll_up(con, run, parent, child, mode, count) : 0;
    }
    }
}

// The partial method has nothing to finish, the same as the traditional method.
int rsacfl4(RSKCON* con, RSKANLPROC* run, void* area) {
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: case RSKCFL_PARTIAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_FINISH);
        if (phases == nullptr) return 1;
        return phases->finish != nullptr ? phases->finish(con, run, area) : 0;
    }
    }
}

// The partial method writes only to the partial-duration and combined data sets. A borrowed
// scenario writes only to the combined and scenario sets, and the other borrowed kinds get every
// data set.
int rsacfl5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    const int kind = resds != nullptr ? resds->kind : 0;
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL:
        if (kind == RSKRES_PARTIALDUR) return output_compdur(con, run, area, writer, resds);
        if (kind == RSKRES_COMBINE) return output_compdur2(con, run, area, writer, resds);
        return 0;
    case RSKCFL_SCENARIO:
        if (kind != RSKRES_COMBINE && kind != RSKRES_SCEN) return 0;
        [[fallthrough]];
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_OUTPUT);
        if (phases == nullptr) return 1;
        return phases->output != nullptr ? phases->output(con, run, area, writer, resds) : 0;
    }
    }
}

// The partial method writes its level rows without the area. A borrowed kind with no level routine
// falls back to its direct output routine.
int rsacfll(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    switch (method_of(run)) {
    case RSKCFL_TRADITIONAL: return 0;
    case RSKCFL_EFFECTIVE: return effective_duration();
    case RSKCFL_PARTIAL: return output_compdur3(con, run, writer, resds);
    default: {
        const RSKPHASES* phases = borrowed(run, RSKDISP_LEVELS);
        if (phases == nullptr) return 1;
        RskOutputPhase phase = phases->level_output != nullptr ? phases->level_output : phases->output;
        return phase != nullptr ? phase(con, run, area, writer, resds) : 0;
    }
    }
}
