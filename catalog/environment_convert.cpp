// CONVERT: a new environment made from an environment of the older release (a library assigned
// with the second library engine), entry by entry. The target's entries are written in one
// transaction, so the environment is there or not at all; its models follow, each copied whole
// in a transaction of its own.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_objects.h"
#include "catalog/environment.h"
#include "catalog/object_frame.h"
#include "engine/tables/catalog_records.h"
#include "host/catalog.h"
#include "host/lists.h"
#include "host/print.h"
#include "catalog/model_entry_set.h"

namespace {

// The engines of the older release all begin so ("V612    ").
constexpr char kOlderEnginePrefix[] = "V6";
constexpr std::string_view kEnvironmentListType = "ZUDO12";
constexpr std::string_view kInheritList = "INHERIT";
// The entry types of a model's entry set: a model is copied whole, after the other entries.
constexpr std::string_view kModelEntryTypes[] = {"MODEL", "MODPARMS", "MODSPEC", "MODOUT", "SOURCE"};
// The kinds from here to the output records are objects with a reader and a writer.
constexpr int32_t kFirstObjectKind = 8;

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// 598/3853: one entry of the source could not be read (a damaged entry) or written.
void report_entry_failed(const RSKENV* source, int32_t kind, const qor_member_info& entry) {
    char kind_text[64];
    int kind_length = kind >= 0 ? rss_kind_text(kind, kind_text) : -1;
    if (kind_length < 0) {
        kind_length = static_cast<int>(std::min(entry.type.size(), sizeof kind_text));
        std::memcpy(kind_text, entry.type.data(), static_cast<size_t>(kind_length));
    }
    xpmlog(598, 3853, kind_length, kind_text, static_cast<int>(entry.name.size()), entry.name.data(),
           static_cast<int>(name_of(source).size()), name_of(source).data());
}

// An object's entry read as a list and written again: the list layer stores it in the current
// form. A damaged entry fails to read and nothing of it reaches the target. 0, 1, or 2 when the
// entry was stored but some of an output's results could not be copied (already reported).
int rewrite_object_entry(RSKCON* con, const RSKENV* source, const RSKENV* target, int32_t kind, qor_catalog* from,
                         qor_catalog* to, const qor_member_info& entry) {
    RSKLISTWS* workspace = rss_list_workspace(con);
    const qor_list_id list = rss_new_list(workspace, "CONVERT");
    if (list == 0) return 1;
    const RSKNAMEREC member{0, static_cast<uint16_t>(entry.name.size()), const_cast<char*>(entry.name.data())};
    char type[9];
    std::memset(type, ' ', 8);
    std::memcpy(type, entry.type.data(), std::min<size_t>(entry.type.size(), 8));
    type[8] = '\0';
    RSSMEMDESC description{};
    description.length = static_cast<int16_t>(std::min(entry.description.size(), sizeof description.text));
    std::memcpy(description.text, entry.description.data(), static_cast<size_t>(description.length));
    int rc = rssoflr(workspace, from, list, &member, type, 0);
    // An entry that reads as an empty list holds no object: the older release never wrote one.
    if (rc == 0 && slcnt(slistp(list)) == 0) rc = 1;
    // A portfolio-file record brings its files, rewritten, before it is stored.
    if (rc == 0 && kind == RSKKIND_TFILE) rc = convert_portfolio_files(source, target, list);
    // An output record brings its results; a file that failed is reported and the record is
    // still stored, naming the results that came over.
    int copied = 0;
    if (rc == 0 && kind == RSKKIND_OUTPUT) copied = copy_output_directory(source, target, list);
    if (rc == 0) rc = rssoflw(workspace, to, list, &member, type, &description);
    rss_free_list(list);
    if (rc == 0 && copied != 0) return 2;
    return rc != 0 ? 1 : 0;
}

bool is_model_entry(const qor_member_info& entry) {
    for (std::string_view type : kModelEntryTypes)
        if (same_text(entry.type, type)) return true;
    return false;
}

// One model copied whole from the source's catalog (its entry set in one transaction of the
// target), then its residual data set. 0, or 1 after 598/3853 or 598/3859.
int convert_model(RSKCON* con, const RSKENV* source, const RSKENV* target, const std::string& model) {
    (void)con;
    const int length = static_cast<int>(model.size());
    if (mdledup(true, rss_env_libref(source), rss_env_catalog(source), model, rss_env_libref(target),
                rss_env_catalog(target), model) != 0) {
        char kind_text[64];
        const int kind_length = rss_kind_text(RSKKIND_MODPARMS, kind_text);
        xpmlog(598, 3853, kind_length, kind_text, length, model.data(), static_cast<int>(name_of(source).size()),
               name_of(source).data());
        return 1;
    }
    const std::string from = outres_name(rss_env_catalog(source), model);
    const std::string to = outres_name(rss_env_catalog(target), model);
    if (copyout(rss_env_libref(source), from, rss_env_libref(target), to) != 0) {
        xpmlog(598, 3859, static_cast<int>(from.size()), from.data(), length, model.data());
        return 1;
    }
    return 0;
}

// One entry of the source into the target's open transaction. 0, or 1 after 598/3853.
int convert_entry(RSKCON* con, const RSKENV* source, const RSKENV* target, qor_catalog* from, qor_catalog* to,
                  const qor_member_info& entry) {
    // The parents, stored output path and rights stay with the source: the new environment
    // starts on its own.
    if (same_text(entry.type, kEnvironmentListType) && same_text(entry.name, kInheritList)) return 0;
    char padded[9];
    std::memset(padded, ' ', 8);
    std::memcpy(padded, entry.type.data(), std::min<size_t>(entry.type.size(), 8));
    padded[8] = '\0';
    const int32_t kind = rssobfx(padded);
    const bool object = kind >= kFirstObjectKind && kind <= RSKKIND_OUTPUT && kind != RSKKIND_PACKAGE;
    int rc = 0;
    if (object)
        rc = rewrite_object_entry(con, source, target, kind, from, to, entry);
    else
        rc = xlmcopy(from, entry.name, entry.type, to, entry.name, QOR_LM_REPLACE) != 0 ? 1 : 0;
    // 2: the entry was converted, and the failure that kept part of it back already reported.
    if (rc == 2) return 1;
    if (rc != 0) report_entry_failed(source, object ? kind : -1, entry);
    return rc;
}

// Every entry of the source's catalog into the target's, in one transaction. The largest code of
// the entries; 1 with nothing written when the catalogs cannot be opened or the commit fails.
int convert_entries(RSKCON* con, const RSKENV* source, const RSKENV* target, bool* committed) {
    *committed = false;
    qor_catalog* from = nullptr;
    qor_catalog* to = nullptr;
    if (xlopen(rss_env_libref(source), rss_env_catalog(source), QOR_CO_INPUT, &from) != 0) {
        xpmlog(598, 3857, 6, "SOURCE", static_cast<int>(name_of(source).size()), name_of(source).data());
        return 1;
    }
    if (xlopen(rss_env_libref(target), rss_env_catalog(target), QOR_CO_UPDATE, &to) != 0 ||
        qor_catalog_begin(to) != 0) {
        xpmlog(598, 3857, 6, "TARGET", static_cast<int>(name_of(target).size()), name_of(target).data());
        if (to != nullptr) xlclose(to, 0);
        xlclose(from, 0);
        return 1;
    }
    std::vector<qor_member_info> entries;
    qor_member_dir* directory = nullptr;
    bool listed = false;
    if (xldopen(from, "", &directory) == 0) {
        qor_member_info info;
        int rc = 0;
        while ((rc = xldread(directory, &info)) == 0) entries.push_back(info);
        listed = rc == static_cast<int>(QOR_C_END);
        xldclos(directory);
    }
    int result = 0;
    std::vector<std::string> models;
    if (!listed) {
        xpmlog(598, 3857, 6, "SOURCE", static_cast<int>(name_of(source).size()), name_of(source).data());
        result = 1;
    }
    for (const qor_member_info& entry : entries) {
        if (is_model_entry(entry)) {
            if (std::find(models.begin(), models.end(), entry.name) == models.end()) models.push_back(entry.name);
            continue;
        }
        if (convert_entry(con, source, target, from, to, entry) != 0) result = 1;
    }
    *committed = listed && qor_catalog_commit(to) == 0;
    if (!*committed) {
        qor_catalog_rollback(to);
        if (listed) xpmlog(598, 3857, 6, "TARGET", static_cast<int>(name_of(target).size()), name_of(target).data());
        result = 1;
    }
    xlclose(to, 0);
    xlclose(from, 0);
    // Models take transactions of their own on the target, so they follow the commit.
    if (*committed)
        for (const std::string& model : models)
            if (convert_model(con, source, target, model) != 0) result = 1;
    return result;
}

}  // namespace

