// The engine's compiler driver: the compile handle's routines (open, push, enter actions, generate,
// run, run lists), the declaration hook and its symbol look-ups, the error hook, the method-program
// extension, and the catalog form of methods.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "engine/tables/compiler_driver_records.h"
#include "engine/tables/control_structure.h"
#include "host/compiler.h"

// ---- The compile handle (entry-table slots 72, 333-336, 375) --------------------------------
// Allocates the zeroed handle and installs the host methods compiler; a failed install is
// reported once and marks the handle so that every compile fails. Null without memory.
RSKCMPCON* rskxcmp();
// Opens a compilation: 0, or 1 after its message (598/2001, 3401, 3402, 3410, 3413, 2797: the compiler
// refused or could not open the compilation, took no libraries or special functions, or memory ran out).
int rskicmp(int echo, int echo_argument, RSKCON* con, int reopen);
// Ends the compilation and frees the handle and everything it owns; RSKCON::compile_handle
// becomes null. Always 0.
int rskecmp(RSKCON* con);
// With create set, wraps an existing program (libraries parsed); else opens a full compile with
// the declaration hook and adds the libraries: 0, 1 (598/3402: "The method libraries could not be
// given to the methods compiler") or 3 (special functions).
int rskcmp0(RSKCON* con, cmp_session* program, int create, int library_count, const cmp_library* libraries);
// A compiler option on the open compile (cmpopt2's answer; 1 without one).
int rskocmp(RSKCMPCON* handle, int option, int value);
// The program of an execution block: every block shares the one session of the compile.
cmp_session* rskcmpg(RSKCON* con, int block);
// The instance of an execution block once generated (null before, or for a block out of range).
cmp_instance* rskcmpi(RSKCON* con, int block);

