// The one rule every reader of an input data set keeps for a column whose type is not the one
// its variable wants (a character column for a number, a numeric one for a text): a data set
// without observations gives no value of any type, so there the column is read as an empty one
// whatever its type (PROC IMPORT reads every column of a CSV file with only its header line as
// character); a data set with observations refuses it, and the reader says what to write.
#pragma once
#include "host/dataset.h"

enum : int {
    COLUMN_TYPE_FITS = 0,     // the column has the type wanted
    COLUMN_TYPE_NO_ROWS = 1,  // another type, in a data set without observations: read as empty
    COLUMN_TYPE_REFUSED = 2,  // another type, in a data set with observations (or not described)
};

// How column `number` (1-based) of the open data set meets a reader that wants a numeric value
// (`numeric` non-zero) or a character one; the column's description into *desc when given.
int column_type_fit(qor_dataset* data, int number, int numeric, qor_var_desc* desc);

// Whether the open data set has no observations (false when the host cannot tell).
bool dataset_without_rows(qor_dataset* data);

// After a character column was refused for a numeric variable: when every value of it is blank
// (PROC IMPORT reads a column without a value as character) a note says so and what to write on
// the import (an INFORMAT statement); otherwise nothing. `name` is the column's name as the
// reader searched it; each text goes with its length first, as the messages take them. The column is read through a request of its own and the data set's reader
// is pointed back to its first observation, so call it before the reading starts.
void say_blank_column(qor_dataset* data, int number, int name_length, const char* name, int data_name_length,
                      const char* data_name);
