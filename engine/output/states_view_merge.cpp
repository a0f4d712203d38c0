// The STATES view over STATES_A and STATES_V, the merge of the state members of a run in
// analysis parts into whole members, and the copy of those of a run in portfolio parts.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files/part_record.h"
#include "engine/model/variables/variables.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/output_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/files.h"
#include "host/print.h"

namespace {

// A state variable of the STATES view: kind 2, or kind 9 other than a set, not excluded unless
// every variable goes into the states.
bool state_column(const RSKCON* con, const RSKVARIABLE* v, const RSKVARIABLE* closing) {
    if (v == closing) return false;
    if (!(v->kind == 2 || (v->kind == 9 && v->data_type != 11))) return false;
    const RSKRUNRESULTS* r = con->run_block != nullptr ? &con->run_block->result_sets : nullptr;
    const bool all = r != nullptr && r->excluded_factors_in_states;
    return all || (v->exclusion2 == 0 && v->exclusion3 == 0);
}

// The merge key of the analysis members.
void analysis_key(RSKGDSTEXT* text, const RSKGDSSHAPE& shape, const char* head) {
    if (shape.names)
        rskgds_line(text, "%sby analysisnumber analysispart name name2;", head);
    else if (shape.name_only)
        rskgds_line(text, "%sby analysisnumber analysispart name;", head);
    else
        rskgds_line(text, "%sby analysisnumber analysispart;", head);
}

}  // namespace

void drop_sorted_copies(RSKGDSTEXT* text, int n) {
    rskgds_line(text, "proc datasets library=work nolist;");
    for (int i = 1; i <= n; ++i) rskgds_line(text, "\tdelete _gdsa%i_;", i);
    rskgds_line(text, "\trun;");
}

void analysis_merge_key(RSKGDSTEXT* text, const RSKGDSSHAPE& shape, const char* head) { analysis_key(text, shape, head); }

int gds_states_view_text(RSKCON* con, const RSKOUTOBJ* object, const char* view, int view_length,
                         RSKGDSTEXT* text) {
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);
    const RSKVARIABLE* closing = con->system_variables != nullptr ? con->system_variables->date : nullptr;
    rskgds_line(text, "proc sql;\n\tcreate view %8v.%*s as", object->libref, view_length, view);
    rskgds_line(text, "select statenumber, a.analysisnumber, analysisname, a.analysispart,");
    if (shape.names)
        rskgds_line(text, "\ta.name, a.name2,");
    else if (shape.name_only)
        rskgds_line(text, "\tname,");
    if (shape.simulation_columns) rskgds_line(text, "\tsimulationcase, simulationmode, simulationcategory,");
    if (shape.time_columns) rskgds_line(text, "\tsimulationtime, simulationreplication,");
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if (!state_column(con, v, closing)) continue;
        const double dimension = v->element_count;
        if (const int points = rskgds_lag_points(v); points > 0) {
            // A lagged factor: its current value and its lag points.
            rskgds_line(text, "\t%v,", &v->name.name);
            for (int i = 1; i <= points; ++i) {
                char column[48];
                const int n = rskgds_lag_column(v, i, column, sizeof column);
                rskgds_line(text, "\t%*v,", n, column);
            }
        } else if (!(dimension > 1)) {
            rskgds_line(text, "\t%v,", &v->name.name);
        } else if (v->class_flags & RSKVAROUT_ARRAY) {
            for (int i = 1; i <= static_cast<int>(dimension); ++i) {
                char element[48];
                const int n = std::snprintf(element, sizeof element, "%.*s_%i",
                                            static_cast<int>(v->name.name.length), v->name.name.text, i);
                rskgds_line(text, "\t%*v,", n, element);
            }
        }
    }
    if (shape.datetime) rskgds_line(text, "\tdatetime,");
    if (closing != nullptr)
        rskgds_line(text, "\t%v", &closing->name.name);
    else
        rskgds_line(text, "\t_date_");
    rskgds_line(text, "from %*s_a a, %*s_v v", view_length, view, view_length, view);
    rskgds_line(text, "where a.analysisnumber = v.analysisnumber AND");
    if (shape.join_names) {
        rskgds_line(text, "\ta.name = v.name AND");
        rskgds_line(text, "\ta.name2 = v.name2 AND");
    }
    rskgds_line(text, "\ta.analysispart = v.analysispart");
    // Readers take the states by observation number: the view keeps them in state order.
    rskgds_line(text, "\torder by statenumber;");
    rskgds_line(text, "quit;");
    return text->failed ? 1 : 0;
}

