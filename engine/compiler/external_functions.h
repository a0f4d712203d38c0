// External C functions: definitions read from the function libraries' catalogs (entries of type
// EFNC), the shared modules they name, the generated C unit (bodies given as C source, one
// wrapper per function, structure offsets), binding, and their installation in compile sessions.
#pragma once
#include <cstdint>
#include <string>

#include "engine/tables/external_function_records.h"
#include "host/pool.h"

struct RSKCON;
struct cmp_session;
struct qor_list;

// The wrapper every function gets: args[i] points at argument i as the body prepared it (a
// double for numbers and written-back scalars, a contiguous double buffer for arrays and
// structures, an efn_open_array for an integer array of open extent, a NUL-terminated text for
// char*); *result receives the result. A function giving a text (char *) stores its address
// through args[argument count] (a const char**; the body copies it before anything else runs)
// and one giving a char stores the character's code in *result. 0 called; 1 not called (an
// argument without a C value: the result is missing).
using efn_wrapper_fn = int (*)(void** args, double* result);
// An integer array whose extent the prototype leaves open (`int v[]`): the method's numbers,
// their count, and room for as many C integers (8 bytes each, whatever their type). The
// generated unit declares the same structure.
struct efn_open_array {
    double* values;
    long count;
    void* integers;
};
// The longest text a function's char * result gives a method; the rest is cut.
constexpr int kExternalTextResult = 256;

// Library handle: created on first use, every library recorded, every definition read (a
// catalog once), the generated C unit built. The handle keeps its records in a pool of its own
// (`pool` is not used). 0, 1016 (out of memory), or 1 when the generated C unit cannot be built.
int efnclib(const char* const* names, int count, qor_pool* pool, EFNHANDLE** handle);
// Ends the definitions and frees the handle (*handle cleared).
void efnclbf(EFNHANDLE** handle);
// Reads the definitions of every library recorded: 0, 1016, or the first failure of read_efnlist.
int efninit(EFNCONTROL* control, const EFNLIBREC* libraries);
// One definition entry: 0 or 1016.
int read_efnlist(const qor_list* parent, EFNCONTROL* control, const qor_list* definition);
int get_funcs(EFNCONTROL* control, const qor_list* functions, void** modules, int module_count, int stdcall,
              int has_version, const qor_list* definition);
int get_strc(EFNCONTROL* control, const qor_list* structures);
int get_enum(EFNCONTROL* control, const qor_list* enumerations);
int get_defines(EFNCONTROL* control, const qor_list* defines);
// Loads a module by name (path first, then base name, then lib<name>.so): the handle or null.
void* efn_loadModule(const char* name, void* journal);
// Binds a function to its entry in the loaded modules: 0 bound, 1 not.
int efnload(EFNFUNC* function);
// Structure offsets: the unit's efn_stroffset, or null after the message (673/488).
using efn_stroffset_fn = void (*)(int number, long* size, long* offsets);
// The generated unit holds every structure of the definitions: case i of efn_stroffset is the
// i-th structure (from 1), its size and the offset of each member.
efn_stroffset_fn efnstrf(EFNCONTROL* control, const EFNSTRUCT* structure);
// The offsets of one structure described by its members only (no stored text): a unit of its own
// holding "struct name { type elem0; ... };" and an efn_stroffset whose every case gives that
// structure, compiled as unit "EFNC". A later call releases the unit of the one before (the
// function it gave is then gone). codes[i] and modifiers[i] type member i (EFN_DOUBLE, EFN_INT,
// ... with EFN_UNSIGNED). The function, or null after 673/500 (no session), 673/489 (no C
// compiler), 673/483 (the unit does not compile) or 673/488 (no offset function).
efn_stroffset_fn efn_extrcstrf(EFNCONTROL* control, const char* name, int count, const int* codes, const int* modifiers);
// Memory for generated code, from the control's pool.
extern "C" char* efnqkAlloc(char* pool, uint64_t length);
extern "C" int32_t efnqkRelease(char* pool, char* block);
// Releases every loaded module and the generated unit.
void efnterm(EFNCONTROL* control);

// The generated unit: every function's C source and wrapper, compiled and loaded; wrappers and
// source-defined entries found. 0, or 1 after 673/483 or 673/489.
int efn_build_unit(EFNCONTROL* control);
// The C text of the unit (tests read it).
int efn_unit_text(const EFNCONTROL* control, std::string* text);
// Whether the C source of the run's functions defines a function of that name (its name, its
// parameter list, then a body).
bool efn_defined_in_source(const EFNCONTROL* control, const char* name);

// The environment's external functions: the definitions of its function libraries (each
// environment's catalog and WORK.MODELS), read once and kept in the environment until the run
// ends them. 0, or non-zero after the message ("Error loading external libraries.").
int rsk_external_functions(RSKCON* con, EFNHANDLE** handle);
// Ends them (run end).
void rsk_external_functions_end(RSKCON* con);
// Installs every external function whose name is not the compiler's own in a compile session:
// bound ones call their wrapper, unbound ones refuse the statement naming them. 0 or 1.
int install_external_functions(RSKCON* con, cmp_session* session);
