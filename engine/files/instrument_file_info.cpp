// The information member of an instrument utility file: the types used and the value lists
// collected while writing, written by rsktriw, read back by rsktrir and printed by rsktrip.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/files/instrument_file.h"
#include "engine/files/instrument_file_internal.h"
#include "engine/files/instrument_file_messages.h"
#include "engine/files/instrument_value_lists.h"
#include "engine/files/instrument_values.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/run_block.h"
#include "host/catalog.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr uint32_t kRoleInstInfo9 = 9, kRoleInstInfo10 = 10;
constexpr uint8_t kListFlag = 0x04;
constexpr int kFactorKeyWidth = 32, kCurrencyKeyWidth = 3, kNumericWidth = 8;
constexpr uint64_t kStagingBytes = 1 << 20;

int name_length(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

// The width of the variable's list, or 0 when the variable keeps none.
int list_width(const RSKVARIABLE* v) {
    // Reference variables keep a list of 32-byte keys whatever their role or flags; only system
    // and instrument variables are tested further, and every other kind keeps none.
    if (v->kind == RSKVKIND_REFERENCE) return kFactorKeyWidth;
    if (v->kind != RSKVKIND_SYSTEM && v->kind != RSKVKIND_INSTRUMENT) return 0;
    // A system or instrument variable keeps a list when the list flag is set in role_flags or its
    // role is 9 or 10. Currency-string, quadratic and cash-flow storage always keep one.
    const bool listed = (v->role_flags & kListFlag) != 0 || v->role == kRoleInstInfo9 || v->role == kRoleInstInfo10 ||
                        v->storage_type == RSKSTORE_CUR_STR || v->storage_type == RSKSTORE_QUADRATIC ||
                        v->storage_type == RSKSTORE_CASH_FLOWS;
    if (!listed) return 0;
    // A listed variable whose storage type has no case below still gets 0, so no list is opened
    // for it.
    switch (v->storage_type) {
    case RSKSTORE_DOUBLE: return kNumericWidth;
    // Character keys are as wide as the variable, so a variable of length 12 keeps 12-byte keys.
    case RSKSTORE_CHAR: return static_cast<int>(v->length);
    case RSKSTORE_CUR_STR: case RSKSTORE_CASH_FLOWS: return kCurrencyKeyWidth;
    case RSKSTORE_QUADRATIC: return kFactorKeyWidth;
    default: return 0;
    }
}

// The list is freed and the pointer cleared, so any later null test on value_list means the
// variable keeps no list.
void forget_list(RSKVARIABLE* v) {
    value_list_free(v->value_list);
    v->value_list = nullptr;
}

int write_record(RSKTRANFILE* file, const RSKTRANREC& record) {
    // The record is packed into the file's shared record buffer and written as exactly
    // kTranRecordBytes. A write failure returns 2, the code rsktriw returns for I/O failures.
    tran_pack_record(&record, file->record);
    int rc = xcwrite(file->information, file->record, kTranRecordBytes);
    if (rc != 0) {
        xprrlog(0, rc);
        return 2;
    }
    return 0;
}

RSKTRANREC info_record(const RSKTRANFILE* file, uint32_t type) {
    RSKTRANREC record{};
    record.type = type;
    // Every information record carries the expected fingerprint; next_record rejects as foreign
    // any record whose fingerprint differs.
    record.fingerprint = file->expected_fingerprint;
    return record;
}

void name_into(RSKTRANNAME* out, const RSKOBJNAME& name) {
    // The length is narrowed to int16_t and copied without a terminator, so readers must use the
    // stored length.
    out->length = static_cast<int16_t>(name_length(name));
    std::memcpy(out->text, name.buffer, static_cast<size_t>(out->length));
}

int out_of_memory(RSKCON* con, size_t bytes, const char* label) {
    // The requested size and label are logged and con->error is set. Returning 1 lets callers
    // write return out_of_memory(...).
    xpmlog(598, 2797, static_cast<long>(bytes), label);
    con->error = 1;
    return 1;
}

}  // namespace

// ---- the used-type list and buffers ----

bool tran_type_used(const RSKTRANFILE* file, const RSKINSTTYPE* type) {
    // This is a linear search; the null test makes it false before any type has been marked.
    for (int i = 0; i < file->types_used && file->used_types != nullptr; ++i)
        if (file->used_types[i] == type) return true;
    return false;
}

