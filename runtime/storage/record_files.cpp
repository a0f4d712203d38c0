// Record files: text files behind a file reference, written or read one record (one line) at a
// time. Writing goes to a staging file renamed over the old file only when everything was written;
// only a regular file is read or replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "host/files.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/file_references.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/result_readers.h"
#include "runtime/storage/staging_files.h"

struct qor_record_file {
    std::FILE* stream = nullptr;
    std::string path;                // the file the reference names
    std::string staging_path;        // writing: where the new content goes until close
    int mode = 0;
    int record_length = 0;
    bool failed = false;             // a write failed: the old file is kept at close
};

namespace {

bool valid_block(const qor_record_open* block) {
    return (block->mode == QOR_RECORD_READ || block->mode == QOR_RECORD_WRITE) && block->format == 1 &&
           block->record_length >= 1 && block->record_length <= 32767;
}

// Opens `path` for reading when it is a regular file (never waiting on a FIFO; a device or a
// directory is no file of records either, refused with a message). nullptr when it cannot be read.
std::FILE* open_regular_for_reading(const std::string& path, int* rc) {
    // Never a file of one run's results beside another's: an interrupted switch is finished first.
    if (qor::runtime::settle_before_reading(path.substr(0, path.rfind('/')), "The record file " + path) != 0) {
        *rc = QOR_FILE_FAILED;
        return nullptr;
    }
    const char* kind = "";
    const int fd = qor::runtime::open_regular_file(path, O_RDONLY, 0, &kind);
    if (fd < 0) {
        *rc = errno == ENOENT ? QOR_FILE_NOT_FOUND : QOR_FILE_FAILED;
        if (*kind != '\0')
            xpslog("%1zThe record file %s is %s, not a regular file: it is not read.", path.c_str(), kind);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        ::close(fd);
        *rc = QOR_FILE_FAILED;
        return nullptr;
    }
    *rc = 0;
    return stream;
}

}  // namespace

int xxfopen(const char* fileref, const qor_record_open* block, qor_record_file** file) try {
    if (fileref == nullptr || block == nullptr || file == nullptr || !valid_block(block)) return 86;
    *file = nullptr;
    std::string path = qor::runtime::file_reference_path(fileref);
    if (path.empty()) return QOR_LIB_NOT_ASSIGNED;
    auto handle = std::make_unique<qor_record_file>();
    handle->path = path;
    handle->mode = block->mode;
    handle->record_length = block->record_length;
    if (block->mode == QOR_RECORD_READ) {
        int rc = 0;
        handle->stream = open_regular_for_reading(path, &rc);
        if (handle->stream == nullptr) return rc;
    } else {
        const int fd = qor::runtime::staging_create(path, &handle->staging_path);
        if (fd < 0) return QOR_FILE_FAILED;
        handle->stream = ::fdopen(fd, "wb");
        if (handle->stream == nullptr) {
            ::close(fd);
            ::unlink(handle->staging_path.c_str());
            qor::runtime::staging_release(handle->staging_path);
            return QOR_FILE_FAILED;
        }
    }
    *file = handle.release();
    return 0;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)

int xxfwrit(qor_record_file* file, const char* record, int length) {
    if (file == nullptr || file->mode != QOR_RECORD_WRITE || (record == nullptr && length > 0) || length < 0)
        return 86;
    if (length > file->record_length) return QOR_RECORD_TOO_LONG;
    if ((length > 0 && std::fwrite(record, 1, static_cast<size_t>(length), file->stream) != static_cast<size_t>(length)) ||
        std::fputc('\n', file->stream) == EOF) {
        file->failed = true;
        return QOR_FILE_FAILED;
    }
    return 0;
}

int xxfread(qor_record_file* file, char* buffer, int size, int* length) {
    if (file == nullptr || file->mode != QOR_RECORD_READ || buffer == nullptr || length == nullptr) return 86;
    int n = 0;
    int c = std::fgetc(file->stream);
    if (c == EOF) return std::ferror(file->stream) ? QOR_FILE_FAILED : QOR_FILE_END;
    bool too_long = false;
    for (; c != EOF && c != '\n'; c = std::fgetc(file->stream)) {
        if (n < size && n < file->record_length) buffer[n] = static_cast<char>(c);
        else too_long = true;
        ++n;
    }
    if (c == EOF && std::ferror(file->stream)) return QOR_FILE_FAILED;
    *length = n;
    return too_long ? QOR_RECORD_TOO_LONG : 0;
}

int xxfclos(qor_record_file* file, int discard) {
    if (file == nullptr) return 86;
    std::unique_ptr<qor_record_file> owned(file);
    int rc = 0;
    if (file->mode == QOR_RECORD_WRITE) {
        // The new content replaces the old file only once it is safely on disk.
        bool written = std::fflush(file->stream) == 0 && ::fsync(::fileno(file->stream)) == 0;
        written = std::fclose(file->stream) == 0 && written;
        const bool keep = discard == 0 && !file->failed && written;
        const char* kind = "";
        const int error = keep ? qor::runtime::place_staged_file(file->staging_path, file->path, true, &kind) : 0;
        if (error == qor::runtime::kPlaceNotRegular) {
            // Renaming over a FIFO, a directory or a link would lose what stands there.
            qor::runtime::log_not_regular_file("The record file", file->path, kind);
            rc = QOR_FILE_FAILED;
        } else if (error != 0) {
            rc = QOR_FILE_FAILED;
        } else if (keep && qor::runtime::sync_placed_name(file->path) != 0) {
            // The data went to the disk before the rename; the new name must follow it there.
            rc = QOR_FILE_FAILED;
        }
        if (!written) rc = QOR_FILE_FAILED;
        if (!keep || rc != 0) std::remove(file->staging_path.c_str());
        qor::runtime::staging_release(file->staging_path);
    } else {
        std::fclose(file->stream);
    }
    return rc;
}
