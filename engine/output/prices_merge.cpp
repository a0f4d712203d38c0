// Merges of the price members (ALLPRICE_V, _S, _A, _P and CASHFLOW) of a run in analysis parts
// or in portfolio parts into whole members of the combining run's output library, and the check
// before the run that the parts' position members carry the combining run's class variables.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/files/names.h"
#include "engine/files/member_run.h"
#include "engine/files/part_record.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/variables/variables.h"
#include "engine/output/aggregation.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/project_run_records.h"

#include "engine/tables/output_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// CASHFLOW members exist when ALLCASHFLOW is on and the run's analyses make cash flows.
bool cash_flows_wanted(RSKCON* con) {
    if (!rsk_upcalls.rskrun_has_cash_flows(con)) return false;
    const RSKRUNBLOCK* run = con->run_block;
    const RSKOPTREC* o = run->run_options != nullptr ? run->run_options
                         : con->options != nullptr   ? &con->options->current
                                                     : nullptr;
    return o != nullptr && o->allcashflow != 0;
}

// Submits a merge and reports a failure once with the libraries involved.
int submit_merge(RSKCON* con, RSKGDSTEXT* text, const char* out, const char* parts, int count, const char* how) {
    const int rc = rskgds_submit(con, text);
    if (rc == 0) return 0;
    xpslog("%1zThe prices of %i %s parts in library %8v could not be merged into library %8v.", count, how, parts,
           out);
    con->run_block->gds.merge_failed = 1;
    return 1;
}

const char* output_library(const RSKCON* con) {
    const RSKOUTOBJ* prices = con->run_block->outputs[RSKOUT_PRICES];
    return prices != nullptr ? prices->libref : nullptr;
}

}  // namespace

int gds_analysis_parts_merge_text(RSKCON* con, const char* out, const char* parts, int n, int cashflows,
                                  RSKGDSTEXT* text) {
    RSKGDSSHAPE shape;
    rskgds_shape(con, &shape);
    rskgds_data_line(text, out, "allprice_v", RSKRES_ALLPRICE_V, "merge");
    for (int i = 1; i <= n; ++i) rskgds_line(text, "\t%8v.allprice_%i_%i_1_1_v", parts, i, n);
    rskgds_line(text, "\t;\tby InstNumber StateNumber");
    rskgds_line(text, "\t; run;");
    rskgds_data_line(text, out, "allprice_s", RSKRES_ALLPRICE_S, "merge");
    for (int i = 1; i <= n; ++i) rskgds_line(text, "\t%8v.allprice_%i_%i_1_1_s", parts, i, n);
    rskgds_line(text, "\t;\tby StateNumber");
    rskgds_line(text, "\t; run;");
    // Each part's analysis rows come in generation order: sorted by the whole key first, so
    // that the merge pairs equal keys only (the base case's rows become one).
    for (int i = 1; i <= n; ++i) {
        rskgds_line(text, "proc sort data=%8v.allprice_%i_%i_1_1_a out=work._gdsa%i_;", parts, i, n, i);
        analysis_merge_key(text, shape, "\t");
        rskgds_line(text, "\trun;");
    }
    rskgds_data_line(text, out, "allprice_a", RSKRES_ALLPRICE_A, "merge");
    for (int i = 1; i <= n; ++i) rskgds_line(text, "\twork._gdsa%i_", i);
    analysis_merge_key(text, shape, "\t;\t");
    rskgds_line(text, "\trun;");
    drop_sorted_copies(text, n);
    rskgds_data_line(text, out, "allprice_p", RSKRES_ALLPRICE_P, "set");
    rskgds_line(text, "\t%8v.allprice_1_%i_1_1_p", parts, n);
    rskgds_line(text, "\t; run;");
    if (cashflows) {
        rskgds_data_line(text, out, "cashflow", RSKRES_CASHFLOW, "merge");
        for (int i = 1; i <= n; ++i) rskgds_line(text, "\t%8v.cashflow_%i_%i_1_1", parts, i, n);
        rskgds_line(text, "\t;\tby InstNumber StateNumber CFNumber");
        rskgds_line(text, "\t; run;");
    }
    return text->failed ? 1 : 0;
}

