// Environments of catalog storage: the environment records, their catalogs and lists, choosing
// an environment with its parents, the temporary environment, working copies and saving.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tables/catalog_records.h"
#include "host/catalog.h"
#include "host/lists.h"

struct RSKOPTREC;

// Output path text that means "none given".
inline constexpr std::string_view kDefaultOutpath = "_default_outpath_";
// The entry of an environment's catalog that lists the file switches a committed save left.
inline constexpr std::string_view kSaveIntentName = "SAVEINTENT";
inline constexpr std::string_view kSaveIntentType = "QORSAVE";
// Crash point of the catalog layer (tests): after each staged file a save switched into place.
inline constexpr const char* kCrashSwitching = "switching";
// Member type of environment-level lists.
inline constexpr std::string_view kEnvListType = "ZUDO12";

// --- Text helpers (environment_text.cpp) ----------------------------------------------------
std::string env_lower(std::string_view text);
std::string env_upper(std::string_view text);
// A character item of a list without its trailing blanks; empty when absent.
std::string env_text_item(const qor_list* list, std::string_view name);
// The directory of an assigned library reference: true, or false when it is not assigned.
bool library_directory(const char* libref, std::string* directory);

// --- Records (environment_records.cpp) -------------------------------------------------------
// Creates a record: directory, library reference (8), name, description (may be null), output
// path (null or "_default_outpath_": the default). 0 and the record in *out, 1 after 598/2797 ("Out
// of memory").
int rssenvi(RSKCON* con, const char* directory, int directory_length, const char* libref,
            const char* name, int name_length, const char* description, int description_length,
            const char* outpath, int outpath_length, RSKENV** out);
// The record registered under a two-level name "LIBREF.NAME" (any case); null when none.
RSKENV* rssenvs(RSKCON* con, const char* symbol, int length);
// Releases a record and the parents only it used; 1 while other environments use it.
int rssenvf(RSKCON* con, RSKENV* environment);
// Sets the output path of a record (598/3044 and the default for a path that cannot be one).
void set_environment_outpath(RSKCON* con, RSKENV* environment, const char* path, int length);
// Whether a path the user gave can be an environment's output path (no blank, no backslash, its
// parent directory exists); one that cannot is refused with 598/3044 and the default is used.
bool usable_environment_outpath(const char* path, int length);
// A list cell from the cell free list; null after 598/2797 ("Out of memory").
RSKENVCELL* take_environment_cell(RSKCON* con);
void give_environment_cell(RSKCON* con, RSKENVCELL* cell);
// 598/2797 ("Out of memory: ... bytes could not be allocated for the ...") with the byte count and
// label, once per control structure.
void report_no_memory(RSKCON* con, long bytes, const char* label);
// The directory of a record as messages show it (the neutral text under GENERIC).
std::string_view shown_directory(const RSKCON* con, const RSKENV* environment);
// The name of a record as a view.
inline std::string_view name_of(const RSKENV* environment) {
    return {environment->name.buffer, environment->name.name.length};
}
inline std::string_view directory_of(const RSKENV* environment) {
    return {environment->path.buffer, environment->path.name.length};
}
inline std::string_view libref_of(const RSKENV* environment) {
    std::string_view libref(environment->libref, 8);
    while (!libref.empty() && (libref.back() == ' ' || libref.back() == '\0')) libref.remove_suffix(1);
    return libref;
}
inline std::string_view outpath_of(const RSKENV* environment) {
    return {environment->outpath.buffer, environment->outpath.name.length};
}

// --- Options (environment_records.cpp) ----------------------------------------------------------
// The option record that statements change; null before start-up made one.
RSKOPTREC* current_options(RSKCON* con);
bool option_envcopy(RSKCON* con);
bool option_backsave(RSKCON* con);
bool option_autosave(RSKCON* con);

// --- Lists and catalog entries (environment_lists.cpp) ---------------------------------------------
// Makes sure the host list workspace exists (the step ends with 1008 when it cannot be made).
void ensure_list_workspace(RSKCON* con);
// A new list, or null after 598/113 ("No list could be made for ...").
qor_list* new_list(RSKCON* con);
// Reads the entry name.type of an environment's catalog into `list` (its description into
// *description when given): 0; QOR_C_NOT_FOUND when the catalog or entry is missing; another
// host code when the catalog or list cannot be read.
int read_entry_list(const RSKENV* environment, std::string_view name, std::string_view type,
                    qor_list* list, std::string* description);
