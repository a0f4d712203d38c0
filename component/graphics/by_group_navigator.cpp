// The BY-group navigator: open, declare, build, move, read and close (see by_group_navigator.h).
#include "component/graphics/by_group_navigator.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/containers/value_set.h"
#include "common/memory/pool_memory.h"
#include "component/graphics/ordered_tree_walk.h"
#include "host/formats.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// alloc_by_group carves group records out of pool blocks of this many records, so most groups cost
// no pool call.
constexpr int kGroupsPerBlock = 50;
// Chosen in get_by_groups when the variable has no format (length 0 or less) or xfrname reports a
// failure for it.
constexpr int kNoFormat = 99;        // BESTw. for a numeric BY variable without a usable format
constexpr int kOpenModeFlags = 0x4000000;

// One per dataset variable, indexed by variable number minus 1; zbynavo gives each its starting
// role and zbynavv changes it.
struct bynav_dsvar {
    qor_var_desc desc;
    int16_t role;                    // BYNAV_ROLE_*
    int32_t x_order;                 // order of declaration as an X variable (0: never)
    int32_t x_index;                 // place among the X variables, set by the build
};

// One per BY variable, in dataset order; its values list is built after the scan, and first, last,
// total, current and prev are indexes into that list.
struct bynav_byvar {
    int16_t name_length;
    char name[kBynavNameMax];
    int32_t var_number;              // 1-based
    int16_t type;
    int32_t value_count;
    int32_t size;                    // width of its part of the key
    // For numeric variables order_numerically replaces this byte-ordered list with one in numeric
    // order.
    char* values;                    // value_count * size bytes, ascending
    int32_t offset;                  // of its part within the key
    // Points into by_value at offset: the read fills it, and get_by_group copies the chosen value
    // into it.
    char* slot;                      // its part of by_value
    value_set* value_set_;
    // xvgetd fills it on each read; xpfs then writes its formatted text into slot, and the scan
    // stores it in the group's numbers.
    double number;                   // numeric value of the observation being read
    int numeric_slot;                // numeric variables: place among them, else -1
    int format;
    // total is the index of the total mark or -1; first and last bound the moves and leave the
    // total out; prev is the value before the last successful move.
    int32_t total, first, last, prev, current;
};

// One BY group. The key follows the header and the group's numeric BY values.
struct bynav_group {
    // Must stay the first member: get_by_group and the in-order walk cast a tree node pointer
    // straight back to its group.
    qor_avl_node links;              // owned by the search tree
    bynav_group* next;
    bynav_group* prev;
    // Filled by xonote with the group's first record; zbynavg points the read there.
    qor_record_id pos;               // its first observation
    int32_t number;                  // 1-based, in data order
    // The 1-based observation number of the group's first observation; only zbynavd shows it.
    int64_t first_obs;
    int64_t observations;
    double numbers[1];               // the numeric BY values (at least one slot)
};

}  // namespace

// Every block the handle uses comes from pool and is released together in zbynavc, so no pointer
// the handle gives out outlives that call.
struct zbynav {
    qor_pool* pool;
    // error_flag is sticky (later calls answer BYNAV_STICKY); setup_flag is set once zbynavb
    // starts; pos_flag means a group is current and zbynavg may read.
    int error_flag, setup_flag, pos_flag, excl_flag;
    qor_dataset* dataset;
    qor_getlist* x_get;
    qor_getlist* by_get;
    int nvar;
    bynav_dsvar* ds_vars;
    int nby, nnum_by;
    bynav_byvar* by_vars;
    bynav_info* by_info;
    bynav_keys* by_keys;
    int32_t size;                    // key width
    // The key of the observation read before the current one; the scan compares it with by_value
    // to see where a group ends.
    char* prev_value;
    char* by_value;
    // max_obs is the largest group's observation count, and it sizes the X columns.
    int64_t max_obs, tot_obs;
    int32_t group_count;
    bynav_group* first_group;
    bynav_group* last_group;
    // Search tree keyed on the key_offset bytes of each group; it finds a group from its values
    // and shows when a key comes back.
    qor_avl_node* tree;
    // A spare record, never placed in the tree, whose key get_by_group fills in order to look a
    // group up.
    bynav_group* probe;
    // next_free and free_left are the bump state of alloc_by_group.
    char* next_free;
    size_t group_size;
    int free_left;
    int32_t key_offset;
    qor_record_id cur_pos;
    int64_t cur_obs;
    bynav_group* cur_group;
    // Set only by get_by_group to the group that was current before the lookup; BYNAV_GROUP_BACK
    // returns to it.
    bynav_group* prev_group;
    // x_declared counts X declarations and hands each new X variable its x_order.
    int nx, nnum_x, nchar_x, x_declared;
    int32_t* x_var_numbers;          // by X index
    int32_t* x_char_widths;          // character X variables in X order
    // xvgetd binds this row, so each read fills it; zbynavg then copies it into row i of the
    // columns.
    double* x_num_row;
    char* x_char_row;
    // Each column holds max_obs rows (at least one), enough for the largest group.
    double** x_num_cols;
    char** x_char_cols;
    char by_line[kBynavLineMax + 1];
    int by_line_length;
};

