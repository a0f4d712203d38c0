// Catalog entries by name (GetCatalogEntryInfo, GetModelInfo): the entry's list, read only when the
// caller may read the environment whose catalog holds it and, for an object of the environment, the
// object itself, as loading it would require. The stored rights (SECURITIES, scrambled names) are
// left out of the reply.
#include <cctype>
#include <string>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "host/catalog.h"
#include "host/files.h"
#include "host/print.h"

namespace {

constexpr int kReadRight = 4;
constexpr int kEnvironmentScope = 1;
constexpr int kObjectScope = 2;
constexpr int kEnvironmentKind = 11;
constexpr int32_t kLastObjectKind = 40;

// The catalog object kind whose member type is `type` (upper case), or 0 for an entry that is
// no object of an environment (a list the environment keeps for itself, say).
int32_t kind_of_type(const std::string& type) {
    const auto type_of = catalog_routine<CatalogSlot::rssobex>();
    for (int32_t kind = 1; type_of && kind <= kLastObjectKind; ++kind) {
        if (kind == kEnvironmentKind) continue;
        char stored[9] = {};
        if (type_of(kind, stored) != 0) continue;
        std::string text(stored, 8);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
        if (text == type) return kind;
    }
    return 0;
}

std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> levels_of(const std::string& name) {
    std::vector<std::string> levels;
    size_t at = 0;
    while (true) {
        const size_t dot = name.find('.', at);
        levels.push_back(trimmed(std::string_view(name).substr(at, dot == std::string::npos ? std::string::npos : dot - at)));
        if (dot == std::string::npos) return levels;
        at = dot + 1;
    }
}

// 1 when the catalog is an environment's (it has the environment's INHERIT entry) and the caller
// may not read that environment, or may not read the object the entry stores (its own rights,
// read from the entry); 0 otherwise. The environment is read aside, never made current.
int refused_by_environment(RSKCON* con, const std::string& libref, const std::string& catalog,
                           const std::string& entry, const std::string& entry_type) {
    qor_list* probe = nullptr;
    if (slnewl(&probe, nullptr, 84) == 0) return 1;
    const bool environment_catalog = slfile(probe, libref + "." + catalog + ".INHERIT", 'R', "ZUDO12") == 0;
    sldel(probe, 1);
    if (!environment_catalog) return 0;
    qor_library_info library{};
    if (xhlinf2(libref.c_str(), &library) != 0) return 1;
    std::string padded = libref;
    padded.resize(8, ' ');
    const uint8_t registration = con->no_registration;
    con->no_registration = 1;
    RSKENV* environment = nullptr;
    const int rc = catalog_routine<CatalogSlot::rssenvi>()(con, library.path, library.path_length, padded.c_str(),
                                                           catalog.data(), static_cast<int>(catalog.size()), nullptr,
                                                           0, nullptr, 0, &environment);
    con->no_registration = registration;
    if (rc != 0 || !environment) return 1;
    const auto check = catalog_routine<CatalogSlot::rsssec>();
    int allowed = check(con, &environment->rights, kReadRight, environment, "INHERIT", 7, kEnvironmentKind,
                        kEnvironmentScope);
    const int32_t kind = kind_of_type(entry_type);
    if (allowed && kind != 0) {
        RSKRIGHTS object{};   // not read yet: the check reads it from the entry
        allowed = check(con, &object, kReadRight, environment, entry.data(), static_cast<int>(entry.size()), kind,
                        kObjectScope);
    }
    catalog_routine<CatalogSlot::rssenvf>()(con, environment);
    return allowed ? 0 : 1;
}

// Whether the catalog and its entry open for input, each failure said as the client knows it:
// the catalog that does not open, else the entry, with the host's text of the reason logged.
bool entry_opens(RSKSVCCTX* c, const std::string& libref, const std::string& catalog, const std::string& entry,
                 const std::string& entry_type) {
    std::string padded = libref;
    padded.resize(8, ' ');
    const int catalog_length = static_cast<int>(catalog.size());
    qor_catalog* opened = nullptr;
    int rc = libref.size() > 8 ? static_cast<int>(QOR_C_BAD_REQUEST) : xlopen(libref, catalog, QOR_CO_INPUT, &opened);
    if (rc != 0) {
        svc_fail(c, "%1zUnable to open catalog %8b.%*s for input.", padded.c_str(), catalog_length, catalog.data());
        xprrlog(1, rc);
        return false;
    }
    qor_entry* held = nullptr;
    rc = xlmopen(opened, entry, entry_type, QOR_CO_INPUT, &held);
    if (rc == 0) xlmclos(held, QOR_CC_DISCARD);
    xlclose(opened, 0);
    if (rc != 0) {
        svc_fail(c, "%1zUnable to open entry %*s in catalog %8b.%*s for input.", static_cast<int>(entry.size()),
                 entry.data(), padded.c_str(), catalog_length, catalog.data());
        xprrlog(1, rc);
        return false;
    }
    return true;
}

qor_list* entry_reply(RSKSVCCTX* c, const char* name, const char* type) {
    const std::string whole = name ? name : "";
    const std::vector<std::string> levels = levels_of(whole);
    if (levels.size() < 3 || levels[0].empty() || levels[1].empty() || levels[2].empty()) {
        svc_fail(c, "%1zOpenCatalogEntry called with '%s', requires a 3-level qorname.", whole.c_str());
        return nullptr;
    }
    std::string entry_type = levels.size() > 3 ? levels[3] : trimmed(type ? type : "");
    for (char& ch : entry_type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string& libref = levels[0];
    const std::string& catalog = levels[1];
    const std::string& entry = levels[2];
    if (!entry_opens(c, libref, catalog, entry, entry_type)) return nullptr;
    if (refused_by_environment(c->control, libref, catalog, entry, entry_type) != 0) {
        svc_fail(c, "%1zThe entry %*s of catalog %*s.%*s may not be read.", static_cast<int>(entry.size()),
                 entry.data(), static_cast<int>(libref.size()), libref.data(), static_cast<int>(catalog.size()),
                 catalog.data());
        return nullptr;
    }
    qor_list* contents = svc_new_list(c);
    if (!contents) return nullptr;
    if (slfile(contents, libref + "." + catalog + "." + entry, 'R', entry_type) != 0) {
        svc_fail(c, "%1zError loading entry %*s in catalog %*s.%*s for input.", static_cast<int>(entry.size()),
                 entry.data(), static_cast<int>(libref.size()), libref.data(), static_cast<int>(catalog.size()),
                 catalog.data());
        return nullptr;
    }
    // Stored rights hold scrambled names: a client gets them readably from GetProperty.
    while (const int at = slsrchn(contents, "SECURITIES")) slditm(contents, at);
    qor_list* out = svc_new_list(c);
    if (!out || slinsl(out, slid(contents), QOR_SL_APPEND, "CATALOGENTRY") != 0) {
        svc_fail(c, "Error: cannot insert Catalog Entry into return list.");
        return nullptr;
    }
    return out;
}

}  // namespace

const char* rskuvq_GetCatalogEntryInfo(RSKSVCCTX* context, const char* name, const char* type, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) { return entry_reply(c, name, type); });
}

const char* rskuvq_GetModelInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) { return entry_reply(c, name, "MODPARMS"); });
}
