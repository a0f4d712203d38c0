// The aggregation engine: one cell per combination of class-variable values and admitted
// crossing of the cross-classification, found through one hash table over all pages, fed by the
// run engine, rolled up into coarser crossings and walked in key order.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/aggregation_records.h"
#include "engine/tables/aggregation_run.h"
#include "engine/tables/control_structure.h"

// The roll-up callback RSKGRPROLLUP is declared with the run state (aggregation_run.h).

// ---- Entry-table slots 119 to 132 ----
// Feeds the current observation into every base page: the update callback's result, or 1 when
// a cell cannot be made. *sequence gets the last cell's sequence number.
int rskgrp0(RSKCON* con, RSKAGGCTL* control, RSKGRPFEED update, void* argument, int32_t* sequence);
// Walks the cells of every page (all_pages) or of the base pages.
int rskgrp1(RSKCON* con, RSKAGGCTL* control, RSKGRPCELL per_cell, RSKGRPPAGE before, RSKGRPPAGE after,
            int all_pages);
// Sorts every page's cells into key order: 0; 1 when out of memory.
int rskgrp2(RSKCON* con, RSKAGGCTL* control);
// The number of cells.
int rskgrp3(RSKCON* con, RSKAGGCTL* control);
// Bytes per cell: key size + user-data size + kAggCellHeadBytes.
int rskgrp4(RSKCON* con, RSKAGGCTL* control);
// The page weight.
int rskgrp5(RSKCON* con, RSKAGGCTL* control);
// Hands the first base page's cells in key order to the optimisation.
int rskgrp6(RSKCON* con, RSKAGGCTL* control, void* argument, RSKGRPSORTED per_cell, RSKGRPBEGIN begin);
// Builds the engine for a cross-classification: 0; 1 no cross-classification, out of memory or
// too many class variables; 2 no class variables (a member naming no variable is named).
int rskgrpd(RSKCON* con, RSKCROSSCLASS* cross, RSKVARIABLE* special, RSKAGGCTL** out, int32_t user_size);
// Nothing is freed one by one (the run's pools go as a whole): 0.
int rskgrpf(RSKCON* con, RSKAGGCTL* control);
// Removes every cell, keeps pages, class variables and table size: 0.
int rskgrpi(RSKCON* con, RSKAGGCTL* control);
// Rolls the base pages up into every page.
int rskgrps(RSKCON* con, RSKAGGCTL* control, RSKGRPROLLUP update, RSKGRPWEIGHTED weighted,
            RSKGRPCELL page_entry);
// Writes "ccvars.txt" into the library's directory: 0, 1, 5 or 86.
int rskgrpx(RSKCON* con, RSKAGGCTL* control, const char* libref);
// Reads "ccvars.txt" of a library: *length passes the capacity in and the text's length out.
// 0, 1, 85 (longer than the capacity) or 86.
int rskgrpy(const char* libref, char* buffer, int32_t* length);
// The text "ccvars.txt" holds for a control (class-variable names upper-cased, one blank apart)
// into text (capacity bytes, not terminated): its length; 0 without class variables; -1 when
// the names do not fit.
int rskgrp_class_list(const RSKAGGCTL* control, char* text, int capacity);
// A 64-bit digest of such a list text (0 for an empty one), and of a control's list: what an
// aggregation member keeps of the class variables it was written with.
uint64_t rskgrp_text_digest(const char* text, int length);
uint64_t rskgrp_class_digest(const RSKAGGCTL* control);
// The first class-variable entry (null for a null control).
RSKCCVAR* rskgrpz(RSKCON* con, RSKAGGCTL* control);

// ---- Aggregation members of divided runs ----
// Writes the finest cells of the run into its aggregation member: 0, or the first failure.
int rskgrpw(RSKCON* con);
// Merges the members of every earlier aggregation source: 0, or the largest failure.
int rskgrpr(RSKCON* con);
// Before anything is priced or merged: checks that every earlier aggregation source was written
// with the run's class variables, in its order (the parts' "ccvars.txt"), and that its members
// were written by one run (the run identity in their headers). 0; 1 after an error naming what
// differs (the run's parts_refused flag is then set).
int rskgrpk(RSKCON* con);
// The part numbers (a, A, p, P) that member i of an earlier aggregation source holds by its
// name, and those its header gives (0 counting as 1).
void rskgrp_source_parts(const RSKAGGRUN* run, const RSKAGGSOURCE& source, int i, int32_t parts[4]);
void rskgrp_header_parts(const RSKAGGFILE* file, int32_t parts[4]);
// The name of member i (1-based) of an earlier aggregation source, as the merge reads it.
void rskgrp_source_member(const RSKAGGRUN* run, const RSKAGGSOURCE& source, int i, char* out, size_t size);
// The number of members the merge reads of a source.
int rskgrp_source_members(const RSKAGGSOURCE& source);
// Names the member in the run's file block and sets its record layout (the run's key and user
// data, or its result record without a cross-classification).
void rskgrp_describe_member(RSKAGGRUN* run, RSKAGGFILE* file, const char* name);
// Reads the member named in the run's file block and merges it into first_page (null without
// a cross-classification): 0 or 1.
int readSingleFile(RSKCON* con, RSKCCPAGE* first_page);

// ---- Operations shared by the engine's files ----
// The page of a crossing, or null.
RSKCCPAGE* rskgrpp(RSKAGGCTL* control, uint32_t mask);
// Finds or makes the cell of a page and key; null when it cannot be made (out of memory, 598/2797 given).
RSKCCCELL* Access(RSKCON* con, RSKCCPAGE* page, const char* key);
// The bucket of a key and crossing.
uint32_t Hash(const char* key, int32_t key_size, uint32_t mask, uint32_t hash_size);
// The largest number not above x that IsPrime accepts.
uint32_t LargestPrime(uint32_t x);
// Bucket count for a page weight: LargestPrime(2 * weight), at most LargestPrime(16384).
uint32_t CalcHashTableSize(int64_t page_weight);
// Writes the total marker into every class variable of the key outside the crossing.
void TotalizeKey(const RSKAGGCTL* control, char* key, uint32_t mask);
// Memory of the run pool (the general pool outside a run), reported as 598/2797 ("Out of memory") when refused.
void* rskgrp_alloc(RSKCON* con, size_t bytes, const char* label, int zero);
void rskgrp_free(RSKCON* con, void* block, size_t bytes);  // gives back a block of rskgrp_alloc