int gds_portfolio_parts_merge_text(RSKCON*, const char* out, const char* parts, int m, int cashflows,
                                   RSKGDSTEXT* text) {
    rskgds_data_line(text, out, "allprice_v", RSKRES_ALLPRICE_V, "merge");
    for (int j = 1; j <= m; ++j) rskgds_line(text, "\t%8v.allprice_1_1_%i_%i_v", parts, j, m);
    rskgds_line(text, "\t;\tby InstNumber StateNumber");
    rskgds_line(text, "\t; run;");
    rskgds_data_line(text, out, "allprice_s", RSKRES_ALLPRICE_S, "set");
    rskgds_line(text, "\t%8v.allprice_1_1_1_%i_s", parts, m);
    rskgds_line(text, "\t; run;");
    rskgds_data_line(text, out, "allprice_a", RSKRES_ALLPRICE_A, "set");
    rskgds_line(text, "\t%8v.allprice_1_1_1_%i_a;", parts, m);
    rskgds_line(text, "\t;\n\trun;");
    rskgds_data_line(text, out, "allprice_p", RSKRES_ALLPRICE_P, "merge");
    for (int j = 1; j <= m; ++j) rskgds_line(text, "\t%8v.allprice_1_1_%i_%i_p", parts, j, m);
    rskgds_line(text, "\t;\tby InstNumber");
    rskgds_line(text, "\t; run;");
    if (cashflows) {
        rskgds_data_line(text, out, "cashflow", RSKRES_CASHFLOW, "merge");
        for (int j = 1; j <= m; ++j) rskgds_line(text, "\t%8v.cashflow_1_1_%i_%i", parts, j, m);
        rskgds_line(text, "\t;\tby InstNumber StateNumber CFNumber");
        rskgds_line(text, "\t; run;");
    }
    return text->failed ? 1 : 0;
}

int merge_allprice_from_analparts(RSKCON* con, RSKPORTENTRY* entry) {
    const char* out = output_library(con);
    if (out == nullptr || entry == nullptr) return 1;
    const int n = entry->analysis_parts;
    if (n <= 1) return 0;
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    gds_analysis_parts_merge_text(con, out, entry->file_ref, n, cash_flows_wanted(con) ? 1 : 0, &text);
    return submit_merge(con, &text, out, entry->file_ref, n, "analysis");
}

int merge_allprice_from_portparts(RSKCON* con, RSKPORTENTRY* entry) {
    const char* out = output_library(con);
    if (out == nullptr || entry == nullptr) return 1;
    const int m = entry->portfolio_parts;
    if (m <= 1) return 0;
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    gds_portfolio_parts_merge_text(con, out, entry->file_ref, m, cash_flows_wanted(con) ? 1 : 0, &text);
    return submit_merge(con, &text, out, entry->file_ref, m, "portfolio");
}

