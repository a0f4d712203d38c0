// Value lists of an instrument file being written: keys packed in chunks, an open-addressing
// hash of key numbers (made once keys stop ascending) to find them again, one sort at the end.
#include "engine/files/instrument_value_lists.h"

#include <algorithm>
#include <cstring>

#include "common/containers/ordering.h"
#include "common/containers/value_set.h"
#include "host/pool.h"

namespace {

constexpr const char* kLabel = "instrument variable values";
constexpr size_t kChunkBytes = 1 << 20;
// Per key one 8-byte entry (the number, or where the text is), in blocks of a megabyte that are
// never moved: growing copies nothing, and freed blocks are taken again by the next file.
constexpr size_t kEntryBytes = 8;
constexpr uint32_t kEntryShift = 17, kEntriesPerBlock = 1u << kEntryShift;
constexpr uint32_t kFirstSlots = 1024;   // a power of two; the table doubles at half full

}  // namespace

struct RSKVALUELIST {
    qor_pool* pool;
    bool numeric;
    size_t width;
    // Numbers are kept in their entries. Texts are kept without their trailing blanks, each as
    // a u16 length and its bytes, in chunks: an identifier of 12 characters in a 256-byte
    // variable costs 14 bytes, not 256; the entry holds its address.
    unsigned char* chunk;        // the newest chunk, and the bytes of it in use
    size_t chunk_used;
    unsigned char** chunks;      // every chunk, to give them back
    uint32_t chunk_count, chunk_capacity;
    unsigned char** entries;     // the entry blocks: key number n is entry n % 2^17 of block n / 2^17
    uint32_t entry_blocks, entry_capacity;
    uint32_t count;              // keys held
    // High half: the key's hash; low half: key number + 1, 0 empty. Null while every key came
    // after the key before it: a new key is then told from the held ones by the last alone.
    uint64_t* slots;
    uint32_t slot_count;
    bool ascending;              // every key came after the key before it: no sort needed
    uint32_t* order;             // after the sort: key numbers in ascending order (null: as held)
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

unsigned char* entry_of(const RSKVALUELIST* list, uint32_t number) {
    return list->entries[number >> kEntryShift] + static_cast<size_t>(number & (kEntriesPerBlock - 1)) * kEntryBytes;
}

// Where a text key's length and bytes are.
const unsigned char* text_at(const RSKVALUELIST* list, uint32_t number) {
    const unsigned char* at = nullptr;
    std::memcpy(&at, entry_of(list, number), sizeof at);
    return at;
}

double number_at(const RSKVALUELIST* list, uint32_t number) {
    double x = 0;
    std::memcpy(&x, entry_of(list, number), sizeof x);
    return x;
}

// The kept bytes of a held key and their number.
const unsigned char* key_at(const RSKVALUELIST* list, uint32_t number, size_t* length) {
    if (list->numeric) {
        *length = sizeof(double);
        return entry_of(list, number);
    }
    const unsigned char* at = text_at(list, number);
    *length = length_of(at);
    return at + 2;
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

// Order of two texts of kept lengths na and nb as their blank-padded forms compare byte by byte.
int compare_texts(const unsigned char* a, size_t na, const unsigned char* b, size_t nb) {
    const size_t common = std::min(na, nb);
    const int c = std::memcmp(a, b, common);
    if (c != 0 || na == nb) return c;
    // The shorter one goes on with blanks.
    const unsigned char* rest = na > nb ? a : b;
    for (size_t i = common; i < std::max(na, nb); ++i)
        if (rest[i] != ' ') return (rest[i] > ' ') == (na > nb) ? 1 : -1;
    return 0;
}

// Ascending order of a held key and the kept bytes of another: bytes for character keys,
// zdblcom (missing values first) for numbers.
int compare_with(const RSKVALUELIST* list, uint32_t held, const unsigned char* key, size_t length) {
    if (list->numeric) {
        double x = 0;
        std::memcpy(&x, key, sizeof x);
        return zdblcom(number_at(list, held), x);
    }
    const unsigned char* at = text_at(list, held);
    return compare_texts(at + 2, length_of(at), key, length);
}

int compare(const RSKVALUELIST* list, uint32_t a, uint32_t b) {
    size_t length = 0;
    const unsigned char* key = key_at(list, b, &length);
    return compare_with(list, a, key, length);
}

bool same_key(const RSKVALUELIST* list, uint32_t held, const unsigned char* key, size_t length) {
    size_t held_length = 0;
    const unsigned char* bytes = key_at(list, held, &held_length);
    return held_length == length && std::memcmp(bytes, key, length) == 0;
}

// Makes the table at least twice as large as the keys held (and a new one that is) and enters
// every held key: 0, or 1 when memory runs out.
int grow_slots(RSKVALUELIST* list) {
    uint32_t count = list->slot_count == 0 ? kFirstSlots : list->slot_count * 2;
    while (count < 2 * static_cast<uint64_t>(list->count) + 2) count *= 2;
    auto* slots = static_cast<uint64_t*>(xmalloc_labelled(list->pool, count * sizeof(uint64_t), QOR_ALLOC_ZERO, kLabel));
    if (slots == nullptr) return 1;
    for (uint32_t number = 0; number < list->count; ++number) {
        size_t length = 0;
        const unsigned char* held = key_at(list, number, &length);
        const uint64_t hash = hash_of(held, length);
        uint32_t to = static_cast<uint32_t>(hash >> 32) & (count - 1);
        while (slots[to] != 0) to = (to + 1) & (count - 1);
        slots[to] = (hash & 0xFFFFFFFF00000000ull) | (number + 1);
    }
    give_back(list->pool, list->slots, list->slot_count * sizeof(uint64_t));
    list->slots = slots;
    list->slot_count = count;
    return 0;
}

// The slot of a key in the table: where it is held (*held set), else the empty slot where the
// probe from its hash ends. The table is never more than half full, so the probe ends.
uint32_t probe(const RSKVALUELIST* list, uint32_t tag, const unsigned char* key, size_t length, bool* held) {
    const uint32_t mask = list->slot_count - 1;
    uint32_t at = tag & mask;
    for (; list->slots[at] != 0; at = (at + 1) & mask) {
        const uint64_t slot = list->slots[at];
        if (static_cast<uint32_t>(slot >> 32) != tag) continue;
        if (same_key(list, static_cast<uint32_t>(slot) - 1, key, length)) {
            *held = true;
            return at;
        }
    }
    *held = false;
    return at;
}

// Adds a new block of `bytes` to the list of blocks `blocks` (count and capacity given), the
// list doubling when full: the block, or null when memory runs out.
unsigned char* add_block(qor_pool* pool, unsigned char*** blocks, uint32_t* count, uint32_t* capacity, size_t bytes) {
    if (*count == *capacity) {
        const uint32_t grown = *capacity == 0 ? 16 : *capacity * 2;
        auto** bigger = static_cast<unsigned char**>(take(pool, grown * sizeof(unsigned char*)));
        if (bigger == nullptr) return nullptr;
        if (*count > 0) std::memcpy(bigger, *blocks, *count * sizeof(unsigned char*));
        give_back(pool, *blocks, *capacity * sizeof(unsigned char*));
        *blocks = bigger;
        *capacity = grown;
    }
    auto* block = static_cast<unsigned char*>(take(pool, bytes));
    if (block != nullptr) (*blocks)[(*count)++] = block;
    return block;
}

// Stores a key of `length` kept bytes as key number `count`: 0, or 1 when memory runs out.
int store(RSKVALUELIST* list, const unsigned char* key, size_t length) {
    if ((list->count >> kEntryShift) == list->entry_blocks &&
        add_block(list->pool, &list->entries, &list->entry_blocks, &list->entry_capacity, kEntriesPerBlock * kEntryBytes) == nullptr)
        return 1;
    if (list->numeric) {
        std::memcpy(entry_of(list, list->count), key, sizeof(double));
        return 0;
    }
    const size_t bytes = 2 + length;
    if (list->chunk == nullptr || list->chunk_used + bytes > kChunkBytes) {
        list->chunk = add_block(list->pool, &list->chunks, &list->chunk_count, &list->chunk_capacity, kChunkBytes);
        if (list->chunk == nullptr) return 1;
        list->chunk_used = 0;
    }
    unsigned char* at = list->chunk + list->chunk_used;
    const auto n = static_cast<uint16_t>(length);
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + 2, key, length);
    list->chunk_used += bytes;
    std::memcpy(entry_of(list, list->count), &at, sizeof at);
    return 0;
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
    return list;
}

int value_list_add(RSKVALUELIST* list, const void* key) {
    const auto* bytes = static_cast<const unsigned char*>(key);
    const size_t length = kept_length(list, bytes);
    if (list->slots == nullptr) {
        // Keys so far ascending (identifiers and amounts of a sorted portfolio): a key after the
        // last is new, the last again is held; anything else needs the table from now on.
        if (list->count > 0) {
            const uint32_t last = list->count - 1;
            if (same_key(list, last, bytes, length)) return 0;
            if (compare_with(list, last, bytes, length) >= 0) {
                list->ascending = false;
                if (grow_slots(list) != 0) return 1;
            }
        }
        if (list->slots == nullptr) {
            if (store(list, bytes, length) != 0) return 1;
            ++list->count;
            return 0;
        }
    }
    const uint64_t hash = hash_of(bytes, length);
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    bool held = false;
    uint32_t at = probe(list, tag, bytes, length, &held);
    if (held) return 0;
    // A new key that would fill the table past half: the table doubles first, so that a probe
    // stays short and always ends at an empty slot. When it cannot grow, the key is not taken
    // and the list stays as it was.
    if (2 * (static_cast<uint64_t>(list->count) + 1) > list->slot_count) {
        if (grow_slots(list) != 0) return 1;
        at = probe(list, tag, bytes, length, &held);
    }
    if (store(list, bytes, length) != 0) return 1;
    const uint32_t number = list->count++;
    list->slots[at] = (static_cast<uint64_t>(tag) << 32) | (number + 1);
    return 0;
}

int value_list_sort(RSKVALUELIST* list) {
    give_back(list->pool, list->order, list->order_bytes);
    list->order = nullptr;
    list->sorted = 0;
    list->order_bytes = 0;
    if (list->count == 0) return 0;
    // Keys met in ascending order (identifiers of a sorted portfolio) need no sort, and unless two
    // neighbouring numbers are one value, no order either: the keys are copied as they are held.
    if (list->ascending) {
        uint32_t n = 1;
        if (list->numeric)
            while (n < list->count && zvnumcmp(number_at(list, n - 1), number_at(list, n)) != 0) ++n;
        if (!list->numeric || n == list->count) return 0;
    }
    auto* order = static_cast<uint32_t*>(take(list->pool, list->count * sizeof(uint32_t)));
    if (order == nullptr) return 1;
    list->order_bytes = list->count * sizeof(uint32_t);
    for (uint32_t n = 0; n < list->count; ++n) order[n] = n;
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
        size_t length = 0;
        const unsigned char* held = key_at(list, number, &length);
        std::memcpy(out, held, length);
        std::memset(out + length, ' ', list->width - length);
    }
}

void value_list_free(RSKVALUELIST* list) {
    if (list == nullptr) return;
    qor_pool* pool = list->pool;
    for (uint32_t c = 0; c < list->chunk_count; ++c) give_back(pool, list->chunks[c], kChunkBytes);
    give_back(pool, list->chunks, list->chunk_capacity * sizeof(unsigned char*));
    for (uint32_t b = 0; b < list->entry_blocks; ++b) give_back(pool, list->entries[b], kEntriesPerBlock * kEntryBytes);
    give_back(pool, list->entries, list->entry_capacity * sizeof(unsigned char*));
    give_back(pool, list->slots, list->slot_count * sizeof(uint64_t));
    give_back(pool, list->order, list->order_bytes);
    give_back(pool, list, sizeof(RSKVALUELIST));
}
