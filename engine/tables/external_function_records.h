// The records of external C functions: the run's library handle with its library records, the
// definition control with its catalogs, loaded modules and missing-value mappings, and the
// function, argument, structure, enumeration and constant records read from definition entries.
#pragma once
#include <cstdint>

#include "host/pool.h"

struct qor_codegen;

// Argument and return codes of a definition entry.
enum : int {
    EFN_DOUBLE = 2, EFN_CHAR = 3, EFN_SHORT = 4, EFN_INT = 5, EFN_LONG = 6, EFN_STRUCT = 8, EFN_INT9 = 9,
    EFN_VOID = 1
};
// Modifier bits.
enum : int { EFN_UNSIGNED = 64, EFN_POINTER = 32, EFN_POINTER2 = 16 };
// Flag word of a missing-value mapping.
enum : uint16_t {
    EFN_MAP_INT = 2, EFN_MAP_SHRT = 4, EFN_MAP_LONG = 8, EFN_MAP_DBL = 16, EFN_MAP_PTR = 32, EFN_MAP_UINT = 64,
    EFN_MAP_USHRT = 128, EFN_MAP_ULONG = 0x100
};

// One library to read: blank-padded library and entry names, the catalog name.
struct EFNLIBREC {
    EFNLIBREC* link;                 // newest first
    char library[8];
    int32_t entry_length;
    char entry[32];
    int32_t catalog_length;
    char catalog[32];
};

// A catalog already read (a catalog is read once per run).
struct EFNCATREC {
    EFNCATREC* link;
    int32_t library_length;
    char library[8];
    int32_t catalog_length;
    char catalog[32];
};

// Missing-value mapping of one definition entry.
struct EFNMAPMISS {
    EFNMAPMISS* link;
    char registration[8];            // blank-padded
    uint16_t flags;                  // EFN_MAP_*
    int32_t int_value;
    uint32_t uint_value;
    int64_t long_value;
    uint64_t ulong_value;
    int16_t short_value;
    double double_value;
};

// One argument of a function.
struct EFNARG {
    char label[33];
    char name[33];                   // the C name in the prototype
    char structure[33];              // code 8: the structure's name
    int32_t code;                    // EFN_*
    int32_t modifier;                // EFN_UNSIGNED, EFN_POINTER, EFN_POINTER2
    int32_t dim1, dim2;              // array extents (0: not an array)
};

// One function of a definition entry.
struct EFNFUNC {
    EFNFUNC* link;                   // definition order
    char name[33];                   // FNCNAME as given (C is case-sensitive)
    char label[33];
    int32_t return_code;             // 2 when absent
    int32_t modifier;
    uint8_t flags[3];
    char structure[33];
    int16_t threadsafe;
    char registration[8];
    char** proto;                    // prototype text lines
    int32_t proto_count;
    char** source;                   // EXTERNCSRC lines
    int32_t source_count;
    EFNARG* args;
    int32_t arg_count;
    void** modules;                  // the entry's modules to search (slots may be null)
    int32_t module_count;
    int16_t stdcall;
    int16_t has_version;
    const EFNMAPMISS* mapping;       // the entry's mapping (null: none)
    void* entry;                     // bound C function (null: not bound)
    void* wrapper;                   // the generated wrapper of one uniform signature
    uint8_t in_unit;                 // no source of its own and no module entry: its body is in
                                     // the source of another function of the run
};

// A structure declared in a definition entry.
struct EFNSTRUCT {
    EFNSTRUCT* link;
    char name[33];
    char* text;                      // STRUCTTEXT: the C declaration
    EFNARG* members;                 // STRUCTN members (code and modifier each)
    int32_t member_count;
    char** member_names;
};

// A constant ("DEFINES") or an enumeration member list ("ENUMS").
struct EFNDEFINE {
    EFNDEFINE* link;
    char name[33];
    int32_t numeric;                 // 1: value is numeric
    double number;
    char* text;
};
struct EFNENUM {
    EFNENUM* link;
    char name[33];
    char** members;
    int32_t* values;
    int32_t count;
};

// The definition control.
struct EFNCONTROL {
    qor_pool* pool;
    EFNCATREC* catalogs;
    int32_t module_count;
    void** modules;                  // every loaded module handle (null slots: not loaded)
    EFNMAPMISS* mappings;
    qor_codegen* generator;          // the compiled unit of wrappers and C bodies
    int32_t modules_only;
    int32_t needs_generator;         // an entry holds C source
    EFNFUNC* functions;
    EFNFUNC* functions_last;
    EFNSTRUCT* structures;
    EFNENUM* enumerations;
    EFNDEFINE* defines;
    int32_t entries_read;
    qor_codegen* offsets_generator;  // efn_extrcstrf's unit of one structure (the latest only)
};

// The run's library handle.
struct EFNHANDLE {
    uint64_t generation;             // tells one load from the next (call sites keep what they found)
    EFNLIBREC* libraries;
    qor_pool* pool;
    EFNCONTROL control;
};
