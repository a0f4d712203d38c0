// Small helpers that move values and names between lists and arrays for the model editor:
// numbers read and stored by position, a list copied without some of its items, and item names
// renamed by a rename list.
#pragma once
#include <cstdint>

struct qor_list;

// Reads up to n numbers of the list, in order, into `out` (first filled with the missing value):
// number items are taken, other items skipped. The count read; 0 for no list or n below 1.
int zgetnum(const qor_list* list, int n, double* out);
// Stores n numbers (doubles / integers) into the items from position `first` on, each item taking
// the number. 0, or -1 at the first store that fails (a position beyond the end, no list).
int zslsetd(qor_list* list, int first, const double* values, int n);
int zslseti(qor_list* list, int first, const int32_t* values, int n);
// Reads n integers from the items from position `first` on. 0, or -1 at the first that fails.
int zslgeti(const qor_list* list, int first, int32_t* out, int n);
// A copy of `list` without the items whose names are in `exclude` (deleted from the last item to
// the first). The item count of the copy, stored in *out; 0 and no copy when the list is missing
// or empty or nothing remains; -1 when the copy fails. The caller frees the copy (sldel).
int slcmplc(const qor_list* list, const qor_list* exclude, qor_list** out);
// Renames the items of `names` by the rename list (sublists with character items OLD and NEW):
// each pair whose names are both non-empty and differ other than in case renames every item
// named OLD to NEW. The number of pairs applied.
int zslsrch(const qor_list* renames, qor_list* names);
