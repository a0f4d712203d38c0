// The market states of a run (rskrun1): the state data sets, the base case priced, then every
// enabled analysis generates its states (or reads them back from an earlier run), and the
// states to price are divided among the thread blocks.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "common/files/names.h"
#include "common/intervals/interval_arith.h"
#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/analyses/delta_normal/delta_normal.h"
#include "engine/analyses/sensitivity/position_equivalents.h"
#include "engine/analyses/sensitivity/sensitivity.h"
#include "engine/analyses/scenario/shifted_states.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/files/results_file_states.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/variables/variables.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/run/analysis_services.h"
#include "engine/run/market_state.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_dependencies.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/print.h"

using namespace rskrun_support;

namespace {

// Defines one result data set of the states output object; 0 or the definition's code.
int define_set(RSKCON* con, int kind) {
    RSKRUNBLOCK* run = con->run_block;
    RSKOUTOBJ* object = run->outputs[RSKOUT_STATES] != nullptr ? run->outputs[RSKOUT_STATES] : run->outputs[RSKOUT_MAIN];
    return rskputd(con, nullptr, object, kind);
}

bool requested(RSKCON* con, int kind) { return con->run_block->result_sets.descriptors[kind].requested != 0; }

int define_state_sets(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNPARMS* parms = run->parms;
    RSKOPTREC* options = run->run_options;
    if (parms->mode == RSKRUN_MODE_STATES) options->allstates = 1;
    // A run combining parts takes its parts' state members (create_states_v): it defines none.
    if (rsk_states_from_parts(parms)) options->allstates = 0;
    int rc = 0;
    // STATES_V carries the risk factors that the STATES view selects: it is defined before the view.
    if (options->allstates != 0) run->result_sets.descriptors[RSKRES_STATES_V].factor_mode = 1;
    if (options->allstates != 0)
        for (int kind : {RSKRES_STATES_A, RSKRES_STATES_V, RSKRES_STATES})
            if (rc == 0) rc = define_set(con, kind);
    if (rc == 0 && parms->generate_states != 0 && parms->read_states == 0) {
        if (requested(con, RSKRES_MKTRATES) && parms->analysis_part == 1 && parms->portfolio_part == 1)
            rc = define_set(con, RSKRES_MKTRATES);
        if (rc == 0 && options->states != 0 && parms->portfolio_part == 1) rc = define_set(con, RSKRES_MKTSTATE);
        if (rc == 0 && requested(con, RSKRES_SIMRFS)) rc = define_set(con, RSKRES_SIMRFS);
        if (rc == 0 && requested(con, RSKRES_SHOCKS)) rc = define_set(con, RSKRES_SHOCKS);
    }
    if (rc != 0) return 1;
    // Every state appended from now on gets its STATES_V row, and its MKTSTATE rows under STATES.
    RSKRESDS* states_v = &run->result_sets.descriptors[RSKRES_STATES_V];
    run->state_buffer.output = states_v->open != 0 ? states_v : nullptr;
    RSKRESDS* market_states = &run->result_sets.descriptors[RSKRES_MKTSTATE];
    run->state_buffer.second_output = market_states->open != 0 ? market_states : nullptr;
    // A run combining portfolio parts has their SIMSTATE copied (copy_part_market_states).
    if (requested(con, RSKRES_SIMSTATE) && (parms->generate_states != 0 || parms->mode == RSKRUN_MODE_COMPLETE) &&
        !rsk_states_from_portfolio_parts(parms) && define_set(con, RSKRES_SIMSTATE) != 0)
        return 100;
    return 0;
}

// The methods see the valuation date through the date variable's slots.
void publish_date(RSKCON* con, double date) {
    RSKRUNBLOCK* run = con->run_block;
    run->state_date = date;
    RSKVARIABLE* v = con->system_variables != nullptr ? con->system_variables->date : nullptr;
    if (v == nullptr) return;
    if (v->run.state_address[0] != nullptr) std::memcpy(v->run.state_address[0], &date, sizeof date);
    if (v->run.record_address != nullptr) std::memcpy(v->run.record_address, &date, sizeof date);
}

double analysis_date(RSKCON* con, const RSKANLPROC* record) {
    const RSKRUNBLOCK* run = con->run_block;
    const int kind = kind_of(record);
    const RSKANALYSIS* analysis = record->analysis;
    if (kind >= 2 && kind <= 5 && !qor::is_missing(analysis->evaluation_date)) return analysis->evaluation_date;
    if (kind == 13 && tool_of(record) >= 1 && tool_of(record) <= 3)
        return rsa_cashflow_state_date(analysis, run->base_date);
    return run->base_date;
}

// Writes the base-case rows of the state data sets that are open. The base case is a state of
// no analysis: its MKTSTATE rows carry its number and no analysis, name or coordinate.
int write_base_rows(RSKCON* con) {
    RSKRUNRESULTS& results = con->run_block->result_sets;
    RSKSTATEHEADER header{};
    if (con->run_block->market_vectors[0] != nullptr)
        std::memcpy(&header, con->run_block->market_vectors[0], sizeof header);
    RSKSTATEDESC base{};
    base.index = header.state;
    base.coordinate1 = -1;
    base.coordinate2 = -1;
    base.coordinate3 = -1;
    const RSKSTATEDESC* saved = results.context.state;
    results.context.state = &base;
    // The rows are written before any position sets the row's dates: their BaseDate is the
    // run's, set here, since a date of 0 would read 01JAN1960.
    results.context.base_date = con->run_block->base_date;
    int rc = 0;
    for (int kind : {RSKRES_MKTRATES, RSKRES_MKTSTATE})
        if (results.descriptors[kind].open != 0) {
            const int r = rskput(con, &results.descriptors[kind]);
            if (r > rc) rc = r;
        }
    results.context.state = saved;
    return rc;
}

// The header of the current state names the analysis that makes it.
void identify_state(RSKCON* con, const RSKANLPROC* record) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->market_vectors[0] == nullptr) return;
    RSKSTATEHEADER header{};
    std::memcpy(header.check, "ZOZU", 4);
    header.state = run->state_buffer.append_index;
    header.analysis = record->analysis;
    header.analysis_number = static_cast<int16_t>(record->ordinal);
    header.analysis_kind = static_cast<int16_t>(kind_of(record));
    header.simulation_case = -1;
    header.draw = -1;
    header.horizon = -1;
    std::memcpy(run->market_vectors[0], &header, sizeof header);
}

