// Routines of a higher floor of the engine that a lower floor calls, one typed entry each. The
// module, which sees every floor, fills the table with the routines themselves
// (engine/module/upcall_table.cpp); a floor calls through it and never includes the higher
// floor's header, so that no two floors depend on each other (docs/engine-floors.md).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/tables/analysis_phases_records.h"
#include "engine/tables/builtins_records.h"
#include "engine/tables/cashflow_analysis_records.h"
#include "engine/tables/cashflow_evaluation_records.h"
#include "engine/tables/compiler_driver_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_refs_records.h"
#include "engine/tables/dependencies_records.h"
#include "engine/tables/generated_views_records.h"
#include "engine/tables/instrument_file_records.h"
#include "engine/tables/market_data_set_records.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/result_datasets_records.h"
#include "engine/tables/run_storage_records.h"
#include "host/compiler.h"

struct RSKUPCALLS {
    // ---- engine/compiler (the methods compiler driver) ----
    // Ends the compilation and frees the handle and everything it owns; RSKCON::compile_handle becomes
    // null.
    int (*rskecmp)(RSKCON* con);
    // Allocates the zeroed compile handle and installs the host methods compiler; a failed install is
    // reported once and marks the handle so that every compile fails.
    RSKCMPCON* (*rskxcmp)();
    // Ends the program's PUT capture and submits generated host code (zsubmitz): its answer.
    int (*zsubmit)(const char* text, int length, void* context, int last, int reserved1, int reserved2);
    // 1 when the variable changed in the current state: a non-zero change value or a writer that runs.
    int (*rskrsvv)(RSKCON* con, RSKVARIABLE* variable);
    // Builds the action state list of the current state and the change mask: 0 or 1 (no memory).
    int (*rskrsvx)(RSKCON* con, int all, int trace);

    // ---- engine/files (instrument and market data files) ----
    // Gives every execution block's program record its reference vector, each slot reading the missing
    // value until a reference is placed there, when the run's program reads references: 0, or 1 after
    // 598/2797 ("Out of memory").
    int (*rsk_reference_vectors)(RSKCON* con);
    // Prints the information member.
    int (*rsktrip)(RSKCON* con, RSKTRANFILE* file);
    // Positions a time series before the first observation on or after `date` (the first one when
    // missing), or rewinds a scenario data set.
    int (*rskmds0)(RSKCON* con, mds* md, double date);
    // Moves forward to the first observation whose stored DATE is on or after `date` and reads it;
    // *date_out (may be null) gets its DATE.
    int (*rskmds2)(RSKCON* con, mds* md, double date, double* date_out);

    // ---- engine/builtins (the pricing built-ins) ----
    // The bodies of the special functions the compiler installs
    // (engine/compiler/special_functions.cpp).
    cmp_body_fn cshflw;
    cmp_body_fn rskant;
    cmp_body_fn rskderc;
    cmp_body_fn rskdgv;
    cmp_body_fn rskgetfx;
    cmp_body_fn rsklgn;
    cmp_body_fn rskltv;
    cmp_body_fn rskmexp;
    cmp_body_fn rskmlvl;
    cmp_body_fn rskmpw;
    cmp_body_fn rskoutve;
    cmp_body_fn rskpme;
    cmp_body_fn rskpvcf;
    cmp_body_fn rskregfx;
    // A name "_cashflow_.<leg>.<part>" (any case) declared for the compile: the count as a number and
    // the other parts as vectors of the cash-flow object's dimension, on each instance's own storage;
    // in a run (list_in_run) the leg joins the run's leg list once.
    int (*rskcf_declare_leg)(RSKCON* con, cmp_session* session, const char* name, int length,
        bool list_in_run);

