// Generated views and merges of a run's state and price members, and the readers of states and prices
// read back: handles, shapes, texts and pending rows (engine/output/rskgds.h holds the routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"

struct RSKOUTOBJ;
struct RSKPORTENTRY;
struct qor_dataset;
struct qor_getlist;
struct qor_pool;

// ---- Generated data set handle ----

// A member or view opened for reading back.
struct RSKGDSHANDLE {
    char libref[8];                  // blank-padded; upper-cased when opened
    RSKOBJNAME member;
    uint8_t view;                    // 0 member type "DATASET ", non-zero "DATAVIEW"
    qor_dataset* dataset;
    qor_getlist* variables;          // the get list bound to the caller's buffers, or null
    uint8_t error;
    uint8_t open;
};

// ---- Shape of a run's generated texts ----

// What decides the optional lines of the views and the keys of the merges, taken from the run's
// requested result kinds and column flags.
struct RSKGDSSHAPE {
    uint8_t names;                   // sensitivity, partial durations or P/L surface: Name, Name2
    uint8_t name_only;               // otherwise a P/L curve: Name
    uint8_t join_names;              // sensitivity or partial durations: the state members carry both
    uint8_t simulation_columns;      // SimulationCase, SimulationMode, SimulationCategory
    uint8_t time_columns;            // SimulationTime, SimulationReplication
    uint8_t exposure;                // the ALLPRICE view's Exposure column
    uint8_t datetime;                // date-time valuation
};

// ---- Generated text ----

// The lines of one generated text, one after another, each NUL-terminated, in storage from the
// control structure's general pool that grows as lines are added.
struct RSKGDSTEXT {
    RSKCON* con;
    char* bytes;
    size_t used;
    size_t capacity;
    int32_t lines;
    uint8_t failed;                  // storage ran out: the text is incomplete and not submitted
};

// ---- Reading states back ----

constexpr int kRskGdsStateFields = 7;   // analysis number, part, state number, replication,
                                        // time, case, date

// The market-state reader of a run: the STATES view and where its columns go.
struct RSKGDSSTATES {
    RSKGDSHANDLE handle;
    int32_t positions[kRskGdsStateFields];   // 0: the column is not read
    double values[kRskGdsStateFields];
    int32_t name_position, name2_position;
    char name[32], name2[32];
    int32_t class_positions[16];    // cross-classification variables found, in discovery order
    int32_t class_count;
    int32_t factor_count;            // state variables (array elements counted one each)
    int32_t** element_positions;     // per expanded array: its elements' positions
    int32_t array_count;
    struct RSKVARIABLE** arrays;     // the expanded arrays, for freeing the position tables
    uint8_t pending;                 // the row last read belongs to a later analysis
    uint8_t exhausted;               // end of data
};

// ---- Reading prices back ----

// One member of one part: ALLPRICE_P (instruments) or ALLPRICE_V (values).
struct RSKGDSPRICEPART {
    RSKGDSHANDLE handle;
    int32_t inst_number_position;    // both members
    int32_t inst_id_position, inst_type_position;      // P
    int32_t value_position, state_number_position;     // V
    uint8_t pending;                 // the row last read is not used yet
    uint8_t exhausted;               // end of data
    // InstNumber, StateNumber and Value side by side, as the members hold them, so that a row
    // arrives in one copy.
    double inst_number;
    double state_number;
    double value;
    // V: the row's InstNumber and StateNumber as whole numbers, -1 when missing or not whole,
    // checked once per row read.
    int64_t row_instrument;
    int64_t row_state;
    char inst_id[256];               // P: InstID as read, blank-padded to its longest (256)
    char inst_type[32];              // P: InstType as read, blank-padded to its longest (32)
    char* inst_vars;                 // P: the instrument variables as read (inst_var_bytes)
    double* extra_values;            // V: the row's cash-flow outputs as read (the reader's extra_count)
};

// The value reader descriptor of a run reading prices back.
struct RSKVALREADER {
    char libref[8];                  // library of the earlier run's members
    char base_name[33];              // "ALLPRICE" or a part's format ("ALLPRICE_%i_%i_1_1")
    int32_t part_count;
    RSKGDSPRICEPART* parts;          // P of part k at 2k, V at 2k + 1
    int32_t inst_var_count;
    struct RSKVARIABLE** inst_vars;  // the run's instrument variables, in member order
    int32_t* inst_var_offsets;       // their places in a part's inst_vars buffer
    int32_t inst_var_bytes;
    // The cash-flow outputs of the pricing rows that the first part's ALLPRICE_V holds (members
    // written before it carried them hold none): one double each, its offset in a pricing row,
    // and per state (base case first) the values read, missing until read.
    int32_t extra_count;
    int32_t* extra_offsets;
    double* extras;                  // extra_count x price_capacity
    // The instrument being read: set by the caller before read_values.
    int64_t instrument_number;       // 0-based
    const char* inst_id;
    int32_t inst_id_length;
    const char* inst_type;
    int32_t inst_type_length;
    const char* data_set;            // the instrument data set, for 598/1703 ("Instrument type ... of
                                     // instrument ... in instrument file ... is not defined")
    int32_t data_set_length;
    // What read_values delivers: value and exposure per state, base case first.
    double* prices;                  // 2 x (states + 1)
    int32_t price_capacity;          // states + 1 the vector holds
    int32_t prices_read;
    int64_t wanted_state;            // 0-based
    int32_t last_part;
    int64_t instruments;             // instruments read
    int64_t skipped;                 // instruments whose type has no class
    uint8_t exposure;                // exposures are the positive parts of the values
    // The class of the last type looked up: consecutive positions mostly share a type, and the
    // look-up checks access rights in the catalog.
    char last_type[32];
    int32_t last_type_length;        // -1: nothing looked up yet
    void* last_class;
};

// What the run block keeps for these routines.
// A generated view's text waiting for the members it reads: the SQL layer opens a view's tables
// when it is created, and a run's members exist only once they are closed.
constexpr int kRskGdsPendingViews = 4;
constexpr int kRskGdsViewMembers = 4;
struct RSKGDSPENDING {
    RSKGDSTEXT text;
    RSKOUTOBJ* object;               // the output object that lists the view
    int32_t result_kind;             // the view's result kind (its entry in the object's files)
    char libref[9];                  // NUL-ended
    char members[kRskGdsViewMembers][40];   // the members the view reads, NUL-ended
    int32_t member_count;
};

struct RSKGDSRUN {
    RSKGDSPENDING pending[kRskGdsPendingViews];
    int32_t pending_count;
    RSKGDSSTATES states;
    uint8_t exposure_column;         // the ALLPRICE view and reader carry Exposure
    uint8_t merge_failed;            // a merge of parts failed: the run ends with code 1
    RSKVALREADER reader;             // the prices of the entry being read back
    uint8_t reader_open;             // reader holds open members and its price vector
};

// ---- The position loop reading prices back ----

struct RSKLOOPRUN;
struct RSKPORTENTRY;
