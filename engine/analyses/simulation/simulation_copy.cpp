// The copy of a simulation analysis's settings into an analysis that runs that simulation's draws
// as its own (an optimisation, a cash-flow analysis by simulation): one routine, so that every
// kind that borrows a simulation carries everything the simulation's phases read.
#include "engine/analyses/shared/analysis_definitions.h"
#include "engine/model/analysis_objects/analysis_settings.h"
#include "engine/model/names/name_records.h"

namespace {

// Gives a name list back and empties it.
void release_names(RSKCON* con, RSKNAMECELL*& head, RSKNAMECELL*& tail) {
    RSKNAMECELL* last = head;
    while (last != nullptr && last->next != nullptr) last = last->next;
    rsklstf(con, &head, &last);
    head = tail = nullptr;
}

// The name record `to` pointed at its own buffer after a copy of the record as a whole.
void copy_name(RSKOBJNAME* to, const RSKOBJNAME& from) {
    *to = from;
    to->name.text = to->buffer;
}

}  // namespace

int rsasim_copy_names(RSKCON* con, const RSKNAMECELL* from, RSKNAMECELL*& head, RSKNAMECELL*& tail, int32_t* count) {
    release_names(con, head, tail);
    *count = 0;
    for (const RSKNAMECELL* c = from; c != nullptr; c = c->next) {
        if (rsklsta(con, &head, &tail, c->name.name.text, c->name.name.length) != 0) return 1;
        ++*count;
    }
    return 0;
}

int rsasim_copy_settings(RSKCON* con, RSKANALYSIS* to, const RSKANALYSIS* from) {
    if (rskanl_copy_simulation(con, &to->simulation, &from->simulation) != 0) return 1;
    // The options of the single kinds: covariance and model PIVOT, historical OVERLAP, series MATCH.
    to->pivot = from->pivot;
    to->overlap = from->overlap;
    to->match = from->match;
    // Model Monte Carlo: the models and how they are stepped and drawn.
    copy_name(&to->covariance_data, from->covariance_data);
    to->model_steps = from->model_steps;
    to->confidence = from->confidence;
    to->parameter_uncertainty = from->parameter_uncertainty;
    to->innovation_option = from->innovation_option;
    return rsasim_copy_names(con, from->models_head, to->models_head, to->models_tail, &to->model_count);
}
