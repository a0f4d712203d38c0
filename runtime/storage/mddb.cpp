// The host's multidimensional databases: declared class and analysis variables and tables are
// kept in memory with their cells, and written as one library member when the database closes.
#include "host/mddb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "host/anchor.h"
#include "host/print.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/result_readers.h"
#include "runtime/storage/staging_files.h"

// The database being built behind a connection.
struct qor_mddb {
    // Filled from the two-level name that mdopen splits at its first dot, and used again by mdclos
    // to find the member's output file.
    std::string libref, member;
    // Taken from the open block. Each define call refuses once its count is reached, and each
    // completion call requires exactly that count.
    int classes_announced = 0, tables_announced = 0, analyses_announced = 0;
    // Only mdccmp, mdacmp and mdtbcmp change it, each by one step forward. mdclos writes the
    // member only when it has reached 3.
    int stage = 0;                   // 0 classes, 1 analyses, 2 tables, 3 cells
    qor::runtime::MddbContents contents;
    // For each table, maps a key of level indexes to that cell's position in the table's cells. A
    // repeated key in mdcell therefore updates the existing cell instead of adding one.
    std::vector<std::map<std::vector<int>, size_t>> cell_index;   // per table
    // Set to 1 by rgthier and back to 0 by mdtbcls. mdcell and mdtbcls accept a table only while
    // it is 1.
    std::vector<uint8_t> open_tables;                             // per table
};

namespace {

using Database = qor_mddb;
// Every member starts with these eight bytes, and deserialise refuses any bytes that start
// otherwise.
constexpr char kMagic[8] = {'Q', 'O', 'R', 'M', 'D', 'D', 'B', '1'};
// Written right after the magic bytes; the reader accepts only this exact value.
constexpr uint32_t kVersion = 1;

// Yields nullptr for a null connection, so each entry point can test a single pointer.
Database* database_of(qor_mddb_connection* connection) {
    return connection != nullptr ? connection->database : nullptr;
}

// A blank-padded field as text without its trailing blanks and NULs.
std::string field(const char* text, size_t size) {
    // Stops at the first NUL and then trims trailing blanks only. For example, "AB  \0xyz" with
    // size 8 gives "AB", and a field of eight blanks gives "".
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text, n);
}

// Changes ASCII letters only and leaves every other byte as it is. Names are compared
// case-insensitively through it.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// ---- Writing and reading the member (little-endian, lengths before texts) ----

