// Entry byte I/O: open, position, read, write and close of catalog entries and utility members.
// A catalog entry is held in memory while open and committed in one transaction at close, so a
// process that dies before the close leaves the previous entry as it was.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "runtime/core/service_guard.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/catalog_writers.h"

using namespace qor::runtime;

namespace {

// Upper bound in bytes on a description stored at open: longer text keeps only its first 256
// bytes.
constexpr size_t kDescriptionMax = 256;

// Only the low byte of the mode selects the access; higher bits such as QOR_CO_TEMP are flags. Any
// other low-byte value gives 0, which open_entry rejects as an unknown mode.
uint32_t access_of(uint32_t mode) {
    switch (mode & 0xFF) {
    case QOR_CO_INPUT: return QOR_CO_INPUT;
    case QOR_CO_OUTPUT: return QOR_CO_OUTPUT;
    case QOR_CO_UPDATE: return QOR_CO_UPDATE;
    default: return 0;
    }
}

// Opens a named catalog entry over a catalog connection (the request's or an open catalog's).
int open_catalog_entry(const std::shared_ptr<catalog_db>& db, const std::string& name, const std::string& type,
                       std::string_view description, qor_entry* e) {
    // The entry shares ownership of the connection, so the connection stays usable until xcclose
    // commits through it.
    e->db = db;
    int code = catalog_read_entry(*db, name, type, &e->stored);
    // Not-found passes on for output and update, which create the entry; every other read failure
    // is returned as it came.
    if (code != 0 && code != static_cast<int>(QOR_C_NOT_FOUND)) return code;
    bool exists = code == 0;
    // Reported quietly: a missing entry opened for input is recorded for the error text but not
    // logged.
    if (!exists && e->access == QOR_CO_INPUT)
        return catalog_fail(QOR_C_NOT_FOUND, "Entry " + name + "." + type + " does not exist in " + db->path + ".", true);
    if (e->access != QOR_CO_INPUT && !db->writable)
        return catalog_fail(QOR_C_READ_ONLY, "Catalog " + db->path + " was opened for input and cannot be changed.");
    // A new entry takes its name, type and creation time here; an existing one keeps what was
    // read.
    if (!exists) {
        e->stored.name = name;
        e->stored.type = type;
        e->stored.created_us = clock_now_us();
    }
    // Output starts from empty data, while update keeps the stored bytes so they can be changed in
    // place.
    if (e->access == QOR_CO_OUTPUT) e->stored.data.clear();
    // An empty description leaves an existing entry's description as stored.
    if (!description.empty()) e->stored.description = std::string(description.substr(0, kDescriptionMax));
    // Only output and update opens write back at close.
    e->must_commit = e->access != QOR_CO_INPUT;
    return 0;
}

}  // namespace

namespace qor::runtime {

// Shared by xcopen and xlmopen: validates the request's name, type and mode and opens the entry
// over `db` (catalog entries) or the library's file (utility members).
int open_entry(const qor_entry_request& request, const std::shared_ptr<catalog_db>* db, qor_entry** out) {
    if (!out) return catalog_fail(QOR_C_NULL, "An entry open was given no place for the handle.");
    *out = nullptr;
    uint32_t access = access_of(request.mode);
    if (access == 0)
        return catalog_fail(QOR_C_BAD_REQUEST, "Open mode " + std::to_string(request.mode & 0xFF) + " is not known.");
    std::string type = catalog_type(request.type);
    if (type.empty())
        return catalog_fail(QOR_C_BAD_REQUEST, "Member type \"" + shown_name(request.type) + "\" is not valid.");
    // A temporary open checks and stores no name and is always opened for update, whatever access
    // the mode gave.
    bool temporary = (request.mode & QOR_CO_TEMP) != 0;
    std::string name;
    if (!temporary) {
        name = catalog_name(request.name);
        if (name.empty())
            return catalog_fail(QOR_C_BAD_REQUEST, "Entry name \"" + shown_name(request.name) + "\" is not valid.");
    }
    qor_entry* e = new (std::nothrow) qor_entry;
    if (!e) return catalog_fail(QOR_C_NO_MEMORY, "Out of memory opening an entry.");
    std::unique_ptr<qor_entry> owner(e);   // the caller's on success; deleted on every failure
    e->access = temporary ? QOR_CO_UPDATE : access;
    e->temporary = temporary;
    // An open through an open catalog was checked when the catalog was opened.
    int code = access != QOR_CO_INPUT && !db && !temporary ? refuse_read_only_library(request.libref) : 0;
    if (code != 0) return code;
    // Utility types are files of their own, so their times are set here and member_file_open does
    // the rest.
    if (is_utility_type(type)) {
        e->stored.name = name;
        e->stored.type = type;
        e->stored.created_us = e->stored.modified_us = clock_now_us();
        code = member_file_open(request, name, type, e);
    } else if (temporary) {
        e->stored.type = type;   // held in memory only, forgotten at close
        e->stored.created_us = e->stored.modified_us = clock_now_us();
    } else if (db) {
        code = open_catalog_entry(*db, name, type, request.description, e);
    } else {
        std::string path;
        std::shared_ptr<catalog_db> own;
        // For writing, a connection registered by writer_connection is reused; for input, the
        // thread's snapshot connection is reused. A new connection is opened only when neither
        // gives one.
        code = catalog_file_path(request.libref, request.catalog, &path);
        if (code == 0 && access != QOR_CO_INPUT) own = writer_connection(path);
        if (code == 0 && access == QOR_CO_INPUT) own = snapshot_connection(path);
        if (code == 0 && own == nullptr) code = open_catalog_db(path, access != QOR_CO_INPUT, &own);
        if (code == 0) code = open_catalog_entry(own, name, type, request.description, e);
    }
    // Returning here lets `owner` delete the half-built entry, which drops its reference to the
    // connection.
    if (code != 0) {
        return code;
    }
    catalog_clear_error();
    *out = owner.release();
    return 0;
}

}  // namespace qor::runtime

