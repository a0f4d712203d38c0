// The column helpers of the input formats that read named columns (instrument_format_columns.h):
// Cash_Flow, Quadratic and Sparse, and the Simple format's count of variables to bind.
#include <cctype>
#include <cstring>

#include "engine/files/instrument_format_columns.h"
#include "engine/model/variables/variables.h"

namespace {

// Steps the text past its leading blanks: the length left.
int skip_leading_blanks(const char** text, int length) {
    while (length > 0 && **text == ' ') {
        ++*text;
        --length;
    }
    return length;
}

}  // namespace

int read_count_kind(RSKCON* con, uint32_t kind) {
    int n = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) n += v->kind == kind;
    return n;
}

int read_bind_columns(RSKCON* con, RSKREADDS* ds, int count, std::initializer_list<uint32_t> kinds,
                      std::initializer_list<RSKVARIABLE*> required) {
    int rc = read_prepare_get(con, ds, count);
    if (rc != 0) return rc;
    // A failed mapping is reported and the binding goes on, so that every missing column is named.
    rc = map_variable_names(con, ds, nullptr);
    for (uint32_t kind : kinds) lookup_kind(con, ds, kind);
    for (RSKVARIABLE* v : required)
        if (check_var(con, ds, v) != 0) rc = 1;
    if (read_finish_get(con, ds) != 0) rc = 1;
    return rc;
}

double read_number(const RSKVARIABLE* v) {
    double x = 0;
    std::memcpy(&x, v->value, sizeof x);
    return x;
}

bool read_same_id(const RSKIDBUF& a, const RSKIDBUF& b) {
    return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

int read_trimmed(const RSKVARIABLE* v, const char** text) { return skip_leading_blanks(text, read_stripped(v, text)); }

int read_upper_trimmed(RSKVARIABLE* v, const char** text) {
    const int length = read_stripped(v, text);
    auto* at = static_cast<char*>(v->value);
    for (int i = 0; i < length; ++i) at[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(at[i])));
    return skip_leading_blanks(text, length);
}
