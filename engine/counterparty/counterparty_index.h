// The index read_cpty looks counterparties up in: the run's counterparty table by a well-spread
// hash of the identifier, made once the counterparties of a run are recorded.
#pragma once
#include "engine/tables/counterparty_records.h"
#include "host/pool.h"

// Makes the container's index of its counterparty table anew (none for an empty table). Without
// the memory there is no index, and look-ups go to the table.
void build_cpty_index(qor_pool* pool, RSKCPTYCON* container);
// Gives the index back.
void free_cpty_index(qor_pool* pool, RSKCPTYCON* container);
// The recorded counterparty of an identifier (equal as the table compares: without trailing
// blanks), through the index when it was made for the table as it stands, else the table; null
// when there is none.
RSKCPTY* find_cpty(const RSKCPTYCON* container, const char* identifier);
