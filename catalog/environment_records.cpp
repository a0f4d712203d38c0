// Environment records: the free lists of records and list cells, creating a record with its
// catalog file name, symbol and output path, finding and releasing records, and the options
// that the environment routines read.
#include <cctype>
#include <cstring>

#include "catalog/engine_calls.h"
#include "catalog/environment.h"
#include "common/files/names.h"
#include "common/memory/pool_memory.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/object_tables.h"
#include "host/files.h"
#include "host/print.h"

namespace {

// Both free lists grow by this many entries at a time, from a single zeroed allocation in the
// current pool, whenever they are empty.
constexpr int kChunk = 10;

// Copies at most kRskPathCapacity - 1 bytes so the terminating NUL always fits, silently
// truncating longer text. The name's text points into the record's own buffer, so a bitwise copy
// of the record still points at the source's buffer until it is repointed.
void set_path(RSKPATHNAME* rec, std::string_view text) {
    size_t n = text.size() < static_cast<size_t>(kRskPathCapacity) ? text.size() : kRskPathCapacity - 1;
    std::memcpy(rec->buffer, text.data(), n);
    rec->buffer[n] = '\0';
    rec->name.capacity = kRskPathCapacity;
    rec->name.length = static_cast<uint16_t>(n);
    rec->name.text = rec->buffer;
}

// Clamps the length to the range 0 to kRskObjectNameCapacity and writes no terminator; the length
// field is the only end marker.
void set_name(RSKOBJNAME* rec, const char* text, int length) {
    if (length > kRskObjectNameCapacity) length = kRskObjectNameCapacity;
    if (length < 0) length = 0;
    std::memcpy(rec->buffer, text, static_cast<size_t>(length));
    rec->name.capacity = kRskObjectNameCapacity;
    rec->name.length = static_cast<uint16_t>(length);
    rec->name.text = rec->buffer;
}

// The environment symbol table; null until start-up (or a cleared environment) made it.
RSKSYMTAB* environment_table(RSKCON* con) {
    // Connections without current tables, or whose environment table has no buckets yet, yield
    // null, and callers then skip registration and lookup.
    if (con->current_tables == nullptr) return nullptr;
    RSKSYMTAB* table = &con->current_tables->tables[RSKTAB_ENVIRONMENTS];
    return table->buckets != nullptr ? table : nullptr;
}

// When the list is empty, the new chunk's entries are pushed in array order, so the last one is
// handed out first. An allocation failure returns null after the one-time memory message.
RSKENV* take_record(RSKCON* con) {
    if (con->free_environments == nullptr) {
        size_t bytes = sizeof(RSKENV) * kChunk;
        auto* chunk = static_cast<RSKENV*>(vmalcp_handler(con->current_pool, bytes, QOR_ALLOC_ZERO));
        if (chunk == nullptr) {
            report_no_memory(con, static_cast<long>(bytes), "add elements to a list");
            return nullptr;
        }
        for (int i = 0; i < kChunk; ++i) {
            chunk[i].free_link = con->free_environments;
            con->free_environments = &chunk[i];
        }
    }
    RSKENV* record = con->free_environments;
    con->free_environments = record->free_link;
    // Clears free_link and any leftover fields so every caller starts from a blank record.
    std::memset(record, 0, sizeof *record);
    return record;
}

// Records are never given back to the pool, only reused, so any pointer elsewhere to this record
// must already be cleared.
void give_record(RSKCON* con, RSKENV* record) {
    std::memset(record, 0, sizeof *record);
    record->free_link = con->free_environments;
    con->free_environments = record;
}

// A path the user gave is an output path when it has no blank or backslash and its parent
// directory exists; it becomes a full path ending in '/'.
bool usable_outpath(const char* path, int length, std::string* full) {
    while (length > 0 && path[length - 1] == ' ') --length;
    // An empty path, or one made only of blanks, is rejected here once the trailing blanks are
    // trimmed.
    if (length <= 0) return false;
    for (int i = 0; i < length; ++i)
        if (path[i] == ' ' || path[i] == '\\') return false;
    char buffer[QOR_PATH_MAX];
    int full_length = 0;
    if (zfulpth(path, length, buffer, &full_length) != 0) return false;
    full->assign(buffer, static_cast<size_t>(full_length));
    // The trailing '/' lets the parent computation below drop exactly one character.
    if (full->back() != '/') full->push_back('/');
    // The directory that contains it: everything before its last component.
    std::string parent = full->substr(0, full->size() - 1);
    size_t slash = parent.rfind('/');
    // Example: "/data/out/" becomes "/data/out", whose last slash is at 5, giving the parent
    // "/data". For "/out/", the slash is at 0 and the parent is "/".
    parent = slash == 0 ? std::string("/") : parent.substr(0, slash);
    return zisdir(parent.data(), static_cast<int>(parent.size())) == 0;
}

}  // namespace

