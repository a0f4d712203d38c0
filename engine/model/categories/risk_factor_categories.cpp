// Risk-factor categories: named member lists of risk factors kept in the environment's category
// table (entered directly, not through the catalog), with their listing.
#include <cstring>

#include "engine/model/categories/categories.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/names/name_records.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/free_lists.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

constexpr int kCategoryChunk = 10;
constexpr int kMemberChunk = 100;

// Null when there is no control structure or no current tables; callers treat that as a failure or
// as an empty table.
RSKSYMTAB* category_table(RSKCON* con) {
    if (con == nullptr || con->current_tables == nullptr) return nullptr;
    return &con->current_tables->tables[RSKTAB_CATEGORIES];
}

void no_memory(RSKCON* con, size_t bytes, const char* label) {
    rsknomem(con, bytes, label);
    con->error = 1;
}

}  // namespace

RSKCATEGORY* rskcat(RSKCON* con, const RSKNAMEREC* name) {
    RSKSYMTAB* table = category_table(con);
    return table != nullptr && name != nullptr ? static_cast<RSKCATEGORY*>(rsksym(con, table, name)) : nullptr;
}

int rskcatd(RSKCON* con, const RSKNAMEREC* name, RSKCATEGORY** out) {
    if (out != nullptr) *out = nullptr;
    RSKSYMTAB* table = category_table(con);
    if (table == nullptr || name == nullptr) return 1;
    RSKOBJNAME new_name{};
    // Refused only when rskname reports an error and keeps no characters; a name that was cut
    // short is still used.
    if (rskname(con, &new_name, name->text, name->length) != 0 && new_name.name.length == 0) return 1;
    name = &new_name.name;   // a name too long is cut, and reported, once

    // The lookup uses the cut name, so a name that is too long redefines the category stored under
    // its cut form.
    auto* category = static_cast<RSKCATEGORY*>(rsksym(con, table, &new_name.name));
    if (category != nullptr) {
        // rskcatc zeroes the whole record, name included, so the name must be written again after
        // it.
        rskcatc(con, category);
        rskname(con, &category->name, new_name.buffer, new_name.name.length);
    } else {
        size_t bytes = 0;
        category = rsk_take_free(con->free_lists->categories, con->current_pool, kCategoryChunk, &bytes);
        if (category == nullptr) {
            no_memory(con, bytes, "risk factor categories");
            return 1;
        }
        rskname(con, &category->name, new_name.buffer, new_name.name.length);
        // When the table entry fails, the record is zeroed and returned, and the failure is
        // reported as out of memory with 0 bytes.
        if (rsksymd(con, table, &category->name.name, category) == RSKSYM_FAILED) {
            std::memset(static_cast<void*>(category), 0, sizeof *category);
            rsk_give_free(con->free_lists->categories, category);
            no_memory(con, 0, "risk factor categories");
            return 1;
        }
    }
    if (out != nullptr) *out = category;
    return 0;
}

// Appends at the tail without checking for duplicates: a variable added twice is listed twice and
// counted twice. A null variable is kept but skipped when printing.
int rskcata(RSKCON* con, RSKCATEGORY* category, RSKVARIABLE* variable) {
    if (category == nullptr) return 1;
    size_t bytes = 0;
    RSKMEMBERLINK* link = rsk_take_free(con->free_lists->category_members, con->current_pool, kMemberChunk, &bytes);
    if (link == nullptr) {
        no_memory(con, bytes, "risk factor category members");
        return 1;
    }
    link->variable = variable;
    if (category->tail != nullptr) category->tail->next = link;
    else category->head = link;
    category->tail = link;
    ++category->count;
    return 0;
}

int rskcatc(RSKCON* con, RSKCATEGORY* category) {
    if (category == nullptr) return 0;
    while (category->head != nullptr) {
        RSKMEMBERLINK* link = category->head;
        category->head = link->next;
        link->variable = nullptr;
        rsk_give_free(con->free_lists->category_members, link);
    }
    // Zeroes head, tail, count and name; the table entry still points at this record, which is how
    // rskcatd reuses it.
    std::memset(static_cast<void*>(category), 0, sizeof *category);
    return 0;
}

int rskcatf(RSKCON* con) {
    RSKSYMTAB* table = category_table(con);
    if (table == nullptr || table->count == 0) return 0;
    // Each category loses its links, goes back to the free list and is detached from its symbol;
    // only then does rsktblc empty the table.
    for (RSKSYMBOL* symbol = table->list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        auto* category = static_cast<RSKCATEGORY*>(symbol->object);
        if (category == nullptr) continue;
        rskcatc(con, category);
        rsk_give_free(con->free_lists->categories, category);
        symbol->object = nullptr;
    }
    rsktblc(con, table, 0);
    return 0;
}

int rskcatp(RSKCON* con) {
    RSKSYMTAB* table = category_table(con);
    // No table and an empty table both print the same message, 598/2340.
    if (table == nullptr || table->count == 0) {
        xpmout(598, 2340);
        return 0;
    }
    xpmout(598, 2341, static_cast<int>(table->count));
    int number = 0;
    for (const RSKSYMBOL* symbol = table->list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* category = static_cast<const RSKCATEGORY*>(symbol->object);
        if (category == nullptr) continue;
        // Numbers count only symbols that carry a category, so they stay consecutive. The name is
        // printed up to 32 characters.
        xpsout("%+*t%3i. %*.32s", 6, ++number, static_cast<int>(category->name.name.length),
               category->name.name.text);
        // The count printed is the stored count, which includes members with a null variable even
        // though those are not listed.
        xps("%+*t The %i Risk Factors: %m", 10, static_cast<int>(category->count));
        for (const RSKMEMBERLINK* link = category->head; link != nullptr; link = link->next) {
            if (link->variable == nullptr) continue;
            xps("%*s ", static_cast<int>(link->variable->name.name.length), link->variable->name.name.text);
        }
        xpskip(1);
    }
    xpoflsh(0);
    return 0;
}
