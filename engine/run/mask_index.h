// The run's index of needed-factor masks: each distinct mask of a type is kept once, found by its
// type and bits (open addressing, at most half full), so that positions arriving in any order
// share one mask and one vector of decisions per distinct set of bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/tables/control_structure.h"
#include "engine/tables/pricing_run.h"

// FNV-1a over the type's run number and the mask's bytes.
uint32_t rskex_mask_hash(int32_t type_number, const uint8_t* mask, size_t bytes);
// A mask of the run's pool holding a copy of `bits` (mask_bytes; null: cleared); null out of memory.
RSKNEEDEDMASK* rskex_new_mask(RSKCON* con, const uint8_t* bits, int32_t type_number, uint32_t hash);
// The run's mask of this type with these bits (mask_bytes of them, hashed to `hash`), added to the
// index when new; null out of memory. A mask is never changed once made.
RSKNEEDEDMASK* rskex_mask_index(RSKCON* con, int32_t type_number, const uint8_t* mask, uint32_t hash);
