// The cash-flow gap charts of a report: an ALGAPS member read through a BY-group navigator (its
// class variables and ALType as BY variables, DATE, BucketAmt and CumBucketAmt as columns), one
// chart per group in data order: the bucket amounts as bars and the cumulative amount as a line.
#include <cstring>
#include <string>
#include <vector>

#include "component/graphics/by_group_navigator.h"
#include "component/graphics/graph_labels_scales.h"
#include "component/report/graph_report.h"
#include "component/report/report_properties.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

const char* const kColumns[] = {"DATE", "BUCKETAMT", "CUMBUCKETAMT"};

// Closes the navigator in its destructor, so every return from report_gap_graph, the early failure
// returns included, passes through zbynavc, whether or not zbynavo left a navigator in nav.
struct navigator_guard {
    zbynav* nav = nullptr;
    ~navigator_guard() { zbynavc(nav); }
};

// A null text or a negative length gives an empty string; trailing blanks are dropped, so ("USD
// ", 8) gives "USD" and an all-blank field gives "".
std::string trimmed(const char* text, int length) {
    std::string value(text != nullptr ? text : "", text != nullptr ? static_cast<size_t>(std::max(length, 0)) : 0);
    size_t end = value.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

// The moves of the page from group g of `groups` in data order: a gap chart has no total to go to.
std::vector<qor_graph_nav_entry> moves_from(int g, int groups, int drawn) {
    // A target outside 1..groups, or the group already shown, gets code 180 and no target; a group
    // past the drawn ones gets target 0. With g=1, groups=5 and drawn=3: BYFIRST and BYPREV get
    // 180, BYNEXT targets 2, BYLAST gets target 0, and BYTOTAL always gets 180.
    auto move = [&](const char* action, int target) {
        qor_graph_nav_entry entry;
        entry.action = action;
        if (target < 1 || target > groups || target == g) {
            entry.code = 180;
        } else {
            entry.target = target <= drawn ? target : 0;
        }
        return entry;
    };
    return {move("BYFIRST", 1), move("BYPREV", g - 1), move("BYNEXT", g + 1), move("BYLAST", groups),
            move("BYTOTAL", 0)};
}

// The BY values of a BY line `A="x" B="y"`, in order.
std::vector<std::string> values_of(const std::string& by_line) {
    std::vector<std::string> values;
    size_t at = 0;
    // A quoted value runs to the next quote, so blanks and '=' inside it are skipped; an unquoted
    // value runs to the next blank. An unclosed quote takes the rest of the line. For example,
    // `A="x y" B=3` gives "x y", then "3".
    while ((at = by_line.find('=', at)) != std::string::npos) {
        size_t start = at + 1;
        size_t end;
        if (start < by_line.size() && by_line[start] == '"') {
            end = by_line.find('"', start + 1);
            values.push_back(by_line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        } else {
            end = by_line.find(' ', start);
            values.push_back(by_line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        if (end == std::string::npos) break;
        at = end;
    }
    return values;
}

}  // namespace

int report_gap_graph(const report_request& request, const report_statement& statement, int graph_number,
                     report_output* out) {
    const std::string shown_name = report_member_name(statement);
    // Blank-padded to 8 characters with no terminator; a longer libref is cut at 8.
    char libref[8];
    std::memset(libref, ' ', sizeof libref);
    std::memcpy(libref, statement.libref.data(), std::min<size_t>(statement.libref.size(), 8));
    qor_member_name member{};
    member.length = static_cast<int16_t>(statement.member.size());
    std::memset(member.text, ' ', sizeof member.text);
    std::memcpy(member.text, statement.member.data(), statement.member.size());
    navigator_guard guard;
    int rc = zbynavo(&guard.nav, libref, &member, 1, nullptr);
    int found = 0;
    // Each column is declared as a numeric X column. A column the member lacks is only left
    // uncounted, and any other error stops the declarations.
    for (const char* column : kColumns) {
        if (rc != BYNAV_OK) break;
        int declared = zbynavv(guard.nav, column, static_cast<int>(std::strlen(column)), BYNAV_KIND_NUMERIC,
                               BYNAV_ROLE_X, 0, nullptr);
        if (declared == BYNAV_OK) ++found;
        else if (declared != BYNAV_NOT_FOUND) rc = declared;
    }
    int by_count = 0;
    bynav_info* info = nullptr;
    bynav_keys* keys = nullptr;
    // A member lacking any of the three columns is refused with BYNAV_BAD_DATA before its BY
    // variables are read.
    if (rc == BYNAV_OK && found == 3) rc = zbynavb(guard.nav, &by_count, &info, &keys);
    else if (rc == BYNAV_OK) rc = BYNAV_BAD_DATA;   // a gap member has all three columns
    // BYNAV_NO_BY still draws. With it, keys can stay null, so the member is one group, and
    // by_count stays 0, so no group is positioned.
    if (rc != BYNAV_OK && rc != BYNAV_NO_BY) {
        xpmlog(598, kGraphFailureMessage);
        return 1;
    }
    const int groups = keys != nullptr ? keys->group_count : 1;
    // Drawing is capped at MAXGROUPS. For example, 12 groups with maxgroups 10 draws 10 groups and
    // notes "2 groups left out".
    const int drawn = std::min(groups, request.maxgroups);
    qor_graph_section& section = out->section;
    section.heading = shown_name;
    for (int k = 0; k < by_count && info != nullptr; ++k)
        section.by_names.push_back(trimmed(info[k].name, info[k].name_length));
    const qor_graph_options options{request.maxpoints};
    // The amounts are in the results' currency (none when the run had none).
    char currency[8];
    result_currency(statement.libref, currency);
    // An all-blank currency gives the title "Amount"; "USD" gives "Amount (USD)".
    const std::string unit = trimmed(currency, 8);
    const std::string amount_title = unit.empty() ? std::string("Amount") : "Amount (" + unit + ")";
    for (int g = 1; g <= drawn; ++g) {
        const char* line = nullptr;
        int line_length = 0;
        if (by_count > 0) {
            // The first group is reached with FIRST and each later one with NEXT, so groups come
            // in data order. The FIRST and LAST statuses mark the ends and count as success.
            int moved = zbynavp(guard.nav, g == 1 ? BYNAV_GROUP_FIRST : BYNAV_GROUP_NEXT, nullptr, nullptr, &line,
                                &line_length);
            if (moved != BYNAV_OK && moved != BYNAV_FIRST && moved != BYNAV_LAST) {
                xpmlog(598, kGraphFailureMessage);
                return 1;
            }
        }
        int64_t observations = 0;
        double* columns[3] = {};
        // The group loop reads columns 0, 1 and 2 as date, bucket and cumulative, so it relies on
        // kColumns keeping that order. Each array holds `observations` values and is copied into
        // the chart's vectors.
        if (zbynavg(guard.nav, &observations, nullptr, 3, columns, 0, nullptr) != BYNAV_OK) {
            xpmlog(598, kGraphFailureMessage);
            return 1;
        }
        qor_graph_gaps gaps;
        gaps.header.titles = {"Cash-flow gaps", shown_name};
        gaps.header.byline = trimmed(line, line_length);
        gaps.header.x_label = "Date";
        gaps.header.y_label = amount_title;
        gaps.date.assign(columns[0], columns[0] + observations);
        gaps.bucket.assign(columns[1], columns[1] + observations);
        gaps.cumulative.assign(columns[2], columns[2] + observations);
        qor_graph_group group;
        group.byline = gaps.header.byline;
        group.by_values = values_of(group.byline);
        group.svg = qor_graph_svg_gaps(gaps, options);
        group.nav = moves_from(g, groups, drawn);
        // Each drawn group writes one SVG file, numbered by its place g in data order.
        out->files.push_back({report_svg_path(request, out->stem, g), group.svg});
        section.groups.push_back(std::move(group));
    }
    // Groups past MAXGROUPS are reported both in the section's note and in the log.
    if (drawn < groups) {
        section.note = std::to_string(groups - drawn) + " groups left out (MAXGROUPS=" +
                       std::to_string(request.maxgroups) + ")";
        xpmlog(598, 7402, graph_number, static_cast<int>(shown_name.size()), shown_name.c_str(), drawn, groups,
               request.maxgroups);
    }
    return 0;
}
