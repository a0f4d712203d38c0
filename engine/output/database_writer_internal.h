// Helpers shared by the files of the database writer: its messages, which stop after ten in a
// run, and its memory, which comes from the run's pool (598/2797 when refused).
#pragma once
#include <cstddef>

#include "engine/tables/control_structure.h"

// Whether the writer may give one more message in this run (counts it).
bool rskmdb_may_tell(RSKCON* con);
// Zero-filled memory for the writer; null after 598/2797 ("Out of memory").
void* rskmdb_alloc(RSKCON* con, size_t bytes, const char* label);