// A null connection makes open_entry find the catalog file from the request's libref and catalog.
int xcopen(const qor_entry_request& request, qor_entry** entry) try { return open_entry(request, nullptr, entry); }
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))

int xcpoint(qor_entry* e, int64_t offset) {
    if (!e) return static_cast<int>(QOR_C_NULL);
    int64_t size = e->is_file ? e->size : static_cast<int64_t>(e->stored.data.size());
    // The position may equal the size (the end) but never pass it; for a member file the size
    // counts unflushed writes.
    if (offset < 0 || offset > size) return static_cast<int>(QOR_C_POSITION);
    e->position = offset;
    return 0;
}

int xcnote(qor_entry* e, int64_t* offset) {
    if (!e || !offset) return static_cast<int>(QOR_C_NULL);
    *offset = e->position;
    return 0;
}

int xcread(qor_entry* e, void* buffer, size_t length, size_t* got) try {
    // Zeroed first, so the caller sees no bytes on every early failure.
    if (got) *got = 0;
    if (!e || (!buffer && length > 0)) return static_cast<int>(QOR_C_NULL);
    if (e->is_file) return member_file_read(e, buffer, length, got);
    const std::string& data = e->stored.data;
    size_t at = static_cast<size_t>(e->position);
    // Example: 10 bytes, position 8, length 5 gives n = 2, position 10, *got 2 and QOR_C_END.
    size_t n = at >= data.size() ? 0 : std::min(length, data.size() - at);
    if (n > 0) std::memcpy(buffer, data.data() + at, n);
    e->position += static_cast<int64_t>(n);
    if (got) *got = n;
    // A short read copies what there was yet still returns QOR_C_END; a zero-length read returns
    // 0.
    return n == length ? 0 : static_cast<int>(QOR_C_END);
}
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))

int xcwrite(qor_entry* e, const void* buffer, size_t length) try {
    if (!e || (!buffer && length > 0)) return static_cast<int>(QOR_C_NULL);
    if (e->access == QOR_CO_INPUT) return static_cast<int>(QOR_C_READ_ONLY);
    if (length == 0) return 0;
    if (e->is_file) return member_file_write(e, buffer, length);
    std::string& data = e->stored.data;
    size_t at = static_cast<size_t>(e->position);
    try {
        // Writing past the end grows the data: 10 bytes, position 8, length 5 leaves 13 bytes. The
        // allocation failure is caught here so it returns a code.
        if (at + length > data.size()) data.resize(at + length);
    } catch (const std::bad_alloc&) {
        return static_cast<int>(QOR_C_NO_MEMORY);
    }
    std::memcpy(data.data() + at, buffer, length);
    e->position += static_cast<int64_t>(length);
    return 0;
}
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))

int xcflush(qor_entry* e) try {
    if (!e) return static_cast<int>(QOR_C_NULL);
    // In-memory entry data reaches the catalog only at close, so there is nothing to flush.
    return e->is_file ? member_file_flush(e) : 0;
}
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))

int xcclose(qor_entry* e, int flags) try {
    if (!e) return static_cast<int>(QOR_C_NULL);
    if (e->is_file) {
        int code = member_file_close(e, flags);
        // On failure the entry is not deleted and stays open.
        if (code != 0) return code;
    } else if (e->must_commit && !e->temporary && !(flags & QOR_CC_DISCARD)) {
        e->stored.modified_us = clock_now_us();
        int code = catalog_write_entry(*e->db, e->stored);
        // On a failed write the entry is not freed, so the caller may retry the close or close it
        // with the discard flag.
        if (code != 0) return code;   // still open: the caller may retry or discard
    }
    // Deleting the entry releases its reference to the catalog connection.
    delete e;
    return 0;
}
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))
