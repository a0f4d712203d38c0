// The results utility file of a run: output variables, header, descriptors and the run's results
// section (engine/files/results_file.h holds its routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct qor_entry;
struct RSKANLPROC;

// Layout of a member; docs/formats.md describes every field.
constexpr int kResHeaderBytes = 128;
constexpr int kResDescriptorBytes = 128;
constexpr int kResOutvEntryBytes = 44;       // u32 link (written 0), then a 40-byte name form
constexpr int kResFactorNameMax = 32;

// Member-name patterns of a run part's member.
enum : int32_t {
    RSKRES_NAME_PLAIN = 0,           // "SUTIL"
    RSKRES_NAME_ANALYSIS = 1,        // "SUTIL_i_n_1_1": analysis part i of n
    RSKRES_NAME_PORTFOLIO = 2,       // "SUTIL_1_1_i_n": portfolio part i of n
};

// Where a run reads its earlier results from.
enum : int32_t {
    RSKRES_SOURCE_NONE = 0,          // nothing is read back
    RSKRES_SOURCE_OWN = 1,           // this project's own earlier results (its write location)
    RSKRES_SOURCE_LOCATION = 2,      // the first of the output object's other result locations
};

// One output-variable entry read back from a member, chained in file order.
struct RSKRESOUTV {
    RSKRESOUTV* next;
    int16_t length;
    char name[32];
};

// The header of a member, decoded.
struct RSKRESHEAD {
    char title[24];
    char stamp[8];
    double created;
    double checksum;
    uint32_t state_size;             // bytes of one market state of the writing build (unchecked)
    uint32_t layout_count;           // the run's second state-layout count (unchecked)
    uint32_t states_generated;
    uint32_t states_held;            // index of the next state
    uint32_t analysis_part;
    uint32_t analysis_parts;
    uint32_t portfolio_part;
    uint32_t portfolio_parts;
    char location[24];               // the run's first result location, zero-filled
    uint32_t result_count;
    uint32_t descriptor_size;
    double base_date;                // the writing run's; missing in a member of an earlier build
    uint64_t project;                // the writing run's project identity; 0 in a member of an earlier build
};

// The descriptor of one analysis result, decoded.
struct RSKRESDESC {
    uint32_t ordinal;
    char name[32];
    int32_t name_length;
    uint32_t kind;
    uint32_t build_count;
    uint32_t first_state;
    uint32_t state_count;
    uint32_t work_length;
    uint32_t size_field;
    uint32_t horizons;
    uint32_t simulation_size;
    uint32_t missed_rows;
    uint32_t factor_count;
    uint32_t further_count;
    uint32_t outvar_field;
    uint32_t outvar_max;
    int64_t counters[4];
    uint32_t result_flags;
};

// An open (or closed) results member.
struct RSKRESFILE {
    char libref[8];                  // blank-padded library reference, upper case
    int16_t member_length;
    char member[32];
    char directory[1024];            // physical directory of the library (NUL-terminated)
    int32_t mode;                    // 'I' or 'O'
    unsigned char header[kResHeaderBytes];
    unsigned char descriptor[kResDescriptorBytes];
    int32_t first_member;            // member indexes to read, and the count named beside them
    int32_t last_member;
    int32_t parts;
    uint8_t is_first;                // the member being read is the first, the last of several
    uint8_t is_last;
    uint8_t merging;                 // several members of analysis parts are combined
    int32_t open;
    int32_t error;                   // a read or write failed: later reads give -1
    qor_entry* handle;
    int32_t pattern;                 // RSKRES_NAME_*
};

// What the run driver tells the results file about the run, and what reading back gives it.
struct RSKRESRUN {
    RSKANLPROC* results;             // the run's analysis results in run order (next links)
    int32_t analysis_part;           // a of A, p of P (0 counts as 1 of 1)
    int32_t analysis_parts;
    int32_t portfolio_part;
    int32_t portfolio_parts;
    char output_libref[8];           // result library of the run's output object
    char location[32];               // name of the run's first result location
    int32_t location_length;
    int64_t states_generated;        // market states the run part generated
    int64_t states_held;             // states it holds (index of the next state)
    uint32_t state_size;             // this build's in-memory size of one state
    uint32_t layout_count;
    uint8_t keep_states;             // the run keeps its states in the state buffer
    int32_t source;                  // RSKRES_SOURCE_*
    char source_libref[8];           // library read back from (blank: none given)
    int32_t own_parts;               // own results: the earlier run's analysis parts N
    int32_t location_analysis_parts; // a location: the A and P it records
    int32_t location_portfolio_parts;
    RSKRESFILE file;
};