namespace {

// A zero size becomes 1 so an empty array still gets a non-null pointer; every caller treats null
// as out of memory.
void* take(zbynav* nav, size_t bytes, bool zero) {
    if (bytes == 0) bytes = 1;
    return vmalcp_handler(nav->pool, bytes, zero ? QOR_ALLOC_ZERO : QOR_ALLOC_PLAIN);
}

// a * b when it fits in size_t, else false.
bool checked_product(size_t a, size_t b, size_t* out) {
    // A zero factor always fits; otherwise b may be at most SIZE_MAX / a.
    if (a != 0 && b > SIZE_MAX / a) return false;
    *out = a * b;
    return true;
}

// Marks the handle so that every later call checking error_flag answers BYNAV_STICKY; returns code
// for the caller to pass on.
int fail(zbynav* nav, int code) {
    nav->error_flag = 1;
    return code;
}

// Records are never freed one by one, and the block is not zeroed, so callers set each field they
// later read.
bynav_group* alloc_by_group(zbynav* nav) {
    if (nav->free_left <= 0) {
        nav->next_free = static_cast<char*>(take(nav, kGroupsPerBlock * nav->group_size, false));
        if (nav->next_free == nullptr) return nullptr;
        nav->free_left = kGroupsPerBlock;
    }
    auto* group = reinterpret_cast<bynav_group*>(nav->next_free);
    // group_size is a multiple of 8, so records after the first keep the block's 8-byte alignment.
    nav->next_free += nav->group_size;
    nav->free_left--;
    return group;
}

char* key_of(const zbynav* nav, bynav_group* group) {
    return reinterpret_cast<char*>(group) + nav->key_offset;
}

// Index of the value equal to the variable's slot, -1 when none.
int32_t find_value(const bynav_byvar& by) {
    // A linear scan comparing size bytes of the slot with each value in list order.
    for (int32_t i = 0; i < by.value_count; ++i)
        if (std::memcmp(by.values + static_cast<size_t>(i) * by.size, by.slot, by.size) == 0)
            return i;
    return -1;
}

// Sets every variable's current index from the group's key; 1 when some value was not found.
int set_byvar_indexes(zbynav* nav, bynav_group* group) {
    // Copies the group's key into by_value so that every slot holds that group's values before
    // they are looked up.
    std::memcpy(nav->by_value, key_of(nav, group), nav->size);
    int missing = 0;
    // prev takes the old current first, so a reset afterwards returns to the values before this
    // positioning.
    for (int k = 0; k < nav->nby; ++k) {
        bynav_byvar& by = nav->by_vars[k];
        by.prev = by.current;
        by.current = find_value(by);
        if (by.current < 0) missing = 1;
        nav->by_info[k].index = by.current;
    }
    return missing;
}

// Composes the BY line of the current values: name=value pairs, a character value in double
// quotes, a variable on its total left out.
void get_by_line(zbynav* nav) {
    nav->by_line_length = 0;
    nav->by_line[0] = '\0';
    int room = kBynavLineMax + 1;
    for (int k = 0; k < nav->nby; ++k) {
        bynav_byvar& by = nav->by_vars[k];
        // A variable standing on its total value is left out of the line.
        if (by.current == by.total) continue;
        if (by.current < 0 || by.current >= by.value_count) {
            xebug("zbynav: get_by_line: bad value index %i.", by.current);
            nav->error_flag = 1;
            return;
        }
        const char* value = by.values + static_cast<size_t>(by.current) * by.size;
        int length = by.size;
        while (length > 0 && value[length - 1] == ' ') --length;
        // Stops once only the terminator's byte is left; the pairs written so far stay.
        if (room <= 1) return;
        char* at = nav->by_line + nav->by_line_length;
        int written = by.type == QOR_VAR_NUMERIC
            ? xpsstr(at, room, "%s%*s=%*s", nav->by_line_length > 0 ? " " : "",
                     static_cast<int>(by.name_length), by.name, length, value)
            : xpsstr(at, room, "%s%*s=\"%*s\"", nav->by_line_length > 0 ? " " : "",
                     static_cast<int>(by.name_length), by.name, length, value);
        // Clamps a count beyond the room left, so by_line_length never runs past the buffer.
        written = std::min(written, room - 1);
        nav->by_line_length += written;
        room -= written;
    }
}

// Looks the group of the variables' current indexes up. 0 found (now current), 1 none, 9999.
int get_by_group(zbynav* nav) {
    // Writes each variable's chosen value into its slot, which assembles by_value; the probe then
    // takes that key for an exact lookup.
    for (int k = 0; k < nav->nby; ++k) {
        bynav_byvar& by = nav->by_vars[k];
        if (by.current < 0 || by.current >= by.value_count) {
            xebug("zbynav: get_by_group: bad value index %i.", by.current);
            nav->error_flag = 1;
            return BYNAV_INTERNAL;
        }
        std::memcpy(by.slot, by.values + static_cast<size_t>(by.current) * by.size, by.size);
    }
    std::memcpy(key_of(nav, nav->probe), nav->by_value, nav->size);
    qor_avl_node* node = ztrefdf(&nav->tree, &nav->probe->links, nav->size, nav->key_offset, nullptr);
    // On a miss cur_group does not change, but by_value and the slots keep the probed values;
    // zbynav_restore puts them back from cur_group.
    if (node == nullptr) return BYNAV_NOT_FOUND;
    auto* group = reinterpret_cast<bynav_group*>(node);
    nav->prev_group = nav->cur_group;
    nav->cur_group = group;
    // The lookup itself makes the group current and sets pos_flag, so zbynavg can read it at once.
    nav->cur_obs = group->observations;
    nav->cur_pos = group->pos;
    nav->pos_flag = 1;
    return BYNAV_OK;
}

// Steps variable by forward from `from` to the next value that forms a group with the other
// variables' current values, stepping over the total.
int get_next(zbynav* nav, bynav_byvar& by, int32_t from) {
    // Example: values A, B, C and the total + at index 3 give last 2. From current 0 it tries B
    // and then C, and stops at C because it is last.
    int32_t remembered = by.current;
    by.current = from;
    for (;;) {
        int32_t before = by.current;
        by.current = std::min(by.current + 1, by.last);
        if (by.current == by.total) by.current = std::min(by.current + 1, by.last);
        // from -1 (BYNAV_VALUE_FIRST) first tries index 0; a negative index is never looked up.
        if (by.current >= 0 && get_by_group(nav) == BYNAV_OK)
            return by.current == by.last ? BYNAV_LAST : BYNAV_OK;
        if (by.current >= by.last || by.current == before) break;
    }
    by.current = remembered;
    return BYNAV_NOT_FOUND;
}

// Mirrors get_next downward; BYNAV_VALUE_LAST starts it from value_count, so it first tries the
// last index, stepping over the total.
int get_prev(zbynav* nav, bynav_byvar& by, int32_t from) {
    int32_t remembered = by.current;
    by.current = from;
    for (;;) {
        int32_t before = by.current;
        by.current = std::max(by.current - 1, by.first);
        if (by.current == by.total) by.current = std::max(by.current - 1, by.first);
        if (by.current < by.value_count && get_by_group(nav) == BYNAV_OK)
            return by.current == by.first ? BYNAV_FIRST : BYNAV_OK;
        if (by.current <= by.first || by.current == before) break;
    }
    by.current = remembered;
    return BYNAV_NOT_FOUND;
}

// A numeric value is a total when its formatted key ends in '_'; a character value is one when it
// is '+' followed only by blanks ("+   " counts, "+A  " does not).
bool is_total_mark(const bynav_byvar& by, const char* value) {
    if (by.type == QOR_VAR_NUMERIC) return value[by.size - 1] == '_';
    if (value[0] != '+') return false;
    for (int i = 1; i < by.size; ++i)
        if (value[i] != ' ') return false;
    return true;
}

// Puts a numeric variable's values into numeric order: each distinct formatted value takes the
// number of the first group that shows it.
bool order_numerically(zbynav* nav, bynav_byvar& by) {
    // With fewer than 2 values there is nothing to order.
    if (by.value_count < 2) return true;
    size_t count = static_cast<size_t>(by.value_count);
    auto* numbers = static_cast<double*>(take(nav, count * sizeof(double), false));
    auto* seen = static_cast<char*>(take(nav, count, true));
    auto* order = static_cast<int32_t*>(take(nav, count * sizeof(int32_t), false));
    auto* sorted = static_cast<char*>(take(nav, count * static_cast<size_t>(by.size), false));
    if (numbers == nullptr || seen == nullptr || order == nullptr || sorted == nullptr) return false;
    // Values start as missing; each one is filled from the first group that shows it.
    for (size_t i = 0; i < count; ++i) numbers[i] = qor::missing();
    for (bynav_group* g = nav->first_group; g != nullptr; g = g->next) {
        const char* key_part = key_of(nav, g) + by.offset;
        // The binary search is valid only because the list is still in byte order here.
        int32_t lo = 0, hi = by.value_count - 1;   // the list is in byte order here
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            int c = std::memcmp(by.values + static_cast<size_t>(mid) * by.size, key_part, by.size);
            if (c == 0) {
                // Distinct numbers whose formatted texts are equal share one entry, and the first
                // group's number decides where it sorts.
                if (!seen[mid]) {
                    seen[mid] = 1;
                    numbers[mid] = g->numbers[by.numeric_slot];
                }
                break;
            }
            if (c < 0) lo = mid + 1;
            else hi = mid - 1;
        }
    }
    for (int32_t i = 0; i < by.value_count; ++i) order[i] = i;
    // Values whose numbers compare equal keep their byte order.
    std::sort(order, order + count, [&](int32_t a, int32_t b) {
        // Ties on zvnumcmp fall back to the index, so equal numbers keep their byte order.
        int c = zvnumcmp(numbers[a], numbers[b]);
        return c != 0 ? c < 0 : a < b;
    });
    for (size_t i = 0; i < count; ++i)
        std::memcpy(sorted + i * by.size, by.values + static_cast<size_t>(order[i]) * by.size,
                    by.size);
    by.values = sorted;
    return true;
}

