// The counterparty and mitigation containers of a chosen environment's tree: each is loaded from
// every environment of the chain that stores one, ancestors first, so the current one's is kept.
#include <vector>

#include "catalog/catalog_objects.h"
#include "catalog/environment.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/counterparty_records.h"
#include "engine/tables/engine_table.h"
#include "host/lists.h"

namespace {

constexpr int kReadRight = 4;

struct ContainerKind {
    const char* entry;      // the entry's name in the catalog
    const char* type;       // its member type
    bool counterparty;
};
constexpr ContainerKind kContainers[] = {{"RSKCPTYCON", "RISK26", true}, {"RSKMITIGATIONCON", "RISK27", false}};

// Whether the environment's catalog holds the entry (read quietly: most environments hold none).
bool stores(RSKCON* con, const RSKENV* environment, const ContainerKind& kind) {
    qor_list* probe = new_list(con);
    if (probe == nullptr) return false;
    const bool found = read_entry_list(environment, kind.entry, kind.type, probe, nullptr) == 0;
    sldel(probe, 0);
    return found;
}

// Loads one environment's container into the control structure; the reader reports a failure.
// 0, or 1 when the stored container could not be loaded.
int load_from(RSKCON* con, RSKENV* environment, const ContainerKind& kind) {
    RSKCATOBJ* descriptor = kind.counterparty ? engine_routine<EngineSlot::new_cpty_catdesc>()(con->current_pool)
                                              : engine_routine<EngineSlot::new_mit_catdesc>()(con->current_pool);
    if (descriptor == nullptr) return 1;
    descriptor->environment = environment;
    void* loaded = rssofiq(con, descriptor, kReadRight);
    if (loaded == nullptr) return 1;
    if (kind.counterparty) {
        con->cpty_container = static_cast<RSKCPTYCON*>(loaded);
        con->cpty_container_state = RSKCON_CONTAINER_LOADED;
        con->cpty_load_failure[0] = 0;
    } else {
        con->mit_container = static_cast<RSKMITIGATIONCON*>(loaded);
        con->mit_container_state = RSKCON_CONTAINER_LOADED;
        con->mit_load_failure[0] = 0;
    }
    return 0;
}

}  // namespace

int rss_load_containers(RSKCON* con) {
    if (con == nullptr || con->current_pool == nullptr || engine_routine<EngineSlot::new_cpty_catdesc>() == nullptr ||
        engine_routine<EngineSlot::new_mit_catdesc>() == nullptr)
        return 0;
    // The flattened chain starts with the current environment; its ancestors come after it.
    std::vector<RSKENV*> chain;
    for (RSKENVCELL* cell = con->inherit_first; cell != nullptr; cell = cell->next)
        if (cell->environment != nullptr) chain.push_back(cell->environment);
    if (chain.empty() && con->current_environment != nullptr) chain.push_back(con->current_environment);
    int rc = 0;
    for (const ContainerKind& kind : kContainers)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (stores(con, *it, kind) && load_from(con, *it, kind) != 0) rc = 1;
    return rc;
}
