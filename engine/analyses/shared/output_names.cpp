// Looks up the names of an analysis' output-variable list: a variable by its own name, or an
// element of an array variable by the base_n form its result columns are written under.
#include "engine/analyses/shared/output_names.h"

#include "engine/model/variables/variables.h"
#include "engine/tables/variable_record.h"

RSKVARIABLE* rsa_output_variable(RSKCON* con, const RSKNAMEREC& name, int32_t* element) {
    *element = 0;
    if (RSKVARIABLE* v = rskvar(con, &name); v != nullptr) return v;
    const int length = static_cast<int>(name.length);
    int underscore = length - 1;
    while (underscore >= 0 && name.text[underscore] >= '0' && name.text[underscore] <= '9') --underscore;
    // Digits after the last "_", and a base before it.
    if (underscore <= 0 || underscore == length - 1 || name.text[underscore] != '_' || length - underscore > 10)
        return nullptr;
    long n = 0;
    for (int i = underscore + 1; i < length; ++i) n = n * 10 + (name.text[i] - '0');
    RSKNAMEREC base{static_cast<uint16_t>(underscore), static_cast<uint16_t>(underscore), name.text};
    RSKVARIABLE* array = rskvar(con, &base);
    if (array == nullptr || array->data_type != RSKDTYPE_ARRAY || n < 1 || n > static_cast<long>(array->element_count))
        return nullptr;
    *element = static_cast<int32_t>(n);
    return array;
}
