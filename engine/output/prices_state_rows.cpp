// Rows of ALLPRICE_A and ALLPRICE_S: one state row per market state of the run and one analysis
// row per stretch of states that the ALLPRICE view joins as one, the base case first.
#include <cstring>
#include <initializer_list>

#include "engine/model/variables/variables.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/variable_record.h"

#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"

namespace {

// What a state row and its analysis row need of one market state.
struct StateFacts {
    int32_t number;                  // the state's number in the whole run
    int16_t analysis_number;         // 0: the base case
    int32_t simulation_case;         // -1: none
    int32_t draw;                    // -1: none
    int16_t horizon;                 // -1: none
    const RSKVARIABLE* names[2];
    double date;
};

void* current_slot(const RSKVARIABLE* v) {
    if (v == nullptr) return nullptr;
    return v->run.state_address[0] != nullptr ? v->run.state_address[0] : v->value;
}

// Blank-fills a character system variable and copies `text` into it (in its state slot and its
// own storage, which the methods and the rows read).
void put_variable_text(const RSKVARIABLE* v, const char* text) {
    if (v == nullptr || v->length <= 0) return;
    const size_t length = std::strlen(text);
    for (void* slot : {current_slot(v), v->value}) {
        if (slot == nullptr) continue;
        std::memset(slot, ' ', static_cast<size_t>(v->length));
        std::memcpy(slot, text, length < static_cast<size_t>(v->length) ? length : static_cast<size_t>(v->length));
    }
}

void put_field(char* field, size_t width, const char* text, size_t length) {
    std::memset(field, ' ', width);
    std::memcpy(field, text, length < width ? length : width);
}

// The state's facts from its header and its date slot; false when the buffer lacks it.
bool state_facts(RSKCON* con, int32_t state, StateFacts* facts) {
    RSKRUNBLOCK* run = con->run_block;
    const uint8_t* at = rsk_upcalls.rskmkti(con, state);
    if (at == nullptr) return false;
    RSKSTATEHEADER h;
    std::memcpy(&h, at, sizeof h);
    facts->number = h.state >= 0 ? h.state : state;
    facts->analysis_number = h.analysis_number;
    facts->simulation_case = h.simulation_case;
    facts->draw = h.draw;
    facts->horizon = h.horizon;
    facts->names[0] = static_cast<const RSKVARIABLE*>(h.names[0]);
    facts->names[1] = static_cast<const RSKVARIABLE*>(h.names[1]);
    facts->date = run->base_date;
    // The state's variables into the current vector: its date slot is then the state's date.
    if (run->market_vectors[0] != nullptr && run->state_size > 0)
        std::memcpy(run->market_vectors[0], at, static_cast<size_t>(run->state_size));
    const RSKVARIABLE* date = con->system_variables != nullptr ? con->system_variables->date : nullptr;
    const uint8_t* slot = static_cast<const uint8_t*>(current_slot(date));
    if (slot != nullptr) std::memcpy(&facts->date, slot, sizeof facts->date);
    return true;
}

void restore_base(RSKRUNBLOCK* run) {
    if (run->market_vectors[0] != nullptr && run->market_vectors[1] != nullptr && run->vector_size > 0)
        std::memcpy(run->market_vectors[0], run->market_vectors[1], static_cast<size_t>(run->vector_size));
}

RSKANLPROC* record_numbered(RSKRUNBLOCK* run, int32_t number) {
    for (RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next)
        if (r->ordinal == number) return r;
    return nullptr;
}

void set_name(RSKOBJNAME* field, const RSKVARIABLE* v) {
    if (v != nullptr) *field = v->name;
}

bool has_parts(const RSKANLPROC* record) {
    if (record == nullptr || record->analysis == nullptr) return false;
    const RSKANALYSIS* a = record->analysis;
    return a->conditional_count > 0 || a->marginal_count > 0;
}

// The name of the analysis's part `part` (1-based over conditional, then marginal parts).
const RSKNAMECELL* part_cell(const RSKANALYSIS* a, int32_t part) {
    const RSKNAMECELL* cell = part <= a->conditional_count ? a->conditional_head : a->marginal_head;
    int32_t skip = part <= a->conditional_count ? part - 1 : part - 1 - a->conditional_count;
    while (cell != nullptr && skip-- > 0) cell = cell->next;
    return cell;
}

struct Writer {
    RSKCON* con;
    RSKRUNRESULTS* results;
    RSKRESDS* analyses;              // ALLPRICE_A, or null when it is not open
    RSKRESDS* states;                // ALLPRICE_S, or null
    int32_t part_index;              // AnalysisPart - 1: 0 in every part, as in the whole run
    int rc;
};

void put_row(Writer& w, RSKRESDS* set, const RSKSTATEDESC& desc, double date) {
    if (set == nullptr) return;
    RSKRUNRESULTS* r = w.results;
    const RSKSTATEDESC* saved = r->context.state;
    r->context.state = &desc;
    r->context.valuation_date = date;
    r->row.date_ = date;
    const int rc = rskput(w.con, set);
    r->context.state = saved;
    if (rc > w.rc) w.rc = rc;
}

// The simulation-part fields and system variables of an analysis row: blank, or the label of
// the part and its name for an analysis with conditional or marginal parts.
void simulation_part(Writer& w, const RSKANLPROC* record, int32_t simulation_case) {
    RSKROWVALUES& row = w.results->row;
    const RSKSYSVARS* sys = w.con->system_variables;
    std::memset(row.simulation_mode, ' ', sizeof row.simulation_mode);
    std::memset(row.simulation_category, ' ', 32);
    if (sys != nullptr) {
        put_variable_text(sys->simulation_mode, "");
        put_variable_text(sys->simulation_category, "");
    }
    if (record == nullptr || simulation_case < 0 || !has_parts(record)) return;
    const RSKANALYSIS* a = record->analysis;
    const char* label = gds_part_label(static_cast<int>(record->kind), static_cast<int>(a->subtype), simulation_case,
                                       a->conditional_count, a->marginal_count);
    if (label == nullptr) return;
    put_field(row.simulation_mode, sizeof row.simulation_mode, label, std::strlen(label));
    char part_name[33] = {};
    if (simulation_case > 0) {
        const RSKNAMECELL* cell = part_cell(a, simulation_case);
        if (cell != nullptr && cell->name.name.text != nullptr) {
            const size_t n = cell->name.name.length < 32 ? cell->name.name.length : 32;
            std::memcpy(part_name, cell->name.name.text, n);
            put_field(row.simulation_category, 32, part_name, n);
        }
    }
    if (record->kind != 10 && sys != nullptr) {
        put_variable_text(sys->simulation_mode, label);
        put_variable_text(sys->simulation_category, part_name);
    }
}

// The analysis row of the states [first, end): names and case only when all its states share
// them, so that the row never stands for states it does not describe.
void analysis_row(Writer& w, int32_t first, int32_t end, const StateFacts& head) {
    RSKRUNBLOCK* run = w.con->run_block;
    const RSKANLPROC* record = record_numbered(run, head.analysis_number);
    bool same_names = true, same_case = true;
    for (int32_t s = first + 1; s < end && (same_names || same_case); ++s) {
        const uint8_t* at = rsk_upcalls.rskmkti(w.con, s);
        if (at == nullptr) break;
        RSKSTATEHEADER h;
        std::memcpy(&h, at, sizeof h);
        if (h.names[0] != head.names[0] || h.names[1] != head.names[1]) same_names = false;
        if (h.simulation_case != head.simulation_case) same_case = false;
    }
    RSKSTATEDESC desc{};
    desc.index = head.number;
    desc.analysis_number = head.analysis_number;
    desc.part_index = w.part_index;
    if (record != nullptr) {
        if (record->analysis != nullptr) desc.analysis_name = record->analysis->name;
        desc.label_number = static_cast<int16_t>(record->label);
    }
    if (same_names) {
        set_name(&desc.name, head.names[0]);
        set_name(&desc.name2, head.names[1]);
    }
    desc.coordinate1 = static_cast<int16_t>(same_case ? head.simulation_case : -1);
    desc.coordinate2 = -1;
    desc.coordinate3 = -1;
    simulation_part(w, record, same_case ? head.simulation_case : -1);
    put_row(w, w.analyses, desc, head.date);
}

// Two states belong to one analysis row when the view's join cannot tell them apart.
bool same_stretch(const StateFacts& a, const StateFacts& b, bool join_names) {
    if (a.analysis_number != b.analysis_number) return false;
    return !join_names || (a.names[0] == b.names[0] && a.names[1] == b.names[1]);
}

}  // namespace

