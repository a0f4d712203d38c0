// Opening and closing instrument utility files: the members' library, the headers of both
// members with their fingerprints and stamps, and the close that commits nothing half-written.
#include <cstring>
#include <string>

#include "common/files/names.h"
#include "common/strings/fields.h"
#include "engine/files/instrument_file.h"
#include "engine/files/instrument_file_internal.h"
#include "engine/files/instrument_file_messages.h"
#include "engine/model/filters/instrument_filters.h"
#include "engine/model/paths/search_path.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/model/services/catalog.h"
#include "engine/tables/run_block.h"
#include "host/catalog.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/print.h"

namespace {

// The member type is used both for the existence checks and for opening either member.
constexpr char kMemberType[] = "PUTILITY";
// Compared over 8 bytes with the engine name zlibeng reports for the library; a match sets
// swapped_names.
constexpr char kSecondEngine[] = "V612    ";
constexpr int kFetchDefinition = 4;
// kStreamBit is OR'ed into every mode that open_member passes to xcopen.
constexpr uint32_t kModeInput = 1, kModeOutput = 2, kStreamBit = 0x2000000;
constexpr double kFixedDateTime = 1262304000.0;   // 1 January 2000, midnight

int name_length(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

// Reads exactly 8 bytes and drops trailing blanks and NULs: "WORK    " gives "WORK", and an
// all-blank reference gives empty text, which blank_libref treats as unassigned.
std::string libref_text(const char* libref) {
    std::string text(libref, 8);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

void set_libref(char* out, const char* libref) {
    // The result is always 8 bytes, blank-padded, with any NUL turned into a blank.
    // set_libref(out, "") gives the all-blank, unassigned state.
    std::memset(out, ' ', 8);
    const size_t n = strnlen(libref, 8);
    std::memcpy(out, libref, n);
    for (size_t i = 0; i < 8; ++i)
        if (out[i] == '\0') out[i] = ' ';
}

bool blank_libref(const char* libref) { return libref_text(libref).empty(); }

// Assigns a library reference to a directory (remembered for termination when new): 0 or 1.
int assign_directory(RSKCON* con, const char* path, int length, char* libref, const char* engine) {
    char assigned[9] = {};
    int fresh = 0;
    // On failure `libref` is left unchanged. The name zlibnam assigns is copied back whether or
    // not it is new.
    if (zlibnam(path, length, assigned, nullptr, nullptr, &fresh, engine) != 0) return 1;
    set_libref(libref, assigned);
    if (fresh) rskpths(con, assigned);
    return 0;
}

// Both members exist in the library.
bool members_in(const char* libref, const RSKTFILE* d) {
    // Both zdfxst checks must succeed; a library holding only one of the two members does not
    // count.
    const std::string ref = libref_text(libref);
    return zdfxst(ref.c_str(), d->data_member, d->data_member_length, kMemberType) == 0 &&
           zdfxst(ref.c_str(), d->info_member, d->info_member_length, kMemberType) == 0;
}

// An environment keeps its instrument files in its output path, the directory that saving the
// environment carries over from a working copy to the environment itself. Its library reference
// is assigned on first use, the directory made when `create` asks for it. An environment without
// an output path keeps them in its own library. 0 or 1.
int environment_library(RSKCON* con, RSKENV* env, bool create, char* libref) {
    if (env == nullptr) return 1;
    int length = static_cast<int>(env->outpath.name.length);
    while (length > 1 && env->outpath.buffer[length - 1] == '/') --length;
    const char* directory = env->outpath.buffer;
    char* assigned = env->outpath_libref;
    // With an empty output path, both the directory and the field that receives the assigned
    // reference switch to the environment's own path and libref.
    if (length <= 0) {
        directory = env->path.buffer;
        length = static_cast<int>(env->path.name.length);
        assigned = env->libref;
    }
    // A reference already assigned is reused as it is, without checking again that its directory
    // exists.
    if (!blank_libref(assigned)) {
        std::memcpy(libref, assigned, 8);
        return 0;
    }
    if (length <= 0) return 1;
    // A missing directory fails unless `create` is set and zmkdir succeeds.
    if (zfexist(directory, length) != 0 && (!create || zmkdir(directory, length) != 0)) return 1;
    if (assign_directory(con, directory, length, assigned, nullptr) != 0) return 1;
    std::memcpy(libref, assigned, 8);
    return 0;
}

// Both members in the environment's output path, or else in its own library (where files of
// earlier builds were written): the library reference that holds them, in `libref`.
bool members_in_environment(RSKCON* con, RSKENV* env, const RSKTFILE* d, char* libref) {
    if (env == nullptr) return false;
    // The output path is tried without creating it, then the environment's own library. The
    // fallback needs env->libref to be assigned already, because nothing here assigns it.
    if (environment_library(con, env, false, libref) == 0 && members_in(libref, d)) return true;
    if (blank_libref(env->libref) || !members_in(env->libref, d)) return false;
    std::memcpy(libref, env->libref, 8);
    return true;
}

int prepare_output_directory(RSKCON* con, RSKTRANFILE* file, RSKTFILE* d) {
    const int length = static_cast<int>(d->file_name.name.length);
    // An empty file name means the file lives with the current environment, whose output directory
    // is created when missing.
    if (length == 0) return environment_library(con, con->current_environment, true, file->libref);
    if (zfexist(d->file_name.buffer, length) != 0 && zmkdir(d->file_name.buffer, length) != 0) {
        xpmlog(598, 1744, length, d->file_name.buffer, name_length(d->name), d->name.buffer);
        return 1;
    }
    return assign_directory(con, d->file_name.buffer, length, file->libref, nullptr);
}

int prepare_input_directory(RSKCON* con, RSKTRANFILE* file, RSKTFILE* d) {
    const int length = static_cast<int>(d->file_name.name.length);
    RSKENV* env = con->current_environment;
    if (length > 0) {
        char engine[9] = {};
        const char* wanted = nullptr;
        // When the current environment's library engine can be read, the named directory is
        // assigned with that same engine; otherwise no engine is passed.
        if (env != nullptr && !blank_libref(env->libref) && zlibeng(libref_text(env->libref).c_str(), engine) == 0)
            wanted = engine;
        // If the named directory cannot be assigned or lacks a member, 1754 is logged and the
        // search goes on through the environments instead of failing.
        if (assign_directory(con, d->file_name.buffer, length, file->libref, wanted) == 0 &&
            members_in(file->libref, d))
            return 0;
        xpmlog(598, 1754, name_length(d->name), d->name.buffer, length, d->file_name.buffer);
    }
    // Search order: the named directory, the current environment, the held environment, then the
    // environment holding the definition's entry. The first library that has both members wins.
    if (members_in_environment(con, env, d, file->libref)) return 0;
    // A working copy's files come over to the environment it was copied from when it is saved.
    if (con->held_environment != nullptr && members_in_environment(con, con->held_environment, d, file->libref))
        return 0;
    // An inherited definition's files stay with the environment that holds its entry.
    RSKENV* holder = d->object != nullptr ? d->object->environment : nullptr;
    // The holder is skipped when it is the current environment, which has already been searched.
    if (holder != nullptr && holder != env && members_in_environment(con, holder, d, file->libref)) return 0;
    xpmlog(598, 1755, name_length(d->name), d->name.buffer);
    return 1;
}

int prepare_directory(RSKCON* con, RSKTRANFILE* file, RSKTFILE* d, int mode) {
    // Any mode other than 'O' is treated as input; rsktras maps its own mode the same way before
    // calling.
    return mode == 'O' ? prepare_output_directory(con, file, d) : prepare_input_directory(con, file, d);
}

int open_member(RSKTRANFILE* file, const char* member, int length, uint32_t mode, qor_entry** out) {
    const std::string ref = libref_text(file->libref);
    qor_entry_request request;
    request.libref = ref;
    // The member name is used through a view of `length` bytes and need not be NUL-terminated.
    request.name = std::string_view(member, static_cast<size_t>(length));
    request.type = kMemberType;
    request.mode = mode | kStreamBit;
    // Any nonzero return from xcopen becomes 1.
    return xcopen(request, out) != 0 ? 1 : 0;
}

void copy_name(RSKTRANNAME* out, const char* text, int length) {
    std::memset(out, 0, sizeof *out);
    // Clamps the length to 0..kNameFormText, like put_form, and leaves unused text bytes zero.
    if (length < 0) length = 0;
    if (length > kNameFormText) length = kNameFormText;
    out->length = static_cast<int16_t>(length);
    if (length > 0) std::memcpy(out->text, text, static_cast<size_t>(length));
}

// With no_date set, every write gets the same creation time, so repeated outputs match byte for
// byte.
double now(RSKCON* con) { return con->no_date ? kFixedDateTime : wzdttme(); }

// The header common to both members, with the counts of the moment.
void build_header(RSKCON* con, RSKTRANFILE* file, RSKTRANHEAD* head) {
    (void)con;
    RSKTFILE* d = file->definition;
    std::memset(head, 0, sizeof *head);
    // The counts are left zero here; write_headrec fills them from the file just before packing.
    head->fingerprint = tran_header_fingerprint();
    std::memcpy(head->stamp, kTranStamp, 8);
    copy_name(&head->definition, d->name.buffer, name_length(d->name));
    // Both stamps take file->created, so every header of one write carries one stamp, which
    // open_input compares across the two members.
    head->created = head->modified = file->created;
    copy_name(&head->position_name, d->second_name.buffer, name_length(d->second_name));
    char system[kNameFormText + 1] = {};
    int system_length = 0;
    // A failure of the system query is reported but is not fatal: the system name is written
    // empty.
    int rc = wzosinf(system, sizeof system, &system_length);
    if (rc != 0) {
        xebug("rsktran: bad rc from xzosinf");
        xprrlog(0, rc);
        system_length = 0;
    }
    copy_name(&head->system, system, system_length);
}

int open_output(RSKCON* con, RSKTRANFILE* file) {
    RSKTFILE* d = file->definition;
    // The creation time is taken once per open and also stored in the definition's date.
    file->created = now(con);
    d->date = file->created;
    file->expected_fingerprint = tran_record_fingerprint();
    // The instruments member is opened and its header written before the information member is
    // opened. Any failure returns 1, and rsktrao then closes the file, discarding output members.
    if (open_member(file, d->data_member, d->data_member_length, kModeOutput, &file->instruments) != 0) return 1;
    if (write_headrec(con, file, file->instruments, 'T') != 0) return 1;
    if (open_member(file, d->info_member, d->info_member_length, kModeOutput, &file->information) != 0) return 1;
    return tran_output_setup(con, file);
}

int member_size(qor_entry* entry, int64_t* size) {
    qor_member_info info;
    if (xlminfo(entry, &info) != 0) return 1;
    *size = info.size;
    return 0;
}

int open_input(RSKCON* con, RSKTRANFILE* file) {
    RSKTFILE* d = file->definition;
    char engine[9] = {};
    // The engine is read before any header, because decoding a header depends on swapped_names.
    file->swapped_names = zlibeng(libref_text(file->libref).c_str(), engine) == 0 &&
                          std::memcmp(engine, kSecondEngine, 8) == 0;
    RSKTRANHEAD instruments{}, information{};
    if (open_member(file, d->data_member, d->data_member_length, kModeInput, &file->instruments) != 0 ||
        member_size(file->instruments, &file->instrument_bytes) != 0)
        return 1;
    // A 1 (another definition's file) or 2 (damaged) from read_headrec is passed on unchanged, and
    // rsktrao turns any nonzero value into 1.
    int rc = read_headrec(con, file, file->instruments, &instruments);
    if (rc != 0) return rc;
    if (open_member(file, d->info_member, d->info_member_length, kModeInput, &file->information) != 0 ||
        member_size(file->information, &file->information_bytes) != 0)
        return 1;
    rc = read_headrec(con, file, file->information, &information);
    if (rc != 0) return rc;
    // Both members of one write carry one creation stamp: a pair from two writes (a crash
    // between the two renames) is refused.
    if (std::memcmp(&instruments.created, &information.created, sizeof(double)) != 0 || instruments.kind != 'T' ||
        information.kind != 'I') {
        xpmlog(598, 1758, name_length(d->name), d->name.buffer);
        file->error = 1;
        return 2;
    }
    file->created = information.created;
    const double count = information.count;
    // Written in negated form so that a NaN count is rejected as well; 9e15 stays below 2^53,
    // where doubles hold whole numbers exactly.
    if (!(count >= 0 && count <= 9.0e15)) {
        xpmlog(598, 1740, name_length(d->name), d->name.buffer, 0, "");
        file->error = 1;
        return 2;
    }
    file->written = count;
    file->types_used = information.types_used;
    file->value_lists = information.value_lists;
    d->count1 = static_cast<uint32_t>(count);
    // Negative type and list counts from the header are stored as 0 in the definition.
    d->count2 = static_cast<uint32_t>(information.types_used < 0 ? 0 : information.types_used);
    d->field = static_cast<uint16_t>(information.value_lists < 0 ? 0 : information.value_lists);
    d->longest_type = information.longest_type;
    d->longest_id = information.longest_id;
    d->longest_source = information.longest_source;
    tran_set_number(con, RSKTNUM_TOTAL, count);
    return 0;
}

void close_member(qor_entry** member, int flags) {
    if (*member == nullptr) return;
    // If the close with the given flags fails, the member is closed again with discard. The
    // pointer is cleared either way.
    if (xcclose(*member, flags) != 0) xcclose(*member, QOR_CC_DISCARD);
    *member = nullptr;
}

}  // namespace

RSKTRANFILE* rsktran_current(RSKCON* con) {
    // Returns null when there is no connection or run block.
    return con != nullptr && con->run_block != nullptr ? con->run_block->transaction_file : nullptr;
}

int tran_physical_path(RSKCON* con, const RSKTRANFILE* file, const char** path) {
    // Either flag alone gives the neutral text, so messages show no real path.
    if (con->neutral_paths || con->generic) {
        *path = kNeutralPathText;
        return wzstlen(kNeutralPathText);
    }
    const char* text = nullptr;
    int length = 0;
    // When the path cannot be found, an empty path of length 0 is returned, so callers can still
    // log their message.
    if (zlib2ph(libref_text(file->libref).c_str(), &text, &length) != 0) {
        *path = "";
        return 0;
    }
    *path = text;
    return length;
}

int write_headrec(RSKCON* con, RSKTRANFILE* file, qor_entry* member, char kind) {
    RSKTRANHEAD head;
    // The counts come from the file's current state, so a later call writes the counts reached by
    // then.
    build_header(con, file, &head);
    head.kind = kind;
    head.count = file->written;
    head.types_used = file->types_used;
    head.value_lists = file->value_lists;
    head.longest_type = file->definition->longest_type;
    head.longest_id = file->definition->longest_id;
    head.longest_source = file->definition->longest_source;
    tran_pack_header(&head, file->header);
    // The packed image goes through file->header, the buffer that read_headrec also reads into. A
    // write error is logged and returned as 2.
    int rc = xcwrite(member, file->header, kTranHeaderBytes);
    if (rc != 0) {
        xprrlog(0, rc);
        return 2;
    }
    return 0;
}

int read_headrec(RSKCON* con, RSKTRANFILE* file, qor_entry* member, RSKTRANHEAD* head) {
    RSKTFILE* d = file->definition;
    size_t got = 0;
    int rc = xcread(member, file->header, kTranHeaderBytes, &got);
    const char* path = nullptr;
    if (rc != 0) {
        // A member shorter than its header is no instrument file at all.
        if (rc == static_cast<int>(QOR_C_END)) {
            int length = tran_physical_path(con, file, &path);
            xpmlog(598, 1740, name_length(d->name), d->name.buffer, length, path);
        } else {
            xprrlog(0, rc);
        }
        file->error = 1;
        return 2;
    }
    tran_unpack_header(file->header, file->swapped_names, head);
    file->expected_fingerprint = tran_record_fingerprint();
    // The fingerprint is checked before the stamp, so a file of another layout is reported as 1740
    // and not 1742.
    if (head->fingerprint != tran_header_fingerprint()) {
        int length = tran_physical_path(con, file, &path);
        xpmlog(598, 1740, name_length(d->name), d->name.buffer, length, path);
        file->error = 1;
        return 2;
    }
    if (std::memcmp(head->stamp, kTranStamp, 8) != 0) {
        xpmlog(598, 1742, name_length(d->name), d->name.buffer, 8, head->stamp);
        file->error = 1;
        return 2;
    }
    // The definition name is checked only on input. A mismatch returns 1 without setting
    // file->error, unlike the damaged-file cases above.
    if (file->mode == 'I' &&
        wzstcom(head->definition.text, head->definition.length, d->name.buffer, name_length(d->name)) != 0) {
        const char* member_name = member == file->instruments ? d->data_member : d->info_member;
        const int member_length = member == file->instruments ? d->data_member_length : d->info_member_length;
        int length = tran_physical_path(con, file, &path);
        xpmlog(598, 1746, name_length(d->name), d->name.buffer, member_length, member_name, length, path,
               static_cast<int>(head->definition.length), head->definition.text);
        return 1;
    }
    return 0;
}

int rsktrao(RSKCON* con, RSKTRANFILE* file, RSKCATOBJ* object, int mode) {
    // Returns 99 for missing arguments or an invalid mode and 1 for every other failure.
    if (con == nullptr || file == nullptr || object == nullptr) return 99;
    // A file still open is closed first, which discards the members of an unfinished output file.
    if (file->open) rsktrac(con, file);
    if (con->run_block != nullptr) con->run_block->transaction_file = file;
    // The total is set to missing before anything can fail, so a failed open leaves it missing.
    tran_set_number(con, RSKTNUM_TOTAL, qor::missing());
    auto* d = static_cast<RSKTFILE*>(rssofiq(con, object, kFetchDefinition));
    if (d == nullptr) return 1;
    if (mode != 'I' && mode != 'O') {
        xebug("rsktrao: invalid flag %i.", mode);
        return 99;
    }
    // Only the caller's own fields (filters, range) survive an open.
    const RSKNAMEREC* filter_names = file->filter_names;
    const int32_t filter_count = file->filter_count;
    const uint8_t ranged = file->ranged;
    const int64_t first = file->first, last = file->last;
    // The buffers are released before the memset, which would otherwise lose their pointers.
    tran_release_buffers(con, file);
    std::memset(file, 0, sizeof *file);
    file->filter_names = filter_names;
    file->filter_count = filter_count;
    file->ranged = ranged;
    file->first = first;
    file->last = last;
    file->definition = d;
    file->mode = static_cast<char>(mode);
    set_libref(file->libref, "");
    // 1745 is logged when no library could be prepared; the file is then not marked open.
    int rc = prepare_directory(con, file, d, mode);
    if (rc != 0) {
        xpmlog(598, 1745, name_length(d->name), d->name.buffer);
    } else {
        file->open = 1;
        rc = mode == 'O' ? open_output(con, file) : open_input(con, file);
        if (rc != 0) {
            // After an open failure, rsktrac closes whatever was opened and releases the buffers.
            xpmlog(598, 1748, 0, name_length(d->name), d->name.buffer);
            rsktrac(con, file);
            file->definition = d;
        }
    }
    // The read counters and the instrument number are reset after both success and failure.
    file->records_read = 0;
    file->accepted = 0;
    tran_set_number(con, RSKTNUM_NUMBER, 0);
    return rc == 0 ? 0 : 1;
}

// Only the library is prepared; no member is opened and no other field of the file is reset.
int rsktras(RSKCON* con, RSKTRANFILE* file, RSKCATOBJ* object, int mode) {
    if (con == nullptr || file == nullptr || object == nullptr) return 1;
    auto* d = static_cast<RSKTFILE*>(rssofiq(con, object, kFetchDefinition));
    if (d == nullptr) return 1;
    set_libref(file->libref, "");
    file->definition = d;
    if (prepare_directory(con, file, d, mode == 'O' ? 'O' : 'I') != 0) {
        xpmlog(598, 1745, name_length(d->name), d->name.buffer);
        return 1;
    }
    return 0;
}

void rsktrac(RSKCON* con, RSKTRANFILE* file) {
    if (file == nullptr) {
        // A null file or definition counts against the per-run internal-error limit and is
        // reported only while under it.
        if (rsktran_internal(con)) xebug("rsktrac: null instruments file pointer");
        return;
    }
    if (file->definition == nullptr) {
        if (rsktran_internal(con)) xebug("rsktrac: null instruments file object address");
        return;
    }
    // An unopened file has no members or buffers to give back.
    if (!file->open) return;
    // An output file is committed only by rsktriw: closed here it leaves no member behind.
    const int flags = file->mode == 'O' ? QOR_CC_DISCARD : 0;
    close_member(&file->instruments, flags);
    close_member(&file->information, flags);
    set_libref(file->libref, "");
    if (file->filter != nullptr) {
        rskpsfc(file->filter);
        file->filter = nullptr;
    }
    tran_release_buffers(con, file);
    file->open = 0;
    // The run's current file is cleared only when it is this one, so closing another file leaves
    // it set.
    if (con->run_block != nullptr && con->run_block->transaction_file == file) con->run_block->transaction_file = nullptr;
}

int tran_commit(RSKCON* con, RSKTRANFILE* file) {
    (void)con;
    // The information member goes into place last: a reader finds the new instruments only with
    // their own information member, and refuses a pair whose stamps differ.
    int rc = xcclose(file->instruments, 0);
    if (rc != 0) {
        xprrlog(0, rc);
        return 2;
    }
    file->instruments = nullptr;
    rc = xcclose(file->information, 0);
    if (rc != 0) {
        xprrlog(0, rc);
        return 2;
    }
    file->information = nullptr;
    return 0;
}
