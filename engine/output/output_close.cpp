// Closing the result data sets of a run: each in a fixed order of kinds, an empty one deleted
// (MODCOV and an analysis part's state members excepted), a closed one appended to the run's
// archive; then the run's result records are cleared.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/tables/cashflow_analysis_records.h"

#include "common/files/names.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/projects/projects.h"
#include "engine/output/aggregation.h"
#include "engine/output/gap_graphs.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/dataset.h"
#include "host/output_delivery.h"
#include "host/print.h"

namespace {

// The order in which rskoutc closes the kinds, and so the order of the archive's members.
constexpr int kCloseOrder[] = {
    RSKRES_INSTVALS,   RSKRES_INSTCFS,   RSKRES_ERRORS,     RSKRES_MKTRATES,   RSKRES_COMBINE,
    RSKRES_SUMMARY,    RSKRES_SENS,      RSKRES_SENS2,      RSKRES_PARTIALDUR, RSKRES_PLCURVE,
    RSKRES_PLSURF,     RSKRES_SCEN,      RSKRES_DVAR,       RSKRES_SIMSTAT,    RSKRES_SIMDENS,
    RSKRES_SIMRFIM,    RSKRES_SIMRFS,    RSKRES_SIMSTATE,   RSKRES_SIMVALUE,   RSKRES_OPTSUM,
    RSKRES_OPTVALUE,   RSKRES_MKTSTATE,  RSKRES_STATES_A,   RSKRES_STATES_V,   RSKRES_VALUES,
    RSKRES_UNNAMED_113, RSKRES_ALLPRICE_P, RSKRES_ALLPRICE_V, RSKRES_ALLPRICE_S, RSKRES_ALLPRICE_A,
    RSKRES_CASHFLOW,   RSKRES_ALGAPS,    RSKRES_SHOCKS,     RSKRES_MODCOV,
};

// A blank-padded or NUL-ended field of up to `size` bytes as a NUL-ended text.
void terminated(const char* field, int size, char* out) {
    int length = 0;
    while (length < size && field[length] != '\0' && field[length] != ' ') ++length;
    std::memcpy(out, field, static_cast<size_t>(length));
    out[length] = '\0';
}

RSKOUTOBJ* object_of(RSKCON* con, const RSKRESDS* result) {
    if (result->output_object != nullptr) return result->output_object;
    return con->run_block != nullptr ? con->run_block->output_object : nullptr;
}

// The object's file entry of the data set (file kind RSKOUTFILE_DATA) or of its database, or null.
RSKOUTFILE* file_of(RSKOUTOBJ* object, const RSKRESDS* result, int32_t file_kind = RSKOUTFILE_DATA) {
    if (object == nullptr) return nullptr;
    for (RSKOUTFILE* file = object->files_head; file != nullptr; file = file->next)
        if (file->file_kind == file_kind && file->result_kind == result->kind &&
            file->member.name.length == result->member.name.length &&
            std::memcmp(file->member.name.text, result->member.name.text, result->member.name.length) == 0)
            return file;
    return nullptr;
}

// Closes the data set's database: kept with `summary`, else abandoned and its member removed.
int close_database(RSKCON* con, RSKRESDS* result, int summary) {
    int rc = 0;
    if (result->database_handle != nullptr && con->run_block != nullptr &&
        con->run_block->result_sets.mddb.close != nullptr)
        rc = con->run_block->result_sets.mddb.close(con, result, summary);
    result->database_handle = nullptr;
    result->database_active = 0;
    return rc;
}

// An empty data set leaves no member: the new one is abandoned and a member of that name from an
// earlier run of the object is deleted, so that it cannot pass for this run's result.
void delete_empty(RSKCON* con, RSKRESDS* result, RSKOUTOBJ* object) {
    if (result->database_handle != nullptr) {
        close_database(con, result, 0);
        rskout_remove_file(con, object, file_of(object, result, RSKOUTFILE_MDDB));
    }
    if (result->definition != nullptr) xvputt(result->definition);
    result->definition = nullptr;
    if (result->dataset != nullptr) xoclose(result->dataset, 1);
    result->dataset = nullptr;
    if (object != nullptr) {
        char libref[9], member[kRskObjectNameCapacity + 1];
        terminated(object->libref, 8, libref);
        std::memcpy(member, result->member.name.text, result->member.name.length);
        member[result->member.name.length] = '\0';
        if (libref[0] != '\0' && member[0] != '\0') xomdel(libref, member, "DATA");
        rskout_remove_file(con, object, file_of(object, result));
    }
}

// The object's libref without its padding, NUL-terminated (9 bytes).
void libref_text(const RSKOUTOBJ* object, char* out) { terminated(object->libref, 8, out); }

// Beside the results of a cross-classified run: the class-variable list "ccvars.txt" and the
// cross-classification's properties in the library's catalog. The largest code.
int store_cross_classification(RSKCON* con, RSKOUTOBJ* object) {
    RSKAGGRUN& aggregation = con->run_block->aggregation;
    if (aggregation.control == nullptr || object == nullptr) return 0;
    // A run that refused the parts it was to combine leaves their library's list as it was: it
    // may be the parts' own, which names their class variables.
    if (aggregation.parts_refused != 0) return 0;
    char libref[9];
    libref_text(object, libref);
    if (libref[0] == '\0') return 0;
    int rc = rskgrpx(con, aggregation.control, libref);
    if (rc != 0) xpslog("%1zThe class-variable list of output %*s could not be written (code %i).%n",
                        object->name.name.length, object->name.name.text, rc);
    auto properties = catalog_routine<CatalogSlot::rssprpb>();
    if (aggregation.cross != nullptr && properties != nullptr) {
        const int stored = properties(con, aggregation.cross, libref);
        if (stored > rc) rc = stored;
    }
    return rc;
}

// A view over closed data sets is made once both its members are in place; a view whose data
// sets were not written (none had rows) is taken off the object's list instead.
struct GeneratedView {
    int kind;
    const char* first;
    const char* second;
    int (*create)(RSKCON*, RSKOUTOBJ*);
};
constexpr GeneratedView kViews[] = {
    {RSKRES_SIMREPS, "SIMVALUE", "SIMSTATE", &create_sim_reps},
    {RSKRES_OPTRESLT, "OPTVALUE", "OPTSUM", &create_opt_result},
};

int create_views(RSKCON* con, RSKOUTOBJ* object) {
    if (object == nullptr) return 0;
    char libref[9];
    libref_text(object, libref);
    int rc = 0;
    for (const GeneratedView& view : kViews) {
        RSKOUTFILE* entry = nullptr;
        for (RSKOUTFILE* file = object->files_head; file != nullptr && entry == nullptr; file = file->next)
            if (file->file_kind == RSKOUTFILE_DATA && file->result_kind == view.kind) entry = file;
        if (entry == nullptr) continue;
        const bool present = libref[0] != '\0' &&
                             zdfxst(libref, view.first, static_cast<int>(std::strlen(view.first)), "DATA") == 0 &&
                             zdfxst(libref, view.second, static_cast<int>(std::strlen(view.second)), "DATA") == 0;
        if (!present) {
            rskout_remove_file(con, object, entry);
            continue;
        }
        const int made = view.create(con, object);
        if (made != 0) {
            // The output lists only what exists: a view the step could not make leaves the list.
            xpslog("%1zThe view %s.%*s over %s and %s could not be created (code %i).%n", libref,
                   entry->member.name.length, entry->member.name.text, view.first, view.second, made);
            rskout_remove_file(con, object, entry);
            rc = std::max(rc, 1);
        }
    }
    return rc;
}

// The views a run generates, each with the members it reads. A view an earlier run left in the
// output stays as a member this run does not write; once this run has removed a member it reads
// (a result without rows removes its namesake), the view would fail on every open: it goes too.
// ALLPRICE comes before ALLCASHFLOW, which reads it.
struct ViewOver {
    const char* view;
    const char* members[4];
};
constexpr ViewOver kViewsOver[] = {
    {"STATES", {"STATES_A", "STATES_V", nullptr, nullptr}},
    {"ALLPRICE", {"ALLPRICE_P", "ALLPRICE_V", "ALLPRICE_A", "ALLPRICE_S"}},
    {"ALLCASHFLOW", {"ALLPRICE", "CASHFLOW", nullptr, nullptr}},
    {"SIMREPS", {"SIMVALUE", "SIMSTATE", nullptr, nullptr}},
    {"OPTRESLT", {"OPTVALUE", "OPTSUM", nullptr, nullptr}},
};

bool member_exists(const char* libref, const char* member, const char* type) {
    return zdfxst(libref, member, static_cast<int>(std::strlen(member)), type) == 0;
}

void drop_views_over_nothing(RSKCON* con, RSKOUTOBJ* object) {
    if (object == nullptr) return;
    char libref[9];
    libref_text(object, libref);
    if (libref[0] == '\0') return;
    for (const ViewOver& view : kViewsOver) {
        if (!member_exists(libref, view.view, "VIEW")) continue;
        const char* missing = nullptr;
        for (const char* member : view.members)
            if (member != nullptr && missing == nullptr && !member_exists(libref, member, "DATA")) missing = member;
        if (missing == nullptr) continue;
        for (RSKOUTFILE* file = object->files_head; file != nullptr; file = file->next)
            if (file->member.name.length == static_cast<int>(std::strlen(view.view)) &&
                strncasecmp(file->member.name.text, view.view, std::strlen(view.view)) == 0) {
                rskout_remove_file(con, object, file);
                break;
            }
        if (xomdel(libref, view.view, "VIEW") == 0)
            xpslog("NOTE: The view %s.%s is removed from output %*s: it reads %s, which the output no longer "
                   "holds after this run.", libref, view.view, object->name.name.length, object->name.name.text,
                   missing);
    }
}

// A run in parts: several analysis parts or several portfolio parts. Its OPTVALUE rows come cell
// by cell and are sorted by analysis and part when the output closes.
bool divided(const RSKRUNBLOCK* block) {
    const RSKRUNPARTS* parts = block->result_sets.parts;
    if (parts != nullptr && (parts->analysis_parts > 1 || parts->portfolio_parts > 1)) return true;
    const RSKRUNPARMS* parms = block->parms;
    return parms != nullptr && (parms->analysis_parts > 1 || parms->portfolio_parts > 1);
}

// An analysis part keeps its state members even without rows: the run that combines the parts
// merges every part's members, and a part whose states all fell to other parts is no missing part.
// A portfolio part keeps its price members alike: a part whose positions the project's filter
// leaves out wrote its prices, none, and the combining run reads them as such.
bool kept_when_empty(const RSKCON* con, const RSKRESDS* result) {
    if (result->kind == RSKRES_MODCOV) return true;
    const RSKRUNPARMS* parms = con->run_block != nullptr ? con->run_block->parms : nullptr;
    if (parms == nullptr) return false;
    if (result->kind == RSKRES_STATES_A || result->kind == RSKRES_STATES_V) return parms->analysis_parts > 1;
    // Its VALUES too: the combine merges every part's member into the whole run's VALUES.
    if (result->kind == RSKRES_ALLPRICE_P || result->kind == RSKRES_ALLPRICE_V || result->kind == RSKRES_VALUES)
        return parms->portfolio_parts > 1;
    return false;
}

}  // namespace

