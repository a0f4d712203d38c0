// The stored layout of instrument utility files: header and record images, the name forms,
// the quadratic and cash-flow blocks, and the layout fingerprints computed from field tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/instrument_file_layout_records.h"

// The layout fingerprint: h = record size, then h = (1289 h + 101 offset + size) mod 1664407
// for every field in layout order.
uint32_t rsklayout_fingerprint(uint32_t record_size, const RSKLAYOUTFIELD* fields, int count);
// The fingerprints of this build's header and record layouts (272629 and 1153830).
uint32_t tran_header_fingerprint();
uint32_t tran_record_fingerprint();

// Builds the 172-byte header image.
void tran_pack_header(const RSKTRANHEAD* head, unsigned char* out);
// Decodes a header image. With `swapped_names` (files of the second library engine) the name
// forms keep length and capacity at bytes 4 and 6. A name whose length is outside 0 to 32 is
// taken as empty. Never reads beyond 172 bytes.
void tran_unpack_header(const unsigned char* in, int swapped_names, RSKTRANHEAD* head);

// Builds the 428-byte record image; every field not named in RSKTRANREC is written zero.
void tran_pack_record(const RSKTRANREC* record, unsigned char* out);
// Decodes a record image (the same name-form swap as the header) and checks every length it
// carries against its field. RSKTREC_OK or the first problem; the decoded fields are filled
// (lengths cut to their field) either way.
int tran_unpack_record(const unsigned char* in, int swapped_names, RSKTRANREC* record);

// Bytes of the stored blocks for n quadratic factors and m cash flows; 0 when the count is so
// large that the length would not fit the record's 32-bit field.
uint32_t tran_quad_bytes(uint32_t n);
uint32_t tran_cash_bytes(uint32_t m);

// Little-endian scalars at any offset of an image.
void tran_put_u32(unsigned char* at, uint32_t value);
uint32_t tran_get_u32(const unsigned char* at);
void tran_put_i16(unsigned char* at, int16_t value);
int16_t tran_get_i16(const unsigned char* at);
void tran_put_f64(unsigned char* at, double value);
double tran_get_f64(const unsigned char* at);
