// The aggregation utility file: a PUTILITY member that carries the finest cells of a run's
// aggregation from one run part to the part that merges them (204-byte header, then records).
#pragma once
#include <cstdint>
#include "engine/files/member_run.h"
#include "engine/tables/aggregation_file_records.h"
#include "engine/tables/control_structure.h"

// Opens the member: 'I' for input (reads the header and checks its title, stamp and both record
// lengths against the file record's), 'O' for output (builds and writes the header). 0; 99 for
// another mode; after 598/1748 ("Open failure ...": the file then closed): 1 for a header that does not
// match, else the host's code of the open, read or write.
int rskago(RSKCON* con, RSKAGGFILE* file, int mode);
// Writes one record ("WEIC" and the key when there is one, "DONE" and the user data): 0, or the
// host's write code after xprrlog (the member is then discarded at close).
int rskagw(RSKCON* con, RSKAGGFILE* file);
// Reads the next record: 0 one record; -1 end of member between records (or after an earlier
// failure); 1 a tag that is not "WEIC" or "DONE"; 2 a read failure, also a member that ends part
// way through a record (the error flag is then set).
int rskag1(RSKCON* con, RSKAGGFILE* file);
// Rewinds to the first record: 0; 1 when the error flag is set; 2 when the header cannot be read.
int rskag0(RSKCON* con, RSKAGGFILE* file);
// Closes the member when open (output is kept only when nothing failed), blanks the library
// reference and clears the open flag. 0; 1 for a null file or a failed close.
int rskagc(RSKCON* con, RSKAGGFILE* file);

// The header's stored record count, key length and user-data length (little-endian u32).
uint32_t rskag_header_word(const RSKAGGFILE* file, int offset);
// The header's identity of the run that wrote the member (little-endian u64; 0: none, a member
// of an earlier build).
uint64_t rskag_header_identity(const RSKAGGFILE* file);
// The header's little-endian u64 at an offset (the run identity, the class-variable digest).
uint64_t rskag_header_u64(const RSKAGGFILE* file, int offset);
// The header's little-endian f64 at an offset (the base date).
double rskag_header_f64(const RSKAGGFILE* file, int offset);
// The run that wrote the member: its base date and project identity; a member of an earlier build
// keeps neither (its identity 0: the date is then the missing value).
RSKMEMBERRUN rskag_header_run(const RSKAGGFILE* file);
