// Cells of the aggregation: the key hash shared by every page, the prime rule of the table size,
// finding or making a cell, growing the table, and clearing every cell.
#include <cstring>

#include "common/random/low_discrepancy.h"
#include "engine/output/aggregation.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

namespace {

// Upper bound on the initial table size; CalcHashTableSize takes the largest prime at or below it,
// so tables start at most 16384 buckets, while ReHash can still grow them past this cap.
constexpr uint32_t kLargestTable = 16384;

// Allocates the cell, its key and its user data; if any allocation is refused, what was obtained
// is released and null is returned. cell_count is left for Access to raise.
RSKCCCELL* CellConstructor(RSKCON* con, RSKCCPAGE* page, const char* key) {
    RSKAGGCTL* control = page->control;
    auto* cell = static_cast<RSKCCCELL*>(rskgrp_alloc(con, sizeof(RSKCCCELL), "crossclassification cell", 0));
    if (cell == nullptr) return nullptr;
    const size_t key_bytes = static_cast<size_t>(control->key_size);
    const size_t user_bytes = static_cast<size_t>(control->user_size);
    cell->key = static_cast<char*>(rskgrp_alloc(con, key_bytes, "crossclassification key", 0));
    // Every additive phase starts from zero, so the user data are cleared here.
    cell->user_data = user_bytes > 0 ? rskgrp_alloc(con, user_bytes, "crossclassification user data", 1) : nullptr;
    if (cell->key == nullptr || (user_bytes > 0 && cell->user_data == nullptr)) {
        rskgrp_free(con, cell->user_data, user_bytes);
        rskgrp_free(con, cell->key, key_bytes);
        rskgrp_free(con, cell, sizeof(RSKCCCELL));
        return nullptr;
    }
    std::memcpy(cell->key, key, key_bytes);
    cell->control = control;
    // Cells of every page share one bucket array, so the page mask is kept to tell apart equal
    // keys of different pages.
    cell->mask = page->mask;
    cell->visited = 0;
    return cell;
}

// Also lowers cell_count; rskgrpi resets it to zero afterwards in any case.
void CellDestructor(RSKCON* con, RSKCCCELL* cell) {
    RSKAGGCTL* control = cell->control;
    rskgrp_free(con, cell->user_data, static_cast<size_t>(control->user_size));
    rskgrp_free(con, cell->key, static_cast<size_t>(control->key_size));
    rskgrp_free(con, cell, sizeof(RSKCCCELL));
    --control->cell_count;
}

// Doubles the table; a refused allocation keeps the old table in use.
void ReHash(RSKCON* con, RSKAGGCTL* control) {
    // Example: a table of 7 buckets becomes LargestPrime(14) = 13.
    const uint32_t new_size = LargestPrime(2 * control->hash_size);
    auto* buckets = static_cast<RSKCCCELL**>(rskgrp_alloc(con, sizeof(RSKCCCELL*) * new_size, "hash table", 1));
    if (buckets == nullptr) return;
    for (uint32_t b = 0; b < control->hash_size; ++b) {
        RSKCCCELL* cell = control->buckets[b];
        while (cell != nullptr) {
            RSKCCCELL* next = cell->hash_next;
            // Rehashes with the cell's own mask, the same value Access hashes with, so later
            // lookups land in the new bucket.
            const uint32_t at = Hash(cell->key, control->key_size, cell->mask, new_size);
            cell->hash_next = buckets[at];
            buckets[at] = cell;
            cell = next;
        }
    }
    // The old array is freed only after every cell has been relinked into the new one.
    rskgrp_free(con, control->buckets, sizeof(RSKCCCELL*) * control->hash_size);
    control->buckets = buckets;
    control->hash_size = new_size;
    ++control->table_builds;
}

// Frees the cells through their page list only; the buckets still point at them until
// ClearHashTable runs.
void PageClearCells(RSKCON* con, RSKCCPAGE* page) {
    RSKCCCELL* cell = page->cells;
    while (cell != nullptr) {
        RSKCCCELL* next = cell->page_next;
        CellDestructor(con, cell);
        cell = next;
    }
    page->cells = nullptr;
}

void ClearHashTable(RSKAGGCTL* control) {
    std::memset(control->buckets, 0, sizeof(RSKCCCELL*) * control->hash_size);
    control->cell_count = 0;
}

}  // namespace

