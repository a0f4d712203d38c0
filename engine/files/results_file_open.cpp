// The results utility file's member frame: naming, the header and descriptor images, opening
// with the start tag and header (checked on input), rewinding and closing.
#include <cstring>

#include "engine/files/instrument_file_layout.h"
#include "engine/files/instrument_file_messages.h"
#include "engine/files/member_run.h"
#include "engine/files/results_file.h"
#include "engine/files/results_file_internal.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "host/catalog.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Written by build_header and compared byte for byte by read_start as the 24 bytes at header
// offset 0; the trailing spaces belong to those 24 bytes, and a member whose title differs is
// refused with 598/1334.
constexpr char kTitle[] = "Results utility file    ";
// The 8 bytes at header offset 24, written and checked the same way; a member with another stamp
// is refused with 598/1335.
constexpr char kStamp[] = "QJ 4.1  ";

// Stores the value little-endian, low byte first: 258 gives bytes 02 01 00 00 00 00 00 00. The
// cast to uint64_t keeps the shifts defined for negative values.
void put_i64(unsigned char* at, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Builds the value from at[7] down, so at[0] ends in the lowest byte, the inverse of put_i64.
int64_t get_i64(const unsigned char* at) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | at[i];
    return static_cast<int64_t>(bits);
}

// Negative counts are stored as 0 instead of wrapping to a large unsigned number.
uint32_t u32_of(int64_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// The run's base date takes the two words of the header that earlier builds left 0: its low
// half at 112, its high half at 124. A member of an earlier build reads as 0, a date it keeps none of.
constexpr int kBaseDateLow = 112;
// The two halves are not adjacent: the result count at 116 and the descriptor size at 120 lie
// between them.
constexpr int kBaseDateHigh = 124;
// The run's project identity takes the last eight bytes of the location field, which no run
// fills (earlier builds left them 0: no identity).
constexpr int kLocationAt = 80;
constexpr int kLocationBytes = 24;
// The identity takes bytes 104 to 111, right after the 24 location bytes from 80 and before the
// low date word at 112.
constexpr int kProjectAt = 104;

// Stores the double's raw bits, not a converted number, so the date reads back exactly; memcpy
// moves the bits without aliasing the types.
void put_base_date(unsigned char* h, double date) {
    uint64_t bits = 0;
    std::memcpy(&bits, &date, sizeof bits);
    tran_put_u32(h + kBaseDateLow, static_cast<uint32_t>(bits));
    tran_put_u32(h + kBaseDateHigh, static_cast<uint32_t>(bits >> 32));
}

// Joins the halves as high << 32 | low; two zero words give +0.0, which rskres_unpack_header turns
// into the missing value.
double base_date_of(const unsigned char* h) {
    const uint64_t bits = static_cast<uint64_t>(tran_get_u32(h + kBaseDateHigh)) << 32 | tran_get_u32(h + kBaseDateLow);
    double date = 0;
    std::memcpy(&date, &bits, sizeof date);
    return date;
}

void build_header(RSKCON* con, RSKRESFILE* file) {
    unsigned char* h = file->header;
    // Zeroing first makes every byte that is not set below 0, including the location bytes past a
    // short location.
    std::memset(h, 0, kResHeaderBytes);
    std::memcpy(h, kTitle, 24);
    std::memcpy(h + 24, kStamp, 8);
    tran_put_f64(h + 32, wzdttme());
    // rskress compares this double with the double of a freshly computed checksum; checksums below
    // 1664407 are exact in a double.
    tran_put_f64(h + 40, static_cast<double>(compute_res_checksum(con)));
    const RSKRESRUN* run = &con->run_block->results_file;
    tran_put_u32(h + 48, run->state_size);
    tran_put_u32(h + 52, run->layout_count);
    tran_put_u32(h + 56, u32_of(run->states_generated));
    tran_put_u32(h + 60, u32_of(run->states_held));
    // Part numbers and counts pass through rskres_part, so 0 or a negative value is stored as 1.
    tran_put_u32(h + 64, static_cast<uint32_t>(rskres_part(run->analysis_part)));
    tran_put_u32(h + 68, static_cast<uint32_t>(rskres_part(run->analysis_parts)));
    tran_put_u32(h + 72, static_cast<uint32_t>(rskres_part(run->portfolio_part)));
    tran_put_u32(h + 76, static_cast<uint32_t>(rskres_part(run->portfolio_parts)));
    // Clamps the copied length to 0..24 so the copy stays inside the location field: 30 gives 24,
    // -1 gives 0.
    const int length = run->location_length < 0               ? 0
                       : run->location_length > kLocationBytes ? kLocationBytes
                                                               : run->location_length;
    std::memcpy(h + kLocationAt, run->location, static_cast<size_t>(length));
    put_i64(h + kProjectAt, static_cast<int64_t>(rsk_project_identity(con->run_block)));
    tran_put_u32(h + 116, static_cast<uint32_t>(rskres_result_count(run)));
    tran_put_u32(h + 120, kResDescriptorBytes);
    put_base_date(h, con->run_block->base_date);
}

// Every open failure after xcopen ends here: the error flag makes rskresc discard an output member
// instead of keeping it, and the caller's code is returned unchanged.
int open_failed(RSKCON* con, RSKRESFILE* file, int code) {
    xpmlog(598, 1748, 0, static_cast<int>(file->member_length), file->member);
    file->error = 1;
    rskresc(con, file);
    return code;
}

// Reads and checks the start tag and the header: 0; 1 a foreign title or stamp (after its
// message); 2 a short or unreadable member; 3 a start tag that is not "ZOZU".
int read_start(RSKRESFILE* file) {
    unsigned char tag[4];
    int rc = rskres_read(file, tag, 4);
    // The header is read only when the 4-byte tag was read in full.
    if (rc == 0) rc = rskres_read(file, file->header, kResHeaderBytes);
    // Any read failure, the end of the member included, counts as a short member.
    if (rc != 0) return 2;
    // The tag is compared only once the whole header is in, so a short member returns 2 even when
    // its tag is wrong.
    if (std::memcmp(tag, "ZOZU", 4) != 0) return 3;
    if (std::memcmp(file->header, kTitle, 24) != 0) {
        xpmlog(598, 1334, "market state", static_cast<int>(file->member_length), file->member, 1);
        return 1;
    }
    if (std::memcmp(file->header + 24, kStamp, 8) != 0) {
        xpmlog(598, 1335, "market state", static_cast<int>(file->member_length), file->member);
        return 1;
    }
    return 0;
}

}  // namespace

