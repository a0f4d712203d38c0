// Multidimensional database services of the host: a database of class variables (dimensions with
// their sorted levels) and analysis variables (measures), filled table by table with cells and
// stored as the library member <member>.qor7bmdb when it is closed (layout in docs/formats.md).
#pragma once
#include <string>
#include <vector>

#include "host/export.h"

struct qor_mddb;   // an open database; the host's own

// The connection of one database: cleared by the caller before mdopen, then handed to every
// call. The caller puts the host's anchor in first; mdopen refuses a connection without one.
struct qor_mddb_connection {
    void* anchor;                    // the host's anchor (xalanch)
    qor_mddb* database;              // set by mdopen, cleared by mdclos
    int virtual_memory;              // set by setvmem, cleared by freevmem
};

// What mdopen is told about the database. Character fields are blank-padded.
struct qor_mddb_open_block {
    char label[256];                 // the database's label, blanks for none
    int class_count;                 // class variables that will be declared
    int hierarchy_count;             // tables that will be declared
    int analysis_count;              // analysis variables that will be declared
    char libref[8];
    char member[32];
    char source_libref[8];
    char source_name[32];
    char engine[8];                  // "DATA    "
    double missing_value;            // what stands for a missing measure
};

// A class variable: its sorted level table (level_count entries of level_width bytes each) is
// passed beside the declaration. Type 1 numeric (levels formatted as text), 2 character.
struct qor_mddb_class {
    char name[32];
    int type;
    int level_count;
    int level_width;
    char format[8];
    int format_width;
    int decimals;
    char label[256];
};

// An analysis variable (a measure, one double per cell).
struct qor_mddb_analysis {
    char name[32];
    char format[8];
    int length;                      // 8
    int format_width;
    int decimals;
    char label[256];
};

// A table (hierarchy): its name and the class variables that index its cells, in order.
enum : int { QOR_MDDB_TABLE_VARIABLES = 32 };
struct qor_mddb_table {
    char name[32];
    int variable_count;
    char variables[QOR_MDDB_TABLE_VARIABLES][32];
};

// Result codes besides 0.
enum : int {
    QOR_MDDB_NO_ANCHOR = 1601,       // a connection without the host's anchor
    QOR_MDDB_NOT_OPEN = 1602,        // a call on a connection that holds no database
    QOR_MDDB_ORDER = 1603,           // a declaration out of order or beyond the counts given
    QOR_MDDB_BAD_NAME = 1604,        // an empty or repeated name, or a table naming no class variable
    QOR_MDDB_BAD_LEVEL = 1605,       // a cell's level number outside its variable's levels
    QOR_MDDB_NO_LIBRARY = 1606,      // the library is not assigned
    QOR_MDDB_WRITE = 1607,           // the member could not be written
    QOR_MDDB_BAD_TABLE = 1608,       // no open table of that handle
    QOR_MDDB_NO_MEMORY = 1609,       // memory exhausted
};

// Opens a new database `libref.member` (the two-level name, name_length bytes). *status is 0, or
// negative when the library is read-only: nothing is to be defined then. 0 or a code.
QOR_HOST_API int mdopen(qor_mddb_connection* connection, const char* name, int name_length,
                        const qor_mddb_open_block* block, int* status);
// Declares the next class variable with its sorted level table; then mdccmp ends the class
// variables (all that mdopen announced must have come).
QOR_HOST_API int mddefc(qor_mddb_connection* connection, const qor_mddb_class* variable, const char* levels);
QOR_HOST_API int mdccmp(qor_mddb_connection* connection);
// Declares the next analysis variable; mdacmp ends them.
QOR_HOST_API int mddefa(qor_mddb_connection* connection, const qor_mddb_analysis* variable);
QOR_HOST_API int mdacmp(qor_mddb_connection* connection);
// Declares the next table; mdtbcmp ends the tables.
QOR_HOST_API int mdtable(qor_mddb_connection* connection, const qor_mddb_table* table);
QOR_HOST_API int mdtbcmp(qor_mddb_connection* connection);
// Opens the table of that (32-character) name for cells: its handle, 0 when there is none.
QOR_HOST_API int rgthier(qor_mddb_connection* connection, const char* name);
// Writes a cell of an open table: one 0-based level number per table variable, one value per
// analysis variable, and the number of rows the cell stands for (added up when a cell of the
// same levels is written again; the values replace the earlier ones). 0 or a code.
QOR_HOST_API int mdcell(qor_mddb_connection* connection, int table, const int* levels, const double* values,
                        int count);
// Closes an open table. 0 or QOR_MDDB_BAD_TABLE.
QOR_HOST_API int mdtbcls(qor_mddb_connection* connection, int table);
// Writes the database under a temporary name and renames it into place, then forgets it. A
// database whose definition was never completed writes nothing. 0 or QOR_MDDB_WRITE.
QOR_HOST_API int mdclos(qor_mddb_connection* connection);
// Prepares and gives back the working storage of the cells (vector 418).
QOR_HOST_API int setvmem(qor_mddb_connection* connection);
QOR_HOST_API int freevmem(qor_mddb_connection* connection);

namespace qor::runtime {

// A stored database as read back.
struct MddbClass {
    std::string name, label, format;
    int type = 0;                    // 1 numeric, 2 character
    int format_width = 0, decimals = 0;
    std::vector<std::string> levels; // sorted level texts
};
struct MddbAnalysis {
    std::string name, label, format;
    int format_width = 0, decimals = 0;
};
struct MddbCell {
    std::vector<int> levels;         // per table variable
    std::vector<double> values;      // per analysis variable
    int count = 0;
};
struct MddbTable {
    std::string name;
    std::vector<int> variables;      // indexes into classes
    std::vector<MddbCell> cells;     // in the order first written
};
struct MddbContents {
    std::string label, source_libref, source_name;
    double missing_value = 0;
    std::vector<MddbClass> classes;
    std::vector<MddbAnalysis> analyses;
    std::vector<MddbTable> tables;
};

// Reads the database member of a library: 0; 1 no such member; 2 not a database of this layout.
QOR_HOST_API int read_mddb(const std::string& libref, const std::string& member, MddbContents* out);

}  // namespace qor::runtime