int tran_mark_type(RSKCON* con, RSKTRANFILE* file, RSKINSTTYPE* type) {
    // Types are appended without a duplicate test, so callers check tran_type_used first, as
    // rsktrir does. Capacity goes 0 to 16, then doubles: 16, 32, 64.
    if (file->types_used >= file->used_capacity) {
        const int32_t capacity = file->used_capacity == 0 ? 16 : file->used_capacity * 2;
        const size_t bytes = static_cast<size_t>(capacity) * sizeof(RSKINSTTYPE*);
        void* grown = xmalloc_labelled(con->general_pool, bytes, QOR_ALLOC_ZERO, "instrument types used");
        if (grown == nullptr) return out_of_memory(con, bytes, "instrument types used");
        if (file->used_types != nullptr) {
            std::memcpy(grown, file->used_types, static_cast<size_t>(file->types_used) * sizeof(RSKINSTTYPE*));
            // The old array is released with its old capacity, because the pool frees by size.
            con->general_pool->release(con->general_pool, file->used_types,
                                       static_cast<size_t>(file->used_capacity) * sizeof(RSKINSTTYPE*), QOR_FREE_SIZED);
        }
        file->used_types = static_cast<RSKINSTTYPE**>(grown);
        file->used_capacity = capacity;
    }
    file->used_types[file->types_used++] = type;
    return 0;
}

int tran_reserve(RSKCON* con, unsigned char** buffer, size_t* capacity, size_t bytes, const char* label) {
    // The buffer only grows. A grown buffer is zero-filled and its old contents are not carried
    // over.
    if (bytes <= *capacity) return 0;
    qor_pool* pool = con->general_pool;
    auto* grown = static_cast<unsigned char*>(xmalloc_labelled(pool, bytes, QOR_ALLOC_ZERO, label));
    if (grown == nullptr) return out_of_memory(con, bytes, label);
    if (*buffer != nullptr) pool->release(pool, *buffer, *capacity, QOR_FREE_SIZED);
    *buffer = grown;
    *capacity = bytes;
    return 0;
}

void tran_release_buffers(RSKCON* con, RSKTRANFILE* file) {
    qor_pool* pool = con->general_pool;
    // With no pool nothing is released and the pointers stay as they are.
    if (pool == nullptr) return;
    if (file->values != nullptr) pool->release(pool, file->values, file->values_capacity, QOR_FREE_SIZED);
    if (file->block != nullptr) pool->release(pool, file->block, file->block_capacity, QOR_FREE_SIZED);
    if (file->used_types != nullptr)
        pool->release(pool, file->used_types, static_cast<size_t>(file->used_capacity) * sizeof(RSKINSTTYPE*),
                      QOR_FREE_SIZED);
    // Pointers and capacities are cleared, so a second call finds nothing to release.
    file->values = file->block = nullptr;
    file->values_capacity = file->block_capacity = 0;
    file->used_types = nullptr;
    file->used_capacity = 0;
    free_duplicate_checks(con, file);
}

void tran_set_number(RSKCON* con, int which, double value) {
    RSKSYSVARS* sv = con->system_variables;
    if (sv == nullptr) return;
    // RSKTNUM_NUMBER selects inst_number; any other value selects inst_total. The double is copied
    // as raw bytes into the variable's value.
    RSKVARIABLE* v = which == RSKTNUM_NUMBER ? sv->inst_number : sv->inst_total;
    if (v != nullptr && v->value != nullptr) std::memcpy(v->value, &value, sizeof value);
}

double tran_get_number(RSKCON* con, int which) {
    RSKSYSVARS* sv = con->system_variables;
    RSKVARIABLE* v = sv == nullptr ? nullptr : which == RSKTNUM_NUMBER ? sv->inst_number : sv->inst_total;
    double value = 0;
    // With no system variables, variable or value, the result is 0.
    if (v != nullptr && v->value != nullptr) std::memcpy(&value, v->value, sizeof value);
    return value;
}

// ---- value lists while writing ----

int tran_lists_open(RSKCON* con, RSKTRANFILE* file) {
    file->value_lists = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        // Each variable's earlier list is dropped before a new one is created. Lists of double
        // storage are numeric, and the others are keyed by width.
        forget_list(v);
        const int width = list_width(v);
        if (width <= 0) continue;
        v->value_list = value_list_create(con->general_pool, v->storage_type == RSKSTORE_DOUBLE, width);
        // On failure the lists already created stay in place, and value_lists counts them.
        if (v->value_list == nullptr) return out_of_memory(con, sizeof(void*), "instrument variable values");
        file->value_lists += 1;
    }
    return 0;
}

