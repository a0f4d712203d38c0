// The position file of a mitigation run: one fixed-length record of values per priced position
// (its state rows, then its per-state values), found by identifier in the container's table.
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/counterparty/container_texts.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/counterparty/identifier_form.h"
#include "host/print.h"

namespace {

// Starting bucket count for the container's position table, which is created on the first insert.
constexpr int kPositionBuckets = 5000;
// Position keys are cut to 32 characters, matching kIdLimit in the mitigation run. A lookup then
// finds the same form under which the position was stored.
constexpr size_t kKeyLimit = 32;

// Bytes of the rows part of a record; -1 when it does not fit 63 bits.
int64_t rows_bytes(const RSKPOSFILE* file) {
    // A record holds state_count + 1 rows of statelength bytes. With state_count 4 and statelength
    // 40, that is 5 × 40 = 200 bytes.
    if (file == nullptr || file->state_count < 1 || file->statelength < 0) return -1;
    const int64_t rows = static_cast<int64_t>(file->state_count) + 1;
    int64_t bytes = 0;
    if (__builtin_mul_overflow(rows, static_cast<int64_t>(file->statelength), &bytes)) return -1;
    return bytes;
}

// One double per row. With state_count 4 the values part takes 5 × 8 = 40 bytes.
int64_t values_bytes(const RSKPOSFILE* file) {
    return (static_cast<int64_t>(file->state_count) + 1) * static_cast<int64_t>(sizeof(double));
}

// Offset of the position's record; -1 on overflow or a bad ordinal.
int64_t record_offset(const RSKPOSITION* position) {
    // Records are numbered from 1 and lie end to end. Ordinal 3 with 240-byte records starts at (3
    // − 1) × 240 = 480.
    const int64_t r = position_record_bytes(position->file);
    if (r < 0 || position->ordinal < 1) return -1;
    int64_t offset = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(position->ordinal) - 1, r, &offset)) return -1;
    return offset;
}

}  // namespace

// Null on any missing argument or a negative count. The file takes over `member`, which
// delete_position_file deletes.
RSKPOSFILE* new_position_file(qor_pool* pool, const char* name, utilfile* member, int32_t states,
                              int32_t statelength) {
    if (pool == nullptr || name == nullptr || member == nullptr || states < 0 || statelength < 0) return nullptr;
    auto* file = static_cast<RSKPOSFILE*>(vmalcp_handler(pool, sizeof(RSKPOSFILE), QOR_ALLOC_ZERO));
    if (file == nullptr) return nullptr;
    file->name = rsk_text_copy(pool, name);
    if (file->name == nullptr) {
        vmfree_handler(pool, file, sizeof *file, QOR_FREE_SIZED);
        return nullptr;
    }
    file->name_length = static_cast<int16_t>(std::strlen(file->name));
    file->member = member;
    // One more state than asked for is kept. With states 3, state_count is 4 and a record holds 5
    // rows.
    file->state_count = states + 1;
    file->statelength = statelength;
    return file;
}

// Both open and close map any failure of the utility file to 2.
int open_position_file(RSKPOSFILE* file) {
    if (file == nullptr || file->member == nullptr) return 2;
    return open_utilfile(file->member) == 0 ? 0 : 2;
}

int close_position_file(RSKPOSFILE* file) {
    if (file == nullptr || file->member == nullptr) return 2;
    return close_utilfile(file->member) == 0 ? 0 : 2;
}

// Deletes the member utility file together with the record.
int delete_position_file(qor_pool* pool, RSKPOSFILE* file) {
    if (pool == nullptr) return 1;
    if (file == nullptr) return 0;
    if (file->member != nullptr) delete_utilfile(pool, file->member);
    rsk_text_free(pool, file->name);
    vmfree_handler(pool, file, sizeof *file, QOR_FREE_SIZED);
    return 0;
}

// Record size is the rows part plus the values part. With statelength 40 and state_count 4: 200 +
// 40 = 240 bytes, or −1 on overflow.
int64_t position_record_bytes(const RSKPOSFILE* file) {
    const int64_t rows = rows_bytes(file);
    if (rows < 0) return -1;
    int64_t total = 0;
    if (__builtin_add_overflow(rows, values_bytes(file), &total)) return -1;
    return total;
}

// The key is stored upper-cased, trimmed and cut to 32 characters, so differently written keys end
// up the same.
RSKPOSITION* new_position(qor_pool* pool, const char* key, RSKPOSFILE* file) {
    if (pool == nullptr || key == nullptr || file == nullptr) return nullptr;
    // In the form of every comparison of identifiers, at most 32 characters.
    char upper[kKeyLimit + 1];
    rsk_identifier_form(key, std::strlen(key), upper, kKeyLimit);
    auto* position = static_cast<RSKPOSITION*>(vmalcp_handler(pool, sizeof(RSKPOSITION), QOR_ALLOC_ZERO));
    if (position == nullptr) return nullptr;
    position->key = rsk_text_copy(pool, upper);
    if (position->key == nullptr) {
        vmfree_handler(pool, position, sizeof *position, QOR_FREE_SIZED);
        return nullptr;
    }
    position->file = file;
    // The ordinal is the file's new count: the first position is 1, the second 2, and so on. It
    // fixes the position's record offset.
    position->ordinal = ++file->count;
    position->role = RSKPOS_EXPOSURE;
    return position;
}

