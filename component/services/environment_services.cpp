// Environment services: open, create, save, describe and delete environments, the changed flag,
// the environment's options and whether an environment may be written.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "component/services/engine_access.h"
#include "component/services/environment_description.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/engine_table.h"

namespace {

std::string text_of(const char* argument) { return argument ? std::string(argument) : std::string(); }

int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// Opens (create 0) or creates and opens (create 1) an environment; the parents are the
// character items of `inherit` (may be null).
int choose_environment(RSKCON* con, std::string_view name, std::string_view description, qor_list* inherit,
                       std::string_view outpath, int create) {
    auto choose = catalog_routine<CatalogSlot::rssenvl>();
    const int rc = choose(con, name.data(), length_of(name), description.empty() ? nullptr : description.data(),
                          length_of(description), nullptr, 0, nullptr, 0, inherit ? slid(inherit) : 0, create,
                          outpath.empty() ? nullptr : outpath.data(), length_of(outpath));
    // 2: chosen, with a stored counterparty model that could not be read (logged): in use.
    return rc == 2 ? 0 : rc;
}

// One node of the inheritance tree: TEXT (the name padded to 8, " in ", the path) and CHILDREN,
// a node for each parent. Parents of parents are followed to the list depth limit at most.
bool add_inherit_node(RSKSVCCTX* c, qor_list* into, const RSKENV* environment, int depth) {
    qor_list* node = svc_new_list(c);
    qor_list* children = svc_new_list(c);
    if (!node || !children || depth > QOR_SL_DEPTH_MAX / 2) return false;
    std::string text(svc_name(environment->name));
    if (text.size() < 8) text.resize(8, ' ');
    text += " in ";
    text += svc_name(environment->path);
    if (slinsc(node, text, QOR_SL_APPEND, "TEXT") != 0) return false;
    for (const RSKENVCELL* cell = environment->parents_head; cell; cell = cell->next)
        if (cell->environment && !add_inherit_node(c, children, cell->environment, depth + 1)) return false;
    return slinsl(node, slid(children), QOR_SL_APPEND, "CHILDREN") == 0 &&
           slinsl(into, slid(node), QOR_SL_APPEND, "") == 0;
}

}  // namespace

// The description of the environment in use (GetEnvInfo).
bool describe_environment(RSKSVCCTX* c, qor_list* out) {
    RSKCON* con = c->control;
    RSKENV* described = svc_described_environment(con);
    RSKENV* current = con->current_environment;
    if (!described || !current) return false;
    std::string libref(described->libref, 8);
    while (!libref.empty() && (libref.back() == ' ' || libref.back() == '\0')) libref.pop_back();
    // The context's number in the process, in the twenty digits clients have always read here.
    char context_number[32];
    std::snprintf(context_number, sizeof context_number, "%020llu", static_cast<unsigned long long>(c->instance));
    bool ok = slinsc(out, svc_name(described->name), QOR_SL_APPEND, "NAME") == 0 &&
              slinsc(out, std::string_view(described->description_buffer,
                                           static_cast<size_t>(described->properties.description_length > 0
                                                                   ? described->properties.description_length
                                                                   : 0)),
                     QOR_SL_APPEND, "DESC") == 0 &&
              slinsc(out, svc_name(described->path), QOR_SL_APPEND, "PATH") == 0 &&
              slinsc(out, libref, QOR_SL_APPEND, "LIBNAME") == 0 &&
              slinsc(out, svc_name(described->outpath), QOR_SL_APPEND, "OUTPATH") == 0 &&
              slinsc(out, context_number, QOR_SL_APPEND, "RISKCONTEXT") == 0 &&
              slinsc(out, svc_name(current->name), QOR_SL_APPEND, "TEMPNAME") == 0 &&
              slinsc(out, svc_name(current->path), QOR_SL_APPEND, "TEMPPATH") == 0 &&
              slinsc(out, svc_name(current->outpath), QOR_SL_APPEND, "TEMPOUTPATH") == 0;
    if (!ok) return false;
    // The parents as stored: the INHERIT sublist of the environment's INHERIT entry.
    qor_list* stored = nullptr;
    qor_list* inherit = nullptr;
    catalog_routine<CatalogSlot::rsseopg>()(con, current, "INHERIT", &stored);
    if (stored) {
        c->call_lists.push_back(slid(stored));
        slgnl(stored, "INHERIT", &inherit);
    }
    if (!inherit) {
        inherit = svc_new_list(c);
        if (!inherit) return false;
    }
    qor_list* complete = svc_new_list(c);
    if (!complete || slinsl(out, slid(inherit), QOR_SL_APPEND, "INHERIT") != 0) return false;
    for (const RSKENVCELL* cell = current->parents_head; cell; cell = cell->next)
        if (cell->environment && !add_inherit_node(c, complete, cell->environment, 0)) return false;
    if (slinsl(out, slid(complete), QOR_SL_APPEND, "COMPLETE") != 0) return false;
    return catalog_routine<CatalogSlot::rssseca>()(con, &current->rights, current, "INHERIT", 7, 11, 2, slid(out)) == 0;
}

