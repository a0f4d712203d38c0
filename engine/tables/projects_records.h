// Projects of the environment and lists of names (engine/model/projects/projects.h holds their
// routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/name_records.h"

// A name list: head and tail of its name cells.
struct RSKNAMELIST {
    RSKNAMECELL* head;
    RSKNAMECELL* tail;
};

struct RSKPROJECT {
    RSKPROJECT* next;                // free-list link
    RSKOBJNAME name;                 // "NAME"
    RSKOBJNAME instrument_data;      // "TRANSFILE", item 1
    RSKNAMELIST pricing_sets;        // "PRSLIST", item 4
    RSKNAMELIST project_methods;     // "PRMLIST", item 15
    RSKNAMELIST post_valuation;      // "PVMLIST", item 20
    RSKNAMELIST post_pricing;        // "PPMLIST", item 21
    RSKNAMELIST analyses;            // "ANALYSIS", item 5
    RSKOBJNAME statistics;           // "STATISTICS", item 12
    RSKNAMELIST models;              // "MODELS", item 8
    char numeraire[4];               // "NUMERAIRE", item 7: 3 characters; first byte 0 when none
    uint8_t netset;                  // "NETSET", item 13
    uint8_t nettype;                 // "NETTYPE"
    uint8_t altype;                  // "ALTYPE", item 23
    RSKOBJNAME cross_class;          // "CROSSCLASS", item 6
    RSKOBJNAME output;               // "OUT", item 10
    RSKPATHNAME output_path;         // "OUTPATH", item 11
    char output_library[8];          // "OUTLIB", item 18: blank-padded
    RSKNAMELIST reports;             // "REPORTS", item 9
    RSKNAMELIST filters;             // "FILTERS", item 2
    RSKNAMELIST input_data;          // "INPUTDATA", item 3
    RSKOPTREC options;               // "OPTIONS": the options in force when the project was defined
    double default_date;             // "DFLTDATE", item 22
    double cf_distribution;          // "CFDIST": 0 prorate, 1 backward, 2 forward, 3 ratio
    int32_t cf_max_size;             // "CFMAXSIZE"
    RSKOBJNAME cf_bucket;            // "CFBUCKET", item 19
    uint8_t cf_bucket_by;            // "CFBUCKETBY"
    uint8_t cf_bucket_relative;      // "CFBUCKETTYPE": relative when set
    double cf_bucket_start;          // "CFBUCKETSTART"
};

// Item types of rskprja.
enum : int {
    RSKPRJ_INSTRUMENT_DATA = 1, RSKPRJ_FILTER = 2, RSKPRJ_INPUT_DATA = 3, RSKPRJ_PRICING_SET = 4,
    RSKPRJ_ANALYSIS = 5, RSKPRJ_CROSS_CLASS = 6, RSKPRJ_NUMERAIRE = 7, RSKPRJ_MODEL = 8, RSKPRJ_REPORT = 9,
    RSKPRJ_OUTPUT = 10, RSKPRJ_OUTPUT_PATH = 11, RSKPRJ_STATISTICS = 12, RSKPRJ_NETSET = 13,
    RSKPRJ_PROJECT_METHOD = 15, RSKPRJ_OUTPUT_LIBRARY = 18, RSKPRJ_CF_BUCKET = 19,
    RSKPRJ_POST_VALUATION = 20, RSKPRJ_POST_PRICING = 21,
    RSKPRJ_DEFAULT_DATE = 22,        // the date argument
    RSKPRJ_ALTYPE = 23,              // the flag byte; a non-empty name or a nonzero date sets it
};
