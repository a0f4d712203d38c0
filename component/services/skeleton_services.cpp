// The New services: the empty definition of a kind that a client fills in and hands to the kind's
// Set service. Each begins with OBJTYPE, the kind's word; character items are empty, lists empty,
// numbers 0. A new project also carries the environment's current run options.
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_options_records.h"

namespace {

// Items of a skeleton: the first letter of each word is its type (C character, L list, N
// number), the rest its name.
bool add_items(RSKSVCCTX* c, qor_list* out, std::initializer_list<const char*> items) {
    // Example: "LGRID" adds an empty list named GRID, and "NTRANSFORM" adds the number 0 named
    // TRANSFORM.
    for (const char* item : items) {
        const std::string_view name(item + 1);
        // Starts as failure, so an item whose first letter is none of C, N or L fails the whole
        // skeleton.
        int rc = 1;
        if (item[0] == 'C') {
            rc = slinsc(out, "", QOR_SL_APPEND, name);
        } else if (item[0] == 'N') {
            rc = slinsd(out, 0, QOR_SL_APPEND, name);
        } else if (item[0] == 'L') {
            // The empty list comes from svc_new_list. When it cannot be made, rc stays 1.
            qor_list* empty = svc_new_list(c);
            rc = empty ? slinsl(out, slid(empty), QOR_SL_APPEND, name) : 1;
        }
        // The first failure stops the walk. The items already added stay in out, and the caller
        // fails the reply.
        if (rc != 0) return false;
    }
    return true;
}

// Every New service except the project's comes through here: OBJTYPE holds the kind's word, then
// the items follow in the order given. Each service supplies its own failure text.
const char* skeleton(RSKSVCCTX* context, uint32_t* length, const char* word, const char* failure,
                     std::initializer_list<const char*> items) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        // Evaluated left to right, so OBJTYPE is inserted first and add_items runs only when out
        // was made.
        if (!out || slinsc(out, word, QOR_SL_APPEND, "OBJTYPE") != 0 || !add_items(c, out, items)) {
            svc_fail(c, failure);
            return nullptr;
        }
        return out;
    });
}

}  // namespace

const char* rskuvq_NewTdataInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "TDATA", "%1zError in creating list.",
                    {"CNAME", "CDESC", "CFORMAT", "CCLASSNAME", "CLIBNAME", "CMEMNAME", "LVARIABLES"});
}

const char* rskuvq_NewTsourceInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "TSOURCE", "%1zError in creating list.", {"CNAME", "CDESC", "LDATASETS"});
}

const char* rskuvq_NewInputdsInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "INPUTDS", "Error in creating list.",
                    {"CNAME", "CDESC", "CTYPE", "CINTERVAL", "CMEMNAME", "LVARIABLES"});
}

const char* rskuvq_NewParameterMatrixInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "PARAMETER", "%1zFail to create a empty list for parameter matrix.",
                    {"CNAME", "CINPUTDS", "LCOLUMNS", "LROWS", "NTRANSFORM"});
}

const char* rskuvq_NewTransStatsInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "TRANSTATS", "Error in creating a new portfolio stats.",
                    {"CNAME", "CDESC", "LSTATISTICS"});
}

const char* rskuvq_NewTimegridInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "TIMEGRID", "Error in creating a new time grid.", {"CNAME", "LGRID"});
}

// One of SetCatalogEntryInfo's actions in the service table (slot -1), built like the other
// skeletons.
const char* rskuvq_NewTransactionType(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "TRANSACTION_TYPE", "Error in creating a new function call.",
                    {"CNAME", "CSUPER", "CDESC", "LVARIABLES", "LACTIONS"});
}

// Also an action of SetCatalogEntryInfo. Its items are all character items, with no lists.
const char* rskuvq_NewRiskreportInfo(RSKSVCCTX* context, uint32_t* length) {
    return skeleton(context, length, "RISKREPORT", "Error in creating list.",
                    {"CNAME", "CFILENAME", "CTYPE", "CSAMPOUT"});
}

// Not a plain skeleton: an OPTIONS list filled from the environment sits between LREPORTS and
// CNUMERAIRE.
const char* rskuvq_NewProjectInfo(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        qor_list* options = svc_new_list(c);
        RSKCON* con = c->control;
        // The && chain keeps reply order and stops at the first failing step. A control structure
        // without current_options fails the project, and rssoptg must answer 0 when given the
        // options list and the current options.
        const bool made =
            out && options && slinsc(out, "PROJECT", QOR_SL_APPEND, "OBJTYPE") == 0 &&
            add_items(c, out, {"CNAME", "CDESC", "CTRANSFILE", "CSTATISTICS", "NNETSET", "LFILTERS", "LPRSLIST",
                               "LANALYSIS", "COUT", "COUTPATH", "COUTLIB", "LREPORTS"}) &&
            con->current_options &&
            catalog_routine<CatalogSlot::rssoptg>()(con, slid(options), con->current_options) == 0 &&
            slinsl(out, slid(options), QOR_SL_APPEND, "OPTIONS") == 0 &&
            add_items(c, out, {"CNUMERAIRE", "CCROSSCLASS", "LMODELS", "LINPUTDATA"});
        // Whichever step failed, the client gets the same message.
        if (!made) {
            svc_fail(c, "Error in creating a new project.");
            return nullptr;
        }
        return out;
    });
}
