// Result-row helpers of the analyses that report per risk factor: the COMBINE rows of a base
// value with two results per factor, and the level rows of COMBINE and of the _Type_ kinds.
#include "engine/analyses/shared/factor_rows.h"

#include <algorithm>
#include <cstring>

#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/tables/variable_record.h"

void rsa_put_text(char* field, size_t width, const char* text, int length) {
    // The whole field is blanked first, so shorter text leaves blank padding and no terminator is
    // written; longer text is cut at width.
    std::memset(field, ' ', width);
    if (text != nullptr && length > 0) std::memcpy(field, text, std::min(static_cast<size_t>(length), width));
}

void rsa_put_word(char* field, size_t width, const char* word) {
    // word must be null-terminated; its full length is passed, and rsa_put_text cuts it to width.
    rsa_put_text(field, width, word, static_cast<int>(std::strlen(word)));
}

void rsa_put_factor(char* name, char* label, const RSKVARIABLE* factor) {
    if (factor == nullptr) {
        // Name is written as 32 bytes and Label as 256, so the fields passed must be at least that
        // wide.
        rsa_put_text(name, 32, nullptr, 0);
        rsa_put_text(label, 256, nullptr, 0);
        return;
    }
    rsa_put_text(name, 32, factor->name.name.text, factor->name.name.length);
    rsa_put_text(label, 256, factor->properties.description, factor->properties.description_length);
}

int rsa_write_row(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, int rc) {
    const int code = writer != nullptr ? writer(con, resds) : 0;
    // Codes are merged by maximum: a higher failure code survives later successful rows, which are
    // still written; a null writer adds 0.
    return std::max(code, rc);
}

int rsa_combine_pairs(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, RSKVARIABLE* const* factors, int32_t n,
                      const void* area, const char* first, const char* second) {
    RSKRUNRESULTS* r = rskres_run(con);
    // A missing results area or cell area gives 1 before any row is written.
    if (r == nullptr || area == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    // Double 0 of the area is the base value, and it stays in Value for every row this writes.
    row.value = rsa_cell_get(area, 0);
    int rc = 0;
    for (int32_t i = 0; i < n; ++i) {
        rsa_put_factor(row.name, row.label, factors[i]);
        // Label2 is blanked because Name2 carries a word, not a factor.
        rsa_put_text(row.label2, sizeof row.label2, nullptr, 0);
        rsa_put_word(row.name2, sizeof row.name2, first);
        // Factor i reads doubles 1 + 2i and 2 + 2i; for i = 1 these are doubles 3 and 4.
        row.sensitivity = rsa_cell_get(area, 1 + 2 * static_cast<int64_t>(i));
        rc = rsa_write_row(con, writer, resds, rc);
        rsa_put_word(row.name2, sizeof row.name2, second);
        row.sensitivity = rsa_cell_get(area, 2 + 2 * static_cast<int64_t>(i));
        rc = rsa_write_row(con, writer, resds, rc);
    }
    return rc;
}

int rsa_combine_levels(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, RSKVARIABLE* const* factors, int32_t n,
                       const char* first, const char* second) {
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    int rc = 0;
    for (int32_t i = 0; i < n; ++i) {
        rsa_put_factor(row.name, row.label, factors[i]);
        // Each level row pairs the factor with itself, as both Name and Name2.
        rsa_put_factor(row.name2, row.label2, factors[i]);
        rc = rsa_write_row(con, writer, resds, rc);
    }
    // When n is above 0, Name and Label still hold the last factor; only Label2 is blanked for the
    // two word rows.
    rsa_put_text(row.label2, sizeof row.label2, nullptr, 0);
    for (const char* name2 : {first, second}) {
        rsa_put_word(row.name2, sizeof row.name2, name2);
        rc = rsa_write_row(con, writer, resds, rc);
    }
    return rc;
}

int rsa_type_levels(RSKCON* con, RSKROWWRITER writer, RSKRESDS* resds, const char* const* types, int type_count,
                    RSKVARIABLE* const* factors, int32_t n) {
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    int rc = 0;
    // The type rows carry a blank Name and Label.
    rsa_put_factor(row.name, row.label, nullptr);
    for (int t = 0; t < type_count; ++t) {
        rsa_put_word(row.type, sizeof row.type, types[t]);
        rc = rsa_write_row(con, writer, resds, rc);
    }
    for (int32_t i = 0; i < n; ++i) {
        // Each factor row sets only Name and Label; the other row fields keep what was last
        // written.
        rsa_put_factor(row.name, row.label, factors[i]);
        rc = rsa_write_row(con, writer, resds, rc);
    }
    return rc;
}