// Checks a path without keeping the expanded form; a null path is never usable.
bool usable_environment_outpath(const char* path, int length) {
    std::string full;
    return path != nullptr && usable_outpath(path, length, &full);
}

// Reports only the first memory failure on a connection. The flag is not reset here, so later
// failures stay silent.
void report_no_memory(RSKCON* con, long bytes, const char* label) {
    if (con->no_memory_reported) return;
    con->no_memory_reported = 1;
    xpmlog(598, 2797, bytes, label);
}

// Cells use the same chunked free-list scheme as records, linked through their own next field.
RSKENVCELL* take_environment_cell(RSKCON* con) {
    if (con->free_environment_cells == nullptr) {
        size_t bytes = sizeof(RSKENVCELL) * kChunk;
        auto* chunk = static_cast<RSKENVCELL*>(vmalcp_handler(con->current_pool, bytes, QOR_ALLOC_ZERO));
        if (chunk == nullptr) {
            report_no_memory(con, static_cast<long>(bytes), "add elements to a list");
            return nullptr;
        }
        for (int i = 0; i < kChunk; ++i) {
            chunk[i].next = con->free_environment_cells;
            con->free_environment_cells = &chunk[i];
        }
    }
    RSKENVCELL* cell = con->free_environment_cells;
    con->free_environment_cells = cell->next;
    std::memset(cell, 0, sizeof *cell);
    return cell;
}

void give_environment_cell(RSKCON* con, RSKENVCELL* cell) {
    std::memset(cell, 0, sizeof *cell);
    cell->next = con->free_environment_cells;
    con->free_environment_cells = cell;
}

// A path counts as given only if it is non-null, non-empty and different from kDefaultOutpath. A
// given path that fails usable_outpath logs 598/3044 and falls back to the default. The default is
// the environment's directory, then its lower-cased name and '/', for example directory "/lib" and
// name "Env1" give "/lib/env1/".
void set_environment_outpath(RSKCON* con, RSKENV* environment, const char* path, int length) {
    std::string full;
    bool given = path != nullptr && length > 0 &&
                 std::string_view(path, static_cast<size_t>(length)) != kDefaultOutpath;
    if (given && !usable_outpath(path, length, &full)) {
        xpmlog(598, 3044, length, path);
        given = false;
    }
    if (!given) {
        std::string lower(name_of(environment));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        full.assign(directory_of(environment));
        if (full.empty() || full.back() != '/') full.push_back('/');
        full += lower + "/";
    }
    set_path(&environment->outpath, full);
    (void)con;
    std::memset(environment->outpath_libref, ' ', 8);
}

