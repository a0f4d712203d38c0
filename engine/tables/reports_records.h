// Reports and web reports of the environment (engine/model/reports/reports.h holds their routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/catalog_records.h"

struct RSKREPORT {
    RSKREPORT* next;                 // free-list link
    RSKOBJNAME name;
    RSKPATHNAME path;                // the source file
    RSKOBJNAME type;
    RSKOBJNAME sample_output;
    // Catalog storage's report index: the code of the report's type text (0 when none).
    int32_t type_code;
};

// Web report kinds.
enum : int32_t { RSKWEB_SIMDENS = 0, RSKWEB_PLCURVE = 1, RSKWEB_PLSURFACE = 2, RSKWEB_KIND_COUNT = 3 };

struct RSKWEBREP {
    RSKWEBREP* next;                 // free-list link
    RSKOBJNAME name;
    RSKOBJNAME category;
    uint8_t bookmark;                // store a bookmark when run
    RSKNAMEREC description;          // these texts and the addressees live in `texts`, owned by
    RSKNAMEREC web_host;             // the record: the caller's strings are copied
    RSKNAMEREC code_base;
    int32_t kind;                    // RSKWEB_*
    int32_t addressee_count;
    RSKNAMEREC* addressees;          // one text reference per addressee; null when none
    char* texts;                     // one block from the general pool: the addressee array,
    size_t texts_size;               // then every text; given back whole by rskwebf
    // Catalog storage's report index: the code of the report's type text (0 when none).
    int32_t type_code;
};

// What a web report run needs of the run: the names its link and bookmark carry.
struct RSKWEBRUN {
    RSKNAMEREC environment;
    RSKNAMEREC project;
    RSKNAMEREC output;               // the output object
};

// The three-character code and display name of a web report kind; null for an unknown kind.
struct RSKWEBKIND {
    const char* code;                // "SIM", "PLC", "PLS"
    const char* display;             // "SimDens", "PLCurve", "PLSurf"
    int display_length;
};
