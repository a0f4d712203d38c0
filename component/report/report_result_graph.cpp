// One GRAPH statement over a result member of a run: the graph opened on the member with the
// kind's descriptions, the cross-classification of the result library (catalog PROPERS, entry
// BYVARS) and its currency (entry GENERAL); each BY group, up to MAXGROUPS=, drawn as an SVG
// frame; and, per group, the group each move of the page's navigation reaches, as the graph
// engine computes it.
#include <algorithm>
#include <cstring>
#include <string>

#include "component/graphics/graph_engine.h"
#include "component/report/graph_report.h"
#include "component/report/report_frame_programs.h"
#include "component/report/report_frames.h"
#include "component/report/report_properties.h"
#include "host/print.h"

namespace {

constexpr int kListType = 84;
const char* const kPageMoves[] = {"BYFIRST", "BYPREV", "BYNEXT", "BYLAST", "BYTOTAL"};
// The selector's moves of one navigation variable, named on the page with the variable's
// number after them ("SELNEXT2"), as NAVIGATE names them.
const char* const kPageSelections[] = {"SELFIRST", "SELPREV", "SELNEXT", "SELLAST", "SELTOTAL"};

// A reply message with its own buffer.
struct reply {
    char text[512];
    graph_message message{static_cast<uint16_t>(sizeof text), 0, text};
    std::string shown() const {
        std::string value(text, message.length);
        size_t end = value.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : value.substr(0, end + 1);
    }
    void clear() { message.length = 0; }
};

// Frees the graph object and the description lists on every exit.
struct open_graph {
    qor_pool* pool;
    rskgraf* graph = nullptr;
    qor_list* dispvars = nullptr;
    qor_list* byvars = nullptr;
    qor_list* ccvars = nullptr;
    explicit open_graph(qor_pool* p) : pool(p) {}
    ~open_graph() {
        rskgtrm(pool, graph);
        for (qor_list* list : {dispvars, byvars, ccvars})
            if (list != nullptr) sldel(list, 0);
    }
};

std::string by_line_of(rskgraf* graph) {
    std::string_view line;
    slgnc(graph->display, "BYLINE", &line);
    size_t end = line.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(line.substr(0, end + 1));
}

// Stands the graph on group g and refills its display: 0 drawn, 51 drawn without values, else
// the move's code (its reason in the reply).
int show_group(qor_pool* pool, rskgraf* graph, int g, reply* answer) {
    answer->clear();
    // A group without a value to draw is shown (the move succeeds) but its fill said so.
    const auto shown = [graph]() -> int {
        return graph->last_fill == RSKG_EMPTY_ROWS ? static_cast<int>(RSKG_EMPTY_ROWS) : static_cast<int>(RSKG_OK);
    };
    if (graph->nav_var_count <= 0) return shown();   // one group, filled by the open
    int rc = rskgupd(pool, 0, graph, "BYGROUP", 7, g, 0, &answer->message);
    if (rc == RSKG_OK) return shown();
    // A group whose values are all missing reaches the group but its fill says so.
    if (graph_current_group(graph) == g && mbynavg(pool, graph, nullptr) == RSKG_EMPTY_ROWS) {
        int length = 0;
        const char* line = zbynav_line(graph->navigators[graph->active_nav], &length);
        slsnc(graph->display, "BYLINE", length > 0 ? std::string_view(line, static_cast<size_t>(length)) : " ");
        return RSKG_EMPTY_ROWS;
    }
    return rc == 0 ? RSKG_FAILED_REPLY : rc;
}

// The group shown, drawn by the graph's display frame: the SVG document it leaves in DISPLAY.
// Empty when the frame did not start (7019 is logged).
std::string displayed_svg(qor_pool* pool, rskgraf* graph, std::size_t maxpoints) {
    slsni(graph->display, "MAXPOINTS", static_cast<int32_t>(std::min<std::size_t>(maxpoints, 100000000)));
    std::string svg;
    if (rskgdpy(pool, 0, graph) == RSKG_OK) {
        std::string_view text;
        if (slgnc(graph->display, "SVG", &text) == 0) svg.assign(text);
        slsnc(graph->display, "SVG", "");
    }
    rskgdpt(pool, 0, graph);
    return svg;
}

// The values of the navigation variables of group g (BYGRPINFO) and their names (BYINFO).
std::vector<std::string> group_values(const rskgraf* graph, int g) {
    std::vector<std::string> values;
    qor_list* group = nullptr;
    if (slitml(graph->bygrpinfo, g, &group) != 0 || group == nullptr) return values;
    for (int i = 1; i <= slcnt(group); ++i) {
        std::string value;
        slstrng(group, i, &value);
        size_t end = value.find_last_not_of(' ');
        size_t start = value.find_first_not_of(' ');
        values.push_back(end == std::string::npos ? std::string() : value.substr(start, end - start + 1));
    }
    return values;
}

// Whether group g is a group of the whole book: every class variable on its total ("+", or "_"
// for a number); false when the graph has no class variable.
bool is_whole_book(const rskgraf* graph, int g) {
    std::vector<int> classes;
    for (int i = 1; i <= slcnt(graph->byinfo); ++i) {
        qor_list* about = nullptr;
        std::string_view type;
        if (slitml(graph->byinfo, i, &about) == 0 && about != nullptr && slgnc(about, "BYTYPE", &type) == 0 &&
            type.substr(0, 2) == "CC")
            classes.push_back(i - 1);
    }
    if (classes.empty()) return false;
    const std::vector<std::string> values = group_values(graph, g);
    for (int c : classes)
        if (static_cast<size_t>(c) >= values.size() ||
            (values[static_cast<size_t>(c)] != "+" && values[static_cast<size_t>(c)] != "_"))
            return false;
    return true;
}

// The whole book's group kept under MAXGROUPS=: the one the graph opens on, which is where Total
// leads from the first group (a member of several results, simulations or analyses, has a
// whole-book group per result, and the open stands on the first group's); else the last one
// there is; 0 when there is none.
int whole_book_group(const rskgraf* graph, int groups, int opened_on) {
    if (opened_on >= 1 && opened_on <= groups && is_whole_book(graph, opened_on)) return opened_on;
    for (int g = groups; g >= 1; --g)
        if (is_whole_book(graph, g)) return g;
    return 0;
}

std::vector<std::string> navigation_names(const rskgraf* graph) {
    std::vector<std::string> names;
    for (int i = 1; i <= slcnt(graph->byinfo); ++i) {
        std::string_view name;
        slni(graph->byinfo, i, &name);
        names.emplace_back(name);
    }
    return names;
}

// A move of the page: the action as the engine takes it, the variable it applies to (0 for the
// BY moves) and its name in the page's table.
struct page_move {
    const char* action;
    int variable;
    std::string name;
};

std::vector<page_move> page_moves(const rskgraf* graph) {
    std::vector<page_move> moves;
    for (const char* action : kPageMoves) moves.push_back({action, 0, action});
    for (int v = 1; v <= graph->nav_var_count; ++v)
        for (const char* action : kPageSelections) moves.push_back({action, v, action + std::to_string(v)});
    return moves;
}

// Where each move of the page leads from group g: the engine's answer, not the script's. The
// graph keeps a fill record, so that standing on a group and moving cost the navigator's steps,
// not fills. `page_of` gives each group's place on the page (0: left out, the move stays).
std::vector<qor_graph_nav_entry> moves_from(qor_pool* pool, rskgraf* graph, int g, const std::vector<int>& page_of) {
    std::vector<qor_graph_nav_entry> moves;
    reply answer;
    // A move refused with nothing to do (180) changes nothing: the next move starts from the
    // group as it stands, without standing on it again.
    bool standing = false;
    for (const page_move& move : page_moves(graph)) {
        qor_graph_nav_entry entry;
        entry.action = move.name;
        if (graph->nav_var_count <= 0) {
            entry.code = RSKG_NOT_OPEN;
            moves.push_back(entry);
            continue;
        }
        if (!standing && show_group(pool, graph, g, &answer) > RSKG_EMPTY_ROWS) break;
        answer.clear();
        entry.code = rskgupd(pool, 0, graph, move.action, static_cast<int>(std::strlen(move.action)), move.variable, 0,
                             &answer.message);
        entry.message = answer.shown();
        int reached = graph_current_group(graph);
        if ((entry.code == RSKG_OK || entry.code == RSKG_FAILED_REPLY) && reached != g && reached >= 1 &&
            reached < static_cast<int>(page_of.size()))
            entry.target = page_of[static_cast<size_t>(reached)];
        standing = entry.code == RSKG_NOT_OPEN && reached == g;
        moves.push_back(entry);
    }
    return moves;
}

}  // namespace

