// Deleting one object of the environment (the Delete services): one pattern driven by a row per
// kind. Appendage C removes the object's catalog entry and the object (it refuses an object the
// environment inherits, and one the caller may not write); an instrument file goes with its
// files. Deleting a time grid or an action leaves the engine's rebuild marks raised.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"

namespace {

// One row per object kind, read by delete_object; each public Delete routine below passes its own
// row as a temporary.
struct ObjectDeleter {
    // Selects the object table searched by svc_find_object. It also selects the special cases:
    // RSKTAB_TIMEGRIDS, RSKTAB_GENTRANS and RSKTAB_TFILES change the path taken.
    int table;                 // RSKTAB_*
    // Format passed to svc_fail with the name's length and then its characters, so "%*s" must be
    // its only conversion.
    const char* not_found;     // "%*s" is the name
    // Fills the "%s" of the refusal "The %s %*s cannot be deleted." when the engine routine
    // returns nonzero.
    const char* word;          // the kind as the refusal names it
};

// Always yields a null list, so the reply carries no items: a successful delete and a failed one
// differ only in what svc_fail has recorded. A null name is treated as an empty name before the
// lookup.
const char* delete_object(RSKSVCCTX* context, const char* name, uint32_t* length, const ObjectDeleter& kind) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = name ? name : "";
        const int n = static_cast<int>(given.size());
        RSKCATOBJ* object = svc_find_object(con, given, kind.table);
        // The not_found message is chosen per kind, so only the row's wording distinguishes kinds
        // to the client.
        if (!object) {
            svc_fail(c, kind.not_found, n, given.data());
            return nullptr;
        }
        // As the DELETE statement: a time grid that variables are laid on stays.
        if (kind.table == RSKTAB_TIMEGRIDS) {
            // Only a time grid is checked; the count comes from the engine, keyed by the name
            // record of the given name.
            const int lagged = engine_routine<EngineSlot::rsk_variables_on_grid>()(con, svc_name_record(given));
            // A count of zero or below lets the deletion go ahead; any positive count stops it
            // before anything is removed.
            if (lagged > 0) {
                svc_fail(c, "%1zThe time grid %*s is the grid of %i variables (a lag grid, LAGGRID=, or an array's) "
                            "and was not deleted: delete those variables first.",
                         n, given.data(), lagged);
                return nullptr;
            }
        }
        // A tfile is removed by the engine routine rsktrad; every other kind is removed by the
        // catalog routine rssofif.
        const int rc = kind.table == RSKTAB_TFILES ? engine_routine<EngineSlot::rsktrad>()(con, object)
                                                   : catalog_routine<CatalogSlot::rssofif>()(con, object);
        // On any nonzero code no pending marks are raised, so a refused deletion leaves the
        // engine's state as it was.
        if (rc != 0) {
            svc_fail(c, "%1zThe %s %*s cannot be deleted.", kind.word, n, given.data());
            return nullptr;
        }
        // Raised only after a successful delete, so the engine rebuilds its variables on next use.
        if (kind.table == RSKTAB_TIMEGRIDS) con->variables_pending = 1;
        // An action (GENTRANS) marks the methods for rebuild instead.
        if (kind.table == RSKTAB_GENTRANS) con->methods_pending = 1;
        // Set for every successful deletion, whatever the kind.
        con->environment_changed = 1;
        return nullptr;
    });
}

}  // namespace

const char* rskuvq_DeleteTdata(RSKSVCCTX* context, const char* name, uint32_t* length) {
    // Transaction data uses the tdata table; its refusal names it "tdata".
    return delete_object(context, name, length, {RSKTAB_TDATA, "%1zCan't find transaction data %*s.", "tdata"});
}

const char* rskuvq_DeleteTsource(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length, {RSKTAB_TSOURCES, "Can't find tsource %*s.", "tsource"});
}

const char* rskuvq_DeleteFilter(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_FILTERS, "%1zCan't find position filter %*s.", "position filter"});
}

// The only row that takes the rsktrad path in delete_object.
const char* rskuvq_DeleteTfile(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length, {RSKTAB_TFILES, "%1zCan't find tfile %*s.", "tfile"});
}

const char* rskuvq_DeleteAnalysis(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_ANALYSES, "Analysis %*s cannot be found. Unsuccessful delete attempt.", "analysis"});
}

const char* rskuvq_DeleteCrossClass(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_CROSSCLASSES, "Cross class %*s cannot be found. Unsuccessful delete attempt.",
                          "cross class"});
}

const char* rskuvq_DeleteInputds(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length, {RSKTAB_INPUTDS, "Can't find input data %*s.", "input data"});
}

// The only row that raises methods_pending after a successful delete.
const char* rskuvq_DeleteGenTransform(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_GENTRANS, "%1zAction %*s cannot be found. Failed delete attempt.", "action"});
}

const char* rskuvq_DeleteParameterMatrix(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_PARMATRICES, "%1zParameter matrix %*s cannot be found. Failed delete attempt.",
                          "parameter matrix"});
}

// The not-found message says "Pricing set", while a refusal names the kind "price rate set".
const char* rskuvq_DeletePrs(RSKSVCCTX* context, const char* prsName, uint32_t* length) {
    return delete_object(context, prsName, length,
                         {RSKTAB_PRATESETS, "Pricing set %*s cannot be found. Unsuccessful delete attempt.",
                          "price rate set"});
}

const char* rskuvq_DeleteProject(RSKSVCCTX* context, const char* projectName, uint32_t* length) {
    return delete_object(context, projectName, length,
                         {RSKTAB_PROJECTS, "Project %*s cannot be found. Unsuccessful delete attempt.", "project"});
}

const char* rskuvq_DeleteTransStats(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_STATLISTS, "Portfolio statistics %*s cannot be found.", "portfolio statistics"});
}

// The only row checked for variables on the grid and the only one that raises variables_pending.
const char* rskuvq_DeleteTimegrid(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return delete_object(context, name, length,
                         {RSKTAB_TIMEGRIDS, "Time grid %*s cannot be found. Unsuccessful delete attempt.",
                          "time grid"});
}
