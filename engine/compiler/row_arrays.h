// Array computed output variables of the pricing: each a matrix of the program bound, in every
// instance, to the variable's elements in the pricing results row that instance writes.
#pragma once
#include "engine/tables/compile_control.h"
#include "host/compiler.h"

struct RSKROWARRAY {
    cmp_symbol* symbol;              // the matrix the methods index
    int32_t row_offset;              // doubles from the start of a row to the first element
    int32_t count;                   // elements
};

// Declares an array output variable that the run placed in its pricing results row (not one of
// the post methods' outputs) as a matrix of its dimension, and enters it in the run's list. The
// symbol; null when the variable is not such a row array or the compile declared no row, and
// null after 598/3435 (refused) or 598/2797 (no memory).
cmp_symbol* rskmcmp_row_array(RSKCON* con, RSKSYMENTRY* arg);
// Binds each listed matrix of the instance to its elements in `row`, so that the methods write
// the row of the state this instance prices. Nothing without a row.
void rsk_bind_row_arrays(const RSKRUNCOMPILE* run, cmp_instance* instance, double* row);
