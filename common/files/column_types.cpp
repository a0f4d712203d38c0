// Columns of another type than their reader wants: read as empty in a data set without
// observations, else refused with a note on what to write (column_types.h).
#include "common/files/column_types.h"

#include <algorithm>
#include <string>

#include "host/print.h"

bool dataset_without_rows(qor_dataset* data) {
    int64_t count = -1;
    return data != nullptr && xoinfo(data, QOR_INFO_OBSERVATIONS, &count) == 0 && count == 0;
}

int column_type_fit(qor_dataset* data, int number, int numeric, qor_var_desc* desc) {
    qor_var_desc own{};
    qor_var_desc* d = desc != nullptr ? desc : &own;
    if (data == nullptr || number < 1 || xvname(data, number, d) != 0) return COLUMN_TYPE_REFUSED;
    if ((d->type == QOR_VAR_NUMERIC) == (numeric != 0)) return COLUMN_TYPE_FITS;
    return dataset_without_rows(data) ? COLUMN_TYPE_NO_ROWS : COLUMN_TYPE_REFUSED;
}

namespace {

// Every value of character column `number` is blank. False when it cannot be read.
bool blank_column(qor_dataset* data, int number, int width) {
    std::string value(static_cast<size_t>(std::max(width, 1)), ' ');
    qor_obs_request reader{};
    reader.dataset = data;
    if (xopnt(&reader, QOR_POINT_FIRST) != 0) return false;
    bool blank = true;
    int rc = 0;
    while (blank && (rc = xoget(&reader, QOR_GET_NEXT)) == 0) {
        int length = 0;
        if (xvget1c(data, number, value.data(), static_cast<int>(value.size()), &length) != 0) rc = -1;
        blank = rc == 0 && length == 0;
    }
    xopnt(&reader, QOR_POINT_FIRST);
    return blank && rc == QOR_DS_END_OF_DATA;
}

}  // namespace

void say_blank_column(qor_dataset* data, int number, int name_length, const char* name, int data_name_length,
                      const char* data_name) {
    qor_var_desc desc{};
    if (data == nullptr || xvname(data, number, &desc) != 0 || desc.type != QOR_VAR_CHARACTER) return;
    if (!blank_column(data, number, desc.length)) return;
    xpslog("%3zEvery value of column %*s of data set %*s is blank, and PROC IMPORT reads a column without a value "
           "as character: give the column its type with an INFORMAT statement in the PROC IMPORT step, informat %*s "
           "best32.; (yymmdd10. in place of best32. for dates written as 2026-06-30).",
           name_length, name, data_name_length, data_name, name_length, name);
}