// Lays out the key, binds the BY get list, and reads the data once, starting a group wherever the
// key changes. The tree refuses a key that comes back after other groups. Then it builds the key
// lists and each variable's value list, total, first and last.
int get_by_groups(zbynav* nav) {
    nav->by_vars = static_cast<bynav_byvar*>(take(nav, sizeof(bynav_byvar) * nav->nby, true));
    nav->by_info = static_cast<bynav_info*>(take(nav, sizeof(bynav_info) * nav->nby, true));
    if (nav->by_vars == nullptr || nav->by_info == nullptr) return fail(nav, BYNAV_NO_MEMORY);
    nav->size = 0;
    // k counts BY variables in dataset order, the same order used for binding and for by_info.
    int k = 0;
    for (int i = 0; i < nav->nvar; ++i) {
        bynav_dsvar& v = nav->ds_vars[i];
        if (v.role != BYNAV_ROLE_BY) continue;
        bynav_byvar& by = nav->by_vars[k++];
        by.var_number = i + 1;
        by.name_length = static_cast<int16_t>(std::min<int>(v.desc.name_length, kBynavNameMax));
        std::memset(by.name, ' ', kBynavNameMax);
        std::memcpy(by.name, v.desc.name, by.name_length);
        by.type = v.desc.type;
        by.offset = nav->size;
        by.numeric_slot = -1;
        // A character variable's key part is as wide as the variable; a numeric one's is the fixed
        // formatted width.
        if (by.type == QOR_VAR_CHARACTER) {
            by.size = v.desc.length;
        } else {
            by.size = kBynavNumericKeyWidth;
            int code = 0;
            if (v.desc.format_length <= 0 ||
                xfrname(nullptr, v.desc.format, v.desc.format_length, 70, nullptr, &code) != 0)
                code = kNoFormat;
            by.format = code;
            by.numeric_slot = nav->nnum_by++;
        }
        // Keeps the summed key width inside int32_t; an overflow is reported as out of memory.
        if (nav->size > INT32_MAX - by.size) return fail(nav, BYNAV_NO_MEMORY);
        nav->size += by.size;
    }
    nav->prev_value = static_cast<char*>(take(nav, nav->size, false));
    nav->by_value = static_cast<char*>(take(nav, nav->size, false));
    if (nav->prev_value == nullptr || nav->by_value == nullptr) return fail(nav, BYNAV_NO_MEMORY);
    std::memset(nav->prev_value, ' ', nav->size);
    std::memset(nav->by_value, ' ', nav->size);
    // The header and the numeric values come first; the key starts on an 8-byte boundary.
    size_t numbers_end = offsetof(bynav_group, numbers) +
                         sizeof(double) * static_cast<size_t>(std::max(nav->nnum_by, 1));
    size_t key_offset = (numbers_end + 7) / 8 * 8;
    nav->key_offset = static_cast<int32_t>(key_offset);
    nav->group_size = (key_offset + static_cast<size_t>(nav->size) + 7) / 8 * 8;
    // The probe is the first record taken from the first block, so its layout matches every group.
    nav->probe = alloc_by_group(nav);
    if (nav->probe == nullptr) return fail(nav, BYNAV_NO_MEMORY);

    int rc = xvgeti(nav->dataset, nav->nby, &nav->by_get);
    if (rc < 0) { xprrlog(0, rc); return fail(nav, BYNAV_HOST_FAILED); }
    for (k = 0; k < nav->nby; ++k) {
        bynav_byvar& by = nav->by_vars[k];
        by.slot = nav->by_value + by.offset;
        // Character values are read straight into their slots; numeric ones go into number and are
        // formatted into the slot after each read.
        rc = by.type == QOR_VAR_CHARACTER
            ? xvgetd(nav->by_get, by.var_number, by.slot, by.size)
            : xvgetd(nav->by_get, by.var_number, &by.number, 8);
        if (rc < 0) { xprrlog(0, rc); return fail(nav, BYNAV_HOST_FAILED); }
        // One value set per variable, holding byte strings of the key part's width.
        if (zvinit(&by.value_set_, nav->pool, VSET_CHARACTER, by.size, 0) != VSET_OK)
            return fail(nav, BYNAV_NO_MEMORY);
    }
    xvgete(nav->by_get);

    qor_obs_request request{};
    request.dataset = nav->dataset;
    xopnt(&request, QOR_POINT_FIRST);
    nav->tot_obs = nav->max_obs = 0;
    nav->group_count = 0;
    for (;;) {
        rc = xoget(&request, QOR_GET_NEXT);
        if (rc == QOR_DS_END_OF_DATA) break;
        if (rc != 0) {
            xprrlog(0, rc);
            xebug("xbynavb: get_obs_count: IO Error.");
            return fail(nav, BYNAV_INTERNAL);
        }
        nav->tot_obs++;
        rc = xyvget(nav->by_get, 0);
        if (rc != 0) {
            xprrlog(0, rc);
            xebug("xbynavb: get_obs_count: xvget IO Error.");
            return fail(nav, BYNAV_INTERNAL);
        }
        for (k = 0; k < nav->nby; ++k) {
            bynav_byvar& by = nav->by_vars[k];
            // The key holds formatted text, so numbers that format alike fall into one group.
            if (by.type == QOR_VAR_NUMERIC) xpfs(by.number, by.size, by.format, by.slot);
        }
        // The first observation always starts a group, since the blank prev_value could equal an
        // all-blank key.
        if (nav->tot_obs > 1 && std::memcmp(nav->by_value, nav->prev_value, nav->size) == 0) {
            // During the scan cur_obs is the running count of the open group.
            nav->cur_obs++;
            continue;
        }
        // The open group is closed with its count before a new one starts.
        if (nav->last_group != nullptr) {
            nav->last_group->observations = nav->cur_obs;
            nav->max_obs = std::max(nav->max_obs, nav->cur_obs);
        }
        if (nav->group_count == INT32_MAX) return fail(nav, BYNAV_NO_MEMORY);
        bynav_group* group = alloc_by_group(nav);
        if (group == nullptr) return fail(nav, BYNAV_NO_MEMORY);
        std::memcpy(nav->prev_value, nav->by_value, nav->size);
        std::memcpy(key_of(nav, group), nav->by_value, nav->size);
        for (k = 0; k < nav->nby; ++k)
            if (nav->by_vars[k].numeric_slot >= 0)
                group->numbers[nav->by_vars[k].numeric_slot] = nav->by_vars[k].number;
        // ztrebdf answers the node already holding this key when there is one, instead of
        // inserting.
        qor_avl_node* placed = ztrebdf(&nav->tree, &group->links, nav->size, nav->key_offset, nullptr);
        if (placed == nullptr) {
            xebug("xbynavb: get_by_groups: search tree refused a group.");
            return fail(nav, BYNAV_INTERNAL);
        }
        // A key seen again after another group (A, A, B, A) means the data are not grouped, so
        // BYNAV_BAD_DATA.
        if (placed != &group->links) {
            xebug("xbynavb: get_by_groups: Data not in groups.");
            return fail(nav, BYNAV_BAD_DATA);
        }
        // xonote records the position of the group's first observation, the record just read.
        request.note = &group->pos;
        xonote(&request);
        group->number = ++nav->group_count;
        group->first_obs = nav->tot_obs;
        group->next = nullptr;
        group->prev = nav->last_group;
        if (nav->last_group != nullptr) nav->last_group->next = group;
        else nav->first_group = group;
        nav->last_group = group;
        nav->cur_obs = 1;
        // VSET_PRESENT, a value already in the set, is not an error.
        for (k = 0; k < nav->nby; ++k) {
            int added = zvadd(nav->by_vars[k].value_set_, nav->by_vars[k].slot);
            if (added != VSET_OK && added != VSET_PRESENT) return fail(nav, BYNAV_NO_MEMORY);
        }
    }
    // Reached when the scan read no observations.
    if (nav->last_group == nullptr) {
        xebug("zbynavb: get_by_groups: bygroups list is null.");
        return fail(nav, BYNAV_INTERNAL);
    }
    nav->last_group->observations = nav->cur_obs;
    nav->max_obs = std::max(nav->max_obs, nav->cur_obs);

    nav->by_keys = static_cast<bynav_keys*>(take(nav, sizeof(bynav_keys), true));
    if (nav->by_keys == nullptr) return fail(nav, BYNAV_NO_MEMORY);
    nav->by_keys->widths = static_cast<int32_t*>(take(nav, sizeof(int32_t) * nav->nby, true));
    nav->by_keys->keys = static_cast<const char**>(
        take(nav, sizeof(const char*) * static_cast<size_t>(nav->group_count), true));
    nav->by_keys->data_order_keys = static_cast<const char**>(
        take(nav, sizeof(const char*) * static_cast<size_t>(nav->group_count), true));
    if (nav->by_keys->widths == nullptr || nav->by_keys->keys == nullptr ||
        nav->by_keys->data_order_keys == nullptr)
        return fail(nav, BYNAV_NO_MEMORY);
    // data_order_keys is indexed by group number minus 1.
    for (bynav_group* g = nav->first_group; g != nullptr; g = g->next)
        nav->by_keys->data_order_keys[g->number - 1] = key_of(nav, g);
    nav->by_keys->group_count = nav->group_count;
    nav->by_keys->key_width = nav->size;
    ztreord_walk walk{};
    int32_t listed = 0;
    // The in-order walk lists keys in tree order; a walk that fails or yields a different count
    // than group_count is treated as out of memory.
    for (qor_avl_node* node = ztreord(&walk, nav->pool, nav->tree); node != nullptr;
         node = ztreord(&walk, nav->pool, nav->tree))
        nav->by_keys->keys[listed++] = key_of(nav, reinterpret_cast<bynav_group*>(node));
    if (walk.failed || listed != nav->group_count) return fail(nav, BYNAV_NO_MEMORY);

    // Starts on the first group; prev_group is the same group, so BACK stays there.
    nav->cur_group = nav->prev_group = nav->first_group;
    nav->cur_obs = nav->first_group->observations;
    nav->cur_pos = nav->first_group->pos;
    std::memcpy(nav->by_value, key_of(nav, nav->first_group), nav->size);

    for (k = 0; k < nav->nby; ++k) {
        bynav_byvar& by = nav->by_vars[k];
        if (zvbuild(by.value_set_, 1, &by.values) != VSET_OK) return fail(nav, BYNAV_NO_MEMORY);
        by.value_count = zvcount(by.value_set_);
        // A width differing from by.size would break every value copy of size bytes.
        if (zvsize(by.value_set_) != by.size) {
            xebug("zbynavb: %*s zvsize=%i ^= by->size=%i", static_cast<int>(by.name_length),
                  by.name, zvsize(by.value_set_), by.size);
            return fail(nav, BYNAV_INTERNAL);
        }
        if (by.type == QOR_VAR_NUMERIC && !order_numerically(nav, by))
            return fail(nav, BYNAV_NO_MEMORY);
        by.total = -1;
        for (int32_t i = 0; i < by.value_count; ++i)
            if (is_total_mark(by, by.values + static_cast<size_t>(i) * by.size)) {
                by.total = i;
                break;
            }
        by.last = by.value_count - 1;
        // Example: character values "+", A, B give total 0, first 1, last 2. When the only value
        // is the total, first and last are both 0.
        if (by.last == by.total) by.last = std::max(0, by.value_count - 2);
        by.first = 0;
        if (by.total == 0) by.first = std::min(1, by.last);
        by.current = -1;
    }
    // current is -1 before this call, so each variable's prev becomes -1 here and is then set to
    // current in the loop below.
    set_byvar_indexes(nav, nav->first_group);
    get_by_line(nav);
    for (k = 0; k < nav->nby; ++k) {
        bynav_byvar& by = nav->by_vars[k];
        bynav_info& info = nav->by_info[k];
        info.name_length = by.name_length;
        std::memcpy(info.name, by.name, kBynavNameMax);
        // info.values shares the variable's list, so readers see the numeric order set above.
        info.values = by.values;
        info.type = by.type;
        info.value_count = by.value_count;
        info.value_size = by.size;
        info.total = by.total;
        info.index = by.current;
        by.prev = by.current;
        nav->by_keys->widths[k] = by.size;
    }
    return BYNAV_OK;
}

