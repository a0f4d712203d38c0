// The display fill: the display lists of a graph refilled from the current BY group (the P/L
// curve and surface fills, the dispatch by display kind, the format and label lists of a data
// list, and the member each graph kind reads).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/memory/pool_memory.h"
#include "component/graphics/graph_engine.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// The list type given to each list made here, both row lists and the FORMATS and LABELS lists.
constexpr int kListType = 84;
// A scale is usable above this (the square root of the smallest normal double, about).
constexpr double kSmallestScale = 1.491668147e-154;

// A scale is kept only when it is present and above kSmallestScale; otherwise fill_rows derives a
// new one from the plotted column.
bool usable_scale(double scale) { return !qor::is_missing(scale) && scale > kSmallestScale; }

// Counts decimal digits by dividing by ten until below ten: 0 to 9 give 1, 1500 gives 4; a
// negative count gives 1.
int digits_of(int64_t count) {
    int digits = 1;
    for (int64_t n = count; n >= 10; n /= 10) ++digits;
    return digits;
}

// The upper-cased NAME of each description (at most 32 characters); false when one is not a list.
bool description_names(qor_list* descriptions, int count, std::string* names) {
    for (int i = 0; i < count; ++i) {
        qor_list* description = nullptr;
        // Descriptions are 1-based for slitml, so names[i] holds the name of description i + 1; a
        // failed or null entry stops the whole fill.
        if (slitml(descriptions, i + 1, &description) != 0 || description == nullptr) return false;
        std::string_view name;
        slgnc(description, "NAME", &name, "");
        // Trailing blanks are cut, then at most 32 characters kept, and the result is upper-cased:
        // "Price   " becomes "PRICE"; an all-blank name becomes an empty string.
        size_t end = name.find_last_not_of(' ');
        names[i] = std::string(end == std::string_view::npos ? std::string_view{} : name.substr(0, std::min<size_t>(end + 1, 32)));
        for (char& c : names[i])
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return true;
}

// The working name table of a fill, from the pool and given back on every return.
struct name_table {
    std::string* names = nullptr;
    int count = 0;
    bool take(int n) {
        // At least one string is allocated, so new[] never gets a size of zero; count keeps n as
        // given, and nothrow turns a failed allocation into a false result.
        names = new (std::nothrow) std::string[static_cast<size_t>(std::max(n, 1))];
        count = n;
        return names != nullptr;
    }
    // Freed on destruction, so each early return of fill_rows after take releases the table.
    ~name_table() { delete[] names; }
};

// The rows of a curve (value_column 1, key_columns 1) or a surface (value_column 2, key 2).
int fill_rows(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, double* scale,
              int key_columns, int32_t* nxvals, int32_t* nzvals) {
    int count = slcnt(descriptions);
    // A curve needs one key and one plotted description, a surface two keys and one plotted; extra
    // descriptions are copied into each row as well.
    if (count < key_columns + 1) return RSKG_TOO_FEW_VARIABLES;
    // The rows of the previous group are cleared before anything is read, so a failed read leaves
    // coords empty.
    slclear(coords, 128);
    // One zero-filled column pointer per description, filled by zbynavg with that group's values.
    auto** columns = static_cast<double**>(vmalcp_handler(pool, sizeof(double*) * count, QOR_ALLOC_ZERO));
    if (columns == nullptr) return RSKG_LIST_FAILED;
    // Returns the pointer array to the pool on every return below, whatever the outcome.
    struct give_back {
        qor_pool* pool;
        double** columns;
        int count;
        ~give_back() { vmfree_handler(pool, columns, sizeof(double*) * count, QOR_FREE_SIZED); }
    } release{pool, columns, count};
    int64_t observations = 0;
    int group = 0;
    if (zbynavg(nav, &observations, &group, count, columns, 0, nullptr) != BYNAV_OK || observations <= 0)
        return RSKG_NO_GROUP_DATA;
    name_table table;
    if (!table.take(count)) return RSKG_LIST_FAILED;
    if (!description_names(descriptions, count, table.names)) return RSKG_NOTHING;
    // The plotted column comes right after the keys: index 1 for a curve, 2 for a surface.
    const double* plotted = columns[key_columns];
    if (!usable_scale(*scale)) {
        *scale = getscale(observations, plotted);
        if (qor::is_missing(*scale)) *scale = 1.0;
    }
    double inverse = 1.0 / *scale;
    // Row names are right-aligned to the digits of the observation count: 1500 observations give
    // names such as "   7".
    int width = digits_of(observations);
    int64_t rows = 0, empty = 0;
    double first_x = 0, tolerance = 0;
    if (nzvals != nullptr) *nzvals = 0;
    if (nxvals != nullptr) *nxvals = 0;
    for (int64_t i = 0; i < observations; ++i) {
        bool keys_present = true;
        for (int k = 0; k < key_columns; ++k) keys_present &= !qor::is_missing(columns[k][i]);
        // An observation with any missing key gets no row and no number, so row numbers stay
        // contiguous over kept rows.
        if (!keys_present) continue;
        ++rows;
        double value = plotted[i];
        // A missing plotted value still gets a row but counts as empty.
        if (qor::is_missing(value)) ++empty;
        if (nzvals != nullptr) {
            double x = columns[0][i];
            // For a surface, nzvals counts the kept rows whose first key equals the first kept
            // row's, within 1e-12 of its magnitude; a first key of 0 must match exactly.
            if (rows == 1) {
                first_x = x;
                tolerance = std::fabs(x) * 1e-12;
            }
            if (std::fabs(x - first_x) <= tolerance) ++*nzvals;
        }
        qor_list* row = append_display_row(pool, coords, rows, width);
        int failed = row == nullptr ? 1 : 0;
        // Each description's value is appended under its upper-cased name, then SCALED holds the
        // plotted value times 1/scale; a missing value stays missing.
        for (int k = 0; k < count && failed == 0; ++k)
            failed |= slinsd(row, columns[k][i], QOR_SL_APPEND, table.names[k]);
        if (failed == 0)
            failed |= slinsd(row, qor::is_missing(value) ? value : value * inverse, QOR_SL_APPEND, "SCALED");
        if (failed != 0) {
            // Any list failure clears all rows made so far, so no partial display is left.
            slclear(coords, 128);
            return RSKG_LIST_FAILED;
        }
    }
    if (nzvals != nullptr) {
        if (empty < rows && *nzvals != 0) {
            *nxvals = static_cast<int32_t>(rows / *nzvals);
            return RSKG_OK;
        }
        // Also reached when no row was kept, since nzvals then stays 0.
        return RSKG_EMPTY_ROWS;
    }
    // A curve with no kept rows also counts as empty, since empty and rows are both 0.
    return empty == rows ? static_cast<int>(RSKG_EMPTY_ROWS) : static_cast<int>(RSKG_OK);
}

}  // namespace

