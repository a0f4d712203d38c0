// Staging files and work directories that outlive their process. A member or file is written
// under a staging name beside its place and renamed into place when complete; the name carries the
// writing process's id, "<place>.<pid>-<n>.qortmp", as the WORK directory's does,
// "qorwork_<pid>_XXXXXX". The staging files a process has open are listed, so that an ending
// signal removes them; a directory swept at start-up or when assigned loses the staging files and
// work directories of processes that are gone (a SIGKILL leaves them).
#pragma once
#include <string>

#include "host/export.h"

namespace qor::runtime {

// Creates a new staging file for `place` (read-write, mode 0644, close-on-exec) and lists it:
// the descriptor, with its name in *name; -1 with errno set when it cannot be made.
QOR_HOST_API int staging_create(const std::string& place, std::string* name);
// Takes a staging file off the list once it is renamed into place or removed.
QOR_HOST_API void staging_release(const std::string& name);
// After a staging file was synced and renamed into `place`: syncs the directory that holds it, so
// that the new name survives a crash of the machine. 0, or the errno of the failure.
QOR_HOST_API int sync_placed_name(const std::string& place);
// Syncs `directory` itself, so that the names made, renamed or removed in it survive a crash of
// the machine. 0, or the errno of the failure.
QOR_HOST_API int sync_directory_names(const std::string& directory);
// Removes every listed staging file: for an ending signal, from the thread that takes it.
QOR_HOST_API void remove_staging_files();
// Whether the staging file `name` was removed by that clean-up: a writer that then cannot put it
// in place was stopped by the signal, and has no failure of its own to report.
QOR_HOST_API bool staging_removed_at_signal(const std::string& name);
// Removes from `directory` the staging files whose process is gone; the count removed.
QOR_HOST_API int sweep_stale_staging(const std::string& directory);
// The name pattern of a WORK directory under `temporary_root` for mkdtemp.
QOR_HOST_API std::string work_directory_pattern(const std::string& temporary_root);
// Removes from `temporary_root` the WORK directories of this user whose process is gone; the
// count removed.
QOR_HOST_API int sweep_stale_work_directories(const std::string& temporary_root);
// Whether the process `pid` is alive (a process of another user counts as alive).
QOR_HOST_API bool process_alive(long pid);

}  // namespace qor::runtime
