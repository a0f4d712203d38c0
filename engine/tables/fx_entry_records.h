// The record of one ordered currency pair of the exchange-rate matrix (quoted directly by a
// spot risk factor or derived as a cross rate over at most four direct pairs) and its states.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct RSKVARIABLE;

constexpr int kRskFxLegs = 4;

// States of a pair entry.
enum : uint8_t {
    RSKFX_UNRESOLVED = 0,
    RSKFX_NO_RATE = 1,
    RSKFX_DIRECT = 2,                // slot 1 is the spot variable
    RSKFX_CROSS = 3,                 // product over the slots
    RSKFX_SAME = 4,                  // rate 1
};

// A pair entry of the matrix (taken from its free list, 100 at a time, zeroed).
struct RSKFXENTRY {
    RSKFXENTRY* next;                // pair list; also the free-list link
    void* spare;
    int16_t from_index;
    int16_t currency_index;
    RSKOBJNAME name;                 // "EUR->USD": from code, "->", currency code
    RSKVARIABLE* slots[kRskFxLegs];  // the risk factors whose values form the rate
    uint8_t inverted[kRskFxLegs];    // 1: that slot's value divides
    uint8_t state;
    uint8_t visited;                 // working mark of the path search
    // Run working storage (engine/run/): the rate is flagged for the current run and has a
    // change-mask bit and a slot in the market vectors; flagged rates are chained in flag order.
    struct {
        uint8_t flagged;
        int32_t mask_position;       // -1 none
        int32_t state_offset;        // -1 none
        double* value_address;       // its slot in the current market vector
        RSKFXENTRY* next_flagged;
        // Market states (engine/run/market_state*): reported missing or out of range this run.
        uint8_t reported;
    } run;
};
