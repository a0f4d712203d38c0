// Choosing an environment: saving and ending the one in use, clearing the in-memory
// environment, opening or creating the named one with its parents and flattening its chain;
// the look-up-only open, the temporary environment TEMP___ in WORK (a real catalog) and
// rebuilding the current environment with new parents.
#include <cstring>
#include <string>

#include "catalog/access_rights.h"
#include "catalog/catalog_objects.h"
#include "catalog/engine_calls.h"
#include "catalog/environment.h"
#include "catalog/object_forms.h"
#include "catalog/variable_storage.h"
#include "common/files/names.h"
#include "common/memory/pool_memory.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/object_tables.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// A sharing scope of catalog connections (qor_catalog_share_begin) that ends on every path, a
// step ended by an exception included.
struct CatalogSharing {
    bool on;
    explicit CatalogSharing(bool share) : on(share) {
        if (on) qor_catalog_share_begin();
    }
    ~CatalogSharing() { end(); }
    void end() {
        if (on) qor_catalog_share_end();
        on = false;
    }
};

constexpr size_t kPoolSize = 16384;
constexpr int kEnvironmentWriteRight = 2;   // rsssec mode
constexpr int32_t kEnvironmentKindCode = 11;

// Appends the NUL-separated names of a text to a list.
bool add_names(qor_list* list, const char* names, int length) {
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i == length || names[i] == '\0') {
            if (i > start && slinsc(list, std::string_view(names + start, static_cast<size_t>(i - start)),
                                    QOR_SL_APPEND, "") != 0)
                return false;
            start = i + 1;
        }
    }
    return true;
}

void set_identity(RSKCON* con, RSKSEC* security) {
    std::memcpy(security->owner, con->user_name, sizeof security->owner);
    security->owner_length = con->user_name_length;
    std::memcpy(security->group, con->group_name, sizeof security->group);
    security->group_length = con->group_name_length;
    security->rights = con->default_rights;
    security->read = 1;
}

void report_chosen(RSKCON* con, double start) {
    if (!con->timing) return;
    const RSKENV* shown = con->held_environment != nullptr ? con->held_environment : con->current_environment;
    if (shown == nullptr) return;
    std::string_view directory = shown_directory(con, shown);
    xpmlog(598, 3904, static_cast<int>(name_of(shown).size()), name_of(shown).data(),
           static_cast<int>(directory.size()), directory.data(), (wttinfo(0) - start) / 1000.0);
}

}  // namespace

int clear_symbols(RSKCON* con) {
    engine_rskecmp(con);
    qor_pool* fresh = xmpoolc(kPoolSize, kPoolSize, 2);
    if (fresh == nullptr) {
        xpmlog(598, 500, static_cast<long>(kPoolSize));
        xexit(1012);
    }
    // Records and cells of the old pool go with it; nothing may point into it afterwards.
    qor_pool* old = con->environment_pool;
    con->environment_pool = fresh;
    con->current_pool = fresh;
    if (con->free_lists != nullptr) std::memset(con->free_lists, 0, sizeof *con->free_lists);
    if (con->object_tables != nullptr) std::memset(con->object_tables, 0, sizeof *con->object_tables);
    con->free_environments = nullptr;
    con->free_environment_cells = nullptr;
    con->current_environment = nullptr;
    con->held_environment = nullptr;
    con->inherit_first = con->inherit_last = nullptr;
    con->variables_head = con->variables_tail = nullptr;
    con->variables_count = 0;
    con->environment_changed = 0;
    con->variables_dirty = 0;
    con->environment_changed2 = 0;
    con->temporary_environment = 0;
    // The counterparty and mitigation containers live in the old pool too.
    con->cpty_container = nullptr;
    con->cpty_container_state = 0;
    con->mit_container = nullptr;
    con->mit_container_state = 0;
    con->cpty_load_failure[0] = con->mit_load_failure[0] = 0;
    // So do the methods and the free list of their records: a rebuild still pending from the
    // environment left must not reach them through the new one.
    con->methods_first = con->methods_last = nullptr;
    con->methods_count = 0;
    con->free_methods = nullptr;
    if (old != nullptr) xmpoold(old);
    int rc = engine_rskaltb(con, 6);
    engine_fill_currency_table(con);
    engine_rskgtyi(con);
    return rc == 0 ? 0 : 1;
}

