// Generated views and merges of a run's state and price members, and the readers that take
// states and prices back from an earlier run: handles, the text builder and the routines.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/generated_views_records.h"

// Fills the handle's library reference and member name (blank-padded, cut to fit).
void rskgds_name(RSKGDSHANDLE* handle, const char* libref, const char* member, int member_length,
                 int view);
// Opens the member for input: 0, or 99 after the host's text of the failure (error flag set).
int rskgdso(RSKCON* con, RSKGDSHANDLE* handle);
// Ends the variable access (failure 1) and closes the data set (failure 2); clears the handle.
int rskgdsc_handle(RSKCON* con, RSKGDSHANDLE* handle);
// Sets *shape from the result kinds the run asked for: the key and simulation columns (Name, Name2,
// SimulationCase, SimulationTime, ...) and the Exposure column the views and merges carry; all zero
// outside a run.
void rskgds_shape(RSKCON* con, RSKGDSSHAPE* shape);

// Starts an empty text.
void rskgds_text_init(RSKGDSTEXT* text, RSKCON* con);
// Adds one line formatted with the host's print directives (%8v, %*s, %v, ...). 0, or 1 when
// storage ran out (598/2797, "Out of memory", once per run).
int rskgds_line(RSKGDSTEXT* text, const char* format, ...);
// Adds the head of a DATA step that writes member `member` of library `out` as the result data
// set of `kind` writes it, under the kind's label: "data OUT.member(label='...'); " followed by
// `rest` (the SET or MERGE that fills it). 0, or 1 as rskgds_line.
int rskgds_data_line(RSKGDSTEXT* text, const char* out, const char* member, int kind, const char* rest);
// The line `index` (0-based), or null.
const char* rskgds_text_line(const RSKGDSTEXT* text, int index);
// Frees the text's storage.
void rskgds_text_free(RSKGDSTEXT* text);
// Submits the text line by line after the reset line, with NOTES and SOURCE off (on under the
// debug flag) until its last line has run; frees the text. 0, or the submission's failure code.
int rskgds_submit(RSKCON* con, RSKGDSTEXT* text);
// Keeps a view's text until its members are closed (the text passes to the run). `suffixes`
// (null-ended) name the members as the view name followed by each; `stem` replaces the view name
// when given. 0, or 1 when the run can keep no more views (the text is freed).
int rskgds_defer_view(RSKCON* con, RSKOUTOBJ* object, int result_kind, RSKGDSTEXT* text, const char* stem,
                      int stem_length, const char* const* suffixes);
// Submits every view kept, once the run's members are closed: a view whose members were not all
// written (none had rows) is not made and leaves its object's list. 0, or the largest code.
int rskgds_submit_views(RSKCON* con);

// The texts themselves, each into `text` (0, or 1 when storage ran out).
int gds_states_view_text(RSKCON* con, const RSKOUTOBJ* object, const char* view, int view_length,
                         RSKGDSTEXT* text);
int gds_values_view_text(RSKCON* con, const RSKOUTOBJ* object, const char* view, int view_length,
                         RSKGDSTEXT* text);
int gds_cashflow_view_text(RSKCON* con, const RSKOUTOBJ* object, const char* suffix, int suffix_length,
                           RSKGDSTEXT* text);
// Merges of the parts in library `parts` into library `out`, n parts each.
int gds_states_merge_text(RSKCON* con, const char* out, const char* parts, int n, RSKGDSTEXT* text);
// The state members of portfolio parts (the same states in every part) copied from `parts`.
int gds_states_copy_text(const char* out, const char* parts, RSKGDSTEXT* text);
int gds_analysis_parts_merge_text(RSKCON* con, const char* out, const char* parts, int n, int cashflows,
                                  RSKGDSTEXT* text);
int gds_portfolio_parts_merge_text(RSKCON* con, const char* out, const char* parts, int m, int cashflows,
                                   RSKGDSTEXT* text);

// Lines shared by the merges: the sorted copies of the analysis members are dropped, and the
// key of the analysis members after `head`.
void drop_sorted_copies(RSKGDSTEXT* text, int n);
void analysis_merge_key(RSKGDSTEXT* text, const RSKGDSSHAPE& shape, const char* head);

// ---- Views and merges of a run ----

