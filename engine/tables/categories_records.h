// Categories, hierarchies and cross-classifications of the environment
// (engine/model/categories/categories.h holds their routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

// A member of a category: the risk factor it names.
struct RSKMEMBERLINK {
    RSKMEMBERLINK* next;
    RSKVARIABLE* variable;
};

struct RSKCATEGORY {
    RSKCATEGORY* next;               // free-list link
    RSKOBJNAME name;
    RSKMEMBERLINK* head;
    RSKMEMBERLINK* tail;
    uint32_t count;
};

// A class variable of a hierarchy, with its crossing marker.
struct RSKHIERCELL {
    RSKHIERCELL* next;
    RSKOBJNAME name;
    uint32_t marker;                 // 0 or 1
    // Aggregation (engine/output/aggregation_*): the variable the name resolved to when the
    // aggregation was last built from this hierarchy.
    RSKVARIABLE* variable;
};

struct RSKHIERARCHY {
    RSKHIERARCHY* next;
    RSKHIERCELL* head;
    RSKHIERCELL* tail;
    uint32_t count;
};

struct RSKCROSSCLASS {
    RSKCROSSCLASS* next;             // free-list link
    RSKOBJNAME name;
    RSKHIERARCHY* head;
    RSKHIERARCHY* tail;
    uint32_t count;
    uint8_t has_altype;              // some hierarchy holds the system variable ALtype
    // Aggregation (engine/output/aggregation_*): requests of the run, overwritten by the build
    // with 1-based class-variable indexes. al_request non-zero adds ALtype as a class variable;
    // special_as_class non-zero makes the special variable an ordinary class variable (0 after
    // the build when it already was one).
    int32_t al_request;
    int32_t special_as_class;
};