int tran_list_add(RSKCON* con, RSKVARIABLE* v, const void* key) {
    // A variable without a list needs nothing and succeeds.
    if (v->value_list == nullptr) return 0;
    if (value_list_add(v->value_list, key) != 0) return out_of_memory(con, 64, "instrument variable values");
    return 0;
}

int tran_lists_collect(RSKCON* con, RSKTRANFILE* file, RSKINSTTYPE* type) {
    (void)file;
    RSKSYSVARS* sv = con->system_variables;
    for (RSKVARLINK* link = type->resolved_head; link != nullptr; link = link->next) {
        RSKVARIABLE* v = link->variable;
        // Reference-string variables are skipped. Quadratic and cash-flow values are composites,
        // so they are added entry by entry below instead of as one key.
        if (v == nullptr || v->value_list == nullptr || v->value == nullptr || v->storage_type == RSKSTORE_REF_STR)
            continue;
        if (v->storage_type == RSKSTORE_QUADRATIC || v->storage_type == RSKSTORE_CASH_FLOWS) continue;
        if (tran_list_add(con, v, v->value) != 0) return 1;
    }
    if (sv != nullptr && sv->inst_id != nullptr && sv->inst_id->value != nullptr &&
        tran_list_add(con, sv->inst_id, sv->inst_id->value) != 0)
        return 1;
    // Quadratic factor names and cash-flow currencies join the lists of their variables.
    const unsigned char* composite = nullptr;
    // After an 8-byte prefix the quadratic value holds kQuadFactorBytes per entry, and each
    // entry's key starts the entry: entry 2 begins at 8 + 2 * kQuadFactorBytes.
    if (type->quadratic && sv != nullptr && sv->quad_value != nullptr && sv->quad_value->value_list != nullptr) {
        composite = static_cast<const unsigned char*>(sv->quad_value->value);
        const uint32_t n = tran_entries(sv->quad_value);
        for (uint32_t i = 0; i < n; ++i)
            if (tran_list_add(con, sv->quad_value, composite + 8 + i * kQuadFactorBytes) != 0) return 1;
    }
    if (type->cash_flows && sv != nullptr && sv->cash_flows != nullptr && sv->cash_flows->value_list != nullptr) {
        composite = static_cast<const unsigned char*>(sv->cash_flows->value);
        const uint32_t m = tran_entries(sv->cash_flows);
        for (uint32_t i = 0; i < m; ++i) {
            char code[3];
            // Cash-flow currencies are 3-byte codes packed after the 8-byte prefix; entry 1 is
            // bytes 11 to 13. They are upper-cased, so "usd" and "USD" make one key.
            for (int k = 0; k < 3; ++k) code[k] = static_cast<char>(std::toupper(composite[8 + 3 * i + k]));
            if (tran_list_add(con, sv->cash_flows, code) != 0) return 1;
        }
    }
    return 0;
}

int tran_output_setup(RSKCON* con, RSKTRANFILE* file) {
    // The counts and the layout are reset before writing. The lists must be open before duplicate
    // checks are set up and before any position is collected.
    file->types_used = 0;
    file->written = 0;
    file->layout_type = nullptr;
    if (tran_lists_open(con, file) != 0) return 1;
    return setup_duplicate_checks(con, file);
}

// ---- the information member ----

uint64_t rsk_value_list_byte_limit = UINT32_MAX;