int rssenvl(RSKCON* con, const char* name, int name_length, const char* description, int description_length,
            const char* set_names, int set_length, const char* add_names_text, int add_length, uint32_t parent_list,
            int create, const char* outpath, int outpath_length) {
    ensure_list_workspace(con);
    double start = con->timing ? wttinfo(0) : 0;
    qor_list* request = nullptr;
    bool owned = false;
    int mode = 0;
    bool save_failed = false;
    if (!con->look_up_only && !con->importing) {
        // AUTOSAVE saves the environment in use before another is chosen: a working copy, or an
        // environment changed in place (ENVCOPY off), whose containers and variables are still
        // to be written; never the temporary environment. A save that is refused or fails does
        // not stop the choice, but the choice then reports it (2), so that the step fails.
        const RSKENV* in_use = con->current_environment;
        if (option_autosave(con) && in_use != nullptr &&
            (con->held_environment != nullptr || libref_of(in_use) != "WORK")) {
            save_failed = rssenva(con) != 0;
            if (con->client_kind == 1) rssenla(con);   // a component client sees the saved one
        }
        rssenvx(con);
        RSKENV* current = con->current_environment;
        if (current != nullptr) {
            if (option_envcopy(con) && con->held_environment != nullptr)
                rssenvz(con, current->path.buffer, current->path.name.length, current->name.buffer,
                        current->name.name.length, current->outpath.buffer, current->outpath.name.length, 0, 1);
            if (clear_symbols(con) != 0) return 1;
        }
        if (parent_list != 0) {
            request = slistp(parent_list);
            mode = 2;
        } else if ((set_names != nullptr && set_length > 0) || (add_names_text != nullptr && add_length > 0)) {
            request = new_list(con);
            if (request == nullptr) return 1;
            owned = true;
            if (add_names_text != nullptr && add_length > 0) {
                add_names(request, add_names_text, add_length);
                mode = 1;
            }
            if (set_names != nullptr && set_length > 0) {
                add_names(request, set_names, set_length);
                mode = 2;
            }
        }
        con->environment_changed = 0;
        con->variables_dirty = 0;
    }
    // Opening an existing environment reads its catalogs through many routines: their input opens
    // share one connection per catalog until it is indexed. Creating one first deletes its files,
    // which no shared connection may outlive, so creating does not share.
    CatalogSharing sharing(!create);
    bool models_unread = false;
    int rc = create ? rssenvn(con, name, name_length, description, description_length, request, outpath, outpath_length)
                    : rssenvo(con, name, name_length, description, description_length, request, mode, outpath,
                              outpath_length);
    if (owned) sldel(request, 0);
    // The files a NEW= made, so that a NEW= that then fails leaves none of them behind.
    std::string made_directory, made_name;
    if (create && rc == 0 && !con->look_up_only) {
        const RSKENV* made = con->held_environment != nullptr ? con->held_environment : con->current_environment;
        if (made != nullptr) {
            made_directory.assign(made->path.buffer, static_cast<size_t>(made->path.name.length));
            made_name.assign(made->name.buffer, static_cast<size_t>(made->name.name.length));
        }
    }
    if (rc == 0) {
        uint32_t changed = con->environment_changed;
        uint8_t changed2 = con->environment_changed2;
        const uint8_t dirty = con->variables_dirty;   // system variables are never stored
        xmemdef();   // from here on, only this choice's own memory failures count
        engine_rskvar1(con);
        con->environment_changed = changed;
        con->environment_changed2 = changed2;
        con->variables_dirty = dirty;
        rc = build_inherit_list(con);
        if (rc == 0) {
            // Every environment of the chain is indexed; the indexing's own failures (a damaged
            // entry) are reported by it and do not undo the choice.
            rssofli(con);
            models_unread = rss_load_containers(con) != 0;
            con->environment_changed = changed;
            con->environment_changed2 = changed2;
        }
        // Without memory for its system variables or its object index the environment is not
        // whole: the choice fails rather than leave one that lacks HOLDING or some objects.
        if (xmemdef() != 0) rc = 1;
    }
    sharing.end();
    if (rc != 0) {
        xpmlog(598, 3055, name_length, name);
        // A working copy this choice made in WORK goes with it: left behind, each failed choice
        // would take one of the copy names of the environment until none is left to open it.
        const RSKENV* copy = con->current_environment;
        if (!con->importing && !con->look_up_only && copy != nullptr && con->held_environment != nullptr &&
            libref_of(copy) == "WORK")
            rssenvz(con, copy->path.buffer, copy->path.name.length, copy->name.buffer, copy->name.name.length,
                    copy->outpath.buffer, copy->outpath.name.length, 0, 1);
        if (!con->importing) rssenvt(con);
        if (!made_name.empty())
            rssenvz(con, made_directory.data(), static_cast<int>(made_directory.size()), made_name.data(),
                    static_cast<int>(made_name.size()), nullptr, 0, 0, 0);
        con->environment_changed = 0;
        con->environment_changed2 = 0;
        con->variables_dirty = 0;
        return 1;
    }
    report_chosen(con, start);
    return models_unread || save_failed ? 2 : 0;
}

