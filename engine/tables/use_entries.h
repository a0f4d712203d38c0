// The variable uses of a compiled method, in source order: what dependency resolution reads to
// know which variables (and which parts of them) an action reads and writes.
#pragma once
#include <cstdint>

struct RSKVARIABLE;

// Use codes and kinds that are no data dependency.
enum : int32_t { RSKUSE_CODE_221 = 221, RSKUSE_CODE_223 = 223, RSKUSE_CODE_228 = 228 };
enum : int32_t { RSKUSE_KIND_LAGVAL = 4, RSKUSE_KIND_PARMAT = 5 };

struct RSKUSEENTRY {
    RSKUSEENTRY* next;
    RSKVARIABLE* variable;           // null for a name that is no variable
    int32_t code;                    // the variable's data type unless the access gives one
    int32_t kind;                    // the variable's class unless the access gives one
    uint8_t input;                   // the method reads it
    uint8_t output;                  // the method assigns it
    uint8_t part;                    // part of the variable written, 0-31
    // The method's own statements use it (own), reading (own_input) or assigning (own_output)
    // it; an entry without own stands only for the methods it runs (RUNMETHOD, CALLSUBR).
    uint8_t own;
    uint8_t own_input;
    uint8_t own_output;
    // An instrument variable joined only from a method the caller may run by a name given at run
    // time: bound for the types that declare it; a type that does not is refused when a call
    // of its positions names that method (598/1211), not when the caller is compiled.
    uint8_t named_at_run;
};