// 0 and -3 give 1; 4 gives 4.
int rskres_part(int32_t n) { return n > 0 ? n : 1; }

int32_t rskres_result_count(const RSKRESRUN* run) {
    int32_t count = 0;
    for (const RSKANLPROC* r = run->results; r != nullptr; r = r->next) ++count;
    return count;
}

// The text is printed only when rsktran_internal returns true.
void rskres_internal(RSKCON* con, const char* text) {
    if (rsktran_internal(con)) xebug("%s", text);
}

int rskres_read(RSKRESFILE* file, void* buffer, size_t length) {
    size_t got = 0;
    const int rc = xcread(file->handle, buffer, length, &got);
    // The count in `got` is not checked; only the host's code decides.
    if (rc == 0) return 0;
    if (static_cast<uint32_t>(rc) != QOR_C_END) xprrlog(0, rc);
    file->error = 1;
    // The end of the member returns -1 without a message; any other code is logged and returned.
    // The error flag is set in both cases.
    return static_cast<uint32_t>(rc) == QOR_C_END ? -1 : rc;
}

int rskres_write(RSKRESFILE* file, const void* buffer, size_t length) {
    // Once the flag is set every later write returns 1 at once, so a failure is logged once and
    // nothing is written after it.
    if (file->error) return 1;
    const int rc = xcwrite(file->handle, buffer, length);
    if (rc == 0) return 0;
    xprrlog(0, rc);
    file->error = 1;
    return rc;
}

// Analysis pattern, index 2 of 4 parts gives "SUTIL_2_4_1_1"; portfolio pattern gives
// "SUTIL_1_1_2_4"; any other pattern gives "SUTIL". The member is space-padded, with member_length
// the unpadded length.
void rskres_member_name(RSKRESFILE* file, int32_t pattern, int32_t index, int32_t parts) {
    char name[33];
    if (pattern == RSKRES_NAME_ANALYSIS) xpsstr(name, sizeof name, "SUTIL_%i_%i_1_1", index, parts);
    else if (pattern == RSKRES_NAME_PORTFOLIO) xpsstr(name, sizeof name, "SUTIL_1_1_%i_%i", index, parts);
    else std::strcpy(name, "SUTIL");
    const size_t length = std::strlen(name);
    std::memset(file->member, ' ', sizeof file->member);
    std::memcpy(file->member, name, length);
    file->member_length = static_cast<int16_t>(length);
}

// The offsets mirror build_header.
void rskres_unpack_header(const unsigned char* h, RSKRESHEAD* head) {
    std::memcpy(head->title, h, 24);
    std::memcpy(head->stamp, h + 24, 8);
    head->created = tran_get_f64(h + 32);
    head->checksum = tran_get_f64(h + 40);
    head->state_size = tran_get_u32(h + 48);
    head->layout_count = tran_get_u32(h + 52);
    head->states_generated = tran_get_u32(h + 56);
    head->states_held = tran_get_u32(h + 60);
    head->analysis_part = tran_get_u32(h + 64);
    head->analysis_parts = tran_get_u32(h + 68);
    head->portfolio_part = tran_get_u32(h + 72);
    head->portfolio_parts = tran_get_u32(h + 76);
    std::memcpy(head->location, h + kLocationAt, kLocationBytes);
    head->project = static_cast<uint64_t>(get_i64(h + kProjectAt));
    head->result_count = tran_get_u32(h + 116);
    head->descriptor_size = tran_get_u32(h + 120);
    // An earlier build kept no date (0): the missing value says so.
    const double date = base_date_of(h);
    head->base_date = date == 0 ? qor::missing() : date;
}

