// Runtime-internal side of typed lists: the list and item records, the identifier registry and
// the reference counting that frees a list when its last holder lets go.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/lists.h"

// An item keeps its name and, for a character item, its value in one string, the name's bytes
// first: one allocation at most (none for short ones) and a smaller record, which matters for
// lists of many small records (a graph's million rows of five numbers).
struct qor_list_item {
    std::string bytes;             // the name, then the character value
    uint32_t name_size = 0;
    char type = QOR_SL_NUMBER;
    double number = 0;
    qor_list* sublist = nullptr;   // holds one reference while the item exists

    std::string_view name() const { return std::string_view(bytes.data(), name_size); }
    std::string_view text() const { return std::string_view(bytes).substr(name_size); }
    // Sets the name and the value; may throw std::bad_alloc, leaving the item as it was. Either
    // may point into this item or another item of its list: both are copied before any change.
    void set_texts(std::string_view new_name, std::string_view new_text) {
        std::string joined = join(new_name, new_text);
        take_texts(joined, new_name.size());
    }
    // The bytes of an item of a name and a value (may throw std::bad_alloc).
    static std::string join(std::string_view new_name, std::string_view new_text) {
        std::string joined;
        joined.reserve(new_name.size() + new_text.size());
        joined.append(new_name.data(), new_name.size());
        joined.append(new_text.data(), new_text.size());
        return joined;
    }
    // Takes bytes made by join (their first new_name_size are the name); cannot fail.
    void take_texts(std::string& joined, size_t new_name_size) noexcept {
        bytes.swap(joined);
        name_size = static_cast<uint32_t>(new_name_size);
    }
};

struct qor_list {
    qor_list_id id = 0;
    int parents = 0;               // items of other lists that hold this one
    int options = 0;
    qor_pool* pool = nullptr;
    std::vector<qor_list_item> items;
    qor_list* next_dying = nullptr;   // the chain of lists being freed (destroy_list)
};

namespace qor::runtime {

// A new registered list, or null when memory is exhausted.
qor_list* new_list(qor_pool* pool, int options);
// Give up one parent's reference; frees the list (and what only it held) at zero.
void release_sublist(qor_list* list);
// Frees a list no parent holds, releasing its items. Never allocates, so it cannot fail.
void destroy_list(qor_list* list);
// Empties a list, releasing its sublists.
void clear_items(qor_list* list);
// True when `inner` is `outer` or is reachable from it.
bool list_reaches(const qor_list* outer, const qor_list* inner);
// Swaps the items of two lists (a load builds into a scratch list, then swaps on success).
void swap_items(qor_list* a, qor_list* b);
// Logs that a list service ran out of memory (the message the service guard gives), for a
// service that answers its failure without an exception reaching the guard.
void report_no_memory(const char* service) noexcept;

}  // namespace qor::runtime