// Pushes one statement: the compiler's answer (0 or negative accepted, positive refused).
// Mode 0 gives the compiler no log buffer; mode 2 reports a refusal (598/3433 and the texts).
int rskpush(RSKCMPCON* handle, const char* statement, int argument, int mode);
// Enters an action's block in the transformation list and pushes its entry label "_ACTn_BLOCK: ;".
// 1 when the list cannot grow or the push fails, else 0.
int rsksact(RSKCON* con, RSKACTION* action, int block);
// Completes the source and generates the program: 0, or 1 (state 255) after its message.
int rskgcmp(RSKCON* con);
// Runs the program once on an execution block's instance (record null: block 0 of the run):
// 0, or 2 when the run failed (reported through the error hook).
int rskrcmp(RSKCON* con, RSKPROGRECORD* record, int state);
// Binds block 0 of the run to the run's vectors as rskrcmp with a null record does, without
// running it, so that the symbols the post methods read (lookup_sym) have their places before
// the program first runs (a run that reads its prices back runs no pricing before them): 0, or 2
// when there is no generated program.
int rskbcmp(RSKCON* con);
// Runs the record's program again on what the last rskrcmp of the record bound (its vectors
// unchanged since, their contents new): the same as rskrcmp, without binding them again.
int rskrcmp_again(RSKCON* con, RSKPROGRECORD* record, int state);
// The first state of a pricing loop: rskrcmp, and `move` filled for the states after it.
int rskrcmp_bind(RSKCON* con, RSKPROGRECORD* record, int state, RSKSTATEMOVE* move);
// A further state of the loop, the record's market vector and row moved since rskrcmp_bind:
// the same as rskrcmp, binding only those two (and what `move` says follows the state).
int rskrcmp_step(RSKCON* con, const RSKSTATEMOVE* move, RSKPROGRECORD* record, int state);
// A loop that runs its states itself (counterparty scoring). When a step of `move` only moves
// the market state (no references, array factors or array outputs follow it, no mark while it
// runs), rskrcmp_loop_begin makes the instance the one running on this thread for the whole
// loop, keeps the one it replaces in `outer` and answers 1: the caller may then run the states
// with cmpfloop on the market slot, and rskrcmp_loop_end(outer) ends the loop. 0: the loop
// uses rskrcmp_step.
int rskrcmp_loop_begin(const RSKSTATEMOVE* move, cmp_instance** outer);
void rskrcmp_loop_end(cmp_instance* outer);  // puts back the instance rskrcmp_loop_begin replaced
// The same for a pricing block's states run by cmpfloop_rows on the record's instance: the record
// is marked for the loop as for each run when its program is per block. The record's references
// may follow the state: the caller gives the loop them as its follow cells (rskrcmp_rows_follow).
// 0: the loop uses rskrcmp_step. rskrcmp_rows_end ends it.
int rskrcmp_rows_begin(const RSKSTATEMOVE* move, RSKPROGRECORD* record, cmp_instance** outer);
void rskrcmp_rows_end(RSKPROGRECORD* record, cmp_instance* outer);
// The record's references that follow the market state as a loop's follow cells (none when
// `move` says they do not follow it).
void rskrcmp_rows_follow(const RSKSTATEMOVE* move, const RSKPROGRECORD* record, cmp_state_loop* loop);
// Points the record's references that follow the market state at its market vector (after a
// loop that ran its states itself).
void rskrcmp_follow_market(RSKPROGRECORD* record);
// The instance rskrcmp is running on this thread (null outside a run): the error hook reads the
// running action's number from it.
cmp_instance* rsk_running_instance();
// Switches one action's block (or all actions with action null) on or off in execution block
// e's run list; switching on what is on, or off what is off, changes nothing.
void rskmact(RSKCON* con, RSKACTION* action, int block, int on, int e);
// Whether the generated program has a run-list entry for the action's block (a block type),
// as rskmact checks before it switches one; and the opposite, for a generated program only:
// switching it on would leave nothing to run.
bool rskmact_entered(RSKCON* con, const RSKACTION* action, int block);
// True when switching the action on leaves it nothing to run.
bool rskmact_runs_nothing(RSKCON* con, const RSKACTION* action, int block);
// The phase letter the error hook names ('I', 'J', 'P', 'R', 'T', 'V').
void rskrcmp_state(RSKCON* con, char phase);
// Bytes used by the compiled program plus the compile pool's count; 0 without a handle.
size_t rskmcmp(RSKCON* con);
// Reserves one reference entry per execution block: index of the first, or -1.
int rskaref(RSKCMPCON* handle);
// Ends the program's PUT capture and submits generated host code (zsubmitz): its answer.
int zsubmit(const char* text, int length, void* context, int last, int reserved1, int reserved2);

// Symbols of the main program by name (numeric only): lookup_sym gives the data address of
// instance 0 (null: none); lookup_array the element's address (1-based) of "name[element]" or
// of a variable; 0 found, 1 not.
int lookup_sym(RSKCON* con, const char* name, int length, const char* member, double** out);
int lookup_array(RSKCON* con, const char* reference, int length, double** out);

// ---- Declaration hook and symbol look-up ------------------------------------------------------
// The compiler's declaration hook: declares an environment variable that method source uses.
int rskcmpd(void* user, cmp_session* session, const char* name, int length);
// Arrays and parameter matrices are declared to a compile as matrices of their dimension (one
// column), on each instance's own storage until a run binds them.
bool rsk_is_matrix_variable(const RSKVARIABLE* v);
cmp_symbol* rsk_declare_matrix(cmp_session* session, const RSKVARIABLE* v, const char* name, int length);
// Row of CASTS that the text equals (ignoring case), or -1.
int castsuffix(const char* text, int length);
// Position of the last `character` in text (length -1: NUL-ended), or -1.
int lastpos(const char* text, int length, char character);
// Declares (or only collects, see RSKCMPCON::collecting) a symbol for an engine variable entry:
// the program symbol, 1 while collecting, or null after 598/3405 ("Variable ... could not be declared
// to the methods compiler").
cmp_symbol* rsklsym(RSKSYMENTRY* entry, int symbol_kind, int first, int second, void* data, RSKCON* con,
                    int collect);
