// The currency table: the currencies that variables, instruments and market data may name,
// hashed by their three-letter codes, with the shown and used marks and the exchange-rate matrix.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/currency_table_records.h"

extern const RSKCURCODE curcodes[kRskBuiltinCurrencies];

// Builds the table at start-up: from the data set "currencies" of library "risksamp" when it
// yields currencies, else from the built-in table. 0; 1 when the data set cannot be read or
// memory is exhausted.
int fill_currency_table(RSKCON* con);
// Fills the table from the built-in rows (its array and matrix already allocated). 0.
int rskcur0(RSKCON* con);
// The currency of a three-letter code in any case; null when unknown.
RSKCURRENCY* rskcur(RSKCON* con, const char* code);
// Shows (1) or hides (-1) one currency, shows exactly the used ones (3), or shows (other
// positive modes) or hides (other negative modes) all. 1 when the named code is unknown.
int rskcurm(RSKCON* con, const char* code, int mode);
// Lists all currencies (all != 0) or the shown ones on the print file. 0.
int rskcurp(RSKCON* con, int all);

// Hash key of a code of up to three characters (a NUL ends it early).
uint32_t rskcur_key(const char* code);
// Enters the currency in its bucket.
void rskcur_enter(RSKCURTABLE* table, RSKCURRENCY* currency);
// Allocates the array and matrix for n currencies from the general pool. 0 or 1 (reported).
int rskcur_allocate(RSKCON* con, RSKCURTABLE* table, int n);