// The image: ordinal at 0, a 32-byte name at 4, its length at 36, thirteen 32-bit words at 40 to
// 91, four 64-bit counters at 92 to 123 and the flags at 124. Zeroing first fills any bytes
// beyond.
void rskres_pack_descriptor(const RSKRESDESC* d, unsigned char* b) {
    std::memset(b, 0, kResDescriptorBytes);
    tran_put_u32(b, d->ordinal);
    std::memcpy(b + 4, d->name, 32);
    tran_put_u32(b + 36, static_cast<uint32_t>(d->name_length));
    const uint32_t words[] = {d->kind, d->build_count, d->first_state, d->state_count, d->work_length,
                              d->size_field, d->horizons, d->simulation_size, d->missed_rows, d->factor_count,
                              d->further_count, d->outvar_field, d->outvar_max};
    // The word order must match rskres_unpack_descriptor's pointer list exactly, or fields would
    // swap on reading.
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) tran_put_u32(b + 40 + 4 * i, words[i]);
    for (int i = 0; i < 4; ++i) put_i64(b + 92 + 8 * i, d->counters[i]);
    tran_put_u32(b + 124, d->result_flags);
}

void rskres_unpack_descriptor(const unsigned char* b, RSKRESDESC* d) {
    d->ordinal = tran_get_u32(b);
    std::memcpy(d->name, b + 4, 32);
    d->name_length = static_cast<int32_t>(tran_get_u32(b + 36));
    uint32_t* words[] = {&d->kind, &d->build_count, &d->first_state, &d->state_count, &d->work_length,
                         &d->size_field, &d->horizons, &d->simulation_size, &d->missed_rows, &d->factor_count,
                         &d->further_count, &d->outvar_field, &d->outvar_max};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) *words[i] = tran_get_u32(b + 40 + 4 * i);
    for (int i = 0; i < 4; ++i) d->counters[i] = get_i64(b + 92 + 8 * i);
    d->result_flags = tran_get_u32(b + 124);
}

int rskreso(RSKCON* con, RSKRESFILE* file, int mode) {
    if (mode != 'I' && mode != 'O') {
        xebug("rskreso: invalid flag %i.", mode);
        return 99;
    }
    // The state is reset before opening so that each failure path below starts from a closed,
    // error-free file.
    file->mode = mode;
    file->error = 0;
    file->open = 0;
    qor_entry_request request;
    request.libref = std::string_view(file->libref, 8);
    request.name = std::string_view(file->member, static_cast<size_t>(file->member_length));
    request.type = "PUTILITY";
    request.mode = (mode == 'I' ? QOR_CO_INPUT : QOR_CO_OUTPUT) | QOR_CO_STREAM;
    int rc = xcopen(request, &file->handle);
    if (rc != 0) {
        file->handle = nullptr;
        // Only a member missing on input gets its own message and code 2; every other host code is
        // returned as it is.
        if (mode == 'I' && static_cast<uint32_t>(rc) == QOR_C_NOT_FOUND) {
            xpmlog(598, 1333, "market state", static_cast<int>(file->member_length), file->member);
            return open_failed(con, file, 2);
        }
        return open_failed(con, file, rc);
    }
    file->open = 1;
    if (mode == 'O') {
        // The header is built when the member is opened, from the run's state and checksum at that
        // moment.
        build_header(con, file);
        rc = rskres_write(file, "ZOZU", 4);
        if (rc == 0) rc = rskres_write(file, file->header, kResHeaderBytes);
        return rc == 0 ? 0 : open_failed(con, file, rc);
    }
    rc = read_start(file);
    if (rc == 0) return 0;
    // The file is closed with the error flag set, but 598/1748 is not logged.
    if (rc == 3) {   // a foreign start tag is refused without a message
        file->error = 1;
        rskresc(con, file);
        return 1;
    }
    // read_start's codes 1 (title or stamp) and 2 (short member) get 598/1748 and are returned.
    return open_failed(con, file, rc);
}

int rskresc(RSKCON* con, RSKRESFILE* file) {
    if (file == nullptr) {
        rskres_internal(con, "rskresc: null instruments file pointer");
        return 1;
    }
    int rc = 0;
    if (file->open && file->handle != nullptr) {
        // A member whose writing failed is not put in place: an older one (if any) stays.
        const int flags = file->mode == 'O' && file->error ? QOR_CC_DISCARD : 0;
        rc = xcclose(file->handle, flags);
        // A failed close is followed by a discarding close, and the function returns 1.
        if (rc != 0) xcclose(file->handle, QOR_CC_DISCARD);
    }
    // The handle and open flag are cleared on every path, so closing twice does nothing the second
    // time.
    file->handle = nullptr;
    file->open = 0;
    return rc != 0 ? 1 : 0;
}

int rskres0(RSKCON*, RSKRESFILE* file) {
    // A file whose flag is already set is left untouched; the handle must belong to an open
    // member.
    if (file->error) return 1;
    if (xcpoint(file->handle, 0) != 0) {
        file->error = 1;
        return 2;
    }
    // Every read_start failure, including a title or stamp whose message it has already logged,
    // returns 2 here.
    return read_start(file) == 0 ? 0 : 2;
}
