// Parameter matrices of the environment and their identifier maps
// (engine/model/parameters/parameter_matrices.h holds their routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

struct mds;

constexpr int kRskIdentifierLimit = 32;

// An identifier of a row or column: as written, upper-cased, its length and its index.
struct RSKIDENTRY {
    RSKIDENTRY* next;                // next in its bucket
    char identifier[kRskIdentifierLimit];
    char upper[kRskIdentifierLimit];
    int16_t length;
    int32_t index;                   // row or column number from 0
};

// A hashed map of identifiers to indexes; entry i holds index i.
struct RSKIDMAP {
    RSKIDENTRY** buckets;
    uint32_t bucket_count;
    RSKIDENTRY* entries;
    int32_t count;
    double count_value;              // the count as a double, for the methods compiler
    uint8_t allocated;               // the vectors are allocated
    uint8_t known;                   // the identifiers are known (definition or prepared)
    uint8_t in_run_pool;             // the vectors belong to the run pool
};

struct RSKPARMATRIX {
    RSKPARMATRIX* next;              // free-list link
    RSKOBJNAME name;
    RSKOBJNAME input_dataset;        // the market data set definition to read
    uint8_t linear_transformation;
    RSKIDMAP rows;
    RSKIDMAP columns;
    // Storage of a run: one run-pool block holding a vector of one double per column, the row
    // flags (1.0 when the data had the row), the values (row-major), and for a linear
    // transformation the means and standard deviations of the columns.
    double* storage;
    size_t storage_bytes;
    double* column_vector;
    double* row_flags;
    double* values;
    double* means;
    double* deviations;
    RSKVARIABLE** row_variables;     // the risk factor of each row (linear transformations)
    RSKVARIABLE** column_variables;
    uint8_t prepared;                // rskpmxi has prepared it for this run
    RSKVARIABLE* variable;           // the parameter variable of the same name
    qor_pool* run_pool;              // the run pool the run's pieces were taken from
};
