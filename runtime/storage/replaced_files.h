// Putting a finished file in place of the one a step replaces: every writer of a member or a
// file (data sets, views, catalogs copied, exports, report pages) stages its text beside the
// target and places it here, so that a target that is not a regular file is never renamed over.
// And its twin for readers: every open of a member or a file a run reads (data sets, views,
// utility members, record files) goes through open_regular_file, so that what is not a regular
// file is refused with its reason and never waited on.
#pragma once
#include <sys/stat.h>

#include <string>

#include "host/export.h"

namespace qor::runtime {

// What a file of this st_mode is when it is not a regular file ("a directory", "a device",
// "a FIFO", ...); "" for a regular file.
QOR_HOST_API const char* not_regular_kind(unsigned mode);
// What stands at `place` when it is there and is not a regular file; "" when nothing is there or
// a regular file is. A symbolic link counts as what it is, not as what it points to.
QOR_HOST_API const char* not_regular_file(const std::string& place);
// Why such a target is refused, worded alike for every step: "<place> is <kind>, not a regular
// file: only a regular file is written or replaced"; log_not_regular_file logs it after "<who>: ".
QOR_HOST_API std::string not_regular_file_refusal(const std::string& place, const char* kind);
QOR_HOST_API void log_not_regular_file(const std::string& who, const std::string& place, const char* kind);

// Opens `path` with `flags` (O_RDONLY, or O_RDWR with O_CREAT and `mode`) when it is a regular
// file (a link is followed to what it names), without waiting: a FIFO opened for reading would
// hold the open until some writer came, and a device or a directory is no member either. The
// descriptor (close-on-exec, its reads and writes waiting as usual), or -1 with errno set: the
// failure of the open (ENOENT when nothing is there), or 0 with *kind set to what stands there
// ("a FIFO", "a directory", ...) when it is not a regular file.
QOR_HOST_API int open_regular_file(const std::string& path, int flags, unsigned mode, const char** kind);
// The same for the file `name` of the directory open at `dir` (AT_FDCWD: the working directory);
// with O_NOFOLLOW in `flags` a link is refused rather than followed. `info`, when given, receives
// the open file's status.
QOR_HOST_API int open_regular_file_at(int dir, const char* name, int flags, unsigned mode, const char** kind,
                                      struct ::stat* info);

// place_staged_file's answer when the target is not a regular file (no errno has this value).
constexpr int kPlaceNotRegular = -1;
// Puts the complete staging file `staged` at `place`. With replace a regular file there is
// replaced; without, the name must still be free (a no-replace rename, or a hard link where the
// file system has no such rename). 0; kPlaceNotRegular with *kind set when `place` is there and
// is not a regular file (nothing is renamed over it); EEXIST without replace; else the errno of
// the failure. On failure the staging file is left to the caller.
QOR_HOST_API int place_staged_file(const std::string& staged, const std::string& place, bool replace,
                                   const char** kind);
// Writes `text` whole in place of `place`: a staging file beside it, written and synced, then
// placed with replace. A directory that does not exist is a failure (ENOENT), never made here.
// 0, kPlaceNotRegular with *kind set, or the errno of the failure; nothing is left behind.
QOR_HOST_API int write_file_replacing(const std::string& place, const std::string& text, const char** kind);

}  // namespace qor::runtime
