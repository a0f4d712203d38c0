// The optimisation's decision-cell table: the cells of the cross-classification the analysis
// decides on, hashed by their keys so that the rows of the constraint and bounds data sets find
// their cell, with each cell's current weight.
#include <algorithm>
#include <cstring>

#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "engine/output/aggregation.h"
#include "host/missing.h"

uint32_t myhash(const char* key, int32_t length) {
    uint32_t h = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    for (int32_t i = 0; i < length; ++i) h = h * 241u + bytes[i];
    for (int32_t i = 0; i < length; ++i) h = h * 191u + bytes[i];
    return h;
}

int opt_cells_begin(RSKCON* con, RSKOPTRES* res, int32_t n, int32_t key_length) {
    // LargestPrime(0) is no bucket count: an optimisation without decision cells has nothing to do.
    if (n < 1) return 2;
    RSKOPTCELLS& t = res->table;
    t = RSKOPTCELLS{};
    t.key_length = key_length;
    t.hash_size = static_cast<int32_t>(LargestPrime(static_cast<uint32_t>(std::min<int64_t>(2 * int64_t{n}, 16384))));
    t.buckets = static_cast<RSKOPTKEY**>(
        rskgrp_alloc(con, sizeof(RSKOPTKEY*) * static_cast<size_t>(t.hash_size), "optimization cell table", 1));
    t.keys = static_cast<RSKOPTKEY**>(
        rskgrp_alloc(con, sizeof(RSKOPTKEY*) * static_cast<size_t>(n), "optimization cell table", 1));
    res->weights = static_cast<double*>(rskgrp_alloc(con, sizeof(double) * static_cast<size_t>(n), "optimization weights", 1));
    if (t.buckets == nullptr || t.keys == nullptr || res->weights == nullptr) return 1;
    res->n = n;
    return 0;
}

namespace {

RSKOPTKEY* find(const RSKOPTCELLS& t, const char* key, uint32_t bucket) {
    for (RSKOPTKEY* k = t.buckets[bucket]; k != nullptr; k = k->next_in_bucket)
        if (std::memcmp(k->key, key, static_cast<size_t>(t.key_length)) == 0) return k;
    return nullptr;
}

}  // namespace

RSKOPTKEY* opt_cells_add(RSKCON* con, RSKOPTRES* res, const char* key, double current_value) {
    RSKOPTCELLS& t = res->table;
    const uint32_t bucket = myhash(key, t.key_length) % static_cast<uint32_t>(t.hash_size);
    RSKOPTKEY* k = find(t, key, bucket);
    if (k == nullptr) {
        if (t.added >= res->n) return nullptr;
        k = static_cast<RSKOPTKEY*>(rskgrp_alloc(con, sizeof(RSKOPTKEY), "optimization cell key structure", 1));
        if (k == nullptr) return nullptr;
        k->key = key;
        k->index = t.added++;
        k->current_value = current_value;
        k->weight = qor::missing();
        k->next_in_bucket = t.buckets[bucket];
        t.buckets[bucket] = k;
        k->next_in_list = t.list;
        t.list = k;
    }
    // Only present values make the total: one cell without a current value leaves the others'
    // weights defined.
    if (!qor::is_missing(current_value)) t.total_value += current_value;
    return k;
}

int opt_cells_end(RSKOPTRES* res) {
    RSKOPTCELLS& t = res->table;
    // The list is newest first: walking it fills the array from the back.
    int32_t position = t.added;
    for (RSKOPTKEY* k = t.list; k != nullptr; k = k->next_in_list) {
        --position;
        t.keys[position] = k;
        k->index = position;
    }
    const bool total_usable = !qor::is_missing(t.total_value) && t.total_value != 0.0;
    for (int32_t c = 0; c < t.added; ++c) {
        RSKOPTKEY* k = t.keys[c];
        if (total_usable && !qor::is_missing(k->current_value)) {
            k->weight = k->current_value / t.total_value;
            res->weights[c] = k->weight;
        } else {
            k->weight = qor::missing();
            res->weights[c] = 0.0;
        }
    }
    return total_usable ? 0 : 2;
}

int32_t getindex(const RSKOPTRES* res, const char* key) {
    const RSKOPTCELLS& t = res->table;
    if (t.buckets == nullptr || t.hash_size < 1) return -1;
    const uint32_t bucket = myhash(key, t.key_length) % static_cast<uint32_t>(t.hash_size);
    const RSKOPTKEY* k = find(t, key, bucket);
    return k != nullptr ? k->index : -1;
}
