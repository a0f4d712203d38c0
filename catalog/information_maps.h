// The publication of information maps over cubes: the publication block of a map (slot 129) and
// its record in the result registry (slot 128).
#pragma once
#include "engine/tables/control_structure.h"

// Slot 128: records a published information map (its name and publication block) in the registry.
int create_information_map(RSKCON* con, const char* map_name, const char* block);
// Slot 129: the publication block of map `index` of the run's current cube into `block`
// (block_size bytes) and the map's name into `map_name` (map_name_size bytes). 0, or 1 when
// a buffer is too small.
int create_im_publish_info(RSKCON* con, char* block, int block_size, char* map_name, int map_name_size, int index);
