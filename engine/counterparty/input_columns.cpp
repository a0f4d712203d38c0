// Counterparty and mitigation input columns of the other type than their variable
// (input_columns.h).
#include "engine/counterparty/input_columns.h"

#include <cstring>

#include "host/print.h"

// Returns COLUMN_TYPE_REFUSED in two cases: the column is not found in the open data set
// (598/7718, naming the column), or column_type_fit refuses its type against what the variable
// wants.
int input_column_fit(dataset* input, const char* column, bool numeric, const char* kind, const char* variable,
                     const char* set_name, int set_name_length) {
    const int column_length = static_cast<int>(std::strlen(column));
    int number = 0;
    qor_dataset* data = input != nullptr ? input->handle : nullptr;
    if (data == nullptr || xvfind(data, column, column_length, &number, 0) != 0 || number == 0) {
        xpmlog(598, 7718, column_length, column);
        return COLUMN_TYPE_REFUSED;
    }
    // The fourth argument is passed as null. Any result other than a refusal, such as a fit or no
    // rows, goes straight back to the caller.
    const int fit = column_type_fit(data, number, numeric ? 1 : 0, nullptr);
    if (fit != COLUMN_TYPE_REFUSED) return fit;
    const int kind_length = static_cast<int>(std::strlen(kind));
    // The texts swap with `numeric`. A variable that wants numbers meets a character column, and
    // one that wants text meets a numeric column.
    xpmlog(598, 7723, column_length, column, kind_length, kind, set_name_length, set_name,
           numeric ? "character" : "numeric", kind_length, kind, static_cast<int>(std::strlen(variable)), variable,
           numeric ? "numeric" : "character", numeric ? "numbers" : "text");
    // Only a character column met by a numeric variable gets the note on a column whose every
    // value is blank.
    if (numeric) say_blank_column(data, number, column_length, column, set_name_length, set_name);
    return COLUMN_TYPE_REFUSED;
}
