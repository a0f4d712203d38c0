// Roll-up, finish and output of the cells: the post-pricing and post-valuation tables and the run's
// cell phases (engine/run/run_finish.h holds the routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct RSKANLPROC;
struct RSKCELLHEAD;
struct RSKPPVAR;
struct RSKRESDS;
struct RSKRUNBLOCK;

// One entry of a post-pricing table: an output variable handed to the post-pricing methods, the
// value it was given and the program symbol it is bound to.
struct RSKPPENTRY {
    RSKPPVAR* variable;
    double value;
    double* symbol;
};
static_assert(sizeof(RSKPPENTRY) == 24, "a post-pricing table entry is 24 bytes");

// One entry of the post-valuation head table: as a post-pricing entry, with the name it is
// bound under.
struct RSKPVENTRY {
    RSKPPVAR* variable;
    double value;
    double* symbol;
    char name[32];
};
static_assert(sizeof(RSKPVENTRY) == 56, "a post-valuation table entry is 56 bytes");

// What the roll-up, finish and output phases keep in the run block.
struct RSKCELLPHASES {
    uint8_t* current_cell;           // the cell record being processed, or null
    RSKANLPROC* current_result;      // the result being processed, or null
    int32_t cells_finished;          // cells the finish has completed
    uint8_t postprice;               // the run has post-pricing methods
    uint8_t postvar;                 // the run has post-valuation methods
    uint8_t postprice_thread;        // the post-pricing methods need a thread block
    uint8_t postvar_thread;          // the post-valuation methods need a thread block
    uint8_t cumulative_cf;           // the run carries the cumulative cash-flow vector
    int32_t cashflow_dates;          // dates of that vector
    RSKPPENTRY* postprice_head;      // run-level post-pricing table
    int32_t postprice_head_entries;
    int32_t postprice_head_count;    // post-priced variables
    double** postprice_outvars;
    void* postprice_block;           // "thread for postprice method"
    RSKPVENTRY* postvar_head;        // run-level post-valuation table
    int32_t postvar_head_entries;
    int32_t postvar_head_count;      // variables marked for the post-valuation methods
    double** postvar_outvars;
    void* postvar_block;             // "thread for postvar method"
};

// Bytes of the thread block the post-pricing and post-valuation methods run in.
constexpr int32_t kRskMethodThreadBytes = 2148;
