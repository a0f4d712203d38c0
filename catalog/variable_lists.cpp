// The list form of one variable: writing a variable's items (rssvarg, rssvara) and defining a
// variable again from them (rssvars). Codes are stored as their registry texts, never as numbers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "catalog/catalog_objects.h"
#include "catalog/catalog_settings.h"
#include "catalog/variable_storage.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/variables_records.h"
#include "host/lists.h"
#include "host/print.h"

namespace {

// Drops trailing blanks and NULs from a fixed-width text, so a registry text of length 8 that
// holds a 6-letter word and two blanks gives a view of 6. A null text or a length of zero or less
// gives an empty view.
std::string_view trimmed(const char* text, int length) {
    if (text == nullptr || length <= 0) return {};
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return std::string_view(text, static_cast<size_t>(length));
}

std::string_view name_text(const RSKOBJNAME& name) {
    return name.name.text != nullptr ? std::string_view(name.name.text, name.name.length) : std::string_view();
}

// The text of a code in one registry (through the engine's table): "*unknown*" for a code the
// registry does not hold.
template <EngineSlot S>
std::string_view code_text(RSKCON* con, uint32_t code) {
    // The engine routine fills `text` and returns its length. When the routine is absent the
    // length stays 0, the trimmed view is empty, and "*unknown*" is returned, just as for a code
    // the registry lacks.
    auto fn = engine_routine<S>();
    const char* text = nullptr;
    int length = fn != nullptr ? fn(con, static_cast<int>(code), &text) : 0;
    std::string_view out = trimmed(text, length);
    return out.empty() ? std::string_view("*unknown*") : out;
}

// The code of a text in one registry; the registry's "no such text" answer when it has none.
template <EngineSlot S, typename... Lead>
int text_code(RSKCON* con, std::string_view text, int absent, Lead... lead) {
    // Any `lead` arguments go before the text, as rssvars does with 1234 for the type and the kind
    // for the role. When the routine is absent the caller's `absent` value comes back, so it reads
    // as an unknown text.
    auto fn = engine_routine<S>();
    return fn != nullptr ? fn(con, lead..., text.data(), static_cast<int>(text.size())) : absent;
}

int put_text(qor_list_id list, const char* name, std::string_view text) {
    // The size is the length plus one. A default-constructed view has a null data pointer; it is
    // replaced by "" so the insert always gets a real pointer.
    RSOCHAR value{text.size() + 1, text.size(), text.data() != nullptr ? text.data() : ""};
    return rsoinsc(list, &value, name, -1);
}

int put_number(qor_list_id list, const char* name, double value) { return rsoinsd(list, value, name, -1); }

// A sublist made, filled by `fill` and inserted under `name` (unnamed when empty); 1 on failure.
template <typename Fill>
int put_sublist(RSKLISTWS* workspace, qor_list_id list, const char* name, const char* label, Fill fill) {
    // A nonzero code from `fill` skips the insert. The sublist is freed on every path after it is
    // made.
    qor_list_id sub = rss_new_list(workspace, label);
    if (sub == 0) return 1;
    int rc = fill(sub);
    if (rc == 0) rc = rsoinsl(list, sub, name, -1);
    rss_free_list(sub);   // the list holds the sublist now
    return rc;
}

// rssvars maps these texts back: "Ratio" gives 1 and "Interval" gives 2. Any other level is
// written as "Undefined" and reads back as 0.
const char* level_text(uint32_t level) {
    if (level == 1) return "Ratio";
    if (level == 2) return "Interval";
    return "Undefined";
}

// pack_variables makes the same test before it calls rssvara.
bool carries_properties(const RSKVARIABLE* v) {
    return v->properties.state != 0 || v->properties.description_length > 0;
}

// The items a stored variable may hold, in the order of kItemNames.
enum StoredItem {
    // Each value indexes both kItemNames and StoredItems::at, so a new item must go at the same
    // sorted place in both. kStoredItemCount also serves as "an item rssvars does not read".
    kCategories, kCategory, kComptype, kCurrency, kDrop, kFormat, kFromcur, kGroup, kKind, kLabel,
    kLaggrid, kLength, kMaturity, kMlevel, kMunit, kName, kNofx, kNoholding, kNoshortpos, kRefmaps,
    kRefname1, kRefname2, kRole, kRollup, kScale, kTimegrid, kType, kVarpost, kStoredItemCount
};
// Sorted, for the binary search of stored_items.
constexpr std::string_view kItemNames[kStoredItemCount] = {
    "CATEGORIES", "CATEGORY", "COMPTYPE", "CURRENCY", "DROP", "FORMAT", "FROMCUR", "GROUP", "KIND",
    "LABEL", "LAGGRID", "LENGTH", "MATURITY", "MLEVEL", "MUNIT", "NAME", "NOFX", "NOHOLDING", "NOSHORTPOS",
    "REFMAPS", "REFNAME1", "REFNAME2", "ROLE", "ROLLUP", "SCALE", "TIMEGRID", "TYPE", "VARPOST"};
// The check compares case-sensitively, while lookups use compare_folded against these names. The
// two orders agree only because every name is in upper case.
static_assert(std::is_sorted(std::begin(kItemNames), std::end(kItemNames)));

// Item names compare as the list layer compares them: ASCII letters in either case.
int compare_folded(std::string_view a, std::string_view upper) {
    // Only `a` is folded; `upper` must already be in upper case. Where one name is a prefix of the
    // other, the shorter sorts first. For example, "refname1" against "REFNAME2" differs at the
    // last character, and '1' < '2' gives -1.
    const size_t n = std::min(a.size(), upper.size());
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (x != upper[i]) return static_cast<unsigned char>(x) < static_cast<unsigned char>(upper[i]) ? -1 : 1;
    }
    return a.size() == upper.size() ? 0 : a.size() < upper.size() ? -1 : 1;
}