namespace {

// The names of an environment's parents, theirs first, then its own name.
bool add_environment_names(qor_list* out, const RSKENV* environment, std::string_view own_name, int depth) {
    if (depth > QOR_SL_DEPTH_MAX) return false;
    for (const RSKENVCELL* cell = environment->parents_head; cell; cell = cell->next)
        if (cell->environment &&
            !add_environment_names(out, cell->environment, svc_name(cell->environment->name), depth + 1))
            return false;
    return slinsc(out, own_name, QOR_SL_APPEND, "") == 0;
}

}  // namespace

const char* rskuvq_openEnvironment(RSKSVCCTX* context, const char* EnvironmentName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const std::string name = text_of(EnvironmentName);
        if (choose_environment(c->control, name, {}, nullptr, {}, 0) != 0)
            svc_fail(c, "%1zFailed to open the environment %*s.", length_of(name), name.data());
        return nullptr;
    });
}

const char* rskuvq_NewEnvironment(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        const std::string name(svc_text(c->result, "NAME"));
        if (name.empty()) {
            svc_fail(c, "%1zNo environment is given.");
            return nullptr;
        }
        const std::string description(svc_text(c->result, "DESC"));
        const std::string outpath(svc_text(c->result, "OUTPATH"));
        qor_list* inherit = nullptr;
        slgnl(c->result, "INHERIT", &inherit);
        if (choose_environment(c->control, name, description, inherit, outpath, 1) != 0)
            svc_fail(c, "%1zFail to open the new environment %*s.", length_of(name), name.data());
        return nullptr;
    });
}

const char* rskuvq_saveEnvironmentAs(RSKSVCCTX* context, const char* EnvironmentName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = text_of(EnvironmentName);
        if (name.empty()) {
            if (catalog_routine<CatalogSlot::rssenva>()(con) != 0) svc_fail_with_reason(c, "%1zFail to save the environment.");
        } else if (catalog_routine<CatalogSlot::rssensa>()(con, name.data(), length_of(name), nullptr, 0) != 0) {
            svc_fail_with_reason(c, "%1zFail to save the environment as %*s.", length_of(name), name.data());
        }
        catalog_routine<CatalogSlot::rssenla>()(con);
        return nullptr;
    });
}

const char* rskuvq_getEnvInfo(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out || !describe_environment(c, out)) {
            svc_fail(c, "%1zFailed to get information of the current environment.");
            return nullptr;
        }
        return out;
    });
}

const char* rskuvq_GetEnvNameList(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        // The parents are those of the environment in use; the last name is the one the client
        // opened, not that of the working copy the engine may hold it in.
        qor_list* out = svc_new_list(c);
        const RSKENV* current = c->control->current_environment;
        // A session starts with no environment: each connection is a session of its own, so a
        // client that asks first is told what to call before, not only that the call failed.
        if (!current) {
            svc_fail(c, "%1zFail to retrieve name list for the environment: no environment is open in this session; "
                        "call OpenEnvironment first, in the same connection.");
            return nullptr;
        }
        const RSKENV* opened = svc_described_environment(c->control);
        if (!out || !add_environment_names(out, current, svc_name(opened->name), 0)) {
            svc_fail(c, "%1zFail to retrieve name list for the environment.");
            return nullptr;
        }
        return out;
    });
}

