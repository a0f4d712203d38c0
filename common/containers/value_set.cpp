// Ordered value sets over the height-balanced tree: create, add, find, list and free.
// Nodes are carved from chunks of the set's pool and are never moved until the set ends.
#include "common/containers/value_set.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/containers/ordering.h"
#include "host/missing.h"

// 2^-53 times 500: relative distance below which two numeric keys are one key.
static constexpr double kKeyTolerance = 500.0 * 1.110223024625157e-16;

static const unsigned char* key_of(const qor_avl_node* n, int offset) {
    return reinterpret_cast<const unsigned char*>(n) + offset;
}

// Compares the key bytes of two nodes as unsigned bytes over length, and folds memcmp's result to
// exactly -1, 0 or 1 so callers can test for those values.
int CompC(const qor_avl_node* a, const qor_avl_node* b, int length, int offset) {
    int c = std::memcmp(key_of(a, offset), key_of(b, offset), static_cast<size_t>(length));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Gives the same order as CompC for every pair of nodes.
int ztrecc(const qor_avl_node* a, const qor_avl_node* b, int length, int offset) {
    return CompC(a, b, length, offset);
}

// Any missing value goes to zdblcom, so the comparison of missing values is decided there.
// Otherwise two numbers are one key when |x - y| <= |x + y| * kKeyTolerance: 1.0 and 1.0 + 1e-14
// differ by 1e-14, which is below 2 * 5.55e-14, so they compare as 0.
int zvnumcmp(double x, double y) {
    if (zismiss(x) || zismiss(y)) return zdblcom(x, y);
    if (std::fabs(x - y) <= std::fabs(x + y) * kKeyTolerance) return 0;
    return x < y ? -1 : 1;
}

int CompD(const qor_avl_node* a, const qor_avl_node* b, int, int offset) {
    double x, y;
    // The keys are copied out with memcpy because a double at key_offset inside a node need not be
    // aligned.
    std::memcpy(&x, key_of(a, offset), sizeof x);
    std::memcpy(&y, key_of(b, offset), sizeof y);
    return zvnumcmp(x, y);
}

// A node is its tree links followed by the key. A numeric key is stored as an 8-byte double; its
// width of 16 is only the listing width.
static size_t node_size(const value_set* set) {
    return static_cast<size_t>(set->key_offset) +
           (set->kind == VSET_NUMERIC ? sizeof(double) : static_cast<size_t>(set->width));
}

// Clears *out once out and pool are known, so a failed call never leaves an earlier set in *out.
// The head comes zero-filled from the pool, so root, count, chunks and output all start empty.
int zvinit(value_set** out, qor_pool* pool, int kind, int key_length, int format) {
    if (!out || !pool) return VSET_NULL;
    *out = nullptr;
    if (kind != VSET_NUMERIC && kind != VSET_CHARACTER) return VSET_BAD_KIND;
    if (kind == VSET_CHARACTER && key_length < 1) return VSET_BAD_LENGTH;
    auto* set = static_cast<value_set*>(pool->allocate(pool, sizeof(value_set), QOR_ALLOC_ZERO));
    if (!set) return VSET_NO_MEMORY;
    set->pool = pool;
    set->kind = kind;
    set->key_offset = kValueKeyOffset;
    if (kind == VSET_NUMERIC) {
        set->width = VSET_NUMERIC_WIDTH;
        set->format = format == 0 ? VSET_DEFAULT_FORMAT : format;
        set->compare = CompD;
    } else {
        set->width = key_length;
        set->format = 0;
        set->compare = CompC;
    }
    *out = set;
    return VSET_OK;
}

// A node holding a copy of the key, from the set's pool; null when memory runs out.
static qor_avl_node* new_node(value_set* set, const void* key) {
    size_t size = node_size(set);
    // Used only by zvfind, for a probe too large for its stack buffer. This node is taken from the
    // pool directly, not carved from a chunk.
    auto* node = static_cast<qor_avl_node*>(set->pool->allocate(set->pool, size, QOR_ALLOC_PLAIN));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof(qor_avl_node));
    std::memcpy(reinterpret_cast<unsigned char*>(node) + set->key_offset, key, size - set->key_offset);
    return node;
}

static void free_node(value_set* set, qor_avl_node* node) {
    set->pool->release(set->pool, node, node_size(set), QOR_FREE_SIZED);
}