qor_list* append_display_row(qor_pool* pool, qor_list* rows, int64_t row, int width) {
    // The name is written here rather than through the formatter: a fill of a long group names
    // a row per observation, and this is most of the cost of naming one.
    char digits[24];
    int count = 0;
    // The magnitude is taken in unsigned arithmetic, so the most negative row number does not
    // overflow.
    uint64_t magnitude = row < 0 ? 0 - static_cast<uint64_t>(row) : static_cast<uint64_t>(row);
    // Digits are collected least significant first and reversed into name below.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (row < 0) digits[count++] = '-';
    char name[48];
    int length = 0;
    // Pads with blanks up to width, capped at 24: row 7 with width 3 gives "  7". The 48-byte name
    // holds the padding plus up to 20 digits and a sign.
    for (int pad = std::min(width, 24) - count; pad > 0; --pad) name[length++] = ' ';
    while (count > 0) name[length++] = digits[--count];
    qor_list* list = nullptr;
    qor_list_id id = slnewl(&list, pool, kListType);
    if (id == 0 || list == nullptr) return nullptr;
    // If the new list cannot be inserted it is freed, so rows gains nothing and the caller gets
    // null.
    if (slinsl(rows, id, QOR_SL_APPEND, std::string_view(name, static_cast<size_t>(length))) != 0) {
        slfree(id, 0, pool);
        return nullptr;
    }
    return list;
}

int mbynavg_plc(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords, double* scale) {
    // The curve uses key column 0 and plotted column 1; the caller's scale is kept when usable,
    // and no grid counts are made.
    if (slcnt(descriptions) < 1) return RSKG_TOO_FEW_VARIABLES;
    return fill_rows(pool, nav, descriptions, coords, scale, 1, nullptr, nullptr);
}

int mbynavg_pls(qor_pool* pool, zbynav* nav, qor_list* descriptions, qor_list* coords,
                int32_t* nxvals, int32_t* nzvals, double* scale) {
    // The surface uses keys 0 and 1 and plotted column 2, and also reports the grid counts.
    return fill_rows(pool, nav, descriptions, coords, scale, 2, nxvals, nzvals);
}

int set_datalist(qor_pool* pool, qor_list* descriptions, int date_only, qor_list* data_list) {
    qor_list* data = nullptr;
    if (slgnl(data_list, "DATA", &data) != 0 || data == nullptr) return RSKG_NOTHING;
    qor_list* lists[2] = {};
    const char* names[2] = {"FORMATS", "LABELS"};
    for (int i = 0; i < 2; ++i) {
        // An existing FORMATS or LABELS list is reused; a missing one is made and appended. A
        // failure on LABELS leaves a FORMATS list already appended.
        if (slgnl(data_list, names[i], &lists[i]) == 0 && lists[i] != nullptr) continue;
        qor_list_id id = slnewl(&lists[i], pool, kListType);
        if (id == 0 || lists[i] == nullptr) return RSKG_LIST_FAILED;
        if (slinsl(data_list, id, QOR_SL_APPEND, names[i]) != 0) {
            slfree(id, 0, pool);
            return RSKG_LIST_FAILED;
        }
    }
    return setfmtlab(pool, descriptions, data, date_only, lists[0], lists[1]);
}