int rssenvy(RSKCON* con, const char* name, int name_length) {
    con->look_up_only = 1;
    if (RSKOPTREC* options = current_options(con)) options->envcopy = 0;
    int rc = rssenvl(con, name, name_length, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0);
    con->look_up_only = 0;
    return rc;
}

int rssenvt(RSKCON* con) {
    ensure_list_workspace(con);
    const char* work = nullptr;
    int work_length = 0;
    if (zlib2ph("WORK", &work, &work_length) != 0 || work == nullptr) {
        xpmlog(598, 3049);
        xexit(1012);
    }
    // A record left from an earlier temporary environment (or environment) goes first.
    RSKENV* current = con->current_environment;
    clear_inherit_list(con);
    if (current != nullptr) {
        con->current_environment = nullptr;
        if (current->use_count == 0) rssenvf(con, current);
    }
    if (RSKENV* old = rssenvs(con, "WORK.TEMP___", 12)) rssenvf(con, old);
    static const char kDescription[] = "Temporary environment";
    RSKENV* environment = nullptr;
    if (rssenvi(con, work, work_length, "WORK", "TEMP___", 7, kDescription, sizeof kDescription - 1, nullptr, 0,
                &environment) != 0) {
        xpmlog(598, 3049);
        xexit(1012);
    }
    set_identity(con, &environment->rights.security);
    rssenvz(con, environment->path.buffer, environment->path.name.length, "TEMP___", 7, environment->outpath.buffer,
            environment->outpath.name.length, 0, 1);
    con->current_environment = environment;
    con->held_environment = nullptr;
    uint32_t changed = con->environment_changed;
    uint8_t changed2 = con->environment_changed2;
    const uint8_t dirty = con->variables_dirty;   // system variables are never stored
    engine_rskvar1(con);
    con->environment_changed = changed;
    con->environment_changed2 = changed2;
    con->variables_dirty = dirty;
    con->temporary_environment = 1;
    engine_rskvar0(con);
    qor_list* probe = new_list(con);   // a list must be possible for the INHERIT entry
    if (probe == nullptr) xexit(1012);
    sldel(probe, 0);
    if (save_inherit_to(con, environment, environment, nullptr, nullptr, 0) != 0) xexit(1012);
    con->environment_changed = changed;
    record_catalog_state(environment);
    build_inherit_list(con);
    return 0;
}

namespace {

// Whether the output path is the environment's own directory or holds it: every save copies the
// output path into a backup beside the catalog, which would then lie inside what it copies.
bool outpath_holds_environment(const RSKENV* environment, const char* outpath, int outpath_length) {
    if (outpath_length <= 0) return false;
    char wanted[QOR_PATH_MAX];
    char home[QOR_PATH_MAX];
    int wanted_length = 0;
    int home_length = 0;
    const std::string_view directory = directory_of(environment);
    if (zfulpth(outpath, outpath_length, wanted, &wanted_length) != 0 ||
        zfulpth(directory.data(), static_cast<int>(directory.size()), home, &home_length) != 0)
        return false;
    return rss_path_under(std::string_view(home, static_cast<size_t>(home_length)),
                          std::string_view(wanted, static_cast<size_t>(wanted_length)));
}

}  // namespace

