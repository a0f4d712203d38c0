// The duplicate-identifier table of an instrument file being written: three multiplicative
// hashes per identifier in a fixed pool of entries, no keys stored, bounded to 50000 entries.
// An identifier that occurs more than once is reported once, when the file is complete, with the
// instruments that carry it.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/hash/hash_table.h"
#include "engine/files/instrument_file.h"
#include "engine/files/instrument_file_internal.h"
#include "engine/model/positions/instrument_files.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

constexpr uint32_t kEntryWords = 4;
constexpr size_t kPoolBytes = static_cast<size_t>(kRskDuplicateEntries) * kEntryWords * sizeof(uint32_t);
constexpr size_t kFirstBytes = static_cast<size_t>(kRskDuplicateEntries) * sizeof(double);
constexpr uint32_t kHashMultipliers[3] = {259, 261, 263};
constexpr uint32_t kReported = 20;
constexpr int kBucketHint = 8000;
constexpr int kPositionsShown = 10;

}  // namespace

// An identifier found more than once: its text, the first instruments that carry it, how many do.
struct RSKTRANDUPID {
    char identifier[kIdFormText];
    int length;                      // without trailing blanks
    uint32_t entry;                  // its entry in the table (index + 1)
    double positions[kPositionsShown];
    double occurrences;
};

struct RSKTRANDUPS {
    uint32_t* entries;               // per entry: link (index + 1, 0 = none) and three hashes
    uint32_t* buckets;               // index + 1 of each bucket's first entry
    double* first;                   // per entry: the number of the instrument that brought it
    uint32_t bucket_count;
    uint32_t free_entries;           // starts at 50000
    uint32_t duplicates;             // instruments whose identifier an earlier one carries
    uint32_t identifiers;            // identifiers found more than once
    RSKTRANDUPID found[kReported];   // the first kReported of them, in the order found
};

namespace {

// For t trailing blanks: the multiplier to the power t, and what the t blanks add, so that
// h * power + blanks is the hash continued over them (all modulo 2^32).
struct BlankTails {
    uint32_t power[3][kIdFormText + 1];
    uint32_t blanks[3][kIdFormText + 1];
};

const BlankTails& blank_tails() {
    static const BlankTails tails = [] {
        BlankTails t{};
        for (int k = 0; k < 3; ++k) {
            t.power[k][0] = 1;
            t.blanks[k][0] = 0;
            for (int n = 1; n <= kIdFormText; ++n) {
                t.power[k][n] = t.power[k][n - 1] * kHashMultipliers[k];
                t.blanks[k][n] = t.blanks[k][n - 1] * kHashMultipliers[k] + static_cast<uint32_t>(' ');
            }
        }
        return t;
    }();
    return tails;
}

void no_memory(RSKCON* con, size_t bytes) {
    xpmlog(598, 2797, static_cast<long>(bytes), "duplicate identifier table");
    con->no_memory_reported = 1;
    con->error = 1;
}

// Notes instrument `number`, whose identifier entry `entry` already holds: the first time, the
// identifier is kept with the instrument that brought it (up to kReported identifiers).
void note_duplicate(RSKTRANDUPS* table, uint32_t entry, const char* identifier, int length, double number) {
    const uint32_t kept = table->identifiers < kReported ? table->identifiers : kReported;
    for (uint32_t i = 0; i < kept; ++i) {
        RSKTRANDUPID& dup = table->found[i];
        if (dup.entry != entry) continue;
        if (dup.occurrences < kPositionsShown) dup.positions[static_cast<int>(dup.occurrences)] = number;
        dup.occurrences += 1;
        return;
    }
    ++table->identifiers;
    if (kept == kReported) return;
    RSKTRANDUPID& dup = table->found[kept];
    std::memcpy(dup.identifier, identifier, static_cast<size_t>(length));
    dup.length = length;
    dup.entry = entry;
    dup.positions[0] = table->first[entry - 1];
    dup.positions[1] = number;
    dup.occurrences = 2;
}

// "1 and 9", "1, 2, 3 and 4", or the first ones and "..." when more carry it than are kept.
std::string position_list(const RSKTRANDUPID& dup) {
    const int listed = dup.occurrences < kPositionsShown ? static_cast<int>(dup.occurrences) : kPositionsShown;
    std::string text;
    char number[32];
    for (int i = 0; i < listed; ++i) {
        std::snprintf(number, sizeof number, "%.0f", dup.positions[i]);
        if (i > 0) text += (i == listed - 1 && dup.occurrences <= kPositionsShown) ? " and " : ", ";
        text += number;
    }
    if (dup.occurrences > kPositionsShown) text += ", ...";
    return text;
}

}  // namespace

