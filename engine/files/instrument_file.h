// The open instrument utility file RSKTRANFILE and the routines that write, read, rewind,
// close and delete it, its information member, and the checks of each instrument's references.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/files/instrument_file_layout.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/instrument_file_records.h"

struct RSKPROGRECORD;

// ---- entry-table routines ----
// Deletes the definition's two members (or moves them into the scratch directory when they are
// not the current environment's), then hands the definition to catalog storage: its result.
int rsktrad(RSKCON* con, RSKCATOBJ* definition);
// Starts a blank instrument of the type: its variables take their defaults.
void rsktrai(RSKCON* con, RSKINSTTYPE* type);
// Keeps the named filter definitions and compiles their joined clauses: 0, 1 or 99.
int rsktraf(RSKCON* con, RSKTRANFILE* file, const RSKNAMEREC* filters, int count);
// Writes the current instrument: RSKTRAW_* code.
int rsktraw(RSKCON* con, RSKTRANFILE* file, int unused, RSKINSTTYPE* type);
// Prints the current instrument.
void rsktrap(RSKCON* con, RSKTRANFILE* file, RSKINSTTYPE* type);
// Rewinds: bit 0 of the selector clear rewinds the instrument member, a positive selector the
// information member. 0, the larger failure, or 1 when the error flag is set.
int rsktra0(RSKCON* con, RSKTRANFILE* file, int selector);
// Opens the definition's file for input ('I') or output ('O'): 0, 1, or 99 for another mode.
int rsktrao(RSKCON* con, RSKTRANFILE* file, RSKCATOBJ* definition, int mode);
// Closes both members (an output file that was not completed leaves no member behind).
void rsktrac(RSKCON* con, RSKTRANFILE* file);
// Prepares the definition's directory for output ('O') or input without opening: 0 or 1.
int rsktras(RSKCON* con, RSKTRANFILE* file, RSKCATOBJ* definition, int mode);
// Reads the next instrument that passes the filter and range: 0 and its type, -1 at the end,
// 2 on a failure (and on every later call until the file is closed).
int rsktra1(RSKCON* con, RSKTRANFILE* file, RSKINSTTYPE** type_out);
// Writes the information member and commits both members: 0, 1 (out of memory), 2 (write
// failure; neither member replaces an older file).
int rsktriw(RSKCON* con, RSKTRANFILE* file);
int rsktrir(RSKCON* con, RSKTRANFILE* file, int load_values);
// Prints the information member.
int rsktrip(RSKCON* con, RSKTRANFILE* file);
// Prepares the current instrument for pricing: its currencies are checked, its quadratic factors
// bound, its cash-flow and own currencies found convertible into the reporting currency, and its
// position values (holding, short and collateral flags, asset/liability position) and currency
// taken into the run's valuation record. 0, or 1 after a message (the instrument is marked
// failed), 99 without a current instrument.
int rsktrax(RSKCON* con);
// What the current instrument's value reads without its type's methods naming it (its rates into
// the reporting currency, its quadratic factors, its references' targets): rsktrax clears the
// run's list and notes each, the needed-factor mask of the position takes their bits.
void rsktran_reads_clear(RSKCON* con);
void rsktran_reads_factor(RSKCON* con, const RSKVARIABLE* factor);
void rsktran_reads_rate(RSKCON* con, const struct RSKFXENTRY* rate);
// Flags what the run's used instrument types refer to: the exchange rates that convert their
// currencies and cash flows into the reporting currency, and the risk factors of their quadratic
// values (each marked used and needed). Marks the used types. 0, or 1 after a message.
int rsktrix(RSKCON* con);
// Flags what rsktrix flags for the used types of `file` (open, its information read), without
// marking the types used: a run that combines aggregation parts opens no instrument file, yet its
// market states and cells must be laid out over the rates the parts' book converts at. 0, or 1
// after a message.
int rsktrix_book(RSKCON* con, const RSKTRANFILE* file);
// Flags the rate converting `from` into `currency` for the run: 0, or 1 after 598/1763 (a code
// that is no currency) or 598/1743 (598/1766 for a spot quote) when no valid rate exists.
int flag_fx_ref(RSKCON* con, const char* currency, const char* from, int role);
// Checks each currency of the conversion variable's value list and flags its rate into the
// reporting currency: 0, or 1 after 598/1749 (a conversion variable holding an undefined currency)
// or 598/1750 (no valid exchange rate into the reporting currency).
int flag_cur_convert(RSKCON* con, RSKINSTTYPE* type, RSKVARIABLE* conversion, const RSKTFILE* definition);
// Resolves one reference variable for the current instrument or counterparty: the key made of
// its key variables' values (the second after a colon, at most 128 characters) is looked up in
// its table (a volatility reference takes the found risk factor's volatility); an exchange-rate
// reference takes the rate from its second key's currency into its first's. With `place` the
// compiled methods read the target from then on, following the market state they run on; a
// reference that cannot be resolved reads the missing value. 0, or 1 after 598/1724, 1727 (a
// reference without key variable or without entries), 1728 (the first key of a run without entry), 1737
// or 1738 (an exchange rate of the reference that is not defined, or has no place in the market state).
int get_reference(RSKCON* con, RSKVARIABLE* reference, int place);
// Where a resolved reference reads its value: at `state_offset` in the market state a program
// runs on, else the fixed cell; neither (-1, null) reads the missing value.
struct RSKREFCELL {
    int32_t state_offset;
    double* fixed;
    const RSKVARIABLE* variable;     // the risk factor read; null for an exchange rate or none
};
// get_reference that also hands back the cell the reference resolved to (placing it only with
// `place`), for readers that are no compiled method: a scoring model's inputs.
int get_reference_cell(RSKCON* con, RSKVARIABLE* reference, int place, RSKREFCELL* cell);
// Marks a reference variable used by the run and supplied by its resolution (no action needs to
// compute it), and every risk factor of its table a pricing argument with a place in each market
// state; the flags the run adds are taken back when it ends.
void flag_reference_for_run(RSKVARIABLE* reference);
// Makes every risk factor a reference may resolve to a pricing argument of the run, with a place
// in each market state (the part of flag_reference_for_run that the run's factor lists read).
void flag_reference_factors(RSKVARIABLE* reference);
// Flags the references that the pricing methods of the run's used types read through a key
// variable of the type (flag_reference_for_run), and the risk factors of those of every other
// defined type (flag_reference_factors), so that a run's market state does not hang on the
// types its files hold. 0; 1 after 598/1067 for a reference keyed by
// neither a variable of the type nor a counterparty variable, 598/1073 for one without key.
int flag_type_references(RSKCON* con);
// Marks as read by the pricing, so that the states carry their points, the curves that used
// types' pricing methods reach by name at run time: every curve a reference variable names
// when a method calls PV_CASHFLOW, CF_VERTICES or SET_DER, and every exchange-rate curve into
// the reporting currency when one calls REGISTER_FX. 0.
int flag_curves_read_by_name(RSKCON* con);
// Marks as read by the pricing, when a used type's pricing method calls GET_FX_SPOT, the risk
// factors of every exchange rate into the reporting currency that it can reach, resolving those
// rates before the pricing threads look them up. 0.
int flag_fx_spots_read_by_name(RSKCON* con);
// Resolves and places, for the current position of the type, each reference its pricing method
// reads through a key variable of the type (get_reference): 0, or 1 when one cannot be resolved.
int resolve_type_references(RSKCON* con, RSKINSTTYPE* type);
// Gives every execution block's program record its reference vector, each slot reading the
// missing value until a reference is placed there, when the run's program reads references:
// 0, or 1 after 598/2797 ("Out of memory"). Records that have one keep it.
int rsk_reference_vectors(RSKCON* con);
// The slots of the run's reference vector, once it has one; 0 otherwise.
int32_t rsk_reference_slots(RSKCON* con);
// Keeps the placements of the run's own reference vector (the newest position's): per slot its
// market offset (-1: none) and its fixed cell (null: the missing value). Both arrays hold
// rsk_reference_slots entries.
void rsk_reference_keep(RSKCON* con, int32_t* offsets, double** fixed);
// Places kept placements in a block's record (null: in the run's own vector), each slot that
// follows the market state pointed into the record's market vector.
void rsk_reference_put(RSKCON* con, RSKPROGRECORD* record, const int32_t* offsets, double* const* fixed);
// Gives a block's record the placements of the run's own vector.
void rsk_reference_follow_run(RSKCON* con, RSKPROGRECORD* record);
// Checks every currency variable of the type on the current instrument (upper-casing each code
// in place): 0, or 1 after 598/1717 (a currency that is not defined) under the currency limit.
int get_currency(RSKCON* con, RSKINSTTYPE* type);

// The file being read or written for the run (set by rsktrao).
RSKTRANFILE* rsktran_current(RSKCON* con);
