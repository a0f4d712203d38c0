// The engine's own entry table as the engine's floors read it: the array published as vector
// 381, filled by the module (engine/module/entry_table.cpp) before any routine runs, and the
// typed fetch of one slot. A floor calls a routine of a higher floor through its slot, never by
// including that floor's header.
#pragma once
#include "engine/tables/engine_table.h"

extern void* rskatbl[kEngineTableSlots];

// The routine in slot S of the engine's own table, typed as the slot is.
template <EngineSlot S>
engine_slot_t<S> own_engine_routine() {
    return reinterpret_cast<engine_slot_t<S>>(rskatbl[static_cast<int>(S)]);
}
