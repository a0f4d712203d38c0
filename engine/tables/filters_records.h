// Instrument filters and the statistics lists of the environment (engine/model/filters/filters.h holds
// their routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

// The longest expression a filter holds: the stored form keeps its length in 16 bits, and one
// byte more is its terminating NUL.
constexpr size_t kRskFilterTextLimit = 65534;

// A position filter. The expression text is one block of the current pool; the end offsets say
// where each WHERE expression of the text ends (expression i runs from one character after the
// end of expression i-1 to its own end), so that the filter can be shown and stored as written.
struct RSKFILTER {
    RSKFILTER* next;                 // free-list link
    RSKOBJNAME name;
    uint32_t text_capacity;          // bytes of `text` (length + 1 once set), 0 = none
    uint32_t text_length;
    char* text;                      // NUL-terminated; owned by the record
    int32_t* ends;                   // end offsets of the expressions in `text`; owned
    uint32_t end_count;              // words in `ends`, 0 = none
};

// One statistic of a statistics list: the statistic type (statistic-type registry), the variable
// it is taken of and the name of its result.
struct RSKSTATENTRY {
    RSKSTATENTRY* next;
    RSKOBJNAME variable;
    RSKOBJNAME result;
    int32_t type;
};

struct RSKTRANSTATS {
    RSKTRANSTATS* next;              // free-list link
    RSKOBJNAME name;
    RSKSTATENTRY* head;
    RSKSTATENTRY* tail;
    int32_t count;
};

// Combining modes of rskwhra.
enum : int {
    RSKWHR_AND = 1,                  // "(old) AND (new)"
    RSKWHR_APPEND = 2,               // "old new"
    RSKWHR_OR = 3,                   // "(old) OR (new)"; any other mode does the same
};

// Results of rskwhrv besides 0.
enum : int {
    RSKWHR_PARSE_FAILED = 8601,      // not a valid WHERE expression
    RSKWHR_NAME_FAILED = 8602,       // a name that is no variable a filter may use
};