int rskputc(RSKCON* con, RSKRESDS* result) {
    if (con == nullptr || result == nullptr || !result->open) return 0;
    RSKOUTOBJ* object = object_of(con, result);
    int rc = 0;
    if (result->rows == 0 && !kept_when_empty(con, result)) {
        delete_empty(con, result, object);
    } else {
        if (result->definition != nullptr) xvputt(result->definition);
        result->definition = nullptr;
        if (result->dataset != nullptr) {
            const int closed = xoclose(result->dataset, 0);
            if (closed != 0) {
                xprrlog(1, closed);
                rc = 1;
            }
        }
        result->dataset = nullptr;
        if (result->write_failed) rc = 1;
        // A database that refused rows is incomplete: it is removed, so it cannot pass for the result.
        const bool refused = result->database_refused > 0 && result->database_handle != nullptr;
        if (refused) {
            xpmlog(598, 2518, result->member.name.length, result->member.name.text,
                   static_cast<int>(result->database_refused), static_cast<int>(result->database_refused_code));
            close_database(con, result, 0);
            rskout_remove_file(con, object, file_of(object, result, RSKOUTFILE_MDDB));
            rc = 1;
        }
        const int closed_database = close_database(con, result, 1);
        if (closed_database != 0) {
            xprrlog(1, closed_database);
            rc = 1;
        }
        if (rc == 0 && object != nullptr && con->run_block != nullptr && con->run_block->archive.open)
            rc = std::max(rc, rskarca(con, object, result->member.name.text, result->member.name.length));
    }
    result->open = 0;
    return rc;
}

