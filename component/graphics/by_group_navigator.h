// The BY-group navigator: random and sequential access to the BY groups of a data set. It is
// opened on a data set, told its BY variables (role 0) and analysis variables (X, role 1), built
// in one pass, and then positioned in data order, by one BY variable's sorted values, on a
// variable's total, or by value indexes; for the current group it hands out the observation
// count, group number, BY line and the X variables as columns.
//
// Calling order: zbynavo, zbynavv any number of times, zbynavb once, then any mix of zbynav1,
// zbynavp, zbynavg and zbynavt, and finally zbynavc (which also releases a navigator whose
// zbynavo failed after handing it out). Every result is one of the BYNAV_* codes. Once an
// operation has set the error state, every later one but zbynavc and zbynavd answers 100.
//
// Keys: a group's key is its BY values side by side: a character variable's value over its
// length, a numeric one's formatted value over 12 characters, right-aligned. A total value is
// "+" for a character variable and a formatted value ending in "_" (the missing value "._")
// for a numeric one. Each variable's value list is in ascending order: by bytes for character
// variables, by number for numeric ones (so that 3, -5, -10 list as -10, -5, 3).
#pragma once
#include <cstdint>

#include "common/containers/avl_tree.h"
#include "host/dataset.h"
#include "host/pool.h"

enum : int {
    BYNAV_OK = 0,
    BYNAV_NOT_FOUND = 1,        // no such variable; no further value with a group; no such group
    BYNAV_FIRST = 2,            // done, and the group or value reached is the first
    BYNAV_LAST = 3,             // done, and the group or value reached is the last
    BYNAV_NO_TOTAL = 5,         // zbynav1 total: the variable has no total value
    BYNAV_NO_BY = 9,            // zbynavb: no BY variable, the whole data set is one group
    BYNAV_STICKY = 100,         // the navigator is in the error state
    BYNAV_NOT_POSITIONED = 110, // zbynavg: not on a group
    BYNAV_NO_X = 120,           // zbynavb: no X variable declared
    BYNAV_WRONG_TYPE = 130,     // zbynavv: the variable is not of the kind asked for
    BYNAV_BAD_DATA = 150,       // no observations, fewer than 2 variables, or data not grouped
    BYNAV_HOST_FAILED = 160,    // the data set could not be opened or read through a get list
    BYNAV_NO_MEMORY = 170,      // out of memory, or a size beyond what can be addressed
    BYNAV_OUT_OF_RANGE = 180,   // zbynavv: role or kind out of range
    BYNAV_INTERNAL = 9999,      // internal error, reported with xebug
};

// zbynavv: kinds and roles.
enum : int { BYNAV_KIND_NUMERIC = 1, BYNAV_KIND_CHARACTER = 2, BYNAV_KIND_EITHER = 3 };
enum : int { BYNAV_ROLE_NONE = -1, BYNAV_ROLE_BY = 0, BYNAV_ROLE_X = 1 };

// zbynav1 actions on one BY variable.
enum : int {
    BYNAV_VALUE_FIRST = 1, BYNAV_VALUE_LAST = 2, BYNAV_VALUE_NEXT = 3, BYNAV_VALUE_PREV = 4,
    BYNAV_VALUE_TOTAL = 5, BYNAV_VALUE_RESET = 6, BYNAV_VALUE_SET = 7,
};
// zbynavp codes: groups in data order, the group before the last look-up, by value indexes.
enum : int {
    BYNAV_GROUP_FIRST = 1, BYNAV_GROUP_LAST = 2, BYNAV_GROUP_NEXT = 3, BYNAV_GROUP_PREV = 4,
    BYNAV_GROUP_BACK = 6, BYNAV_GROUP_BY_INDEX = 7,
};

constexpr int kBynavNameMax = 32;
constexpr int kBynavNumericKeyWidth = 12;
constexpr int kBynavLineMax = 1024;

// Public description of one BY variable. A caller may write `index` and call zbynavp with
// BYNAV_GROUP_BY_INDEX.
struct bynav_info {
    int16_t name_length;
    char name[kBynavNameMax];     // blank-padded
    const char* values;           // value_count values of value_size bytes, ascending
    int16_t type;                 // QOR_VAR_NUMERIC or QOR_VAR_CHARACTER
    int32_t value_count;
    int32_t value_size;
    int32_t total;                // index of the total value, -1 when none
    int32_t index;                // index of the current value, -1 when not among the values
};

// The groups' keys in key order.
struct bynav_keys {
    int32_t group_count;
    int32_t key_width;
    int32_t* widths;              // key width of each BY variable, in order
    const char** keys;            // group_count keys
    const char** data_order_keys; // the same keys by group number (data order)
};

struct zbynav;   // one open navigator (its memory lives in its own pool)

// Opens the data set libref.member. exclusion non-zero: every variable starts as a BY variable;
// zero: every variable starts without a role. label (may be null) receives the data set label
// (QOR_DS_LABEL_MAX + 1 bytes). *out is set as soon as the record exists, also on failure.
int zbynavo(zbynav** out, const char libref[8], const qor_member_name* member, int exclusion,
            char* label);
// Declares a variable's role. kind 3 accepts either type. required (with role 0) makes an absent
// variable an error. desc (may be null) receives the variable's description.
int zbynavv(zbynav* nav, const char* name, int name_length, int kind, int role, int required,
            qor_var_desc* desc);
// Builds the groups in one pass; the navigator then stands on the first group in data order.
// by_count, info and keys may be null; info and keys are null without BY variables.
int zbynavb(zbynav* nav, int* by_count, bynav_info** info, bynav_keys** keys);
// Moves BY variable k (0-based) by an action (BYNAV_VALUE_*); value_index for BYNAV_VALUE_SET.
// Outputs (each may be null): observations, group number, BY line and its length.
int zbynav1(zbynav* nav, int k, int action, int value_index, int64_t* observations, int* group,
            const char** by_line, int* by_line_length);
// Positions in data order or by the value indexes of the info table (BYNAV_GROUP_*).
int zbynavp(zbynav* nav, int code, int64_t* observations, int* group, const char** by_line,
            int* by_line_length);
// Reads the current group's X columns: the first numeric_count numeric X variables into
// numeric_columns[0..] and the first character_count character ones into character_columns[0..]
// (each array may be null when its count is 0). The columns belong to the navigator.
int zbynavg(zbynav* nav, int64_t* observations, int* group, int numeric_count,
            double** numeric_columns, int character_count, char** character_columns);
// 1 when BY variable k has a total value, 0 when not, else a code.
int zbynavt(zbynav* nav, int k);
// Writes the navigator to the log (diagnosis).
void zbynavd(zbynav* nav);
// Closes the data set and frees everything the navigator took (null allowed).
void zbynavc(zbynav* nav);

// Widths of the character X variables in X order, and their count (for callers reading the
// character columns).
int zbynav_char_width(const zbynav* nav, int column);
// The current BY line and its length (valid until the next move).
const char* zbynav_line(const zbynav* nav, int* length);
// Stands on the current group again after a move that found nothing (its indexes, BY line and
// position as before the move): 0, or 100 in the error state.
int zbynav_restore(zbynav* nav);
