// The multidimensional database writer: a result data set kind written as a database whose
// dimensions are the class variables and whose measures are the kind's numeric analysis columns,
// with one table per page of the aggregation (or one table without a cross-classification).
#pragma once
#include <cstdint>

#include "engine/tables/control_structure.h"
#include "host/mddb.h"

struct RSKAGGCTL;
struct RSKCCPAGE;
struct RSKRESDS;
struct value_set;

// Kinds of the variables added to a writer.
enum : int { RSKMDDB_ANALYSIS = 0, RSKMDDB_TRAILING = 1, RSKMDDB_LEADING = 3 };

// Result codes besides 0, 1 (out of memory) and the host's codes.
enum : int {
    RSKMDDB_LEVEL_MISSING = 86,      // a class value of the cell not among the counted levels
    RSKMDDB_NO_CLASS = 88,           // no class variable at all
    RSKMDDB_TOO_MANY_LEADING = 861,  // more than 32 names in a table, counted at the leading ...
    RSKMDDB_TOO_MANY_TRAILING = 862, // ... and at the trailing class variables
    RSKMDDB_LEADING_LEVEL = 871,     // a leading class value not among its levels
    RSKMDDB_TRAILING_LEVEL = 872,    // a trailing class value not among its levels
};

constexpr int kRskMddbNameBytes = 32;
constexpr int kRskMddbLabelBytes = 256;
constexpr int kRskMddbMessages = 10;  // messages of the writer stop after this many per run
constexpr double kRskMddbMissing = 1e-37;  // a missing measure, and the database's missing value

// A variable of the writer: what the database declares and where a row's value is read.
struct RSKMDDBVAR {
    char name[kRskMddbNameBytes];    // blank-padded
    int32_t name_length;
    int32_t storage_type;            // 2 numeric, 3 character
    int32_t length;
    void* value_source;              // a double, or `length` blank-padded bytes
    char label[kRskMddbLabelBytes];
    int32_t label_length;
    char format[kRskMddbNameBytes];  // blank-padded
    int32_t format_width, decimals;
    value_set* levels;               // class variables: their distinct values
    int32_t level_count, level_width;
    const char* level_table;         // the sorted level texts (level_count * level_width)
};

// An entry of one of the writer's lists.
struct RSKMDDBENTRY {
    RSKMDDBENTRY* next;
    RSKMDDBVAR* variable;
};
struct RSKMDDBLIST {
    RSKMDDBENTRY* head;
    RSKMDDBENTRY* tail;
    int32_t count;
};

// A hierarchy (table) of the database: one per page of the aggregation.
struct RSKMDDBHIER {
    RSKMDDBHIER* next;
    RSKCCPAGE* page;                 // null without an aggregation
    int32_t variable_count;
    char name[kRskMddbNameBytes];    // blank-padded
    int32_t flags;                   // bit 0 set
};

// One writer per result data set written as a database, from the run pool.
struct RSKMDDB {
    RSKAGGCTL* control;              // null without a cross-classification
    int32_t table;                   // the open table's handle, 0 when none is open
    qor_mddb_connection connection;
    char libref[8];
    RSKOBJNAME member;
    char source_libref[8];
    RSKOBJNAME source;
    char label[kRskMddbLabelBytes];
    int32_t label_length;
    uint8_t defined;
    RSKMDDBHIER* hierarchies_head;
    RSKMDDBHIER* hierarchies_tail;
    int32_t hierarchy_count;
    RSKMDDBLIST symbols;             // every variable added, in order
    RSKMDDBLIST analysis;            // kind 0
    double* values;                  // one per analysis variable
    RSKMDDBLIST leading;             // kind 3
    RSKMDDBLIST trailing;            // kind 1
    int32_t generated_names;         // counter of shortened table names
    // The aggregation's class variables: their levels, counted once per writer.
    int32_t class_count;
    RSKMDDBVAR* classes;             // [control->count]
    int32_t* sequence;               // level numbers of the cell being written
};

// Makes the writer of a database `libref.member` (label of label_length bytes) fed from the
// aggregation `control` (null: none); sorts the aggregation's cells. 0, or 1 out of memory.
int rskmdbo(RSKCON* con, RSKMDDB** out, RSKAGGCTL* control, const char* libref, const RSKNAMEREC* member,
            const char* label, int label_length, const char* source_libref, const RSKNAMEREC* source);
// Adds a variable of a kind (RSKMDDB_*); name_length -1 measures a NUL-ended name; type 1
// numeric, else character; class kinds take the level set. 0; 1 duplicate; 2 no memory; or
// the code of the level listing.
int rskmdbv(RSKCON* con, RSKMDDB* writer, int kind, const char* name, int name_length, int type,
            const char* label, int label_length, void* value_source, int length, value_set* levels,
            const char* format, int format_width, int decimals);
// Defines and opens the database. 0, 1, 88, 861, 862, 86 or a host code.
int rskmdbe(RSKCON* con, RSKMDDB* writer);
// Writes one cell from the current row. 0, 871, 872, 86 or a host code.
int rskmdbw(RSKCON* con, RSKMDDB* writer);
// Opens the table of the aggregation's current page (the single table without one). 0 or 1.
int rskmdb1(RSKCON* con, RSKMDDB* writer);
// Closes the open table. 0.
int rskmdb2(RSKCON* con, RSKMDDB* writer);
// Closes the table, gives back the cells' storage and closes the database (flag unused). The
// host's code of closing.
int rskmdbc(RSKCON* con, RSKMDDB* writer, int flag);

// The name of the table of a crossing into name (32 bytes, blank-padded): "RESULTS" without an
// aggregation, "ALL" for the grand total, else the class variables joined by '/', shortened to
// end in "...<n>" with the writer's next counter value when longer than 32.
void rskmdb_table_name(RSKMDDB* writer, const RSKAGGCTL* control, uint32_t mask, char* name);

// Installs the writer as the database entries of the run's result data sets.
void rskmdb_install(RSKCON* con);