void set_missing(RSKVARIABLE* v) {
    if (v == nullptr || v->run.state_address[0] == nullptr) return;
    const double m = qor::missing();
    std::memcpy(v->run.state_address[0], &m, sizeof m);
}

// The name of a state's shifted variable as read back: 32 bytes, blank-padded; null or blank
// for none.
void read_name(RSKOBJNAME* to, const char* text) {
    int length = text != nullptr ? 32 : 0;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    if (length > 0) std::memcpy(to->buffer, text, static_cast<size_t>(length));
    to->name = RSKNAMEREC{kRskObjectNameCapacity, static_cast<uint16_t>(length), to->buffer};
}

// The STATES view's member, for messages.
void states_failure(RSKCON* con, int number) {
    const RSKGDSHANDLE& h = con->run_block->gds.states.handle;
    xpmlog(598, number, h.libref, static_cast<int>(h.member.name.length), h.member.buffer);
}

// Makes the next row of the earlier run's STATES view pending, unless one is pending already:
// 0 a row is pending, -1 the view is at its end, 1 a read error (after the message).
int fetch_state_row(RSKCON* con) {
    RSKGDSSTATES& s = con->run_block->gds.states;
    // A row left pending by the previous analysis is loaded again: each analysis starts from the
    // base market, which replaced the factor values the row had put into the current state.
    if (s.pending) {
        const int again = xyvget(s.handle.variables, 0);
        if (again == 0) return 0;
        xprrlog(1, again);
        xpslog("%1zThe states could not be read from %8v.%*s.", s.handle.libref,
               static_cast<int>(s.handle.member.name.length), s.handle.member.buffer);
        return 1;
    }
    if (!s.handle.open || s.exhausted) return -1;
    qor_obs_request request{};
    request.dataset = s.handle.dataset;
    int rc = xoget(&request, QOR_GET_NEXT);
    if (rc == 0) rc = xyvget(s.handle.variables, 0);
    if (rc == QOR_DS_END_OF_DATA) {
        s.exhausted = 1;
        return -1;
    }
    if (rc != 0) {
        xprrlog(1, rc);
        xpslog("%1zThe states could not be read from %8v.%*s.", s.handle.libref,
               static_cast<int>(s.handle.member.name.length), s.handle.member.buffer);
        return 1;
    }
    s.pending = 1;
    return 0;
}