// With no BY variables all observations form one group: it counts them, and max_obs becomes the
// total so the X columns can hold every row.
int get_obs_count(zbynav* nav) {
    qor_obs_request request{};
    request.dataset = nav->dataset;
    xopnt(&request, QOR_POINT_FIRST);
    nav->tot_obs = 0;
    for (;;) {
        int rc = xoget(&request, QOR_GET_NEXT);
        if (rc == QOR_DS_END_OF_DATA) break;
        if (rc != 0) {
            xprrlog(0, rc);
            xebug("xbynavb: get_obs_count: IO Error.");
            return fail(nav, BYNAV_INTERNAL);
        }
        nav->tot_obs++;
    }
    nav->max_obs = nav->cur_obs = nav->tot_obs;
    xopnt(&request, QOR_POINT_FIRST);
    return BYNAV_OK;
}

// Places the X variables (in order of declaration), sizes the columns for the largest group and
// binds the X get list.
int setup_input(zbynav* nav) {
    // X indexes are given here, from the declarations that still hold role 1.
    auto* x_vars = static_cast<int32_t*>(take(nav, sizeof(int32_t) * nav->nvar, false));
    if (x_vars == nullptr) return fail(nav, BYNAV_NO_MEMORY);
    nav->nx = 0;
    for (int i = 0; i < nav->nvar; ++i)
        if (nav->ds_vars[i].role == BYNAV_ROLE_X) x_vars[nav->nx++] = i;
    std::sort(x_vars, x_vars + nav->nx, [&](int32_t a, int32_t b) {
        return nav->ds_vars[a].x_order < nav->ds_vars[b].x_order;
    });
    nav->nnum_x = nav->nchar_x = 0;
    nav->x_var_numbers = static_cast<int32_t*>(take(nav, sizeof(int32_t) * nav->nx, true));
    nav->x_char_widths = static_cast<int32_t*>(take(nav, sizeof(int32_t) * nav->nx, true));
    if (nav->x_var_numbers == nullptr || nav->x_char_widths == nullptr)
        return fail(nav, BYNAV_NO_MEMORY);
    size_t char_row_width = 0;
    for (int j = 0; j < nav->nx; ++j) {
        bynav_dsvar& v = nav->ds_vars[x_vars[j]];
        v.x_index = j;
        // Variable numbers are 1-based.
        nav->x_var_numbers[j] = x_vars[j] + 1;
        if (v.desc.type == QOR_VAR_NUMERIC) {
            nav->nnum_x++;
        } else {
            // x_char_widths lists the character X variables only, in X order; zbynavg and
            // zbynav_char_width index it the same way.
            nav->x_char_widths[nav->nchar_x++] = v.desc.length;
            char_row_width += static_cast<size_t>(v.desc.length);
        }
    }
    // At least one row, so the column stores are never empty.
    size_t rows = static_cast<size_t>(std::max<int64_t>(nav->max_obs, 1));
    size_t num_bytes = 0, char_bytes = 0;
    // Both byte counts are checked for overflow before anything is allocated.
    if (!checked_product(rows, sizeof(double) * static_cast<size_t>(nav->nnum_x), &num_bytes) ||
        !checked_product(rows, char_row_width, &char_bytes))
        return fail(nav, BYNAV_NO_MEMORY);
    nav->x_num_cols = static_cast<double**>(take(nav, sizeof(double*) * nav->nnum_x, true));
    nav->x_char_cols = static_cast<char**>(take(nav, sizeof(char*) * nav->nchar_x, true));
    nav->x_num_row = static_cast<double*>(take(nav, sizeof(double) * nav->nnum_x, true));
    nav->x_char_row = static_cast<char*>(take(nav, char_row_width, true));
    if (nav->x_num_cols == nullptr || nav->x_char_cols == nullptr || nav->x_num_row == nullptr ||
        nav->x_char_row == nullptr)
        return fail(nav, BYNAV_NO_MEMORY);
    if (nav->nnum_x > 0) {
        // One store; numeric column j starts at row j * rows.
        auto* store = static_cast<double*>(take(nav, num_bytes, false));
        if (store == nullptr) return fail(nav, BYNAV_NO_MEMORY);
        for (int j = 0; j < nav->nnum_x; ++j) nav->x_num_cols[j] = store + rows * j;
    }
    if (nav->nchar_x > 0) {
        auto* store = static_cast<char*>(take(nav, char_bytes, false));
        if (store == nullptr) return fail(nav, BYNAV_NO_MEMORY);
        size_t at = 0;
        // Character column c takes rows * its width bytes, placed end to end.
        for (int c = 0; c < nav->nchar_x; ++c) {
            nav->x_char_cols[c] = store + at;
            at += rows * static_cast<size_t>(nav->x_char_widths[c]);
        }
    }
    // With no X variables nothing is bound; zbynavb then answers BYNAV_NO_X.
    if (nav->nx == 0) return BYNAV_OK;
    int rc = xvgeti(nav->dataset, nav->nx, &nav->x_get);
    if (rc < 0) { xprrlog(0, rc); return fail(nav, BYNAV_HOST_FAILED); }
    int numeric = 0, character = 0;
    size_t char_at = 0;
    // Numeric values are bound into consecutive x_num_row slots and character ones into
    // consecutive bytes of x_char_row, in X order; zbynavg reads them in the same order.
    for (int j = 0; j < nav->nx; ++j) {
        bynav_dsvar& v = nav->ds_vars[x_vars[j]];
        if (v.desc.type == QOR_VAR_NUMERIC) {
            rc = xvgetd(nav->x_get, nav->x_var_numbers[j], nav->x_num_row + numeric++, 8);
        } else {
            rc = xvgetd(nav->x_get, nav->x_var_numbers[j], nav->x_char_row + char_at, v.desc.length);
            char_at += static_cast<size_t>(nav->x_char_widths[character++]);
        }
        if (rc < 0) { xprrlog(0, rc); return fail(nav, BYNAV_HOST_FAILED); }
    }
    xvgete(nav->x_get);
    return BYNAV_OK;
}

