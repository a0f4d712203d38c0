// A reference a counterparty method reads through a counterparty variable
// (engine/counterparty/counterparty_refs.h holds the routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_records.h"

struct RSKVARIABLE;

// One reference a counterparty method reads (`reference.field`): the reference variable, the
// field read through it (null when the method reads the reference itself) and the counterparty
// variable whose value is the reference's key.
struct RSKCPTYREF {
    RSKVARIABLE* reference;
    RSKVARIABLE* field;
    RSKVARIABLE* key;
    int32_t resolved;                // times load_cpty_ref_vars resolved it in this run
    // Where it reads its value for the current counterparty, as its resolution found (-1 and null:
    // the missing value): the place in the market state a program runs on, else a fixed cell. A
    // scoring model's inputs read it there, as no compiled method of the run may name it.
    int32_t target_offset;
    double* target_cell;
    const RSKVARIABLE* target;       // the risk factor it reads; null for an exchange rate or none
};