const char* gds_part_label(int kind, int subkind, int32_t part, int32_t conditional, int32_t marginal) {
    const bool labelled = (kind >= 6 && kind <= 10) || kind == 15 || kind == 17 ||
                          (kind == 13 && subkind >= 4 && subkind <= 7);
    if (!labelled || (conditional <= 0 && marginal <= 0) || part < 0) return nullptr;
    if (part == 0) return "Unconditional";
    if (part <= conditional) return "Conditional";
    if (part <= conditional + marginal) return "Marginal";
    return "**Error**";
}

int create_values_a_s(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return 1;
    RSKRUNRESULTS* r = &run->result_sets;
    Writer w{con, r, &r->descriptors[RSKRES_ALLPRICE_A], &r->descriptors[RSKRES_ALLPRICE_S], 0, 0};
    if (!w.analyses->open) w.analyses = nullptr;
    if (!w.states->open) w.states = nullptr;
    if (w.analyses == nullptr && w.states == nullptr) return 0;
    // Every part writes AnalysisPart as the whole run does, so that the merged members and the
    // ALLPRICE view over them equal the whole run's.
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);

    // The base case: one row each, AnalysisNumber missing in both (the same in every part, so
    // that merged members and the view keep it once).
    restore_base(run);
    RSKSTATEDESC base{};
    base.index = -1;
    base.part_index = w.part_index;
    base.coordinate1 = base.coordinate3 = -1;
    base.coordinate2 = -1;
    simulation_part(w, nullptr, -1);
    put_row(w, w.analyses, base, run->base_date);
    put_row(w, w.states, base, run->base_date);

    // Every state in order; a new analysis row where the join key changes.
    const int32_t count = run->state_buffer.appended;
    StateFacts head{};
    int32_t head_state = -1;
    for (int32_t s = 0; s < count && w.rc == 0; ++s) {
        StateFacts facts{};
        if (!state_facts(con, s, &facts)) {
            w.rc = 1;
            break;
        }
        if (head_state < 0 || !same_stretch(head, facts, shape.join_names != 0)) {
            if (head_state >= 0) analysis_row(w, head_state, s, head);
            head = facts;
            head_state = s;
        }
        RSKSTATEDESC desc{};
        desc.index = facts.number;
        desc.analysis_number = facts.analysis_number;
        desc.part_index = w.part_index;
        set_name(&desc.name, facts.names[0]);
        set_name(&desc.name2, facts.names[1]);
        desc.coordinate1 = static_cast<int16_t>(facts.simulation_case);
        desc.coordinate2 = facts.draw;
        desc.coordinate3 = facts.horizon;
        put_row(w, w.states, desc, facts.date);
    }
    if (w.rc == 0 && head_state >= 0) {
        // The last stretch's facts are read again: the loop left the last state loaded.
        analysis_row(w, head_state, count, head);
    }
    simulation_part(w, nullptr, -1);
    restore_base(run);
    r->context.valuation_date = run->base_date;
    return w.rc;
}
