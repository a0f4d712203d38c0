// The run's working storage: pool sizes, type fields, cash-flow and delta-gamma buffers
// (engine/run/run_storage.h holds its routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/run_block.h"
#include "host/kit.h"

struct RSKINSTTYPE;
struct RSKVARIABLE;
struct RSKFXENTRY;

// The name of the kit pool of a run.
inline constexpr char kRskKitPoolName[] = "ZORA DERIRER IRUREVO ZIZE";
// Size and increment of the project working pool.
constexpr size_t kRskRunPoolSize = 2097152;
// Flows and factors the cash-flow and delta-gamma buffers are first sized for.
constexpr int32_t kRskInitialCashFlows = 128;
constexpr int32_t kRskInitialFactors = 8;

// A field of an instrument type's value record: where its bytes sit in the record and the run
// address its value is copied to when the record is read.
struct RSKTYPEFIELD {
    RSKVARIABLE* variable;
    int32_t offset;                  // in the value record (4-byte alignment, stored sizes)
    int32_t size;
    void* address;                   // the variable's run slot
};

// A cash-flow buffer: per flow a currency, a date, an amount and a word.
struct RSKCASHFLOWS {
    int32_t count;
    int32_t capacity;
    char (*currencies)[3];
    double* dates;
    double* amounts;
    int32_t* words;
};

// A factor of a delta-gamma buffer: the risk factor and its offset in the market vector.
struct RSKQUADFACTOR {
    RSKVARIABLE* variable;
    int32_t offset;
    int16_t name_length;
    char name[32];
};

// A delta-gamma buffer for up to `capacity` factors.
struct RSKQUADVALUE {
    int32_t count;
    int32_t capacity;
    RSKQUADFACTOR* factors;
    double* deltas;                  // capacity
    double value;
    double* shifts;                  // capacity: the factors' base values
    double* gammas;                  // the lower triangle row by row, then capacity spare
};

// Modes of rskmecf and rskmedg.
enum : int { RSKMEM_FIRST = 0, RSKMEM_REPLACE = 1, RSKMEM_KEEP = 2 };
// The boundary of records that different pricing threads write side by side (rskmem_alloc_lines),
// so that no two share a cache line.
constexpr size_t kRskLineBytes = 128;
