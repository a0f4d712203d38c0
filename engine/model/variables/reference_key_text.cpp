// The text of a reference's key from its key variables' values.
#include "engine/model/variables/reference_key_text.h"

#include <charconv>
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
        // The shortest text that reads back as the same number: 0.1 is "0.1", as a key is
        // written in a reference map, never "0.10000000000000001".
        if (x == 0) x = 0;   // -0 keys as 0
        if (x == std::floor(x) && std::fabs(x) < 1e15) n = std::snprintf(number, sizeof number, "%.0f", x);
        else n = static_cast<int>(std::to_chars(number, number + sizeof number, x).ptr - number);
    }
    if (n > capacity - *length) n = capacity - *length;
    if (n <= 0) return;
    std::memcpy(key + *length, text, static_cast<size_t>(n));
    *length += n;
}
