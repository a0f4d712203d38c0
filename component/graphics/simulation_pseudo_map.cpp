// The pseudo map of a simulation-over-time graph: one entry per simulation part of each analysis
// (and simulation case), with the text a selector shows for it ("1. VaR: P/L").
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "component/graphics/graph_engine.h"
#include "host/print.h"

namespace {

constexpr int kListType = 84;
// Message numbers logged from kGraphMessageTable. kMsgNoKey is used when a key part is missing or
// no group is found, kMsgNotPositioned when a group cannot be positioned, and kMsgNotRead when its
// rows cannot be read.
constexpr int kMsgNoKey = 7061, kMsgNotPositioned = 7062, kMsgNotRead = 7063;
// Joins the analysis and case parts of a composed key, so that analysis "1" with case "23" stays
// distinct from analysis "12" with case "3".
constexpr std::string_view kSeparator = "<@>";

// Trims blanks only, not other white space. An empty or all-blank text gives an empty view; for
// example, "  VaR " gives "VaR".
std::string_view stripped(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return {};
    size_t begin = text.find_first_not_of(' ');
    return text.substr(begin, end + 1 - begin);
}

// Upper-cases ASCII letters only and leaves every other byte as it is.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The character description of a name: its upper-cased NAME and NLNG; false when absent, blank
// or without length.
bool character_description(qor_list* descriptions, const char* item, std::string* name, int* length,
                           int* position) {
    // slsrchn gives a 1-based position, and anything below 1 means the name is absent. The
    // position is passed back because the caller compares the two positions to tell which data
    // column is which.
    qor_list* description = nullptr;
    *position = slsrchn(descriptions, item);
    if (*position < 1 || slitml(descriptions, *position, &description) != 0 || description == nullptr)
        return false;
    std::string_view text;
    int16_t nlng = 0;
    slgnc(description, "NAME", &text, "");
    slgns(description, "NLNG", &nlng, 0);
    *name = upper(stripped(text));
    *length = nlng;
    return !name->empty() && nlng > 0;
}

// Counts decimal digits, for example 7 gives 1, 10 gives 2 and 120 gives 3. A count below 10, zero
// or negative included, gives 1.
int digits_of(int64_t count) {
    int digits = 1;
    for (int64_t n = count; n >= 10; n /= 10) ++digits;
    return digits;
}

}  // namespace

int simtime_pseudo(const char* analysis, int analysis_length, const char* simulation_case, int case_length,
                   const char* part, int part_length, const char* result, int result_length, int size,
                   char* buffer) {
    // The buffer is filled with blanks and is not left nul-terminated. After formatting, the byte
    // at the returned length is set back to a blank.
    if (buffer == nullptr || size <= 0) return 0;
    std::memset(buffer, ' ', static_cast<size_t>(size));
    // The result name without its first three characters (a shorter name leaves nothing), cut
    // before a ":" that does not start it.
    std::string_view r;
    // For example, a result "xx_VaR: total" (13 characters) drops "xx_" to give "VaR: total". The
    // colon at index 3 then cuts it to "VaR". A colon at index 0 leaves the text whole.
    if (result != nullptr && result_length > 3) r = std::string_view(result + 3, static_cast<size_t>(result_length - 3));
    size_t colon = r.find(':');
    if (colon != std::string_view::npos && colon > 0) r = r.substr(0, colon);
    int length = 0;
    // Three forms, shown for analysis "1", result "VaR" and part "P/L": with no case or no part,
    // "1. VaR"; with case "0", "1. VaR: P/L"; with case "2", "1. VaR: (2) P/L".
    if (case_length <= 0 || part_length <= 0)
        length = xpsstr(buffer, size, "%*s. %*s", analysis_length, analysis, static_cast<int>(r.size()), r.data());
    else if (case_length == 1 && simulation_case[0] == '0')
        length = xpsstr(buffer, size, "%*s. %*s: %*s", analysis_length, analysis, static_cast<int>(r.size()),
                        r.data(), part_length, part);
    else
        length = xpsstr(buffer, size, "%*s. %*s: (%*s) %*s", analysis_length, analysis,
                        static_cast<int>(r.size()), r.data(), case_length, simulation_case, part_length, part);
    // The clamp keeps buffer[length] inside the buffer. A negative count from xpsstr becomes 0.
    length = std::clamp(length, 0, size - 1);
    buffer[length] = ' ';
    return length;
}