// Writes `list` as entry name.type of an open catalog (joining its transaction when one is open).
int write_entry_list(qor_catalog* catalog, std::string_view name, std::string_view type,
                     const qor_list* list, std::string_view description);
// Writes / reads an environment-level list (member type ZUDO12); see the slot comments.
int rsseops(RSKCON* con, RSKENV* environment, const char* list_name, qor_list* list);
int rsseopg(RSKCON* con, RSKENV* environment, const char* list_name, qor_list** out);
// Reads an environment's INHERIT entry: parents (detached sublist or null), OUTPATH (when
// outpath is given; *has_outpath says whether the item was there), security items and the
// entry's description. 0; QOR_C_NOT_FOUND without a catalog; another code when unreadable.
int get_inherit(RSKCON* con, RSKENV* environment, qor_list** parents, std::string* outpath,
                bool* has_outpath, std::string* description);
// Writes the INHERIT entry of `content` (its parents list, output path text, security and
// description) into `catalog`, which is open for update. 598/3060 ("The list ... of environment ...
// could not be written") on failure.
int save_inherit(RSKCON* con, qor_catalog* catalog, const RSKENV* content, const qor_list* parents,
                 const char* outpath, int outpath_length);
// The same, opening the catalog of `target` for the write.
int save_inherit_to(RSKCON* con, const RSKENV* target, const RSKENV* content, const qor_list* parents,
                    const char* outpath, int outpath_length);
// Reads / writes the security items of a list (the SECURITIES sublist).
void read_security_items(RSKCON* con, RSKSEC* security, const qor_list* list);
int write_security_items(RSKCON* con, const RSKSEC* security, qor_list* list);
// The sample mark (SAMPLE entry): -1 asks, 0 and 1 set; see the slot comment.
int rssensm(RSKCON* con, const char* name, int name_length, const char* directory, int directory_length,
            qor_catalog* catalog, int value);

// --- Opening, creating, deleting (environment_open.cpp) --------------------------------------------
// Opens an existing environment: parent mode 0 keep, 1 merge, 2 replace. 0 or 1.
int rssenvo(RSKCON* con, const char* name, int name_length, const char* description, int description_length,
            qor_list* parents, int parent_mode, const char* outpath, int outpath_length);
// Creates an environment. 0 or 1.
int rssenvn(RSKCON* con, const char* name, int name_length, const char* description, int description_length,
            qor_list* parents, const char* outpath, int outpath_length);
// A record for an environment only read (read 1) or written (read 0), not made current.
int rssenvu(RSKCON* con, const char* name, int name_length, int read, RSKENV** out);
// Deletes an environment's catalog, data set and index (and output path): the largest code.
int rssenvz(RSKCON* con, const char* directory, int directory_length, const char* name, int name_length,
            const char* outpath, int outpath_length, int report, int with_outpath);
// 1 when the current (0) or held (1) environment changed on disk.
int rssench(RSKCON* con, int which);
// Deletes the environment that DELETE ENVIRONMENT= names. 0, or 1 after reporting why it was not
// deleted (not found, in use, no right, a file that could not be removed); -1 when it cannot be read.
int rssenvc(RSKCON* con, const char* name, int name_length);
// Resolves an environment name for reading: 0 with the library (8) and the catalog name.
int resolve_environment(RSKCON* con, const char* name, int name_length, char* libref, std::string* member,
                        int report);
// Records the catalog's change stamp in the record (read once); outside WORK a stamp guard of the
// runtime then carries it along with this step's own writes (host/catalog_guards.h).
void record_catalog_state(RSKENV* environment);
// Ends the record's stamp guard (the record goes, or no longer stands for its catalog).
void forget_catalog_state(RSKENV* environment);
// Whether the record's stamp is followed by a guard: recorded, and not a catalog in WORK (a
// working copy or the temporary environment, which only this process writes).
bool followed_in_place(const RSKENV* environment);
// The change stamp of an environment's catalog: 0 and the stamp, else a host code.
int catalog_stamp_of(const RSKENV* environment, int64_t* stamp);
// After this process wrote one transaction into an environment that it changes in place (not a
// working copy in WORK): the recorded stamp follows the write when nobody else wrote since the
// record's stamp was read (its guard followed every write). Otherwise the record stays behind, so
// that the next save sees the other writer and is refused (598/3075) rather than replacing its
// work. Reads nothing.
void note_own_write(RSKENV* environment);
// Before this process writes into an environment that it changes in place (not a working copy in
// WORK): 1 after 598/3087 when an earlier write found that another process (or step) wrote the
// environment since this one opened it (or last saved it), and nothing may be written; else 0.
// From the first call on, every write of this step into the catalog checks the stamp inside its
// own transaction and fails (QOR_C_CHANGED) when another writer came in between; ask again after
// a failed write to report it. Reads nothing: the stamp is read once per step, by the open.
// A step's definitions so never land beside another process's save that its own save at the end
// would then be refused, which would leave half of the step stored.
int rss_in_place_check(RSKENV* environment);
// 1 when a transaction of another process moved the environment's catalog stamp since the one
// the record knows (moves by this process's own transactions carry the record along); 2 when
// memory ran out before that could be told; else 0.
// Reads the stamp (a save asks this once, under its lock).
int rss_stamp_moved_by_others(RSKENV* environment);

