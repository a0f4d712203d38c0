// Value lists of an instrument file being written: keys packed in chunks, an open-addressing
// hash of key numbers to find them again, and one sort when the information member is written.
#include "engine/files/instrument_value_lists.h"

#include <algorithm>
#include <cstring>

#include "common/containers/ordering.h"
#include "common/containers/value_set.h"
#include "host/pool.h"

namespace {

constexpr const char* kLabel = "instrument variable values";
constexpr size_t kChunkBytes = 1 << 20;
constexpr uint32_t kFirstSlots = 1024;   // a power of two; the table doubles at half full

}  // namespace

struct RSKVALUELIST {
    qor_pool* pool;
    bool numeric;
    size_t width;
    // Keys are kept without their trailing blanks, each as a u16 length and its bytes, in
    // chunks: an identifier of 12 characters in a 256-byte variable costs 14 bytes, not 256.
    unsigned char* chunk;        // the newest chunk, and the bytes of it in use
    size_t chunk_used;
    unsigned char** chunks;      // every chunk, to give them back
    size_t chunk_count, chunk_capacity;
    const unsigned char** keys;  // key number -> its length and bytes
    uint32_t count, key_capacity;
    uint64_t* slots;             // high half: the key's hash; low half: key number + 1, 0 empty
    uint32_t slot_count;
    bool ascending;              // every key came after the key before it: no sort needed
    uint32_t* order;             // after the sort: key numbers in ascending order
    uint32_t sorted;             // their number
    size_t order_bytes;          // bytes of `order` as allocated
};

namespace {

void* take(qor_pool* pool, size_t bytes) { return xmalloc_labelled(pool, bytes, QOR_ALLOC_PLAIN, kLabel); }
void give_back(qor_pool* pool, void* block, size_t bytes) {
    if (block != nullptr) pool->release(pool, block, bytes, QOR_FREE_SIZED);
}

uint16_t length_of(const unsigned char* stored) {
    uint16_t n = 0;
    std::memcpy(&n, stored, sizeof n);
    return n;
}

// Bytes of a key that count: all 8 of a number; a text without its trailing blanks.
size_t kept_length(const RSKVALUELIST* list, const unsigned char* key) {
    size_t n = list->width;
    if (!list->numeric)
        while (n > 0 && key[n - 1] == ' ') --n;
    return n;
}

double number_at(const RSKVALUELIST* list, uint32_t number) {
    double x = 0;
    std::memcpy(&x, list->keys[number] + 2, sizeof x);
    return x;
}

// The kept bytes mixed 8 at a time, then a finalizer that spreads every bit over the low bits
// the table uses (numbers such as 0.25 steps have all-zero low mantissa bits).
uint64_t hash_of(const unsigned char* key, size_t length) {
    uint64_t h = 1469598103934665603ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, key + i, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    for (; i < length; ++i) h = (h ^ key[i]) * 0x100000001B3ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Order of two stored texts as their blank-padded forms compare byte by byte.
int compare_texts(const unsigned char* a, const unsigned char* b) {
    const size_t na = length_of(a), nb = length_of(b), common = std::min(na, nb);
    const int c = std::memcmp(a + 2, b + 2, common);
    if (c != 0 || na == nb) return c;
    // The shorter one goes on with blanks.
    const unsigned char* rest = na > nb ? a + 2 : b + 2;
    for (size_t i = common; i < std::max(na, nb); ++i)
        if (rest[i] != ' ') return (rest[i] > ' ') == (na > nb) ? 1 : -1;
    return 0;
}

// Ascending order of two keys: bytes for character keys, zdblcom (missing values first) for
// numbers.
int compare(const RSKVALUELIST* list, uint32_t a, uint32_t b) {
    if (list->numeric) return zdblcom(number_at(list, a), number_at(list, b));
    return compare_texts(list->keys[a], list->keys[b]);
}

int grow_slots(RSKVALUELIST* list) {
    const uint32_t count = list->slot_count == 0 ? kFirstSlots : list->slot_count * 2;
    auto* slots = static_cast<uint64_t*>(xmalloc_labelled(list->pool, count * sizeof(uint64_t), QOR_ALLOC_ZERO, kLabel));
    if (slots == nullptr) return 1;
    for (uint32_t at = 0; at < list->slot_count; ++at) {
        const uint64_t slot = list->slots[at];
        if (slot == 0) continue;
        uint32_t to = static_cast<uint32_t>(slot >> 32) & (count - 1);
        while (slots[to] != 0) to = (to + 1) & (count - 1);
        slots[to] = slot;
    }
    give_back(list->pool, list->slots, list->slot_count * sizeof(uint64_t));
    list->slots = slots;
    list->slot_count = count;
    return 0;
}

// Stores a key of `length` kept bytes: its address, or null when memory runs out.
const unsigned char* store(RSKVALUELIST* list, const unsigned char* key, size_t length) {
    if (list->count == list->key_capacity) {
        const uint32_t capacity = list->key_capacity == 0 ? 1024 : list->key_capacity * 2;
        auto** keys = static_cast<const unsigned char**>(take(list->pool, capacity * sizeof(unsigned char*)));
        if (keys == nullptr) return nullptr;
        if (list->count > 0) std::memcpy(keys, list->keys, list->count * sizeof(unsigned char*));
        give_back(list->pool, list->keys, list->key_capacity * sizeof(unsigned char*));
        list->keys = keys;
        list->key_capacity = capacity;
    }
    const size_t bytes = 2 + length;
    if (list->chunk == nullptr || list->chunk_used + bytes > kChunkBytes) {
        if (list->chunk_count == list->chunk_capacity) {
            const size_t capacity = list->chunk_capacity == 0 ? 16 : list->chunk_capacity * 2;
            auto** chunks = static_cast<unsigned char**>(take(list->pool, capacity * sizeof(unsigned char*)));
            if (chunks == nullptr) return nullptr;
            if (list->chunk_count > 0) std::memcpy(chunks, list->chunks, list->chunk_count * sizeof(unsigned char*));
            give_back(list->pool, list->chunks, list->chunk_capacity * sizeof(unsigned char*));
            list->chunks = chunks;
            list->chunk_capacity = capacity;
        }
        list->chunk = static_cast<unsigned char*>(take(list->pool, kChunkBytes));
        if (list->chunk == nullptr) return nullptr;
        list->chunks[list->chunk_count++] = list->chunk;
        list->chunk_used = 0;
    }
    unsigned char* at = list->chunk + list->chunk_used;
    const auto n = static_cast<uint16_t>(length);
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + 2, key, length);
    list->chunk_used += bytes;
    list->keys[list->count] = at;
    return at;
}

}  // namespace

