// The results utility file: one PUTILITY member per run part that keeps each analysis's state
// bookkeeping (ranges, counters, work vector, missed-value rows, factor and output names).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/results_file_records.h"

// ---- The routines ----

// Opens file->member of file->libref: 'I' for input (reads and checks the start tag and the
// header), 'O' for output (builds the header from the run, writes "ZOZU" and it). 0; 99 for
// another mode; 1 for a start tag that is not "ZOZU", a foreign title (598/1334) or stamp
// (598/1335); 2 for a member missing on input (598/1333); else the host's code. Every failure
// gives 598/1748, "Open failure ..." (but a bad start tag) and closes the file.
int rskreso(RSKCON* con, RSKRESFILE* file, int mode);
// Closes the member when open; output is kept only when nothing failed. 0, 1 for a null file.
int rskresc(RSKCON* con, RSKRESFILE* file);
// Positions the member at 0 and reads its start tag and header again. 0; 1 with the error flag
// set; 2 when the bytes cannot be read.
int rskres0(RSKCON* con, RSKRESFILE* file);
// Reads the next analysis result into `result` (adopt: take the stored ranges over instead of
// checking them). 0; 1 a mismatch or damage; 2 a read failure (3 inside the name blocks); 4 a
// descriptor of another analysis (598/1339 from rskresr); -1 for a file whose error flag is set,
// or null or not open.
int rskres1(RSKCON* con, RSKRESFILE* file, RSKANLPROC* result, int adopt);
// Writes the member of this run part into the output library. 0, or the failure code (the
// member is then discarded and an older one stays).
int rskresw(RSKCON* con);
// Reads the members the run's source designates into the run's analysis results. 0, 1 or 2.
int rskresr(RSKCON* con, int adopt);
// Compares the configuration checksum with every member that rskresr will read. 0 when all
// agree, or when the run reads nothing back; 1 after 598/1339, 1336, 1337 (the earlier results do not
// fit the project's analyses), 1340 (made at another base date) or 1330 (no location to read from).
// A run that reads prices back over members another project's run wrote is told so (598/1342).
int rskress(RSKCON* con);

// Which members rskresr reads: sets libref, member indexes, count and pattern. 0, or 1 after
// 598/1330 when there is no location to read.
int setup_resfile(RSKCON* con, RSKRESFILE* file);
// Sets file->member to the pattern's name for member index i of `parts`.
void rskres_member_name(RSKRESFILE* file, int32_t pattern, int32_t index, int32_t parts);
// The configuration checksum of the run's analyses (below 1664407).
uint32_t compute_res_checksum(RSKCON* con);
// An analysis's first state and state count numbered as in the whole run, as the member stores
// them: every analysis part of one run stores the same, so that the parts combine.
int32_t whole_first_state(const RSKANLPROC* result);
int32_t whole_state_count(const RSKANLPROC* result);
// Adds one value to a checksum: (1289 c + v) mod 1664407, with a 64-bit intermediate.
uint32_t rskres_checksum_add(uint32_t checksum, uint32_t value);

// The header and descriptor images, decoded and encoded (little-endian).
void rskres_unpack_header(const unsigned char* bytes, RSKRESHEAD* head);
void rskres_pack_descriptor(const RSKRESDESC* desc, unsigned char* bytes);  // descriptor record to its file image
void rskres_unpack_descriptor(const unsigned char* bytes, RSKRESDESC* desc);  // file image to a descriptor record