constexpr int kAnalysis = 0, kState = 2, kReplication = 3, kTime = 4, kCase = 5, kDate = 6;   // reader's values

// The pending row's state number is whole and positive; otherwise 598/2852.
bool state_numbered(RSKCON* con) {
    const double state = con->run_block->gds.states.values[kState];
    if (!qor::is_missing(state) && state >= 1 && std::floor(state) == state) return true;
    states_failure(con, 2852);
    return false;
}

void foreign_states(RSKCON* con, double analysis) {
    const RSKGDSHANDLE& h = con->run_block->gds.states.handle;
    xpslog("%1zThe states of analysis %i in %8v.%*s belong to no analysis of this run.", static_cast<int>(analysis),
           h.libref, static_cast<int>(h.member.name.length), h.member.buffer);
}

// The analyses that shift one factor (or a pair) per group of states: sensitivity, delta-normal,
// position equivalents and partial durations.
bool factor_shifts(const RSKANLPROC* record) {
    const int kind = kind_of(record);
    return kind == 2 || kind == 10 || kind == 12 || (kind == 13 && tool_of(record) == 3);
}

// Reads the states of a non-simulated analysis back from the earlier run's STATES view, which
// holds them in state order: each row of the analysis becomes the next state of the buffer, with
// its factors, date, number and shifted names as the earlier run made them. The first row of a
// later analysis stays pending for it. 0, or 1 after the message.
int read_nonsim_states(RSKCON* con, RSKANLPROC* record) {
    RSKRUNBLOCK* run = con->run_block;
    RSKGDSSTATES& s = run->gds.states;
    RSKSTATEBUF& buf = run->state_buffer;
    int64_t item = 0;
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);
    const bool join_names = shape.join_names != 0;
    double last_state = qor::missing();
    for (;;) {
        const int fetched = fetch_state_row(con);
        if (fetched > 0) return 1;
        if (fetched < 0) break;
        const double analysis = s.values[kAnalysis];
        if (qor::is_missing(analysis)) {
            states_failure(con, 2852);
            return 1;
        }
        if (!state_numbered(con)) return 1;
        if (analysis > record->ordinal) break;   // the next analysis's first state
        // In an analysis part the states of the other parts lie between this part's: each state
        // keeps the number it has in the whole run.
        if (run->parms != nullptr && run->parms->analysis_parts > 1)
            rsk_count_elsewhere(con, static_cast<int64_t>(s.values[kState]) - 1 - rsk_global_states(con));
        if (analysis != record->ordinal) {
            foreign_states(con, analysis);
            return 1;
        }
        s.pending = 0;
        // A view written before each state had one analysis row repeats a state once per row
        // it joined: the state is read once.
        if (s.values[kState] == last_state) continue;
        last_state = s.values[kState];
        identify_state(con, record);
        buf.read_values[RSKMKT_READ_STATE] = s.values[kState];
        buf.read_values[RSKMKT_READ_ANALYSIS] = analysis;
        buf.read_values[RSKMKT_READ_ITEM] = static_cast<double>(++item);
        for (int k : {RSKMKT_READ_SIM1, RSKMKT_READ_SIM2, RSKMKT_READ_SIM3}) buf.read_values[k] = qor::missing();
        read_name(&buf.read_names[0], s.name_position > 0 ? s.name : nullptr);
        read_name(&buf.read_names[1], s.name2_position > 0 ? s.name2 : nullptr);
        // The state's STATES_A row as the run that made it wrote it: the factor-shift analyses
        // name no factor in a view that does not join on names.
        const bool named = join_names || !factor_shifts(record);
        rsk_note_state_row(con, record, named ? &buf.read_names[0] : nullptr, named ? &buf.read_names[1] : nullptr,
                           static_cast<int32_t>(item - 1));
        publish_date(con, s.values[kDate]);
        // More states than the analyses of this run make: the view is not this project's.
        if (buf.keep && buf.append_index >= buf.capacity) {
            const RSKNAMEREC& a = record->analysis->name.name;
            xpslog("%1z%8v.%*s holds more states of analysis %*s than this run makes (%lli states in all).",
                   s.handle.libref, static_cast<int>(s.handle.member.name.length), s.handle.member.buffer,
                   static_cast<int>(a.length), a.text, static_cast<long long>(buf.capacity));
            return 1;
        }
        if (rskmktu(con, 0) != 0) return 1;
    }
    publish_date(con, record->valuation_date);
    return 0;
}

