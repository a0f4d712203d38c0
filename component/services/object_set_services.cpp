// Defining one object of the environment from a request document (the Set services): one pattern
// driven by a row per kind. The kind's builder of appendage C makes or replaces the engine object
// from the list; only when that succeeds is the object saved into the environment's catalog, with
// the client's list stored as it came (projects store the list made from the engine object).
// Nothing is defined when the document has no NAME, and a new object that cannot be built whole
// or saved is taken out again, so that a failed call leaves no half-made object behind. A request
// whose keyword values a statement would refuse is refused before anything is built.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/request_checks.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"

namespace {

using Builder = int (*)(RSKCON*, uint32_t, RSKLISTWS*, int, int, RSKCATOBJ**, RSKCATOBJ*);

struct ObjectSetter {
    Builder build;
    int table;                   // RSKTAB_*: where the kind's objects are found
    const char* name_missing;
    const char* failed;          // "%*s" is the name
    bool reply_with_input;       // the reply carries the request's items
    bool store_request;          // the request list is what the catalog keeps
    bool method = false;         // the methods are compiled again before the next run
    // The request's keyword values checked by the statements' rules: true after the call failed.
    bool (*refused)(RSKSVCCTX*, std::string_view name) = nullptr;
    // Sets the request's items that the built object took as another value to that value, so that
    // the stored request reads back what a run uses.
    void (*as_built)(RSKSVCCTX*, const RSKCATOBJ* object) = nullptr;
};

const char* set_object(RSKSVCCTX* context, const char* inputXML, uint32_t* length, const ObjectSetter& kind) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        const std::string name(svc_text(c->result, "NAME"));
        if (name.empty()) {
            svc_fail(c, kind.name_missing);
            return nullptr;
        }
        if (kind.refused != nullptr && kind.refused(c, name)) return nullptr;
        RSKCON* con = c->control;
        if (!con->current_tables) {
            svc_fail(c, kind.failed, static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        RSKSYMTAB* table = &con->current_tables->tables[kind.table];
        const RSKNAMEREC key = svc_name_record(name);
        const bool existed = engine_routine<EngineSlot::rsksym>()(con, table, &key) != nullptr;
        RSKCATOBJ* object = nullptr;
        const uint32_t request = slid(c->result);
        const bool built = kind.build && kind.build(con, request, nullptr, 0, 0, &object, nullptr) == 0 && object;
        if (built && kind.as_built != nullptr) kind.as_built(c, object);
        if (!built || catalog_routine<CatalogSlot::rssofis>()(con, object, kind.store_request ? request : 0) != 0) {
            if (!existed && engine_routine<EngineSlot::rsksym>()(con, table, &key) != nullptr)
                engine_routine<EngineSlot::rsksymf>()(con, table, &key);
            svc_fail(c, kind.failed, static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        if (kind.method) con->methods_pending = 1;
        return kind.reply_with_input ? c->result : nullptr;
    });
}

}  // namespace

const char* rskuvq_SetTdataInfo(RSKSVCCTX* context, int32_t, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rssdats>(), RSKTAB_TDATA, "%1zError in input.", "%1zError in setting tdata %*s.",
                       false, true});
}

const char* rskuvq_SetTsourceInfo(RSKSVCCTX* context, int32_t, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rssposs>(), RSKTAB_TSOURCES, "%1zError in input.",
                       "%1zError in setting tsource %*s.", false, true});
}

const char* rskuvq_SetFilterInfo(RSKSVCCTX* context, int32_t, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rsswhrs>(), RSKTAB_FILTERS, "%1zError in input.",
                       "%1zError in setting position filter %*s.", false, true});
}

const char* rskuvq_SetAnalysisInfo(RSKSVCCTX* context, int32_t, const char* returnXML, uint32_t* length) {
    return set_object(context, returnXML, length,
                      {catalog_routine<CatalogSlot::rssanls>(), RSKTAB_ANALYSES, "Analysis name not defined.",
                       "Error in setting analysis %*s.", true, true, false, svc_analysis_refused,
                       svc_analysis_as_built});
}

const char* rskuvq_SetCrossClassInfo(RSKSVCCTX* context, int32_t, const char* returnXML, uint32_t* length) {
    return set_object(context, returnXML, length,
                      {catalog_routine<CatalogSlot::rssccss>(), RSKTAB_CROSSCLASSES, "Cross class name not defined.",
                       "Error in setting cross class %*s.", true, true});
}

const char* rskuvq_SetInputdsInfo(RSKSVCCTX* context, int32_t, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rssidss>(), RSKTAB_INPUTDS, "Error in input.", "Error in setting input data %*s.",
                       false, true});
}

const char* rskuvq_SetParameterMatrixInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rsspmxs>(), RSKTAB_PARMATRICES, "Parameter matrix name not defined.",
                       "Error in setting pmx %*s.", false, true});
}

const char* rskuvq_SetPrsInfo(RSKSVCCTX* context, int32_t, const char* returnXML, uint32_t* length) {
    return set_object(context, returnXML, length,
                      {catalog_routine<CatalogSlot::rssprss>(), RSKTAB_PRATESETS, "Price rate set name not defined.",
                       "Error in setting price rate set %*s.", true, true});
}

const char* rskuvq_SetProjectInfo(RSKSVCCTX* context, int32_t, const char* returnXML, uint32_t* length) {
    return set_object(context, returnXML, length,
                      {catalog_routine<CatalogSlot::rssprjs>(), RSKTAB_PROJECTS, "Project name not defined.",
                       "Error in setting project %*s.", true, false, false, svc_project_refused});
}

const char* rskuvq_SetTransStatsInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rsstsgs>(), RSKTAB_STATLISTS, "Portfolio statistics name not defined.",
                       "Error in setting portfolio stats %*s.", true, true});
}

const char* rskuvq_SetTimegridInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rsstgds>(), RSKTAB_TIMEGRIDS, "Time grid name not defined.",
                       "Error in setting time grid %*s.", true, true});
}

const char* rskuvq_SetGenTransformInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return set_object(context, inputXML, length,
                      {catalog_routine<CatalogSlot::rsstrns>(), RSKTAB_GENTRANS, "%1zAction name not defined.",
                       "%1zFailed to set Action %*s.", false, true, true});
}
