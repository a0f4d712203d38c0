// The position loop of a run: its state, the cached instrument, a cell's leading statistics, the post-
// pricing variables and the progress notes (engine/run/position_loop.h holds the loop).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"

struct RSKANLPROC;
struct RSKINSTTYPE;
struct RSKTRANFILE;
struct RSKPORTENTRY;
struct RSKRUNBLOCK;
struct RSKVARIABLE;

// The key of the last fully priced position: a following position equal to it re-uses its
// prices instead of pricing every state again.
struct RSKINSTCACHE {
    uint8_t valid;                   // 0: the key is empty and matches nothing
    RSKOBJNAME type_name;
    char identifiers[3][256];        // counterparty identifier and the two further identifiers
    double numbers[3];               // three numeric system variables (missing when absent)
    char text[256];                  // a further character system variable (blanks when absent)
    double quantity;
    uint8_t short_position;
    int32_t sign;
    uint8_t* values;                 // concatenated pricing-input values of the type
    size_t values_capacity;
    uint8_t** pointers;              // one pointer into `values` per pricing-input variable
    int32_t pointer_capacity;
    int32_t pointer_count;
};

// The leading statistics of a cell record: a cross-classification cell, the portfolio record
// and one position's record share them (88 bytes, then the analyses' head areas).
struct RSKCELLHEAD {
    int32_t positions;
    int32_t missing;                 // positions without value
    double value_sum;
    double exposure_sum;
    double positive_exposure;
    double subtracted_exposure;
    double nonnegative_sum;
    double negative_sum;
    double minimum;
    double maximum;
    double statistics_sum;           // the mean after the finish
    double squares_sum;              // the standard deviation after the finish
};
static_assert(sizeof(RSKCELLHEAD) == 88, "the cell record's leading statistics are 88 bytes");

// A post-processed output variable of the run: a double at `offset` in every cell record.
struct RSKPPVAR {
    int32_t offset;
    int32_t sum_kind;                // 1 value-weighted, 2 exposure-weighted, other plain
    int32_t code;                    // post-processing: 0 none, 1 marked, 2 post-priced
    uint8_t for_exposure;            // post-priced for the exposure
};

// Progress notes of the position loop.
struct RSKPROGRESS {
    int64_t every;                   // positions between notes (0 or less: no notes)
    int64_t since_note;              // positions counted since the last note
    int32_t notes;                   // notes given
    double reference;                // clock reading of the previous position (or of the loop's start)
};

// Why a position read from the instrument file is left out of the analyses.
enum : int {
    RSKUNVALUED_HOLDING = 0,         // its Holding is missing or negative
    RSKUNVALUED_FACTOR = 1,          // a risk factor its pricing reads has no value
    RSKUNVALUED_TYPE = 2,            // its instrument type cannot be taken (not defined, not expanded)
    RSKUNVALUED_METHOD = 3,          // its pricing gave no value
    RSKUNVALUED_REASONS = 4,
};

// What rsktrax found in the instrument's Holding: a negative or missing one is held as 0 and the
// position is left out (a short position has a positive Holding and ShortPosition set).
enum : int { RSKHOLDING_TAKEN = 0, RSKHOLDING_NEGATIVE = 1, RSKHOLDING_MISSING = 2 };

// What the position loop and the phases after it keep in the run block.
struct RSKLOOPRUN {
    RSKINSTCACHE cache;
    RSKPROGRESS progress;
    double positions_in_file;        // of the current instrument file
    int64_t instrument_errors;
    int64_t first_position;          // the range of the current portfolio part
    int64_t last_position;
    uint8_t range_on;
    uint8_t reading_prices;          // the entry's prices are read back, not computed
    uint8_t base_failed;
    uint8_t prices_reused;
    uint8_t signed_exposure;         // the run subtracts exposures
    uint8_t value_weighted;
    uint8_t exposure_option;         // exposure-weighted variables divide by the exposure sum
    int32_t missing_values_reported; // 598/2733 "The position ... has no value" (50 printed)
    int32_t states_missing_reported; // 598/4814 a position without value in some states (20 named)
    struct RSKINSTTYPE* class_reported[10];   // types without a class value (598/1165; 10 at most)
    RSKPPVAR* ppvars;                // the run's post-processed output variables
    int32_t ppvar_count;
    double base_value_copy;          // the second copy of the base value the analyses read
    // ---- the position loop over one instrument file (position_loop*.cpp) ----
    double valued;                   // positions valued from the current file (zero positions too)
    int64_t positions_counted;       // positions read from the current file
    int64_t positions_before;        // positions before the part's range that the filter keeps
    uint8_t position_changed;        // the reader passed over records before this position
    uint8_t counterparty_on;         // counterparty methods run for the current file
    uint8_t mitigation_on;           // the file's positions wait for the mitigation pass
    int32_t class_reports;           // 598/1165 given: a type without a class value (10 at most)
    int64_t counted_priced;          // block counters already added to the run's totals
    int64_t counted_delivered;
    int64_t reused_delivered;        // state values delivered from the prices of a cached position
    double* cf_places[3];            // where the programs read _CFCUR_, _CFDATE_ and _CFAMNT_
    double loop_seconds;             // the last loop's time, for 598/2818 (a thread's pricing time)
    // Positions of the current file left out of the analyses, by RSKUNVALUED_* reason, and the
    // run's count of holdings named (their own message class, 40 named).
    int64_t unvalued[RSKUNVALUED_REASONS];
    int32_t holdings_reported;
    int64_t zero_quantity;           // positions of zero quantity: counted as valued, not priced
    int64_t mitigants_passed;        // mitigants (Collateral set) passed over without a mitigation pass
    uint8_t position_named;          // the current position's missing value is named already
};
