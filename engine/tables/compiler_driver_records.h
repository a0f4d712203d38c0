// A move from one market state to the next as the compiled programs' loop takes it
// (engine/compiler/compiler_driver.h holds the driver).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "engine/tables/control_structure.h"
#include "host/compiler.h"

// What moving a record's bound instance to the next state takes, worked out once by
// rskrcmp_bind for a pricing loop: which base slots to store, and whether references into the
// state and array factors must follow it (rarely), so that each state is two stores and the run.
struct RSKSTATEMOVE {
    cmp_instance* instance;          // null: the record cannot move alone (rskrcmp_step binds all)
    void** bases;                    // the instance's base pointers
    int32_t market_slot;             // -1: the program reads no market state
    int32_t row_slot;                // -1: no row
    uint8_t references;              // the record's references follow the market state
    uint8_t factor_arrays;           // array factors are filled from the market state
    uint8_t shared;                  // the record is marked while it runs (per-block programs)
    uint8_t row_arrays;              // array outputs are bound to the elements of the row
};
// Where the error hook writes on the calling thread: a sink that keeps the lines (a pricing
// thread hands them to the calling thread), or the log again with sink null.
typedef void (*rsk_line_sink)(void* user, const char* line, int length);
