// Engine options: the option record of fixed layout, the options block of the control
// structure (defaults, current record, standard percentiles), and get, set, copy and print.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/engine_options_records.h"

// Fills the default record, copies it into the current record and writes the percentiles. 0.
int default_options(RSKCON* con);
// Copies an option record; the names of the copy point at its own buffers.
void copy_options(RSKOPTREC* to, const RSKOPTREC* from);

// Reads one option: integers and flags are the result and go to *int_out; doubles go to
// *value_out; texts give their name record in *text_out. 0 for a code without a field.
int rskoptg(RSKCON* con, int code, const RSKOPTREC* record, int* int_out, double* value_out,
            const RSKNAMEREC** text_out);
// Sets one option by its rule (bounds, flags, directories, formats). A negative text length
// means NUL-terminated. 0 when set; 1 when the value was refused or the code is unknown.
int rskopts(RSKCON* con, int code, RSKOPTREC* record, int int_value, double value, const char* text,
            int length);
// Prints the options of a group: 0 system, 1 analysis, 2 output, 3 all. 0.
int rskoptp(RSKCON* con, const RSKOPTREC* record, int group);
int print_option(RSKCON* con, const RSKOPTREC* record, const RSKOPTROW* row);
// Parses a format text into a format field; 598/message when it is not a valid format. 0 | 1.
int rskfmt(RSKCON* con, RSKFMTFIELD* field, const char* text, int length, int message);
// The storage kind of an option code, or 0 when the record has no field for it.
int rskoptkind(int code);