// The pending row is state (k, r, h) of the simulation: its replication and time, and its case
// when the view gives one. Otherwise the states were made by another simulation or are out of
// order, and the message says what was found.
bool simulated_state_matches(RSKCON* con, const RSKANLPROC* record, int32_t k, int32_t r, int32_t h) {
    const RSKGDSSTATES& s = con->run_block->gds.states;
    const double replication = s.values[kReplication], time = s.values[kTime];
    const double found_case = s.positions[kCase] > 0 ? s.values[kCase] : qor::missing();
    if (replication == r + 1.0 && time == h + 1.0 && (qor::is_missing(found_case) || found_case == k)) return true;
    const RSKNAMEREC& a = record->analysis->name.name;
    xpslog("%1zState %.0f of %8v.%*s is replication %.0f, time %.0f of analysis %*s; this run expects replication "
           "%i, time %i of simulation case %i there.",
           s.values[kState], s.handle.libref, static_cast<int>(s.handle.member.name.length), s.handle.member.buffer,
           replication, time, static_cast<int>(a.length), a.text, r + 1, h + 1, k);
    return false;
}

// After fetch_state_row (`fetched`), whether a row of the analysis is pending; otherwise the
// message says what the view holds instead: a row without analysis number (598/2852), a state of
// an earlier analysis, or the end of the analysis's states after `read` of the `expected`.
bool row_of_analysis(RSKCON* con, const RSKANLPROC* record, int fetched, int64_t read, int64_t expected) {
    const RSKGDSSTATES& s = con->run_block->gds.states;
    const double analysis = fetched == 0 ? s.values[kAnalysis] : qor::missing();
    if (fetched == 0 && analysis == record->ordinal) return true;
    if (fetched == 0 && qor::is_missing(analysis)) {
        states_failure(con, 2852);
    } else if (fetched == 0 && analysis < record->ordinal) {
        foreign_states(con, analysis);
    } else {
        const RSKNAMEREC& a = record->analysis->name.name;
        xpslog("%1z%8v.%*s holds %lli states of analysis %*s; this run expects %lli.", s.handle.libref,
               static_cast<int>(s.handle.member.name.length), s.handle.member.buffer, static_cast<long long>(read),
               static_cast<int>(a.length), a.text, static_cast<long long>(expected));
    }
    return false;
}

