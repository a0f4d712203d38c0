// The counterparty and mitigation containers of a chosen environment's tree: each is loaded from
// every environment of the chain that stores one, ancestors first, so the current one's is kept;
// and each container in memory is stored in the environment a save writes from.
#include <cstring>
#include <vector>

#include "catalog/catalog_lists.h"
#include "catalog/catalog_objects.h"
#include "catalog/environment.h"
#include "catalog/object_frame.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/counterparty_records.h"
#include "engine/tables/engine_table.h"
#include "host/catalog.h"
#include "host/lists.h"
#include "host/print.h"

namespace {

constexpr int kReadRight = 4;

struct ContainerKind {
    const char* entry;      // the entry's name in the catalog
    const char* type;       // its member type
    bool counterparty;
};
constexpr ContainerKind kContainers[] = {{"RSKCPTYCON", "RISK26", true}, {"RSKMITIGATIONCON", "RISK27", false}};

// Whether the environment's catalog holds the entry (most environments hold none). Only its
// presence is asked: the document, which grows with every type of the model, is read once, by
// the load, which reports an entry that cannot be read.
bool stores(RSKCON*, const RSKENV* environment, const ContainerKind& kind) {
    qor_catalog* catalog = nullptr;
    if (xlopen(libref_of(environment), name_of(environment), QOR_CO_INPUT, &catalog) != 0) return false;
    const bool found = xlmfind(catalog, kind.entry, kind.type) == 0;
    xlclose(catalog, 0);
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

// The environment whose entry the chain would load: `into` when it stores one, else the first
// environment of the chain that does; null when none does.
const RSKENV* loaded_from(RSKCON* con, const RSKENV* into, const ContainerKind& kind) {
    if (stores(con, into, kind)) return into;
    for (RSKENVCELL* cell = con->inherit_first; cell != nullptr; cell = cell->next)
        if (cell->environment != nullptr && cell->environment != into && stores(con, cell->environment, kind))
            return cell->environment;
    return nullptr;
}

// Whether reopening would load the document the container gives now. A save that has nothing
// new to write then leaves the catalog as it is: a process which only opened the environment
// and ran does not write it back (and race other processes' saves), nor copy an inherited
// container into the environment, where it would hide later changes of the ancestor's.
bool stored_as_is(RSKCON* con, const RSKENV* into, void* container, const RSKCATOBJ* descriptor,
                  const ContainerKind& kind) {
    const RSKENV* from = loaded_from(con, into, kind);
    if (from == nullptr) return false;
    RSSWRITER writer = rss_writer_of(descriptor->kind);
    RSKLISTWS* workspace = rss_list_workspace(con);
    if (writer == nullptr || workspace == nullptr) return false;
    const qor_list_id stored = rss_new_list(workspace, "SAVE_OBJECT");
    const qor_list_id fresh = rss_new_list(workspace, "SAVE_OBJECT");
    bool same = false;
    if (stored != 0 && fresh != 0 && read_entry_list(from, kind.entry, kind.type, slistp(stored), nullptr) == 0 &&
        writer(con, container, fresh, workspace, 0, 0) == 0) {
        RSOCHAR a{}, b{};
        same = rsogetc(stored, "VALUE", -1, &a) == 0 && rsogetc(fresh, "VALUE", -1, &b) == 0 &&
               a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, a.length) == 0);
    }
    rss_free_list(stored);
    rss_free_list(fresh);
    return same;
}

// Stores one container in the environment `into`, under the descriptor it keeps, unless `into`
// holds it as it is. 0, or 1 after 670/1090 naming the model.
int store_one(RSKCON* con, RSKENV* into, void* container, RSKCATOBJ** descriptor, const ContainerKind& kind) {
    if (*descriptor == nullptr)
        *descriptor = kind.counterparty ? engine_routine<EngineSlot::new_cpty_catdesc>()(con->current_pool)
                                        : engine_routine<EngineSlot::new_mit_catdesc>()(con->current_pool);
    if (*descriptor != nullptr && stored_as_is(con, into, container, *descriptor, kind)) return 0;
    int rc = 1;
    if (*descriptor != nullptr) {
        (*descriptor)->object = container;
        (*descriptor)->environment = into;
        rc = rssofis(con, *descriptor, 0) != 0 ? 1 : 0;
    }
    if (rc != 0) {
        const char* word = kind.counterparty ? "counterparty" : "mitigation";
        xpmlog(670, 1090, static_cast<int>(std::strlen(word)), word, 6, "models");
    }
    return rc;
}

}  // namespace

int rss_store_containers(RSKCON* con, RSKENV* into) {
    if (con == nullptr || into == nullptr || con->current_pool == nullptr ||
        engine_routine<EngineSlot::new_cpty_catdesc>() == nullptr ||
        engine_routine<EngineSlot::new_mit_catdesc>() == nullptr)
        return 0;
    int rc = 0;
    if (con->cpty_container_state == RSKCON_CONTAINER_LOADED && con->cpty_container != nullptr &&
        store_one(con, into, con->cpty_container, &con->cpty_container->catalog, kContainers[0]) != 0)
        rc = 1;
    if (con->mit_container_state == RSKCON_CONTAINER_LOADED && con->mit_container != nullptr &&
        store_one(con, into, con->mit_container, &con->mit_container->catalog, kContainers[1]) != 0)
        rc = 1;
    return rc;
}

bool rss_containers_to_store(RSKCON* con, RSKENV* into) {
    if (con == nullptr || into == nullptr || con->current_pool == nullptr ||
        engine_routine<EngineSlot::new_cpty_catdesc>() == nullptr ||
        engine_routine<EngineSlot::new_mit_catdesc>() == nullptr)
        return false;
    auto unsaved = [&](void* container, RSKCATOBJ** descriptor, const ContainerKind& kind) {
        if (*descriptor == nullptr)
            *descriptor = kind.counterparty ? engine_routine<EngineSlot::new_cpty_catdesc>()(con->current_pool)
                                            : engine_routine<EngineSlot::new_mit_catdesc>()(con->current_pool);
        return *descriptor == nullptr || !stored_as_is(con, into, container, *descriptor, kind);
    };
    return (con->cpty_container_state == RSKCON_CONTAINER_LOADED && con->cpty_container != nullptr &&
            unsaved(con->cpty_container, &con->cpty_container->catalog, kContainers[0])) ||
           (con->mit_container_state == RSKCON_CONTAINER_LOADED && con->mit_container != nullptr &&
            unsaved(con->mit_container, &con->mit_container->catalog, kContainers[1]));
}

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
