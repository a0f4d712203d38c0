// The chunk sizes and modes of output objects (engine/output/output_object.h holds their routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/output_records.h"

struct RSKRESDS;
struct RSKPROJECT;

constexpr int kRskOutputChunk = 10;          // output records per refill
constexpr int kRskOutputFileChunk = 10;      // file entries per refill
enum : int { RSKOUTD_VERIFY = 0, RSKOUTD_CREATE = 1, RSKOUTD_LOAD = 2 };