int rskoutc(RSKCON* con, RSKOUTOBJ* object) {
    if (con == nullptr || con->run_block == nullptr) return 1;
    RSKRUNBLOCK* block = con->run_block;
    int rc = store_cross_classification(con, object);
    // The archive is the run's option: the project's, or the one the RUNPROJECT statement gives.
    const RSKPROJECT* project = block->project;
    const RSKOPTREC* options = block->run_options != nullptr ? block->run_options
                               : project != nullptr         ? &project->options
                                                            : nullptr;
    if (options != nullptr && options->archive.name.length > 0)
        rc = std::max(rc, rskarco(con, options->archive.name.text, options->archive.name.length,
                     object != nullptr ? object->run_time : block->run_time));
    // The asset/liability gaps are sorted once their data set is closed (cash-flow analyses).
    const RSKRESDS& gap_set = block->result_sets.descriptors[RSKRES_ALGAPS];
    // An ALGAPS without rows leaves no member to sort or draw.
    const bool gaps = block->cashflow_analyses.cash_flows != 0 && gap_set.open != 0 && gap_set.rows > 0 &&
                      gap_set.destination == RSKDEST_DATASET;
    // The optimisation values of a run in parts are sorted once OPTSUM and OPTVALUE were both
    // defined and OPTVALUE holds rows (an empty one is deleted on closing).
    const RSKRESDS& opt_sum = block->result_sets.descriptors[RSKRES_OPTSUM];
    const RSKRESDS& opt_values = block->result_sets.descriptors[RSKRES_OPTVALUE];
    const bool sort_values = opt_sum.open != 0 && opt_values.open != 0 && opt_values.rows > 0 &&
                             opt_values.destination == RSKDEST_DATASET && object != nullptr && divided(block);
    for (int kind : kCloseOrder) rc = std::max(rc, rskputc(con, &block->result_sets.descriptors[kind]));
    if (sort_values) rc = std::max(rc, rsk_upcalls.sort_opt_values(con, object->libref));
    rskarcc(con);
    if (gaps) rc = std::max(rc, rsk_upcalls.process_algaps(con));
    // The gap charts, when the output-delivery manager wants graphs (its item 1334 of type 13).
    long graphs = 0;
    wpdquery(1334, 13, &graphs);
    if (gaps && graphs != 0) {
        const int drawn = graph_simplegap(con);
        rc = std::max(rc, drawn < 0 ? 1 : drawn);
    }
    // The views over the members just closed: STATES, ALLPRICE, ALLCASHFLOW, then the others.
    rc = std::max(rc, rskgds_submit_views(con));
    rc = std::max(rc, create_views(con, object));
    drop_views_over_nothing(con, object);
    for (RSKRESDS& result : block->result_sets.descriptors) std::memset(static_cast<void*>(&result), 0, sizeof result);
    std::memset(static_cast<void*>(&block->result_sets.row), 0, sizeof block->result_sets.row);
    return rc;
}
