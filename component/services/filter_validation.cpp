// ValidateFilterInfo: whether a stored position filter's condition still holds against the
// environment in use (its variables defined, its expression well formed).
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"

namespace {

constexpr int kReadRight = 4;

}  // namespace

const char* rskuvq_ValidateFilterInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        const std::string name(svc_text(c->result, "NAME"));
        // Nothing of the request is answered: the reply carries the status only.
        slclear(c->result);
        if (name.empty()) {
            svc_fail(c, "%1zError in input.");
            return nullptr;
        }
        const RSKNAMEREC key = svc_name_record(name);
        RSKCATOBJ* object = engine_routine<EngineSlot::rskwhr>()(con, &key);
        const auto* filter =
            object ? static_cast<const RSKFILTER*>(catalog_routine<CatalogSlot::rssofiq>()(con, object, kReadRight))
                   : nullptr;
        if (!filter) {
            svc_fail(c, "%1zInvalid position filter name.");
            return nullptr;
        }
        if (engine_routine<EngineSlot::rskwhrv>()(con, filter) != 0)
            svc_fail(c, "%1zError in setting position filter %*s.", static_cast<int>(name.size()), name.data());
        return nullptr;
    });
}
