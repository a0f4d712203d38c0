// Copying one program instance's data into another: the frame's locals and the matrices the
// source instance keeps in its own storage, so that several execution blocks start alike.
#include <algorithm>
#include <cstring>
#include <new>

#include "host/compiler.h"
#include "runtime/compiler/session.h"
#include "runtime/core/service_guard.h"

namespace {

// True when the instance reads matrix k from storage of its own.
bool owns_matrix(const cmp_instance* in, size_t k) {
    const auto& store = in->matrix_store[k];
    const auto& addresses = in->array_addresses[k];
    return !store.empty() && !addresses.empty() && addresses[0] == store.data();
}

// Points the instance's matrix k at its own storage with the given extents.
void point_at_own(cmp_instance* in, size_t k, const qor::cmp::ArrayTable& table, std::array<int, 2> extents) {
    auto& store = in->matrix_store[k];
    auto& addresses = in->array_addresses[k];
    addresses.resize(store.size());
    for (size_t i = 0; i < store.size(); ++i) addresses[i] = store.data() + i;
    in->array_base[k] = addresses.data();
    in->extents[k] = extents;
    in->ptr[static_cast<size_t>(table.pointer)] = store.data();
}

// Numeric frame slots [first, end) of `from` into `to` (an empty range has no address to copy).
void copy_slots(cmp_instance* to, const cmp_instance* from, size_t first, size_t end) {
    if (end > first) std::memcpy(to->num.data() + first, from->num.data() + first, (end - first) * sizeof(double));
}

// The numeric slot ranges of a frame that cmpinsd copies: all but the constants and the
// temporaries (the constants, set from the code's frame image, are never written and the same in
// both; the temporaries hold values only inside one statement, so a run writes each before it
// reads it: both are passed over, since a pricing block restores the frame before every state).
int copied_ranges(const cmp_instance* from, size_t ranges[6]) {
    const qor::cmp::Code& code = *from->code;
    const size_t slots = from->num.size();
    const size_t constants_from = std::min<size_t>(code.const_base, slots);
    const size_t constants_end = std::min<size_t>(static_cast<size_t>(code.const_base) + code.const_count, slots);
    const size_t temporaries_from = std::clamp<size_t>(code.temp_base, constants_end, slots);
    const size_t temporaries_end =
        std::clamp<size_t>(static_cast<size_t>(code.temp_base) + code.temp_count, temporaries_from, slots);
    const size_t bounds[6] = {0, constants_from, constants_end, temporaries_from, temporaries_end, slots};
    int n = 0;
    for (int k = 0; k < 3; ++k)
        if (bounds[2 * k + 1] > bounds[2 * k]) {
            ranges[2 * n] = bounds[2 * k];
            ranges[2 * n + 1] = bounds[2 * k + 1];
            ++n;
        }
    return n;
}

}  // namespace

int cmpinsd(cmp_instance* to, const cmp_instance* from) try {
    if (!to || !from || to == from || to->code != from->code) return 1;
    const qor::cmp::Code& code = *from->code;
    // Matrices first: an allocation that fails leaves the frame of `to` as it was.
    for (size_t k = 0; k < code.arrays.size(); ++k) {
        if (!code.arrays[k].matrix || !owns_matrix(from, k)) continue;
        auto& store = to->matrix_store[k];
        const auto& source = from->matrix_store[k];
        if (store.size() != source.size()) {
            try {
                qor::cmp::LineVector<double> fresh(source.size(), 0.0);
                store.swap(fresh);
            } catch (const std::bad_alloc&) {
                return 4;
            }
        }
    }
    for (size_t k = 0; k < code.arrays.size(); ++k) {
        if (!code.arrays[k].matrix || !owns_matrix(from, k)) continue;
        const auto& source = from->matrix_store[k];
        if (!source.empty()) std::memcpy(to->matrix_store[k].data(), source.data(), source.size() * sizeof(double));
        point_at_own(to, k, code.arrays[k], from->extents[k]);
    }
    // The frames have one layout: numbers as they are, characters by value into the target's
    // own character storage (each record keeps pointing into its own instance).
    // An empty frame has no storage to copy (memcpy must not see its null address).
    size_t ranges[6];
    const int n = copied_ranges(from, ranges);
    for (int k = 0; k < n; ++k) copy_slots(to, from, ranges[2 * k], ranges[2 * k + 1]);
    if (!from->chars.empty()) std::memcpy(to->chars.data(), from->chars.data(), from->chars.size());
    for (size_t i = 0; i < from->str.size(); ++i) to->str[i].length = from->str[i].length;
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpinsr(cmp_instance* to, const cmp_instance* from, double** to_slots, const double** from_slots,
            int ranges[6]) {
    if (!to || !from || to == from || to->code != from->code || !to_slots || !from_slots || !ranges) return -1;
    if (to->num.size() != from->num.size() || !from->chars.empty() || !from->str.empty()) return -1;
    const qor::cmp::Code& code = *from->code;
    for (size_t k = 0; k < code.arrays.size(); ++k)
        if (code.arrays[k].matrix && owns_matrix(from, k)) return -1;
    size_t found[6];
    const int n = copied_ranges(from, found);
    for (int k = 0; k < 2 * n; ++k) ranges[k] = static_cast<int>(found[k]);
    *to_slots = to->num.data();
    *from_slots = from->num.data();
    return n;
}
