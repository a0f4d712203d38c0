// Appendage A's entry table as the module fills it: the filler and the withdrawal routine. The
// array and its typed fetch are in engine/tables/own_engine_table.h; slot numbers and types in
// engine/tables/engine_table.h.
#pragma once
#include "engine/tables/own_engine_table.h"

// Fills every slot: the routines the engine has, and for the others a placeholder of the slot's
// type that reports the routine as not yet available.
void rskatbl_fill();

// Slot 1: withdraw the published table; the host's result.
int rskatrm();
