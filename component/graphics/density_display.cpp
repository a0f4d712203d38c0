// The density display: the density curve of SIMDENS normalised to a peak of 0.97, the risk
// limits and statistics table of SIMSTAT, and the labelled bars of SIMRFIM, for the current group.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/memory/pool_memory.h"
#include "common/strings/fields.h"
#include "component/graphics/graph_engine.h"
#include "host/formats.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Threshold below which a value counts as zero: a density range or peak under it falls back to a
// peak of 1.0, and a scale at or under it is replaced.
constexpr double kSmallest = 1.491668147e-154;
// Height the largest density is drawn at: factor = 0.97 / largest, so a peak of 2.0 gives a factor
// of 0.485.
constexpr double kPeakShown = 0.97;
// Width of a formatted text field; the value fills the first 19 characters and the 20th stays
// blank.
constexpr int kTextWidth = 20;

// Counts decimal digits, at least 1: 0 and negative counts give 1, and 1234 gives 4. The result is
// the row-number width passed to append_display_row.
int digits_of(int64_t count) {
    int digits = 1;
    for (int64_t n = count; n >= 10; n /= 10) ++digits;
    return digits;
}

// Drops trailing blanks only; empty or all-blank text gives an empty string.
std::string trimmed_end(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Upper-cases ASCII letters only; every other byte passes through unchanged.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// NAME of description `position` (1-based), cut to 32 characters; false when not a list.
bool name_at(qor_list* descriptions, int position, std::string* name, qor_list** description = nullptr) {
    qor_list* d = nullptr;
    // A non-zero slitml result or a null item means the position holds no description list.
    if (slitml(descriptions, position, &d) != 0 || d == nullptr) return false;
    std::string_view text;
    slgnc(d, "NAME", &text, "");
    *name = trimmed_end(text.substr(0, std::min<size_t>(text.size(), 32)));
    if (description != nullptr) *description = d;
    return true;
}

// The column pointer table of a fill, given back on every return.
struct column_table {
    // The pool the table came from; the destructor frees the table back into it.
    qor_pool* pool;
    // Slot count, at least 1 so that a request for zero columns still allocates; it is kept so the
    // sized free matches the allocation.
    size_t count;
    double** columns;
    // Allocates zero-filled slots; columns stays null when allocation fails, and every caller
    // checks for that before calling zbynavg.
    column_table(qor_pool* p, int n)
        : pool(p), count(static_cast<size_t>(std::max(n, 1))),
          columns(static_cast<double**>(vmalcp_handler(p, sizeof(double*) * count, QOR_ALLOC_ZERO))) {}
    ~column_table() {
        if (columns != nullptr) vmfree_handler(pool, columns, sizeof(double*) * count, QOR_FREE_SIZED);
    }
};

// A value formatted with the description's numeric format, right-aligned in the first 19 of 20
// characters.
std::string formatted(qor_list* description, double value) {
    int32_t code = 0;
    int16_t width = 0, decimals = 0;
    slgni(description, "NFCODE", &code, 0);
    slgns(description, "NFL", &width, 0);
    slgns(description, "NFD", &decimals, 0);
    char field[kTextWidth];
    std::memset(field, ' ', sizeof field);
    // Field width comes from NFL, capped at 19; an absent or zero NFL gives 12.
    int shown = width > 0 ? std::min<int>(width, kTextWidth - 1) : 12;
    // An absent or zero NFCODE falls back to 99; NFD supplies the decimals.
    xfxpn(value, code > 0 ? code : 99, shown, decimals, field, kTextWidth - 1);
    // Returns all 20 characters, the blank last one included.
    return std::string(field, kTextWidth);
}

}  // namespace

