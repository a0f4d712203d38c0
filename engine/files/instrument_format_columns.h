// What the input formats that read named columns share: the count of variables to bind, the
// binding of the format's own columns beside the environment's variables, and reading a number,
// an identifier or a blank-trimmed (and upper-cased) text from a bound column.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "engine/files/instrument_read.h"

// The environment's variables of a kind (system, instrument, risk factor).
int read_count_kind(RSKCON* con, uint32_t kind);
// Prepares the get list for `count` variables and binds the explicit column mappings, then the
// variables of each of `kinds` in that order by name, and checks every `required` column. 0, the
// get list's code, or 1 after the messages of every binding that failed.
int read_bind_columns(RSKCON* con, RSKREADDS* ds, int count, std::initializer_list<uint32_t> kinds,
                      std::initializer_list<RSKVARIABLE*> required);
// The number a numeric variable holds.
double read_number(const RSKVARIABLE* variable);
// Equality of two identifiers as read (trailing blanks do not count).
bool read_same_id(const RSKIDBUF& a, const RSKIDBUF& b);
// The text of a character variable's value without leading and trailing blanks, and its length.
int read_trimmed(const RSKVARIABLE* variable, const char** text);
// The same, upper-cased in place first (codes and row kinds compare in capitals).
int read_upper_trimmed(RSKVARIABLE* variable, const char** text);
