// An index of the run's counterparty table by a well-spread hash of the identifier, which
// read_cpty uses for every position that names a counterparty.
#include "engine/counterparty/counterparty_index.h"

#include <cstring>

#include "common/memory/pool_memory.h"
#include "common/strings/fields.h"

// The table's own hash XORs the identifier's 4-byte chunks: identifiers such as C1 ... C10000 fold
// onto a quarter as many values, and a look-up walks chains of several records, each a cache miss
// on the pricing loop's path. The index is open addressing over twice as many slots as there are
// counterparties, each slot holding the hash, the length and the record, so that a look-up reads
// one slot (seldom two) and the record it returns.
struct RSKCPTYINDEX {
    struct Slot {
        uint32_t hash;        // the identifier's hash, high half
        uint32_t length;      // the identifier's length without trailing blanks
        RSKCPTY* counterparty;
    };
    Slot* slots;
    uint64_t mask;            // slots - 1 (a power of two)
    uint32_t count;           // the table's item count the index was made for
};

namespace {

// FNV-1a over the identifier's bytes, mixed so that the low bits (the slot) and the high ones
// (kept in the slot) both depend on every byte.
uint64_t identifier_hash(const char* id, size_t length) {
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<uint8_t>(id[i]);
        h *= 1099511628211ULL;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

// Identifiers compare as the table compares them: equal when equal without trailing blanks.
size_t key_length(const char* id) { return static_cast<size_t>(wzstrip(id, wzstlen(id))); }

void free_index(qor_pool* pool, RSKCPTYINDEX* index) {
    if (index == nullptr) return;
    vmfree_handler(pool, index->slots, (index->mask + 1) * sizeof(RSKCPTYINDEX::Slot), QOR_FREE_SIZED);
    vmfree_handler(pool, index, sizeof *index, QOR_FREE_SIZED);
}

}  // namespace

void build_cpty_index(qor_pool* pool, RSKCPTYCON* c) {
    free_cpty_index(pool, c);
    if (c->counterparties == nullptr || c->counterparties->item_count == 0) return;
    uint64_t size = 16;
    while (size < 2 * static_cast<uint64_t>(c->counterparties->item_count)) size *= 2;
    auto* index = static_cast<RSKCPTYINDEX*>(vmalcp_handler(pool, sizeof(RSKCPTYINDEX), QOR_ALLOC_ZERO));
    if (index == nullptr) return;
    index->slots = static_cast<RSKCPTYINDEX::Slot*>(vmalcp_handler(pool, size * sizeof(RSKCPTYINDEX::Slot), QOR_ALLOC_ZERO));
    if (index->slots == nullptr) {
        vmfree_handler(pool, index, sizeof *index, QOR_FREE_SIZED);
        return;
    }
    index->mask = size - 1;
    index->count = c->counterparties->item_count;
    for (const hash_item* item = enumerate_table(c->counterparties); item != nullptr; item = item->next) {
        auto* counterparty = static_cast<RSKCPTY*>(item->value);
        const size_t length = key_length(counterparty->id);
        const uint64_t h = identifier_hash(counterparty->id, length);
        uint64_t at = h & index->mask;
        while (index->slots[at].counterparty != nullptr) at = (at + 1) & index->mask;
        index->slots[at] = {static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(length), counterparty};
    }
    c->index = index;
}

void free_cpty_index(qor_pool* pool, RSKCPTYCON* c) {
    free_index(pool, c->index);
    c->index = nullptr;
}

RSKCPTY* find_cpty(const RSKCPTYCON* c, const char* identifier) {
    if (c->counterparties == nullptr) return nullptr;
    const RSKCPTYINDEX* index = c->index;
    // The table is the record: an index made before it last changed is not used.
    if (index != nullptr && index->count == c->counterparties->item_count) {
        const size_t length = key_length(identifier);
        const uint64_t h = identifier_hash(identifier, length);
        for (uint64_t at = h & index->mask;; at = (at + 1) & index->mask) {
            const RSKCPTYINDEX::Slot& slot = index->slots[at];
            if (slot.counterparty == nullptr) return nullptr;
            if (slot.hash == static_cast<uint32_t>(h >> 32) && slot.length == length &&
                std::memcmp(slot.counterparty->id, identifier, length) == 0)
                return slot.counterparty;
        }
    }
    const hash_item* item = hash_query(c->counterparties, identifier);
    return item != nullptr ? static_cast<RSKCPTY*>(item->value) : nullptr;
}