    // ---- engine/output (result data sets and generated views) ----
    // Writes the current row into the descriptor's data set. 0, or 1 for a kind it does not handle.
    int (*rskput)(RSKCON* con, RSKRESDS* resds);
    // The run's result section (null before a run block exists).
    RSKRUNRESULTS* (*rskres_run)(RSKCON* con);
    // The number of the current position in its instrument file (1-based over the whole file, also in
    // a portfolio part): the InstNumber of its price rows.
    int64_t (*rskgds_position_number)(const RSKLOOPRUN& loop);

    // ---- engine/analyses (the analyses) ----
    // The phases of analysis kind `kind`; for a code outside 1 to 17, 11 and 16, or a kind whose
    // routines are not built, the dispatcher's internal-error line is given and null is answered.
    const RSKPHASES* (*rsa_phases)(int kind, RskDispatcher dispatcher);
    // One factor of results read back: -1 when listed already, 1 not a variable, 0 added.
    int (*rsaface)(RSKCON* con, RSKANLPROC* run, const RSKNAMEREC* name, int32_t index);
    // The sort step of the asset/liability gap data set in the output library. 0 or the largest code.
    int (*process_algaps)(RSKCON* con);
    // Sorts OPTVALUE of the library `libref` (8 characters, blank-padded) by AnalysisNumber and
    // AnalysisPart through generated code.
    int (*sort_opt_values)(RSKCON* con, const char* libref);

    // ---- engine/counterparty (counterparty references) ----
    // Whether a counterparty method registered the reference: it is then resolved with the
    // counterparty (loaded container only).
    bool (*is_cpty_reference)(const RSKCON* con, const RSKVARIABLE* reference);
    // A two-level name `reference.field` read by a counterparty method, as the compiler meets it: when
    // `reference` is a reference variable keyed by an input variable of the counterparty container, it
    // is registered with that key (add_cpty_ref) and `field` (null when the second part names no
    // variable).
    int (*register_cpty_reference)(RSKCON* con, RSKVARIABLE* reference, RSKVARIABLE* field);

