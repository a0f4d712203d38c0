// The aggregation utility file: opening a member with its 204-byte header, writing and reading
// cell records ("WEIC" and the key, "DONE" and the user data), rewinding and closing.
#include "engine/files/aggregation_file.h"

#include <cstring>

#include "engine/tables/aggregation_records.h"
#include "engine/tables/run_block.h"
#include "host/catalog.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr char kTitle[] = "Aggregation utility file";
constexpr char kStamp[] = "QJ 4.1  ";
constexpr char kWeightsTag[] = "WEIC";
constexpr char kValuesTag[] = "DONE";

// Stores the value least significant byte first whatever the host's byte order, so 0x01020304
// becomes 04 03 02 01; rskag_header_word reads it back the same way.
void put_u32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void put_u64(unsigned char* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The double's bit pattern is copied through memcpy and stored like a u64, so rskag_header_f64
// recovers the exact value.
void put_f64(unsigned char* at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put_u64(at, bits);
}

// Null when there is no connection or run block; build_header then leaves the part fields zero,
// and internal_error prints without counting.
RSKAGGRUN* run_of(RSKCON* con) { return con != nullptr && con->run_block != nullptr ? &con->run_block->aggregation : nullptr; }

// Internal errors of the file routines stop after ten per run.
void internal_error(RSKCON* con, const char* text) {
    RSKAGGRUN* run = run_of(con);
    // The counter grows on every call, so the first ten errors (counter 0 to 9) print and later
    // ones are dropped.
    if (run != nullptr && run->messages++ >= 10) return;
    xebug("%s", text);
}

// The header is zeroed first, so fields not written below read as zero. With combine_identity 0
// the base date and combine identity stay zero, and rskag_header_run returns the missing date.
void build_header(RSKCON* con, RSKAGGFILE* file) {
    unsigned char* h = file->header;
    std::memset(h, 0, kAggFileHeaderBytes);
    // Title and stamp are copied without their terminators, exactly 24 and 8 bytes; check_header
    // compares the same two spans.
    std::memcpy(h, kTitle, 24);
    std::memcpy(h + 24, kStamp, 8);
    const double now = wzdttme();
    // The same timestamp goes into both 32 and 40.
    put_f64(h + 32, now);
    put_f64(h + 40, now);
    const RSKAGGRUN* run = run_of(con);
    std::memcpy(h + 80, "STATES  ", 8);
    std::memcpy(h + 96, "VALUES  ", 8);
    if (run != nullptr) {
        put_u32(h + kAggFileAnalysisPartAt, static_cast<uint32_t>(run->analysis_part));
        put_u32(h + kAggFileAnalysisPartAt + 4, static_cast<uint32_t>(run->analysis_parts));
        put_u32(h + kAggFilePortfolioPartAt, static_cast<uint32_t>(run->portfolio_part));
        put_u32(h + kAggFilePortfolioPartAt + 4, static_cast<uint32_t>(run->portfolio_parts));
    }
    std::memcpy(h + 148, "AGS     ", 8);
    put_u64(h + kAggFileRunIdentityAt, file->run_identity);
    put_u64(h + kAggFileClassDigestAt, file->class_digest);
    if (file->combine_identity != 0) {
        put_f64(h + kAggFileBaseDateAt, file->base_date);
        put_u64(h + kAggFileCombineIdentityAt, file->combine_identity);
    }
    put_u32(h + kAggFileCellSettingsAt, file->cell_settings);
    put_u32(h + kAggFileMitigationRowsAt, file->mitigation_rows);
    put_u64(h + kAggFilePartListAt, file->part_list);
    // The two record lengths are stored so that check_header can refuse a member written with
    // other lengths.
    put_u32(h + kAggFileWeightsLengthAt, static_cast<uint32_t>(file->weights_length));
    put_u32(h + kAggFileValuesLengthAt, static_cast<uint32_t>(file->values_length));
    put_u32(h + kAggFileRecordCountAt, static_cast<uint32_t>(file->record_count));
}

// Reads exactly length bytes: 0; -1 at the end of the member (also part way, *got then says how
// far); else the host code.
int read_exactly(qor_entry* handle, void* buffer, size_t length, size_t* got = nullptr) {
    size_t read = 0;
    const int rc = xcread(handle, buffer, length, &read);
    if (got != nullptr) *got = read;
    if (rc == 0) return 0;
    // The end of the member becomes -1, so callers can tell it from a host code they pass on to
    // xprrlog.
    if (static_cast<uint32_t>(rc) == QOR_C_END) return -1;
    return rc;
}

// A member may end only between records: an end part way through one means lost data, so it
// is a read failure (2), never the normal end that a caller would take for "no more cells".
int unexpected_end(RSKCON*, RSKAGGFILE* file) {
    // Setting the error flag makes later rskag1 calls return -1 at once and makes rskag0 refuse to
    // rewind.
    xpslog("%1zThe aggregation member %*s ends part way through a record: it is damaged (cut short), and its "
           "cells are not read.", static_cast<int>(file->member_length), file->member);
    file->error = 1;
    return 2;
}

// A member read with another title, stamp or record lengths than the caller's would be cut into
// records at the wrong places: refuse it before any record is read. 0 or 1.
int check_header(RSKAGGFILE* file) {
    const unsigned char* h = file->header;
    if (std::memcmp(h, kTitle, 24) != 0 || std::memcmp(h + 24, kStamp, 8) != 0) {
        xpslog("%1zThe member %*s is not an aggregation utility file of this version.",
               static_cast<int>(file->member_length), file->member);
        return 1;
    }
    const uint32_t weights = rskag_header_word(file, kAggFileWeightsLengthAt);
    const uint32_t values = rskag_header_word(file, kAggFileValuesLengthAt);
    if (weights != static_cast<uint32_t>(file->weights_length) || values != static_cast<uint32_t>(file->values_length)) {
        xpslog("%1zThe aggregation member %*s holds cells of %li key and %li data bytes; this run's cells have %i and %i.",
               static_cast<int>(file->member_length), file->member, static_cast<long>(weights),
               static_cast<long>(values), file->weights_length, file->values_length);
        return 1;
    }
    return 0;
}

int open_failed(RSKCON* con, RSKAGGFILE* file, int code) {
    // The open message is logged for every failure, and the file is then closed by rskagc.
    xpmlog(598, 1748, 0, static_cast<int>(file->member_length), file->member);
    // Members are read back only by a run that combines the cells of others: one that is not
    // there was never written, for a run keeps its cells only when it stops after its aggregation.
    if (!file->writing && static_cast<uint32_t>(code) == QOR_C_NOT_FOUND)
        xpslog("%1zThe aggregation member %*s is not in its library: the run of that part did not keep its cells. "
               "A part writes them only when it runs with ENDPART=3: run the parts again with ENDPART=3 to "
               "combine them by AGGREGATIONS.",
               static_cast<int>(file->member_length), file->member);
    // rskago sets the error flag before a header failure reaches here, so an output member whose
    // header write failed is discarded by rskagc.
    rskagc(con, file);
    return code;
}

}  // namespace