RSKCCPAGE* rskgrpp(RSKAGGCTL* control, uint32_t mask) {
    for (int i = 0; i < control->page_count; ++i)
        if (control->pages[i]->mask == mask) return control->pages[i];
    return nullptr;
}

// Two passes over the key bytes, wrapping modulo 2^32, then the mask is added so one key under
// different pages spreads apart. Example: a 1-byte key of value 2, mask 0, size 13: 2, then
// 2*191+2 = 384, and 384 % 13 = 7.
uint32_t Hash(const char* key, int32_t key_size, uint32_t mask, uint32_t hash_size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    uint32_t h = 0;
    for (int32_t i = 0; i < key_size; ++i) h = h * 241u + bytes[i];
    for (int32_t i = 0; i < key_size; ++i) h = h * 191u + bytes[i];
    return (h + mask) % hash_size;
}

// Steps down to the nearest prime at or below x; 0 and 1 come back unchanged.
uint32_t LargestPrime(uint32_t x) {
    while (x > 1 && !IsPrime(x)) --x;
    return x;
}

// Twice the page weight, capped, then made prime: a weight of 5 gives 10 and then 7.
uint32_t CalcHashTableSize(int64_t page_weight) {
    const int64_t wanted = 2 * page_weight;
    return LargestPrime(wanted <= kLargestTable ? static_cast<uint32_t>(wanted) : kLargestTable);
}

// A clear bit i in the mask replaces variable i with the total marker: eight bytes of a special
// missing value for a numeric, '+' then blanks for a character variable. Set bits keep the
// variable.
void TotalizeKey(const RSKAGGCTL* control, char* key, uint32_t mask) {
    static const double total = qor::make_missing('_');
    for (int i = 0; i < control->count; ++i) {
        if (mask & (1u << i)) continue;
        const RSKCCVAR* e = control->variables[i];
        char* slot = key + e->offset;
        if (e->numeric) {
            std::memcpy(slot, &total, 8);
        } else if (e->length > 0) {
            std::memset(slot, ' ', static_cast<size_t>(e->length));
            slot[0] = '+';
        }
    }
}

RSKCCCELL* Access(RSKCON* con, RSKCCPAGE* page, const char* key) {
    RSKAGGCTL* control = page->control;
    // The caller's key is copied so totalizing never changes it; keys longer than the stack buffer
    // use the control's one shared scratch area.
    char stack_key[kAggStackKeyBytes];
    char* scratch = control->key_size > kAggStackKeyBytes ? control->long_scratch : stack_key;
    std::memcpy(scratch, key, static_cast<size_t>(control->key_size));
    TotalizeKey(control, scratch, page->mask);

    const uint32_t at = Hash(scratch, control->key_size, page->mask, control->hash_size);
    for (RSKCCCELL* cell = control->buckets[at]; cell != nullptr; cell = cell->hash_next) {
        if (cell->mask == page->mask && std::memcmp(cell->key, scratch, static_cast<size_t>(control->key_size)) == 0)
            return cell;
    }
    RSKCCCELL* cell = CellConstructor(con, page, scratch);
    if (cell == nullptr) return nullptr;
    cell->hash_next = control->buckets[at];
    control->buckets[at] = cell;
    cell->page_next = page->cells;
    page->cells = cell;
    // Sequence numbers run from 1 in the order cells are made.
    cell->sequence = ++control->cell_count;
    // Grows once there are more cells than buckets; if the growth is refused, lookups go on with
    // longer chains.
    if (static_cast<uint32_t>(control->cell_count) > control->hash_size) ReHash(con, control);
    return cell;
}

int rskgrpi(RSKCON* con, RSKAGGCTL* control) {
    if (control == nullptr) return 0;
    // Pages are cleared before the table, because the bucket array is the only other path to the
    // freed cells and is zeroed next.
    for (int i = 0; i < control->page_count; ++i) PageClearCells(con, control->pages[i]);
    ClearHashTable(control);
    return 0;
}