// An array named after the entry whose elements are numeric symbols named after the element
// variables, each bound to its variable's value: the array symbol or null.
cmp_symbol* link_qorarray(RSKSYMENTRY* entry, int count, RSKVARIABLE* const* elements, cmp_session* program);
// Instrument variables (members of "_INST_<type>") and reference variables: symbol or null.
cmp_symbol* rskpsym(RSKCON* con, RSKSYMENTRY* entry);  // instrument variable
cmp_symbol* rskrsym(RSKCON* con, RSKSYMENTRY* entry);  // reference variable
// Binds the instrument and reference structures of instance `block` to a record of values.
int rskrpdv(RSKCON* con, int block, double* values);
// Aligns a character slot: its offset in the value buffer after `used` bytes.
int rskcpdv(int storage_class, int length, int used);

// ---- Error hook ---------------------------------------------------------------------------------
// The compiler's error hook: during a run of an action, the journal line names the method, the
// line within it and the phase word; otherwise the compiler's message.
void cmpErrCallback(void* user, const char* message, int line, const char* method);
void rsk_set_error_sink(rsk_line_sink sink, void* user);  // sets the calling thread's sink (null: the log)
// Phase word of a phase letter: "input", "project", "pricing", "postprice", "RFT", "postvar" or
// "unknown".
const char* rsk_phase_word(char phase);

// ---- Method-program extension -------------------------------------------------------------------
// Creates the extension (pool null: a pool of its own) and, with program null, a session; links
// both. 0; 672/3000 no pool, 672/3001 no memory, 672/3002 no session, 672/3003 init error.
int rskcompi(cmp_session** program, RSKCON* con, qor_pool* pool, RSKCMPEXT** out);
// Frees the extension's own pool and unlinks it (the session stays with its owner).
void rskcompe(RSKCMPEXT* extension);
// 1 when the compile defines a method of that name (and it ended), else 0.
int rskcompm(cmp_session* program, const char* name, int length);

// ---- Methods in the catalog ---------------------------------------------------------------------
// Kind letter of the METHOD statement's KIND option 1..8 ('N' for any other value), and back.
char rsk_kind_letter(int option);
int rsk_kind_option(char letter);
// Block type of a name (a CMPMB_NAMES row, ignoring case), or -1.
int rsk_block_type(const char* name, int length);
// Creates or finds a method record of the extension: null without memory (672/1010).
RSKMETHODREC* create_method(RSKCMPEXT* extension, const char* name, int length);
RSKMETHODREC* find_method(RSKCMPEXT* extension, const char* name, int length);
// Writes a method of the compile to the catalog entry library.catalog.<name>: 0 or the code.
int write_method(cmp_session* program, const RSKMETHODREC* method, const char* catalog, int length);
// Reads a method's catalog entry into the compile: 0, or 1 after its message.
int load_method(RSKCMPEXT* extension, RSKMETHODREC* method);
// The list component of the host's function manager for stored methods (created once).
int get_fmcomp(RSKCMPEXT* extension);
// 1 when the host does not know the library reference, else 0 with two words of its record.
int get_version(const char* libref, int length, uint32_t out[2]);

// ---- Provided by the other compiler areas ---------------------------------------------------
// Installs the special functions in their order (598/3410 at the first refusal): 0 or 1.
int install_special_functions(RSKCMPCON* handle);
// Clears the program data vector bookkeeping of the run-compile record (when present).
void rskcmpf(RSKCON* con);
// Gives a symbol entry its slot in a program data vector collection (RSKPDV_*); the entry's
// symbol is then the vector's element when the collection declared one.
void rskmcmp_addvar(RSKCON* con, RSKSYMENTRY* entry, int collection);
