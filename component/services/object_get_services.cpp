// Reading one object of the environment (the Get services): one pattern driven by a row per kind
// (its object table and its two messages). The reply is the object's stored catalog list; the
// stored rights are left out (they hold scrambled names; GetProperty shows rights readably).
// Transaction data and input data set replies also carry the location and the data set name of
// MEMNAME as LOCATION and DATASET.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"

namespace {

// One row per object kind, read by get_object.
struct ObjectKind {
    int table;                 // RSKTAB_*
    // Receives the name's length and then its characters, like unreadable.
    const char* not_found;     // "%*s" is the name
    // Used for every failure after the object is found: no list, a failed catalog read, or a
    // failed MEMNAME split.
    const char* unreadable;
    // True only for transaction data and input data sets below.
    bool data_set_member;      // split MEMNAME into LOCATION and DATASET
};

// LOCATION and DATASET of a member written "location.name" or "directory/name".
bool split_member(qor_list* list) {
    // An empty or absent MEMNAME adds neither LOCATION nor DATASET and counts as success.
    const std::string member(svc_text(list, "MEMNAME"));
    if (member.empty()) return true;
    // A slash takes precedence over a dot. For example, "dir/sub/trades.x" gives "dir/sub" and
    // "trades.x", while "lib.trades.x" cuts at the first dot, giving "lib" and "trades.x".
    const size_t slash = member.find_last_of('/');
    const size_t cut = slash != std::string::npos ? slash : member.find('.');
    // With no separator, LOCATION is empty and DATASET is the whole member, so "trades" gives ""
    // and "trades".
    const std::string location = cut == std::string::npos ? std::string() : member.substr(0, cut);
    const std::string data_set = cut == std::string::npos ? member : member.substr(cut + 1);
    // DATASET is set before LOCATION; if setting DATASET fails, LOCATION is not attempted.
    return slsnc(list, "DATASET", data_set) == 0 && slsnc(list, "LOCATION", location) == 0;
}

const char* get_object(RSKSVCCTX* context, const char* name, uint32_t* length, const ObjectKind& kind) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = name ? name : "";
        const int n = static_cast<int>(given.size());
        // A null name is looked up as an empty name.
        RSKCATOBJ* object = svc_find_object(con, given, kind.table);
        if (!object) {
            svc_fail(c, kind.not_found, n, given.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        // The whole stored catalog list of the object is loaded into out by rssofil.
        if (!out || catalog_routine<CatalogSlot::rssofil>()(con, object, slid(out)) != 0 ||
            (kind.data_set_member && !split_member(out))) {
            svc_fail(c, kind.unreadable, n, given.data());
            return nullptr;
        }
        while (const int at = slsrchn(out, "SECURITIES")) slditm(out, at);
        return out;
    });
}

}  // namespace

// Carries LOCATION and DATASET split from MEMNAME.
const char* rskuvq_GetTdataInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_TDATA, "%1zCan't find tdata %*s.", "%1zError in creating list for tdat %*s.", true});
}

const char* rskuvq_GetTsourceInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_TSOURCES, "%1zCan't find tsource %*s.", "%1zError in creating list for tsource %*s.", false});
}

const char* rskuvq_GetFilterInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_FILTERS, "%1zCan't find position filter %*s.",
                       "%1zError in creating list for position filter %*s.", false});
}

const char* rskuvq_GetTfileInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_TFILES, "%1zCan't find tfile %*s.", "%1zError in creating list for tfile %*s.", false});
}

// Both messages are the same, so a client cannot tell a missing analysis from an unreadable one.
const char* rskuvq_GetAnalysisInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_ANALYSES, "%1zError: cannot find analysis %*s.", "%1zError: cannot find analysis %*s.",
                       false});
}

const char* rskuvq_GetCrossClassInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_CROSSCLASSES, "%1zcannot find cross class %*s.",
                       "%1zcannot get info for cross class %*s.", false});
}

// The second kind with data_set_member set; unlike most rows, its messages lack the "%1z" prefix.
const char* rskuvq_GetInputdsInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_INPUTDS, "Can't find input data %*s.", "Error in creating list for input data %*s.", true});
}

const char* rskuvq_GetParameterMatrixInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_PARMATRICES, "%1zcannot find pmx %*s.", "%1zcannot get info for pmx %*s.", false});
}

const char* rskuvq_GetPrsInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_PRATESETS, "%1zcannot find price rate set %*s.",
                       "%1zcannot get info for price rate set %*s.", false});
}

const char* rskuvq_GetProjectInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_PROJECTS, "%1zcannot find project %*s.", "%1zcannot get info for project %*s.", false});
}

const char* rskuvq_GetTransStatsInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_STATLISTS, "%1zcannot find portfolio stats %*s.",
                       "%1zcannot get info for portfolio stats %*s.", false});
}

const char* rskuvq_GetTimegridInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return get_object(context, name, length,
                      {RSKTAB_TIMEGRIDS, "%1zcannot find time grid %*s.", "%1zcannot get info for time grid %*s.",
                       false});
}