    // ---- engine/run (the project run: working storage, market states, pricing, position loop) ----
    // Adds the state just appended to the buffer, of case c, draw d of the result's draws and horizon
    // h, to its case's masks: the factors whose value differs from the unconditional state of the same
    // draw and horizon, and (from draw 1 on) from the case's representative draw 0.
    void (*rsk_case_masks_add)(RSKCON* con, RSKANLPROC* result, int32_t c, int32_t d, int32_t h);
    // Drops the masks of a result: its conditional and marginal states are priced in full.
    void (*rsk_case_masks_drop)(RSKANLPROC* result);
    // Takes the zeroed masks of `cases` cases (unconditional included) from the run's storage.
    int (*rsk_case_masks_take)(RSKCON* con, RSKANLPROC* result, int32_t cases);
    // The address of state `state` in the buffer; -1 gives the base state.
    uint8_t* (*rskmkti)(RSKCON* con, int32_t state);
    // Completes the current state and appends it to the buffer (and the state data sets).
    int (*rskmktu)(RSKCON* con, int resolve);
    // The positions of the run's portfolio part in the entry's file; the reader is set to skip the
    // others.
    int (*reset_positions)(RSKRUNBLOCK* run, RSKPORTENTRY* entry);
    // Copies the current instrument's values from where the reader put them into the instrument record
    // the programs read.
    void (*rsk_expand_instrument)(RSKCON* con, RSKINSTTYPE* type);
    // Hands the current valued position to its aggregation cell (or the run's single cell) and writes
    // its instrument-values and ALLPRICE_P rows.
    int (*run_analysis)(RSKCON* con, RSKINSTTYPE* type, int32_t* class_reports);
    // Writes the ALLPRICE_P row alone of the current position (a mitigant, which no analysis sees).
    int (*rsk_write_price_row)(RSKCON* con, RSKINSTTYPE* type);
    // Loads the value cells of the computed output variables from a pricing results row of a
    // position of type `type` (missing for those its type does not assign).
    void (*rskex_load_type_row_outputs)(RSKCON* con, const RSKINSTTYPE* type, const double* row);
    // The program records alone, one per block and the snapshot's (once per run; rskex_alloc makes
    // them too): 0, or 1 with the run aborted when out of memory.
    int (*rskex_alloc_records)(RSKCON* con);
    // Where the columns of a pricing results row lie: value, second value, elements and the raw column.
    void (*rskex_columns)(const RSKRUNBLOCK* run, double* row, RSKROWCOLUMNS* out);
    // A state in the run's market-state buffer, reached through block 0's view (the blocks take
    // consecutive ranges of the one buffer from state 0); null without one.
    uint8_t* (*rskex_state)(RSKRUNBLOCK* run, int32_t state);
    // One action list with phase 2.
    int (*rskexac)(RSKCON* con, RSKACTION* list);
    // The flagged type actions of every type, compiled into the run-once record and run for `phase`.
    int (*rskexax)(RSKCON* con, int phase);
    // True when every market variable the run's program reads lies in the buffered part of a state, so
    // that the program can run on a state where it lies in the state buffer, without a copy.
    bool (*states_hold_what_pricing_reads)(RSKCON* con);
    // Enters an output variable (a name of at most 32) unless the name is there already. 0 or 1.
    int (*rskrun_add_output_variable)(RSKCON* con, RSKVARIABLE* variable, const char* name, int length,
        int32_t offset);
    // True when the run carries cash flows: the pricing methods read the cash-flow variable or a cash-
    // flow analysis takes part.
    bool (*rskrun_has_cash_flows)(RSKCON* con);
    // Size the cash-flow (rskmecf) or delta-gamma (rskmedg) variable of the pricing program for
    // `count` entries (mode RSKMEM_*).
    int (*rskmecf)(RSKCON* con, RSKVARIABLE* variable, int32_t count, int mode);
    int (*rskmedg)(RSKCON* con, RSKVARIABLE* variable, int32_t count, int mode);
    // Prepares a run: clears the run block, makes both pools, resets the run fields, sets up the
    // types' run tables, the actions and the thread control vector.
    int (*rskmem0)(RSKCON* con);
    // Instrument records, type numbers, sizes and fingerprints, the instruments buffer, timing
    // records, record addresses and the first cash-flow and delta-gamma buffers.
    int (*rskmem1)(RSKCON* con);
    // Change-mask bits, the two masks, the market vectors and the project variables. 0 or 1.
    int (*rskmem2)(RSKCON* con);
    // Bytes from the run pool (zero-filled when asked), added to a memory-report category; null after
    // 598/2797 ("Out of memory") with the label, the error flag of the control structure set.
    void* (*rskmem_alloc)(RSKCON* con, size_t bytes, const char* label, int category, int zero);
    // Closes the run's worker team, if any (rskmemf, and the release of the control structure).
    void (*rskmem_close_team)(RSKCON* con);
    // Flags an exchange rate for the run (once): it gets a mask bit and a market-vector slot.
    void (*rskmem_flag_fx)(RSKCON* con, RSKFXENTRY* entry);
    // Reports an allocation that failed: 598/2797 ("Out of memory: ... bytes could not be allocated for
    // the ...") with the bytes and the label, error flag set.
    void (*rskmem_no_memory)(RSKCON* con, size_t bytes, const char* label);
    // Variables an instrument can fill that have no value storage yet get theirs from the run pool,
    // before the methods are compiled against them: the environment's and each type's own (a type's
    // system variables such as Holding are not in the environment's list).
    int (*rskmem_value_storage)(RSKCON* con, int factors);
    // Frees the run's storage. 0.
    int (*rskmemf)(RSKCON* con);
    // Prints the memory report under message 598/number (4100, 4112 or 4114: "Memory used by project ...",
    // "... by reading the instruments into ...", "... by the mark-to-market run of ...") naming the run.
    int (*rskmemp)(RSKCON* con, int number, const char* name, int length);
};

// The one table, filled by the module.
extern const RSKUPCALLS rsk_upcalls;
