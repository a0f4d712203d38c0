// The text of a reference's key from its key variables' values.
#include "engine/model/variables/reference_key_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/tables/variable_record.h"
#include "host/missing.h"

void rskrefkey_append(const RSKVARIABLE* v, const void* at, char* key, int* length, int capacity) {
    if (v == nullptr || at == nullptr) return;
    char number[40];
    const char* text = number;
    int n = 0;
    if (v->value_class == 2) {
        text = static_cast<const char*>(at);
        n = static_cast<int>(v->length);
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    } else {
        double x;
        std::memcpy(&x, at, sizeof x);
        if (qor::is_missing(x)) return;
        n = x == std::floor(x) && std::fabs(x) < 1e15 ? std::snprintf(number, sizeof number, "%.0f", x)
                                                       : std::snprintf(number, sizeof number, "%.17g", x);
    }
    if (n > capacity - *length) n = capacity - *length;
    if (n <= 0) return;
    std::memcpy(key + *length, text, static_cast<size_t>(n));
    *length += n;
}
