// The aggregation utility file of a run: its header and the cross-classification variables it keeps
// (engine/files/aggregation_file.h holds its routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

struct qor_entry;
struct RSKCCVAR;

// Layout of a member; docs/formats.md describes every field.
enum : int {
    kAggFileHeaderBytes = 204,
    kAggFileRunIdentityAt = 48,      // u64: identity of the run that wrote the member (0: none)
    kAggFileClassDigestAt = 56,      // u64: digest of its class-variable list (0: none)
    kAggFileBaseDateAt = 64,         // f64: base date of the run that wrote the member
    kAggFileCombineIdentityAt = 72,  // u64: digest of its project and base date (0: none)
    kAggFileAnalysisPartAt = 88,     // u32 a, then u32 A at 92
    kAggFilePortfolioPartAt = 104,   // u32 p, then u32 P at 108
    kAggFileCellSettingsAt = 112,    // u32: what changed the cells (kAggCell* bits; 0: not kept)
    kAggFileMitigationRowsAt = 116,  // u32: rows of the part's mitigation member
    kAggFilePartListAt = 120,        // u64: digest of the part list beside the member (0: none)
    kAggFileWeightsLengthAt = 188,   // u32: key bytes of a record (0: no key part)
    kAggFileValuesLengthAt = 192,    // u32: user-data bytes of a record
    kAggFileRecordCountAt = 196,     // u32: records the writer counted
};

// The bits of a member's cell settings: the run that wrote it kept them (members of earlier
// builds keep 0), netted its netting sets, ran the mitigation pass, and wrote the mitigation
// rows of its pairs under a member of its part numbers.
enum : uint32_t {
    kAggCellSettingsKept = 1u << 0,
    kAggCellNets = 1u << 1,
    kAggCellMitigates = 1u << 2,
    kAggCellMitigationRows = 1u << 3,
};

// An open (or closed) aggregation member, filled by the caller before rskago.
struct RSKAGGFILE {
    char libref[8];                  // blank-padded library reference
    int16_t member_length;
    char member[32];
    unsigned char header[kAggFileHeaderBytes];
    int32_t open;
    int32_t error;                   // a read or write failed: reads give -1, a close discards output
    int32_t records;                 // records read since open or rewind, or written since open
    qor_entry* handle;
    void* weights;                   // the key part of a record (the aggregation's key buffer)
    void* values;                    // the user-data part of a record
    int32_t weights_length;
    int32_t values_length;
    int32_t record_count;            // records the writer stores in the header
    int32_t writing;                 // opened with 'O'
    uint64_t run_identity;           // stored in the header on output (0: none)
    uint64_t class_digest;           // stored in the header on output (0: none)
    double base_date;                // stored in the header on output
    uint64_t combine_identity;       // stored in the header on output (0: none)
    uint32_t cell_settings;          // stored in the header on output (kAggCell* bits)
    uint32_t mitigation_rows;        // stored in the header on output
    uint64_t part_list;              // stored in the header on output (0: none)
    // Class variables whose values are copied from the key part back into their value sources
    // after each record read (null: none).
    RSKCCVAR* restore;
};