int rssimpc(RSKCON* con, const char* from, int from_length, const char* to, int to_length) {
    if (con == nullptr || from == nullptr || from_length <= 0 || to == nullptr || to_length <= 0) return 1;
    RSKENV* source = nullptr;
    if (rssenvu(con, from, from_length, 1, &source) != 0 || source == nullptr) {
        xpmlog(598, 3857, 6, "SOURCE", from_length, from);
        return 1;
    }
    // Only an environment of the older release is converted; the target is not even made for
    // another one, so that an environment of that name stays as it was.
    if (std::memcmp(source->engine, kOlderEnginePrefix, 2) != 0) {
        xpmlog(598, 3858, from_length, from);
        rssenvf(con, source);
        return -1;
    }
    RSKENV* target = nullptr;
    if (rssenvu(con, to, to_length, 0, &target) != 0 || target == nullptr) {
        xpmlog(598, 3857, 6, "TARGET", to_length, to);
        rssenvf(con, source);
        return 1;
    }
    bool committed = false;
    const int result = convert_entries(con, source, target, &committed);
    // A target whose catalog was not committed is removed, never left half-made.
    if (!committed)
        rssenvz(con, target->path.buffer, target->path.name.length, name_of(target).data(),
                static_cast<int>(name_of(target).size()), target->outpath.buffer, target->outpath.name.length, 0, 1);
    rssenvf(con, target);
    rssenvf(con, source);
    return result;
}