// --- Inheritance (environment_chain.cpp) -------------------------------------------------------------
// Attaches the names of `parents` as parents of `environment` (598/3050 for each one skipped).
int add_inherit(RSKCON* con, RSKENV* environment, const qor_list* parents);
// Flattens the chain of the current environment into the inheritance list (598/3056 on a repeat).
int build_inherit_list(RSKCON* con);
// Empties the flattened list.
void clear_inherit_list(RSKCON* con);
// 1 when `environment` is in the flattened list or `name` is among the stored parents.
int is_env_inherited(RSKCON* con, const RSKENV* environment, const char* name, int name_length);
// Further parents of the current environment.
int rssenvv(RSKCON* con, qor_list* names);

// --- Choosing (environment_choice.cpp) ----------------------------------------------------------------
// Chooses (opens or creates) an environment: 0; 1 when it could not be chosen (after 598/3055);
// 2 when it was chosen but a counterparty or mitigation model it stores could not be read (the
// environment goes on without it; 598/3095 names the entry), or when the AUTOSAVE save of the
// environment in use before it was refused or failed (its messages say why).
int rssenvl(RSKCON* con, const char* name, int name_length, const char* description, int description_length,
            const char* set_names, int set_length, const char* add_names, int add_length, uint32_t parent_list,
            int create, const char* outpath, int outpath_length);
int rssenvy(RSKCON* con, const char* name, int name_length);
int rssenvt(RSKCON* con);
// Rebuilds the current environment with a new description, output path and parents (each null:
// as stored) and stores them in its INHERIT entry.
int rssenve(RSKCON* con, const char* description, int description_length, const char* outpath, int outpath_length,
            qor_list* parents);
// Clears the in-memory environment (the step ends with 1012 when no new pool can be made).
int clear_symbols(RSKCON* con);

// --- Listing (environment_listing.cpp) ------------------------------------------------------------------
int rssenvp(RSKCON* con, int with_security);
int rssenlt(RSKCON* con);
int rssenla(RSKCON* con);
// Prints 598/3066 (the environment and its directory) and 598/3067 (its description) for one environment.
void print_environment_lines(RSKCON* con, const RSKENV* environment);

// --- Working copies and saving (environment_save.cpp, environment_copy.cpp) -----------------------------
// The OUTPATH item a save-as writes into the target's INHERIT entry (removed when none).
struct SaveInheritFix {
    bool has_outpath = false;
    std::string outpath;
};
// Rewrites the OUTPATH item of the INHERIT entry of an open catalog (inside its transaction).
int fix_outpath(RSKCON* con, qor_catalog* catalog, const RSKENV* environment, const SaveInheritFix* fix);
// Copies `source` over `destination` atomically (files staged, catalog replaced with an intent
// entry, files switched); `second` lends files the source lacks. *committed says whether the
// catalog commit was made (a later failure then needs the backup). 0 or 1 after 598/3222 ("Saving
// the ... of environment ... failed").
int copy_environment_files(RSKCON* con, RSKENV* destination, RSKENV* source, RSKENV* second,
                           const SaveInheritFix* fix, int* committed);
// Copies an environment into <name>._backupdir_ beside it (never moving it). 0 or 1 (598/3220: "The
// backup directory ... could not be made").
int backup_environment(RSKCON* con, const RSKENV* environment);
// Puts the backup back over the environment. 0 or 1.
int restore_from_backup(RSKCON* con, const RSKENV* environment);
// Whether a save may write the environment's catalog: 0 it may; 1 the library or catalog cannot
// be written; 2 it could not be told for want of memory (the host service said so).
int catalog_write_state(const RSKENV* environment);
// Whether a save may write the environment's catalog (catalog_write_state 0).
bool is_catalog_writable(const RSKENV* environment);
// Finishes an interrupted save; the caller holds the environment's save lock.
int settle_environment(RSKCON* con, const RSKENV* environment);
// Makes the working copy of the held environment current (copying its catalog when `copy`).
int make_working_copy(RSKCON* con, RSKENV* held, int copy);
// Copies the residual data set of every model of catalog from_libref.from_catalog to the
// name the same model has in to_libref.to_catalog (environment_copy.cpp). 0, or 1 when one
// could not be copied.
int copy_model_residuals(std::string_view from_libref, std::string_view from_catalog, std::string_view to_libref,
                         std::string_view to_catalog);
