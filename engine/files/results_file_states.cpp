// Reads the whole-run state numbers of each analysis from a results member: the descriptors in
// order, passing over every block that follows one.
#include "engine/files/results_file_states.h"

#include <cstring>
#include <vector>

#include "engine/files/instrument_file_layout.h"
#include "engine/files/results_file.h"
#include "engine/files/results_file_internal.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"

namespace {

// Reads `length` bytes that nothing keeps: 0, else non-zero.
int pass_over(RSKRESFILE* file, uint64_t length) {
    // Reads in chunks of at most 4096 bytes, so any length passes through one fixed stack buffer;
    // 10000 bytes, for example, takes reads of 4096, 4096 and 1808.
    constexpr uint64_t kChunk = 4096;
    unsigned char buffer[kChunk];
    while (length > 0) {
        const uint64_t part = length < kChunk ? length : kChunk;
        if (rskres_read(file, buffer, static_cast<size_t>(part)) != 0) return 1;
        length -= part;
    }
    return 0;
}

// Consumes four bytes whatever they hold, so after a mismatch the file already stands past the
// tag; true only when the read succeeds and the bytes equal `tag`.
bool tag_is(RSKRESFILE* file, const char* tag) {
    char read[4];
    return rskres_read(file, read, 4) == 0 && std::memcmp(read, tag, 4) == 0;
}

// One result: its descriptor's first state and count, its blocks passed over. 0 or 1.
int result_states(RSKRESFILE* file, const RSKANLPROC* result, int32_t* first, int32_t* count) {
    if (!tag_is(file, "RES ") || rskres_read(file, file->descriptor, kResDescriptorBytes) != 0) return 1;
    RSKRESDESC d;
    rskres_unpack_descriptor(file->descriptor, &d);
    *first = static_cast<int32_t>(d.first_state);
    *count = static_cast<int32_t>(d.state_count);
    // Blocks are passed over in the order write_blocks stores them, and whether WORK and NADJ are
    // present is decided by the same kind tests as the writer, not by anything in the data.
    if (rskres_has_work(result) && (!tag_is(file, "WORK") || pass_over(file, d.work_length) != 0)) return 1;
    if (rskres_has_missed(result) &&
        (!tag_is(file, "NADJ") || pass_over(file, static_cast<uint64_t>(d.missed_rows) * d.horizons * 4) != 0))
        return 1;
    if (!tag_is(file, "RFS ")) return 1;
    // Each factor name is a two-byte length followed by that many bytes; a length outside 1 to
    // kResFactorNameMax fails the whole read.
    for (uint32_t i = 0; i < d.factor_count; ++i) {
        unsigned char head[2];
        if (rskres_read(file, head, 2) != 0) return 1;
        const int16_t length = tran_get_i16(head);
        if (length < 1 || length > kResFactorNameMax || pass_over(file, static_cast<uint64_t>(length)) != 0) return 1;
    }
    unsigned char entries[4];
    if (!tag_is(file, "OUTV") || rskres_read(file, entries, 4) != 0) return 1;
    // OUTV is a four-byte entry count followed by that many entries of kResOutvEntryBytes each.
    return pass_over(file, static_cast<uint64_t>(tran_get_u32(entries)) * kResOutvEntryBytes);
}

}  // namespace

int rskres_whole_states(RSKCON* con, int32_t* firsts, int32_t* counts, int32_t count) {
    if (con == nullptr || con->run_block == nullptr) return 1;
    RSKRESRUN* run = &con->run_block->results_file;
    RSKRESFILE* file = &run->file;
    // Only a run part that maps to a single member is handled; the member name is then built from
    // the file's pattern and part numbers.
    if (setup_resfile(con, file) != 0 || file->first_member != file->last_member) return 1;
    rskres_member_name(file, file->pattern, file->first_member, file->parts);
    if (rskres_member_missing(file) || rskreso(con, file, 'I') != 0) return 1;
    RSKRESHEAD head;
    rskres_unpack_header(file->header, &head);
    // The header must record exactly `count` results and the data must start with BASE; rc then
    // stops the loop at the first result that fails.
    int rc = head.result_count == static_cast<uint32_t>(count) && tag_is(file, "BASE") ? 0 : 1;
    int32_t i = 0;
    for (const RSKANLPROC* r = run->results; r != nullptr && i < count && rc == 0; r = r->next, ++i)
        rc = result_states(file, r, &firsts[i], &counts[i]);
    // Fewer results on the run's list than `count` also gives 1; the opened file is closed either
    // way.
    if (i != count) rc = 1;
    rskresc(con, file);
    return rc;
}
