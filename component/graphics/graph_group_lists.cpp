// Declaring a graph's variables to its navigators and building the group lists (BYINFO,
// BYGRPINFO, BYGROUP, BYSELECT, CCSELECT) that show the navigation variables and groups.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "component/graphics/graph_engine.h"
#include "host/formats.h"
#include "host/print.h"

namespace {

constexpr int kListType = 84;

// Trims trailing blanks and NULs but only leading blanks, so "  AB \0\0" gives "AB"; text that is
// all blanks and NULs, or empty, gives an empty view.
std::string_view stripped(std::string_view text) {
    size_t end = text.find_last_not_of(" \0", std::string_view::npos, 2);
    if (end == std::string_view::npos) return {};
    size_t begin = text.find_first_not_of(' ');
    return text.substr(begin, end + 1 - begin);
}

// A navigation variable's name as the group lists show it: stripped and upper-cased.
std::string upper_name(const char* name, int length) {
    // A negative length reads no characters and an overlong one stops at kBynavNameMax, so the
    // name never runs past the navigator's name field. Upper-casing touches only ASCII a to z.
    std::string out(stripped(std::string_view(name, static_cast<size_t>(std::clamp(length, 0, kBynavNameMax)))));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A new list appended to parent under name; null when either step failed (the list is freed).
qor_list* append_sublist(qor_pool* pool, qor_list* parent, std::string_view name) {
    qor_list* list = nullptr;
    // The new list comes from the caller's pool, and on a failed insert it goes back to that same
    // pool.
    qor_list_id id = slnewl(&list, pool, kListType);
    if (id == 0 || list == nullptr) return nullptr;
    if (slinsl(parent, id, QOR_SL_APPEND, name) != 0) {
        slfree(id, 0, pool);
        return nullptr;
    }
    return list;
}

// Counts decimal digits, with 0 and negative counts giving 1; for example, 120 gives 3. mbynavb
// uses this as the width of the group names.
int digits_of(int64_t count) {
    int digits = 1;
    for (int64_t n = count; n >= 10; n /= 10) ++digits;
    return digits;
}

// The 8-character blank-padded format name of a variable (for the date-format test).
void format_name8(const qor_var_desc& desc, char out[8]) {
    std::memset(out, ' ', 8);
    // A format_length outside 0 to 8 is clamped, so "DATE" becomes "DATE    ". This is the
    // whole-entry shape that zintfmx looks up.
    std::memcpy(out, desc.format, static_cast<size_t>(std::clamp<int>(desc.format_length, 0, 8)));
}

}  // namespace

// Declares each description's variable to the navigator in role mode. It then writes back the
// navigator's spelling of NAME, a LABEL if it was blank, and a FORMAT; in the X role it adds the
// numeric-format items. The result is 1 when any description was deleted, 0 when none was, or the
// first failure code.
int mbynavvd(qor_pool* /*pool*/, zbynav* nav, qor_list* descriptions, int mode) {
    int deleted = 0;
    // slcnt is read again on every pass because slditm shrinks the list.
    for (int i = 1; i <= slcnt(descriptions);) {
        qor_list* description = nullptr;
        if (slitml(descriptions, i, &description) != 0 || description == nullptr) return RSKG_NOTHING;
        std::string_view type, name;
        slgnc(description, "TYPE", &type, "N");
        slgnc(description, "NAME", &name, "");
        // A missing TYPE reads "N". Only a leading C or c makes a character variable; anything
        // else is numeric.
        int kind = !type.empty() && (type[0] == 'C' || type[0] == 'c') ? BYNAV_KIND_CHARACTER
                                                                        : BYNAV_KIND_NUMERIC;
        std::string variable(name.substr(0, kBynavNameMax));
        qor_var_desc desc{};
        int rc = zbynavv(nav, variable.data(), static_cast<int>(variable.size()), kind, mode, 0, &desc);
        if (rc == BYNAV_NOT_FOUND) {
            // Not in the data set: the description is dropped and the next takes its place.
            if (slditm(descriptions, i) != 0) return RSKG_LIST_FAILED;
            deleted = 1;
            continue;
        }
        if (rc != BYNAV_OK) return rc;
        std::string_view label;
        slgnc(description, "LABEL", &label, "");
        if (slsnc(description, "NAME", std::string_view(desc.name, desc.name_length)) != 0)
            return RSKG_LIST_FAILED;
        if (stripped(label).empty() &&
            slsnc(description, "LABEL", stripped(std::string_view(desc.label, desc.label_length))) != 0)
            return RSKG_LIST_FAILED;
        char format[64];
        int length = getfmt(&desc, format, sizeof format);
        // getfmt starts its text with '.' only when the variable has no format name and no width.
        // In the X role such a character variable gets "$" with its length, for example "$12." for
        // length 12; in any other role the dot is blanked.
        if (desc.type == QOR_VAR_CHARACTER && length > 0 && format[0] == '.') {
            if (mode == BYNAV_ROLE_X) length = xpsstr(format, sizeof format, "$%i.", desc.length);
            else format[0] = ' ';
        }
        // Later item results are OR-ed into failed, so one check after all the writes catches any
        // of them.
        int failed = slsnc(description, "FORMAT", std::string_view(format, static_cast<size_t>(length)));
        if (mode == BYNAV_ROLE_X) {
            int code = 0;
            xfrname(nullptr, desc.format, desc.format_length, 'F', nullptr, &code);
            failed |= slsni(description, "NFCODE", code);
            if (desc.type == QOR_VAR_CHARACTER) {
                // The length is capped at 32767 so it fits the short item.
                failed |= slsns(description, "NLNG", static_cast<int16_t>(std::min(desc.length, 32767)));
            } else {
                char name8[8];
                format_name8(desc, name8);
                // zintfmx gives 1 for a date format, 2 for a datetime format and 0 otherwise;
                // checkdateformat later treats any non-zero value as a date.
                failed |= slsni(description, "DATEFMT", zintfmx(name8));
                failed |= slsns(description, "NFL", desc.format_width);
                failed |= slsns(description, "NFD", desc.format_decimals);
            }
        }
        if (failed != 0) return RSKG_LIST_FAILED;
        // i advances only past a kept description.
        ++i;
    }
    return deleted;
}

// Declares every named item as a BY variable; a blank or unreadable name ends the walk with
// RSKG_NOTHING. When the item is itself a list, its TYPE chooses the kind and its NAME is
// rewritten in the navigator's spelling. Unlike mbynavvd, the name is stripped before it is cut to
// length.
int mbynavvb(qor_pool* /*pool*/, zbynav* nav, qor_list* names) {
    for (int i = 1; i <= slcnt(names); ++i) {
        std::string_view name;
        if (slni(names, i, &name) != 0 || stripped(name).empty()) return RSKG_NOTHING;
        qor_list* item = nullptr;
        std::string_view type = "N";
        if (slitml(names, i, &item) == 0 && item != nullptr) slgnc(item, "TYPE", &type, "N");
        int kind = !type.empty() && (type[0] == 'C' || type[0] == 'c') ? BYNAV_KIND_CHARACTER
                                                                        : BYNAV_KIND_NUMERIC;
        std::string variable(stripped(name).substr(0, kBynavNameMax));
        qor_var_desc desc{};
        int rc = zbynavv(nav, variable.data(), static_cast<int>(variable.size()), kind,
                         BYNAV_ROLE_BY, 1, &desc);
        if (rc != BYNAV_OK) return rc;
        if (item != nullptr && slsnc(item, "NAME", std::string_view(desc.name, desc.name_length)) != 0)
            return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}

// Deletes the character items whose variable the navigator does not know, checking them under
// either kind and no role. Items that are not character items are skipped, and the result is 1 if
// anything was deleted.
int mbynavve(zbynav* nav, qor_list* names) {
    int deleted = 0;
    for (int i = 1; i <= slcnt(names);) {
        std::string_view name;
        if (slitmc(names, i, &name) != 0) {
            ++i;
            continue;
        }
        std::string variable(stripped(name).substr(0, kBynavNameMax));
        int rc = zbynavv(nav, variable.data(), static_cast<int>(variable.size()), BYNAV_KIND_EITHER,
                         BYNAV_ROLE_NONE, 0, nullptr);
        if (rc == BYNAV_NOT_FOUND) {
            slditm(names, i);
            deleted = 1;
            continue;
        }
        if (rc != BYNAV_OK) return rc;
        ++i;
    }
    return deleted;
}

int mbynavbs(qor_pool* /*pool*/, zbynav* nav) {
    int count = 0;
    bynav_info* info = nullptr;
    // Only zbynavb's return code is kept; the count and table stay local.
    return zbynavb(nav, &count, &info, nullptr);
}

// For each of the count entries, fills sublist i+1 of bygroup_list with the entry's current value
// number (VALNO, 1-based) and the stripped value text.
int bygroup(qor_pool* /*pool*/, const bynav_info* table, int count, qor_list* bygroup_list) {
    for (int i = 0; i < count; ++i) {
        const bynav_info& info = table[i];
        qor_list* entry = nullptr;
        if (slitml(bygroup_list, i + 1, &entry) != 0 || entry == nullptr) return RSKG_NOTHING;
        // index must lie in 0 to value_count-1 before it is used as an offset into values.
        if (info.index < 0 || info.index >= info.value_count) return RSKG_NOTHING;
        // Values are packed at a fixed width: with value_size 8 and index 2, the value is bytes 16
        // to 23, and VALNO is 3.
        std::string_view value(info.values + static_cast<size_t>(info.index) * info.value_size,
                               static_cast<size_t>(info.value_size));
        slclear(entry, 128);
        if (slinsi(entry, info.index + 1, QOR_SL_APPEND, "VALNO") != 0 ||
            slinsc(entry, stripped(value), QOR_SL_APPEND, "VALUE") != 0)
            return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}

// Each named sublist of destination is overwritten with a copy of source's sublist of the same
// name. rskgdpy and rskgslr use this to carry the bygroup state into byselect and ccselect.
int bycopy(qor_pool* /*pool*/, qor_list* source, qor_list* destination) {
    // When either list is empty there is nothing to match, and this counts as success.
    if (slcnt(source) == 0 || slcnt(destination) == 0) return RSKG_OK;
    for (int i = 1; i <= slcnt(destination); ++i) {
        qor_list* entry = nullptr;
        std::string_view name;
        qor_list* from = nullptr;
        if (slitml(destination, i, &entry) != 0 || entry == nullptr || slni(destination, i, &name) != 0 ||
            slgnl(source, name, &from) != 0 || from == nullptr)
            return RSKG_NOTHING;
        slclear(entry, 128);
        // For slcopy, zero marks the failure, the opposite of the sl calls around it.
        if (slcopy(from, entry) == 0) return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}

// Builds the active navigator's tables and records them on the graph. Each navigation variable
// becomes a BY or CC variable, with entries in BYSELECT or CCSELECT, BYGROUP and BYINFO, each
// holding BYINFO as the variable's 1-based table position. BYGRPINFO then gets one entry per group
// of keys.
int mbynavb(qor_pool* pool, rskgraf* graph) {
    int count = 0;
    bynav_info* table = nullptr;
    bynav_keys* keys = nullptr;
    int built = zbynavb(graph->navigators[graph->active_nav], &count, &table, &keys);
    // BYNAV_NO_BY is not an error here; it becomes the result when the lists are built.
    if (built != BYNAV_OK && built != BYNAV_NO_BY) return built;
    graph->nav_var_tables[graph->active_nav] = table;
    graph->group_table = keys;
    int by_count = 0, cc_count = 0;
    int rc = RSKG_OK;
    for (int i = 0; i < count && rc == RSKG_OK; ++i) {
        const bynav_info& info = table[i];
        std::string name = upper_name(info.name, info.name_length);
        qor_list* found = nullptr;
        // A variable counts as BY when either lookup in byvars finds it; every other variable is
        // CC.
        bool is_by = slgnl(graph->byvars, name, &found) == 0 || slsrchn(graph->byvars, name) > 0;
        const char* type_code = is_by ? "BY" : "CC";
        (is_by ? by_count : cc_count)++;
        // Each append happens only if the one before it worked, so a single null check on values
        // covers all four.
        qor_list* select = append_sublist(pool, is_by ? graph->byselect : graph->ccselect, name);
        qor_list* group = select != nullptr ? append_sublist(pool, graph->bygroup, name) : nullptr;
        qor_list* about = group != nullptr ? append_sublist(pool, graph->byinfo, name) : nullptr;
        qor_list* values = about != nullptr ? append_sublist(pool, about, "VALUES") : nullptr;
        if (values == nullptr ||
            slinsi(select, i + 1, QOR_SL_APPEND, "BYINFO") != 0 ||
            slinsc(group, type_code, QOR_SL_APPEND, "BYTYPE") != 0 ||
            slinsi(group, i + 1, QOR_SL_APPEND, "BYINFO") != 0 ||
            slsnc(about, "BYTYPE", type_code) != 0 ||
            slsnc(about, "TYPE", info.type == QOR_VAR_CHARACTER ? "C" : "N") != 0) {
            rc = RSKG_LIST_FAILED;
            break;
        }
        for (int v = 0; v < info.value_count; ++v) {
            std::string_view value(info.values + static_cast<size_t>(v) * info.value_size,
                                   static_cast<size_t>(info.value_size));
            if (slinsc(values, stripped(value), QOR_SL_APPEND, "") != 0) {
                rc = RSKG_LIST_FAILED;
                break;
            }
        }
    }
    // The counts are stored before the error return, so after a failure they reflect the variables
    // reached, including the one that failed.
    graph->nav_var_count = count;
    graph->by_var_count = by_count;
    graph->cc_var_count = cc_count;
    if (rc != RSKG_OK) return rc;
    if (keys == nullptr) return built;
    // The group numbers are right-aligned to a common width: with 120 groups the names run from "
    // 1" to "120".
    int width = digits_of(keys->group_count);
    for (int32_t g = 0; g < keys->group_count; ++g) {
        char group_name[16];
        int length = xpsstr(group_name, sizeof group_name, "%*i", width, g + 1);
        qor_list* entry = append_sublist(pool, graph->bygrpinfo, std::string_view(group_name, length));
        if (entry == nullptr) return RSKG_LIST_FAILED;
        // Entry g holds group number g, so that a group is named alike everywhere.
        const char* key = keys->data_order_keys[g];
        for (int i = 0; i < count; ++i) {
            std::string name = upper_name(table[i].name, table[i].name_length);
            // A group's key is each variable's part laid end to end at that variable's width. With
            // widths 4 and 8, bytes 0 to 3 belong to variable 0 and bytes 4 to 11 to variable 1.
            std::string_view part(key, static_cast<size_t>(keys->widths[i]));
            if (slinsc(entry, stripped(part), QOR_SL_APPEND, name) != 0) return RSKG_LIST_FAILED;
            key += keys->widths[i];
        }
    }
    return built;
}
