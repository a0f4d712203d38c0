// Array risk factors read by methods: declared as a matrix of each instance's own and filled,
// before every run of the program, from the element factors' values in the market state.
#pragma once
#include "engine/tables/compile_control.h"
#include "host/compiler.h"

struct RSKFACTORARRAY {
    cmp_symbol* symbol;              // the matrix the methods index
    int32_t count;                   // elements
    int32_t* state_offsets;          // per element: byte offset in a market state, -1 none
    int32_t* base_offsets;           // per element without a state slot: offset in the base vector
};

// Whether an array argument is read as an array risk factor: an array of risk factors made of
// element factors (not laid on a time grid) that the method does not assign.
bool rsk_is_factor_array(const RSKSYMENTRY* arg);
// Declares the argument as a matrix of the array's dimension on each instance's own storage and
// enters it in the run's list. The symbol, or null after 598/3435 (refused) or 598/2797 ("Out of memory").
cmp_symbol* rskmcmp_factor_array(RSKCON* con, RSKSYMENTRY* arg);
// Copies each listed array's element values from the market state (null: the run's current
// vector) into the instance's matrices. Elements without a value read missing.
void rsk_fill_factor_arrays(const RSKRUNCOMPILE* run, cmp_instance* instance, const void* market);