int rsktriw(RSKCON* con, RSKTRANFILE* file) {
    // The member is written in this order: the header, one class record per used type, the
    // buffer-size record, then each non-empty list's record followed by its keys. The header is
    // then rewritten and the file committed. Bad state or I/O failure returns 2; lack of memory or
    // a list that is too long returns 1.
    if (con == nullptr || file == nullptr || !file->open || file->mode != 'O' || file->information == nullptr)
        return 2;
    RSKTFILE* d = file->definition;
    report_duplicates(con, file);
    int rc = write_headrec(con, file, file->information, 'I');
    for (int i = 0; rc == 0 && i < file->types_used; ++i) {
        const RSKINSTTYPE* type = file->used_types[i];
        RSKTRANREC record = info_record(file, RSKTREC_CLASS);
        uint32_t size = 0;
        tran_type_layout(con, type, &size, &record.checksum);
        name_into(&record.type_name, type->name);
        rc = write_record(file, record);
    }
    // The value lists: sorted now, each as count x width bytes after its record.
    uint64_t largest = 0;
    // Every list is sorted and measured before the buffer-size record is written, because rsktrir
    // and rsktrip reject any list larger than that record.
    for (RSKVARIABLE* v = con->variables_head; rc == 0 && v != nullptr; v = v->next)
        if (v->value_list != nullptr) {
            if (value_list_sort(v->value_list) != 0) {
                xpmlog(598, 500);
                con->no_memory_reported = 1;
                rc = 1;
                break;
            }
            // The product is formed in 64 bits: 600 million doubles take 4.8e9 bytes, more than
            // fits in 32.
            const uint64_t bytes = static_cast<uint64_t>(value_list_count(v->value_list)) * static_cast<uint32_t>(list_width(v));
            // A list's length is stored in 32 bits: a longer one cannot be written, and a cut
            // length would make every later record of the member unreadable.
            if (bytes > rsk_value_list_byte_limit) {
                xpmlog(598, 1877, name_length(v->name), v->name.buffer, static_cast<double>(bytes));
                rc = 1;
                break;
            }
            largest = std::max(largest, bytes);
        }
    if (rc == 0) {
        RSKTRANREC record = info_record(file, RSKTREC_BUFSIZE);
        // The record holds the largest list's byte size, the bound each value record is checked
        // against when read.
        record.value_length = static_cast<uint32_t>(largest);
        rc = write_record(file, record);
    }
    // The keys go out through a staging buffer of at most a megabyte.
    const size_t staging_bytes = static_cast<size_t>(std::min<uint64_t>(largest, kStagingBytes));
    // A largest list of 3000 bytes gets a 3000-byte staging buffer; with no keys at all none is
    // allocated.
    char* staging = nullptr;
    if (rc == 0 && staging_bytes > 0) {
        staging = static_cast<char*>(xmalloc_labelled(con->general_pool, staging_bytes, QOR_ALLOC_PLAIN, "instrument variable values"));
        if (staging == nullptr) {
            xpmlog(598, 500);
            con->no_memory_reported = 1;
            rc = 1;
        }
    }
    int16_t lists = 0;
    for (RSKVARIABLE* v = con->variables_head; rc == 0 && v != nullptr; v = v->next) {
        if (v->value_list == nullptr) continue;
        const uint32_t count = value_list_count(v->value_list);
        // An empty list gets no record and is not counted.
        if (count == 0) continue;
        const int width = list_width(v);
        RSKTRANREC record = info_record(file, RSKTREC_VALUES);
        name_into(&record.type_name, v->name);
        record.count = count;
        record.value_width = static_cast<int16_t>(width);
        record.value_length = count * static_cast<uint32_t>(width);
        rc = write_record(file, record);
        // With a 1048576-byte buffer and 32-byte keys, 32768 keys go per write. 100000 keys then
        // take four writes: 3 of 32768 and one of 1696.
        const uint32_t per_write = static_cast<uint32_t>(staging_bytes / static_cast<size_t>(width));
        for (uint32_t first = 0; rc == 0 && first < count; first += per_write) {
            const uint32_t n = std::min(per_write, count - first);
            value_list_copy(v->value_list, first, n, staging);
            if (xcwrite(file->information, staging, static_cast<size_t>(n) * static_cast<size_t>(width)) != 0) rc = 2;
        }
        ++lists;
    }
    if (staging != nullptr) con->general_pool->release(con->general_pool, staging, staging_bytes, QOR_FREE_SIZED);
    // Every list is dropped whether or not writing succeeded, so none survive this call.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) forget_list(v);
    if (rc != 0) return rc;
    // The counts go into the definition; then both members are committed, the information last.
    file->value_lists = lists;
    d->count1 = static_cast<uint32_t>(file->written);
    d->count2 = static_cast<uint32_t>(file->types_used);
    d->field = static_cast<uint16_t>(lists);
    // The header at the start of the information member carries the final value-list count.
    if (xcpoint(file->information, 0) != 0 || write_headrec(con, file, file->information, 'I') != 0) return 2;
    // The instruments member is flushed before the information member, so a failure of either
    // stops the commit.
    if (xcflush(file->instruments) != 0 || xcflush(file->information) != 0) return 2;
    return tran_commit(con, file);
}