int gds_states_merge_text(RSKCON* con, const char* out, const char* parts, int n, RSKGDSTEXT* text) {
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);
    rskgds_data_line(text, out, "states_v", RSKRES_STATES_V, "merge");
    for (int i = 1; i <= n; ++i) rskgds_line(text, "\t%8v.states_%i_%i_v", parts, i, n);
    rskgds_line(text, "\t;\n\tby StateNumber;");
    rskgds_line(text, "\trun;");
    // Each part's analysis rows come in generation order: sorted by the whole key first, so
    // that the merge pairs equal keys only (the base case's rows become one).
    for (int i = 1; i <= n; ++i) {
        rskgds_line(text, "proc sort data=%8v.states_%i_%i_a out=work._gdsa%i_;", parts, i, n, i);
        analysis_key(text, shape, "\t");
        rskgds_line(text, "\trun;");
    }
    rskgds_data_line(text, out, "states_a", RSKRES_STATES_A, "merge");
    for (int i = 1; i <= n; ++i) rskgds_line(text, "\twork._gdsa%i_", i);
    analysis_key(text, shape, ";\n\t");
    rskgds_line(text, "\trun;");
    drop_sorted_copies(text, n);
    return text->failed ? 1 : 0;
}

int create_states(RSKCON* con, RSKOUTOBJ* object, const char* view, int view_length) {
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    gds_states_view_text(con, object, view, view_length, &text);
    static const char* const kMembers[] = {"_A", "_V", nullptr};
    return rskgds_defer_view(con, object, RSKRES_STATES, &text, view, view_length, kMembers);
}

int gds_states_copy_text(const char* out, const char* parts, RSKGDSTEXT* text) {
    rskgds_data_line(text, out, "states_v", RSKRES_STATES_V, "set");
    rskgds_line(text, "\t%8v.states_v; run;", parts);
    rskgds_data_line(text, out, "states_a", RSKRES_STATES_A, "set");
    rskgds_line(text, "\t%8v.states_a; run;", parts);
    return text->failed ? 1 : 0;
}

namespace {

// The first entry reading earlier prices back: the parts the run combines.
const RSKPORTENTRY* parts_entry(const RSKRUNPARMS* parms) {
    for (int32_t i = 0; parms != nullptr && i < parms->entry_count; ++i)
        if (parms->entries[i].kind == RSKPORT_READ_PRICES) return &parms->entries[i];
    return nullptr;
}

// Whether library `libref` (blank-padded) holds the data set `member`.
bool member_exists(const char* libref, const char* member) {
    char name[9] = {};
    for (int i = 0; i < 8 && libref[i] != ' ' && libref[i] != '\0'; ++i) name[i] = libref[i];
    return xdfxst2(name, member, static_cast<int>(std::strlen(member)), "DATA    ") == 0;
}

// Whether a plain-named member of the portfolio parts (MKTRATES, MKTSTATE, SIMSTATE: each part
// writes it, and the library keeps the last one's) was written by one of the parts' runs as that
// run wrote it. RSKPART_MEMBER_BOUND when it was, or when no part keeps a record (parts of an
// earlier build); else the verdict of the parts that judged it, a changed member before one that
// no run of the parts wrote.
int plain_member_verdict(const char* libref, int parts, const char* member) {
    char name[9] = {};
    for (int i = 0; i < 8 && libref[i] != ' ' && libref[i] != '\0'; ++i) name[i] = libref[i];
    bool judged = false;
    int verdict = RSKPART_MEMBER_NOT_LISTED;
    for (int j = 1; j <= parts; ++j) {
        const int32_t numbers[4] = {1, 1, j, parts};
        RSKPARTRECORD record;
        rsk_part_record_read(name, numbers, &record);
        if (!record.found) continue;
        judged = true;
        if (record.damaged) continue;
        const int one = rsk_part_member_check(name, record, member, ".qor7bdat");
        if (one == RSKPART_MEMBER_BOUND) return one;
        if (one == RSKPART_MEMBER_CHANGED) verdict = one;
    }
    return judged ? verdict : static_cast<int>(RSKPART_MEMBER_BOUND);
}

}  // namespace

bool rsk_states_from_parts(const RSKRUNPARMS* parms) {
    if (parms == nullptr) return false;
    if (parms->state_sources > 1) return true;
    const RSKPORTENTRY* entry = parts_entry(parms);
    return entry != nullptr && entry->portfolio_parts > 1 && parms->generate_states == 0 && parms->read_states == 0;
}

bool rsk_states_from_portfolio_parts(const RSKRUNPARMS* parms) {
    return rsk_states_from_parts(parms) && parms->state_sources <= 1;
}

