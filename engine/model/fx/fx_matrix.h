// The exchange-rate matrix: one entry per ordered currency pair the environment needs, quoted
// directly by a spot risk factor or derived as a cross rate over at most four direct pairs (the
// pair record is in engine/tables/fx_entry_records.h).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/tables/fx_entry_records.h"

// The entry of the pair from `from` to `currency` (codes); null when none.
RSKFXENTRY* rskfx(RSKCON* con, const char* currency, const char* from);
// Creates the entry of the pair from `from` to `currency`; 1 when no memory (598/2797 once).
int rskfxa(RSKCON* con, RSKCURRENCY* currency, RSKCURRENCY* from, RSKFXENTRY** out);
// Resolves the rate that converts B into A and marks its risk factors as needed; null when a
// code is no currency or no entry can be had.
RSKFXENTRY* rskfx2(RSKCON* con, const char* a, const char* b);
// The same on currency records, without marking.
RSKFXENTRY* find_fx(RSKCON* con, RSKCURRENCY* a, RSKCURRENCY* b);
// The current value of a pair's rate in *out (missing when it cannot be formed). 0; 1 for no entry.
int rskfxv(const RSKFXENTRY* entry, double* out);
// Lists every pair. 0.
int rskfxp(RSKCON* con);
// Lists one pair (number 1). 0; 1 when there is no such pair.
int rskfxp1(RSKCON* con, const char* currency, const char* from);
// Prints one pair with its number.
int print_fx(RSKCON* con, const RSKFXENTRY* entry, int ordinal);
// Gives every entry of the pair list back to the free list and clears the matrix and counts.
void rskfx_clear(RSKCON* con);
