// Instrument types: what an instrument of a type carries and how it is valued
// (engine/model/types/instrument_types.h holds their routines).
#pragma once
#include <cstdint>
#include "engine/tables/compiled_library_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/variable_record.h"

// A declared variable name of a type, or a default value (then `value` holds it, named by `name`).
struct RSKTYPENAME {
    RSKTYPENAME* next;
    RSKOBJNAME name;
    RSKVALUECELL* value;
};

// The ten system-variable slots of a type, in this order (slot 6 stays null).
enum : int {
    RSKTSLOT_HOLDING, RSKTSLOT_SHORT_POSITION, RSKTSLOT_COUNTERPARTY_ID, RSKTSLOT_NETTING_SET_ID,
    RSKTSLOT_COLLATERAL, RSKTSLOT_MATURITY_DATE, RSKTSLOT_UNUSED, RSKTSLOT_CURRENCY,
    RSKTSLOT_AL_TYPE, RSKTSLOT_AL_POSITION, RSKTSLOT_COUNT,
};

// Action codes of the action registry that types use.
enum : uint32_t { RSKACT_INPUT = 2, RSKACT_PRICE = 3, RSKACT_FOURTH = 4 };

constexpr int kRskInputActions = 10;
constexpr int32_t kRskTypeKind = 8;

struct RSKINSTTYPE {
    RSKINSTTYPE* next;               // definition order; free-list link
    RSKOBJNAME name;
    RSKPROPS properties;             // description
    RSKRIGHTS security;
    RSKOBJNAME base_name;            // length 0 = no base type
    RSKINSTTYPE* base;
    RSKSYMTAB variables;             // resolved variables by name; objects are RSKVARLINKs
    RSKTYPENAME* declared_head;
    RSKTYPENAME* declared_tail;
    int32_t declared_count;
    RSKVARLINK* resolved_head;       // base-most variables first
    RSKVARLINK* resolved_tail;
    int32_t resolved_count;
    RSKVARLINK* currency_head;       // the resolved variables of data type CURCODE
    RSKVARLINK* currency_tail;
    int32_t currency_count;
    RSKVARIABLE* system_slots[RSKTSLOT_COUNT];
    uint8_t quadratic;
    uint8_t cash_flows;
    int32_t record_size;             // bytes of one instrument record in the stored layout
    RSKTYPENAME* defaults_head;
    RSKTYPENAME* defaults_tail;
    int32_t defaults_count;
    RSKACTION inputs[kRskInputActions];
    int32_t input_count;
    RSKACTION price;                 // PRICE, or the delta-gamma pseudo-action of a quadratic type
    RSKACTION fourth;                // the slot of action code 4
    uint8_t resolving;               // cycle guard while the base chain resolves
    uint8_t faults_reported;         // initialisation reported this definition's faults in this step
    RSKENV* environment;
    int32_t kind;                    // always 8
    int32_t inheritance;             // 1 own, 2 inherited, 3 inherited and redefined
    // Run working storage (engine/run/): the type's run flags, run table, number, layout
    // fingerprint and the fields of its value record with the addresses they are copied to.
    struct RSKTYPERUN {
        uint8_t actions_resolved;    // its actions were resolved for this run
        uint8_t used;                // an instrument of the type was met in this run
        RSKSYMTAB table;             // run table (11 entries), buckets from the run pool
        int32_t number;              // 1-based in definition order; indexes the timing records
        uint32_t fingerprint;        // layout fingerprint of the value record
        struct RSKTYPEFIELD* fields; // one per variable with a place in the value record
        int32_t field_count;
        int32_t instruments;         // instruments of the type met in this run
        // How many blocks a position of the type is worth (engine/run/pricing_granularity.cpp),
        // running averages over its positions, 0 until measured: the seconds a state takes on
        // the calling thread's block; the wall seconds per state of a position's states priced
        // by that block alone, and on the worker team; the positions priced so far, and whether
        // the last one went to the team; whether its positions are priced on the calling thread
        // rather than handed to the ring of positions in flight.
        double state_seconds;
        double alone_seconds;
        double team_seconds;
        int64_t priced_positions;
        uint8_t last_on_team;
        uint8_t kept_here;
    } run;
    // The READ driver (engine/files/instrument_read*): 598/1824 was given for the type (its
    // instruments are not read: an input format that cannot carry its cash flows or quadratic value).
    uint8_t format_noted;
};
