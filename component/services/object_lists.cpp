// The name lists of the environment's objects: one row per kind (its object table, the message
// of an incomplete list, and whether that list is still returned), one routine for all of them.
// An object defined in the environment and in one it inherits from is listed once.
#include <set>
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/object_tables.h"

namespace {

// One row per object kind, passed by value from each entry point below; list_objects reads all
// three fields and nothing else.
struct ObjectList {
    int table;                 // RSKTAB_*
    const char* failure;       // message when a name cannot be added
    // When false, a failed append discards everything gathered and the reply carries only the
    // message.
    bool partial_returned;     // the names added so far are replied with that message
};

// The objects' names as they were defined (the tables key them upper-cased).
std::string_view defined_name(int table, const RSKSYMBOL* symbol) {
    // A symbol with an attached object is named from that object's record, so the reply shows the
    // name as written rather than the table key.
    if (symbol->object) {
        // Instrument type symbols carry an RSKINSTTYPE record, while every other table's symbols
        // carry an RSKCATOBJ, so the cast depends on the table.
        if (table == RSKTAB_INSTTYPES) return svc_name(static_cast<const RSKINSTTYPE*>(symbol->object)->name);
        return svc_name(static_cast<const RSKCATOBJ*>(symbol->object)->name);
    }
    // Without an object the table key itself is used; a negative length is clamped to zero, giving
    // an empty name instead of a huge view.
    return std::string_view(symbol->name, static_cast<size_t>(symbol->name_length > 0 ? symbol->name_length : 0));
}

// The lambda hands svc_run the list to reply with, or null once svc_fail has set the message.
const char* list_objects(RSKSVCCTX* context, uint32_t* length, const ObjectList& row) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        // With no current tables the reply is an empty list, not a failure.
        if (!con->current_tables) return out;
        // Keys seen so far, compared as stored keys: the own table is walked first, so if it and a
        // parent both hold key ABC, only the first symbol's name is listed.
        std::set<std::string> seen;
        // Clearing this ends the inner loop by break and the outer loop by its condition, so no
        // later table is read after a failed append.
        bool complete = true;
        // The environment's own table first, then those it inherits from.
        for (const RSKSYMTAB* table = &con->current_tables->tables[row.table]; table && complete;
             table = table->parent) {
            for (const RSKSYMBOL* symbol = table->list_head; symbol; symbol = symbol->next_in_list) {
                const std::string key(symbol->name, static_cast<size_t>(symbol->name_length > 0 ? symbol->name_length : 0));
                // The key is recorded before the append; a failed append stops the walk anyway, so
                // the stale entry never matters.
                if (!seen.insert(key).second) continue;
                if (slinsc(out, defined_name(row.table, symbol), QOR_SL_APPEND, "") != 0) {
                    complete = false;
                    break;
                }
            }
        }
        // Names come out in table order, own table first, each table in list_head order.
        if (complete) return out;
        svc_fail(c, row.failure);
        // The partial list holds every name appended before the one that failed.
        return row.partial_returned ? out : nullptr;
    });
}

}  // namespace

const char* rskuvq_GetTdatasList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length, {RSKTAB_TDATA, "%1zcannot get complete list of analysis.", false});
}

const char* rskuvq_GetTsourcesList(RSKSVCCTX* context, uint32_t* length) {
    // The only row that keeps its partial list, so a short tsource list still arrives, with the
    // message beside it.
    return list_objects(context, length,
                        {RSKTAB_TSOURCES, "%1zOne or more existing tsources are not in the returned list.", true});
}

const char* rskuvq_GetFiltersList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length,
                        {RSKTAB_FILTERS, "%1zOne or more existing filters are not in the returned list.", false});
}

const char* rskuvq_GetTfilesList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length,
                        {RSKTAB_TFILES, "%1zError: cannot get complete list of transaction files.", false});
}

const char* rskuvq_GetTransactionTypesList(RSKSVCCTX* context, uint32_t* length) {
    // Only this kind takes the RSKINSTTYPE branch of defined_name.
    return list_objects(context, length, {RSKTAB_INSTTYPES, "%1zError: in creating list.", false});
}

const char* rskuvq_GetProjectsList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length,
                        {RSKTAB_PROJECTS, "%1zOne or more existing projects are not in the returned list.", false});
}

const char* rskuvq_GetTransStatsList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length,
                        {RSKTAB_STATLISTS, "%1zError: One or more existing stats are not in the returned list.", false});
}

const char* rskuvq_GetCrossClassList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length, {RSKTAB_CROSSCLASSES,
                                          "%1zError: One or more existing classes are not in the returned list.", false});
}

const char* rskuvq_GetInputdsList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length, {RSKTAB_INPUTDS, "Error: cannot get complete list of input datasets.", false});
}

const char* rskuvq_GetPrsList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length,
                        {RSKTAB_PRATESETS, "ERROR: One or more existing price rate sets are not in the list.", false});
}

const char* rskuvq_GetTimegridList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length,
                        {RSKTAB_TIMEGRIDS, "ERROR: One or more existing time grid objects are not in the list.", false});
}

const char* rskuvq_GetGenTransformList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length, {RSKTAB_GENTRANS, "%1zOne or more objects are not in the list.", false});
}

// As for every kind here, outputs of inherited environments are included unless their key is
// already listed.
const char* rskuvq_GetOutputsList(RSKSVCCTX* context, uint32_t* length) {
    return list_objects(context, length, {RSKTAB_OUTPUTS, "%1zError: cannot get complete list of outputs.", false});
}
