// Opening and closing data sets: input maps the member's file; output and update write a
// temporary file in the same directory that replaces the member only when it is closed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/print.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/dataset_internal.h"
#include "runtime/storage/dataset_views.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/result_readers.h"
#include "runtime/storage/staging_files.h"

using namespace qor::runtime;

namespace {

// Each open takes the next value, so the record ids of two opens differ even for the same member.
std::atomic<int64_t> g_next_serial{1};

// Reads at most `length` bytes of a fixed-width field, stops at the first NUL and drops trailing
// blanks: "WORK\0abc" with length 8 gives "WORK", "LIB     " gives "LIB"; leading blanks stay.
std::string trimmed(const char* text, size_t length) {
    size_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text, n);
}

std::string upper(std::string text) {
    // The cast to unsigned char keeps a negative char out of toupper, where it would be undefined.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Maps the member's file and checks its layout. With keep_fd the file stays open there.
int open_mapped(qor_dataset* ds, int* keep_fd = nullptr) {
    int rc = 0;
    // rc carries out the code ds_open_member_file chose: QOR_DS_NO_MEMBER for a missing file, or
    // an error already logged for something that is not a regular file.
    int fd = ds_open_member_file("data set " + ds->name, ds->path, &rc);
    if (fd < 0) return rc;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(fd);
        return ds_system_failure(error);
    }
    size_t size = static_cast<size_t>(st.st_size);
    // An empty file cannot hold a header, and mmap refuses a length of 0, so it is reported as
    // damaged here.
    if (size == 0) {
        ::close(fd);
        return ds_report_damage(ds->name, ds->path, "the file is empty");
    }
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved before close for the same reason as the fstat error.
    const int map_error = errno;
    // The caller gets the descriptor only when the map succeeded; on every failure it is closed
    // here (after a bad layout too), so a nonzero return never leaves the caller a descriptor to
    // close.
    if (keep_fd != nullptr && map != MAP_FAILED) *keep_fd = fd;
    else ::close(fd);
    if (map == MAP_FAILED) return ds_system_failure(map_error);
    ds->map = static_cast<const unsigned char*>(map);
    ds->map_size = size;
    std::string why;
    // The file's length is passed both as the bytes available and as the file size, so the decoder
    // checks the header and descriptors against the real file.
    if (ds_decode_layout(ds->map, size, size, &ds->layout, &why) != 0) {
        ::munmap(map, size);
        ds->map = nullptr;
        if (keep_fd != nullptr) {
            ::close(*keep_fd);
            *keep_fd = -1;
        }
        return ds_report_damage(ds->name, ds->path, why);
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    // Observations start after the header and one descriptor per variable: 3 variables give 512 +
    // 3 * 384 = 1664.
    ds->data_offset = ds_data_offset(ds->layout.variables.size());
    ds->layout_fixed = true;
    return 0;
}

// A new temporary file beside the member; its name never ends in a member extension.
int create_temporary(qor_dataset* ds) {
    std::string name;
    int fd = qor::runtime::staging_create(ds->path, &name);
    if (fd < 0) {
        xpslog("%1zThe data set %s cannot be created in its library: %s.", ds->name.c_str(),
               std::strerror(errno));
        return QOR_DS_IO_ERROR;
    }
    // fd and temp_path are set together so that drop_temporary can close and remove both.
    ds->fd = fd;
    ds->temp_path = name;
    return 0;
}

void drop_temporary(qor_dataset* ds) {
    // After a successful commit fd is -1 and temp_path empty, so this does nothing; after a failed
    // commit or an abandoned close it removes the staging file.
    if (ds->fd >= 0) ::close(ds->fd);
    ds->fd = -1;
    if (!ds->temp_path.empty()) {
        ::unlink(ds->temp_path.c_str());
        qor::runtime::staging_release(ds->temp_path);
    }
    ds->temp_path.clear();
}

// Copies the whole member (open on `from`, mapped) into the temporary file: inside the kernel
// where it can, else from the mapping. 0 or QOR_DS_IO_ERROR.
int copy_member(qor_dataset* ds, int from) {
    size_t done = 0;
    while (done < ds->map_size) {
        off64_t in = static_cast<off64_t>(done), out = static_cast<off64_t>(done);
        // Explicit offsets leave both descriptors' file positions alone; an error other than EINTR
        // or a return of 0 stops the kernel copy and the rest is written below.
        ssize_t n = ::copy_file_range(from, &in, ds->fd, &out, ds->map_size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The rest is written from the mapping where the kernel stopped: with 1 MiB of 3 MiB copied,
    // the last 2 MiB go from map + 1 MiB to offset 1 MiB; when copy_file_range fails at once the
    // whole file is written this way.
    if (done == ds->map_size) return 0;
    return ds_write_at(ds->fd, ds->map + done, ds->map_size - done, done);
}

// Update works on a copy of the member so that the member changes only on close.
int open_update(qor_dataset* ds) {
    int member_fd = -1;
    // open_mapped decodes the layout and keeps the member's descriptor open for the copy.
    if (int rc = open_mapped(ds, &member_fd)) return rc;
    int rc = create_temporary(ds);
    // The copy is tried only when the temporary file exists.
    if (rc == 0 && copy_member(ds, member_fd) != 0) {
        xpslog("%1zThe data set %s cannot be copied for update: %s.", ds->name.c_str(),
               std::strerror(errno));
        drop_temporary(ds);
        rc = QOR_DS_IO_ERROR;
    }
    ::close(member_fd);
    ::munmap(const_cast<unsigned char*>(ds->map), ds->map_size);
    // The mapping and the member's descriptor are released on every path; with map null, reads go
    // through the temporary file's descriptor.
    ds->map = nullptr;
    ds->map_size = 0;
    // Every observation of the copy is already in the file, so appended observations are written
    // after them.
    ds->written = ds->layout.observations;
    // The buffer starts blank; ds_make_current overwrites it with each observation an update
    // reads.
    ds->record.assign(static_cast<size_t>(ds->layout.record_length), 0);
    ds_blank_record(ds->layout, ds->record.data());
    return rc;
}

int open_output(qor_dataset* ds) {
    if (int rc = create_temporary(ds)) return rc;
    // commit sets modified again; created stays as set here.
    ds->layout.created = ds->layout.modified = ds_now();
    return 0;
}

// Writes header and descriptors, cuts the file to its observations, and renames it into place.
int commit(qor_dataset* ds) {
    // Before the layout is fixed no observation exists, so the offset can still follow variables
    // defined late.
    if (!ds->layout_fixed) ds->data_offset = ds_data_offset(ds->layout.variables.size());
    // Pending observations are written before the header.
    if (ds_flush_pending(ds) != 0) return QOR_DS_IO_ERROR;
    ds->layout.modified = ds_now();
    std::vector<unsigned char> head = ds_encode_layout(ds->layout);
    // Two variables, record_length 16 and 10 observations give 512 + 2 * 384 + 160 = 1440 bytes;
    // ftruncate cuts whatever lies beyond.
    uint64_t size = ds->data_offset + static_cast<uint64_t>(ds->layout.observations) *
                                          static_cast<uint64_t>(ds->layout.record_length);
    // fdatasync is skipped for WORK members; a failing close counts too, since it can report a
    // deferred write error.
    if (ds_write_at(ds->fd, head.data(), head.size(), 0) != 0 ||
        ::ftruncate(ds->fd, static_cast<off_t>(size)) != 0 || (!ds->scratch && ::fdatasync(ds->fd) != 0) ||
        ::close(ds->fd) != 0) {
        ds->fd = -1;
        xpslog("%1zThe data set %s cannot be written: %s.", ds->name.c_str(), std::strerror(errno));
        return QOR_DS_IO_ERROR;
    }
    ds->fd = -1;
    // Without replace the member is put in place only when none of that name exists.
    const char* kind = "";
    const int error = qor::runtime::place_staged_file(ds->temp_path, ds->path, !ds->no_replace, &kind);
    // temp_path is still set, so drop_temporary in xoclose removes the staging file.
    if (error == EEXIST && ds->no_replace) return QOR_DS_MEMBER_EXISTS;   // the caller says what it wanted
    if (error == qor::runtime::kPlaceNotRegular) {
        qor::runtime::log_not_regular_file("The data set " + ds->name, ds->path, kind);
        return QOR_DS_IO_ERROR;
    }
    // A staging file an ending signal removed is no failure of the replace: the member is kept
    // as it was, and the signal ends the step.
    if (error == ENOENT && qor::runtime::staging_removed_at_signal(ds->temp_path)) return QOR_DS_IO_ERROR;
    if (error != 0) {
        xpslog(ds->no_replace ? "%1zThe data set %s cannot be put into its library: %s."
                              : "%1zThe data set %s cannot replace its member: %s.",
               ds->name.c_str(), std::strerror(error));
        return QOR_DS_IO_ERROR;
    }
    // Cleared so that drop_temporary in xoclose leaves the placed name alone.
    qor::runtime::staging_release(ds->temp_path);
    ds->temp_path.clear();
    // The data went to the disk before the rename; the new name follows it there.
    if (!ds->scratch) {
        if (int sync_error = qor::runtime::sync_placed_name(ds->path)) {
            xpslog("%1zThe data set %s is in its library, but its name may not survive a crash of the machine: %s.",
                   ds->name.c_str(), std::strerror(sync_error));
            return QOR_DS_IO_ERROR;
        }
    }
    return 0;
}

}  // namespace

namespace qor::runtime {

// Opens the data member file of an already checked library and member for the access.
int ds_open_member(const std::string& libref, const std::string& member, int access,
                   qor_dataset** out) {
    // Input opens the existing member's file; output and update take the file member_output_file
    // names for the new member.
    std::string path = access == QOR_OPEN_INPUT ? member_file(libref, member, "DATA")
                                                : member_output_file(libref, member, "DATA");
    if (path.empty()) return library_directory(libref).empty() ? QOR_DS_NO_LIBRARY : QOR_DS_BAD_REQUEST;
    // Never a member of one run's results beside another's: an interrupted switch is finished first.
    if (settle_before_reading(path.substr(0, path.rfind('/')), "The data set " + upper(libref) + "." + upper(member)) != 0)
        return QOR_DS_IO_ERROR;
    // The unique_ptr frees the record on every failure return; ownership passes to the caller only
    // on success.
    auto ds = std::make_unique<qor_dataset>();
    ds->access = access;
    ds->serial = g_next_serial++;
    ds->name = upper(libref) + "." + upper(member);
    ds->path = path;
    // Compared after upper-casing, so "work" counts as WORK too.
    ds->scratch = upper(libref) == "WORK";
    // Any access other than input or output opens for update.
    int rc = access == QOR_OPEN_INPUT ? open_mapped(ds.get())
           : access == QOR_OPEN_OUTPUT ? open_output(ds.get())
                                       : open_update(ds.get());
    if (rc != 0) return rc;
    *out = ds.release();
    return 0;
}

}  // namespace qor::runtime

int xoopen(qor_dataset** out, const qor_open_request* request) try {
    if (out == nullptr) return QOR_DS_NULL_ARGUMENT;
    *out = nullptr;
    // *out is already null, so every failure after this point leaves the caller a null data set.
    if (request == nullptr) return QOR_DS_NULL_ARGUMENT;
    int access = request->mode & QOR_OPEN_ACCESS_MASK;
    if (access != QOR_OPEN_INPUT && access != QOR_OPEN_OUTPUT && access != QOR_OPEN_UPDATE)
        return QOR_DS_BAD_REQUEST;
    int length = request->member.length;
    // A length of 0 passes here but gives an empty member name, refused below.
    if (length < 0 || length > 32) return QOR_DS_BAD_REQUEST;
    std::string libref = trimmed(request->libref, 8);
    std::string member = trimmed(request->member.text, static_cast<size_t>(length));
    std::string type = upper(trimmed(request->member_type, 8));
    if (libref.empty() || member.empty()) return QOR_DS_BAD_REQUEST;
    // A cube library's tables are read, never written.
    if (library_engine(libref) == "CUBE") {
        if (access != QOR_OPEN_INPUT) return QOR_DS_WRONG_MODE;
        // A cube library holds only tables, so asking it for a view or any other type finds no
        // member.
        if (!type.empty() && type != "DATA" && type != "DATASET") return QOR_DS_NO_MEMBER;
        return ds_open_cube_table(libref, member, out);
    }
    if (type.empty() || type == "DATA" || type == "DATASET") {
        int rc = ds_open_member(libref, member, access, out);
        // Readers that ask for a data set read a view of that name as one.
        if (rc == QOR_DS_NO_MEMBER && access == QOR_OPEN_INPUT &&
            ::access(member_file(libref, member, "VIEW").c_str(), F_OK) == 0)
            return ds_open_view(libref, member, out);
        // no_replace is only read by commit, so it is set on the open record after ds_open_member
        // has made it.
        if (rc == 0 && access == QOR_OPEN_OUTPUT)
            (*out)->no_replace = (request->mode & QOR_OPEN_NO_REPLACE) != 0;
        return rc;
    }
    if (type == "VIEW" || type == "DATAVIEW") {
        // Views are read only.
        if (access != QOR_OPEN_INPUT) return QOR_DS_WRONG_MODE;
        return ds_open_view(libref, member, out);
    }
    return QOR_DS_BAD_REQUEST;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xoclose(qor_dataset* dataset, int flags) try {
    if (dataset == nullptr) return QOR_DS_NULL_ARGUMENT;
    // xoclose owns the record from here: it is freed on every return.
    std::unique_ptr<qor_dataset> ds(dataset);
    int rc = 0;
    // Only an input record still holds a mapping; open_update releases its own.
    if (ds->map != nullptr) ::munmap(const_cast<unsigned char*>(ds->map), ds->map_size);
    if (ds->access != QOR_OPEN_INPUT) {
        // A nonzero flags abandons the data set: nothing is committed and the member stays as it
        // was.
        if (flags == 0 && ds->write_failed) {
            xpslog("%1zThe data set %s was not replaced because writing it failed.", ds->name.c_str());
            rc = QOR_DS_IO_ERROR;
        } else if (flags == 0) {
            rc = commit(ds.get());
        }
        // Runs after commit too; see drop_temporary for what it removes.
        drop_temporary(ds.get());
    }
    return rc;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xoreopn(qor_dataset* dataset, int mode) try {
    if (dataset == nullptr) return QOR_DS_NULL_ARGUMENT;
    int access = mode & QOR_OPEN_ACCESS_MASK;
    // Input reopened for input only rewinds.
    if (dataset->access == QOR_OPEN_INPUT && access == QOR_OPEN_INPUT) {
        dataset->current = 0;
        dataset->next = 1;
        return 0;
    }
    // Input never becomes writable, and output or update may only be reopened for update.
    if (dataset->access == QOR_OPEN_INPUT || access != QOR_OPEN_UPDATE) return QOR_DS_WRONG_MODE;
    // Fixing the layout here freezes the variables and sets where observations start, so pending
    // observations can be read back.
    if (!dataset->layout_fixed) {
        dataset->layout_fixed = true;
        dataset->data_offset = ds_data_offset(dataset->layout.variables.size());
    }
    dataset->access = QOR_OPEN_UPDATE;
    dataset->current = 0;
    dataset->next = 1;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xoinfo(qor_dataset* dataset, int item, void* out) try {
    if (dataset == nullptr || out == nullptr) return QOR_DS_NULL_ARGUMENT;
    const ds_layout& layout = dataset->layout;
    switch (item) {
    case QOR_INFO_OBSERVATIONS: *static_cast<int64_t*>(out) = layout.observations; return 0;
    case QOR_INFO_RECORD_ID_LENGTH: *static_cast<int32_t*>(out) = sizeof(qor_record_id); return 0;
    case QOR_INFO_LABEL:
        // The label is copied with its NUL, so `out` needs room for its size plus one byte.
        std::memcpy(out, layout.label.c_str(), layout.label.size() + 1);
        return 0;
    case QOR_INFO_RECORD_LENGTH: *static_cast<int32_t*>(out) = layout.record_length; return 0;
    case QOR_INFO_CREATED: *static_cast<double*>(out) = layout.created; return 0;
    case QOR_INFO_MODIFIED: *static_cast<double*>(out) = layout.modified; return 0;
    case QOR_INFO_SORT_KEYS: *static_cast<qor_sort_keys*>(out) = layout.sort_keys; return 0;
    case QOR_INFO_SERIAL: *static_cast<int64_t*>(out) = dataset->serial; return 0;
    case QOR_INFO_VARIABLES:
        *static_cast<int32_t*>(out) = static_cast<int32_t>(layout.variables.size());
        return 0;
    default: return QOR_DS_BAD_REQUEST;
    }
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xolabel(qor_dataset* dataset, const char* label, int length) try {
    if (dataset == nullptr || label == nullptr) return QOR_DS_NULL_ARGUMENT;
    if (dataset->access == QOR_OPEN_INPUT) return QOR_DS_WRONG_MODE;
    // A negative length means a NUL-terminated label.
    if (length < 0) length = static_cast<int>(std::strlen(label));
    // Longer labels are cut without notice.
    if (length > QOR_DS_LABEL_MAX) length = QOR_DS_LABEL_MAX;
    dataset->layout.label.assign(label, static_cast<size_t>(length));
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xosortk(qor_dataset* dataset, const qor_sort_keys* keys) try {
    if (dataset == nullptr || keys == nullptr) return QOR_DS_NULL_ARGUMENT;
    if (dataset->access == QOR_OPEN_INPUT) return QOR_DS_WRONG_MODE;
    int count = static_cast<int>(dataset->layout.variables.size());
    if (keys->count < 0 || keys->count > QOR_SORT_KEYS_MAX) return QOR_DS_BAD_REQUEST;
    // With 5 variables, keys 1 to 5 and -1 to -5 pass; 0, 6 and -6 are QOR_DS_BAD_VARIABLE.
    for (int i = 0; i < keys->count; ++i)
        if (keys->numbers[i] == 0 || keys->numbers[i] > count || keys->numbers[i] < -count)
            return QOR_DS_BAD_VARIABLE;
    // The whole struct is copied, entries beyond count included.
    dataset->layout.sort_keys = *keys;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)
