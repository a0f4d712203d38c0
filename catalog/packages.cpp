// Function packages (kind 33) and function declarations (kind 2, and the further declarations
// of kind 32): their headers by name, and the listing of an environment's packages and
// declarations with the functions each entry holds.
#include <algorithm>
#include <cctype>

#include "catalog/engine_calls.h"
#include "catalog/form_items.h"
#include "catalog/forms_further.h"
#include "catalog/object_frame.h"
#include "engine/tables/catalog_records.h"
#include "host/print.h"

using namespace form_items;

namespace {

// Kind numbers of the three catalog tables listed here; kGroupWidth bounds the host text that may
// stand for a group word.
constexpr int kPackageKind = 33;
constexpr int kDeclarationKind = 2;
constexpr int kFurtherDeclarationKind = 32;
constexpr int kGroupWidth = 32;

// Null when con or name is null or the kind has no table or buckets; otherwise the result is the
// engine's name lookup in that table.
RSKCATOBJ* header_of(RSKCON* con, int32_t kind, const RSKNAMEREC* name) {
    RSKSYMTAB* table = con != nullptr && name != nullptr ? rss_kind_table(con, kind) : nullptr;
    if (table == nullptr || table->buckets == nullptr) return nullptr;
    return static_cast<RSKCATOBJ*>(engine_rsksym(con, table, name));
}

// Compares case-insensitively and only strings of equal length: "price" matches "PRICE", but
// "PRICES" does not.
bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The words of the function groups are shown as the host's texts of them.
void print_function(std::string_view function, std::string_view group) {
    // Stripping first lets padded group names still match the words below.
    group = stripped(group);
    int message = 0;
    // PRICING and PRICE share one message; any other group is printed as stored.
    if (same_word(group, "PRICING") || same_word(group, "PRICE")) message = 6877;
    else if (same_word(group, "INPUT")) message = 6876;
    else if (same_word(group, "TRANS")) message = 6878;
    char text[kGroupWidth + 1] = {};
    int length = 0;
    if (message != 0 && xpmtext(598, message, text, sizeof text, &length) == 0)
        group = std::string_view(text, static_cast<size_t>(std::clamp(length, 0, kGroupWidth)));
    xpmout(598, 3202, static_cast<int>(function.size()), function.data(), static_cast<int>(group.size()), group.data());
}

// The functions of one stored entry ("FUNCS": one sublist per function with its "FNCGROUP").
void print_functions(RSKCON* con, const RSKCATOBJ* header, qor_list_id list) {
    char entry[kRssEntryNameLimit + 1];
    if (header->environment == nullptr) return;
    const int length = rss_entry_name(header->environment, rss_member_name(header), header->kind, entry);
    qor_list* items = slistp(list);
    // The one list is reused for every header, so it is cleared before each load; otherwise items
    // from the previous entry would remain.
    slclear(items);
    // The entry is named from the header's environment, member name and kind; a failed load prints
    // no functions for that header.
    if (slofile(items, std::string_view(entry, static_cast<size_t>(length)), 'R') != 0) return;
    (void)con;
    qor_list* functions = nullptr;
    if (slgnl(items, "FUNCS", &functions) != 0 || functions == nullptr) return;
    const int count = slcnt(functions);
    for (int i = 1; i <= count; ++i) {
        // The group stays empty when the sublist or its "FNCGROUP" item is missing, and the
        // function keeps the item name when there is no usable "FNCNAME".
        std::string_view function, group, named;
        slni(functions, i, &function);
        qor_list* one = nullptr;
        if (slitml(functions, i, &one) == 0 && one != nullptr) {
            slgnc(one, "FNCGROUP", &group);
            // The function's own name, as GetEntriesInPackage reads it: the item's name is the
            // writer's choice (PROC EXTFUNCS names every item FUNC).
            if (slgnc(one, "FNCNAME", &named) == 0 && !stripped(named).empty()) function = stripped(named);
        }
        print_function(function, group);
    }
}

// Headers of a kind's table in table order.
template <typename Visit>
void for_each_header(RSKCON* con, int32_t kind, Visit visit) {
    RSKSYMTAB* table = rss_kind_table(con, kind);
    if (table == nullptr || table->buckets == nullptr) return;
    // When the table keeps a list in table order, only that list is walked and the bucket walk is
    // skipped, so no header is visited twice.
    if (table->list_head != nullptr) {
        for (RSKSYMBOL* symbol = table->list_head; symbol != nullptr; symbol = symbol->next_in_list)
            if (symbol->object != nullptr) visit(static_cast<RSKCATOBJ*>(symbol->object));
        return;
    }
    for (int32_t b = 0; b < table->bucket_count; ++b)
        for (RSKSYMBOL* symbol = table->buckets[b]; symbol != nullptr; symbol = symbol->next_in_bucket)
            if (symbol->object != nullptr) visit(static_cast<RSKCATOBJ*>(symbol->object));
}

// Counts the same headers the listing visits, so a section's heading is printed only when it will
// have entries.
int count_of(RSKCON* con, int32_t kind) {
    int count = 0;
    for_each_header(con, kind, [&](RSKCATOBJ*) { ++count; });
    return count;
}

}  // namespace

// Name lookups for packages, declarations and further declarations; each returns null when the
// name or the table is absent.
RSKCATOBJ* rsspkg(RSKCON* con, const RSKNAMEREC* name) { return header_of(con, kPackageKind, name); }
RSKCATOBJ* rssfdc(RSKCON* con, const RSKNAMEREC* name) { return header_of(con, kDeclarationKind, name); }
RSKCATOBJ* rssfud(RSKCON* con, const RSKNAMEREC* name) { return header_of(con, kFurtherDeclarationKind, name); }

// Prints the packages section, then the declarations section, each with its own heading or its own
// message for none. One list is created for loading entries, shared by every print_functions call,
// and freed at the end. Returns 1 only when that list cannot be made; kind 32 is not listed.
int rsspkgp(RSKCON* con) {
    qor_list_id list = rss_new_list(rss_list_workspace(con), "rsspkgp");
    if (list == 0) return 1;
    if (count_of(con, kPackageKind) > 0) {
        xpmout(598, 3200);
        for_each_header(con, kPackageKind, [&](RSKCATOBJ* header) {
            xpmout(598, 3201, static_cast<int>(header->name.name.length), header->name.name.text);
            // A description is printed only when it is non-null with a positive length.
            if (header->properties.description != nullptr && header->properties.description_length > 0)
                xpmout(598, 3206, static_cast<int>(header->properties.description_length),
                       header->properties.description);
            print_functions(con, header, list);
        });
    } else {
        xpmout(598, 3204);
    }
    if (count_of(con, kDeclarationKind) > 0) {
        xpmout(598, 3203);
        // Declarations show their name and functions, but no description.
        for_each_header(con, kDeclarationKind, [&](RSKCATOBJ* header) {
            xpmout(598, 3201, static_cast<int>(header->name.name.length), header->name.name.text);
            print_functions(con, header, list);
        });
    } else {
        xpmout(598, 3205);
    }
    rss_free_list(list);
    return 0;
}
