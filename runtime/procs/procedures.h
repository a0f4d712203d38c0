// Procedures built into the runtime: each runs a step itself and returns its end code.
#pragma once
#include <string>
#include "host/anchor.h"

namespace qor::runtime {

using builtin_procedure_fn = int (*)(qor_step* step);

// The built-in procedure of an upper-case name; null when the name is not one.
builtin_procedure_fn find_builtin_procedure(const char* name);
// The names of the built-in procedures, apart by commas.
std::string builtin_procedure_names();

// PROC OPTIONS: lists every host option and its value on the print file.
int proc_options(qor_step* step);

// PROC IMPORT: reads a CSV file with a header row into a data set.
int proc_import(qor_step* step);

// PROC EXPORT: writes a data set to a CSV file with a header row.
int proc_export(qor_step* step);

// PROC PRINT: lists a data set's observations on the print file.
int proc_print(qor_step* step);

// PROC SQL: CREATE TABLE and CREATE VIEW over the library's data sets and views.
int proc_sql(qor_step* step);

// PROC SORT: a stable sort by BY variables, in memory or by merging sorted runs in WORK.
int proc_sort(qor_step* step);

// PROC TRANSPOSE: observations become variables, per BY group, named by an ID variable.
int proc_transpose(qor_step* step);

// PROC DATASETS: deletes and copies the members of a library.
int proc_datasets(qor_step* step);

// PROC APPEND: adds the observations of DATA= to BASE= (created when missing).
int proc_append(qor_step* step);

// PROC LINPROG: solves a linear programme given in the sparse layout; status in _ORLP_.
int proc_linprog(qor_step* step);
// PROC EXTFUNCS: writes the definitions of external C functions as a catalog entry.
int proc_extfuncs(qor_step* step);
// PROC CUBE: builds a result cube file from generated tables, or deletes one.
int proc_cube(qor_step* step);

// PROC REGISTRY: lists, finds, registers, renames and deletes result-database registrations.
int proc_registry(qor_step* step);

}  // namespace qor::runtime
