// Value cells: a constant value for a variable (an initial value or a value given in a
// statement), taken from the value free list; and setting a variable's storage to its start state.
#pragma once
#include "engine/tables/control_structure.h"
#include "engine/tables/value_cells_records.h"
#include "engine/tables/variable_record.h"

// A zeroed cell for the variable; 1 when no cell can be had (598/2797 "Out of memory" once).
int new_value(RSKCON* con, RSKVARIABLE* variable, RSKVALUECELL** out);
// A numeric value cell.
int rskvaln(RSKCON* con, RSKVALUECELL** out, RSKVARIABLE* variable, double number);
// A character value cell of at most 40 bytes; a longer text gives 598/97 (the text is too long), 1 and no cell.
int rskvalc(RSKCON* con, RSKVALUECELL** out, RSKVARIABLE* variable, const char* text, int length);
// Gives a cell back to the value free list.
void rskvalf(RSKCON* con, RSKVALUECELL* cell);
// Prints the value on the current print line and ends the line.
int rskvalp(const RSKVALUECELL* cell);
// Stores the cell's value into its variable's value storage.
int rskvalx(RSKCON* con, const RSKVALUECELL* cell);
// Sets the variable's value storage to its initial state by storage type.
int rskvali(RSKVARIABLE* variable);