// The position of the first item of each name a variable's list holds (0 when it holds none),
// found in one pass: an environment defines thousands of variables of some thirty items each,
// and a search by name for every item would walk each list thirty times.
struct StoredItems {
    // `at` holds 1-based list positions. `id` is kept for look-ups by name (rsogetc), and `list`
    // for look-ups by position.
    qor_list_id id = 0;
    const qor_list* list = nullptr;
    int at[kStoredItemCount] = {};
};

// The item of a name; kStoredItemCount for a name rssvars does not read.
StoredItem item_named(std::string_view name) {
    // The comparator reads "known sorts before wanted". lower_bound therefore lands on the first
    // name that is not less than `name`, and the exact check then rejects near misses. "kind"
    // gives kKind, but "DIMENSION" lands on "DROP", fails the check, and gives kStoredItemCount.
    const auto* found = std::lower_bound(std::begin(kItemNames), std::end(kItemNames), name,
                                         [](std::string_view known, std::string_view wanted) {
                                             return compare_folded(wanted, known) > 0;
                                         });
    if (found == std::end(kItemNames) || compare_folded(name, *found) != 0) return kStoredItemCount;
    return static_cast<StoredItem>(found - std::begin(kItemNames));
}

StoredItems stored_items(qor_list_id id) {
    // rssvarg writes every variable's items in one order: the item found at a position of the
    // last list is tried first at that position of the next.
    constexpr int kHinted = 40;
    // The hint for each of the first 40 positions starts at kCategories. It is thread_local, so
    // threads do not overwrite each other's guesses. A hint is only trusted after compare_folded
    // confirms it; a stale one costs one binary search.
    thread_local StoredItem hint[kHinted] = {};
    StoredItems items;
    items.id = id;
    items.list = slistp(id);
    for (int position = 1, count = slcnt(items.list); position <= count; ++position) {
        std::string_view name;
        // A position whose name cannot be read is skipped and maps to no item.
        if (slni(items.list, position, &name) != 0) continue;
        StoredItem item = kStoredItemCount;
        if (position <= kHinted && compare_folded(name, kItemNames[hint[position - 1]]) == 0) {
            item = hint[position - 1];
        } else {
            item = item_named(name);
            // The hint changes only for a known item. Positions holding names rssvars does not
            // read, such as OBJTYPE, DIMENSION, ELEMENTS or PROPERTIES, keep their previous hint.
            if (position <= kHinted && item != kStoredItemCount) hint[position - 1] = item;
        }
        // When a name appears twice, the first position wins.
        if (item != kStoredItemCount && items.at[item] == 0) items.at[item] = position;
    }
    return items;
}

