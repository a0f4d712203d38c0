// What the pricing of positions keeps for a run: the decision vector and status bytes of the
// states, the current position's attributes, its base results and the run's pricing switches.
#pragma once
#include <cstdint>

struct RSKINSTTYPE;
struct RSKVARIABLE;
struct RSKRESDS;
struct RSKANLPROC;

// Decisions of rskex0, one per state.
enum : int32_t { RSKDEC_PRICE = 0, RSKDEC_BASE = 1, RSKDEC_REPRESENTATIVE = 2 };
// Status bytes of the pricing loop, one per state.
enum : uint8_t {
    RSKST_PRICED = 1,            // the program ran in the state
    RSKST_BASE = 2,              // not priced: the base value
    RSKST_UNCONDITIONAL = 3,     // not priced, simulation: the unconditional state's value
    RSKST_REPRESENTATIVE = 4     // not priced, simulation: the representative state's value
};
// Failure messages of pricing printed per run (598/3404: "Pricing failed in a market state" and
// the internal errors).
constexpr int32_t kRskPricingMessageCap = 10;
// A price beyond this magnitude is missing.
constexpr double kRskPriceLimit = 1.934281311e23;
// Factors and divisors at or below this magnitude give missing derived values.
constexpr double kRskTinyFactor = 1.110223024625157e-16;

// A curve array that a type's built-ins may reach by a reference's name with an instrument
// variable as the key: a position reads it when the variable's value is the array's key.
struct RSKKEYEDCURVE {
    const struct RSKVARIABLE* key;   // the instrument variable
    const struct RSKVARIABLE* array;
    const char* array_key;           // the key of the array's pair with the reference
    int32_t array_key_length;
};

// A needed-factor mask of the run and the decisions of every state under it (null until made,
// or when the run keeps no more decisions).
struct RSKNEEDEDMASK {
    uint8_t* mask;                   // mask_bytes
    int32_t* decisions;              // state count
    int32_t type_number;             // the run number of the type whose positions have it
    uint32_t hash;                   // of type_number and mask, for the run's mask index
    uint8_t every_state;             // the pricing reads what no mask tells: every state is priced
    // A type's own mask: the curves its positions reach by the values of their variables.
    const RSKKEYEDCURVE* keyed;
    int32_t keyed_count;
};

struct RSKPRICERUN {
    // Per state (from the run pool, sized for the run's states by rskex_alloc).
    int32_t* decisions;
    uint8_t* status;
    // Per-block market vectors, used when a phase-2 action reads a variable that a buffered state
    // does not hold (no change bit): each state is copied over the block's full vector.
    uint8_t full_vectors;
    // Reported pricing failures of the run (598/3404 "Pricing failed in a market state", internal
    // errors); messages while below 10. Counted by the calling thread as it writes the blocks' lines,
    // in state order.
    int32_t failures;
    // Valuation counters of the run, raised by the calling thread from the blocks' counts of
    // each call, after the wait.
    int64_t priced;
    int64_t reused;
    int64_t priced_base;             // base pricings
    double seconds;                  // total pricing seconds

    // The current position, set by the position loop before pricing.
    RSKINSTTYPE* type;
    double quantity;
    int32_t sign;                    // a negative sign flips values
    uint8_t short_position;
    uint8_t second_only;             // the value goes to the second column only
    uint8_t keep_negative;
    uint8_t skip;                    // not priced: every value missing
    uint8_t not_written;             // no valuation observation
    uint8_t cached;                  // prices reused from a cached identical instrument
    double cached_quantity;
    uint8_t cached_short;
    int32_t cached_sign;
    int32_t positions_read;          // positions read so far (debug notes for the first 50)
    uint8_t debug;                   // the run's debug flag

    // Base results of the position.
    double base_value[2];            // for the analyses and for the valuation output
    double base_second[2];
    double base_raw;                 // the unscaled base value
    double base_weight;              // 1.0 without a weight variable
    uint8_t weight_present;
    uint8_t base_in_progress;
    // The first curve point without a value that the base pricing read, however the method reached
    // the curve (the array itself, a reference variable, a key): what a position left without a
    // value lacked. Set by block 0, which prices the base state on the calling thread.
    const RSKVARIABLE* base_point_missing;
    uint8_t base_restored;           // the saved base vector was copied in for this run
    uint8_t bound;                   // the blocks are bound to their program instances
    // The instance that keeps what phase 1 and the base state left in block 0's instance (its
    // locals and own matrices): copied into every block after the base state and into a block's
    // instance before each state it prices.
    struct cmp_instance* snapshot;
    // The blocks of the current call share their states (pricing_sharing.cpp): a block that has
    // priced its own takes part of another's. Set by the calling thread before the blocks run.
    uint8_t sharing;
    int32_t sharing_blocks;          // blocks in use in that call
    // After a call that shared, the blocks' remaining ranges are set again at once for a next
    // call of as many blocks over as many states (0: not set): the calling thread then writes
    // nothing to the blocks' lines just before it wakes them. assign_threads clears it.
    int32_t ready_blocks;
    int32_t ready_states;
    // Every call runs every block in use, whatever the position's work (QOR_PRICING_BLOCKS=all,
    // read when the blocks are bound): the states are split as they were before positions of
    // little work stayed on fewer blocks (pricing_granularity.cpp).
    uint8_t every_block;
    // The worker team is busy with positions in flight (position_loop_ring.cpp): a position priced
    // between them runs on the calling thread alone.
    uint8_t team_busy;
    // The ring of positions in flight while it runs (position_loop_ring.cpp), else null.
    struct RSKPOSRING* ring;

    // Run switches read by the pricing.
    uint8_t per_state_masks;         // re-pricing avoidance looks at each state's own mask
    uint8_t state_weights;           // each state carries a weight (at weight_offset)
    int32_t weight_offset;
    RSKVARIABLE* weight_variable;    // the run's weight variable, or null
    RSKANLPROC* results;             // the analysis results in state order
    RSKRESDS* position_sets[2];      // the two position result data sets (kinds 115, 116)
    RSKRESDS* base_set;              // the base valuation data set
    int32_t state_header[9];         // the nine header words output_obs writes
    uint8_t* needed_mask;            // the position's needed-factor mask (mask_bytes)
    // Per instrument type (by run number): its own needed-factor mask (what its methods read).
    // The masks of positions that read more (a rate, a quadratic factor, a reference's target)
    // are kept once each in an open-addressed index by type and bits, however their positions
    // arrive. A mask is never changed once made: a position in flight decides its states by it.
    struct RSKNEEDEDMASK** masks_by_type;
    struct RSKNEEDEDMASK** mask_index;   // mask_index_size slots, a power of two; null slots free
    int32_t mask_index_size;
    int32_t mask_index_count;
    struct RSKNEEDEDMASK* needed;    // the position's, whose mask needed_mask is
    uint8_t* mask_scratch;           // mask_bytes, where a position's mask is assembled
    // The decisions of every state of the run for the position's mask (its RSKNEEDEDMASK's, made
    // once), or null where the states' decisions are not a function of the mask: its states are
    // then decided one by one.
    const int32_t* type_decisions;
    size_t decisions_cached_bytes;
    // When a pricing method assigns an instrument variable (pricing_records.cpp): 1 once known
    // that one type's does, -1 once known that none does; per type (by run number) 1 where its
    // pricing does; the instrument record as reading and phase 1 left it, put back after the
    // base pricing of a position of such a type.
    int8_t assigns_record;
    uint8_t* record_types;
    uint8_t* kept_record;
};