// Sets the entry values of a move's outputs.
void clear_outputs(zbynav* nav, int64_t* observations, int* group, const char** by_line,
                   int* by_line_length) {
    // Early returns leave these entry values: group -1, and by_line always pointing at the
    // handle's buffer.
    if (observations) *observations = 0;
    if (group) *group = -1;
    if (by_line) *by_line = nav->by_line;
    if (by_line_length) *by_line_length = 0;
}

void give_outputs(zbynav* nav, int64_t* observations, int* group, int* by_line_length) {
    if (observations) *observations = nav->cur_obs;
    // Group 0 when no group is current.
    if (group) *group = nav->cur_group != nullptr ? nav->cur_group->number : 0;
    if (by_line_length) *by_line_length = nav->by_line_length;
}

}  // namespace

// On every failure after the handle exists, *out keeps it with error_flag set, so the caller must
// still call zbynavc to release the pool and the dataset.
int zbynavo(zbynav** out, const char libref[8], const qor_member_name* member, int exclusion,
            char* label) {
    if (out == nullptr) return BYNAV_INTERNAL;
    *out = nullptr;
    qor_pool* pool = xmpoolc(16384, 16384, 0);
    if (pool == nullptr) return BYNAV_NO_MEMORY;
    auto* nav = static_cast<zbynav*>(vmalcp_handler(pool, sizeof(zbynav), QOR_ALLOC_ZERO));
    if (nav == nullptr) {
        xmpoold(pool);
        return BYNAV_NO_MEMORY;
    }
    *out = nav;
    nav->pool = pool;
    nav->excl_flag = exclusion != 0 ? 1 : 0;
    qor_open_request request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.libref, libref, 8);
    if (member != nullptr) request.member = *member;
    std::memset(request.member_type, ' ', sizeof request.member_type);
    request.mode = QOR_OPEN_INPUT | kOpenModeFlags;
    int rc = xoopen(&nav->dataset, &request);
    if (rc < 0) {
        nav->dataset = nullptr;
        xprrlog(0, rc);
        return fail(nav, BYNAV_HOST_FAILED);
    }
    if (label != nullptr) xoinfo(nav->dataset, QOR_INFO_LABEL, label);
    int64_t observations = 0;
    // A data set with no observations, or one whose count cannot be read, is refused as bad data.
    if (xoinfo(nav->dataset, QOR_INFO_OBSERVATIONS, &observations) < 0 || observations <= 0)
        return fail(nav, BYNAV_BAD_DATA);
    int32_t rid_length = 0;
    // Every group's pos must hold a record id, so a longer id is refused.
    if (xoinfo(nav->dataset, QOR_INFO_RECORD_ID_LENGTH, &rid_length) < 0 ||
        rid_length > static_cast<int32_t>(sizeof(qor_record_id))) {
        xebug("zbynavo: XO_RID = %i > sizeof(myrid) = %i.", rid_length,
              static_cast<int>(sizeof(qor_record_id)));
        return fail(nav, BYNAV_INTERNAL);
    }
    int32_t nvar = 0;
    if (xoinfo(nav->dataset, QOR_INFO_VARIABLES, &nvar) < 0) {
        xebug("zbynavo: unable to get XO_NUMVARS.");
        return fail(nav, BYNAV_INTERNAL);
    }
    // At least two variables are needed.
    if (nvar <= 1) return fail(nav, BYNAV_BAD_DATA);
    nav->nvar = nvar;
    nav->ds_vars = static_cast<bynav_dsvar*>(take(nav, sizeof(bynav_dsvar) * nvar, true));
    if (nav->ds_vars == nullptr) return fail(nav, BYNAV_NO_MEMORY);
    for (int i = 0; i < nvar; ++i) {
        xvname(nav->dataset, i + 1, &nav->ds_vars[i].desc);
        // In exclusion mode every variable starts as BY, and zbynavv takes variables out by giving
        // them another role.
        nav->ds_vars[i].role = nav->excl_flag ? BYNAV_ROLE_BY : BYNAV_ROLE_NONE;
    }
    return BYNAV_OK;
}

