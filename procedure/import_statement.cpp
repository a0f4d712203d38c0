// IMPORT: objects and variables copied from another environment into the current one, kind by
// kind in an order that defines what an object names before the object; ALL copies everything
// the source stores.
#include "engine/tables/catalog_records.h"
#include "engine/tables/engine_options_records.h"
#include "host/print.h"
#include "procedure/housekeeping.h"
#include "procedure/operand_reading.h"
#include "procedure/slot_calls.h"
#include "procedure/zozu_dispatch.h"
#include "procedure/zozu_fields.h"

namespace zozu {

namespace {

constexpr int kFromField = 1;
constexpr int kAllBit = 2;

// The kinds after the variables and instrument types, each after the kinds its objects name, so
// that every reference an object holds finds its object already imported: data set definitions,
// then what reads them (matrices, methods, transformation sets), the definitions a project names,
// the position sources and the instrument files made from them, and the projects last. Time grids
// name nothing and come before the variables, which may be laid on them (a lag grid, an array's
// grid): the variables' tables are rebuilt as soon as they are imported.
struct ImportedKind {
    int field;
    int32_t kind;
};
constexpr ImportedKind kImportOrder[] = {
    {kObjInstData, RSKKIND_TDATA},       {kObjMarketData, RSKKIND_INPUTDS}, {kObjParameter, RSKKIND_PARMATRIX},
    {kObjMethod, RSKKIND_TRANSFORMATION}, {kObjRfTrans, RSKKIND_PRATESET},
    {kObjFilter, RSKKIND_FILTER},        {kObjStatistics, RSKKIND_TRANSTATS}, {kObjCrossClass, RSKKIND_CROSSCLASS},
    {kObjReport, RSKKIND_REPORT},        {kObjAnalysis, RSKKIND_ANALYSIS},  {kObjSources, RSKKIND_TSOURCE},
    {kObjPortfolio, RSKKIND_TFILE},      {kObjOutput, RSKKIND_OUTPUT},      {kObjProject, RSKKIND_PROJECT},
};

// Imports the objects of one kind that the field names, or every one with ALL; the largest code.
int import_kind(RSKCON* con, const statement_node* node, const ImportedKind& entry, bool all) {
    int result = 0;
    if (all) return catalog_call<CatalogSlot::rssimpo>(1, con, entry.kind, static_cast<const char*>(nullptr), 0);
    for_each_name(node, entry.field, [&](const char* name, int length) {
        if (length == 0) return;
        const int rc = catalog_call<CatalogSlot::rssimpo>(1, con, entry.kind, name, length);
        if (rc > result) result = rc;
    });
    return result;
}

}  // namespace

int import_stmt(RSKCON* con, statement_node* node) {
    int from_length = 0;
    const char* from = field_text(node, kFromField, &from_length);
    if (from == nullptr || from_length == 0) {
        xpmlog(670, 1060);
        return 1;
    }
    if (catalog_call<CatalogSlot::rssimp0>(1, con, from, from_length) != 0) {
        xpmlog(670, 1062);
        return 1;
    }
    const bool all = qor_option_bit(node, kAllBit);
    int result = 0;
    const auto keep = [&result](int rc) {
        if (rc > result) result = rc;
    };
    keep(import_kind(con, node, {kObjTimeGrid, RSKKIND_TIMEGRID}, all));
    if (all) {
        keep(catalog_call<CatalogSlot::rssimpv>(1, con, static_cast<const char*>(nullptr), 0));
    } else {
        for_each_name(node, kObjVariable, [&](const char* name, int length) {
            if (length > 0) keep(catalog_call<CatalogSlot::rssimpv>(1, con, name, length));
        });
    }
    keep(import_kind(con, node, {kObjInstrument, RSKKIND_INSTTYPE}, all));
    for (const ImportedKind& entry : kImportOrder) keep(import_kind(con, node, entry, all));
    // Models last: each is its whole entry set and residual data set, which name nothing above.
    if (all) {
        keep(catalog_call<CatalogSlot::rssimpm>(1, con, RSKKIND_MODPARMS, static_cast<const char*>(nullptr), 0));
    } else {
        for (const ImportedKind model : {ImportedKind{kObjModel, RSKKIND_MODPARMS}, ImportedKind{kObjModelSpec, RSKKIND_MODSPEC}})
            for_each_name(node, model.field, [&](const char* name, int length) {
                if (length > 0) keep(catalog_call<CatalogSlot::rssimpm>(1, con, model.kind, name, length));
            });
    }
    keep(catalog_call<CatalogSlot::rssimpx>(0, con));
    if (result == 0) {
        xpmlog(670, 1061);
        return 0;
    }
    // The statement fails, but what it did import stays imported: with AUTOSAVE on it is saved
    // now, since a failed statement keeps the save at the end of the step from running.
    xpmlog(670, 1066);
    if (con->options != nullptr && con->options->current.autosave && !con->temporary_environment) {
        xpmlog(670, 1067);
        auto save = catalog_routine<CatalogSlot::rssenva>();
        if (save == nullptr || save(con) != 0) xpmlog(670, 1018);
    }
    return result;
}

}  // namespace zozu
