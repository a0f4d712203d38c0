// Search path services: the paths of the engine as a list, and replacing them. A replacement is
// all or nothing: when any path cannot be added, the old paths are put back with their library
// references and nothing is saved to the profile.
#include <string>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/settings_records.h"

namespace {

// A path with its library reference, kept so that a failed replacement can restore both.
struct SavedPath {
    std::string path;
    std::string libref;
};

std::vector<SavedPath> current_paths(const RSKCON* con) {
    std::vector<SavedPath> paths;
    for (const RSKPATHENTRY* entry = con->search_path_head; entry; entry = entry->next)
        paths.push_back({std::string(svc_name(entry->path)), std::string(entry->libref, 8)});
    return paths;
}

// Calls rskpthf, then adds each saved path back in its original order with the library reference
// it had.
void put_back(RSKCON* con, const std::vector<SavedPath>& paths) {
    engine_routine<EngineSlot::rskpthf>()(con);
    for (const SavedPath& p : paths)
        engine_routine<EngineSlot::rskpthd>()(con, p.path.data(), static_cast<int>(p.path.size()), 1, p.libref.c_str());
}

}  // namespace

const char* rskuvq_GetSearchPaths(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        // A failed insert fails the whole answer, so a partial list is never replied.
        for (const SavedPath& p : current_paths(c->control))
            if (slinsc(out, p.path, QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "ERROR in retrieving the search paths.");
                return nullptr;
            }
        return out;
    });
}

const char* rskuvq_SetSearchPaths(RSKSVCCTX* context, const char* returnedXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, returnedXML)) return nullptr;
        RSKCON* con = c->control;
        const int count = slcnt(c->result);
        // An empty request is refused before the current paths are touched.
        if (count == 0) {
            svc_fail(c, "%1zAt least one search path must be specified.");
            return nullptr;
        }
        // The snapshot is taken before rskpthf runs, so that put_back can restore it.
        const std::vector<SavedPath> before = current_paths(con);
        engine_routine<EngineSlot::rskpthf>()(con);
        bool added = true;
        // Items are numbered from 1; the loop stops at the first failure, and an empty item counts
        // as one. New paths get no library reference.
        for (int at = 1; at <= count && added; ++at) {
            std::string_view path;
            added = slitmc(c->result, at, &path) == 0 && !path.empty() &&
                    engine_routine<EngineSlot::rskpthd>()(con, path.data(), static_cast<int>(path.size()), 1,
                                                          nullptr) == 0;
        }
        if (!added) {
            put_back(con, before);
            svc_fail(c, "ERROR in adding search paths.");
            return nullptr;
        }
        // Saving happens only after every path was added; if saving fails, the new paths stay in
        // place.
        if (catalog_routine<CatalogSlot::rsspths>()(con) != 0) {
            svc_fail(c, "ERROR in saving the search paths.");
            return nullptr;
        }
        // Reads the environment-name table again so that it follows the new paths.
        catalog_routine<CatalogSlot::rssenla>()(con);
        // Success carries no list, only the status and message.
        return nullptr;
    });
}
