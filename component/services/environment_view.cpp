// ViewEnvInfo: describes an environment as GetEnvInfo would, without making it the one in use, to
// a caller who may read it.
// The environment is read into a record of its own, made current only while it is described;
// the environment in use, the real one behind a working copy, the flattened chain and the
// environment records the engine already held are as they were afterwards, whatever the outcome.
#include <set>
#include <string>

#include "common/files/names.h"
#include "component/services/engine_access.h"
#include "component/services/environment_description.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"

namespace {

constexpr int kReadRight = 4;
constexpr int kObjectScope = 2;        // the record given: the environment's own rights
constexpr int32_t kEnvironmentKind = 11;

// The environment records reachable from an environment through its parents.
void collect_environments(RSKENV* environment, std::set<RSKENV*>* into, int depth) {
    if (!environment || depth > QOR_SL_DEPTH_MAX || !into->insert(environment).second) return;
    for (RSKENVCELL* cell = environment->parents_head; cell; cell = cell->next)
        collect_environments(cell->environment, into, depth + 1);
}

// Puts the control structure back as it was before the view and frees the viewed environment
// with the parents that were read for it alone, on every way out (an engine exit included).
class ViewScope {
public:
    explicit ViewScope(RSKCON* con)
        : con_(con), current_(con->current_environment), held_(con->held_environment),
          no_registration_(con->no_registration), changed_(con->environment_changed),
          changed2_(con->environment_changed2) {
        collect_environments(current_, &known_, 0);
        collect_environments(held_, &known_, 0);
        for (RSKENVCELL* cell = con->inherit_first; cell; cell = cell->next) collect_environments(cell->environment, &known_, 0);
        // Nothing read for the view is entered in the engine's table of environments.
        con->no_registration = 1;
    }
    ViewScope(const ViewScope&) = delete;
    ViewScope& operator=(const ViewScope&) = delete;
    ~ViewScope() {
        con_->current_environment = current_;
        con_->held_environment = held_;
        con_->no_registration = no_registration_;
        // The flattened chain is that of the environment in use again.
        if (current_) catalog_routine<CatalogSlot::rssenvv>()(con_, nullptr);
        if (viewed_) {
            // Records the engine held before stay: one more use keeps each from being freed
            // with the viewed environment, which only ends its own use of them.
            for (RSKENV* environment : known_) ++environment->use_count;
            catalog_routine<CatalogSlot::rssenvf>()(con_, viewed_);
            for (RSKENV* environment : known_) --environment->use_count;
        }
        con_->environment_changed = changed_;
        con_->environment_changed2 = changed2_;
    }
    void view(RSKENV* viewed) {
        viewed_ = viewed;
        con_->current_environment = viewed;
        con_->held_environment = nullptr;
    }

private:
    RSKCON* con_;
    RSKENV* current_;
    RSKENV* held_;
    uint8_t no_registration_;
    uint32_t changed_;
    uint8_t changed2_;
    std::set<RSKENV*> known_;
    RSKENV* viewed_ = nullptr;
};

}  // namespace

const char* rskuvq_ViewEnvInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        std::string name(svc_text(c->result, "NAME"));
        if (name.empty()) {
            const RSKENV* described = svc_described_environment(con);
            if (!described) {
                c->status = 1;   // nothing to view, and nothing to say
                return nullptr;
            }
            name = std::string(svc_name(described->name));
        }
        std::string path(svc_text(c->result, "PATH"));
        if (path.empty()) path = ".";
        char libref[9] = {};
        char directory[QOR_PATH_MAX] = {};
        int directory_length = 0;
        int fresh = 0;
        if (zlibnam(path.data(), static_cast<int>(path.size()), libref, directory, &directory_length, &fresh, nullptr) !=
            0) {
            svc_fail(c, "%1zError in allocating a libname to the directory path %*s.", static_cast<int>(path.size()),
                     path.data());
            return nullptr;
        }
        if (fresh) engine_routine<EngineSlot::rskpths>()(con, libref);   // de-assigned when the engine ends
        const std::string description(svc_text(c->result, "DESC"));
        const std::string outpath(svc_text(c->result, "OUTPATH"));
        qor_list* parents = nullptr;
        qor_list* given_parents = nullptr;
        if (slgnl(c->result, "INHERIT", &given_parents) == 0 && given_parents) {
            parents = svc_new_list(c);
            if (!parents || slcopy(given_parents, parents) == 0) {
                svc_fail(c, "%1zError: fail to view the current environment");
                return nullptr;
            }
        }
        ViewScope scope(con);
        RSKENV* viewed = nullptr;
        // The environment's directory as the library stands for it (a full path).
        if (directory_length > 0) path.assign(directory, static_cast<size_t>(directory_length));
        if (catalog_routine<CatalogSlot::rssenvi>()(con, path.data(), static_cast<int>(path.size()), libref, name.data(),
                                                    static_cast<int>(name.size()), description.data(),
                                                    static_cast<int>(description.size()), outpath.data(),
                                                    static_cast<int>(outpath.size()), &viewed) != 0 ||
            !viewed) {
            svc_fail(c, "%1zError: fail to view the current environment");
            return nullptr;
        }
        scope.view(viewed);
        // Describing an environment reads it: only a caller who may read it, as opening it needs.
        if (catalog_routine<CatalogSlot::rsssec>()(con, &viewed->rights, kReadRight, viewed, "INHERIT", 7,
                                                   kEnvironmentKind, kObjectScope) == 0) {
            svc_fail(c, "%1zThe environment %*s may not be read.", static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        const std::string catalog(svc_name(viewed->catalog_file));
        slclear(c->result);
        qor_list* out = svc_new_list(c);
        if (catalog.empty() || zfexist(catalog.data(), static_cast<int>(catalog.size())) != 0 ||
            catalog_routine<CatalogSlot::rssenvv>()(con, parents) != 0 || !out || !describe_environment(c, out)) {
            svc_fail(c, "%1zError: fail to view the current environment");
            return nullptr;
        }
        return out;
    });
}
