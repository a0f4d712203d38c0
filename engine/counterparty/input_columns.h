// The type of a column of a counterparty or mitigation input data set against the container
// variable it feeds: the rule every reader of a data set keeps (common/files/column_types.h).
#pragma once
#include "common/files/dataset.h"
#include "common/files/column_types.h"

// How the open input's column `column` (its name, NUL-ended) meets a variable that wants a
// number (`numeric`) or a text: COLUMN_TYPE_FITS; COLUMN_TYPE_NO_ROWS when the data set has no
// observations (the column is read as empty: the caller binds nothing to it); or
// COLUMN_TYPE_REFUSED after 598/7723, which names the column, the `kind` ("counterparty",
// "mitigation") data set `set_name` and the variable, and says what its values must be, and the
// note on a column PROC IMPORT read as character because every value of it is blank.
int input_column_fit(dataset* input, const char* column, bool numeric, const char* kind, const char* variable,
                     const char* set_name, int set_name_length);
