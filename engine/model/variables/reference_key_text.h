// The text of a reference's key as the instrument file and the reference built-ins both make it
// from the values of the reference's key variables.
#pragma once

struct RSKVARIABLE;

// Appends a key variable's value, read at `at`, to a reference key: characters without trailing
// blanks and zero bytes, a number in its shortest exact form (a whole number without decimals),
// a missing number as nothing; cut at `capacity` characters.
void rskrefkey_append(const RSKVARIABLE* v, const void* at, char* key, int* length, int capacity);
