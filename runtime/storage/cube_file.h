// The file of a result cube, "<directory>/<cube>.qor7bcube": an SQLite database of plain tables
// (the aggregation tables, the drill-through table and the description tables), written whole
// under a staging name and renamed into place, so that a reader sees the old cube or the new one.
#pragma once
#include <string>
#include <vector>

namespace qor::runtime {

// The cube file format this build writes (PRAGMA user_version); a newer file is refused.
constexpr int kCubeFormatVersion = 1;

// The extension of a cube file.
constexpr const char* kCubeExtension = ".qor7bcube";

struct CubeValue {
    bool null = true;
    std::string text;                  // a character value (trailing blanks dropped)
    double number = 0;
    bool is_text = false;
    static CubeValue of_text(std::string t) { return CubeValue{false, std::move(t), 0, true}; }
    static CubeValue of_number(double n) { return CubeValue{false, "", n, false}; }
};

struct CubeColumn {
    std::string name;
    bool text = false;                 // TEXT, else REAL
};

struct CubeTable {
    std::string name;
    std::vector<CubeColumn> columns;
    std::vector<std::vector<CubeValue>> rows;
};

// The file of cube `cube` in `directory` (the cube name in lower case).
std::string cube_file_path(const std::string& directory, const std::string& cube);

// Writes the tables into a new file at `place`, replacing an older one only when every table
// was written. false with the reason in *reason; no file is left half-written.
bool write_cube_file(const std::string& place, const std::vector<CubeTable>& tables, std::string* reason);

// Why `place` is read as no cube without being opened ("it is a FIFO, not a regular file": the
// open of a FIFO would wait for a writer that never comes), or "" for a regular file. Every
// open of a cube file for reading asks first.
std::string cube_file_refusal(const std::string& place);

// Checks that `place` is a cube file this build reads: an SQLite database whose format version
// is at most kCubeFormatVersion and that holds the table "cube". false with the reason.
bool check_cube_file(const std::string& place, std::string* reason);

// Whether the cube file holds a table of that name (case ignored). A damaged file, or one that
// is not a regular file, holds none.
bool cube_table_exists(const std::string& place, const std::string& table);

// The names of the tables the cube file holds, in name order (upper case, as members are
// listed). A damaged or unreadable file, or one that is not a regular file, holds none.
std::vector<std::string> cube_table_names(const std::string& place);

}  // namespace qor::runtime
