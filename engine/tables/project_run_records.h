// The project run: its parameters, output variables, base-case work and the records the driver hands
// its steps (engine/run/project_run.h holds the driver).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/instrument_file_records.h"

struct RSKPROJECT;
struct RSKANALYSIS;
struct RSKANLPROC;
struct RSKOPTREC;
struct RSKOUTOBJ;
struct RSKTFILE;
struct RSKNAMELIST;
struct RSKVARIABLE;

// Run modes (the end part): where a run stops.
enum : int32_t {
    RSKRUN_MODE_STATES = 1,          // after the market states and the results utility file
    RSKRUN_MODE_PRICING = 2,         // after pricing
    RSKRUN_MODE_AGGREGATION = 3,     // after the aggregation
    RSKRUN_MODE_COMPLETE = 4,        // the whole run (default)
};

// Kinds of instrument-file entries.
enum : int32_t {
    RSKPORT_PRICE = 0,               // positions read from the instrument file and priced
    RSKPORT_READ_PRICES = 1,         // prices read back from an earlier run's price data sets
    RSKPORT_READ_AGGREGATION = 2,    // an earlier aggregation read back, nothing priced
};

// Output object slots of a run (create_outobj's last argument is the slot number + 1).
enum : int { RSKOUT_STATES = 0, RSKOUT_PRICES = 1, RSKOUT_AGGREGATION = 2, RSKOUT_MAIN = 3, RSKOUT_SLOTS = 4 };

// One section of the "_cashflow_ buffer": the work vectors of one pricing block for the run's
// largest flow count (present values, converted amounts, converted second amounts).
struct RSKCFWORK {
    int32_t capacity;                // flows each vector holds
    double* present_values;
    double* converted;
    double* converted_second;
    // ---- per-state cash-flow evaluation (engine/builtins/cashflow_evaluation*): the block's
    // times to payment and repricing dates, the exchange-rate curve the position registered
    // (cleared at each position) and the rows kept until the calling thread writes them ----
    double* times;
    double* repricing;
    // Each flow's rate from its own currency into the reporting currency in the state, and its
    // amount in the position's currency (amount x flow's rate / position's rate), which the yield,
    // the present values and the durations are computed from.
    double* flow_rates;
    double* native_amounts;
    struct RSKVARIABLE* fx_curve;
    struct RSKCFROWS* rows;
};

// One time bucket's interval, when the project asks for interval names ("Time bucket interval
// list", 48 bytes each in the stored layout).
struct RSKBUCKETNAME {
    char interval[8];                // "DAY", "WEEK", "MONTH" or "YEAR", blank-padded
    int32_t count;                   // the grid point's count of that interval
    int32_t unit;                    // the grid point's unit code (1 to 4)
};

// An output variable of the run: its name, the variable and element it comes from, and its
// place in the results cell (set once every analysis has built).
struct RSKOUTVAR {
    RSKOUTVAR* next;                 // the next entry of its bucket
    RSKOUTVAR* next_in_order;        // the next entry in definition order
    RSKVARIABLE* variable;
    int32_t element_offset;          // bytes into the variable's value
    int32_t cell_offset;             // bytes into the results cell; -1 until placed
    int16_t name_length;
    char name[32];
};

// The run's output variables by name: 19 buckets, and the definition order.
constexpr int kRskOutVarBuckets = 19;
struct RSKOUTVARTABLE {
    RSKOUTVAR* buckets[kRskOutVarBuckets];
    RSKOUTVAR* first;
    RSKOUTVAR* last;
    int32_t count;
};

// One entry of the "base case output var work" area: a base-case output variable to define.
struct RSKBASEOUTV {
    RSKVARIABLE* variable;
    int32_t offset;                  // bytes into the variable's value
    int16_t name_length;
    char name[32];
};
constexpr int kRskBaseOutvChunk = 16;   // entries the area starts with and grows by

// One instrument file of a run: what it is called, where its earlier parts live, and the open
// instrument utility file with its header and filter state (the run block points at the current
// entry's file while it is priced).
struct RSKPORTENTRY {
    RSKOBJNAME name;                 // instrument file name (or price/aggregation data name)
    char file_ref[8];                // library reference of an earlier run's parts, blank-padded
    int32_t analysis_parts;          // parts of the earlier run this entry reads back
    int32_t portfolio_parts;
    int32_t current_part;            // the earlier part being read (1-based)
    char part_name[32];              // the part's price data name, blank-padded
    RSKCATOBJ* description;          // the instrument file definition (rsktdf), or null
    RSKTRANFILE file;                // opened for input by the run (zero-filled before)
    double positions;                // positions in the file (from its information member)
    int32_t kind;                    // RSKPORT_*
};

// The run parameters of one RUNPROJECT (or component) run.
struct RSKRUNPARMS {
    int32_t mode;                    // RSKRUN_MODE_*; 4 when not given
    int32_t analysis_part;           // 1-based, with the count of analysis parts
    int32_t analysis_parts;
    int32_t portfolio_part;          // 1-based, with the count of portfolio parts
    int32_t portfolio_parts;
    char results_ref[8];             // results utility file reference; blanks when none
    uint8_t read_states;             // read market states back from earlier results
    uint8_t generate_states;         // set by rskrun0: states are generated in this run
    uint8_t regenerate;              // set by rskrun0: states made afresh, not read back
    int32_t state_sources;           // sources of read-back states (1)
    char output_library[8];          // output library reference; blanks when none
    RSKPORTENTRY* entries;
    int32_t entry_count;
    int32_t kind_counts[3];          // entries of kinds 0, 1 and 2
};