int create_states_v(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNPARMS* parms = run->parms;
    const RSKOUTOBJ* states = run->outputs[RSKOUT_STATES];
    if (parms == nullptr || states == nullptr) return 1;
    if (!rsk_states_from_parts(parms)) return 0;
    const int n = parms->state_sources;
    // The parts live where the run reads its earlier results; else beside the output.
    const char* parts = states->libref;
    const RSKPORTENTRY* entry = parts_entry(parms);
    if (entry != nullptr && entry->file_ref[0] != ' ') parts = entry->file_ref;
    // Portfolio parts run without ALLSTATES kept no states: there is nothing to copy.
    if (n <= 1 && !(member_exists(parts, "STATES_V") && member_exists(parts, "STATES_A"))) return 2;
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    // Several analysis parts made different states, merged by number; portfolio parts made the
    // same states, each part's under the plain names: the library holds the last part's.
    if (n > 1) gds_states_merge_text(con, states->libref, parts, n, &text);
    else gds_states_copy_text(states->libref, parts, &text);
    const int rc = rskgds_submit(con, &text);
    if (rc != 0) {
        if (n > 1)
            xpslog("%1zThe states of %i analysis parts could not be merged into %8v.STATES_A and STATES_V.", n,
                   states->libref);
        else
            xpslog("%1zThe states of %i portfolio parts in library %8v could not be copied into %8v.STATES_A and "
                   "STATES_V.", entry != nullptr ? entry->portfolio_parts : 1, parts, states->libref);
        run->gds.merge_failed = 1;
        return 1;
    }
    return 0;
}

int copy_part_market_states(RSKCON* con, int* not_kept) {
    *not_kept = 0;
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNPARMS* parms = run->parms;
    RSKOUTOBJ* states = run->outputs[RSKOUT_STATES];
    const RSKOPTREC* options = run->run_options;
    if (states == nullptr || options == nullptr || !rsk_states_from_portfolio_parts(parms)) return 0;
    const char* parts = states->libref;
    const RSKPORTENTRY* entry = parts_entry(parms);
    if (entry != nullptr && entry->file_ref[0] != ' ') parts = entry->file_ref;
    struct Set {
        int kind;
        const char* member;
        bool asked;
        int bit;
    };
    const bool simulated_states = run->result_sets.descriptors[RSKRES_SIMSTATE].requested != 0;
    const Set sets[] = {{RSKRES_MKTRATES, "MKTRATES", options->mktrates != 0, kPartsKeptNoRates},
                        {RSKRES_MKTSTATE, "MKTSTATE", options->states != 0, kPartsKeptNoMarketStates},
                        {RSKRES_SIMSTATE, "SIMSTATE", simulated_states, kPartsKeptNoSimulatedStates}};
    const Set* copied[3] = {};
    int count = 0;
    const int part_count = entry != nullptr && entry->portfolio_parts > 1 ? entry->portfolio_parts : 1;
    for (const Set& set : sets) {
        if (!set.asked) continue;
        if (!member_exists(parts, set.member)) {
            *not_kept |= set.bit;
            continue;
        }
        // A member no run of these parts wrote as it is (the parts run again without it, or a
        // copy from elsewhere) holds the rates or states of other runs: it is left out, said.
        const int verdict = plain_member_verdict(parts, part_count, set.member);
        if (verdict != RSKPART_MEMBER_BOUND) {
            const RSKOBJNAME& project = run->project_name;
            xpslog("%2z%s is not written by the run of project %*s: the member %8v.%s of its portfolio parts is left "
                   "out: %s.",
                   set.member, project.name.length, project.name.text, parts, set.member,
                   verdict == RSKPART_MEMBER_CHANGED ? "it is not as the run of the part that wrote it left it "
                                                       "(replaced or changed since)"
                                                     : "no run of the parts combined wrote it (an earlier run left "
                                                       "it, or it was copied there)");
            continue;
        }
        copied[count++] = &set;
    }
    if (count == 0) return 0;
    // Member for member: the copies are the first part's data sets bit for bit, labels and all.
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    rskgds_line(&text, "proc datasets library=%8v nolist;", parts);
    rskgds_line(&text, "\tcopy out=%8v;", states->libref);
    for (int i = 0; i < count; ++i) rskgds_line(&text, "\tselect %s;", copied[i]->member);
    rskgds_line(&text, "\trun;\nquit;");
    if (rskgds_submit(con, &text) != 0) {
        xpslog("%1zThe base-case rates and market states (MKTRATES, MKTSTATE, SIMSTATE) of the portfolio parts in library %8v could not be copied "
               "into library %8v.", parts, states->libref);
        run->gds.merge_failed = 1;
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(std::strlen(copied[i]->member));
        rskout_add_file(con, states, RSKOUTFILE_DATA, copied[i]->kind, copied[i]->member, length, states->path,
                        states->path_length);
    }
    return 0;
}
