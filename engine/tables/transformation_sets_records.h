// Transformation sets of the environment and their members (engine/model/market/transformation_sets.h
// holds their routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

// Kinds of members.
enum : uint32_t {
    RSKPRS_UNKNOWN = 0,              // not classified yet
    RSKPRS_SET = 1,                  // a transformation set
    RSKPRS_METHOD = 2,               // a transformation method (kind T)
    RSKPRS_MATRIX = 3,               // a parameter matrix flagged as a linear transformation
};

struct RSKPRSMEMBER {
    RSKPRSMEMBER* next;              // list link; also the free-list link
    uint32_t kind;                   // RSKPRS_*
    RSKOBJNAME name;
    // Filled by the methods compiler when it resolves the set for a run.
    void* resolved;                  // the method, matrix or set record
    int32_t resolved_index;          // its place in the run's action list
};

struct RSKPRATESET {
    RSKPRATESET* next;               // free-list link
    RSKOBJNAME name;
    RSKPRSMEMBER* head;
    RSKPRSMEMBER* tail;
    uint32_t count;
};
