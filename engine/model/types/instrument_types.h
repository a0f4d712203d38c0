// Instrument types: what an instrument of a type carries (its variables, defaults, base type)
// and how it is valued (input and pricing actions), resolved against the environment's variables.
#pragma once
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "engine/tables/compiled_library_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/variable_record.h"

// The type of that name, or null (also, after 598/3804, when the user may not read it).
RSKINSTTYPE* rskcls(RSKCON* con, const char* name, int length);
// Defines or redefines a type; *out receives it. 0 or 1.
int rskclsd(RSKCON* con, RSKINSTTYPE** out, const char* name, int name_length, const char* base,
            int base_length, const char* description, int description_length, int cash_flows,
            int quadratic, RSKENV* environment);
// Appends a declared variable name. 0 or 1.
int rskclsv(RSKCON* con, RSKINSTTYPE* type, const char* name, int length);
// Appends a default value: value_type 1 numeric, 2 character. 0 or 1.
int rskdflt(RSKCON* con, RSKINSTTYPE* type, const char* name, int name_length, double number,
            const char* text, int text_length, int value_type);
// Sets an action slot (2 INPUT, 3 PRICE, 4) and checks it without messages. 0 or 1.
int rskactd(RSKCON* con, RSKINSTTYPE* type, int code, const char* method, int length);
// Checks one action against the environment's methods; report asks for the missing-method note.
int check_action(RSKCON* con, RSKINSTTYPE* type, RSKACTION* action, int report);
// Initialises one type: resolves its variables with the base chain, defaults and actions.
int rskclsi(RSKCON* con, RSKINSTTYPE* type);
// Initialises every type in definition order: the largest code.
int rskclbi(RSKCON* con);
// Clears a type; partial clears only what initialisation builds.
int rskclsc(RSKCON* con, RSKINSTTYPE* type, int partial);
// Removes a type from the environment and gives its record back. 0.
int rskclsf(RSKCON* con, RSKINSTTYPE* type);
// Prints one type. 0.
int rskclsp(RSKCON* con, RSKINSTTYPE* type);
// Prints every type the user may read (with their rights when security is asked). 0.
int rskclbp(RSKCON* con, int security);
// Not provided: an internal-error line. 0.
int rskclbf(RSKCON* con);
// Reads types from a catalog data set and stores them; writes all types to one. 0 or 1.
int rskclsr(RSKCON* con, const char* libref, const char* member, const char* dsname);
// Writes every type to the catalog data set.
int rskclsw(RSKCON* con, const char* libref, const char* member, const char* dsname);
