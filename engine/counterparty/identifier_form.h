// The one form in which counterparty processing compares the identifiers that name a
// counterparty, a netting set or a position of a mitigation pair: without blanks (or NUL bytes) at
// either end, upper-cased, at most 32 characters. A run that compares counterparties (counterparty
// data, a mitigation pass or netting) writes a position's CounterpartyID and NettingSetID in this
// form as it reads the position, and the counterparty data and the mitigation pairs are read in
// it, so the look-up, the netting sets, the cells and the pairs see c02, C02 and '  c02' as one
// identifier. Any other run reads them as written, as any other instrument variable.
#pragma once
#include <cctype>
#include <cstddef>

struct RSKCON;
struct RSKVARIABLE;

// Longest counterparty or netting-set identifier: the counterparty table keeps at most this many
// characters, so a longer one is refused rather than cut (two identifiers that agree in their
// first 32 characters would read one counterparty's data).
constexpr size_t kRskCounterpartyIdLimit = 32;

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

// Whether the current run compares counterparty and netting-set identifiers: it reads counterparty
// data, defers positions to a mitigation pass, or nets exposures by netting set.
bool rsk_run_compares_identifiers(const RSKCON* con);

// The identifiers of the position just read, as the run takes them: where it compares them, the
// position's CounterpartyID and NettingSetID are written in the one form, and the first that is
// longer than kRskCounterpartyIdLimit characters is returned (the position is refused: cut, it would
// name another's data). Null otherwise, and always in a run that compares no identifiers, which
// takes them as written. Every reading of positions (the position loop, the mitigation pass and
// the mark-to-market run) takes them through this routine.
const RSKVARIABLE* rsk_take_identifiers(RSKCON* con);