// Reads the states of a simulation back: the view holds them as the simulation made them, case
// by case, replication by replication (those of this analysis part), horizon by horizon. Each row
// is handed to the simulation as the state it stands for, which appends it and takes its
// factors' statistics; then the simulation finishes its states as after generating them.
// 0, or 1 after the message.
int read_sim_states(RSKCON* con, RSKANLPROC* record) {
    RSKRUNBLOCK* run = con->run_block;
    RSKGDSSTATES& s = run->gds.states;
    RSKSTATEBUF& buf = run->state_buffer;
    RSKSIMWORK* w = rsasim_work(record);
    if (w == nullptr) {
        xebug("rskrun1: read_sim_states(): analysis %i has no simulation work area.", record->ordinal);
        return 1;
    }
    const int64_t first_state = rsk_global_states(con);
    w->whole_first_state = first_state;
    const int64_t expected = static_cast<int64_t>(w->var_types) * w->part_count * w->horizon_count;
    int64_t item = 0;
    for (int32_t k = 0; k < w->var_types; ++k) {
        if (rsasim_begin_case(con, record, k) != 0) return 1;
        for (int32_t i = 0; i < w->part_count; ++i) {
            const int32_t r = w->part_first + i * w->part_step;
            for (int32_t h = 0; h < w->horizon_count; ++h) {
                const int fetched = fetch_state_row(con);
                if (fetched > 0) return 1;
                if (!row_of_analysis(con, record, fetched, item, expected)) return 1;
                if (!state_numbered(con) || !simulated_state_matches(con, record, k, r, h)) return 1;
                s.pending = 0;
                identify_state(con, record);
                buf.read_values[RSKMKT_READ_STATE] = s.values[kState];
                buf.read_values[RSKMKT_READ_ANALYSIS] = record->ordinal;
                buf.read_values[RSKMKT_READ_ITEM] = static_cast<double>(++item);
                buf.read_values[RSKMKT_READ_SIM1] = k + 1.0;
                buf.read_values[RSKMKT_READ_SIM2] = r;
                buf.read_values[RSKMKT_READ_SIM3] = h + 1.0;
                read_name(&buf.read_names[0], nullptr);
                read_name(&buf.read_names[1], nullptr);
                publish_date(con, s.values[kDate]);
                if (rsasimx(con, record, k, r, h) != 0) return 1;
            }
        }
    }
    rsasim_count_later_parts(con, w);
    set_output_ids(con, w, 0);
    int rc = rsasimf(con, record);
    rc = std::max(rc, rsasim_rf_rows(con, record));
    rc = std::max(rc, rsasim_states_a_row(con, record, first_state));
    publish_date(con, record->valuation_date);
    return rc != 0 ? 1 : 0;
}

}  // namespace

int generate_states(RSKCON* con, RSKANLPROC* record) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->masks[0] != nullptr && run->masks[1] != nullptr)
        std::memcpy(run->masks[1], run->masks[0], static_cast<size_t>(run->mask_bytes));
    rskrsvz(con);
    identify_state(con, record);
    if (con->system_variables != nullptr) {
        set_missing(con->system_variables->simulation_case);
        set_missing(con->system_variables->simulation_time);
        set_missing(con->system_variables->simulation_horizon);
        set_missing(con->system_variables->simulation_replication);
    }
    const int kind = kind_of(record);
    int rc = 0;
    if (kind != 1 && kind != 14) {
        const RSKPHASES* phases = rsa_phases(kind, RSKDISP_GENERATE);
        if (phases == nullptr) return 1;
        // The shift analyses note their state groups in STATES_A under this record.
        run->shifted_states.generating = record;
        run->shifted_states.group_noted = 0;
        if (phases->generate != nullptr) rc = phases->generate(con, record);
        run->shifted_states.generating = nullptr;
    }
    return rc != 0 ? 1 : 0;
}

