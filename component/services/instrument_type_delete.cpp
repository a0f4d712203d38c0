// Deleting an instrument type (SetCatalogEntryInfo's action "deleteTransactionType"): its catalog
// entry goes, then the type in the engine, and the engine's types are marked for a rebuild. A
// type the environment inherits is not deleted, nor one the caller may not write.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_types_records.h"

namespace {

constexpr int32_t kInherited = 2;
constexpr int kWriteRight = 2;
constexpr int kObjectScope = 3;
constexpr const char* kInstrumentTypeMember = "ZUVU1   ";

}  // namespace

const char* rskuvq_DeleteTransactionType(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = name ? name : "";
        const int n = static_cast<int>(given.size());
        RSKINSTTYPE* type = given.empty() ? nullptr : engine_routine<EngineSlot::rskcls>()(con, given.data(), n);
        if (!type) {
            svc_fail(c, "Instrument type %*s cannot be found. Unsuccessful delete attempt.", n, given.data());
            return nullptr;
        }
        if (type->inheritance == kInherited) {
            svc_fail(c, "Instrument type %*s is inherited. Cannot delete it", n, given.data());
            return nullptr;
        }
        RSKENV* environment = type->environment ? type->environment : con->current_environment;
        const std::string_view stored = svc_name(type->name);
        const std::string_view catalog = environment ? svc_name(environment->name) : std::string_view();
        // Deleting changes the environment: the caller needs the write right on it and on the type.
        if (!environment ||
            catalog_routine<CatalogSlot::rsssec>()(con, &type->security, kWriteRight, environment, stored.data(),
                                                   static_cast<int>(stored.size()), RSKKIND_INSTTYPE, kObjectScope) == 0 ||
            catalog_routine<CatalogSlot::rssoflf>()(con, environment->libref, catalog.data(), static_cast<int>(catalog.size()),
                                                    stored.data(), static_cast<int>(stored.size()), kInstrumentTypeMember) != 0) {
            svc_fail(c, "%1zThe instrument type %*s cannot be deleted.", n, given.data());
            return nullptr;
        }
        if (engine_routine<EngineSlot::rskclsf>()(con, type) != 0) {
            svc_fail(c, "%1zThe instrument type %*s cannot be deleted.", n, given.data());
            return nullptr;
        }
        con->types_pending = 1;
        con->environment_changed = 1;
        return nullptr;
    });
}
