// Dependencies of the compiled actions: action links, linear transformations, the methods of
// counterparty and mitigation types and the state-value reader (engine/compiler/dependencies.h holds
// the resolution).
#pragma once
#include <cstring>
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "engine/tables/variable_record.h"

// An output link of an action: one variable that the action writes (24 bytes in the stored layout).
struct RSKACTLINK {
    RSKACTLINK* next;
    RSKVARIABLE* variable;
};

// A linear transformation: the variables it reads and those it computes from them.
struct RSKLINTRANS {
    RSKOBJNAME name;
    RSKVARIABLE** inputs;
    int32_t input_count;
    RSKVARIABLE** outputs;
    int32_t output_count;
    // ---- pricing built-ins (engine/builtins/linear_transformation.cpp): the parameter matrix
    // whose pattern rows hold each input's coefficients and whose mean and standard-deviation
    // vectors are the outputs' offsets and scales ----
    struct RSKPARMATRIX* matrix;
};

// Masks of the dependency matrix, least significant bit first: bit (i, j) of the matrix lives in
// byte i * row_bytes + j / 8 under RSKRSV_BITS[j % 8].
inline constexpr uint8_t RSKRSV_BITS[8] = {1, 2, 4, 8, 16, 32, 64, 128};

// Action states of the state list.
enum : uint8_t { RSKSTATE_OFF = 0, RSKSTATE_RUN = 1, RSKSTATE_SUPPRESSED = 2 };
// Dependency flags of an action.
enum : uint8_t { RSKACTF_NEEDED_BY_OTHER = 32, RSKACTF_NEEDS_OTHER = 64 };
// Resolution state of an action that reads no data input.
enum : uint8_t { RSKRES_INPUT_FREE = 2 };

// The method of a counterparty or mitigation type, filled before it is resolved.
struct RSKTYPEMETHOD {
    RSKOBJNAME name;                 // the method's name
    int32_t kind;                    // 11 counterparty, 12 mitigation
    int32_t mode;                    // compile mode: 3 once fetched
    RSKGENTRANS* method;             // the fetched method object
    RSKACTION action;                // its action in the run
};
// Change masks of simulation states: `value` answers a variable's value in a state (the
// market-state buffer of the run).
using rsk_state_value_fn = double (*)(void* context, RSKVARIABLE* variable, int32_t state);
