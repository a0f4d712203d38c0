// The stored layout of the instrument utility file: field descriptors, the name, header and record of
// an instrument (engine/files/instrument_file_layout.h holds the routines).
#pragma once
#include <cstddef>
#include <cstdint>

// Sizes of the stored records (little-endian, packed as documented in docs/formats.md).
constexpr size_t kTranHeaderBytes = 172;
constexpr size_t kTranRecordBytes = 428;
constexpr size_t kNameFormBytes = 40;
constexpr size_t kIdFormBytes = 264;
constexpr int kNameFormText = 32;
constexpr int kIdFormText = 256;
// A factor entry of a quadratic value: the blank-padded name, then 8 bytes that the stored
// block keeps zero and that rsktrax fills in memory with the risk factor the name binds to.
constexpr size_t kQuadFactorBytes = 40;
constexpr size_t kRskFactorNameBytes = 32;
// The two 4-byte words before the entries of a composite value in memory.
constexpr size_t kRskCompositeHeader = 8;
constexpr char kTranStamp[9] = "QJ 3.0  ";

// Record types of the instrument record layout: 1 in the instrument member, 2 to 4 in the
// information member.
enum : uint32_t { RSKTREC_INSTRUMENT = 1, RSKTREC_CLASS = 2, RSKTREC_VALUES = 3, RSKTREC_BUFSIZE = 4 };

// One field of a stored layout, as the fingerprint sees it.
struct RSKLAYOUTFIELD {
    uint32_t offset;
    uint32_t size;
};

// A name form in memory: its length and text (not terminated).
struct RSKTRANNAME {
    int16_t length;
    char text[kNameFormText];
};

// The header of both members, decoded.
struct RSKTRANHEAD {
    uint32_t fingerprint;
    char stamp[8];
    RSKTRANNAME definition;
    char kind;                       // 'T' instrument member, 'I' information member
    double created;                  // host date-time; both members carry the same value
    double modified;
    double count;                    // instruments written
    int16_t types_used;              // NTYPES
    int16_t value_lists;             // NVALLIST
    int16_t longest_type;
    int16_t longest_id;
    int16_t longest_source;
    RSKTRANNAME position_name;       // POSNAME
    RSKTRANNAME system;              // operating-system identification of the writer
};

// The instrument record (and the records of the information member), decoded.
struct RSKTRANREC {
    uint32_t type;
    uint32_t value_length;
    uint32_t fingerprint;
    uint32_t checksum;               // the instrument type's layout checksum
    RSKTRANNAME type_name;
    int16_t id_length;
    char id[kIdFormText];
    RSKTRANNAME source;
    uint32_t count;                  // entries of the quadratic or the cash-flow block
    int16_t value_width;             // information member: bytes of one value
    uint32_t quad_length;
    uint32_t cash_length;
};

// What is wrong with a decoded record image, in the order a reader checks it.
enum : int {
    RSKTREC_OK = 0,
    RSKTREC_TYPE_NAME = 1,           // type-name length outside 1 to 32
    RSKTREC_ID = 2,                  // InstID length outside 0 to 256
    RSKTREC_SOURCE = 3,              // InstSource length outside 0 to 32
    RSKTREC_BLOCKS = 4,              // a block length that does not match its count, or both
};