// error_flag is raised at entry, so an out-of-range, wrong-type or repeated-setup answer leaves
// the handle sticky; only success, or a missing variable not required as BY, clears it.
int zbynavv(zbynav* nav, const char* name, int name_length, int kind, int role, int required,
            qor_var_desc* desc) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    if (nav->error_flag) return BYNAV_STICKY;
    nav->error_flag = 1;
    if (nav->setup_flag) {
        xebug("zbynavv: zbynavb was already called.");
        return BYNAV_INTERNAL;
    }
    if (role < BYNAV_ROLE_NONE || role > BYNAV_ROLE_X || kind < 1 || kind > 3)
        return BYNAV_OUT_OF_RANGE;
    int number = 0;
    if (xvfind(nav->dataset, name, name_length, &number, 0) < 0 || number <= 0 ||
        number > nav->nvar) {
        if (!(role == BYNAV_ROLE_BY && required)) nav->error_flag = 0;
        return BYNAV_NOT_FOUND;
    }
    bynav_dsvar& v = nav->ds_vars[number - 1];
    if (desc != nullptr) *desc = v.desc;
    // BYNAV_KIND_EITHER takes either type; otherwise the variable's type must equal kind.
    if (kind != BYNAV_KIND_EITHER && v.desc.type != kind) return BYNAV_WRONG_TYPE;
    // Only the first X declaration of a variable gives it an x_order; declaring it X again keeps
    // its place.
    if (role == BYNAV_ROLE_X && v.role != BYNAV_ROLE_X) v.x_order = ++nav->x_declared;
    v.role = static_cast<int16_t>(role);
    nav->error_flag = 0;
    return BYNAV_OK;
}

// BYNAV_NO_X returns with error_flag still set, so after it the handle answers only BYNAV_STICKY.
int zbynavb(zbynav* nav, int* by_count, bynav_info** info, bynav_keys** keys) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    if (nav->error_flag) return BYNAV_STICKY;
    nav->error_flag = 1;
    if (nav->setup_flag) {
        xebug("zbynavb: cannot call twice.");
        return BYNAV_INTERNAL;
    }
    xvsele(nav->dataset);
    // setup_flag is set before the scan, so a second call is refused even when this one fails.
    nav->setup_flag = 1;
    nav->nby = 0;
    for (int i = 0; i < nav->nvar; ++i)
        if (nav->ds_vars[i].role == BYNAV_ROLE_BY) nav->nby++;
    int rc = nav->nby > 0 ? get_by_groups(nav) : get_obs_count(nav);
    if (rc != BYNAV_OK) return fail(nav, rc);
    rc = setup_input(nav);
    if (rc != BYNAV_OK) return fail(nav, rc);
    if (by_count) *by_count = nav->nby;
    if (info) *info = nav->nby > 0 ? nav->by_info : nullptr;
    if (keys) *keys = nav->nby > 0 ? nav->by_keys : nullptr;
    if (nav->nx <= 0) return BYNAV_NO_X;
    nav->pos_flag = 1;
    nav->error_flag = 0;
    // BYNAV_NO_BY is a success: the handle is positioned on the single group of all observations.
    return nav->nby == 0 ? BYNAV_NO_BY : BYNAV_OK;
}