void put_u32(std::string& out, uint32_t v) {
    // Writes the low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_i32(std::string& out, int32_t v) { put_u32(out, static_cast<uint32_t>(v)); }
// Copies the double's bit pattern as it is, so every value, including any NaN, reads back bit for
// bit.
void put_f64(std::string& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}
void put_text(std::string& out, const std::string& text) {
    put_u32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Writes the magic, version, the three counts, the missing value and three texts, then all
// classes, all analyses and all tables. deserialise reads the fields in exactly this order, so the
// two functions must change together.
std::string serialise(const qor::runtime::MddbContents& c) {
    std::string out(kMagic, sizeof kMagic);
    put_u32(out, kVersion);
    put_u32(out, static_cast<uint32_t>(c.classes.size()));
    put_u32(out, static_cast<uint32_t>(c.analyses.size()));
    put_u32(out, static_cast<uint32_t>(c.tables.size()));
    put_f64(out, c.missing_value);
    put_text(out, c.label);
    put_text(out, c.source_libref);
    put_text(out, c.source_name);
    for (const auto& v : c.classes) {
        put_text(out, v.name);
        put_i32(out, v.type);
        put_text(out, v.format);
        put_i32(out, v.format_width);
        put_i32(out, v.decimals);
        put_text(out, v.label);
        put_u32(out, static_cast<uint32_t>(v.levels.size()));
        for (const auto& level : v.levels) put_text(out, level);
    }
    for (const auto& v : c.analyses) {
        put_text(out, v.name);
        put_text(out, v.format);
        put_i32(out, v.format_width);
        put_i32(out, v.decimals);
        put_text(out, v.label);
    }
    for (const auto& t : c.tables) {
        put_text(out, t.name);
        put_u32(out, static_cast<uint32_t>(t.variables.size()));
        // Table variables are stored as indexes into the classes written above.
        for (int v : t.variables) put_i32(out, v);
        // A cell carries no lengths of its own. The reader derives its size from the table's
        // variable count and the number of analyses. This relies on every cell holding one level
        // per variable and one value per analysis, which mdcell ensures.
        put_u32(out, static_cast<uint32_t>(t.cells.size()));
        for (const auto& cell : t.cells) {
            put_i32(out, cell.count);
            for (int level : cell.levels) put_i32(out, level);
            for (double value : cell.values) put_f64(out, value);
        }
    }
    return out;
}

// Reads from a byte string; every read checks the bytes left, so a damaged member fails cleanly.
struct Reader {
    // A reference to the caller's string, so a Reader must not outlive the bytes it reads.
    const std::string& bytes;
    size_t at = 0;
    // Stays false after the first failed read. Every later read then returns zero or an empty text
    // without moving `at`.
    bool ok = true;
    uint32_t u32() {
        // `at` only ever grows by amounts already checked against the size, so bytes.size() - at
        // cannot wrap around.
        if (!ok || bytes.size() - at < 4) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64() {
        if (!ok || bytes.size() - at < 8) return ok = false, 0.0;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    std::string text() {
        const uint32_t n = u32();
        // The length is checked against what is left before substr runs, so a damaged length fails
        // instead of reading past the end.
        if (!ok || bytes.size() - at < n) return ok = false, std::string();
        std::string t = bytes.substr(at, n);
        at += n;
        return t;
    }
    // A count that cannot exceed what is left (each element takes at least `each` bytes).
    uint32_t count(size_t each) {
        const uint32_t n = u32();
        // Example: with 100 bytes left and each = 4, any count above 25 fails at once. A damaged
        // count of a billion is refused before any loop starts pushing elements.
        if (ok && each > 0 && n > (bytes.size() - at) / each) ok = false;
        return ok ? n : 0;
    }
};

bool deserialise(const std::string& bytes, qor::runtime::MddbContents* c) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    Reader r{bytes, sizeof kMagic};
    if (r.u32() != kVersion) return false;
    // Each class, analysis or table begins with a text length or an i32, so it takes at least 4
    // bytes.
    const uint32_t classes = r.count(4), analyses = r.count(4), tables = r.count(4);
    c->missing_value = r.f64();
    c->label = r.text();
    c->source_libref = r.text();
    c->source_name = r.text();
    // Every loop also stops at the first failure. Once `ok` is false, the partly read element is
    // still pushed, but the whole result is refused anyway.
    for (uint32_t i = 0; i < classes && r.ok; ++i) {
        qor::runtime::MddbClass v;
        v.name = r.text();
        v.type = r.i32();
        v.format = r.text();
        v.format_width = r.i32();
        v.decimals = r.i32();
        v.label = r.text();
        const uint32_t levels = r.count(4);
        for (uint32_t k = 0; k < levels && r.ok; ++k) v.levels.push_back(r.text());
        c->classes.push_back(std::move(v));
    }
    for (uint32_t i = 0; i < analyses && r.ok; ++i) {
        qor::runtime::MddbAnalysis v;
        v.name = r.text();
        v.format = r.text();
        v.format_width = r.i32();
        v.decimals = r.i32();
        v.label = r.text();
        c->analyses.push_back(std::move(v));
    }
    for (uint32_t i = 0; i < tables && r.ok; ++i) {
        qor::runtime::MddbTable t;
        t.name = r.text();
        const uint32_t n = r.count(4);
        for (uint32_t k = 0; k < n && r.ok; ++k) {
            const int32_t index = r.i32();
            // A table variable must name a class already read; an index out of that range marks
            // the member as damaged.
            if (index < 0 || static_cast<size_t>(index) >= c->classes.size()) r.ok = false;
            t.variables.push_back(index);
        }
        // A cell takes 4 bytes for its count, 4 per variable and 8 per analysis. With 2 variables
        // and 3 analyses that is 4 + 8 + 24 = 36 bytes, which bounds the cell count.
        const uint32_t cells = r.count(4 + 4 * n + 8 * c->analyses.size());
        for (uint32_t k = 0; k < cells && r.ok; ++k) {
            qor::runtime::MddbCell cell;
            cell.count = r.i32();
            // These inner loops do not test `ok`; after a failure they just collect zeros.
            for (uint32_t j = 0; j < n; ++j) cell.levels.push_back(r.i32());
            for (size_t j = 0; j < c->analyses.size(); ++j) cell.values.push_back(r.f64());
            t.cells.push_back(std::move(cell));
        }
        c->tables.push_back(std::move(t));
    }
    // Trailing bytes after the last table also reject the member.
    return r.ok && r.at == bytes.size();
}

// Writes the member under a temporary name and renames it into place.
int write_member(const std::string& path, const std::string& bytes) {
    // staging_create gives the open descriptor and the temporary name that is later renamed over
    // `path`.
    std::string temp;
    const int fd = qor::runtime::staging_create(path, &temp);
    if (fd < 0) return QOR_MDDB_WRITE;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried. A zero-byte write counts as a failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The data reaches the disk before the rename, so the new name never points at incomplete
    // content.
    ok = ok && ::fdatasync(fd) == 0;
    // close runs first in the expression, so the descriptor is closed even when writing failed.
    ok = ::close(fd) == 0 && ok;
    const char* kind = "";
    // With replace = true the rename overwrites an existing member. A target that is not a regular
    // file is refused as kPlaceNotRegular, and `kind` names what it is.
    const int error = !ok ? EIO : qor::runtime::place_staged_file(temp, path, true, &kind);
    // On any failure the temporary file is removed and the old member stays as it was.
    if (error != 0) {
        ::unlink(temp.c_str());
        qor::runtime::staging_release(temp);
        if (error == qor::runtime::kPlaceNotRegular)
            qor::runtime::log_not_regular_file("The multidimensional database", path, kind);
        return QOR_MDDB_WRITE;
    }
    // Reached only after a successful rename, when `temp` no longer exists under its staging name.
    qor::runtime::staging_release(temp);
    // The data went to the disk before the rename; the new name follows it there.
    return qor::runtime::sync_placed_name(path) == 0 ? 0 : QOR_MDDB_WRITE;
}

// Does a case-insensitive linear search. Returns the position in the classes, or -1 when no class
// has that name.
int find_class(const Database& d, const std::string& name) {
    const std::string key = upper(name);
    for (size_t i = 0; i < d.contents.classes.size(); ++i)
        if (upper(d.contents.classes[i].name) == key) return static_cast<int>(i);
    return -1;
}

}  // namespace

int mdopen(qor_mddb_connection* connection, const char* name, int name_length, const qor_mddb_open_block* block,
           int* status) try {
    if (connection == nullptr || block == nullptr || status == nullptr || name == nullptr) return QOR_MDDB_NOT_OPEN;
    *status = 0;
    // The connection's anchor must be the process's global anchor block; otherwise nothing is
    // opened.
    if (connection->anchor == nullptr || connection->anchor != static_cast<void*>(qor_global_gcb()))
        return QOR_MDDB_NO_ANCHOR;
    // A negative length is treated as empty, which then fails as a bad name.
    const std::string two_level(name, static_cast<size_t>(name_length > 0 ? name_length : 0));
    const size_t dot = two_level.find('.');
    // "WORK.CUBE" gives dot = 4, libref "WORK" and member "CUBE". ".X", "X." and "X" are refused.
    // "A.B.C" gives libref "A" and member "B.C".
    if (dot == std::string::npos || dot == 0 || dot + 1 == two_level.size()) return QOR_MDDB_BAD_NAME;
    auto d = std::make_unique<Database>();
    d->libref = two_level.substr(0, dot);
    d->member = two_level.substr(dot + 1);
    if (qor::runtime::library_directory(d->libref).empty()) return QOR_MDDB_NO_LIBRARY;
    // A read-only library is not an error. The call reports 0 with *status = -1, creates no
    // database and leaves any existing one on the connection untouched.
    if (qor::runtime::library_read_only(d->libref)) {
        *status = -1;
        return 0;
    }
    // At least one class and one table are required; zero analyses is allowed.
    if (block->class_count < 1 || block->hierarchy_count < 1 || block->analysis_count < 0) return QOR_MDDB_ORDER;
    d->classes_announced = block->class_count;
    d->tables_announced = block->hierarchy_count;
    d->analyses_announced = block->analysis_count;
    d->contents.label = field(block->label, sizeof block->label);
    d->contents.source_libref = field(block->source_libref, sizeof block->source_libref);
    d->contents.source_name = field(block->source_name, sizeof block->source_name);
    d->contents.missing_value = block->missing_value;
    // A database already on the connection is discarded without being written.
    if (connection->database != nullptr) delete database_of(connection);
    // Ownership passes to the connection only after every step that can throw has run.
    connection->database = d.release();
    return 0;
} catch (const std::bad_alloc&) {
    return QOR_MDDB_NO_MEMORY;
}

int mddefc(qor_mddb_connection* connection, const qor_mddb_class* variable, const char* levels) try {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (variable == nullptr || d->stage != 0 ||
        static_cast<int>(d->contents.classes.size()) >= d->classes_announced)
        return QOR_MDDB_ORDER;
    qor::runtime::MddbClass v;
    v.name = field(variable->name, sizeof variable->name);
    // Class names must be unique regardless of case.
    if (v.name.empty() || find_class(*d, v.name) >= 0) return QOR_MDDB_BAD_NAME;
    // `levels` holds level_count entries of level_width bytes each, laid end to end, so any levels
    // require a non-null pointer and a nonzero width.
    if (variable->level_count < 0 || variable->level_width < 0 ||
        (variable->level_count > 0 && (levels == nullptr || variable->level_width == 0)))
        return QOR_MDDB_ORDER;
    // Any type other than 1 is stored as 2.
    v.type = variable->type == 1 ? 1 : 2;
    v.format = field(variable->format, sizeof variable->format);
    v.format_width = variable->format_width;
    v.decimals = variable->decimals;
    v.label = field(variable->label, sizeof variable->label);
    for (int i = 0; i < variable->level_count; ++i) {
        // With width 8, level 2 starts at byte 16 of `levels`.
        const char* level = levels + static_cast<size_t>(i) * static_cast<size_t>(variable->level_width);
        std::string text(level, static_cast<size_t>(variable->level_width));
        // Numeric levels are right-aligned texts; character levels keep their leading blanks.
        if (v.type == 1) text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                                        : text.find_first_not_of(' '));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        v.levels.push_back(std::move(text));
    }
    d->contents.classes.push_back(std::move(v));
    return 0;
} catch (const std::bad_alloc&) {
    return QOR_MDDB_NO_MEMORY;
}

// Finishes the class stage, but only after exactly the announced number of classes has been
// defined.
int mdccmp(qor_mddb_connection* connection) {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (d->stage != 0 || static_cast<int>(d->contents.classes.size()) != d->classes_announced) return QOR_MDDB_ORDER;
    d->stage = 1;
    return 0;
}

int mddefa(qor_mddb_connection* connection, const qor_mddb_analysis* variable) try {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (variable == nullptr || d->stage != 1 ||
        static_cast<int>(d->contents.analyses.size()) >= d->analyses_announced)
        return QOR_MDDB_ORDER;
    qor::runtime::MddbAnalysis v;
    v.name = field(variable->name, sizeof variable->name);
    // Names are unique only among analyses; they are not checked against the class names.
    if (v.name.empty()) return QOR_MDDB_BAD_NAME;
    for (const auto& other : d->contents.analyses)
        if (upper(other.name) == upper(v.name)) return QOR_MDDB_BAD_NAME;
    v.format = field(variable->format, sizeof variable->format);
    v.format_width = variable->format_width;
    v.decimals = variable->decimals;
    v.label = field(variable->label, sizeof variable->label);
    d->contents.analyses.push_back(std::move(v));
    return 0;
} catch (const std::bad_alloc&) {
    return QOR_MDDB_NO_MEMORY;
}

// With zero analyses announced, this may follow mdccmp directly.
int mdacmp(qor_mddb_connection* connection) {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (d->stage != 1 || static_cast<int>(d->contents.analyses.size()) != d->analyses_announced) return QOR_MDDB_ORDER;
    d->stage = 2;
    return 0;
}

// Tables are defined only in stage 2; each may have from 0 to QOR_MDDB_TABLE_VARIABLES variables.
int mdtable(qor_mddb_connection* connection, const qor_mddb_table* table) try {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (table == nullptr || d->stage != 2 || static_cast<int>(d->contents.tables.size()) >= d->tables_announced ||
        table->variable_count < 0 || table->variable_count > QOR_MDDB_TABLE_VARIABLES)
        return QOR_MDDB_ORDER;
    qor::runtime::MddbTable t;
    t.name = field(table->name, sizeof table->name);
    if (t.name.empty()) return QOR_MDDB_BAD_NAME;
    for (const auto& other : d->contents.tables)
        if (upper(other.name) == upper(t.name)) return QOR_MDDB_BAD_NAME;
    for (int i = 0; i < table->variable_count; ++i) {
        // Each variable must name a declared class, and the table stores that class's index.
        const int index = find_class(*d, field(table->variables[i], sizeof table->variables[i]));
        if (index < 0) return QOR_MDDB_BAD_NAME;
        t.variables.push_back(index);
    }
    // contents.tables, cell_index and open_tables grow together, so a table's position indexes all
    // three.
    d->contents.tables.push_back(std::move(t));
    d->cell_index.emplace_back();
    d->open_tables.push_back(0);
    return 0;
} catch (const std::bad_alloc&) {
    return QOR_MDDB_NO_MEMORY;
}

// Finishes the table stage after exactly the announced number of tables; cells may be stored from
// here on.
int mdtbcmp(qor_mddb_connection* connection) {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (d->stage != 2 || static_cast<int>(d->contents.tables.size()) != d->tables_announced) return QOR_MDDB_ORDER;
    d->stage = 3;
    return 0;
}

// Sets the connection's flag, but only while a database is open; freevmem clears it whenever there
// is a connection.
int setvmem(qor_mddb_connection* connection) {
    if (database_of(connection) == nullptr) return QOR_MDDB_NOT_OPEN;
    connection->virtual_memory = 1;
    return 0;
}

int freevmem(qor_mddb_connection* connection) {
    if (connection == nullptr) return QOR_MDDB_NOT_OPEN;
    connection->virtual_memory = 0;
    return 0;
}

// Returns the table's position plus one, the number that mdcell and mdtbcls expect. Returns 0
// before stage 3, for a null name, or when no table matches. The name is read from a 32-byte field
// and matched case-insensitively.
int rgthier(qor_mddb_connection* connection, const char* name) {
    Database* d = database_of(connection);
    if (d == nullptr || name == nullptr || d->stage != 3) return 0;
    const std::string key = upper(field(name, 32));
    for (size_t i = 0; i < d->contents.tables.size(); ++i) {
        if (upper(d->contents.tables[i].name) != key) continue;
        d->open_tables[i] = 1;
        return static_cast<int>(i) + 1;
    }
    return 0;
}

int mdcell(qor_mddb_connection* connection, int table, const int* levels, const double* values, int count) try {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    // A table can only be open after rgthier, which requires stage 3, so cells are never stored
    // earlier.
    if (table < 1 || static_cast<size_t>(table) > d->contents.tables.size() || !d->open_tables[table - 1])
        return QOR_MDDB_BAD_TABLE;
    qor::runtime::MddbTable& t = d->contents.tables[static_cast<size_t>(table - 1)];
    std::vector<int> key(t.variables.size());
    for (size_t i = 0; i < t.variables.size(); ++i) {
        // A null `levels` gives -1 and fails as a bad level, unless the table has no variables;
        // then the key is empty and the table has a single cell.
        const int level = levels != nullptr ? levels[i] : -1;
        const auto& variable = d->contents.classes[static_cast<size_t>(t.variables[i])];
        // Each level indexes its class's level texts, so it must lie between 0 and the level count
        // minus one.
        if (level < 0 || static_cast<size_t>(level) >= variable.levels.size()) return QOR_MDDB_BAD_LEVEL;
        key[i] = level;
    }
    const size_t n = d->contents.analyses.size();
    if (n > 0 && values == nullptr) return QOR_MDDB_ORDER;
    auto& index = d->cell_index[static_cast<size_t>(table - 1)];
    auto found = index.find(key);
    if (found == index.end()) {
        // A new key is given the position the cell is about to take at the end of the cells.
        found = index.emplace(key, t.cells.size()).first;
        qor::runtime::MddbCell cell;
        cell.levels = key;
        t.cells.push_back(std::move(cell));
    }
    qor::runtime::MddbCell& cell = t.cells[found->second];
    // Values are replaced while counts add up. Two calls with the same key and counts 3 and 4
    // leave count 7 and the second call's values. With no analyses, the range is empty.
    cell.values.assign(values, values + n);
    cell.count += count;
    return 0;
} catch (const std::bad_alloc&) {
    return QOR_MDDB_NO_MEMORY;
}

// Closes a table only while it is open; closing a closed table is refused.
int mdtbcls(qor_mddb_connection* connection, int table) {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    if (table < 1 || static_cast<size_t>(table) > d->open_tables.size() || !d->open_tables[table - 1])
        return QOR_MDDB_BAD_TABLE;
    d->open_tables[static_cast<size_t>(table - 1)] = 0;
    return 0;
}

// Ownership is taken first, so the database is freed on every return path and the connection no
// longer names it.
int mdclos(qor_mddb_connection* connection) try {
    Database* d = database_of(connection);
    if (d == nullptr) return QOR_MDDB_NOT_OPEN;
    std::unique_ptr<Database> owned(d);
    connection->database = nullptr;
    if (d->stage != 3) return 0;   // never completed: nothing is written
    // An empty path means the library can no longer be resolved.
    const std::string path = qor::runtime::member_output_file(d->libref, d->member, "MDDB");
    if (path.empty()) return QOR_MDDB_NO_LIBRARY;
    return write_member(path, serialise(d->contents));
} catch (const std::bad_alloc&) {
    return QOR_MDDB_NO_MEMORY;
}

namespace qor::runtime {

// Returns 0 when the member is read, 1 when it is absent, and 2 for any other failure. `out` is
// assigned only on success.
int read_mddb(const std::string& libref, const std::string& member, MddbContents* out) try {
    if (out == nullptr) return 2;
    const std::string path = member_file(libref, member, "MDDB");
    if (path.empty()) return 1;
    // Never a member of one run's results beside another's: an interrupted switch is finished first.
    if (settle_before_reading(path.substr(0, path.rfind('/')), "The database member " + path) != 0) return 2;
    const char* kind = "";
    const int fd = open_regular_file(path, O_RDONLY, 0, &kind);
    if (fd < 0) {
        // Any open failure other than a non-regular file, whatever errno it leaves, is reported as
        // 1, the same as an absent member.
        if (*kind == '\0') return 1;
        xpslog("%1zThe database member %s is %s, not a regular file: it is not read.", path.c_str(), kind);
        return 2;
    }
    std::string bytes;
    char chunk[65536];
    // Reads until read returns 0 at end of file, retrying reads interrupted by a signal.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return 2;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    MddbContents contents;
    // A damaged member returns 2 and leaves `out` untouched.
    if (!deserialise(bytes, &contents)) return 2;
    *out = std::move(contents);
    return 0;
} catch (const std::bad_alloc&) {
    return 2;
}

}  // namespace qor::runtime