RSKVALUELIST* value_list_create(qor_pool* pool, bool numeric, int width) {
    if (pool == nullptr || width < 1 || width > 32767) return nullptr;
    auto* list = static_cast<RSKVALUELIST*>(xmalloc_labelled(pool, sizeof(RSKVALUELIST), QOR_ALLOC_ZERO, kLabel));
    if (list == nullptr) return nullptr;
    list->pool = pool;
    list->numeric = numeric;
    list->width = numeric ? sizeof(double) : static_cast<size_t>(width);
    list->ascending = true;
    if (grow_slots(list) != 0) {
        value_list_free(list);
        return nullptr;
    }
    return list;
}

int value_list_add(RSKVALUELIST* list, const void* key) {
    const auto* bytes = static_cast<const unsigned char*>(key);
    const size_t length = kept_length(list, bytes);
    const uint64_t hash = hash_of(bytes, length);
    const uint32_t tag = static_cast<uint32_t>(hash >> 32), mask = list->slot_count - 1;
    uint32_t at = tag & mask;
    for (; list->slots[at] != 0; at = (at + 1) & mask) {
        const uint64_t slot = list->slots[at];
        if (static_cast<uint32_t>(slot >> 32) != tag) continue;
        const unsigned char* held = list->keys[static_cast<uint32_t>(slot) - 1];
        if (length_of(held) == length && std::memcmp(held + 2, bytes, length) == 0) return 0;
    }
    if (store(list, bytes, length) == nullptr) return 1;
    const uint32_t number = list->count++;
    list->slots[at] = (static_cast<uint64_t>(tag) << 32) | (number + 1);
    if (number > 0 && list->ascending && compare(list, number - 1, number) >= 0) list->ascending = false;
    // Half full: the table doubles, so that a probe stays short.
    if (list->count * 2 > list->slot_count && grow_slots(list) != 0) return 1;
    return 0;
}

int value_list_sort(RSKVALUELIST* list) {
    give_back(list->pool, list->order, list->order_bytes);
    list->order = nullptr;
    list->sorted = 0;
    list->order_bytes = 0;
    if (list->count == 0) return 0;
    auto* order = static_cast<uint32_t*>(take(list->pool, list->count * sizeof(uint32_t)));
    if (order == nullptr) return 1;
    list->order_bytes = list->count * sizeof(uint32_t);
    for (uint32_t n = 0; n < list->count; ++n) order[n] = n;
    // Keys met in ascending order (identifiers of a sorted portfolio) need no sort.
    if (!list->ascending)
        std::sort(order, order + list->count, [list](uint32_t a, uint32_t b) { return compare(list, a, b) < 0; });
    uint32_t kept = list->count;
    if (list->numeric) {
        // Numbers that differ only in their last places are one value, as in the host's value sets.
        kept = 1;
        for (uint32_t n = 1; n < list->count; ++n)
            if (zvnumcmp(number_at(list, order[kept - 1]), number_at(list, order[n])) != 0) order[kept++] = order[n];
    }
    list->order = order;
    list->sorted = kept;
    return 0;
}

uint32_t value_list_count(const RSKVALUELIST* list) {
    if (list == nullptr) return 0;
    return list->order != nullptr ? list->sorted : list->count;
}

void value_list_copy(const RSKVALUELIST* list, uint32_t first, uint32_t count, char* out) {
    for (uint32_t i = 0; i < count; ++i, out += list->width) {
        const uint32_t number = list->order != nullptr ? list->order[first + i] : first + i;
        const unsigned char* held = list->keys[number];
        const size_t length = length_of(held);
        std::memcpy(out, held + 2, length);
        std::memset(out + length, ' ', list->width - length);
    }
}

void value_list_free(RSKVALUELIST* list) {
    if (list == nullptr) return;
    qor_pool* pool = list->pool;
    for (size_t c = 0; c < list->chunk_count; ++c) give_back(pool, list->chunks[c], kChunkBytes);
    give_back(pool, list->chunks, list->chunk_capacity * sizeof(unsigned char*));
    give_back(pool, list->keys, list->key_capacity * sizeof(unsigned char*));
    give_back(pool, list->slots, list->slot_count * sizeof(uint64_t));
    give_back(pool, list->order, list->order_bytes);
    give_back(pool, list, sizeof(RSKVALUELIST));
}
