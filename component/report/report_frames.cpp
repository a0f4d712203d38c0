// The join between the graph engine and the renderer: the display lists of the group a graph
// shows (COORDS, LIMITS, STATS, VLIST, HLIST and the titles of DISPLAY, found from the graph's
// root list) turned into the frame the renderer draws for the graph's display kind (FRAME), and
// the SVG text of that frame.
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "component/graphics/graph_engine.h"
#include "component/report/report_frames.h"
#include "host/missing.h"

namespace {

// The lists of a graph's tree a frame reads.
struct frame_lists {
    qor_list* display = nullptr;
    qor_list* dispvars = nullptr;
    qor_list* pseudomap = nullptr;
    qor_list* coords = nullptr;
    qor_list* limits = nullptr;
    qor_list* stats = nullptr;
    qor_list* vlist = nullptr;
    qor_list* hlist = nullptr;
    int32_t nxvals = 0, nzvals = 0;
    std::string simpart;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string text_item(const qor_list* list, std::string_view name) {
    std::string_view value;
    if (slgnc(list, name, &value) != 0) return {};
    size_t end = value.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(value.substr(0, end + 1));
}

double number_item(const qor_list* list, std::string_view name) {
    double value = qor::missing();
    slgnd(list, name, &value);
    return value;
}

// The number at a row's position, missing when the item is no number.
double number_at(const qor_list* row, int position) {
    double value = qor::missing();
    if (slitmd(row, position, &value) != 0) return qor::missing();
    return value;
}

std::string name_at(const qor_list* list, int position) {
    std::string_view name;
    if (slni(list, position, &name) != 0) return {};
    return std::string(name);
}

// The upper-cased name of description `position` of a description list ("PL", "FACTOR1").
std::string described_name(const qor_list* descriptions, int position) {
    qor_list* description = nullptr;
    if (slitml(descriptions, position, &description) != 0 || description == nullptr) return {};
    std::string name = text_item(description, "NAME");
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

frame_lists lists_of(const qor_list* main_list) {
    frame_lists lists;
    slgnl(main_list, "DISPLAY", &lists.display);
    slgnl(main_list, "DISPVARS", &lists.dispvars);
    slgnl(main_list, "PSEUDOMAP", &lists.pseudomap);
    slgnl(lists.display, "COORDS", &lists.coords);
    slgnl(lists.display, "LIMITS", &lists.limits);
    slgnl(lists.display, "STATS", &lists.stats);
    slgnl(lists.display, "VLIST", &lists.vlist);
    slgnl(lists.display, "HLIST", &lists.hlist);
    slgni(lists.display, "NXVALS", &lists.nxvals, 0);
    slgni(lists.display, "NZVALS", &lists.nzvals, 0);
    lists.simpart = text_item(lists.display, "SIMPART");
    return lists;
}

// A title as a person reads it: blanks trimmed and never doubled, no blank just inside a
// parenthesis, an empty pair of parentheses (a unit the run does not have) left out.
std::string tidy(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '(')) continue;
        if (c == ')' && !out.empty() && out.back() == ' ') out.pop_back();
        if (c == ')' && !out.empty() && out.back() == '(') {
            out.pop_back();
            while (!out.empty() && out.back() == ' ') out.pop_back();
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The unit part of a title, its last parenthesis ("(thousands USD)"), empty when it has none.
std::string unit_of(const std::string& title) {
    const size_t open = title.rfind('(');
    if (open == std::string::npos || title.empty() || title.back() != ')') return {};
    return title.substr(open);
}

qor_graph_header header_of(const frame_lists* graph, const std::string& by_line) {
    qor_graph_header header;
    for (const char* title : {"TITLE1", "TITLE2", "TITLE3"}) {
        std::string text = tidy(text_item(graph->display, title));
        if (!text.empty()) header.titles.push_back(text);
    }
    header.byline = by_line;
    header.x_label = tidy(text_item(graph->display, "XLABEL1"));
    header.y_label = tidy(text_item(graph->display, "YLABEL"));
    return header;
}

// The value of navigation variable `name` in the group shown (BYGROUP), trimmed; empty when the
// graph has no such variable.
std::string group_value(const qor_list* main_list, std::string_view name) {
    qor_list* bygroup = nullptr;
    qor_list* entry = nullptr;
    if (slgnl(main_list, "BYGROUP", &bygroup) != 0 || bygroup == nullptr || slgnl(bygroup, name, &entry) != 0 ||
        entry == nullptr)
        return {};
    std::string value = text_item(entry, "VALUE");
    const size_t start = value.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : value.substr(start);
}

// Whether a description's FORMAT writes thousands separators (the COMMA formats).
bool format_has_thousands(const qor_list* descriptions, int position) {
    qor_list* description = nullptr;
    if (slitml(descriptions, position, &description) != 0 || description == nullptr) return false;
    return upper(text_item(description, "FORMAT")).rfind("COMMA", 0) == 0;
}

// The axis title of a risk factor: its name in the group shown (NAME, NAME2), else the column's
// label, else the column's name.
std::string factor_title(const qor_list* main_list, const qor_list* descriptions, int position,
                         std::string_view name_variable, const std::string& column) {
    std::string name = group_value(main_list, name_variable);
    if (!name.empty()) return "Risk factor " + name;
    qor_list* description = nullptr;
    if (slitml(descriptions, position, &description) == 0 && description != nullptr) {
        std::string label = tidy(text_item(description, "LABEL"));
        if (!label.empty()) return label;
    }
    return column;
}

// True when two item names are the same without regard to ASCII case (as the lists compare them).
bool same_item_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The values of named items over the rows of COORDS, one column per name, in one pass over the
// rows. The rows of a fill share their layout, so each name is looked for first where the row
// before had it (a check of that item's name) and only otherwise searched.
std::vector<std::vector<double>> columns_of(const qor_list* coords, const std::vector<std::string>& names) {
    std::vector<std::vector<double>> columns(names.size());
    std::vector<int> where(names.size(), 0);
    const int rows = slcnt(coords);
    for (auto& column : columns) column.reserve(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) {
        qor_list* row = nullptr;
        const bool have_row = slitml(coords, r, &row) == 0 && row != nullptr;
        for (size_t c = 0; c < names.size(); ++c) {
            double value = qor::missing();
            if (have_row) {
                std::string_view name;
                if (where[c] == 0 || slni(row, where[c], &name) != 0 || !same_item_name(name, names[c]))
                    where[c] = slsrchn(row, names[c]);
                if (where[c] != 0 && slitmd(row, where[c], &value) != 0) value = qor::missing();
            }
            columns[c].push_back(value);
        }
    }
    return columns;
}

std::vector<double> column_of(const qor_list* coords, const std::string& name) {
    return std::move(columns_of(coords, {name})[0]);
}

// A table cell: the estimate by the person's rule, with thousands separators when its formatted
// text has them; the text itself (trimmed) when the estimate is no number.
std::string person_cell(double estimate, const std::string& text) {
    if (qor::is_missing(estimate) || !std::isfinite(estimate)) return tidy(text);
    return qor_graph_number(estimate, text.find(',') != std::string::npos);
}

qor_graph_table stats_table(const qor_list* stats, bool over_time) {
    qor_graph_table table;
    table.headings = {"Statistic"};
    const int rows = slcnt(stats);
    for (int r = 1; r <= rows; ++r) {
        qor_list* row = nullptr;
        if (slitml(stats, r, &row) != 0 || row == nullptr) continue;
        std::vector<std::string> cells{tidy(text_item(row, "STATISTIC"))};
        if (!over_time) {
            cells.push_back(person_cell(number_item(row, "ESTIMATE"), text_item(row, "TEXT")));
        } else {
            // Estimate1.., Text1.. alternate after STATISTIC: each estimate is shown, as its
            // text's format would show it (thousands separators) by the person's rule.
            const int items = slcnt(row);
            for (int i = 2; i + 1 <= items; ++i) {
                const std::string name = upper(name_at(row, i));
                if (name.rfind("ESTIMATE", 0) != 0 || upper(name_at(row, i + 1)).rfind("TEXT", 0) != 0) continue;
                std::string_view text;
                slitmc(row, i + 1, &text);
                cells.push_back(person_cell(number_at(row, i), std::string(text)));
            }
        }
        while (table.headings.size() < cells.size())
            table.headings.push_back(over_time ? "Estimate" + std::to_string(table.headings.size()) : "Estimate");
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::vector<qor_graph_bar> bars_of(const qor_list* labels, const qor_list* values) {
    std::vector<qor_graph_bar> bars;
    const int count = std::min(slcnt(labels), slcnt(values));
    for (int i = 1; i <= count; ++i) {
        std::string_view label;
        slitmc(labels, i, &label);
        bars.push_back({std::string(label), number_at(values, i)});
    }
    return bars;
}

// The label of description `position`, else its column's name as described_name gives it: the
// words a legend shows for the column ("P/L" for PL).
std::string described_label(const qor_list* descriptions, int position) {
    qor_list* description = nullptr;
    if (slitml(descriptions, position, &description) == 0 && description != nullptr) {
        std::string label = tidy(text_item(description, "LABEL"));
        if (!label.empty()) return label;
    }
    return described_name(descriptions, position);
}

std::string curve_svg(const qor_list* main_list, const frame_lists* graph, qor_pool* pool, const std::string& by_line,
                      const qor_graph_options& options) {
    qor_graph_curve curve;
    curve.header = header_of(graph, by_line);
    const std::string x_name = described_name(graph->dispvars, 1);
    const std::string y_name = described_name(graph->dispvars, 2);
    if (curve.header.x_label.empty()) curve.header.x_label = factor_title(main_list, graph->dispvars, 1, "NAME", x_name);
    if (curve.header.y_label.empty())
        curve.header.y_label = tidy("Profit and loss " + unit_of(curve.header.titles.empty() ? "" : curve.header.titles[0]));
    curve.header.thousands = format_has_thousands(graph->dispvars, 2);
    curve.date_axis = checkdateformat(pool, graph->dispvars) == 1;
    std::vector<std::vector<double>> columns = columns_of(graph->coords, {x_name, "SCALED"});
    curve.series.push_back({described_label(graph->dispvars, 2), std::move(columns[0]), std::move(columns[1]), false});
    return qor_graph_svg_curve(curve, options);
}

std::string surface_svg(const qor_list* main_list, const frame_lists* graph, const std::string& by_line,
                        const qor_graph_options& options) {
    qor_graph_surface surface;
    surface.header = header_of(graph, by_line);
    const std::string x_name = described_name(graph->dispvars, 1);
    const std::string z_name = described_name(graph->dispvars, 2);
    if (surface.header.x_label.empty())
        surface.header.x_label = factor_title(main_list, graph->dispvars, 1, "NAME", x_name);
    if (surface.header.y_label.empty())
        surface.header.y_label = factor_title(main_list, graph->dispvars, 2, "NAME2", z_name);
    surface.header.thousands = format_has_thousands(graph->dispvars, 3);
    surface.nx = graph->nxvals;
    surface.nz = graph->nzvals;
    std::vector<std::vector<double>> columns = columns_of(graph->coords, {x_name, z_name, "SCALED"});
    surface.x = std::move(columns[0]);
    surface.z = std::move(columns[1]);
    surface.value = std::move(columns[2]);
    return qor_graph_svg_surface(surface, options);
}

std::string density_svg(const frame_lists* graph, const std::string& by_line, const qor_graph_options& options) {
    qor_graph_density density;
    density.header = header_of(graph, by_line);
    qor_list* described = nullptr;
    std::string pdf_name = "PDF";
    if (slgnl(graph->dispvars, "SIMDENS", &described) == 0 && described != nullptr) {
        std::string name = described_name(described, 3);
        if (!name.empty()) pdf_name = name;
    }
    std::vector<std::vector<double>> columns = columns_of(graph->coords, {"SCALED", pdf_name});
    density.scaled = std::move(columns[0]);
    density.density = std::move(columns[1]);
    // VaR and its bounds, negated as P/L, in the scale of the curve.
    // The markers read in words; the result codes (AR, AR_L, AR_U) stay the items' names.
    static constexpr struct { const char* item; const char* words; } kLimits[] = {
        {"AR", "VaR"}, {"AR_L", "VaR lower bound"}, {"AR_U", "VaR upper bound"}};
    for (const auto& limit : kLimits) {
        double at = number_item(graph->limits, limit.item);
        if (!qor::is_missing(at)) density.markers.push_back({limit.words, at});
    }
    density.stats = stats_table(graph->stats, false);
    density.bars = bars_of(graph->vlist, graph->hlist);
    return qor_graph_svg_density(density, options);
}

std::string simulation_svg(const frame_lists* graph, const std::string& by_line, const qor_graph_options& options) {
    qor_graph_simulation simulation;
    simulation.header = header_of(graph, by_line);
    // COORDS: the simulation time and date first, then the numeric columns; the VaR columns
    // (not the percentages) are drawn over the dates, or over the times without dates.
    const int rows = slcnt(graph->coords);
    qor_list* first = nullptr;
    if (rows > 0 && slitml(graph->coords, 1, &first) == 0 && first != nullptr) {
        std::string x_name = name_at(first, 1);
        for (int i = 1; i <= slcnt(first); ++i)
            if (upper(name_at(first, i)) == "_DATE_") {
                x_name = name_at(first, i);
                simulation.date_axis = true;
            }
        if (simulation.header.x_label.empty()) simulation.header.x_label = x_name;
        std::vector<double> x = column_of(graph->coords, x_name);
        const int items = slcnt(first);
        for (int i = 1; i <= items; ++i) {
            const std::string name = name_at(first, i);
            const std::string shown = upper(name);
            if (shown.rfind("VAR", 0) != 0 || shown.rfind("VARPCT", 0) == 0) continue;
            simulation.series.push_back({name, x, column_of(graph->coords, name), true});
        }
    }
    simulation.stats = stats_table(graph->stats, true);
    simulation.bars = bars_of(graph->vlist, graph->hlist);
    const std::string& shown = graph->simpart;
    const int parts = slcnt(graph->pseudomap);
    for (int p = 1; p <= parts; ++p) {
        qor_list* part = nullptr;
        if (slitml(graph->pseudomap, p, &part) != 0 || part == nullptr) continue;
        simulation.parts.push_back(text_item(part, "PSEUDOVALUE"));
        if (simulation.current_part < 0 && !shown.empty() && simulation.parts.back().find(shown) != std::string::npos)
            simulation.current_part = static_cast<int>(simulation.parts.size()) - 1;
    }
    return qor_graph_svg_simulation(simulation, options);
}

}  // namespace

std::string report_group_caption(const qor_list* main_list, const std::string& by_line) {
    // The navigator's BY line with the blanks inside its quoted values trimmed.
    std::string line;
    for (size_t k = 0; k < by_line.size(); ++k) {
        const char c = by_line[k];
        if (c == ' ' && line.size() >= 2 && line.compare(line.size() - 2, 2, "=\"") == 0) continue;
        if (c == ' ') {
            size_t next = by_line.find_first_not_of(' ', k);
            if (next != std::string::npos && by_line[next] == '"' &&
                (next + 1 == by_line.size() || by_line[next + 1] == ' ' || by_line[next + 1] == ',')) {
                k = next - 1;
                continue;
            }
        }
        line += c;
    }
    line = tidy(line);
    // The group of the whole book: every class variable on its total, which the BY line leaves
    // out; said in words.
    qor_list* bygroup = nullptr;
    qor_list* byinfo = nullptr;
    if (slgnl(main_list, "BYGROUP", &bygroup) != 0 || bygroup == nullptr || slgnl(main_list, "BYINFO", &byinfo) != 0 ||
        byinfo == nullptr)
        return line;
    std::string totals;
    bool every_class_total = true;
    int classes = 0;
    for (int i = 1; i <= slcnt(bygroup); ++i) {
        // BYINFO says which variables are class variables; BYGROUP holds the group's values
        qor_list* entry = nullptr;
        qor_list* about = nullptr;
        if (slitml(bygroup, i, &entry) != 0 || entry == nullptr || slgnl(byinfo, name_at(bygroup, i), &about) != 0 ||
            about == nullptr || text_item(about, "BYTYPE") != "CC")
            continue;
        ++classes;
        const std::string value = tidy(text_item(entry, "VALUE"));
        if (value != "+" && value != "_") {
            every_class_total = false;
            continue;
        }
        totals += (totals.empty() ? "" : ", ") + name_at(bygroup, i);
    }
    if (classes == 0 || totals.empty()) return line;
    const std::string words = every_class_total ? "Whole book (total over every " + totals + ")"
                                                : "Total over every " + totals;
    return line.empty() ? words : words + ", " + line;
}

std::string report_frame_svg(qor_pool* pool, const qor_list* main_list, const std::string& by_line,
                             const qor_graph_options& options) {
    const frame_lists lists = lists_of(main_list);
    const std::string caption = report_group_caption(main_list, by_line);
    std::string frame = text_item(main_list, "FRAME");
    if (frame == "PLC") return curve_svg(main_list, &lists, pool, caption, options);
    if (frame == "PLS") return surface_svg(main_list, &lists, caption, options);
    if (frame == "PDF") return density_svg(&lists, caption, options);
    return simulation_svg(&lists, caption, options);
}
