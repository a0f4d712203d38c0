// Models and model specifications: look-up of their catalog headers and definition through the
// environment's catalog (a redefinition keeps the header and renews its description).
#include "engine/model/models/models.h"
#include "engine/model/names/name_records.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/object_tables.h"

namespace {

RSKSYMTAB* table_of(RSKCON* con, uint32_t kind) {
    if (con == nullptr || con->current_tables == nullptr) return nullptr;
    return &con->current_tables->tables[kind == kRskModelSpecKind ? RSKTAB_MODELSPECS : RSKTAB_MODELS];
}

// The tables hold what the catalog put there when it indexed the environment's entries: headers,
// never a record of this module.
RSKCATOBJ* header_named(RSKCON* con, uint32_t kind, const RSKNAMEREC* name) {
    RSKSYMTAB* table = table_of(con, kind);
    if (table == nullptr || name == nullptr || table->buckets == nullptr) return nullptr;
    return static_cast<RSKCATOBJ*>(rsksym(con, table, name));
}

}  // namespace

RSKCATOBJ* rskmod(RSKCON* con, const RSKNAMEREC* name) { return header_named(con, 0, name); }

RSKCATOBJ* rskmsp(RSKCON* con, const RSKNAMEREC* name) { return header_named(con, kRskModelSpecKind, name); }

int rskmodd(RSKCON* con, const char* name, int length, uint32_t kind, const RSKNAMEREC* description,
            RSKCATOBJ** out) {
    if (out != nullptr) *out = nullptr;
    if (con == nullptr || name == nullptr) return 1;
    RSKOBJNAME key{};
    if (rskname(con, &key, name, length) != 0 && key.name.length == 0) return 1;
    const int32_t catalog_kind = kind == kRskModelSpecKind ? RSKKIND_MODSPEC : RSKKIND_MODPARMS;
    RSKCATOBJ* header = nullptr;
    if (rssofid(con, &header, &key.name, description, catalog_kind) != 0 || header == nullptr) return 1;
    if (out != nullptr) *out = header;
    return 0;
}
