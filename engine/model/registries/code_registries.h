// The code registries: fixed vocabularies that pair a numeric code with a keyword and a
// description, their row layouts, their builder, and the look-ups in both directions.
#pragma once
#include <cstdint>
#include "engine/tables/code_registry_rows.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/settings_records.h"

// Row layouts (code, role and generator rows are in code_registry_rows.h). Text fields are
// blank-padded and followed by their significant length.
enum : uint32_t { RSKSTYPE_POINTER = 0x20 };   // storage type: pointer to a value of that code

struct RSKSTYPEROW {
    uint32_t code;
    uint32_t flags;                  // RSKSTYPE_POINTER
    char name[12];
    uint16_t name_length;
    char description[40];
    uint16_t description_length;
};

struct RSKDTYPEROW {
    int32_t code;
    char name[12];
    uint16_t name_length;
    char description[40];
    uint16_t description_length;
    uint16_t min_length;
    uint16_t max_length;
    uint16_t default_length;
    char default_format[18];
    char family[8];                  // "NUMERIC", "CHAR", "DATE" or blank
    char host_type;                  // 'N', 'C' or blank
};

static_assert(static_cast<int>(RSKREG_OPT_ANALYSIS) == static_cast<int>(RSKREG_OPTION_ANALYSIS) &&
                  static_cast<int>(RSKREG_OPT_OUTPUT) == static_cast<int>(RSKREG_OPTION_OUTPUT) &&
                  static_cast<int>(RSKREG_OPT_SYSTEM) == static_cast<int>(RSKREG_OPTION_SYSTEM),
              "catalog storage finds the option sets at these registry numbers");

// Data-type classes (the data-type tables are addressed by class, not by variable kind).
enum : int { RSKDTCLASS_ALL = 1234 };

// A storage-type pair.
struct RSKSTYPE {
    uint32_t code;
    uint32_t flags;
};

// Builds the 35 registries from the general pool; 0, or 1 when memory ran out (598/2797; the
// registries are then empty and every look-up answers its default).
int get_codes(RSKCON* con);

// Rows of one registry: core rows, or every row of a table written in two steps.
int rskreg_core(const RSKCON* con, int registry);  // number of core rows
int rskreg_all(const RSKCON* con, int registry);  // number of rows, both steps' rows

// Text to code: the first row whose name (or description) has exactly this length and equals
// the text ignoring case; else the registry's default.
int rskcdvk(RSKCON* con, const char* text, int length);  // variable kind from its name
int rskcddk(RSKCON* con, const char* text, int length);  // variable kind from its description
int rskcddt(RSKCON* con, int dtclass, const char* text, int length);  // data type of a class (or any) from its name
int rskcddd(RSKCON* con, int dtclass, const char* text, int length);  // data type of a class (or any), by description
int rskcdva(RSKCON* con, int kind, const char* text, int length);  // role of a variable kind from its name
int rskcdda(RSKCON* con, int kind, const char* text, int length);  // role of a variable kind from its description
int rskcdac(RSKCON* con, const char* text, int length);  // action from its name
int rskcdad(RSKCON* con, const char* text, int length);  // action from its description
int rskcdek(RSKCON* con, const char* text, int length);  // entry kind (BUILTIN, C, QOR, ...) from its name
int rskcded(RSKCON* con, const char* text, int length);  // entry kind from its description
int rskcdts(RSKCON* con, const char* text, int length);  // statistic type from its name
int rskcdds(RSKCON* con, const char* text, int length);  // statistic type from its description
int rskcdoc(RSKCON* con, const char* text, int length);  // option from its name (else 9)
int rskcdtu(RSKCON* con, const char* text, int length);  // time unit from its description
int rskcdat(RSKCON* con, const char* text, int length);  // analysis type from its description
int rskcdtp(RSKCON* con, const char* text, int length);  // perturbation type from its description
int rskcdpd(RSKCON* con, const char* text, int length);  // instrument data set format from its description
int rskcdmd(RSKCON* con, const char* text, int length);  // market data set type from its description
int rskcdrg(RSKCON* con, const char* text, int length);  // random generator from its description
int rskcdem(RSKCON* con, const char* text, int length);  // error model from its description
int rskcdsu(RSKCON* con, const char* text, int length);  // submitted program type from its description

// Code to text: *text points at the row's text (or "*unknown*"); the result is its length.
int rskcsdt(RSKCON* con, int code, const char** text);  // description of a data type (output types not searched)
int rskcndt(RSKCON* con, int code, const char** text);  // name of a data type
int rskcsst(RSKCON* con, const RSKSTYPE* pair, const char** text);  // text of a storage-type pair
int rskcsvk(RSKCON* con, int code, const char** text);  // description of a variable kind
int rskcnvk(RSKCON* con, int code, const char** text);  // name of a variable kind
int rskcsva(RSKCON* con, int code, const char** text);  // description of a role (output roles not searched)
int rskcnva(RSKCON* con, int code, const char** text);  // name of a role
int rskcsac(RSKCON* con, int code, const char** text);  // description of an action
int rskcnac(RSKCON* con, int code, const char** text);  // name of an action
int rskcsek(RSKCON* con, int code, const char** text);  // description of an entry kind
int rskcssu(RSKCON* con, int code, const char** text);  // description of a submitted program type
int rskcstu(RSKCON* con, int code, const char** text);  // description of a time unit
int rskcspd(RSKCON* con, int code, const char** text);  // description of an instrument data set format
int rskcsmd(RSKCON* con, int code, const char** text);  // description of a market data set type
int rskcsat(RSKCON* con, int code, const char** text);  // description of an analysis type
int rskcspt(RSKCON* con, int code, const char** text);  // description of a perturbation type
int rskcsts(RSKCON* con, int code, const char** text);  // description of a statistic type
int rskcnts(RSKCON* con, int code, const char** text);  // name of a statistic type
int rskcsrg(RSKCON* con, int code, const char** text);  // description of a random generator
int rskcsem(RSKCON* con, int code, const char** text);  // description of an error model
int rskcsoc(RSKCON* con, int code, const char** text);  // description of an option

// The first role row of that code among the system, instrument, counterparty, mitigation,
// risk-factor and reference roles; null when there is none.
const RSKROLEROW* rskrole(RSKCON* con, int code);
// The data-type row of a code (system, instrument, counterparty, mitigation, risk-factor,
// reference, project, state, then output types: every row of a code carries the same lengths), or null.
const RSKDTYPEROW* rskdtrow(const RSKCON* con, int code);
// The option row of a code (analysis, output, then system options), or null.
const RSKOPTROW* rskoptrow(const RSKCON* con, int code);

// Storage types of data types: the pair of a data type, its size and the alignment of a field.
// These numbers lay out instrument value records that are stored in utility files: a pointer
// counts 4 bytes and nothing aligns beyond 4, whatever the machine.
int rskcdst(RSKCON* con, int dtype, RSKSTYPE* pair);  // storage-type pair of a data type
int rsksize(RSKCON* con, RSKSTYPE pair);  // bytes of a field of that storage type
int rskalgn(RSKCON* con, int offset, RSKSTYPE pair);  // offset rounded up to the field's alignment

// Printing of the data-type and role tables to the print file.
int rskcdpt(RSKCON* con);  // lists the data types of each variable kind
int rskcdpr(RSKCON* con);  // lists the roles of each variable kind
