// The text of a reference's key as the instrument file and the reference built-ins both make it
// from the values of the reference's key variables, and the form a reference map's written key
// is also entered under, so that a number key meets its entry whatever its size or written form.
#pragma once

struct RSKVARIABLE;

// A text key as every key is taken: without leading and trailing blanks and zero bytes. Its first
// character kept, its length in *length.
const char* rskrefkey_trimmed(const char* text, int* length);

// Whether two text keys are one key: each taken by rskrefkey_trimmed, compared whole without
// regard to case. Every place that decides which curve, rate or entry a key reaches (the
// built-ins as they look it up, the run as it flags what a position reads) compares by it.
bool rskrefkey_same(const char* a, int a_length, const char* b, int b_length);

// Appends a key variable's value, read at `at`, to a reference key: characters without leading
// and trailing blanks and zero bytes, a number in its key form (rskrefkey_number), a missing
// number as nothing; cut at `capacity` characters.
void rskrefkey_append(const RSKVARIABLE* v, const void* at, char* key, int* length, int capacity);

// A number's key form: the shortest digits that read back as the same number, written without an
// exponent (0.0005 is "0.0005", 1e15 "1000000000000000", a whole number without decimals, -0 is
// "0"); a number whose plain form is longer than 40 characters keeps the exponent form. The
// length written, at most `capacity`.
int rskrefkey_number(double x, char* out, int capacity);

// The key form of a key as a reference map writes it: each part (keys of two variables are
// joined by ":") without leading and trailing blanks, a part that reads whole as a decimal
// number (0.10, 2e-1, +1, .5) in its number's key form. Its length in `out` (at most
// `capacity`); *numeric tells whether some part is a number.
int rskrefkey_written(const char* written, int length, char* out, int capacity, bool* numeric);
