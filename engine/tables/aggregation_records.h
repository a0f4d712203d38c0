// Aggregation over the cross-classification: the run's aggregation control, its variables, pages and
// cells, and the group feeds and weighted cells of the roll-up (engine/output/aggregation.h holds its
// routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/aggregation_run.h"
#include "engine/tables/control_structure.h"

struct RSKCROSSCLASS;
struct RSKVARIABLE;
struct RSKAGGRUN;
struct RSKAGGCTL;

// Limits of a cross-classification. Crossings are 32-bit masks, so at most 31 class variables;
// the pages of a hierarchy are found by walking every subset of its members (with ALtype and the
// special variable), so a hierarchy may use at most 20 such bits.
enum : int {
    kAggMaxClassVariables = 31,
    kAggMaxHierarchyBits = 20,
    kAggCellHeadBytes = 32,          // what rskgrp4 and the cell report count for a cell's head
    kAggStackKeyBytes = 1024,        // longer keys use the control's own scratch buffer
};

// A class variable of the aggregation, in class-variable order.
struct RSKCCVAR {
    RSKCCVAR* next;
    RSKVARIABLE* variable;
    char* key_slot;                  // this variable's value inside the key buffer
    void* value_source;              // the variable's current value in the program data vector
    int32_t length;                  // 8 for a numeric variable, else its character length
    int32_t offset;                  // of the value within a key
    uint8_t numeric;                 // storage type 2
};

// One distinct crossing.
struct RSKCCPAGE {
    RSKAGGCTL* control;
    uint32_t mask;
    struct RSKCCCELL* cells;         // newest first; in key order once sorted
    int32_t summarised;              // has had its first roll-up
    int32_t variable_count;
};

// One cell: a key and the run engine's user data.
struct RSKCCCELL {
    RSKAGGCTL* control;
    RSKCCCELL* hash_next;
    RSKCCCELL* page_next;
    uint32_t mask;
    int32_t sequence;                // 1, 2, 3 ... in creation order over the aggregation
    char* key;
    void* user_data;                 // zero-filled when the cell is made
    int32_t visited;                 // reached by a special roll-up or a file merge
};

struct RSKAGGCTL {
    int32_t count;                   // class variables
    RSKCCVAR** variables;
    char* key;                       // the current observation's or cell's key
    RSKCCVAR* special;               // the special variable's entry, or null
    uint32_t special_bit;
    int32_t levels_counted;
    int32_t sorted;
    int32_t base_count;
    uint32_t* base_masks;            // base crossings in page order
    int32_t page_count;
    RSKCCPAGE** pages;
    int32_t key_size;
    int32_t user_size;
    uint32_t hash_size;
    RSKCCCELL** buckets;
    int32_t page_weight;             // sum over pages of 5^k, capped at INT32_MAX
    int32_t cell_count;
    int32_t table_builds;
    RSKCCCELL* current_cell;
    RSKCCPAGE* current_page;
    // Kept beside the fields above: the run state the engine reads and writes, the base pages
    // themselves in base order, and the scratch key of keys longer than kAggStackKeyBytes.
    RSKAGGRUN* run;
    RSKCCPAGE** base_pages;
    char* long_scratch;
    int32_t page_capacity;
};

// Callbacks (0 goes on; anything else stops the operation, which returns it).
using RSKGRPFEED = int (*)(RSKCON* con, void* argument, void* user_data);
using RSKGRPWEIGHTED = int (*)(RSKCON* con, void* user_data, int phase);
using RSKGRPCELL = int (*)(RSKCON* con, void* user_data);
using RSKGRPPAGE = int (*)(RSKCON* con);
using RSKGRPBEGIN = int (*)(RSKCON* con, void* argument, int count, int key_size);
using RSKGRPSORTED = int (*)(RSKCON* con, void* argument, void* user_data, int index, const char* key);
