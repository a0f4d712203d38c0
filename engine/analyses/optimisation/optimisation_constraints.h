// The optimisation analysis's decision-cell table (keys hashed by myhash) and its input data sets:
// the linear constraint data set (CName, CType, the class variables, CCoef) and the bounds data set
// (the class variables, LB, UB), opened, read, checked row by row and turned into RSKOPTCONS.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/optimisation_records.h"

// ---- Decision-cell table ----

// Hash of a key: h = h * 241 + b over the bytes, then once more h = h * 191 + b.
uint32_t myhash(const char* key, int32_t length);
// Allocates the table for n >= 1 cells of key_length bytes: hash size LargestPrime(min(2n,
// 16384)), n key records and res->weights. 0; 1 after 598/2797; 2 when n < 1.
int opt_cells_begin(RSKCON* con, RSKOPTRES* res, int32_t n, int32_t key_length);
// Looks the key up and adds it when absent (prepended to its bucket and to the list); adds a present
// current value to the total. The key is kept by pointer. The record, or null after 598/2797.
RSKOPTKEY* opt_cells_add(RSKCON* con, RSKOPTRES* res, const char* key, double current_value);
// At the last cell: the list into cell order in res->table.keys, each key's index, and the
// weights (current value / total; a cell without current value has a missing weight and 0 in
// res->weights). 0; 2 when the total is 0 or missing (the weights are then undefined).
int opt_cells_end(RSKOPTRES* res);
// The decision cell index of a key, or -1 when the key is not in the table.
int32_t getindex(const RSKOPTRES* res, const char* key);
// The key of the data set's current observation from its class variables (laid out as the
// aggregation's keys) into `key` (res->table.key_length bytes). 0, or the host's read failure.
int makekey(const RSKOPTRES* res, const RSKOPTDS* ds, char* key);

// ---- Input data sets ----

// Sets a descriptor for a reference "lib.member" or "member" (library WORK): 0; 1 when the
// reference is not a data set name.
int opt_dataset_set(RSKOPTDS* ds, int32_t kind, const char* reference, int32_t length);
// Opens the data set for input: 0; on failure the host's text, the error flag and 99.
int condso(RSKCON* con, RSKOPTDS* ds);
// Reads it by kind (readlincon or readbounds).
int condsr(RSKCON* con, RSKOPTRES* res, RSKOPTDS* ds);
// Closes the data set (null handle allowed): 0.
int condsc(RSKCON* con, RSKOPTDS* ds);
// Reads the bounds into res->constraints.lower and upper. 0; 1 (a variable missing or a read
// failure, after the host's text; or out of memory after 598/2797).
int readbounds(RSKCON* con, RSKOPTRES* res, RSKOPTDS* ds);
// Reads the linear constraints, skipping bad rows with 598/8131, and builds res->constraints
// through cleanlincon. 0, or 1 as readbounds, or cleanlincon's result.
int readlincon(RSKCON* con, RSKOPTRES* res, RSKOPTDS* ds);
// Turns the rows kept into res->constraints: constraints in ascending name order, the last type
// row of a name setting its type and right-hand side. 0 (598/8135 with the count); 1 for a
// constraint without type row (598/8133) or after 598/2797 (99 for the name sort's array).
int cleanlincon(RSKCON* con, RSKOPTRES* res, const RSKOPTDS* ds, const RSKOPTCONROWS* rows);
