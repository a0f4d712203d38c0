// View members: a small versioned file holding the view's program text, and opening a view
// by handing that program to the view runner that the language processors register.
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/print.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/cube_file.h"
#include "runtime/storage/dataset_internal.h"
#include "runtime/storage/dataset_views.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/staging_files.h"

using namespace qor::runtime;

namespace {

// The first 8 bytes of every view file. load_view reports any file that starts differently as
// damaged.
constexpr char kViewMagic[8] = {'Q', 'O', 'R', '7', 'B', 'V', 'E', 'W'};
// The version is read from offset 8 and the length from offset 16, both copied with memcpy in host
// byte order.
constexpr size_t kViewHeaderBytes = 24;   // magic, version (u16), 6 reserved, length (u64)
constexpr uint16_t kViewVersion = 1;

// Set by qor_set_view_runner and read by run_program. It is atomic, so a registration and a
// concurrent open do not race on the pointer.
std::atomic<qor_view_runner> g_runner{nullptr};

std::string view_path(const char* libref, const char* member) {
    // An empty path stands for a null argument or a name that member_file gives no file for.
    // Callers turn it into a failure code.
    if (libref == nullptr || member == nullptr) return {};
    return member_file(libref, member, "VIEW");
}

// Reads the whole view file (views are small) and checks it. 0 or a failure.
int load_view(const std::string& path, std::string* program) {
    int rc = 0;
    // ds_open_member_file sets rc when it fails.
    int fd = ds_open_member_file("view", path, &rc);
    if (fd < 0) return rc;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close can overwrite it.
        const int error = errno;
        ::close(fd);
        return ds_system_failure(error);
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char head[kViewHeaderBytes];
    const char* why = nullptr;
    uint64_t length = 0;
    // A failed header read counts as damage, the same as a file too short to hold a header.
    if (size < kViewHeaderBytes || ds_read_at(fd, head, kViewHeaderBytes, 0) != 0) {
        why = "the file is shorter than a header";
    } else if (std::memcmp(head, kViewMagic, 8) != 0) {
        why = "it is not a view file";
    } else {
        uint16_t version;
        std::memcpy(&version, head + 8, 2);
        std::memcpy(&length, head + 16, 8);
        // The checks run in order: magic, then version, then length. Example: a header saying 100
        // needs a file of exactly 124 bytes, and any other size is damage.
        if (version != kViewVersion) why = "its version is not known";
        else if (length != size - kViewHeaderBytes) why = "the program length does not match the file size";
    }
    if (why != nullptr) {
        rc = ds_report_damage("view", path, why);
    } else {
        // The program is read straight into the string from just past the header. An empty program
        // reads nothing.
        program->resize(static_cast<size_t>(length));
        if (length > 0 && ds_read_at(fd, program->data(), program->size(), kViewHeaderBytes) != 0)
            rc = QOR_DS_IO_ERROR;
    }
    ::close(fd);
    return rc;
}

}  // namespace

namespace qor::runtime {

namespace {
int run_program(const std::string& libref, const std::string& member, const std::string& program, qor_dataset** out);
}

int ds_open_view(const std::string& libref, const std::string& member, qor_dataset** out) {
    std::string path = view_path(libref.c_str(), member.c_str());
    // An empty path is told apart: with no library directory the libref is unknown, otherwise the
    // request is bad.
    if (path.empty()) return library_directory(libref).empty() ? QOR_DS_NO_LIBRARY : QOR_DS_BAD_REQUEST;
    std::string program;
    if (int rc = load_view(path, &program)) return rc;
    return run_program(libref, member, program, out);
}

int ds_open_cube_table(const std::string& libref, const std::string& member, qor_dataset** out) {
    const std::string file = library_directory(libref);
    // not_regular_file gives an empty string for a regular file. Otherwise it gives a word naming
    // what the path is, which goes into the message.
    if (const char* kind = not_regular_file(file); *kind != '\0') {
        xpslog("%1zThe cube of library %s (%s) is %s, not a regular file: it is not read.", libref.c_str(), file.c_str(),
               kind);
        return QOR_DS_IO_ERROR;
    }
    if (!cube_table_exists(file, member)) return QOR_DS_NO_MEMBER;
    // A cube table opens like a view whose program selects the whole table.
    return run_program(libref, member, "select * from " + member, out);
}

namespace {
// Runs a view's program through the registered runner and opens the data set it produced.
int run_program(const std::string& libref, const std::string& member, const std::string& program, qor_dataset** out) {
    // The runner is loaded once, so one open uses one runner even if another is registered
    // meanwhile.
    qor_view_runner runner = g_runner.load();
    if (runner == nullptr) {
        xpslog("%1zViews cannot be run in this build: the view %s.%s was not opened.",
               libref.c_str(), member.c_str());
        return QOR_DS_NO_VIEW_RUNNER;
    }
    char result_libref[8];
    // The runner fills an 8-character libref, padded with blanks or ended by a zero, and a member
    // name with an explicit length.
    std::memset(result_libref, ' ', sizeof result_libref);
    qor_member_name result_member{};
    if (int rc = runner(libref.c_str(), member.c_str(), program.data(), program.size(),
                        result_libref, &result_member))
        return rc;
    size_t n = 0;
    while (n < 8 && result_libref[n] != ' ' && result_libref[n] != '\0') ++n;
    // Member names must be 1 to 32 characters, and anything else is refused before the text is
    // read.
    if (result_member.length < 1 || result_member.length > 32) return QOR_DS_BAD_REQUEST;
    std::string produced_libref(result_libref, n);
    std::string produced(result_member.text, static_cast<size_t>(result_member.length));
    // rc is kept so that the cleanup below runs whether or not the open succeeded.
    int rc = ds_open_member(produced_libref, produced, QOR_OPEN_INPUT, out);
    // A result made for this open only: the mapping stays readable once the file is gone.
    const std::string prefix = QOR_VIEW_RESULT_PREFIX;
    // Only WORK members with the view-result prefix are deleted, so a runner that hands back a
    // lasting data set keeps it.
    if (strcasecmp(produced_libref.c_str(), "WORK") == 0 &&
        strncasecmp(produced.c_str(), prefix.c_str(), prefix.size()) == 0)
        xomdel("WORK", produced.c_str(), "DATA");
    return rc;
}
}  // namespace

}  // namespace qor::runtime