int merge_values_from_portparts(RSKCON* con, RSKPORTENTRY* entry) {
    const char* out = output_library(con);
    if (out == nullptr || entry == nullptr) return 1;
    const int m = entry->portfolio_parts;
    if (m <= 1) return 0;
    const char* parts = entry->file_ref;
    char libref[9];
    std::memcpy(libref, parts, 8);
    libref[8] = '\0';
    // Each part wrote the rows of its own positions (numbered in the whole book): every part's
    // member is needed, or VALUES would pass for the whole book's with positions missing.
    for (int j = 1; j <= m; ++j) {
        char member[40];
        const int length = std::snprintf(member, sizeof member, "VALUES_1_1_%d_%d", j, m);
        const RSKOBJNAME& project = con->run_block->project_name;
        if (zdfxst(libref, member, length, "DATA    ") == 0) {
            // A member the part's run did not write (the part run again without VALUES) holds
            // values of other prices than those combined: it is left out, and VALUES with it.
            const int32_t part_numbers[4] = {1, 1, j, m};
            RSKPARTRECORD record;
            rsk_part_record_read(libref, part_numbers, &record);
            const int verdict = record.damaged ? RSKPART_MEMBER_CHANGED
                                               : rsk_part_member_check(libref, record, member, ".qor7bdat");
            if (verdict == RSKPART_MEMBER_BOUND) continue;
            xpslog("%2zVALUES is not written by the run of project %*s: the portfolio part member %8v.%s is left "
                   "out: %s.",
                   project.name.length, project.name.text, parts, member,
                   rsk_part_member_reason(verdict, record.parts).c_str());
            return 0;
        }
        xpslog("%2zVALUES is not written by the run of project %*s: the portfolio part member %8v.%s is missing "
               "(each part writes its positions' values under the values option).",
               project.name.length, project.name.text, parts, member);
        return 0;
    }
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    rskgds_data_line(&text, out, "values", RSKRES_VALUES, "merge");
    for (int j = 1; j <= m; ++j) rskgds_line(&text, "\t%8v.values_1_1_%i_%i", parts, j, m);
    rskgds_line(&text, "\t;\tby InstNumber StateNumber");
    rskgds_line(&text, "\t; run;");
    return submit_merge(con, &text, out, parts, m, "portfolio");
}

int merge_errors_from_parts(RSKCON* con, const char* parts, int analysis_parts, int portfolio_parts) {
    const char* out = output_library(con);
    if (out == nullptr || parts == nullptr) return 1;
    char libref[9];
    std::memcpy(libref, parts, 8);
    libref[8] = '\0';
    for (int i = 7; i >= 0 && (libref[i] == ' ' || libref[i] == '\0'); --i) libref[i] = '\0';
    // The members there are: a part in which no position failed left none.
    char members[64][40];
    int count = 0;
    const int m = portfolio_parts > 1 ? portfolio_parts : 1;
    for (int j = 1; j <= m && count < 64; ++j) {
        char* member = members[count];
        int length = 0;
        if (portfolio_parts > 1) length = std::snprintf(member, 40, "ERRORS_1_1_%d_%d", j, m);
        else if (analysis_parts > 1) length = std::snprintf(member, 40, "ERRORS_1_%d_1_1", analysis_parts);
        else length = std::snprintf(member, 40, "ERRORS");
        if (zdfxst(libref, member, length, "DATA    ") == 0) ++count;
    }
    if (count == 0) return 0;
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    rskgds_data_line(&text, out, "errors", RSKRES_ERRORS, "merge");
    for (int j = 0; j < count; ++j) rskgds_line(&text, "\t%8v.%s", parts, members[j]);
    rskgds_line(&text, "\t;\tby InstNumber");
    rskgds_line(&text, "\t; run;");
    const int rc = rskgds_submit(con, &text);
    if (rc == 0) return 0;
    xpslog("%1zThe ERRORS members of the runs that priced the positions, in library %8v, could not be merged into "
           "library %8v.", parts, out);
    con->run_block->gds.merge_failed = 1;
    return 1;
}