// The STATES, ALLPRICE and ALLCASHFLOW views, made when their kinds are defined. 0 or the
// submission's failure code.
int create_states(RSKCON* con, RSKOUTOBJ* object, const char* view, int view_length);
int create_values(RSKCON* con, RSKOUTOBJ* object, const char* view, int view_length);
int create_all_cfs(RSKCON* con, RSKOUTOBJ* object, const char* suffix, int suffix_length);
// Merges of the members of a run in parts into whole members, after the last part. 0, or 1
// when the merge failed (the run ends with code 1); create_states_v answers 2 when portfolio
// parts kept no states to copy.
int create_states_v(RSKCON* con);
// The base-case rates (MKTRATES, under the option), market states (MKTSTATE, under STATES) and
// simulated states (SIMSTATE, under SIMSTATES) of the portfolio parts a run combines: the parts
// wrote them under the plain names as the whole run writes them (every part makes the same
// states; the first alone writes the first two), and they are copied into the run's output and
// listed there. *not_kept gets the bits of those asked for that the parts did not keep. 0, or 1
// when the copy failed.
enum : int { kPartsKeptNoRates = 1, kPartsKeptNoMarketStates = 2, kPartsKeptNoSimulatedStates = 4 };
int copy_part_market_states(RSKCON* con, int* not_kept);
// Whether the run takes its states from the earlier parts it combines, making and reading none
// of its own: the STATES_k_n members of several analysis parts, or the STATES members of
// portfolio parts (each part wrote the same states under the plain names).
bool rsk_states_from_parts(const struct RSKRUNPARMS* parms);
// The same for portfolio parts alone (one source of states, which every part made whole).
bool rsk_states_from_portfolio_parts(const struct RSKRUNPARMS* parms);
int merge_allprice_from_analparts(RSKCON* con, RSKPORTENTRY* entry);
int merge_allprice_from_portparts(RSKCON* con, RSKPORTENTRY* entry);
// The VALUES of a run combining portfolio parts: the parts' VALUES_1_1_j_m members merged into
// its VALUES, as the whole run writes it. A part without its member leaves VALUES unwritten,
// with a warning naming the member. 0, or 1 when the merge failed.
int merge_values_from_portparts(RSKCON* con, RSKPORTENTRY* entry);
// ERRORS of a run that reads back what earlier runs priced (RESULTS, AGGREGATIONS, VALUELIB=):
// the rows of the runs that priced the positions, from library `parts`: every portfolio part's
// ERRORS_1_1_j_m merged in position order, the first analysis part's ERRORS_1_n_1_1 (every
// analysis part prices every position), or a whole run's ERRORS. A run whose members hold no
// row (none failed) wrote none, and none is written. 0, or 1 when the merge failed.
int merge_errors_from_parts(RSKCON* con, const char* parts, int analysis_parts, int portfolio_parts);
// Before a run that reads back prices (of its parts, or of one whole run: VALUELIB=): each states
// member (ALLPRICE_S, ALLPRICE_..._S) must date its base case at the run's base date, and when the run merges the
// parts' prices (`merged`), every part's position member (ALLPRICE_..._P) must hold a column for
// each class variable the merged ALLPRICE view selects, which parts written under another
// cross-classification lack. 0, or 1 after an error naming the member and the reason.
int rskgds_check_price_parts(RSKCON* con, const RSKPORTENTRY* entry, int merged);

// A lagged risk factor carries, besides its current value, one value per point of its lag grid,
// and the state members keep each of them in a column of its own: NAME_LAG1, NAME_LAG2, ... (the
// name cut so that the column name fits in 32 characters). The number of lag points of `v` (0
// for a variable without a lag grid), and the name of the column of point `point` (1-based):
// its length, the name written into `name` (at least 33 characters).
int rskgds_lag_points(const struct RSKVARIABLE* v);
int rskgds_lag_column(const struct RSKVARIABLE* v, int point, char* name, size_t size);

// Opens the states of the run's analysis part (STATES or STATES_a_n, a view in the part library)
// and binds its columns. 0, 1 (open failed) or 2 (a column is missing or cannot be bound).
int rskgdso_ms(RSKCON* con);
// Closes the states handle: 0, 1 or 2 as rskgdsc_handle.
int rskgdsc(RSKCON* con);

// Opens ALLPRICE_P and ALLPRICE_V of every part and binds their columns. 0, 1 (a member could
// not be opened) or 2 (its columns could not be bound).
int rskgdso_pos(RSKCON* con, RSKVALREADER* reader);
// Closes every handle and frees the reader's buffers: 0, or the largest close code.
int rskgdsc_pos(RSKCON* con, RSKVALREADER* reader);
// Reads the current instrument's base case and every state of the run's analyses: 0 read, -1
// the instrument is skipped (its type has no class), 1 on error after its message.
int read_values(RSKCON* con, RSKVALREADER* reader);

// ---- Rows of ALLPRICE_A and ALLPRICE_S ----

// One ALLPRICE_S row per state and one ALLPRICE_A row per stretch of states the ALLPRICE view
// joins as one (analysis, part, and the names where the view joins on them), base case first.
int create_values_a_s(RSKCON* con);
// The simulation-part label of part `part` (0 unconditional, then conditional, then marginal
// parts) of an analysis of `kind`: null when the kind or analysis has no such parts.
const char* gds_part_label(int kind, int subkind, int32_t part, int32_t conditional, int32_t marginal);
// The number of the current position among those of its instrument file that the run's filter
// keeps (1-based over the whole file, also in a portfolio part, as the whole run numbers it):
// the InstNumber of its price rows.
int64_t rskgds_position_number(const RSKLOOPRUN& loop);
// Opens the prices an entry of kind 1 reads: the entry's part library, its price data name
// ("ALLPRICE", "ALLPRICE_1_1_k_m" or the analysis parts' "ALLPRICE_%i_%i_1_1"). 0, or 1 after
// the message (nothing stays open).
int rskgds_read_open(RSKCON* con, RSKPORTENTRY* entry);
// The current position's prices into the base-case values and the pricing results rows, where
// the analyses take them: 0, -1 the position is skipped (its type has no class), 1 on error.
int rskgds_read_position(RSKCON* con, RSKPORTENTRY* entry);
// Closes the reader and frees its price vector: 0, or 1 when a member could not be closed.
int rskgds_read_close(RSKCON* con);