int getmem(int kind, graph_selection* member) {
    static constexpr struct { const char* name; int slot; } kMembers[] = {
        {"PLCURVE", 0}, {"PLSURF", 0}, {"SIMDENS", 0}, {"SIMSTAT", 1}, {"SIMRFIM", 2}, {"SIMSTAT", 1},
    };
    // The text is blank-filled first, so a name stands left-aligned in blanks. Kind 5 gives
    // "SIMRFIM", length 7, slot 2; kinds 4 and 6 both read SIMSTAT in slot 1.
    std::memset(member->text, ' ', sizeof member->text);
    if (kind < 1 || kind > 6) {
        member->length = 0;
        return -1;
    }
    const char* name = kMembers[kind - 1].name;
    member->length = static_cast<int16_t>(std::strlen(name));
    std::memcpy(member->text, name, std::strlen(name));
    return kMembers[kind - 1].slot;
}

int mbynavg(qor_pool* pool, rskgraf* graph, graph_message* message) {
    int code = RSKG_OK;
    std::string_view chosen_part;
    // SIMPART is read only for the simulation kind; an absent or blank value keeps the stored
    // part, and a longer one is cut to kSimPartMax.
    if (graph->display_kind == GRAPH_KIND_SIMULATION && slgnc(graph->display, "SIMPART", &chosen_part) == 0) {
        // A part a client chose replaces the selection.
        size_t end = chosen_part.find_last_not_of(' ');
        size_t length = end == std::string_view::npos ? 0 : std::min<size_t>(end + 1, kSimPartMax);
        if (length > 0) {
            std::memset(graph->simpart, ' ', sizeof graph->simpart);
            std::memcpy(graph->simpart, chosen_part.data(), length);
            graph->simpart_length = static_cast<int16_t>(length);
        }
    }
    switch (graph->display_kind) {
    case GRAPH_KIND_PL_CURVE:
        // The curve gets graph->scale itself, so a usable scale from an earlier group is kept.
        code = mbynavg_plc(pool, graph->navigators[0], graph->dispvars, graph->coords, &graph->scale);
        break;
    case GRAPH_KIND_PL_SURFACE: {
        // The surface starts from 0, so its scale is derived anew for each group.
        double scale = 0;
        code = mbynavg_pls(pool, graph->navigators[0], graph->dispvars, graph->coords,
                           &graph->nxvals, &graph->nzvals, &scale);
        graph->scale = scale;
        // The grid counts are written to the display even when no plotted value was present.
        if ((code == RSKG_OK || code == RSKG_EMPTY_ROWS) &&
            (slsni(graph->display, "NXVALS", graph->nxvals) != 0 ||
             slsni(graph->display, "NZVALS", graph->nzvals) != 0))
            code = RSKG_LIST_FAILED;
        break;
    }
    case GRAPH_KIND_DENSITY: {
        // Each member only when it is open; the statistics use the scale the curve just set.
        const char* members[3] = {"SIMDENS", "SIMSTAT", "SIMRFIM"};
        // Slots run in order 0, 1, 2, skipping unopened ones. Any non-OK result replaces code, so
        // only an EMPTY_ROWS result lets the loop go on.
        for (int slot = 0; slot < 3 && (code == RSKG_OK || code == RSKG_EMPTY_ROWS); ++slot) {
            if (graph->navigators[slot] == nullptr) continue;
            qor_list* descriptions = nullptr;
            if (slgnl(graph->dispvars, members[slot], &descriptions) != 0 || descriptions == nullptr) {
                code = RSKG_NOTHING;
                break;
            }
            int filled = RSKG_OK;
            if (slot == 0) {
                double scale = 0;
                // Slot 0 starts from 0 and its result becomes graph->scale, which slot 1 reads
                // next.
                filled = mbynavg_d(pool, graph->navigators[0], descriptions, graph->coords, &scale);
                graph->scale = scale;
            } else if (slot == 1) {
                graph_label label{};
                filled = mbynavg_s(pool, graph->navigators[1], descriptions, graph->scale, graph->stats,
                                   graph->limits, &graph->disttype, &label);
                graph->distlabel_length = label.length;
                std::memcpy(graph->distlabel, label.text, sizeof label.text);
            } else {
                filled = mbynavg_h(pool, graph->navigators[2], descriptions, graph->vlist, graph->hlist);
            }
            if (filled != RSKG_OK) code = filled;
        }
        break;
    }
    case GRAPH_KIND_SIMULATION: {
        // Working copies of the part and label, which the fills may change. They are copied back
        // at the end of this case; the early breaks leave the stored values as they were.
        graph_selection selection{};
        selection.length = graph->simpart_length;
        std::memcpy(selection.text, graph->simpart, sizeof selection.text);
        graph_label label{};
        label.length = graph->distlabel_length;
        std::memcpy(label.text, graph->distlabel, sizeof label.text);
        qor_list* descriptions = nullptr;
        if (graph->navigators[1] != nullptr) {
            if (slgnl(graph->dispvars, "SIMSTAT", &descriptions) != 0 || descriptions == nullptr) {
                code = RSKG_NOTHING;
                break;
            }
            double scale = 0;
            code = mbynavg_stat(pool, graph->navigators[1], descriptions, graph->coords, graph->stats,
                                &selection, &label, &graph->disttype, &scale);
            graph->scale = scale;
            // The data list of the statistics is set only after a fully successful fill.
            if (code == RSKG_OK) code = set_datalist(pool, descriptions, 0, graph->datalist);
        }
        if ((code == RSKG_OK || code == RSKG_EMPTY_ROWS) && graph->navigators[2] != nullptr) {
            if (slgnl(graph->dispvars, "SIMRFIM", &descriptions) != 0 || descriptions == nullptr) {
                code = RSKG_NOTHING;
                break;
            }
            double hmax = 0;
            // The first failure is the one reported: a sum of codes names none of them.
            int filled = mbynavg_sens(pool, graph->navigators[2], descriptions, &selection, &graph->disttype,
                                      graph->hlist, &graph->nhvals, &hmax);
            int listed = set_datalist(pool, descriptions, 0, graph->datalist2);
            int shown = slsni(graph->display, "NHVALS", graph->nhvals) != 0 || slsnd(graph->display, "HMAX", hmax) != 0
                ? static_cast<int>(RSKG_LIST_FAILED) : static_cast<int>(RSKG_OK);
            int first = filled != RSKG_OK ? filled : listed != RSKG_OK ? listed : shown;
            // A sensitivity failure replaces only an OK code, so an earlier EMPTY_ROWS from the
            // statistics stays.
            if (first != RSKG_OK && code == RSKG_OK) code = first;
        }
        graph->simpart_length = selection.length;
        std::memcpy(graph->simpart, selection.text, sizeof selection.text);
        graph->distlabel_length = label.length;
        std::memcpy(graph->distlabel, label.text, sizeof label.text);
        break;
    }
    default:
        code = RSKG_NOTHING;
        break;
    }
    // The outcome is stored before reporting, including EMPTY_ROWS.
    graph->last_fill = code;
    if (code != RSKG_OK) {
        if (message != nullptr) graph_reply(message, rcmsg(code, 0));
        // EMPTY_ROWS still goes on to set the labels below. Other codes end here; with a message,
        // RSKG_NOTHING is returned as RSKG_FAILED_REPLY, and without one rcmsg is called with 1
        // instead.
        if (code != RSKG_EMPTY_ROWS) {
            if (message == nullptr) rcmsg(code, 1);
            return message != nullptr && code == RSKG_NOTHING ? RSKG_FAILED_REPLY : code;
        }
    }
    graph_selection selection{};
    selection.length = graph->simpart_length;
    std::memcpy(selection.text, graph->simpart, sizeof selection.text);
    graph_label label{};
    label.length = graph->distlabel_length;
    std::memcpy(label.text, graph->distlabel, sizeof label.text);
    int failed = set_display_labels(pool, graph->display_kind, graph->scale, graph->currency,
                                     &selection, &label, graph->disttype, graph->display);
    // Only the three known distribution types are written; any other value leaves DISTTYPE in the
    // display as it was.
    const char* dist = graph->disttype == kDistExposure ? "XAR"
                     : graph->disttype == kDistProfitLoss ? "VAR"
                     : graph->disttype == kDistOther ? "OTHER" : nullptr;
    if (dist != nullptr) failed |= slsnc(graph->display, "DISTTYPE", dist);
    if (graph->display_kind == GRAPH_KIND_SIMULATION)
        failed |= slsnc(graph->display, "SIMPART",
                        std::string_view(graph->simpart, static_cast<size_t>(std::max<int16_t>(graph->simpart_length, 0))));
    failed |= slsnd(graph->display, "SCALE", graph->scale);
    // The results of all label and value writes are or-ed together, so any single failure is
    // reported as RSKG_LIST_FAILED.
    if (failed != 0) {
        rcmsg(RSKG_LIST_FAILED, 1);
        return RSKG_LIST_FAILED;
    }
    return RSKG_OK;
}