int read_states(RSKCON* con, RSKANLPROC* record) {
    const int kind = kind_of(record);
    const int tool = tool_of(record);
    // Mark-to-market reads no state (as current exposure); position equivalents read theirs.
    if (kind == 1 || kind == 14 || (kind == 13 && tool == 0)) return 0;
    if (kind == 13 && (tool < 0 || tool > 7 || tool == 2)) {
        xebug("rskrun1: read_states(): unknown cashflow tool: %i.", tool);
        return 1;
    }
    const bool known = (kind >= 2 && kind <= 10) || kind == 12 || kind == 13 || kind == 15 || kind == 17;
    if (!known) {
        xebug("rskrun1: read_states(): unknown analysis type %i.", kind);
        return 1;
    }
    // The earlier run's STATES view, opened once for the run.
    if (rskgdso_ms(con) != 0) return 1;
    if ((kind >= 2 && kind <= 5) || kind == 10 || kind == 12 || (kind == 13 && (tool == 1 || tool == 3)))
        return read_nonsim_states(con, record);
    // A potential exposure and an optimisation keep their draws in a simulation's work area, and
    // so does a cash-flow analysis that borrows a simulation (tools 4 to 7): its build was the
    // simulation's.
    return read_sim_states(con, record);
}

int produce_states(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNPARMS* parms = run->parms;
    int rc = 0;
    // An analysis part that reads its states back numbers them as the part that made them did:
    // the results member it reads records each analysis's first state and count in the whole run.
    int32_t analyses = 0;
    for (const RSKANLPROC* record = run->analyses_head; record != nullptr; record = record->next) ++analyses;
    std::vector<int32_t> whole_firsts(static_cast<size_t>(analyses)), whole_counts(static_cast<size_t>(analyses));
    const bool whole_known = parms->read_states != 0 && parms->analysis_parts > 1 &&
                             rskres_whole_states(con, whole_firsts.data(), whole_counts.data(), analyses) == 0;
    int32_t index = -1;
    for (RSKANLPROC* record = run->analyses_head; record != nullptr; record = record->next) {
        ++index;
        if (record->failed) continue;
        run->work_area = record;
        // A simulation leaves its last drawn state in the current market: every analysis starts
        // from the base market, so that its shifts and scenarios are taken around the base values.
        rskmkt_restore_base(con);
        record->valuation_date =
            parms->read_states != 0 && kind_of(record) != 13 ? run->valuation_date : analysis_date(con, record);
        publish_date(con, record->valuation_date);
        record->first_state = run->state_buffer.append_index;
        record->price_first = run->states_to_price;
        if (whole_known) rsk_count_elsewhere(con, whole_firsts[static_cast<size_t>(index)] - rsk_global_states(con));
        const int64_t elsewhere = run->shifted_states.states_elsewhere;
        const int64_t whole_first = static_cast<int64_t>(record->first_state) + elsewhere;
        const int r = parms->read_states != 0 ? read_states(con, record) : generate_states(con, record);
        rsk_flush_state_row(con);
        if (r != 0) {
            disable_analysis(record);
            rc = 1;
            continue;
        }
        if (whole_known)
            rsk_count_elsewhere(con, static_cast<int64_t>(whole_firsts[static_cast<size_t>(index)]) +
                                         whole_counts[static_cast<size_t>(index)] - rsk_global_states(con));
        record->state_count = run->state_buffer.append_index - record->first_state;
        record->price_count = run->states_to_price - record->price_first;
        record->whole_first_state = static_cast<int32_t>(whole_first);
        record->whole_state_count =
            static_cast<int32_t>(run->state_buffer.append_index + run->shifted_states.states_elsewhere - whole_first);
        record->whole_numbered = 1;
        // Mark-to-market, current exposure and the traditional cash-flow tool make no state; in
        // an analysis part, an analysis whose states all belong to other parts (a scenario in
        // part 2) made states for the run and is not left out.
        const bool made_elsewhere = run->shifted_states.states_elsewhere > elsewhere;
        if (record->state_count == 0 && record->price_count == 0 && !needs_no_states(record) && !made_elsewhere) {
            disable_analysis(record, 2811);
            rc = 1;
        }
    }
    run->work_area = nullptr;
    // Pricing and the output start from the base market too.
    rskmkt_restore_base(con);
    return rc;
}

