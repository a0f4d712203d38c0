// An instrument utility file as a run opens it: filters, the file definition, duplicate counts and the
// open file (engine/files/instrument_file.h holds its routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/instrument_file_layout_records.h"

struct qor_entry;
struct RSKINSTFILTER;
struct RSKINSTTYPE;
struct RSKTFILE;
struct RSKTRANDUPS;

// An open instrument file (owned by the caller; zero-filled before the first open).
struct RSKTRANFILE {
    RSKTFILE* definition;            // the definition it was opened for
    uint8_t open;
    uint8_t error;                   // a read failed: every later read answers 2 until closed
    qor_entry* instruments;          // instrument member ('T')
    qor_entry* information;          // information member ('I')
    char libref[8];                  // blank-padded library reference of the members
    const RSKNAMEREC* filter_names;  // filter definitions of rsktraf, and their count
    int32_t filter_count;
    RSKINSTFILTER* filter;           // compiled filter expression, or null
    double written;                  // instruments written (input: the information header's count)
    uint8_t ranged;                  // read only instruments first..last (by number)
    int64_t first;
    int64_t last;
    int16_t types_used;              // NTYPES
    int16_t value_lists;             // NVALLIST
    double records_read;             // since open or rewind
    double accepted;
    double accepted_before;          // records before first that the filter keeps (ranged reads)
    uint32_t expected_fingerprint;   // record fingerprint every record must carry

    // Kept beside the fields above while the file is open.
    char mode;                       // 'I' or 'O'
    uint8_t swapped_names;           // written by the second library engine: name forms swapped
    uint8_t at_end;                  // the instrument member was read to its end
    double created;                  // the creation stamp both members carry
    int64_t instrument_bytes;        // input: size of each member
    int64_t information_bytes;
    unsigned char* values;           // value buffer of the largest value record met
    size_t values_capacity;
    unsigned char* block;            // buffer of the quadratic or cash-flow block
    size_t block_capacity;
    RSKTRANDUPS* duplicates;         // output: the duplicate-identifier table
    RSKINSTTYPE* current_type;       // the type of the instrument being written or read
    RSKINSTTYPE** used_types;        // the types_used types, in the order first met
    int32_t used_capacity;
    RSKINSTTYPE* refused_type;       // output: the last type refused for having both blocks
    const RSKINSTTYPE* layout_type;  // output: the type whose value record was laid out last,
    uint32_t layout_size;            // its size and layout checksum (types do not change while
    uint32_t layout_checksum;        // a file is written)
    unsigned char header[kTranHeaderBytes];
    unsigned char record[kTranRecordBytes];
};

// Codes of rsktra1 and its reader.
enum : int { RSKTRAN_END = -1, RSKTRAN_READ = 0, RSKTRAN_FAILED = 2 };
// Codes of rsktraw.
enum : int { RSKTRAW_WRITTEN = 0, RSKTRAW_FILTERED = 1, RSKTRAW_UNRESOLVED = 2, RSKTRAW_WRITE_FAILED = 3 };

// ---- run-engine routines ----
// Reads the information member: types used, and with load_values the value lists (1 every list;
// RSKTRIR_FLAGGED_LISTS only those reference flagging reads, the others passed over). 0, 1, or 99.
constexpr int RSKTRIR_FLAGGED_LISTS = 2;
// How flag_fx_ref finds a rate: as an exchange-rate pair (resolved over cross rates) or as a
// direct spot quote.
enum : int { RSKFXREF_PAIR = 0, RSKFXREF_SPOT = 1 };