// Nodes of the tree are carved from chunks, 16-byte aligned: a set of a million keys then costs
// a few hundred allocations, not a million.
static constexpr size_t kChunkBytes = 64 * 1024, kChunkLink = 16;

// Rounds the node size up to a multiple of 16 so that each node carved after the 16-byte header
// starts 16-byte aligned. For example, a 41-byte node takes 48 bytes.
static size_t carved_size(const value_set* set) { return (node_size(set) + 15) & ~static_cast<size_t>(15); }

static qor_avl_node* carve_node(value_set* set, const void* key) {
    const size_t size = carved_size(set);
    // Takes a new chunk when there is none or the node would overrun the newest one; the tail of
    // the old chunk is then left unused. A node larger than 64 KiB minus the link gets a chunk of
    // exactly its size plus the link.
    if (set->chunks == nullptr || set->chunk_used + size > set->chunk_size) {
        const size_t bytes = kChunkLink + size > kChunkBytes ? kChunkLink + size : kChunkBytes;
        auto* chunk = static_cast<unsigned char*>(set->pool->allocate(set->pool, bytes, QOR_ALLOC_PLAIN));
        if (!chunk) return nullptr;
        // The chunk's first 16 bytes: the chunk before it and this chunk's size.
        std::memcpy(chunk, &set->chunks, sizeof set->chunks);
        std::memcpy(chunk + sizeof set->chunks, &bytes, sizeof bytes);
        set->chunks = chunk;
        set->chunk_used = kChunkLink;
        set->chunk_size = bytes;
    }
    auto* node = reinterpret_cast<qor_avl_node*>(set->chunks + set->chunk_used);
    set->chunk_used += size;
    std::memset(node, 0, sizeof(qor_avl_node));
    std::memcpy(reinterpret_cast<unsigned char*>(node) + set->key_offset, key,
                node_size(set) - static_cast<size_t>(set->key_offset));
    return node;
}

// Gives back the node carved last (an insertion the tree refused).
static void uncarve_node(value_set* set) { set->chunk_used -= carved_size(set); }

static void free_chunks(value_set* set) {
    // Each chunk's link and size are read before it is released, because both live inside the
    // memory being given back.
    while (set->chunks != nullptr) {
        unsigned char* chunk = set->chunks;
        size_t bytes = 0;
        std::memcpy(&set->chunks, chunk, sizeof set->chunks);
        std::memcpy(&bytes, chunk + sizeof set->chunks, sizeof bytes);
        set->pool->release(set->pool, chunk, bytes, QOR_FREE_SIZED);
    }
    set->chunk_used = 0;
    set->chunk_size = 0;
}

static int key_length_of(const value_set* set) {
    return set->kind == VSET_NUMERIC ? static_cast<int>(sizeof(double)) : set->width;
}

// Wraps the key in a probe node so the tree's comparison treats it like a stored node. Returns the
// stored node with an equal key, or null; it is also null when a large probe cannot be allocated.
qor_avl_node* zvfind(value_set* set, const void* key) {
    if (!set || !key) return nullptr;
    // A probe that fits lives on the stack: a look-up, made once per value added, then costs no
    // allocation.
    alignas(qor_avl_node) unsigned char local[512];
    const size_t size = node_size(set);
    qor_avl_node* probe = nullptr;
    if (size <= sizeof local) {
        probe = reinterpret_cast<qor_avl_node*>(local);
        std::memset(local, 0, sizeof(qor_avl_node));
        std::memcpy(local + set->key_offset, key, size - static_cast<size_t>(set->key_offset));
    } else {
        probe = new_node(set, key);
    }
    if (!probe) return nullptr;
    qor_avl_node* found = ztrefdf(&set->root, probe, key_length_of(set), set->key_offset, set->compare);
    if (probe != reinterpret_cast<qor_avl_node*>(local)) free_node(set, probe);
    return found;
}

int zvadd(value_set* set, const void* key) {
    if (!set || !key) return VSET_NULL;
    // A key already present under the set's comparison returns VSET_PRESENT and changes neither
    // the count nor any sequence number. For numeric sets this includes keys that are only
    // near-equal.
    if (zvfind(set, key)) return VSET_PRESENT;
    qor_avl_node* node = carve_node(set, key);
    if (!node) return VSET_NO_MEMORY;
    // The sequence number is the count before this key, so keys are numbered 0, 1, 2 in the order
    // they are first added.
    node->tag = set->count;
    qor_avl_node* put = ztrebdf(&set->root, node, key_length_of(set), set->key_offset, set->compare);
    if (put != node) {
        // Only the most recently carved node can be given back, and this node is that one.
        uncarve_node(set);
        return put ? VSET_TREE_OTHER : VSET_TREE_REFUSED;
    }
    // Counted only once the node is in the tree, so a failed insertion leaves the set consistent.
    set->count += 1;
    return VSET_OK;
}