int rssenve(RSKCON* con, const char* description, int description_length, const char* outpath, int outpath_length,
            qor_list* parents) {
    if (con->current_environment == nullptr) return 1;
    // The new settings are stored in the environment's INHERIT entry: only a caller who may
    // write the environment changes them (598/3801 otherwise).
    if (rsssec(con, nullptr, kEnvironmentWriteRight, con->current_environment, "INHERIT", 7, kEnvironmentKindCode, 1) ==
        0) {
        xpmlog(598, 3801);
        return 1;
    }
    // The environment saved is the one held when the current one is its working copy.
    const RSKENV* saved = con->held_environment != nullptr ? con->held_environment : con->current_environment;
    if (outpath != nullptr && (outpath_holds_environment(saved, outpath, outpath_length) ||
                               outpath_holds_environment(con->current_environment, outpath, outpath_length))) {
        xpmlog(598, 3223, outpath_length, outpath, static_cast<int>(name_of(saved).size()), name_of(saved).data());
        return 1;
    }
    RSKENV current = *con->current_environment;
    bool has_held = con->held_environment != nullptr;
    RSKENV held = has_held ? *con->held_environment : RSKENV{};
    // What the caller leaves out (null) stays as stored: the parents and the output path are
    // read from the INHERIT entry now, before the in-memory environment goes.
    qor_list* kept_parents = nullptr;
    std::string kept_outpath;
    bool has_kept_outpath = false;
    if (parents == nullptr || outpath == nullptr) {
        qor_list* stored = new_list(con);
        if (stored == nullptr) return 1;
        const int read = read_entry_list(con->current_environment, "INHERIT", kEnvListType, stored, nullptr);
        if (read != 0 && read != static_cast<int>(QOR_C_NOT_FOUND)) {
            sldel(stored, 0);
            return 1;
        }
        qor_list* sublist = nullptr;
        if (parents == nullptr && read == 0 && slgnl(stored, "INHERIT", &sublist) == 0 && sublist != nullptr) {
            kept_parents = new_list(con);
            if (kept_parents == nullptr || slcopy(sublist, kept_parents) == 0) {
                if (kept_parents != nullptr) sldel(kept_parents, 0);
                sldel(stored, 0);
                return 1;
            }
        }
        std::string_view value;
        if (outpath == nullptr && read == 0 && slgnc(stored, "OUTPATH", &value) == 0) {
            kept_outpath.assign(value);
            has_kept_outpath = true;
        }
        sldel(stored, 0);
    }
    struct ListOwner {
        qor_list* list;
        ~ListOwner() {
            if (list != nullptr) sldel(list, 0);
        }
    } kept_parents_owner{kept_parents};
    if (parents == nullptr) parents = kept_parents;
    if (outpath == nullptr && has_kept_outpath) {
        outpath = kept_outpath.c_str();
        outpath_length = static_cast<int>(kept_outpath.size());
    }
    // The in-memory environment is made again from the catalogs: variables defined since the
    // last save are stored first (into the working copy when there is one), or they would be lost.
    if (rssvarx(con, con->current_environment) != 0) return 1;
    if (clear_symbols(con) != 0) return 1;
    auto remake = [con](const RSKENV& copy, const char* new_outpath, int new_outpath_length, RSKENV** out) {
        std::string libref(copy.libref, 8);
        const char* path = new_outpath != nullptr ? new_outpath : copy.outpath.buffer;
        const int path_length = new_outpath != nullptr ? new_outpath_length : copy.outpath.name.length;
        int rc = rssenvi(con, copy.path.buffer, copy.path.name.length, libref.c_str(), copy.name.buffer,
                         copy.name.name.length, copy.description_buffer, copy.properties.description_length,
                         path, path_length, out);
        if (rc == 0) {
            (*out)->rights = copy.rights;
            (*out)->stamp = copy.stamp;
            (*out)->stamp_recorded = copy.stamp_recorded;
        }
        return rc;
    };
    RSKENV* new_current = nullptr;
    if (remake(current, outpath, outpath_length, &new_current) != 0) return 1;
    con->current_environment = new_current;
    if (has_held) {
        RSKENV* new_held = nullptr;
        if (remake(held, outpath, outpath_length, &new_held) != 0) return 1;
        con->held_environment = new_held;
    }
    if (description != nullptr && description_length >= 0) {
        int n = description_length < kRskDescriptionLimit ? description_length : kRskDescriptionLimit;
        std::memcpy(new_current->description_buffer, description, static_cast<size_t>(n));
        new_current->properties.description_length = static_cast<int16_t>(n);
        if (has_held) {
            std::memcpy(con->held_environment->description_buffer, description, static_cast<size_t>(n));
            con->held_environment->properties.description_length = static_cast<int16_t>(n);
        }
    }
    add_inherit(con, new_current, parents);
    const RSKENV* content = has_held ? con->held_environment : new_current;
    if (save_inherit_to(con, new_current, content, parents, outpath, outpath_length) != 0) return 1;
    // As when an environment is chosen: the system variables (HOLDING, _date_ ...) come back,
    // the chain is flattened and indexed, and the stored counterparty models are read again.
    uint32_t changed = con->environment_changed;
    const uint8_t changed2 = con->environment_changed2;
    const uint8_t dirty = con->variables_dirty;   // system variables are never stored
    xmemdef();   // only the rebuild's own memory failures count below
    engine_rskvar1(con);
    con->variables_dirty = dirty;
    if (build_inherit_list(con) != 0) return 1;
    int rc = rssofli(con);
    rss_load_containers(con);
    con->environment_changed = changed;
    con->environment_changed2 = changed2;
    if (xmemdef() != 0) rc = 1;   // without its system variables or its whole index
    return rc == 0 ? 0 : 1;
}
