// Output objects: the named directory a project run writes its results into, assigned as the
// library RESLIB1 for the run, with the list of result files it holds and the archive of a run.
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/output_object_records.h"
#include "engine/tables/output_records.h"

// ---- Entry-table routines (slots 161 to 166) ----

// The output object (catalog object of kind 39) of that name, or null.
RSKCATOBJ* rskout(RSKCON* con, const RSKNAMEREC* name);
// Defines or redefines an output object under the parent directory `path` (null or empty: the
// environment's directory) and makes (RSKOUTD_CREATE) or verifies (RSKOUTD_VERIFY) its
// directory; RSKOUTD_LOAD verifies without failing, for objects read back from the catalog. An
// empty name means "risk_results"; blanks and '/' become '_' (note 598/1402); "." and ".." are
// refused. `existing` is the catalog object when the caller has it; `description` goes to the
// catalog with a new object. *out gets the object or null. 0, or 1 after a message.
int rskoutd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, const RSKNAMEREC* description,
            const RSKNAMEREC* path, int create, RSKCATOBJ* existing);
// Gives the object's file entries and the object back to their free lists. 0.
int rskoutf(RSKCON* con, RSKOUTOBJ* object);
// Prints the object (lines 598/2191 to 2198: name and run time, destination path, directory, session,
// the result files, project and run name). 0.
int rskoutp(RSKCON* con, RSKOUTOBJ* object);
// Finds the object's existing directory without making it: under `path` when given, else under
// the environment's directory (then the held environment's). 0 found, 1 not (path length 0).
int rskoutv(RSKCON* con, RSKOUTOBJ* object, RSKENV* environment, const RSKNAMEREC* path);
// Removes the object's stored results (its own directory only) and the object. 0 or 1.
int rskoutx(RSKCON* con, const RSKNAMEREC* name);

// ---- The cubes of the last run (output_cubes.cpp) ----

// Adds a copy of the cube record; the array is made for `expected` cubes on the first one. 0, or 1
// after 598/2797 ("cube output information"): the cube is not recorded.
int rskout_add_cube(RSKCON* con, RSKOUTOBJ* object, const RSKOUTCUBE* cube, int expected);
// Gives the cube records back: the object lists no cube.
void rskout_drop_cubes(RSKCON* con, RSKOUTOBJ* object);

// ---- Run-time operations ----

// Opens the object for a run: with `open`, assigns its directory a libref and sets RESLIB1, and
// empties the file list; note 598/1400 (where the data sets of each role are written); copies
// project name, run name and run time. 0 or 1.
int rskouto(RSKCON* con, RSKOUTOBJ* object, int32_t role, int stored, int open);
// Closes the run's result data sets in the fixed order of kinds, appending them to the archive
// when the run names one; clears the run's result records. The largest code.
int rskoutc(RSKCON* con, RSKOUTOBJ* object);
// A run's results, whole or none (output_result_set.cpp). Staging, before the run writes its first
// member into the object's directory, holds the directory against other runs (a run that holds it
// is waited for up to the catalog busy timeout, then named: 598/4774) and lets the run write into
// a staging directory; what an interrupted run left there is settled first (4775, 4776). 0, or 1
// after 4774 or 4777 (the staging directory cannot be made).
int rskout_stage(RSKCON* con, RSKOUTOBJ* object, const char* project, int project_length);
// Keeps the staged results: the run's new, replaced and removed members switched into place as
// one step, and the directory released. 0; 1 after 4779 (nothing switched: the earlier results
// stand); 2 after 4778 (switched in part: the next run of the directory finishes it).
int rskout_keep(RSKCON* con, RSKOUTOBJ* object, const char* project, int project_length);
// Takes back what the run staged: the directory keeps the earlier results as they were and is
// released; the object's file list is emptied. 0, or 1 when the staging directory could not be
// removed (the next run of the directory removes it).
int rskout_take_back(RSKCON* con, RSKOUTOBJ* object);
// A part of a divided run (a, A, p, P in `parts`) records beside the members it staged how its run
// ended (`failed`: results are missing) and the digest of every member it wrote
// (engine/files/part_record.h), so that a run combining the parts reads only its members. 0, or 1
// after an error (the run then keeps nothing).
int rskout_part_record(RSKCON* con, RSKOUTOBJ* object, const int32_t parts[4], bool failed);
// Whether the object's directory held results when the run began to stage it.
bool rskout_had_results(const RSKOUTOBJ* object);
// Closes one result data set: one without rows is deleted (MODCOV stays); a closed one is
// appended to the open archive. 0, or the host's close code.
int rskputc(RSKCON* con, RSKRESDS* result);

// Adds a file entry to the object's list; null after 598/2797 ("Out of memory").
RSKOUTFILE* rskout_add_file(RSKCON* con, RSKOUTOBJ* object, int32_t file_kind, int32_t result_kind,
                            const char* member, int member_length, const char* path, int path_length);
// Unlinks a file entry from the object's list and gives it back (tail and count kept right).
void rskout_remove_file(RSKCON* con, RSKOUTOBJ* object, RSKOUTFILE* file);

// ---- Archive of a run (the run block's archive record) ----

// Opens the archive in `path`: makes the path full and the directory when missing, assigns a
// libref and takes the member name from SYSJOBID. 0, or 1 after 598/1421, 1422 or 1423 (the archive
// directory does not exist, cannot be created, or no library can be assigned to it).
int rskarco(RSKCON* con, const char* path, int path_length, double run_time);
// Appends the member `member` of the object's library to the archive member. 0 or the code of
// the submission.
int rskarca(RSKCON* con, const RSKOUTOBJ* object, const char* member, int member_length);
// Closes the archive. 0.
int rskarcc(RSKCON* con);