// Returns the runner registered before, so a caller can put it back. Passing null unregisters.
qor_view_runner qor_set_view_runner(qor_view_runner runner) { return g_runner.exchange(runner); }

int xovwrit(const char* libref, const char* member, const char* program, size_t length) try {
    // A null program is allowed only with length 0, which writes a header with an empty program.
    if (program == nullptr && length > 0) return QOR_DS_NULL_ARGUMENT;
    std::string path = view_path(libref, member);
    if (path.empty()) return libref == nullptr || member == nullptr ? QOR_DS_NULL_ARGUMENT : QOR_DS_BAD_REQUEST;
    std::string temp;
    // The view goes to a staging file first. place_staged_file gives it the real name only after
    // the write, sync and close succeed.
    int fd = staging_create(path, &temp);
    if (fd < 0) return QOR_DS_IO_ERROR;
    // The header starts zeroed, so the reserved bytes are written as zeros.
    unsigned char head[kViewHeaderBytes] = {};
    std::memcpy(head, kViewMagic, 8);
    std::memcpy(head + 8, &kViewVersion, 2);
    uint64_t size = length;
    std::memcpy(head + 16, &size, 8);
    bool ok = ds_write_at(fd, head, kViewHeaderBytes, 0) == 0 &&
              (length == 0 || ds_write_at(fd, program, length, kViewHeaderBytes) == 0) &&
              ::fdatasync(fd) == 0;
    // Close is tried even after a failed write, and a failed close also fails the write.
    ok = ::close(fd) == 0 && ok;
    const char* kind = "";
    // After a write failure errno gives the reason. Otherwise place_staged_file returns 0 or an
    // error number; kPlaceNotRegular means the target is not a regular file, and kind then names
    // what it is.
    const int error = !ok ? errno : place_staged_file(temp, path, true, &kind);
    if (error != 0) {
        ::unlink(temp.c_str());
        staging_release(temp);
        if (error == kPlaceNotRegular)
            log_not_regular_file(std::string("The view ") + libref + "." + member, path, kind);
        else if (error != ENOENT || !staging_removed_at_signal(temp))   // removed by an ending signal
            xpslog("%1zThe view %s.%s cannot be written: %s.", libref, member, std::strerror(error));
        return QOR_DS_IO_ERROR;
    }
    staging_release(temp);
    // The file is already in place here. A failed sync of its name is still reported as a failure.
    if (int error = sync_placed_name(path)) {
        xpslog("%1zThe view %s.%s is in its library, but its name may not survive a crash of the machine: %s.",
               libref, member, std::strerror(error));
        return QOR_DS_IO_ERROR;
    }
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xovread(const char* libref, const char* member, char* program, size_t size, size_t* length) try {
    if (program == nullptr || length == nullptr) return QOR_DS_NULL_ARGUMENT;
    std::string path = view_path(libref, member);
    if (path.empty()) return libref == nullptr || member == nullptr ? QOR_DS_NULL_ARGUMENT : QOR_DS_BAD_REQUEST;
    std::string text;
    if (int rc = load_view(path, &text)) return rc;
    *length = text.size();
    // *length is set before the size check, so a caller whose buffer is too small learns the size.
    // Example: a 10-byte program needs size 11 for the terminating zero.
    if (text.size() + 1 > size) return QOR_DS_BAD_REQUEST;
    std::memcpy(program, text.c_str(), text.size() + 1);
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)