// Moves BY variable k to a new value while the others keep theirs, and makes the group of those
// values current.
int zbynav1(zbynav* nav, int k, int action, int value_index, int64_t* observations, int* group,
            const char** by_line, int* by_line_length) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    // Outputs are cleared first, so every early return gives the entry values.
    clear_outputs(nav, observations, group, by_line, by_line_length);
    if (nav->error_flag) return BYNAV_STICKY;
    if (!nav->setup_flag) {
        xebug("zbynav1: zbynavb not called.");
        return fail(nav, BYNAV_INTERNAL);
    }
    if (k < 0 || k >= nav->nby) {
        xebug("zbynav1: invalid BY variable index %i.", k);
        return fail(nav, BYNAV_INTERNAL);
    }
    // pos_flag is cleared here and only a found group sets it again; after a miss zbynavg answers
    // BYNAV_NOT_POSITIONED until zbynav_restore.
    nav->pos_flag = 0;
    bynav_byvar& by = nav->by_vars[k];
    int32_t remembered = by.current;
    int result = BYNAV_OK;
    auto edge_result = [&]() {
        if (by.current == by.last) return BYNAV_LAST;
        if (by.current == by.first) return BYNAV_FIRST;
        return BYNAV_OK;
    };
    switch (action) {
    case BYNAV_VALUE_FIRST:
        result = get_next(nav, by, -1);
        // get_next answers BYNAV_LAST on the last value, so plain OK becomes FIRST only when it
        // landed on first.
        if (result == BYNAV_OK && by.current == by.first) result = BYNAV_FIRST;
        break;
    case BYNAV_VALUE_LAST:
        result = get_prev(nav, by, by.value_count);
        if (result == BYNAV_OK && by.current == by.last) result = BYNAV_LAST;
        break;
    case BYNAV_VALUE_NEXT:
        result = get_next(nav, by, by.current);
        break;
    case BYNAV_VALUE_PREV:
        result = get_prev(nav, by, by.current);
        break;
    case BYNAV_VALUE_TOTAL:
        if (by.total < 0) {
            result = BYNAV_NO_TOTAL;
            break;
        }
        by.current = by.total;
        // The total answers only OK or NOT_FOUND, with no edge code.
        result = get_by_group(nav);
        break;
    case BYNAV_VALUE_RESET:
        by.current = by.prev;
        result = get_by_group(nav);
        if (result == BYNAV_OK) result = edge_result();
        break;
    case BYNAV_VALUE_SET:
        // Any index in the list is accepted here, the total included.
        if (value_index < 0 || value_index >= by.value_count) {
            xebug("zbynav1: SET: bad index %i for %*s.", value_index,
                  static_cast<int>(by.name_length), by.name);
            return fail(nav, BYNAV_INTERNAL);
        }
        by.current = value_index;
        result = get_by_group(nav);
        if (result == BYNAV_OK) result = edge_result();
        break;
    default:
        xebug("zbynav1: invalid action code %i.", action);
        return fail(nav, BYNAV_INTERNAL);
    }
    // Only a found group rebuilds the line and records the value before this move as prev.
    if (nav->pos_flag) {
        get_by_line(nav);
        by.prev = remembered;
    }
    // Written even after a miss, so by_info shows the index current holds now.
    nav->by_info[k].index = by.current;
    give_outputs(nav, observations, group, by_line_length);
    return result;
}

int zbynavp(zbynav* nav, int code, int64_t* observations, int* group, const char** by_line,
            int* by_line_length) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    clear_outputs(nav, observations, group, by_line, by_line_length);
    if (nav->error_flag) return BYNAV_STICKY;
    if (!nav->setup_flag) {
        xebug("zbynavp: zbynavb not called.");
        return BYNAV_INTERNAL;
    }
    nav->pos_flag = 0;
    // With no BY variables every valid code keeps the single group: LAST for LAST and NEXT, FIRST
    // otherwise.
    if (nav->nby == 0) {
        if (code != BYNAV_GROUP_FIRST && code != BYNAV_GROUP_LAST && code != BYNAV_GROUP_NEXT &&
            code != BYNAV_GROUP_PREV && code != BYNAV_GROUP_BACK) {
            xebug("zbynavp: no BY vars but code = %i.", code);
            return BYNAV_INTERNAL;
        }
        nav->pos_flag = 1;
        nav->cur_obs = nav->tot_obs;
        if (observations) *observations = nav->tot_obs;
        if (group) *group = 1;
        return code == BYNAV_GROUP_LAST || code == BYNAV_GROUP_NEXT ? BYNAV_LAST : BYNAV_FIRST;
    }
    bynav_group* chosen = nullptr;
    int result = BYNAV_OK;
    switch (code) {
    case BYNAV_GROUP_FIRST: chosen = nav->first_group; break;
    case BYNAV_GROUP_LAST: chosen = nav->last_group; break;
    case BYNAV_GROUP_NEXT:
        // NEXT on the last group, and PREV on the first, stay where they are.
        chosen = nav->cur_group != nullptr && nav->cur_group->next != nullptr
            ? nav->cur_group->next : nav->last_group;
        break;
    case BYNAV_GROUP_PREV:
        chosen = nav->cur_group != nullptr && nav->cur_group->prev != nullptr
            ? nav->cur_group->prev : nav->first_group;
        break;
    case BYNAV_GROUP_BACK:
        // prev_group changes only in get_by_group, so BACK returns to the group current before the
        // last value lookup, not before the last zbynavp move.
        chosen = nav->prev_group != nullptr ? nav->prev_group : nav->first_group;
        break;
    case BYNAV_GROUP_BY_INDEX: {
        // Takes the indexes the caller wrote into by_info.
        for (int k = 0; k < nav->nby; ++k) nav->by_vars[k].current = nav->by_info[k].index;
        result = get_by_group(nav);
        if (result != BYNAV_OK) {
            give_outputs(nav, observations, group, by_line_length);
            // On a miss observations is reported as 0.
            if (observations) *observations = 0;
            return result;
        }
        chosen = nav->cur_group;
        break;
    }
    default:
        xebug("zbynavp: invalid code %i.", code);
        return BYNAV_INTERNAL;
    }
    nav->cur_group = chosen;
    nav->cur_obs = chosen->observations;
    nav->cur_pos = chosen->pos;
    set_byvar_indexes(nav, chosen);
    get_by_line(nav);
    nav->pos_flag = 1;
    // With a single group LAST wins over FIRST.
    if (chosen == nav->last_group) result = BYNAV_LAST;
    else if (chosen == nav->first_group) result = BYNAV_FIRST;
    else result = BYNAV_OK;
    give_outputs(nav, observations, group, by_line_length);
    return result;
}

// Reads the current group into the handle's columns: the first numeric_count numeric and first
// character_count character X variables, in X order.
int zbynavg(zbynav* nav, int64_t* observations, int* group, int numeric_count,
            double** numeric_columns, int character_count, char** character_columns) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    if (nav->error_flag) return BYNAV_STICKY;
    if (!nav->setup_flag) {
        xebug("zbynavq: zbynavb not called.");
        return BYNAV_INTERNAL;
    }
    if (numeric_count > nav->nnum_x) {
        xebug("zbynavg: %i outut vars requested by only %i defined.", numeric_count, nav->nnum_x);
        return fail(nav, BYNAV_INTERNAL);
    }
    if (character_count > nav->nchar_x) {
        xebug("zbynavg: %i outut vars requested by only %i defined.", character_count,
              nav->nchar_x);
        return fail(nav, BYNAV_INTERNAL);
    }
    if (numeric_count <= 0 && character_count <= 0) {
        xebug("zbynavg: nothing to get.");
        return fail(nav, BYNAV_INTERNAL);
    }
    if (!nav->pos_flag) {
        xebug("zbynavg: not positioned to any BY group.");
        return fail(nav, BYNAV_NOT_POSITIONED);
    }
    qor_obs_request request{};
    request.dataset = nav->dataset;
    if (nav->nby > 0) {
        // Reads cur_obs consecutive observations from the group's first record, which is all of
        // the group only because get_by_groups has checked that the data are grouped.
        request.point_to = &nav->cur_pos;
        xopnt(&request, QOR_POINT_RECORD);
    } else {
        xopnt(&request, QOR_POINT_FIRST);
        // With no BY variables it reads the whole data set from the start.
        nav->cur_obs = nav->tot_obs;
    }
    for (int64_t i = 0; i < nav->cur_obs; ++i) {
        int rc = xoget(&request, QOR_GET_NEXT);
        if (rc == QOR_DS_END_OF_DATA) {
            xebug("xbynavg: Unexpected end of file.");
            return fail(nav, BYNAV_INTERNAL);
        }
        if (rc == 0) rc = xyvget(nav->x_get, 0);
        if (rc != 0) {
            xprrlog(0, rc);
            xebug("xbynavg: IO Error.");
            return fail(nav, BYNAV_INTERNAL);
        }
        if (numeric_columns != nullptr)
            for (int j = 0; j < numeric_count; ++j) nav->x_num_cols[j][i] = nav->x_num_row[j];
        if (character_columns != nullptr) {
            const char* from = nav->x_char_row;
            for (int c = 0; c < character_count; ++c) {
                size_t width = static_cast<size_t>(nav->x_char_widths[c]);
                std::memcpy(nav->x_char_cols[c] + static_cast<size_t>(i) * width, from, width);
                from += width;
            }
        }
    }
    if (group) *group = nav->cur_group != nullptr ? nav->cur_group->number : 1;
    if (observations) *observations = nav->cur_obs;
    // The pointers handed out are the handle's own columns: the next read overwrites them, and
    // zbynavc frees them.
    if (numeric_columns != nullptr)
        for (int j = 0; j < numeric_count; ++j) numeric_columns[j] = nav->x_num_cols[j];
    if (character_columns != nullptr)
        for (int c = 0; c < character_count; ++c) character_columns[c] = nav->x_char_cols[c];
    return BYNAV_OK;
}