// An optional text item: empty when absent or not text (no message).
std::string_view optional_text(const StoredItems& items, StoredItem item) {
    std::string_view out;
    // A number stored under a text item's name also gives an empty view.
    if (items.at[item] == 0 || slitmc(items.list, items.at[item], &out) != 0) return {};
    return out;
}

// An optional number: the missing value when absent or not a number.
double optional_number(const StoredItems& items, StoredItem item) {
    double out = qor::missing();
    if (items.at[item] == 0 || slitmd(items.list, items.at[item], &out) != 0) return qor::missing();
    return out;
}

// An optional sublist: null when absent or not a list.
qor_list* optional_list(const StoredItems& items, StoredItem item) {
    qor_list* out = nullptr;
    if (items.at[item] == 0 || slitml(items.list, items.at[item], &out) != 0) return nullptr;
    return out;
}

// A value that is not finite becomes 0 before any integer cast. Otherwise it is truncated toward
// zero: 12.8 gives 12 and -2.9 gives -2.
double truncated(double value) { return std::isfinite(value) ? std::trunc(value) : 0; }
bool flag(double value) { return std::isfinite(value) && value != 0; }

// Caps the length at INT16_MAX, so a 40000-character label is passed with length 32767.
int16_t short_length(std::string_view text) {
    return static_cast<int16_t>(std::min<size_t>(text.size(), INT16_MAX));
}

// A nonzero `rc` is the list layer's code for an item that is absent or not text; `value` may then
// be empty.
struct RequiredText {
    std::string_view value;
    int rc = 0;
    std::string_view text() const { return value; }
};

// A text item that must be there; when it is absent or not text the list layer's own look-up
// gives its message and code.
RequiredText required_text(const StoredItems& items, StoredItem item) {
    RequiredText out;
    // The position found in the single pass is tried first. Only when it fails is the slower
    // look-up by name made, so that the list layer reports the item as it reports any missing one.
    // Its code goes into `rc`, and any text it returns is kept.
    if (items.at[item] != 0 && slitmc(items.list, items.at[item], &out.value) == 0) return out;
    RSOCHAR value{};
    out.rc = rsogetc(items.id, std::string(kItemNames[item]).c_str(), -1, &value);
    out.value = value.text != nullptr ? std::string_view(value.text, value.length) : std::string_view();
    return out;
}

}  // namespace

