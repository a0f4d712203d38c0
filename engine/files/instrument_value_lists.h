// The distinct values a variable takes while an instrument file is written: each key kept once,
// in the order first met, found again through a hash of its bytes, and sorted only at the end.
#pragma once
#include <cstddef>
#include <cstdint>

struct qor_pool;
struct RSKVALUELIST;

// An empty list of keys of `width` bytes (numeric lists: doubles, width 8) from the pool, or
// null when memory runs out.
RSKVALUELIST* value_list_create(qor_pool* pool, bool numeric, int width);
// Adds the key unless the list holds it already: 0, or 1 when memory runs out (the key is then
// not taken and the list stays as it was).
int value_list_add(RSKVALUELIST* list, const void* key);
// Puts the keys in ascending order; numeric keys that compare as one key (zvnumcmp) are kept
// once, as the smallest of them. 0, or 1 when memory runs out.
int value_list_sort(RSKVALUELIST* list);
// The number of keys (after value_list_sort: of the sorted keys).
uint32_t value_list_count(const RSKVALUELIST* list);
// Copies keys first .. first + count - 1 of the sorted order to `out` (count x width bytes).
void value_list_copy(const RSKVALUELIST* list, uint32_t first, uint32_t count, char* out);
void value_list_free(RSKVALUELIST* list);
