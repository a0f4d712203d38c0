// Growing lists of a pricing compile kept in the compile pool (the array risk factors and the
// array outputs a program declares): room for one more entry, and whether a symbol is listed.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/tables/compile_control.h"
#include "host/pool.h"

// Room for one more entry at items[count], doubling the list (first `initial` entries) in the
// compile pool; the entry is not counted yet. Null out of memory (nothing reported here).
template <typename Entry>
Entry* rsk_compile_list_next(RSKCMPCON* handle, Entry*& items, int32_t count, int32_t& capacity, int32_t initial,
                             const char* label) {
    if (count == capacity) {
        const int32_t grown_capacity = capacity > 0 ? 2 * capacity : initial;
        const size_t bytes = sizeof(Entry) * static_cast<size_t>(grown_capacity);
        auto* grown = static_cast<Entry*>(xmalloc_labelled(handle->pool, bytes, QOR_ALLOC_ZERO, label));
        if (grown == nullptr) return nullptr;
        handle->pool_bytes += bytes;
        if (count > 0) std::memcpy(grown, items, sizeof(Entry) * static_cast<size_t>(count));
        items = grown;
        capacity = grown_capacity;
    }
    return &items[count];
}

// Whether one of the first `count` entries is the symbol's.
template <typename Entry>
bool rsk_compile_list_holds(const Entry* items, int32_t count, const cmp_symbol* symbol) {
    for (int32_t i = 0; i < count; ++i)
        if (items[i].symbol == symbol) return true;
    return false;
}