const char* rskuvq_IsCurrentEnvChanged(RSKSVCCTX* context, const char* byOthersFlag, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const char flag = byOthersFlag ? byOthersFlag[0] : 0;
        const int changed = catalog_routine<CatalogSlot::rssench>()(c->control, flag == 'B' || flag == 'b' ? 1 : 0);
        qor_list* out = svc_new_list(c);
        if (!out || slinsd(out, changed ? 1 : 0, QOR_SL_APPEND, "") != 0) return nullptr;
        svc_note(c, changed ? "Environment changed." : "Environment not changed.");
        return out;
    });
}

const char* rskuvq_DeleteEnvironment(RSKSVCCTX* context, const char* envName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        const std::string name = text_of(envName);
        if (catalog_routine<CatalogSlot::rssenvc>()(c->control, name.data(), length_of(name)) != 0)
            svc_fail(c, "%1zFail to delete environment %*s.", length_of(name), name.data());
        catalog_routine<CatalogSlot::rssenla>()(c->control);
        return nullptr;
    });
}

const char* rskuvq_SetFlagChanged(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        c->control->environment_changed = 1;
        return nullptr;
    });
}

const char* rskuvq_GetEnvOptions(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const RSKOPTREC* options = con->environment_options ? con->environment_options
                                   : con->options          ? &con->options->current
                                                           : nullptr;
        qor_list* out = svc_new_list(c);
        if (!out || !options || catalog_routine<CatalogSlot::rssoptg>()(con, slid(out), options) != 0) {
            svc_fail(c, "%1zError encounter in creating the environment option list.");
            return nullptr;
        }
        return out;
    });
}

// The options are stored in the environment's catalog; a refused store (no write right) is a
// failure of the call, and the options in use go back to what they were.
const char* rskuvq_SetEnvOptions(RSKSVCCTX* context, const char* returnedXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, returnedXML)) return nullptr;
        RSKCON* con = c->control;
        RSKOPTREC* options = con->environment_options;
        if (!options) {
            svc_fail(c, "%1zCannot store the environment options.");
            return nullptr;
        }
        const RSKOPTREC before = *options;
        catalog_routine<CatalogSlot::rssopts>()(con, slid(c->result), options);
        if (catalog_routine<CatalogSlot::rssopta>()(con) != 0) {
            *options = before;
            svc_fail(c, "%1zCannot store the environment options.");
            return nullptr;
        }
        return c->result;
    });
}

namespace {

// The open environment (the one in use or one it inherits from) a client names by its name or
// its location ("data/scratch/desk"); null when none of them is so named.
const RSKENV* named_environment(const RSKENV* environment, std::string_view name, int depth) {
    if (!environment || depth > QOR_SL_DEPTH_MAX) return nullptr;
    const size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view own = svc_name(environment->name);
    bool same = own.size() == last.size();
    for (size_t i = 0; same && i < own.size(); ++i)
        same = std::tolower(static_cast<unsigned char>(own[i])) == std::tolower(static_cast<unsigned char>(last[i]));
    if (same) return environment;
    for (const RSKENVCELL* cell = environment->parents_head; cell; cell = cell->next)
        if (const RSKENV* found = named_environment(cell->environment, name, depth + 1)) return found;
    return nullptr;
}

}  // namespace

// The environment named (the one in use when no name is given) is writable when the caller has
// the write right on it and its directory may be written.
const char* rskuvq_CheckEnvWriteStatus(RSKSVCCTX* context, const char* envName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        RSKENV* in_use = svc_described_environment(con);
        const std::string given = text_of(envName);
        const RSKENV* environment = given.empty() ? in_use : named_environment(in_use, given, 0);
        if (!environment && in_use != con->current_environment)
            environment = named_environment(con->current_environment, given, 0);
        const std::string shown = given.empty() && in_use ? std::string(svc_name(in_use->name)) : given;
        if (!environment) {
            svc_fail(c, "%1zThe write status of environment %*s is not known: it is not open.", length_of(shown),
                     shown.data());
            return nullptr;
        }
        auto* target = const_cast<RSKENV*>(environment);
        const std::string directory(svc_name(environment->path));
        const bool may_write = catalog_routine<CatalogSlot::rsssec>()(con, &target->rights, 2, target, "INHERIT", 7,
                                                                       11, 1) != 0 &&
                               ::access(directory.c_str(), W_OK) == 0;
        if (!may_write) svc_fail(c, "%1zEnvironment %*s is not writable.", length_of(shown), shown.data());
        return nullptr;
    });
}