namespace {

int libref_length(const char* libref) {
    int n = 8;
    while (n > 0 && (libref[n - 1] == ' ' || libref[n - 1] == '\0')) --n;
    return n;
}

// The class variables the ALLPRICE view selects from the merged positions: those of the
// instruments, and the A/L type and netting set.
bool selected_by_view(const RSKCON* con, const RSKVARIABLE* v) {
    const RSKSYSVARS* sys = con->system_variables;
    return v != nullptr && (v->kind == 3 || (sys != nullptr && (v == sys->al_type || v == sys->netting_set_id)));
}

// A position member of the parts: 0 when it holds every class variable the view selects (or is
// not there: the merge says so as before), else 1 after the message naming the member and the
// missing column.
int check_positions_member(RSKCON* con, const char* libref, const char* member, const RSKOBJNAME& project) {
    const int length = static_cast<int>(std::strlen(member));
    if (zdfxst(libref, member, length, "DATA    ") != 0) return 0;
    RSKGDSHANDLE handle;
    rskgds_name(&handle, libref, member, length, 0);
    if (rskgdso(con, &handle) != 0) return 1;
    const RSKAGGRUN& run = con->run_block->aggregation;
    int rc = 0;
    for (const RSKCCVAR* c = run.first_variable; c != nullptr && rc == 0; c = c->next) {
        const RSKVARIABLE* v = c->variable;
        if (!selected_by_view(con, v)) continue;
        int number = 0;
        if (xvfind(handle.dataset, v->name.name.text, v->name.name.length, &number, 0) == 0 && number > 0) continue;
        char own[1024];
        int own_length = rskgrp_class_list(run.control, own, static_cast<int>(sizeof own));
        if (own_length < 0) own_length = 0;
        xpslog("%1zThe price member %*s.%s of the parts holds no column %*s: the parts were written under another "
               "cross-classification than project %*s's (%*s), and their prices cannot be merged under it. Nothing "
               "was combined.",
               libref_length(handle.libref), handle.libref, member, v->name.name.length, v->name.name.text,
               project.name.length, project.name.text, own_length, own);
        rc = 1;
    }
    rskgdsc_handle(con, &handle);
    return rc;
}

// A states member of the prices read back (ALLPRICE_S of a whole run, ALLPRICE_..._S of a part):
// its base case (StateNumber 0) must be dated at this run's base date, or the prices were valued
// at another date than the one this run reports them under. 0 when it is, or when the member
// cannot tell (the merge says why); else 1 after 598/1341.
int check_states_member(RSKCON* con, const char* libref, const char* member, const RSKOBJNAME& project, bool parts) {
    const int length = static_cast<int>(std::strlen(member));
    if (zdfxst(libref, member, length, "DATA    ") != 0) return 0;
    RSKGDSHANDLE handle;
    rskgds_name(&handle, libref, member, length, 0);
    if (rskgdso(con, &handle) != 0) return 1;
    int state_at = 0, date_at = 0;
    xvfind(handle.dataset, "StateNumber", 11, &state_at, 0);
    xvfind(handle.dataset, "_date_", 6, &date_at, 0);
    double written = qor::missing();
    qor_obs_request request{};
    request.dataset = handle.dataset;
    while (state_at > 0 && date_at > 0 && xoget(&request, QOR_GET_NEXT) == 0) {
        double state = qor::missing();
        if (xvget1f(handle.dataset, state_at, &state) != 0) break;
        if (state != 0) continue;
        xvget1f(handle.dataset, date_at, &written);
        break;
    }
    rskgdsc_handle(con, &handle);
    // The price members keep no project: only their date is judged here (the project is, on the
    // results member read with them: rskress).
    char theirs[16], ours[16];
    if (rsk_member_verdict(con, RSKMEMBERRUN{written, 0}, theirs, ours) != RSKMEMBER_OTHER_DATE) return 0;
    xpmlog(598, 1341, libref_length(handle.libref), handle.libref, length, member, parts ? " of the parts" : "", theirs,
           project.name.length, project.name.text, ours, parts ? "combined" : "read back");
    return 1;
}

// The members of one price part (ALLPRICE_..._S, _P and _V and its results member SUTIL_...) are
// the ones the part's run wrote, as its record lists them (a part of an earlier build keeps no
// record). A part whose run failed is named, and the combining run then ends with code 1. 0; 1
// after the error naming the member refused.
int check_price_part_record(RSKCON* con, const char* libref, const int32_t parts[4]) {
    RSKPARTRECORD record;
    rsk_part_record_read(libref, parts, &record);
    if (!record.found) return 0;
    const int lib = libref_length(libref);
    const std::string part = rsk_part_text(parts);
    char base[48];
    std::snprintf(base, sizeof base, "ALLPRICE_%d_%d_%d_%d", parts[0], parts[1], parts[2], parts[3]);
    if (record.damaged) {
        xpslog("%1zThe record %s of %s in library %*s cannot be read or is damaged: the price members %s_P, _S and "
               "_V cannot be told from members of another run. Nothing was combined: run the part again.",
               rsk_part_record_name(parts).c_str(), part.c_str(), lib, libref, base);
        return 1;
    }
    struct Member {
        const char* suffix;
        const char* extension;
    } const members[] = {{"_S", ".qor7bdat"}, {"_P", ".qor7bdat"}, {"_V", ".qor7bdat"}, {"", ".qor7bput"}};
    for (const Member& m : members) {
        char member[48];
        if (m.suffix[0] != '\0')
            std::snprintf(member, sizeof member, "%s%s", base, m.suffix);
        else
            std::snprintf(member, sizeof member, "SUTIL_%d_%d_%d_%d", parts[0], parts[1], parts[2], parts[3]);
        const int verdict = rsk_part_member_check(libref, record, member, m.extension);
        if (verdict == RSKPART_MEMBER_BOUND) continue;
        xpslog("%1zThe %s member %*s.%s of the parts is refused: %s. Nothing was combined: run the part again.",
               m.suffix[0] != '\0' ? "price" : "market state utility", lib, libref, member,
               rsk_part_member_reason(verdict, parts).c_str());
        return 1;
    }
    if (record.failed) {
        std::snprintf(base + std::strlen(base), sizeof base - std::strlen(base), "_V");
        rsk_part_say_failed(libref, record, "price member", base);
        con->run_block->aggregation.parts_failed = 1;
    }
    return 0;
}

}  // namespace