int rssenva(RSKCON* con);
int rssensa(RSKCON* con, const char* name, int name_length, const char* outpath, int outpath_length);
int rsswebr(RSKCON* con, const char* name, int name_length, const char* outpath, int outpath_length);
int rssenvx(RSKCON* con);
// Finishes a save that a killed process left (roll forward with an intent entry, else back);
// 0 also when there was nothing to finish; 2 when the save lock could not be had (logged), 1 when
// what was left could not all be settled.
int finish_interrupted_save(RSKCON* con, const RSKENV* environment);

// --- IMPORT from another environment (environment_import.cpp) ------------------------------
// Slot 40: opens the named environment (found as ENVIRONMENT OPEN finds it) as the source of
// the imports that follow. 0, or 1 after its message.
int rssimp0(RSKCON* con, const char* name, int name_length);
// Slot 44: the object of that kind and name, or every object of the kind when no name is
// given, read from the source, defined here and stored here (an object of the same name is
// replaced). 0, or 1 when one failed (each with its message).
int rssimpo(RSKCON* con, int32_t kind, const char* name, int name_length);
// Slot 43: the source's model of that name (kind MODPARMS or MODSPEC), or every model of the
// source when no name is given: all its entries and its residual data set copied here (a model
// of the same name is replaced whole). 0, or 1 when one failed (each with its message).
int rssimpm(RSKCON* con, int32_t kind, const char* name, int name_length);
// Slot 46: the source's variable of that name, or all of its variables, defined here; they are
// stored with the environment's variables. 0 or 1.
int rssimpv(RSKCON* con, const char* name, int name_length);
// Slot 47: closes the source. 0.
int rssimpx(RSKCON* con);
// CONVERT (environment_convert.cpp): a new environment `to` made from the environment `from` of
// the older release. 0; 1 when a record cannot be made or an entry failed (after its message);
// -1 after 598/3858 when `from` is not of the older release (nothing written).
int rssimpc(RSKCON* con, const char* from, int from_length, const char* to, int to_length);
// The files of a portfolio-file record of the older release (its list `definition`) rewritten in
// the current layout into the output path of `target`; the list then names the new members (the
// record's name, and the information member converted_info_member gives). 0 or 1; a failed
// member is never left behind (portfolio_file_convert.cpp).
int convert_portfolio_files(const RSKENV* source, const RSKENV* target, qor_list_id definition);
// The results directory of an output record (its list `definition`) copied into the output
// path of `target`, the list then naming the copy. 0, or 1 when a file could not be copied
// (598/3854; the others are still copied) (output_directory_copy.cpp).
int copy_output_directory(const RSKENV* source, const RSKENV* target, qor_list_id definition);
// The result set of the directory `from` (its members, not its hidden files nor a writer's
// staging files) copied into the existing directory `to`, replacing, as one run's set: a reader
// of `from` (named `what` in its messages) that finishes an interrupted switch first and copies
// again a set switched meanwhile (qor_results_copy). 0, or 1 when the set cannot be read whole or
// a file could not be copied (the others are still copied); `failed` gets the paths that failed.
int copy_output_files(const std::string& from, const std::string& to, const std::string& what,
                      std::vector<std::string>* failed);
// The record's name cut to 28 characters, followed by "Info".
std::string converted_info_member(std::string_view record_name);

// --- Counterparty and mitigation containers (environment_containers.cpp) --------------------
// Loads the containers that the chosen environment's chain stores, ancestors first; an
// environment without one is passed over quietly, a damaged one is reported by its reader and
// the environment goes on without it. 0, or 1 when a stored container could not be loaded.
int rss_load_containers(RSKCON* con);
// Stores the containers in memory in `into`, the environment a save writes from, so that every
// save (SAVE, SAVEAS=, AUTOSAVE, the save before another environment is chosen) keeps them.
// 0, or 1 when one could not be stored (670/1090 names it).
int rss_store_containers(RSKCON* con, RSKENV* into);
// Whether rss_store_containers would write anything into `into`.
bool rss_containers_to_store(RSKCON* con, RSKENV* into);
