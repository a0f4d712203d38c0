// The rows a simulation writes about its states: one SIMSTATE row per state (its case, horizon,
// replication and risk factors) and the STATES_A row that the STATES view joins its states to.
#include <cstring>

#include "engine/analyses/scenario/shifted_states.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/model/options/engine_options.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

int rsasim_state_row(RSKCON* con, RSKANLPROC* run, int32_t k, int32_t r, int32_t h) {
    RSKSIMWORK* w = rsasim_work(run);
    RSKRUNBLOCK* rb = con->run_block;
    if (w == nullptr || rb == nullptr || rb->market_vectors[0] == nullptr) return 0;
    RSKRUNRESULTS& results = rb->result_sets;
    RSKRESDS* simstate = &results.descriptors[RSKRES_SIMSTATE];
    if (!simstate->open || h < 0 || h >= w->horizon_count) return 0;
    // The state just appended carries its number in the whole run in its header.
    RSKSTATEHEADER header;
    std::memcpy(&header, rb->market_vectors[0], sizeof header);
    RSKSTATEDESC d{};
    d.index = header.state;
    d.analysis_number = static_cast<int16_t>(run->ordinal);
    d.label_number = static_cast<int16_t>(run->label);
    if (run->analysis != nullptr) d.analysis_name = run->analysis->name;
    d.coordinate1 = static_cast<int16_t>(k);
    d.coordinate2 = r;
    d.coordinate3 = static_cast<int16_t>(h);
    // The row's _date_ (and DATETIME) is its horizon's date, as in the other rows of the
    // simulation, so that SIMREPS pairs a replication's values and factors on one date.
    const double date = rsasim_horizon_date(con, w, h);
    const RSKSTATEDESC* saved_state = results.context.state;
    const double saved_date = results.context.valuation_date;
    results.context.state = &d;
    results.context.valuation_date = date;
    results.row.date_ = date;
    const int rc = rskput(con, simstate);
    results.context.state = saved_state;
    results.context.valuation_date = saved_date;
    return rc;
}

int rsasim_states_a_row(RSKCON* con, RSKANLPROC* run, int64_t first_state) {
    RSKSIMWORK* w = rsasim_work(run);
    RSKRUNBLOCK* rb = con->run_block;
    if (w == nullptr || rb == nullptr) return 0;
    RSKRUNRESULTS& results = rb->result_sets;
    RSKRESDS* states_a = &results.descriptors[RSKRES_STATES_A];
    if (!states_a->open || rb->run_options == nullptr || rb->run_options->allstates == 0) return 0;
    if (rsk_global_states(con) <= first_state) return 0;
    // One row stands for every state of the analysis in this part: the view joins on analysis
    // and part, so a row per case would repeat each state. Its case, mode and category are
    // given only when the analysis has the one case.
    RSKSTATEDESC d{};
    d.index = static_cast<int32_t>(first_state);
    d.analysis_number = static_cast<int16_t>(run->ordinal);
    d.label_number = static_cast<int16_t>(run->label);
    if (run->analysis != nullptr) d.analysis_name = run->analysis->name;
    d.part_index = 0;   // as the whole run numbers it: the parts' rows merge into one
    d.coordinate1 = static_cast<int16_t>(w->var_types == 1 ? 0 : -1);
    d.coordinate2 = -1;
    d.coordinate3 = -1;
    RSKROWVALUES& row = results.row;
    set_output_ids(con, w, 0);
    if (w->var_types > 1) {
        std::memset(row.simulation_mode, ' ', sizeof row.simulation_mode);
        std::memset(row.simulation_category, ' ', sizeof row.simulation_category);
    }
    const RSKSTATEDESC* saved = results.context.states_a;
    results.context.states_a = &d;
    const int rc = rskput(con, states_a);
    results.context.states_a = saved;
    set_output_ids(con, w, 0);
    return rc;
}