int rskrun1(RSKCON* con, RSKPROJECT* project) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNPARMS* parms = run->parms;
    run->base_state_failed = 0;
    const int defined = define_state_sets(con);
    if (defined != 0) return defined;

    if (run->market_vectors[0] != nullptr && run->market_vectors[1] != nullptr)
        std::memcpy(run->market_vectors[0], run->market_vectors[1], static_cast<size_t>(run->vector_size));
    if (parms->read_states != 0) run->valuation_date = run->base_date;
    publish_date(con, run->valuation_date);
    if (!RSKRUN_HAS(rskratx) || rskratx(con) != 0) {
        project_message(1322, project);
        run->base_state_failed = 1;
        return 1;
    }
    int rc = write_base_rows(con) != 0 ? 1 : 0;

    // A run whose states an earlier run made (read back, or only their prices read back) still
    // marks a P/L curve's and a P/L surface's points, from the base market, before any state is read.
    // The factor-shift analyses (sensitivity, delta-normal, position equivalents, partial
    // durations) take their factors' base values and shifts the same way.
    if (parms->regenerate == 0)
        for (RSKANLPROC* record = run->analyses_head; record != nullptr; record = record->next) {
            if (record->failed) continue;
            const int kind = kind_of(record);
            int code = 0;
            if (kind == 3) code = rsaplc1_read_back(con, record);
            if (kind == 4) code = rsapls1_read_back(con, record);
            if (kind == 2) {
                record->valuation_date = analysis_date(con, record);
                code = rsadel1_read_back(con, record);
            }
            if (kind == 10) code = rsadvr1_read_back(con, record);
            if (kind == 12) code = rsapeq1_read_back(con, record);
            if (kind == 13 && tool_of(record) == 3) code = partdur1_read_back(con, record);
            if (code != 0) {
                disable_analysis(record);
                rc = 1;
            }
        }
    if ((parms->generate_states != 0 || parms->read_states != 0) && produce_states(con) != 0) rc = 1;
    run->work_area = nullptr;
    publish_date(con, run->valuation_date);
    // The analyses announced their states when they were built; a disabled one made fewer, and
    // only the states in the buffer can be priced. A run that reads prices back makes no states:
    // its states are the earlier run's, numbered as the results file says.
    const bool made_states = parms->generate_states != 0 || parms->read_states != 0;
    // An analysis the earlier run made no state for (it failed there) has no prices to read: it is
    // left out as it was there, never reported from values that were not priced.
    if (!made_states && parms->kind_counts[RSKPORT_READ_PRICES] > 0)
        for (RSKANLPROC* record = run->analyses_head; record != nullptr; record = record->next)
            if (!record->failed && record->state_count <= 0 && !needs_no_states(record)) {
                disable_analysis(record, 2811);
                rc = 1;
            }
    if (made_states && run->state_count > run->state_buffer.append_index)
        run->state_count = run->state_buffer.append_index;
    if (!RSKRUN_HAS(assign_threads) || assign_threads(con) != 0) rc = 1;
    if (parms->regenerate != 0)
        xpmlog(598, 2814, static_cast<long>(run->states_to_price) + 1, static_cast<int>(run->analysis_count),
               length_of(project->name), text_of(project->name));
    // The threads that price: no more blocks are in use than there are states.
    if (run->threading != 0 && con->generic == 0)
        xpmlog(598, 2817, static_cast<long>(run->states_to_price) + 1, static_cast<int>(rskex_blocks_in_use(run)));
    return rc;
}