int setup_duplicate_checks(RSKCON* con, RSKTRANFILE* file) {
    free_duplicate_checks(con, file);
    qor_pool* pool = con->general_pool;
    auto* table = static_cast<RSKTRANDUPS*>(xmalloc_labelled(pool, sizeof(RSKTRANDUPS), QOR_ALLOC_ZERO,
                                                             "duplicate identifier table"));
    if (table == nullptr) {
        no_memory(con, sizeof(RSKTRANDUPS));
        return 1;
    }
    table->bucket_count = zhashsz(kBucketHint);
    table->entries = static_cast<uint32_t*>(xmalloc_labelled(pool, kPoolBytes, QOR_ALLOC_ZERO, "duplicate identifier table"));
    const size_t bucket_bytes = static_cast<size_t>(table->bucket_count) * sizeof(uint32_t);
    table->buckets = table->entries == nullptr ? nullptr
                                               : static_cast<uint32_t*>(xmalloc_labelled(
                                                     pool, bucket_bytes, QOR_ALLOC_ZERO, "duplicate identifier table"));
    table->first = table->buckets == nullptr ? nullptr
                                             : static_cast<double*>(xmalloc_labelled(pool, kFirstBytes, QOR_ALLOC_ZERO,
                                                                                     "duplicate identifier table"));
    file->duplicates = table;
    if (table->entries == nullptr || table->buckets == nullptr || table->first == nullptr) {
        no_memory(con, table->entries == nullptr ? kPoolBytes : table->buckets == nullptr ? bucket_bytes : kFirstBytes);
        free_duplicate_checks(con, file);
        return 1;
    }
    table->free_entries = kRskDuplicateEntries;
    return 0;
}

void free_duplicate_checks(RSKCON* con, RSKTRANFILE* file) {
    RSKTRANDUPS* table = file->duplicates;
    if (table == nullptr) return;
    qor_pool* pool = con->general_pool;
    if (table->first != nullptr) pool->release(pool, table->first, kFirstBytes, QOR_FREE_SIZED);
    if (table->buckets != nullptr)
        pool->release(pool, table->buckets, static_cast<size_t>(table->bucket_count) * sizeof(uint32_t), QOR_FREE_SIZED);
    if (table->entries != nullptr) pool->release(pool, table->entries, kPoolBytes, QOR_FREE_SIZED);
    pool->release(pool, table, sizeof *table, QOR_FREE_SIZED);
    file->duplicates = nullptr;
}

int check_duplicates(RSKCON* con, RSKTRANFILE* file, const char* identifier, double number) {
    (void)con;
    RSKTRANDUPS* table = file->duplicates;
    if (table == nullptr) return 0;
    // The hashes run over all 256 bytes; the trailing blanks are taken in closed form.
    int length = kIdFormText;
    while (length > 0 && identifier[length - 1] == ' ') --length;
    uint32_t h[3] = {0, 0, 0};
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < 3; ++k) h[k] = h[k] * kHashMultipliers[k] + static_cast<unsigned char>(identifier[i]);
    const BlankTails& tails = blank_tails();
    for (int k = 0; k < 3; ++k) h[k] = h[k] * tails.power[k][kIdFormText - length] + tails.blanks[k][kIdFormText - length];
    const uint32_t bucket = h[0] % table->bucket_count;
    for (uint32_t at = table->buckets[bucket]; at != 0;) {
        const uint32_t* entry = table->entries + static_cast<size_t>(at - 1) * kEntryWords;
        if (entry[1] == h[0] && entry[2] == h[1] && entry[3] == h[2]) {
            ++table->duplicates;
            note_duplicate(table, at, identifier, length, number);
            return 1;
        }
        at = entry[0];
    }
    if (table->free_entries == 0) return 0;
    const uint32_t index = kRskDuplicateEntries - table->free_entries;
    --table->free_entries;
    uint32_t* entry = table->entries + static_cast<size_t>(index) * kEntryWords;
    entry[0] = table->buckets[bucket];
    entry[1] = h[0];
    entry[2] = h[1];
    entry[3] = h[2];
    table->first[index] = number;
    table->buckets[bucket] = index + 1;
    return 0;
}

void report_duplicates(RSKCON* con, RSKTRANFILE* file) {
    (void)con;
    const RSKTRANDUPS* table = file->duplicates;
    if (table == nullptr || table->identifiers == 0) return;
    const RSKTFILE* d = file->definition;
    const uint32_t shown = table->identifiers < kReported ? table->identifiers : kReported;
    for (uint32_t i = 0; i < shown; ++i) {
        const RSKTRANDUPID& dup = table->found[i];
        const std::string subject = dup.length == 0 ? std::string("A blank identifier")
                                                    : "Instrument identifier " + std::string(dup.identifier, static_cast<size_t>(dup.length));
        const std::string positions = position_list(dup);
        xpmlog(598, 1721, static_cast<int>(subject.size()), subject.data(), dup.occurrences,
               static_cast<int>(d->name.name.length), d->name.buffer, static_cast<int>(positions.size()), positions.data());
    }
    if (table->identifiers > kReported) xpmlog(598, 1722, static_cast<int>(kReported));
}