// Returns 0 with the new record in *out, or 1 with *out null. A null or empty name or a null
// directory fails before any record is taken. libref must be non-null, because strnlen reads it.
int rssenvi(RSKCON* con, const char* directory, int directory_length, const char* libref, const char* name,
            int name_length, const char* description, int description_length, const char* outpath,
            int outpath_length, RSKENV** out) {
    *out = nullptr;
    if (name == nullptr || name_length <= 0 || directory == nullptr) return 1;
    RSKENV* environment = take_record(con);
    if (environment == nullptr) return 1;
    while (directory_length > 1 && directory[directory_length - 1] == '/') --directory_length;
    set_path(&environment->path, std::string_view(directory, static_cast<size_t>(directory_length)));
    set_name(&environment->name, name, name_length);
    char file[QOR_PATH_MAX];
    int file_length = 0;
    // A failed name build leaves the catalog file name empty instead of failing the creation.
    if (zxname(file, &file_length, name, environment->name.name.length, "CATALOG", directory, directory_length) != 0)
        file_length = 0;
    set_path(&environment->catalog_file, std::string_view(file, static_cast<size_t>(file_length)));
    // Counts one more than the trimmed directory, which covers the separator that follows it.
    environment->directory_length = static_cast<int16_t>(directory_length + 1);
    std::memset(environment->libref, ' ', 8);
    std::memcpy(environment->libref, libref, strnlen(libref, 8));
    std::memset(environment->engine, ' ', 8);
    zlibeng(environment->libref, environment->engine);
    // The upper-cased symbol is the key under which the record is registered, looked up and later
    // removed.
    std::string symbol = std::string(libref_of(environment)) + "." + std::string(name_of(environment));
    for (char& c : symbol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    environment->symbol_length = static_cast<int16_t>(symbol.size());
    std::memcpy(environment->symbol, symbol.data(), symbol.size());
    // The description is clamped to kRskDescriptionLimit; a null pointer or negative length gives
    // an empty one.
    if (description_length > kRskDescriptionLimit) description_length = kRskDescriptionLimit;
    if (description == nullptr || description_length < 0) description_length = 0;
    if (description_length > 0)
        std::memcpy(environment->description_buffer, description, static_cast<size_t>(description_length));
    environment->properties.description = environment->description_buffer;
    environment->properties.description_capacity = kRskDescriptionLimit;
    environment->properties.description_length = static_cast<int16_t>(description_length);
    environment->properties.state = 1;
    set_environment_outpath(con, environment, outpath, outpath_length);
    // With registration off or no table, the record is returned unregistered. A result of 2 from
    // the table insert fails the call and recycles the record.
    if (!con->no_registration && environment_table(con) != nullptr) {
        RSKNAMEREC key{0, static_cast<uint16_t>(environment->symbol_length), environment->symbol};
        if (engine_rsksymd(con, environment_table(con), &key, environment) == 2) {
            give_record(con, environment);
            return 1;
        }
    }
    *out = environment;
    return 0;
}

// Compares the symbol bytes as given, so callers must pass the upper-cased LIBREF.NAME form in
// which records are registered.
RSKENV* rssenvs(RSKCON* con, const char* symbol, int length) {
    RSKSYMTAB* table = environment_table(con);
    if (table == nullptr || symbol == nullptr || length <= 0) return nullptr;
    RSKNAMEREC key{0, static_cast<uint16_t>(length), const_cast<char*>(symbol)};
    return static_cast<RSKENV*>(engine_rsksym(con, table, &key));
}

// Returns 1 without change while the record is in use; a null record or a completed release
// returns 0.
int rssenvf(RSKCON* con, RSKENV* environment) {
    if (environment == nullptr) return 0;
    if (environment->use_count > 0) return 1;
    RSKENVCELL* cell = environment->parents_head;
    while (cell != nullptr) {
        RSKENVCELL* next = cell->next;
        RSKENV* parent = cell->environment;
        if (parent != nullptr) {
            // Each parent loses one use and is released too if that was its last use. A parent
            // still used elsewhere survives, because the recursive call returns 1 for it.
            if (parent->use_count > 0) --parent->use_count;
            rssenvf(con, parent);
        }
        give_environment_cell(con, cell);
        cell = next;
    }
    environment->parents_head = environment->parents_tail = nullptr;
    RSKSYMTAB* table = environment_table(con);
    // Removes the table entry only when it is this very record, so another record under the same
    // symbol stays registered.
    if (table != nullptr && rssenvs(con, environment->symbol, environment->symbol_length) == environment) {
        RSKNAMEREC key{0, static_cast<uint16_t>(environment->symbol_length), environment->symbol};
        engine_rsksymf(con, table, &key);
    }
    // Clears the connection's pointers before recycling, so they never point at a record that
    // take_record may hand out again.
    if (con->current_environment == environment) con->current_environment = nullptr;
    if (con->held_environment == environment) con->held_environment = nullptr;
    forget_catalog_state(environment);
    give_record(con, environment);
    return 0;
}

std::string_view shown_directory(const RSKCON* con, const RSKENV* environment) {
    // Neutral or generic output replaces the real directory in messages with a fixed placeholder.
    if (con->neutral_paths || con->generic) return "<System-specific pathname>";
    return directory_of(environment);
}

RSKOPTREC* current_options(RSKCON* con) {
    // Null when the connection has no options block; the option readers below then report every
    // option as off.
    return con->options != nullptr ? &con->options->current : nullptr;
}

bool option_envcopy(RSKCON* con) {
    const RSKOPTREC* options = current_options(con);
    return options != nullptr && options->envcopy != 0;
}

bool option_backsave(RSKCON* con) {
    const RSKOPTREC* options = current_options(con);
    return options != nullptr && options->backsave != 0;
}

bool option_autosave(RSKCON* con) {
    const RSKOPTREC* options = current_options(con);
    return options != nullptr && options->autosave != 0;
}
