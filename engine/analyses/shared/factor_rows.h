// Result-row helpers of the analyses that report per risk factor (sensitivity, partial
// durations): text fields, a factor's Name and Label, and the row groups both write alike.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/output/result_datasets.h"

struct RSKVARIABLE;

// Blank-pads `field` of `width` bytes and copies up to `width` bytes of the text into it.
void rsa_put_text(char* field, size_t width, const char* text, int length);
void rsa_put_word(char* field, size_t width, const char* word);
// Name and Label (or Name2 and Label2) of a factor; null blanks them.
void rsa_put_factor(char* name, char* label, const RSKVARIABLE* factor);
// Writes the current row; the larger of `rc` and the writer's code.
int rsa_write_row(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, int rc);

// COMBINE rows of a cell whose area holds the base value, then per factor a first and a second
// result (doubles 1 + 2i and 2 + 2i): Value the base value and per factor two rows, Name2 `first`
// then `second`, with Sensitivity the result.
int rsa_combine_pairs(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, RSKVARIABLE* const* factors, int32_t n,
                      const void* area, const char* first, const char* second);
// COMBINE level rows: per factor one with the factor as Name and as Name2, then one row each
// with Name2 `first` and `second`.
int rsa_combine_levels(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, RSKVARIABLE* const* factors, int32_t n,
                       const char* first, const char* second);
// Level rows of a kind with _Type_: one per type word with blank names, then one per factor.
int rsa_type_levels(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, const char* const* types, int type_count,
                    RSKVARIABLE* const* factors, int32_t n);
