// UNITTEST: a test result and the list of tests (engine/counterparty/unittest.h holds the statement).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct statement_node;

// Outcome of one test.
enum : int32_t { RSKTEST_SUCCESS = 0, RSKTEST_MINOR = 1, RSKTEST_SERIOUS = 2 };

struct RSKTESTRESULT {
    RSKTESTRESULT* next;
    char* name;                      // NUL-terminated, from the list's pool
    char* note;                      // null until a note is attached
    int32_t status;                  // RSKTEST_*
};

struct RSKTESTLIST {
    RSKTESTRESULT* first;
    RSKTESTRESULT* last;
    int32_t total;
    int32_t failures;
    int32_t minor_failures;
    int32_t serious_failures;
    qor_pool* pool;                  // holds the list, its results and their texts
};