int zbynavt(zbynav* nav, int k) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    if (nav->error_flag) return BYNAV_STICKY;
    if (!nav->setup_flag) {
        xebug("zbynavt: zbynavb not called.");
        return fail(nav, BYNAV_INTERNAL);
    }
    if (k < 0 || k >= nav->nby) {
        xebug("zbynavt: invalid BY variable index %i.", k);
        return fail(nav, BYNAV_INTERNAL);
    }
    return nav->by_vars[k].total >= 0 ? 1 : 0;
}

// column counts among the character X variables in X order; out-of-range columns and a null handle
// answer 0.
int zbynav_char_width(const zbynav* nav, int column) {
    if (nav == nullptr || column < 0 || column >= nav->nchar_x) return 0;
    return nav->x_char_widths[column];
}

void zbynavd(zbynav* nav) {
    if (nav == nullptr) return;
    xpsout("        --- zbynav structure ---  ");
    xpsout("   NVar=%i Nby=%i NX=%i NBYGroups=%i. ErrorFlag=%i SetupFlag=%i PosFlag=%i ExclFlag=%i.",
           nav->nvar, nav->nby, nav->nx, nav->group_count, nav->error_flag, nav->setup_flag,
           nav->pos_flag, nav->excl_flag);
    xps("   Data Set Variables: ");
    for (int i = 0; i < nav->nvar; ++i)
        xps("%*s(%i) ", static_cast<int>(nav->ds_vars[i].desc.name_length),
            nav->ds_vars[i].desc.name, static_cast<int>(nav->ds_vars[i].role));
    xpoflsh(0);
    if (nav->setup_flag) {
        xpsout("   MaxObs=%li TotObs=%li Size=%i BySize=%li Offset=%i", static_cast<long>(nav->max_obs),
               static_cast<long>(nav->tot_obs), nav->size, static_cast<long>(nav->group_size),
               nav->key_offset);
        xpsout("   BY Variables:");
        for (int k = 0; k < nav->nby; ++k) {
            const bynav_byvar& by = nav->by_vars[k];
            xpsout("     %2i. %*s (%i) Type=%i NValues=%i Size=%i Offset=%i. Indexes: current=%i "
                   "prev=%i total=%i first=%i last=%i.",
                   k + 1, static_cast<int>(by.name_length), by.name, by.var_number,
                   static_cast<int>(by.type), by.value_count, by.size, by.offset, by.current,
                   by.prev, by.total, by.first, by.last);
            for (int32_t i = 0; by.values != nullptr && i < by.value_count; ++i)
                xpsout("        %2i. \"%*s\"", i + 1, by.size,
                       by.values + static_cast<size_t>(i) * by.size);
        }
        xpsout("   BY Groups:");
        for (bynav_group* g = nav->first_group; g != nullptr; g = g->next)
            xpsout("     %2i. FirstObs=%4li NObs=%4li. \"%*s\"", g->number,
                   static_cast<long>(g->first_obs), static_cast<long>(g->observations), nav->size,
                   key_of(nav, g));
        if (nav->pos_flag)
            xpsout("   CurGroup=%i CurNObs=%li. BYLine: %*s.",
                   nav->cur_group != nullptr ? nav->cur_group->number : 0,
                   static_cast<long>(nav->cur_obs), nav->by_line_length, nav->by_line);
    }
    xpskip(1);
}

// Ends both get lists and closes the data set before the pool goes; by_info, by_keys, the columns
// and by_line all go with the pool.
void zbynavc(zbynav* nav) {
    if (nav == nullptr) return;
    if (nav->x_get != nullptr) xvgett(nav->x_get);
    if (nav->by_get != nullptr) xvgett(nav->by_get);
    if (nav->dataset != nullptr) xoclose(nav->dataset, 0);
    qor_pool* pool = nav->pool;
    // The handle lives in the pool, so it is zeroed before the pool is destroyed; the caller's
    // pointer is dangling afterwards.
    std::memset(nav, 0, sizeof *nav);
    xmpoold(pool);
}

const char* zbynav_line(const zbynav* nav, int* length) {
    if (length != nullptr) *length = nav != nullptr ? nav->by_line_length : 0;
    return nav != nullptr ? nav->by_line : "";
}

// After a failed move it sets every variable's value back from cur_group, rebuilds the line and
// allows reading again.
int zbynav_restore(zbynav* nav) {
    if (nav == nullptr) return BYNAV_INTERNAL;
    if (nav->error_flag) return BYNAV_STICKY;
    if (!nav->setup_flag) return BYNAV_INTERNAL;
    nav->pos_flag = 1;
    if (nav->nby == 0) return BYNAV_OK;
    // The values before the failed move stay what a reset goes back to.
    int32_t* kept = static_cast<int32_t*>(take(nav, sizeof(int32_t) * nav->nby, false));
    if (kept == nullptr) return fail(nav, BYNAV_NO_MEMORY);
    for (int k = 0; k < nav->nby; ++k) kept[k] = nav->by_vars[k].prev;
    // set_byvar_indexes overwrites prev, so the kept values are put back after it.
    set_byvar_indexes(nav, nav->cur_group);
    for (int k = 0; k < nav->nby; ++k) nav->by_vars[k].prev = kept[k];
    vmfree_handler(nav->pool, kept, sizeof(int32_t) * nav->nby, QOR_FREE_SIZED);
    nav->cur_obs = nav->cur_group->observations;
    get_by_line(nav);
    return BYNAV_OK;
}