int rskgds_check_price_parts(RSKCON* con, const RSKPORTENTRY* entry, int merged) {
    if (con == nullptr || con->run_block == nullptr || entry == nullptr || entry->kind != RSKPORT_READ_PRICES) return 0;
    const RSKOBJNAME& project = con->run_block->project_name;
    char libref[9];
    std::memcpy(libref, entry->file_ref, 8);
    libref[8] = '\0';
    char member[40];
    if (entry->portfolio_parts > 1) {
        const int m = entry->portfolio_parts;
        for (int j = 1; j <= m; ++j) {
            const int32_t parts[4] = {1, 1, j, m};
            if (check_price_part_record(con, libref, parts) != 0) return 1;
            std::snprintf(member, sizeof member, "ALLPRICE_1_1_%d_%d_S", j, m);
            if (check_states_member(con, libref, member, project, true) != 0) return 1;
            std::snprintf(member, sizeof member, "ALLPRICE_1_1_%d_%d_P", j, m);
            if (merged != 0 && check_positions_member(con, libref, member, project) != 0) return 1;
        }
    } else if (entry->analysis_parts > 1) {
        const int n = entry->analysis_parts;
        for (int i = 1; i <= n; ++i) {
            const int32_t parts[4] = {i, n, 1, 1};
            if (check_price_part_record(con, libref, parts) != 0) return 1;
            std::snprintf(member, sizeof member, "ALLPRICE_%d_%d_1_1_S", i, n);
            if (check_states_member(con, libref, member, project, true) != 0) return 1;
        }
        // The merge takes the positions of the first analysis part only.
        std::snprintf(member, sizeof member, "ALLPRICE_1_%d_1_1_P", n);
        if (merged != 0 && check_positions_member(con, libref, member, project) != 0) return 1;
    } else if (check_states_member(con, libref, "ALLPRICE_S", project, false) != 0) {
        return 1;   // the prices of one whole run (VALUELIB=, RESULTS over a run's library)
    }
    return 0;
}