report_fill_record::report_fill_record(rskgraf* shown) : graph(shown) {
    const int groups = graph->nav_var_count > 0 && graph->group_table != nullptr ? graph->group_table->group_count : 1;
    entries.assign(static_cast<size_t>(groups), RSKG_FILL_UNKNOWN);
    graph->fill_record = entries.data();
    graph->fill_record_count = groups;
}

report_fill_record::~report_fill_record() {
    graph->fill_record = nullptr;
    graph->fill_record_count = 0;
}

int report_result_graph(qor_pool* pool, const report_request& request, const report_statement& statement,
                        int graph_number, report_output* out) {
    const std::string shown_name = report_member_name(statement);
    const int kind = graph_member_kind(statement.member);
    if (kind == 0) {
        xpmlog(598, 7404, static_cast<int>(shown_name.size()), shown_name.c_str());
        return 1;
    }
    open_graph opened(pool);
    if (slnewl(&opened.dispvars, pool, kListType) == 0 || slnewl(&opened.byvars, pool, kListType) == 0 ||
        slnewl(&opened.ccvars, pool, kListType) == 0 ||
        graph_descriptions(pool, kind, opened.dispvars, opened.byvars) != RSKG_OK) {
        rcmsg(RSKG_LIST_FAILED, 1);
        return 1;
    }
    if (read_class_variables(statement.libref, opened.ccvars) != 0) return 1;
    char currency[8];
    result_currency(statement.libref, currency);
    char libref[8];
    std::memset(libref, ' ', sizeof libref);
    std::memcpy(libref, statement.libref.data(), std::min<size_t>(statement.libref.size(), 8));
    graph_selection member{};
    // A SIMTIME graph reads SIMSTAT and SIMRFIM; its name is the kind's.
    member.length = static_cast<int16_t>(std::min<size_t>(statement.member.size(), kSimPartMax));
    std::memset(member.text, ' ', sizeof member.text);
    std::memcpy(member.text, statement.member.data(), static_cast<size_t>(member.length));
    if (rskgint(pool, &opened.graph) != RSKG_OK) {
        rcmsg(RSKG_LIST_FAILED, 1);
        return 1;
    }
    rskgraf* graph = opened.graph;
    int rc = rskgopn(pool, 1, graph, libref, &member, nullptr, opened.dispvars, opened.ccvars, opened.byvars, kind,
                     currency);
    if (rc != RSKG_OK && rc != RSKG_EMPTY_ROWS) {
        xpmlog(598, kGraphFailureMessage);
        return 1;
    }
    const int groups = graph->nav_var_count > 0 && graph->group_table != nullptr ? graph->group_table->group_count : 1;
    // The groups drawn, in group order: all, or with more than MAXGROUPS= the first ones and the
    // whole book's group, which the Total button leads to wherever it sorts.
    std::vector<int> drawn;
    const int opened_on = graph_current_group(graph);
    const int whole_book = groups > request.maxgroups ? whole_book_group(graph, groups, opened_on) : 0;
    for (int g = 1; g <= groups && static_cast<int>(drawn.size()) < request.maxgroups - (whole_book > 0 ? 1 : 0); ++g)
        if (g != whole_book) drawn.push_back(g);
    if (whole_book > 0) drawn.insert(std::upper_bound(drawn.begin(), drawn.end(), whole_book), whole_book);
    std::vector<int> page_of(static_cast<size_t>(groups) + 1, 0);
    for (size_t k = 0; k < drawn.size(); ++k) page_of[static_cast<size_t>(drawn[k])] = static_cast<int>(k) + 1;
    // Each group is filled once, when it is drawn; the moves of the navigation table then answer
    // from the record (graph_object.h).
    report_fill_record fill_record(graph);
    register_graph_frames();
    qor_graph_section& section = out->section;
    section.heading = shown_name;
    section.by_names = navigation_names(graph);
    // The open filled the group it stands on: when that group is the first drawn, its display
    // is drawn as the open left it.
    if (!drawn.empty() && drawn.front() == opened_on)
        fill_record.entries[static_cast<size_t>(opened_on - 1)] = graph->last_fill;
    section.first_shown = opened_on >= 1 && opened_on <= groups && page_of[static_cast<size_t>(opened_on)] > 0
                              ? page_of[static_cast<size_t>(opened_on)] : 1;
    int failed_groups = 0;
    reply answer;
    for (int g : drawn) {
        int shown = show_group(pool, graph, g, &answer);
        if (shown != RSKG_OK && shown != RSKG_EMPTY_ROWS) {
            xpmlog(598, 7416, g, graph_number, static_cast<int>(shown_name.size()), shown_name.c_str());
            ++failed_groups;
            // The group keeps its place in the page, drawn without values rather than with
            // the values of the group before it.
            for (qor_list* list : {graph->coords, graph->stats, graph->limits, graph->vlist, graph->hlist})
                slclear(list, 128);
        }
        if (shown == RSKG_EMPTY_ROWS)
            xpmlog(598, 7408, g, graph_number, static_cast<int>(shown_name.size()), shown_name.c_str());
        qor_graph_group group;
        group.byline = report_group_caption(graph->main_list, by_line_of(graph));
        group.by_values = group_values(graph, g);
        group.svg = displayed_svg(pool, graph, request.maxpoints);
        if (group.svg.empty()) {
            // No display frame drew the group: it keeps its place, with empty axes.
            xpmlog(598, 7416, g, graph_number, static_cast<int>(shown_name.size()), shown_name.c_str());
            ++failed_groups;
            qor_graph_curve empty;
            empty.header.byline = group.byline;
            group.svg = qor_graph_svg_curve(empty, qor_graph_options{request.maxpoints});
        }
        out->files.push_back({report_svg_path(request, out->stem, g), group.svg});
        section.groups.push_back(std::move(group));
    }
    for (size_t k = 0; k < drawn.size(); ++k) section.groups[k].nav = moves_from(pool, graph, drawn[k], page_of);
    if (static_cast<int>(drawn.size()) < groups) {
        int first_left_out = 1;
        while (page_of[static_cast<size_t>(first_left_out)] > 0) ++first_left_out;
        section.note = std::to_string(groups - static_cast<int>(drawn.size())) + " groups left out (MAXGROUPS=" +
                       std::to_string(request.maxgroups) + "): groups " + std::to_string(first_left_out) + " to " +
                       std::to_string(groups);
        if (whole_book > first_left_out)
            section.note += ", but for the whole book's group " + std::to_string(whole_book) + ", which is drawn";
        xpmlog(598, 7402, graph_number, static_cast<int>(shown_name.size()), shown_name.c_str(),
               static_cast<int>(drawn.size()), groups, request.maxgroups);
    }
    return failed_groups > 0 ? 1 : 0;
}