// Reads four numeric X columns of the current group. It adds one coords row for each observation
// whose first column is present, under the upper-cased names of descriptions 1 to 4, plus a SCALED
// column that holds the first column divided by *scale. Densities in the third column are scaled
// so the largest shows at 0.97. A missing or too-small *scale is replaced by getscale's result and
// written back to the caller.
int mbynavg_d(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, double* scale) {
    slclear(coords, 128);
    // The table destructor gives the pointer array back on every return below.
    column_table table(pool, 4);
    if (table.columns == nullptr) return RSKG_LIST_FAILED;
    int64_t observations = 0;
    // Any code other than BYNAV_OK, or a group with no observations, ends here.
    if (zbynavg(nav, &observations, nullptr, 4, table.columns, 0, nullptr) != BYNAV_OK || observations <= 0)
        return RSKG_NO_GROUP_DATA;
    double** col = table.columns;
    double largest = qor::missing(), smallest = qor::missing();
    // Finds the smallest and largest non-missing density.
    for (int64_t i = 0; i < observations; ++i) {
        double d = col[2][i];
        if (qor::is_missing(d)) continue;
        if (qor::is_missing(largest) || d > largest) largest = d;
        if (qor::is_missing(smallest) || d < smallest) smallest = d;
    }
    // Largest falls back to 1.0 when every density is missing, the range is flat, or the peak is
    // tiny. A flat curve of 0.5s then gets factor 0.97 and is drawn at 0.485.
    if (qor::is_missing(largest) || largest - smallest < kSmallest || largest < kSmallest) largest = 1.0;
    double factor = kPeakShown / largest;
    // The negated comparison is also true for a NaN scale, so such a scale is recomputed as well.
    if (!(*scale > kSmallest) || qor::is_missing(*scale)) {
        *scale = getscale(observations, col[0]);
        if (qor::is_missing(*scale)) *scale = 1.0;
    }
    double inverse = 1.0 / *scale;
    std::string names[4];
    // Any missing description aborts with RSKG_NOTHING; the names are kept upper-cased.
    for (int k = 0; k < 4; ++k)
        if (!name_at(descriptions, k + 1, &names[k])) return RSKG_NOTHING;
        else names[k] = upper(names[k]);
    int width = digits_of(observations);
    int64_t rows = 0, empty = 0;
    int failed = 0;
    for (int64_t i = 0; i < observations && failed == 0; ++i) {
        // A row whose first column is missing is skipped entirely and takes no row number.
        if (qor::is_missing(col[0][i])) continue;
        ++rows;
        double density = col[2][i];
        // A missing density stays missing but is counted as empty. Any other density is scaled and
        // clipped at 0, so a negative value is drawn as 0.
        if (qor::is_missing(density)) ++empty;
        else density = std::max(0.0, density * factor);
        qor_list* row = append_display_row(pool, coords, rows, width);
        failed = row == nullptr;
        const double values[4] = {col[0][i], col[1][i], density, col[3][i]};
        for (int k = 0; k < 4 && failed == 0; ++k) failed |= slinsd(row, values[k], QOR_SL_APPEND, names[k]);
        // Example: a first column of 250 with a scale of 100 gives SCALED 2.5.
        if (failed == 0) failed |= slinsd(row, col[0][i] * inverse, QOR_SL_APPEND, "SCALED");
    }
    // This is also true when no row was kept, since empty and rows are both 0.
    if (failed == 0 && empty == rows) {
        // Nothing to draw: one row that keeps the axes.
        qor_list* row = append_display_row(pool, coords, 1, width);
        failed = row == nullptr;
        const double values[4] = {0, 0, qor::missing(), qor::missing()};
        for (int k = 0; k < 4 && failed == 0; ++k) failed |= slinsd(row, values[k], QOR_SL_APPEND, names[k]);
        if (failed == 0) failed |= slinsd(row, qor::missing(), QOR_SL_APPEND, "SCALED");
        // RSKG_EMPTY_ROWS is returned only once the placeholder is complete; an insert failure
        // falls through to the clearing below.
        if (failed == 0) return RSKG_EMPTY_ROWS;
    }
    // Removes any partial rows, so a failure never leaves half a table.
    if (failed != 0) {
        slclear(coords, 128);
        return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}

// Uses one character column, plus a second when a SIMULATIONPARTLABEL description exists; every
// other description is numeric. From the first observation it fills limits with six values in a
// fixed order and stats with one row per numeric column.
int mbynavg_s(qor_pool* pool, zbynav* nav, qor_list* descriptions, double scale, qor_list* stats,
              qor_list* limits, char* dist_type, graph_label* part_label) {
    int characters = slsrchn(descriptions, "SIMULATIONPARTLABEL") > 0 ? 2 : 1;
    int numeric = slcnt(descriptions) - characters;
    // With no numeric description left, returns RSKG_TOO_FEW_VARIABLES before either list is
    // touched.
    if (numeric <= 0) return RSKG_TOO_FEW_VARIABLES;
    slclear(stats, 128);
    slclear(limits, 128);
    column_table table(pool, numeric);
    char* text_columns[2] = {};
    if (table.columns == nullptr) return RSKG_LIST_FAILED;
    int64_t observations = 0;
    if (zbynavg(nav, &observations, nullptr, numeric, table.columns, characters, text_columns) != BYNAV_OK ||
        observations <= 0)
        return RSKG_NO_GROUP_DATA;
    // A missing or too-small scale is taken as 1.0, so the division below never uses zero.
    if (qor::is_missing(scale) || !(scale > kSmallest)) scale = 1.0;
    const char* statistic_names[6] = {"VAR", "VAR_L", "VAR_U", "VARPCT", "VARPCT_L", "VARPCT_U"};
    const char* limit_names[6] = {"AR", "AR_L", "AR_U", "ARPCT", "ARPCT_L", "ARPCT_U"};
    int columns[6];
    for (int s = 0; s < 6; ++s) {
        int position = slsrchn(descriptions, statistic_names[s]);
        // Description 1 is the character column, so description p is numeric column p-1. Not found
        // (0), description 1 itself, or a position past the numeric columns all give 0, which
        // means missing.
        columns[s] = position >= 2 && position - 1 <= numeric ? position - 1 : 0;
    }
    graph_selection selection{};
    int16_t length = 0;
    // get_disttype reads the first text column and sets dist_type and selection.
    if (get_disttype(pool, descriptions, text_columns[0], &length, dist_type, &selection) != 0)
        return GRAPH_LABEL_NO_DESCRIPTION;
    // The second text column is passed only when it exists.
    if (get_distlab(pool, descriptions, characters > 1 ? text_columns[1] : nullptr, part_label) < 0)
        return GRAPH_LABEL_NO_DESCRIPTION;
    int failed = 0;
    for (int s = 0; s < 6; ++s) {
        // Only the first observation's value is used.
        double value = columns[s] > 0 ? table.columns[columns[s] - 1][0] : qor::missing();
        if (!qor::is_missing(value)) {
            // VAR, VAR_L and VAR_U are divided by the scale, but the percentages are not. The sign
            // is flipped unless dist_type is kDistExposure, so VAR 500 with scale 100 becomes -5.
            if (s < 3) value /= scale;
            if (*dist_type != kDistExposure) value = -value;
        }
        // Missing values are inserted too, so limits gets all six names in order whenever the
        // inserts succeed.
        failed |= slinsd(limits, value, QOR_SL_APPEND, limit_names[s]);
    }
    if (failed != 0) return RSKG_LIST_FAILED;
    int width = digits_of(numeric);
    for (int k = 0; k < numeric && failed == 0; ++k) {
        std::string name;
        qor_list* description = nullptr;
        // Numeric column k is described at position k+2.
        if (!name_at(descriptions, k + 2, &name, &description)) {
            slclear(stats, 128);
            return RSKG_NOTHING;
        }
        std::string_view label;
        slgnc(description, "LABEL", &label, "");
        std::string shown = trimmed_end(label);
        // An empty or blank LABEL falls back to the variable name.
        if (shown.empty()) shown = name;
        double value = table.columns[k][0];
        qor_list* row = append_display_row(pool, stats, k + 1, width);
        failed = row == nullptr;
        if (failed == 0)
            failed |= slinsc(row, shown, QOR_SL_APPEND, "STATISTIC") | slinsd(row, value, QOR_SL_APPEND, "ESTIMATE") |
                      slinsc(row, formatted(description, value), QOR_SL_APPEND, "TEXT");
    }
    if (failed != 0) {
        slclear(stats, 128);
        return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}

// Pairs the current group's single character X column (labels) with its single numeric X column.
// It appends each non-blank label to vlist and its value to hlist, in step. It returns
// RSKG_EMPTY_ROWS when every paired value is missing, and also when no label was kept.
int mbynavg_h(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* vlist, qor_list* hlist) {
    slclear(vlist, 128);
    slclear(hlist, 128);
    qor_list* label_description = nullptr;
    int16_t label_length = 0;
    if (slitml(descriptions, 2, &label_description) != 0 || label_description == nullptr) return RSKG_NOTHING;
    slgns(label_description, "NLNG", &label_length, 0);
    // Description 2 must exist and have a positive NLNG.
    if (label_length < 1) return RSKG_NOTHING;
    column_table table(pool, 1);
    char* labels[1] = {};
    if (table.columns == nullptr) return RSKG_LIST_FAILED;
    int64_t observations = 0;
    if (zbynavg(nav, &observations, nullptr, 1, table.columns, 1, labels) != BYNAV_OK || observations <= 0)
        return RSKG_NO_GROUP_DATA;
    // The character column holds observations × width bytes, so observation i's label starts at
    // labels[0] + i*width.
    int width = zbynav_char_width(nav, 0);
    // The compared length is the smallest of NLNG, the stored width and 32; NLNG 40 with width 24
    // gives 24.
    int used = std::min({static_cast<int>(label_length), width, 32});
    int64_t counted = 0, empty = 0;
    int failed = 0;
    for (int64_t i = 0; i < observations && failed == 0; ++i) {
        std::string label = trimmed_end(std::string_view(labels[0] + i * width, static_cast<size_t>(used)));
        // A blank label skips its value too, which keeps the two lists aligned.
        if (label.empty()) continue;
        ++counted;
        double value = table.columns[0][i];
        if (qor::is_missing(value)) ++empty;
        failed |= slinsc(vlist, label, QOR_SL_APPEND, "") | slinsd(hlist, value, QOR_SL_APPEND, "");
    }
    if (failed != 0) {
        slclear(vlist, 128);
        slclear(hlist, 128);
        return RSKG_LIST_FAILED;
    }
    return empty == counted ? static_cast<int>(RSKG_EMPTY_ROWS) : static_cast<int>(RSKG_OK);
}

namespace {

// Whether an observation's simulation part (over its length NLNG, at most 32) is the selection,
// case ignored.
bool part_matches(const char* value, int nlng, const graph_selection& selection) {
    // The compared length is clamped to [0, kSimPartMax]. The selection is blank-padded to that
    // size, so a short selection can equal a blank-padded value; a zero wzbcup result counts as a
    // match.
    int compared = std::clamp(nlng, 0, kSimPartMax);
    char padded[kSimPartMax];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, selection.text, static_cast<size_t>(std::clamp<int>(selection.length, 0, kSimPartMax)));
    return wzbcup(value, padded, compared) == 0;
}

}  // namespace

// Uses two character columns (three with SIMULATIONPARTLABEL), with numeric descriptions starting
// at position 3. stats gets one row per numeric column, holding Estimate<n> and Text<n> for each
// observation of the selected part. coords gets one row per such observation, holding columns 1 to
// last_shown, with the VAR range divided by a freshly computed scale.
int mbynavg_stat(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, qor_list* stats,
                 graph_selection* selection, graph_label* part_label, char* dist_type, double* scale) {
    int characters = slsrchn(descriptions, "SIMULATIONPARTLABEL") > 0 ? 3 : 2;
    int numeric = slcnt(descriptions) - characters;
    if (numeric <= 0) return RSKG_TOO_FEW_VARIABLES;
    slclear(coords, 128);
    slclear(stats, 128);
    column_table table(pool, numeric);
    char* texts[3] = {};
    if (table.columns == nullptr) return RSKG_LIST_FAILED;
    int64_t observations = 0;
    if (zbynavg(nav, &observations, nullptr, numeric, table.columns, characters, texts) != BYNAV_OK ||
        observations <= 0)
        return 1;
    auto column_of = [&](const char* name) {
        int position = slsrchn(descriptions, name);
        // Description 3 maps to numeric column 1; absent or out-of-range names give 0.
        return position >= 3 && position - 2 <= numeric ? position - 2 : 0;
    };
    int var = column_of("VAR"), var_l = column_of("VAR_L"), var_u = column_of("VAR_U");
    int pct = column_of("VARPCT"), pct_l = column_of("VARPCT_L"), pct_u = column_of("VARPCT_U");
    // First_scaled is the first present of VAR, VAR_L and VAR_U, and 0 when none is present, which
    // turns scaling off.
    int first_scaled = var ? var : var_l ? var_l : var_u;
    // Last_scaled is the last present of these, else column 1; the scale is computed from this
    // column. With VAR in column 2 and VAR_U in column 4, columns 2 to 4 are divided.
    int last_scaled = var_u ? var_u : var_l ? var_l : var ? var : 1;
    // Each coords row runs up to the last percentage column present, else up to last_scaled.
    int last_shown = pct_u ? pct_u : pct_l ? pct_l : pct ? pct : last_scaled;
    int16_t nlng = 0;
    if (get_disttype(pool, descriptions, texts[0], &nlng, dist_type, selection) != 0)
        return GRAPH_LABEL_NO_DESCRIPTION;
    if (get_distlab(pool, descriptions, characters > 2 ? texts[2] : nullptr, part_label) < 0)
        return GRAPH_LABEL_NO_DESCRIPTION;
    int part_width = zbynav_char_width(nav, 0);
    int label_width = characters > 2 ? zbynav_char_width(nav, 2) : 0;
    // Both arrays are released by the guard destructors on every return below.
    std::string* names = new (std::nothrow) std::string[static_cast<size_t>(numeric)];
    if (names == nullptr) return RSKG_LIST_FAILED;
    struct names_back { std::string* n; ~names_back() { delete[] n; } } release{names};
    qor_list** described = static_cast<qor_list**>(vmalcp_handler(pool, sizeof(qor_list*) * numeric, QOR_ALLOC_ZERO));
    if (described == nullptr) return RSKG_LIST_FAILED;
    struct described_back {
        qor_pool* p; qor_list** d; int n;
        ~described_back() { vmfree_handler(p, d, sizeof(qor_list*) * n, QOR_FREE_SIZED); }
    } release_described{pool, described, numeric};
    // Description k+3 describes numeric column k.
    for (int k = 0; k < numeric; ++k)
        if (!name_at(descriptions, k + 3, &names[k], &described[k])) return RSKG_NOTHING;
    *scale = getscale(observations, table.columns[last_scaled - 1]);
    if (qor::is_missing(*scale)) *scale = 1.0;
    double inverse = 1.0 / *scale;
    // The observations of the part shown.
    int width = digits_of(numeric);
    int failed = 0;
    for (int k = 0; k < numeric && failed == 0; ++k) {
        std::string_view label;
        slgnc(described[k], "LABEL", &label, "");
        std::string shown = trimmed_end(label);
        if (shown.empty()) shown = names[k];
        qor_list* row = append_display_row(pool, stats, k + 1, width);
        failed = row == nullptr || slinsc(row, shown, QOR_SL_APPEND, "STATISTIC") != 0;
        int64_t match = 0;
        // Numbering follows the matching observations only, so matches at observations 2 and 5
        // become Estimate1 and Estimate2.
        for (int64_t i = 0; i < observations && failed == 0; ++i) {
            if (!part_matches(texts[0] + i * part_width, std::min<int>(nlng, part_width), *selection)) continue;
            ++match;
            char name[32];
            double value = table.columns[k][i];
            int length = xpsstr(name, sizeof name, "Estimate%li", static_cast<long>(match));
            failed |= slinsd(row, value, QOR_SL_APPEND, std::string_view(name, static_cast<size_t>(length)));
            length = xpsstr(name, sizeof name, "Text%li", static_cast<long>(match));
            failed |= slinsc(row, formatted(described[k], value), QOR_SL_APPEND,
                             std::string_view(name, static_cast<size_t>(length)));
        }
    }
    if (failed != 0) {
        slclear(stats, 128);
        return RSKG_LIST_FAILED;
    }
    int row_width = digits_of(observations);
    int64_t match = 0;
    for (int64_t i = 0; i < observations && failed == 0; ++i) {
        if (!part_matches(texts[0] + i * part_width, std::min<int>(nlng, part_width), *selection)) continue;
        ++match;
        // The first matching observation's label column, when present, overwrites the part label
        // set by get_distlab; its length is the trimmed length.
        if (match == 1 && label_width > 0) {
            int copied = std::min(label_width, kGraphTextMax);
            std::memset(part_label->text, ' ', sizeof part_label->text);
            std::memcpy(part_label->text, texts[2] + i * label_width, static_cast<size_t>(copied));
            part_label->length = static_cast<int16_t>(trimmed_end(std::string_view(part_label->text, static_cast<size_t>(copied))).size());
        }
        qor_list* row = append_display_row(pool, coords, match, row_width);
        failed = row == nullptr;
        for (int k = 0; k < last_shown && failed == 0; ++k) {
            double value = table.columns[k][i];
            // Only columns first_scaled to last_scaled are divided, and missing values stay
            // missing.
            if (first_scaled > 0 && k + 1 >= first_scaled && k + 1 <= last_scaled && !qor::is_missing(value))
                value *= inverse;
            failed |= slinsd(row, value, QOR_SL_APPEND, names[k]);
        }
    }
    if (failed != 0) {
        slclear(coords, 128);
        slclear(stats, 128);
        return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}

// Uses three character columns: the part (description 1 per get_disttype), and the label at
// description 6. Numeric columns 1 to 3 are x, y and z. It appends a row for each observation of
// the selected part with present x and y and a non-blank label. nhvals counts the rows sharing the
// first kept x, and hmax is the largest non-missing z.
int mbynavg_sens(qor_pool* pool, zbynav* nav, qor_list* descriptions, graph_selection* selection,
                 char* dist_type, qor_list* hlist, int32_t* nhvals, double* hmax) {
    int numeric = slcnt(descriptions) - 3;
    if (numeric < 3) return RSKG_TOO_FEW_VARIABLES;
    slclear(hlist, 128);
    *hmax = 0;
    *nhvals = 0;
    column_table table(pool, numeric);
    char* texts[3] = {};
    if (table.columns == nullptr) return RSKG_LIST_FAILED;
    int64_t observations = 0;
    if (zbynavg(nav, &observations, nullptr, numeric, table.columns, 3, texts) != BYNAV_OK ||
        observations <= 0)
        return 1;
    int16_t nlng = 0;
    if (get_disttype(pool, descriptions, texts[0], &nlng, dist_type, selection) != 0)
        return GRAPH_LABEL_NO_DESCRIPTION;
    int count = slcnt(descriptions);
    std::string* names = new (std::nothrow) std::string[static_cast<size_t>(count)];
    if (names == nullptr) return RSKG_LIST_FAILED;
    struct names_back { std::string* n; ~names_back() { delete[] n; } } release{names};
    for (int k = 0; k < count; ++k) {
        if (!name_at(descriptions, k + 1, &names[k])) return RSKG_NOTHING;
        names[k] = upper(names[k]);
    }
    qor_list* label_description = nullptr;
    int16_t label_length = 0;
    if (slitml(descriptions, 6, &label_description) != 0 || label_description == nullptr) return RSKG_NOTHING;
    slgns(label_description, "NLNG", &label_length, 0);
    // Description 6 must exist and have a positive NLNG.
    if (label_length < 1) return RSKG_NOTHING;
    int part_width = zbynav_char_width(nav, 0);
    int label_width = zbynav_char_width(nav, 2);
    // The label compare length is the smallest of NLNG, the stored width and 32.
    int used = std::min({static_cast<int>(label_length), label_width, 32});
    // Numeric columns 1-3 are descriptions 3-5, columns 4 on are descriptions 7 on.
    auto name_of_column = [&](int column) { return column < 3 ? names[column + 2] : names[column + 3]; };
    int width = digits_of(observations);
    double first_x = qor::missing();
    int64_t rows = 0, empty = 0;
    int failed = 0;
    for (int64_t i = 0; i < observations && failed == 0; ++i) {
        if (!part_matches(texts[0] + i * part_width, std::min<int>(nlng, part_width), *selection)) continue;
        double x = table.columns[0][i], y = table.columns[1][i], z = table.columns[2][i];
        std::string label = trimmed_end(std::string_view(texts[2] + i * label_width, static_cast<size_t>(used)));
        if (qor::is_missing(x) || qor::is_missing(y) || label.empty()) continue;
        if (qor::is_missing(z)) ++empty;
        else *hmax = std::max(*hmax, z);
        if (qor::is_missing(first_x)) first_x = x;
        // With kept x values 1, 1, 1, 2, 2, 2, nhvals becomes 3.
        if (x == first_x) ++*nhvals;
        qor_list* row = append_display_row(pool, hlist, ++rows, width);
        failed = row == nullptr;
        for (int c = 0; c < 3 && failed == 0; ++c)
            failed |= slinsd(row, table.columns[c][i], QOR_SL_APPEND, name_of_column(c));
        // The label goes after the first three numeric values, under description 6's name.
        if (failed == 0) failed |= slinsc(row, label, QOR_SL_APPEND, names[5]);
        for (int c = 3; c < numeric && failed == 0; ++c)
            failed |= slinsd(row, table.columns[c][i], QOR_SL_APPEND, name_of_column(c));
    }
    if (failed != 0) {
        slclear(hlist, 128);
        return RSKG_LIST_FAILED;
    }
    // Returns RSKG_EMPTY_ROWS when every kept z is missing or no row was kept.
    return empty == rows ? static_cast<int>(RSKG_EMPTY_ROWS) : static_cast<int>(RSKG_OK);
}