int delete_position(qor_pool* pool, RSKPOSITION* position) {
    if (pool == nullptr) return 1;
    if (position == nullptr) return 0;
    rsk_text_free(pool, position->key);
    vmfree_handler(pool, position, sizeof *position, QOR_FREE_SIZED);
    return 0;
}

// Returns 1 on a missing argument or no memory, and 3 when a position with the same key is already
// there. The table is created on the first call.
int insert_position(qor_pool* pool, RSKMITIGATIONCON* container, RSKPOSITION* position) {
    if (pool == nullptr || container == nullptr || position == nullptr) return 1;
    if (container->positions == nullptr) {
        container->positions = new_hash_table(pool, kPositionBuckets);
        if (container->positions == nullptr) return 1;
    }
    if (hash_query(container->positions, position->key) != nullptr) return 3;
    hash_item* item = create_hash_item(pool, position->key, position);
    if (item == nullptr) return 1;
    // An item the table does not take is freed here, so it is not left behind unowned.
    if (hash_insert(container->positions, item) != HASH_INSERTED) {
        del_hash_item(pool, item);
        return 1;
    }
    return 0;
}

// Creates, enters and writes the position's record in one step. The `rows` and `values` buffers
// must hold rows_bytes and values_bytes of the file.
int store_position(qor_pool* pool, RSKMITIGATIONCON* container, RSKPOSFILE* file, const char* key, int32_t role,
                   uint8_t* rows, double* values) {
    RSKPOSITION* position = new_position(pool, key, file);
    if (position == nullptr) return 1;
    position->role = role;
    position->rows = rows;
    position->values = values;
    // A duplicate key returns 3 and a failure returns 1. In both cases the new position is
    // dropped, as the following lines show.
    const int entered = insert_position(pool, container, position);
    if (entered != 0) {
        // A key met again gives its ordinal back, so the records stay contiguous.
        --file->count;
        delete_position(pool, position);
        return entered;
    }
    // The record is written right away at the ordinal just given, so each stored position has its
    // bytes in the file.
    return write_position(container, position);
}

// Expects the key already in stored form, and logs nothing when it is absent.
RSKPOSITION* lookup_position(RSKMITIGATIONCON* container, const char* key) {
    hash_item* item = container != nullptr && key != nullptr ? hash_query(container->positions, key) : nullptr;
    return item != nullptr ? static_cast<RSKPOSITION*>(item->value) : nullptr;
}

// As lookup_position, but logs 598/300 with the key, or an empty text for a null key, when no
// position is found.
RSKPOSITION* find_position(RSKMITIGATIONCON* container, const char* key) {
    RSKPOSITION* position = lookup_position(container, key);
    if (position == nullptr) {
        const char* shown = key != nullptr ? key : "";
        xpmlog(598, 300, static_cast<int>(std::strlen(shown)), shown);
    }
    return position;
}

// Loads the stored record into the position's rows and values buffers. The caller must have
// pointed those at buffers large enough, as get_mit does.
RSKPOSITION* read_position(RSKMITIGATIONCON* container, const char* key) {
    RSKPOSITION* position = find_position(container, key);
    if (position == nullptr) return nullptr;
    // The rows come from the record's start and the values from `rows` bytes further on, the same
    // layout write_position uses.
    const int64_t offset = record_offset(position);
    const int64_t rows = rows_bytes(position->file);
    // Both transfers are checked: a record read half is as wrong as one not read.
    if (offset < 0 || rows < 0 || position->rows == nullptr || position->values == nullptr ||
        utility_read(position->file->member, position->rows, rows, offset) != 0 ||
        utility_read(position->file->member, position->values, values_bytes(position->file), offset + rows) != 0) {
        xpmlog(598, 301, static_cast<int>(std::strlen(position->key)), position->key);
        return nullptr;
    }
    return position;
}

// Overwrites the position's record at its ordinal with the current buffers. Failure logs 598/301
// with the key.
int write_position(RSKMITIGATIONCON*, RSKPOSITION* position) {
    if (position == nullptr) return 1;
    const int64_t offset = record_offset(position);
    const int64_t rows = rows_bytes(position->file);
    if (offset < 0 || rows < 0 || position->rows == nullptr || position->values == nullptr ||
        utility_write(position->file->member, position->rows, rows, offset) != 0 ||
        utility_write(position->file->member, position->values, values_bytes(position->file), offset + rows) != 0) {
        xpmlog(598, 301, static_cast<int>(std::strlen(position->key)), position->key);
        return 1;
    }
    return 0;
}

// Every position in the table is freed and then the table itself. The container is left with no
// table, and a later insert makes a new one.
int delete_positions(qor_pool* pool, RSKMITIGATIONCON* container) {
    if (pool == nullptr || container == nullptr || container->positions == nullptr) return 0;
    for (hash_item* item = enumerate_table(container->positions); item != nullptr; item = item->next)
        delete_position(pool, static_cast<RSKPOSITION*>(item->value));
    del_hash_table(pool, container->positions);
    container->positions = nullptr;
    return 0;
}
