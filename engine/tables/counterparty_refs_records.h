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
};
