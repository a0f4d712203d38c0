// The one form in which a run compares the identifiers that name a counterparty, a netting set or
// a position of a mitigation pair: without blanks (or NUL bytes) at either end, upper-cased. The
// instrument reader writes a position's CounterpartyID and NettingSetID in this form, the
// counterparty data and the mitigation pairs are read in it, so the look-up, the netting sets,
// the cells and the pairs see c02, C02 and '  c02' as one identifier.
#pragma once
#include <cctype>
#include <cstddef>
#include <initializer_list>

#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"

// Longest counterparty or netting-set identifier: the counterparty table keeps at most this many
// characters, so a longer one is refused rather than cut (two identifiers that agree in their
// first 32 characters would read one counterparty's data).
constexpr size_t kRskIdentifierLimit = 32;

// Where the form of text[0, length) starts; its length is returned.
inline size_t rsk_identifier_bounds(const char* text, size_t length, size_t* start) {
    size_t first = 0;
    while (first < length && (text[first] == ' ' || text[first] == 0)) ++first;
    while (length > first && (text[length - 1] == ' ' || text[length - 1] == 0)) --length;
    *start = first;
    return length - first;
}

// The form of text[0, length) into out: at most `limit` characters, then a NUL byte (out holds
// limit + 1 bytes). Returns the length of the whole form, which is above `limit` when it was cut.
inline size_t rsk_identifier_form(const char* text, size_t length, char* out, size_t limit) {
    size_t start = 0;
    const size_t whole = rsk_identifier_bounds(text, length, &start);
    const size_t n = whole < limit ? whole : limit;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[start + i])));
    out[n] = '\0';
    return whole;
}

// The form written over a blank-padded field of `length` bytes, blank padded again. Returns the
// length of the form.
inline size_t rsk_identifier_form_in_place(char* text, size_t length) {
    size_t start = 0;
    const size_t n = rsk_identifier_bounds(text, length, &start);
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[start + i])));
    for (size_t i = n; i < length; ++i) text[i] = ' ';
    return n;
}

// The position's CounterpartyID or NettingSetID (as the reader wrote them) when it is longer than
// kRskIdentifierLimit characters, else null: such a position is refused on every path that reads it.
inline const RSKVARIABLE* rsk_long_identifier(const RSKSYSVARS* sv) {
    if (sv == nullptr) return nullptr;
    for (const RSKVARIABLE* v : {sv->counterparty_id, sv->netting_set_id}) {
        if (v == nullptr || v->value == nullptr || v->value_class != 2) continue;
        size_t start = 0;
        if (rsk_identifier_bounds(static_cast<const char*>(v->value), v->length, &start) > kRskIdentifierLimit) return v;
    }
    return nullptr;
}
