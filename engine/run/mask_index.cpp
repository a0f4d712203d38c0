// The run's index of needed-factor masks (see mask_index.h): open addressing by type and bits,
// doubled from 64 slots whenever it would be more than half full.
#include "engine/run/mask_index.h"

#include <cstring>

#include "engine/run/run_storage.h"
#include "engine/tables/run_block.h"

namespace {

// The index's slot holding the type's mask of these bits, or the free slot where it goes.
RSKNEEDEDMASK** index_slot(RSKPRICERUN& p, size_t bytes, int32_t type_number, const uint8_t* mask, uint32_t hash) {
    const uint32_t last = static_cast<uint32_t>(p.mask_index_size) - 1;
    for (uint32_t i = hash & last;; i = (i + 1) & last) {
        RSKNEEDEDMASK* m = p.mask_index[i];
        if (m == nullptr ||
            (m->hash == hash && m->type_number == type_number && std::memcmp(m->mask, mask, bytes) == 0))
            return &p.mask_index[i];
    }
}

// Doubles the index (from 64 slots), keeping it at most half full so that a probe ends soon;
// the old slots stay in the run's pool until the run ends.
int grow_index(RSKCON* con) {
    RSKPRICERUN& p = con->run_block->pricing;
    const int32_t size = p.mask_index_size > 0 ? p.mask_index_size * 2 : 64;
    auto* slots = static_cast<RSKNEEDEDMASK**>(rskmem_alloc(con, sizeof(RSKNEEDEDMASK*) * static_cast<size_t>(size),
                                                            "pricing work vector", RSKMEM_PRICING_RESULTS, 1));
    if (slots == nullptr) return 1;
    RSKNEEDEDMASK** old = p.mask_index;
    const int32_t old_size = p.mask_index_size;
    p.mask_index = slots;
    p.mask_index_size = size;
    for (int32_t i = 0; i < old_size; ++i) {
        RSKNEEDEDMASK* m = old[i];
        if (m == nullptr) continue;
        for (uint32_t j = m->hash & static_cast<uint32_t>(size - 1);; j = (j + 1) & static_cast<uint32_t>(size - 1))
            if (slots[j] == nullptr) {
                slots[j] = m;
                break;
            }
    }
    return 0;
}

}  // namespace

uint32_t rskex_mask_hash(int32_t type_number, const uint8_t* mask, size_t bytes) {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint8_t byte) { h = (h ^ byte) * 16777619u; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<uint8_t>(static_cast<uint32_t>(type_number) >> shift));
    for (size_t i = 0; i < bytes; ++i) mix(mask[i]);
    return h;
}

RSKNEEDEDMASK* rskex_new_mask(RSKCON* con, const uint8_t* bits, int32_t type_number, uint32_t hash) {
    RSKRUNBLOCK* run = con->run_block;
    const size_t bytes = static_cast<size_t>(run->mask_bytes);
    auto* m = static_cast<RSKNEEDEDMASK*>(
        rskmem_alloc(con, sizeof(RSKNEEDEDMASK) + bytes, "pricing work vector", RSKMEM_PRICING_RESULTS, 1));
    if (m == nullptr) return nullptr;
    m->mask = reinterpret_cast<uint8_t*>(m + 1);
    if (bits != nullptr) std::memcpy(m->mask, bits, bytes);
    m->type_number = type_number;
    m->hash = hash;
    return m;
}

RSKNEEDEDMASK* rskex_mask_index(RSKCON* con, int32_t type_number, const uint8_t* mask, uint32_t hash) {
    RSKPRICERUN& p = con->run_block->pricing;
    const size_t bytes = static_cast<size_t>(con->run_block->mask_bytes);
    if ((p.mask_index_count + 1) * 2 > p.mask_index_size && grow_index(con) != 0) return nullptr;
    RSKNEEDEDMASK** slot = index_slot(p, bytes, type_number, mask, hash);
    if (*slot != nullptr) return *slot;
    RSKNEEDEDMASK* made = rskex_new_mask(con, mask, type_number, hash);
    if (made == nullptr) return nullptr;
    *slot = made;
    ++p.mask_index_count;
    return made;
}