// Writes the items in one fixed order; the label and number parameters are not used. The first
// failing put stops all later ones, and any nonzero code ends as 1. The order matters twice:
// stored_items' position hints rely on it, and rewrite_variables compares stored bytes. A change
// in items or order therefore makes the next rssvarx rewrite every packed entry.
int rssvarg(RSKCON* con, RSKVARIABLE* v, qor_list_id list, RSKLISTWS* workspace, const char*, int) {
    if (con == nullptr || v == nullptr || list == 0) return 1;
    // put_sublist needs a workspace, so the control structure's own is used when none is given.
    if (workspace == nullptr) workspace = rss_list_workspace(con);
    int rc = put_text(list, "OBJTYPE", "VARIABLE");
    if (rc == 0) rc = put_text(list, "KIND", code_text<EngineSlot::rskcsvk>(con, v->kind));
    if (rc == 0) rc = put_text(list, "NAME", name_text(v->name));
    if (rc == 0)
        rc = put_text(list, "LABEL", std::string_view(v->properties.description != nullptr ? v->properties.description : "",
                                                      static_cast<size_t>(std::max<int>(v->properties.description_length, 0))));
    if (rc == 0) rc = put_text(list, "TYPE", code_text<EngineSlot::rskcsdt>(con, v->data_type));
    if (rc == 0) rc = put_text(list, "ROLE", code_text<EngineSlot::rskcsva>(con, v->role));
    // GROUP is written only when the group is not empty, capped at 32 characters.
    if (rc == 0 && v->group_length > 0)
        put_text(list, "GROUP", std::string_view(v->group, static_cast<size_t>(std::min<int>(v->group_length, 32))));
    if (rc == 0) rc = put_text(list, "FORMAT", name_text(v->format_text));
    if (rc == 0) rc = put_number(list, "LENGTH", static_cast<int16_t>(v->length));
    // kItemNames has no DIMENSION, so rssvars never reads it; the elements come back from ELEMENTS
    // or TIMEGRID.
    if (rc == 0) rc = put_number(list, "DIMENSION", v->element_count);
    if (rc == 0) rc = put_number(list, "DROP", v->drop ? 1 : 0);
    if (rc == 0) rc = put_number(list, "NOFX", v->nofx ? 1 : 0);
    if (rc == 0) rc = put_number(list, "NOHOLDING", v->noholding ? 1 : 0);
    if (rc == 0) rc = put_number(list, "NOSHORTPOS", v->noshortpos ? 1 : 0);
    if (rc == 0) rc = put_number(list, "VARPOST", v->varpost);
    // Both currencies take exactly 3 characters. rssvars requires CURRENCY and FROMCUR, so they
    // are always written, even when blank.
    if (rc == 0) rc = put_text(list, "CURRENCY", std::string_view(v->currency, 3));
    if (rc == 0) rc = put_text(list, "FROMCUR", std::string_view(v->from_currency, 3));
    if (rc == 0) rc = put_number(list, "MATURITY", v->maturity);
    if (rc == 0) rc = put_text(list, "MUNIT", code_text<EngineSlot::rskcstu>(con, v->maturity_unit));
    if (rc == 0) rc = put_text(list, "REFNAME1", name_text(v->reference1_name));
    if (rc == 0) rc = put_text(list, "REFNAME2", name_text(v->reference2_name));
    // LAGGRID is written only when the lag-grid flag is set; when it is absent, rssvars passes an
    // empty lag grid.
    if (rc == 0 && (v->flags2 & RSKF2_LAG_GRID)) rc = put_text(list, "LAGGRID", name_text(v->lag_grid_name));
    if (rc == 0) rc = put_number(list, "SCALE", v->scale);
    if (rc == 0) rc = put_text(list, "MLEVEL", level_text(v->measurement_level));
    // ELEMENTS and TIMEGRID are written only for a factor array. rssvars tests the same condition
    // on the newly defined variable before it reads them.
    const bool factor_array = v->kind == RSKVKIND_FACTOR && v->data_type == RSKDTYPE_ARRAY;
    if (rc == 0 && factor_array) {
        // Elements are inserted unnamed at positions 1, 2, 3 and so on, in chain order, so they
        // read back in the same order.
        rc = put_sublist(workspace, list, "ELEMENTS", "rssvarg", [&](qor_list_id sub) {
            int position = 1;
            for (const RSKNAMECELL* cell = v->element_names_head; cell != nullptr; cell = cell->next, ++position)
                if (slinsc(slistp(sub), name_text(cell->name), position, "") != 0) return 1;
            return 0;
        });
        // When TIMEGRID is present, rssvars takes the elements from the grid and ignores ELEMENTS.
        if (rc == 0 && v->time_grid_array) rc = put_text(list, "TIMEGRID", name_text(v->time_grid_name));
    }
    if (rc == 0 && v->reference_pairs_head != nullptr) {
        rc = put_sublist(workspace, list, "REFMAPS", "rssvarg", [&](qor_list_id sub) {
            int position = 1;
            // The chain holds each map and its key as two consecutive cells, and the loop steps
            // two cells at a time. Cells A, B, C, D give the pairs (A,B) and (C,D); with A, B, C
            // only (A,B) is written.
            for (const RSKNAMECELL* cell = v->reference_pairs_head; cell != nullptr && cell->next != nullptr;
                 cell = cell->next->next, ++position) {
                qor_list_id pair = rss_new_list(workspace, "rssvarg");
                if (pair == 0) return 1;
                int code = put_text(pair, "MAP", name_text(cell->name));
                if (code == 0) code = put_text(pair, "KEY", name_text(cell->next->name));
                if (code == 0) code = slinsl(slistp(sub), pair, position, "") != 0 ? 1 : 0;
                rss_free_list(pair);
                if (code != 0) return 1;
            }
            return 0;
        });
    }
    if (rc == 0 && v->categories_head != nullptr) {
        rc = put_sublist(workspace, list, "CATEGORIES", "rssvarg", [&](qor_list_id sub) {
            for (const RSKNAMECELL* cell = v->categories_head; cell != nullptr; cell = cell->next)
                if (put_text(sub, "", name_text(cell->name)) != 0) return 1;
            return 0;
        });
    }
    if (rc == 0) rc = put_number(list, "ROLLUP", v->rollup);
    if (rc == 0) rc = put_number(list, "COMPTYPE", v->comptype);
    return rc != 0 ? 1 : 0;
}