// Returns -1 for a key that is not in the set and for a null set.
int zvseqno(value_set* set, const void* key) {
    qor_avl_node* node = zvfind(set, key);
    return node ? node->tag : -1;
}

int zvcount(const value_set* set) { return set ? set->count : 0; }

int zvsize(const value_set* set) { return set ? set->width : 0; }

// Tries precisions 15 down to 1 and keeps the first text that fits in width. For 1/3 at width 16,
// 15 digits give 17 characters, so 14 digits, "0.33333333333333", are used. Text that still does
// not fit is cut to its first width characters.
void zvfmtnum(double value, int width, int, char* out) {
    char text[64];
    int length = 0;
    if (zismiss(value)) {
        int code = qor::is_missing(value) ? qor::missing_code(value) : 0;
        text[0] = '.';
        text[1] = static_cast<char>(code);
        // A missing value with code 0 is written as "."; any other code writes "." followed by the
        // code as one character.
        length = code == 0 ? 1 : 2;
    } else {
        for (int precision = 15; precision >= 1; --precision) {
            length = std::snprintf(text, sizeof text, "%.*g", precision, value);
            if (length <= width) break;
        }
        if (length > width) length = width;
    }
    std::memset(out, ' ', static_cast<size_t>(width));
    // The text is right-aligned, with blanks filling the left.
    std::memcpy(out + (width - length), text, static_cast<size_t>(length));
}

// In-order walk writing each key into the output array.
static void list_keys(value_set* set, qor_avl_node* node, int mode) {
    if (!node) return;
    list_keys(set, node->left, mode);
    // The in-order walk makes write_position each key's sorted rank. Mode 0 writes each key at its
    // insertion number, which gives insertion order. Mode 1 writes it at its rank and also sets
    // the node's tag to that rank, so zvseqno then answers the sorted position. Any other mode
    // only counts.
    int slot = -1;
    if (mode == 0) slot = node->tag;
    else if (mode == 1) slot = node->tag = set->write_position;
    if (slot >= 0 && slot < set->count) {
        char* target = set->output + static_cast<size_t>(slot) * set->width;
        const unsigned char* key = key_of(node, set->key_offset);
        if (set->kind == VSET_NUMERIC) {
            double value;
            std::memcpy(&value, key, sizeof value);
            zvfmtnum(value, set->width, set->format, target);
        } else {
            std::memcpy(target, key, static_cast<size_t>(set->width));
        }
    }
    set->write_position += 1;
    list_keys(set, node->right, mode);
}

static void free_output(value_set* set) {
    if (set->output) set->pool->release(set->pool, set->output, set->output_size, QOR_FREE_SIZED);
    set->output = nullptr;
    set->output_size = 0;
}

// The previous listing is released first, so a pointer from an earlier call is no longer valid. An
// empty set allocates nothing and hands out null.
int zvbuild(value_set* set, int mode, char** out) {
    if (!set) return VSET_NULL;
    if (!out) return VSET_NULL_OUT;
    free_output(set);
    set->write_position = 0;
    size_t size = static_cast<size_t>(set->width) * static_cast<size_t>(set->count);
    if (size > 0) {
        set->output = static_cast<char*>(set->pool->allocate(set->pool, size, QOR_ALLOC_PLAIN));
        if (!set->output) return VSET_NO_MEMORY;
        set->output_size = size;
        std::memset(set->output, ' ', size);   // other modes write nothing: hand out blanks
    }
    list_keys(set, set->root, mode);
    // If the walk visits a different number of nodes than count, the call fails and *out is left
    // unchanged.
    if (set->write_position != set->count) return VSET_COUNT_MISMATCH;
    *out = set->output;
    return VSET_OK;
}

// Releases the listing, then every chunk (and with them every node), then the head itself; the set
// must not be used afterwards.
int zvterm(value_set* set) {
    if (!set) return VSET_NULL;
    free_output(set);
    free_chunks(set);
    set->root = nullptr;
    set->pool->release(set->pool, set, sizeof(value_set), QOR_FREE_SIZED);
    return VSET_OK;
}