uint32_t rskag_header_word(const RSKAGGFILE* file, int offset) {
    const unsigned char* at = file->header + offset;
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint64_t rskag_header_u64(const RSKAGGFILE* file, int offset) {
    const unsigned char* at = file->header + offset;
    uint64_t value = 0;
    // Assembles from byte 7 down, so byte 0 ends lowest: bytes 01 00 00 00 00 00 00 00 give 1.
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

double rskag_header_f64(const RSKAGGFILE* file, int offset) {
    const uint64_t bits = rskag_header_u64(file, offset);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t rskag_header_identity(const RSKAGGFILE* file) { return rskag_header_u64(file, kAggFileRunIdentityAt); }

RSKMEMBERRUN rskag_header_run(const RSKAGGFILE* file) {
    const uint64_t project = rskag_header_u64(file, kAggFileCombineIdentityAt);
    // A zero combine identity, as build_header leaves it when none was set, yields the missing
    // date rather than the zero bytes read as a date.
    return RSKMEMBERRUN{project != 0 ? rskag_header_f64(file, kAggFileBaseDateAt) : qor::missing(), project};
}

int rskago(RSKCON* con, RSKAGGFILE* file, int mode) {
    // The mode is checked before any field is touched, so a 99 return leaves the file record as it
    // was.
    if (mode != 'I' && mode != 'O') {
        xebug("rskago: invalid flag %i.", mode);
        return 99;
    }
    qor_entry_request request;
    // The library reference is a fixed eight bytes (rskagc blanks it); the member name uses its
    // stored length.
    request.libref = std::string_view(file->libref, 8);
    request.name = std::string_view(file->member, static_cast<size_t>(file->member_length));
    request.type = "PUTILITY";
    request.mode = (mode == 'I' ? QOR_CO_INPUT : QOR_CO_OUTPUT) | QOR_CO_STREAM;
    // The count and error flag are reset for this open, and the direction is kept so that rskagc
    // knows whether a failed member must be discarded.
    file->records = 0;
    file->error = 0;
    file->writing = mode == 'O';
    int rc = xcopen(request, &file->handle);
    if (rc != 0) {
        file->handle = nullptr;
        return open_failed(con, file, rc);
    }
    // Marked open before the header I/O, so that open_failed's close reaches the handle.
    file->open = 1;
    if (mode == 'O') {
        build_header(con, file);
        rc = xcwrite(file->handle, file->header, kAggFileHeaderBytes);
    } else {
        rc = read_exactly(file->handle, file->header, kAggFileHeaderBytes);
        // Only host failures are logged here; a member shorter than its header is reported to the
        // caller as QOR_C_END, not -1, and check_header runs only after a full header read.
        if (rc != 0 && rc != -1) xprrlog(0, rc);
        if (rc == -1) rc = static_cast<int>(QOR_C_END);   // a member shorter than its header
        if (rc == 0) rc = check_header(file);
    }
    if (rc != 0) {
        file->error = 1;
        return open_failed(con, file, rc);
    }
    return 0;
}

int rskagw(RSKCON*, RSKAGGFILE* file) {
    int rc = 0;
    // The key part is written only when there is a key, matching what rskag1 expects. With 8 key
    // and 16 data bytes, a record is "WEIC", 8 bytes, "DONE", 16 bytes: 32 bytes.
    if (file->weights_length > 0) {
        rc = xcwrite(file->handle, kWeightsTag, 4);
        if (rc == 0) rc = xcwrite(file->handle, file->weights, static_cast<size_t>(file->weights_length));
    }
    if (rc == 0) rc = xcwrite(file->handle, kValuesTag, 4);
    if (rc == 0) rc = xcwrite(file->handle, file->values, static_cast<size_t>(file->values_length));
    if (rc != 0) {
        xprrlog(0, rc);
        // The error flag makes rskagc discard the member instead of putting it in place.
        file->error = 1;
        return rc;
    }
    ++file->records;
    return 0;
}

int rskag1(RSKCON* con, RSKAGGFILE* file) {
    if (file == nullptr) {
        internal_error(con, "rskag1: null aggregation file");
        return -1;
    }
    if (!file->open) {
        internal_error(con, "rskag1: aggregation file not open");
        return -1;
    }
    // After a failure the file reads as ended.
    if (file->error) return -1;
    char tag[4];
    int rc;
    size_t got = 0;
    // Separates a clean end of member (nothing of the record read) from a record cut short.
    bool started = false;            // bytes of this record were read
    if (file->weights_length > 0) {
        rc = read_exactly(file->handle, tag, 4, &got);
        started = got > 0;
        // A wrong tag returns 1 and leaves the error flag clear.
        if (rc == 0 && std::memcmp(tag, kWeightsTag, 4) != 0) return 1;
        if (rc == 0) rc = read_exactly(file->handle, file->weights, static_cast<size_t>(file->weights_length));
        // After a full tag has been read, started is true, so an end inside the key counts as
        // damage.
        if (rc == -1) return started ? unexpected_end(con, file) : -1;
        if (rc != 0) goto failed;
    }
    rc = read_exactly(file->handle, tag, 4, &got);
    // Without a key part this tag read begins the record; with one, any end here is already inside
    // a record.
    started = started || got > 0;
    if (rc == -1) return started ? unexpected_end(con, file) : -1;
    if (rc != 0) goto failed;
    if (std::memcmp(tag, kValuesTag, 4) != 0) return 1;
    rc = read_exactly(file->handle, file->values, static_cast<size_t>(file->values_length));
    // The data tag has been read, so an end here is always truncation.
    if (rc == -1) return unexpected_end(con, file);
    if (rc != 0) goto failed;
    // After each record, each restore entry with a source gets its length bytes copied from
    // key_slot into value_source.
    for (RSKCCVAR* e = file->restore; e != nullptr; e = e->next)
        if (e->value_source != nullptr) std::memcpy(e->value_source, e->key_slot, static_cast<size_t>(e->length));
    ++file->records;
    return 0;
failed:
    // Host read failures are logged, and the error flag is set, before returning 2.
    xprrlog(0, rc);
    file->error = 1;
    return 2;
}

int rskag0(RSKCON*, RSKAGGFILE* file) {
    if (file->error) return 1;
    // Rewinds to byte 0 and rereads the header into file->header without checking it again; a
    // short header is not logged but still returns 2.
    int rc = xcpoint(file->handle, 0);
    if (rc == 0) rc = read_exactly(file->handle, file->header, kAggFileHeaderBytes);
    if (rc != 0) {
        if (rc != -1) xprrlog(0, rc);
        file->error = 1;
        return 2;
    }
    file->records = 0;
    return 0;
}

int rskagc(RSKCON* con, RSKAGGFILE* file) {
    if (file == nullptr) {
        internal_error(con, "rskagc: null instruments file pointer");
        return 1;
    }
    int rc = 0;
    if (file->open && file->handle != nullptr) {
        // A member whose writing failed is not put in place: the old one (if any) stays.
        const int flags = file->writing && file->error ? QOR_CC_DISCARD : 0;
        rc = xcclose(file->handle, flags);
        // The first close's result decides the return; the discarding retry's result is ignored.
        if (rc != 0) xcclose(file->handle, QOR_CC_DISCARD);
    }
    // Cleared whatever the close gave, so the same file record can be opened again.
    file->handle = nullptr;
    std::memset(file->libref, ' ', 8);
    file->open = 0;
    return rc != 0 ? 1 : 0;
}