// Finds or creates the PROPERTIES sublist and always clears it, so nothing from a previous fill of
// `list` survives. It then writes the properties only when the variable carries any. The list
// therefore always ends with a PROPERTIES item, which may be empty.
int rssvara(RSKCON* con, RSKVARIABLE* v, qor_list_id list) {
    if (con == nullptr || con->current_environment == nullptr || v == nullptr) return 1;
    qor_list* l = slistp(list);
    if (l == nullptr) return 1;
    qor_list* properties = nullptr;
    if (slsrchn(l, "PROPERTIES") <= 0 || slgnl(l, "PROPERTIES", &properties) != 0 || properties == nullptr) {
        qor_list_id sub = rss_new_list(rss_list_workspace(con), "SAVE_OBJECT");
        if (sub == 0) return 1;
        const int rc = rsoinsl(list, sub, "PROPERTIES", -1);
        properties = slistp(sub);
        rss_free_list(sub);
        if (rc != 0) return 1;
    }
    slclear(properties);
    if (!carries_properties(v)) return 0;
    return rssptyg(con, &v->properties, slid(properties));
}

// The workspace, label and number parameters are not used. NAME, LABEL, KIND, TYPE, ROLE, FORMAT,
// CURRENCY and FROMCUR are required, and any one missing returns 1 after the list layer's message.
// An unknown KIND, TYPE or ROLE text returns 1 after message 3140, 3141 or 3142, each naming the
// text and the variable.
int rssvars(RSKCON* con, qor_list_id list, RSKLISTWS*, const char*, int, RSKVARIABLE** out, RSKENV* owner) {
    if (out != nullptr) *out = nullptr;
    if (con == nullptr || list == 0) return 1;
    const StoredItems items = stored_items(list);
    RequiredText name = required_text(items, kName);
    RequiredText label = required_text(items, kLabel);
    if (name.rc != 0 || label.rc != 0) return 1;
    RequiredText kind_item = required_text(items, kKind);
    // The absent value is 999, the same value tested as the registry's "no such text", so a
    // missing routine reads as an unknown kind.
    const int kind = text_code<EngineSlot::rskcddk>(con, kind_item.text(), 999);
    if (kind_item.rc != 0 || kind == 999) {
        xpmlog(598, 3140, static_cast<int>(kind_item.text().size()), kind_item.text().data(),
               static_cast<int>(name.text().size()), name.text().data());
        return 1;
    }
    RequiredText type_item = required_text(items, kType);
    if (type_item.rc != 0) return 1;
    const int type = text_code<EngineSlot::rskcddd>(con, type_item.text(), 999, 1234);
    if (type == 999) {
        xpmlog(598, 3141, static_cast<int>(type_item.text().size()), type_item.text().data(),
               static_cast<int>(name.text().size()), name.text().data());
        return 1;
    }
    RequiredText role_item = required_text(items, kRole);
    if (role_item.rc != 0) return 1;
    // The kind found above is passed before the text, so the role text is looked up within that
    // kind.
    const int role = text_code<EngineSlot::rskcdda>(con, role_item.text(), 999, kind);
    if (role == 999) {
        xpmlog(598, 3142, static_cast<int>(role_item.text().size()), role_item.text().data(),
               static_cast<int>(name.text().size()), name.text().data());
        return 1;
    }
    RequiredText format = required_text(items, kFormat);
    RequiredText currency = required_text(items, kCurrency);
    RequiredText from_currency = required_text(items, kFromcur);
    if (format.rc != 0 || currency.rc != 0 || from_currency.rc != 0) return 1;

    // The request points into the list's own item texts, so `list` must outlive the define call.
    // An absent optional text passes a null pointer with length 0.
    RSKVARDEF request{};
    request.name = name.text().data();
    request.name_length = short_length(name.text());
    request.label = label.text().data();
    request.label_length = short_length(label.text());
    request.kind = static_cast<uint32_t>(kind);
    request.data_type = static_cast<uint32_t>(type);
    request.role = static_cast<uint32_t>(role);
    std::string_view group = optional_text(items, kGroup);
    request.group = group.data();
    request.group_length = short_length(group);
    request.length = static_cast<int32_t>(truncated(optional_number(items, kLength)));
    request.format = format.text().data();
    request.format_length = short_length(format.text());
    request.currency = currency.text().data();
    request.currency_length = short_length(currency.text());
    request.from_currency = from_currency.text().data();
    request.from_currency_length = short_length(from_currency.text());
    std::string_view reference1 = optional_text(items, kRefname1), reference2 = optional_text(items, kRefname2);
    request.reference1 = reference1.data();
    request.reference1_length = short_length(reference1);
    request.reference2 = reference2.data();
    request.reference2_length = short_length(reference2);
    request.maturity = optional_number(items, kMaturity);
    std::string_view unit = optional_text(items, kMunit);
    // An absent unit gives 4. A present one is looked up, and gives 0 when the routine is missing.
    request.maturity_unit = unit.empty() ? 4u : static_cast<uint32_t>(text_code<EngineSlot::rskcdtu>(con, unit, 0));
    request.drop = flag(optional_number(items, kDrop));
    request.nofx = flag(optional_number(items, kNofx));
    request.noholding = flag(optional_number(items, kNoholding));
    request.noshortpos = flag(optional_number(items, kNoshortpos));
    request.varpost = static_cast<uint32_t>(truncated(optional_number(items, kVarpost)));
    request.rollup = static_cast<uint32_t>(truncated(optional_number(items, kRollup)));
    request.comptype = static_cast<uint32_t>(truncated(optional_number(items, kComptype)));
    request.scale = optional_number(items, kScale);
    std::string_view lag_grid = optional_text(items, kLaggrid);
    request.lag_grid = lag_grid.data();
    request.lag_grid_length = short_length(lag_grid);
    std::string_view level = optional_text(items, kMlevel);
    // Only `a` is folded, because the compared literals are already in upper case. "ratio" or
    // "Ratio" gives 1, "Interval" gives 2, and "Undefined" or an absent item gives 0.
    auto equals_folded = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) == y;
               });
    };
    request.measurement_level = equals_folded(level, "RATIO") ? 1u : equals_folded(level, "INTERVAL") ? 2u : 0u;
    request.environment = owner;

    auto define = engine_routine<EngineSlot::rskvard>();
    if (define == nullptr) return 1;
    RSKVARIABLE* v = nullptr;
    // Restored definitions skip the reserved-name test and the notes meant for the user.
    const uint8_t was_loading = con->catalog_loading;
    con->catalog_loading = 1;
    const int faults = define(con, &v, &request);
    // The define routine may set `v` even when it reports faults. `v` is still handed back through
    // `out` at the end.
    int result = faults != 0 || v == nullptr ? 1 : 0;
    if (result == 0) {
        qor_list* maps = optional_list(items, kRefmaps);
        if (maps != nullptr) {
            auto add_pair = engine_routine<EngineSlot::rskvara>();
            for (int i = 1; add_pair != nullptr && i <= slcnt(maps); ++i) {
                qor_list* pair = nullptr;
                std::string_view map, key;
                // Pairs added before the first failure stay on the variable.
                if (slitml(maps, i, &pair) != 0 || pair == nullptr || slgnc(pair, "MAP", &map) != 0 ||
                    slgnc(pair, "KEY", &key) != 0 ||
                    add_pair(con, v, map.data(), static_cast<int>(map.size()), key.data(),
                             static_cast<int>(key.size())) != 0)
                    break;   // the first refusal ends the pairs; the variable stands
            }
        }
        auto add_category = engine_routine<EngineSlot::rskvarb>();
        std::string_view single = optional_text(items, kCategory);
        // A single CATEGORY item must be added, or the result becomes 1. For the CATEGORIES list,
        // the first failure only ends the loop and leaves the result as it is.
        if (!single.empty() && (add_category == nullptr ||
                                add_category(con, v, single.data(), static_cast<int>(single.size())) != 0))
            result = 1;
        qor_list* categories = optional_list(items, kCategories);
        if (categories != nullptr) {
            for (int i = 1; add_category != nullptr && i <= slcnt(categories); ++i) {
                std::string_view category;
                if (slitmc(categories, i, &category) != 0 ||
                    add_category(con, v, category.data(), static_cast<int>(category.size())) != 0)
                    break;
            }
        }
        // The test uses the kind and type the engine defined, not the stored texts.
        if (v->kind == RSKVKIND_FACTOR && v->data_type == RSKDTYPE_ARRAY) {
            std::string_view grid = optional_text(items, kTimegrid);
            if (!grid.empty()) {
                // The grid gives the elements; a stored element list is not read.
                auto fill_name = engine_routine<EngineSlot::rskname>();
                if (fill_name == nullptr ||
                    fill_name(con, &v->time_grid_name, grid.data(), static_cast<int>(grid.size())) != 0)
                    result = 1;
                // The variable is marked as a grid array even when filling the grid name failed;
                // that failure shows only in the result.
                v->time_grid_array = 1;
            } else {
                v->time_grid_array = 0;
                qor_list_id elements = 0;
                // With no grid, ELEMENTS must be present or the result is 1. The code from each
                // element add is ignored, and the first item that is not text ends the loop.
                if (rsogetl(list, "ELEMENTS", -1, &elements) != 0) {
                    result = 1;
                } else {
                    auto add_element = engine_routine<EngineSlot::rskarya>();
                    const qor_list* e = slistp(elements);
                    for (int i = 1; add_element != nullptr && i <= slcnt(e); ++i) {
                        std::string_view element;
                        if (slitmc(e, i, &element) != 0) break;
                        add_element(con, v, element.data(), static_cast<int>(element.size()));
                    }
                }
            }
        }
    }
    con->catalog_loading = was_loading;
    // `out` receives the variable even when the result is 1, so callers must check the code, as
    // load_variable does.
    if (out != nullptr) *out = v;
    return result;
}
