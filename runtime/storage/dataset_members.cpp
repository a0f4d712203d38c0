// Data set, view and database members as wholes: deleting a member and renaming it within its library
// (a rename never replaces an existing member).
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/core/service_guard.h"
#include "runtime/storage/dataset_internal.h"
#include "runtime/storage/libraries.h"

namespace {

// DATA, VIEW and MDDB members (each a single file); blank means DATA.
int member_path(const char* libref, const char* member, const char* type, std::string* path) {
    // A null libref or member is refused before the type is looked at, so member_file is never
    // called with a null name.
    if (libref == nullptr || member == nullptr) return QOR_DS_NULL_ARGUMENT;
    // A null type and one made only of blanks both mean DATA; trailing blanks are cut so a
    // fixed-width field such as "VIEW    " matches.
    std::string kind = type == nullptr ? "" : type;
    while (!kind.empty() && kind.back() == ' ') kind.pop_back();
    if (kind.empty()) kind = "DATA";
    // The type is judged by its file extension: any type whose extension equals that of DATA, VIEW
    // or MDDB passes, every other is QOR_DS_BAD_REQUEST.
    std::string extension = qor::runtime::member_extension(kind);
    if (extension != qor::runtime::member_extension("DATA") &&
        extension != qor::runtime::member_extension("VIEW") &&
        extension != qor::runtime::member_extension("MDDB"))
        return QOR_DS_BAD_REQUEST;
    *path = qor::runtime::member_file(libref, member, kind);
    // An empty path is an unknown library when the libref has no directory, else a request whose
    // member cannot be named.
    if (path->empty())
        return qor::runtime::library_directory(libref).empty() ? QOR_DS_NO_LIBRARY : QOR_DS_BAD_REQUEST;
    return 0;
}

}  // namespace

int xomdel(const char* libref, const char* member, const char* member_type) try {
    std::string path;
    if (int rc = member_path(libref, member, member_type, &path)) return rc;
    // A missing file is QOR_DS_NO_MEMBER; any other unlink failure is QOR_DS_IO_ERROR.
    if (::unlink(path.c_str()) != 0) return errno == ENOENT ? QOR_DS_NO_MEMBER : QOR_DS_IO_ERROR;
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)

int xomren(const char* libref, const char* member, const char* new_member, const char* member_type) try {
    std::string from, to;
    if (int rc = member_path(libref, member, member_type, &from)) return rc;
    if (int rc = member_path(libref, new_member, member_type, &to)) return rc;
    // A rename onto its own name needs no rename: it succeeds when the file exists.
    if (from == to) return ::access(from.c_str(), F_OK) == 0 ? 0 : QOR_DS_NO_MEMBER;
    // RENAME_NOREPLACE makes the existence check and the rename one step, so an existing target
    // comes back as EEXIST and is never overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == ENOENT) return QOR_DS_NO_MEMBER;
        if (errno == EEXIST) return QOR_DS_MEMBER_EXISTS;
        return QOR_DS_IO_ERROR;
    }
    return 0;
}
QOR_SERVICE_CATCH(QOR_DS_NO_STORAGE)