int simtime_pseudomap(qor_pool* pool, rskgraf* graph, qor_list* descriptions) {
    if (descriptions == nullptr) return RSKG_TOO_FEW_VARIABLES;
    // The map is cleared first. A failure further on leaves it holding only the entries made so
    // far.
    slclear(graph->pseudomap, 128);
    std::string part_name, result_name;
    int part_nlng = 0, result_nlng = 0, part_position = 0, result_position = 0;
    if (!character_description(descriptions, "SIMULATIONPART", &part_name, &part_nlng, &part_position) ||
        !character_description(descriptions, "RESULTNAME", &result_name, &result_nlng, &result_position))
        return RSKG_NOTHING;
    // Only one or two BY variables are handled, and the keys come from the group table, so without
    // one there is nothing to map.
    if (graph->by_var_count > 2 || graph->group_table == nullptr) return RSKG_NOTHING;
    // The key parts: ANALYSISNUMBER and, with two BY variables, SIMULATIONCASE.
    const char* part_vars[2] = {"ANALYSISNUMBER", "SIMULATIONCASE"};
    int parts = graph->by_var_count == 2 ? 2 : 1;
    int offsets[2] = {0, 0}, widths[2] = {0, 0};
    for (int p = 0; p < parts; ++p) {
        int position = slsrchn(graph->byinfo, part_vars[p]);
        // The key part must be one of the navigable variables. Its offset is the sum of the widths
        // before it. For example, with widths {4, 3}, SIMULATIONCASE at position 2 gets offset 4
        // and width 3.
        if (position < 1 || position > graph->nav_var_count) {
            xpmlog(kGraphMessageTable, kMsgNoKey);
            return RSKG_NO_GROUP;
        }
        for (int i = 0; i < position - 1; ++i) offsets[p] += graph->group_table->widths[i];
        widths[p] = graph->group_table->widths[position - 1];
    }
    // Room for the four texts and the separators between them.
    size_t room = static_cast<size_t>(part_nlng + result_nlng + widths[0] + widths[1]) + 8;
    std::string text(room + 1, ' ');
    // The first group of each distinct key, by group number.
    int32_t groups = graph->group_table->group_count;
    std::vector<int32_t> noted;
    std::vector<std::string> seen_keys;
    // Only the first group of each distinct composed key is kept, by its 1-based number (g + 1),
    // which is the form bysetgroup takes.
    for (int32_t g = 0; g < groups; ++g) {
        const char* key = graph->group_table->data_order_keys[g];
        std::string composed(stripped(std::string_view(key + offsets[0], static_cast<size_t>(widths[0]))));
        if (parts == 2) {
            composed += kSeparator;
            composed += stripped(std::string_view(key + offsets[1], static_cast<size_t>(widths[1])));
        }
        if (std::find(seen_keys.begin(), seen_keys.end(), composed) != seen_keys.end()) continue;
        seen_keys.push_back(composed);
        noted.push_back(g + 1);
    }
    if (noted.empty()) {
        xpmlog(kGraphMessageTable, kMsgNoKey);
        return RSKG_NO_GROUP;
    }
    // The entry names are padded to this many digits.
    int width = digits_of(static_cast<int64_t>(noted.size()));
    int64_t entries = 0;
    zbynav* active = graph->navigators[graph->active_nav];
    // The two columns are taken in description order, so column 0 is SIMULATIONPART when its
    // description comes before RESULTNAME's.
    bool part_first = part_position < result_position;
    for (int32_t group : noted) {
        // A group that cannot be positioned or read is logged and skipped, and the map goes on
        // with the next one.
        if (bysetgroup(pool, graph, group) != RSKG_OK) {
            xpmlog(kGraphMessageTable, kMsgNotPositioned);
            continue;
        }
        char* columns[2] = {};
        int64_t observations = 0;
        if (zbynavg(active, &observations, nullptr, 0, nullptr, 2, columns) != BYNAV_OK || observations <= 0) {
            xpmlog(kGraphMessageTable, kMsgNotRead);
            continue;
        }
        const char* parts_column = part_first ? columns[0] : columns[1];
        const char* results_column = part_first ? columns[1] : columns[0];
        int part_width = zbynav_char_width(active, part_first ? 0 : 1);
        int result_width = zbynav_char_width(active, part_first ? 1 : 0);
        // The group number is 1-based, so one is subtracted to index the keys.
        const char* key = graph->group_table->data_order_keys[group - 1];
        std::string_view analysis = stripped(std::string_view(key + offsets[0], static_cast<size_t>(widths[0])));
        std::string_view simulation_case =
            parts == 2 ? stripped(std::string_view(key + offsets[1], static_cast<size_t>(widths[1]))) : std::string_view();
        // Within one group each part is mapped once, using the result of its first row. Rows with
        // a blank part or result are skipped.
        std::vector<std::string> parts_seen;
        for (int64_t i = 0; i < observations; ++i) {
            std::string_view part = stripped(std::string_view(parts_column + i * part_width, static_cast<size_t>(part_width)));
            std::string_view result = stripped(std::string_view(results_column + i * result_width, static_cast<size_t>(result_width)));
            if (part.empty() || result.empty()) continue;
            if (std::find(parts_seen.begin(), parts_seen.end(), part) != parts_seen.end()) continue;
            parts_seen.emplace_back(part);
            int length = simtime_pseudo(analysis.data(), static_cast<int>(analysis.size()), simulation_case.data(),
                                        static_cast<int>(simulation_case.size()), part.data(),
                                        static_cast<int>(part.size()), result.data(), static_cast<int>(result.size()),
                                        static_cast<int>(text.size()), text.data());
            char name[24];
            // Entry names count across all groups and are padded on the left to width digits. For
            // example, width 2 gives " 3".
            int name_length = xpsstr(name, sizeof name, "%*li", width, static_cast<long>(++entries));
            qor_list* entry = nullptr;
            qor_list_id id = slnewl(&entry, pool, kListType);
            // The entry goes into the pseudomap before its fields are filled. If a field insert
            // fails later, the call returns RSKG_LIST_FAILED with the entry already in the map.
            if (id == 0 || entry == nullptr) return RSKG_LIST_FAILED;
            if (slinsl(graph->pseudomap, id, QOR_SL_APPEND, std::string_view(name, static_cast<size_t>(name_length))) != 0) {
                slfree(id, 0, pool);
                return RSKG_LIST_FAILED;
            }
            // Fields are keyed by ANALYSISNUMBER, then SIMULATIONCASE (two key parts only), then
            // the upper-cased NAMEs of the part and result descriptions, and finally PSEUDOVALUE.
            int failed = slinsc(entry, analysis, QOR_SL_APPEND, part_vars[0]);
            if (parts == 2) failed |= slinsc(entry, simulation_case, QOR_SL_APPEND, part_vars[1]);
            failed |= slinsc(entry, part, QOR_SL_APPEND, part_name);
            failed |= slinsc(entry, result, QOR_SL_APPEND, result_name);
            failed |= slinsc(entry, stripped(std::string_view(text.data(), static_cast<size_t>(length))),
                             QOR_SL_APPEND, "PSEUDOVALUE");
            if (failed != 0) return RSKG_LIST_FAILED;
        }
    }
    // RSKG_OK is returned even when groups were skipped along the way.
    return RSKG_OK;
}
