// Stamp guards of catalog files (runtime/storage/catalog_own_stamps.cpp). A stamp guard follows
// one catalog file's change stamp (qor_catalog_stamp) for the current writer, the procedure step
// running: it knows the stamp as read when it began and moves it along with every transaction the
// same writer commits to the file, on any handle, as long as each finds the stamp where the guard
// knows it. A transaction of anyone else (another process, another step) leaves the guard behind
// for good. Once begun a guard costs no read of the catalog. A writer has one guard per file,
// named by the file's library reference and catalog name; guards go with qor_catalog_guard_end or
// with the writer's step, and at most a bounded number live at once (the oldest then goes, and is
// answered as left behind).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/catalog.h"
#include "host/export.h"

enum : uint32_t {
    QOR_C_CHANGED = 0x80403813,   // a guarded write found the catalog changed by another writer
};

// Begins (or begins again) the current writer's guard of the catalog's file with the stamp as
// committed: 0 with the stamp, else a failure code (QOR_C_NO_MEMORY).
QOR_HOST_API int qor_catalog_guard(qor_catalog* catalog, int64_t* stamp);
// The stamp the current writer's guard of the catalog libref.name knows: 0 while only the writer
// wrote the file since the guard began, 1 once another writer's transaction moved the stamp (the
// stamp is then the last it followed), -1 when there is no such guard, -2 when memory ran out
// before it could tell.
QOR_HOST_API int qor_catalog_guard_state(std::string_view libref, std::string_view name, int64_t* stamp);
// From now on every write transaction of the writer to the file first compares the stamp with the
// guard's, inside the transaction and under its lock: a guard left behind fails the transaction
// with QOR_C_CHANGED, and nothing of it is written.
QOR_HOST_API void qor_catalog_guard_enforce(std::string_view libref, std::string_view name);
QOR_HOST_API void qor_catalog_guard_end(std::string_view libref, std::string_view name);
// A merge scope of this thread (scopes nest): its write transactions record what a run did (the
// record of its output), which replaces no one's definition. Each is written whatever the writer's
// guard knows, and the stamp it gives is noted in the catalog as merged: another writer's guard
// that finds only merged stamps since it last wrote follows them instead of being left behind.
QOR_HOST_API void qor_catalog_merge_begin();
QOR_HOST_API void qor_catalog_merge_end();
// 1 inside a merge scope of this thread, else 0.
QOR_HOST_API int qor_catalog_merging();
// 1 when every stamp after `from` up to `to` was given by a merge, else 0 (also for `to` <= `from`).
QOR_HOST_API int qor_catalog_stamps_merged(qor_catalog* catalog, int64_t from, int64_t to);
// How many guards live in the process (for tests of the bound).
QOR_HOST_API size_t qor_catalog_guard_count();
