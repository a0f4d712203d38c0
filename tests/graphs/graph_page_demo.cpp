// Renders a fixed set of graphs of every frame kind into a report page, its SVG files and a JSON
// file of what each SVG must show (the values given to the renderer, the navigation table), for
// the checker (tests/e2e/graph_report_check.py) and the browser screenshot test.
// Usage: graph_page_demo <output directory>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "host/dates.h"
#include "host/graphs.h"
#include "host/missing.h"

namespace {

// Prints with %.17g, which gives enough significant digits that a double read back from the text
// is exactly the value the renderer was given, so the checker can compare numbers without a
// tolerance.
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Escapes only the double quote and the backslash by putting a backslash before them; every other
// byte, including the UTF-8 bytes of non-ASCII text, is copied unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The present points of a series as a JSON list of [x, y].
std::string points_json(const std::vector<double>& x, const std::vector<double>& y) {
    // The list starts as the one character "[", so out.size() > 1 tells whether an element is
    // already written and a comma goes before every element but the first.
    std::string out = "[";
    for (std::size_t k = 0; k < x.size(); ++k) {
        // A pair is dropped when either coordinate is not finite, so x = {1, NaN, 3} with y = {2,
        // 5, 4} gives [[1,2],[3,4]].
        if (!std::isfinite(x[k]) || !std::isfinite(y[k])) continue;
        out += (out.size() > 1 ? "," : "") + std::string("[") + number(x[k]) + "," + number(y[k]) + "]";
    }
    return out + "]";
}

std::string bars_json(const std::vector<qor_graph_bar>& bars) {
    std::string out = "[";
    // Only the values are written, never the bar names, and nothing is skipped here; this is why
    // the simulation case writes its bar list by hand with the missing value left out.
    for (const auto& bar : bars) out += (out.size() > 1 ? "," : "") + number(bar.value);
    return out + "]";
}

// Prints the renderer's error text to stderr and returns false, which main turns into exit code 1.
bool write(const std::string& path, const std::string& text) {
    std::string error;
    if (qor_graph_write_file(path, text, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 as soon as any file cannot be written, and 0 once the
// SVG files, var.html and expect.json are all written, in that order.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: graph_page_demo <output directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // One default set of options is given to every renderer call below.
    qor_graph_options options;
    qor_graph_page page;
    page.title = "Desk risk";
    // Grows into {"files":{name:{"plots":[...]},...},"navigation":[...]}; the files object and the
    // whole document are closed only at the end of main.
    std::string expect = "{\"files\":{";
    bool first_file = true;
    // Appends the file's entry to expect before writing the SVG; first_file keeps the comma off
    // the first entry, and the write result is returned so each caller can stop with exit code 1.
    const auto add_file = [&](const std::string& name, const std::string& svg, const std::string& plots) {
        expect += (first_file ? "" : ",") + quoted(name) + ":{\"plots\":" + plots + "}";
        first_file = false;
        return write(dir + "/" + name, svg);
    };

    // densities of three groups: a normal density normalised to a peak of 0.97
    qor_graph_section density;
    density.heading = "SIMDENS";
    density.by_names = {"desk"};
    // The first name holds &, < and >, which are markup characters in both SVG and HTML, so the
    // byline and by-values carry them as written.
    const char* desks[] = {"A&B <x>", "B", "+"};
    for (int g = 0; g < 3; ++g) {
        qor_graph_density graph;
        // sigma is 1, 1.5 and 2 for the three groups.
        const double sigma = 1.0 + 0.5 * g;
        graph.header.titles = {"Distribution of P/L", "(thousands EUR)"};
        graph.header.byline = std::string("desk=") + desks[g];
        graph.header.x_label = "P/L";
        graph.header.y_label = "Density";
        // 201 points evenly spaced from -4 sigma to 4 sigma: k = 0 gives -4 sigma, k = 100 gives 0
        // and k = 200 gives 4 sigma, so with sigma = 1.5 the step is 0.06.
        for (int k = 0; k <= 200; ++k) {
            const double x = -4 * sigma + 8 * sigma * k / 200.0;
            graph.scaled.push_back(x);
            // The curve's largest value is 0.97, at k = 100 where x is 0.
            graph.density.push_back(0.97 * std::exp(-x * x / (2 * sigma * sigma)));
        }
        // var is negative and scales with sigma; the bounds are 1.05 and 0.95 of it, so the lower
        // bound lies further left than var and the upper bound nearer to zero.
        const double var = -1.6448536269514722 * sigma;
        graph.markers = {{"VaR", var}, {"VaR lower bound", var * 1.05}, {"VaR upper bound", var * 0.95}};
        graph.stats.headings = {"Statistic", "Estimate"};
        // The VaR row shows -var, a positive number, while the marker uses var itself.
        graph.stats.rows = {{"Mean", "0.00"}, {"Std dev", number(sigma)}, {"VaR", number(-var)}};
        // The third bar stays at 0.15 for every group and its name carries & and < as well.
        graph.bars = {{"x1", 0.6 * sigma}, {"x2", -0.25 * sigma}, {"x3 & <co>", 0.15}};
        const std::string svg = qor_graph_svg_density(graph, options);
        // Marker positions in the order of graph.markers: VaR, lower bound, upper bound.
        std::string markers = "[";
        for (const auto& m : graph.markers) markers += (markers.size() > 1 ? "," : "") + number(m.x);
        markers += "]";
        const std::string name = "simdens_" + std::to_string(g + 1) + ".svg";
        // Two plots are expected for each density file: the curve with its marker positions, then
        // the sensitivity bars.
        if (!add_file(name, svg,
                      "[{\"series\":[" + points_json(graph.scaled, graph.density) + "],\"markers\":" + markers +
                          "},{\"bars\":" + bars_json(graph.bars) + "}]")) {
            return 1;
        }
        qor_graph_group group;
        group.byline = graph.header.byline;
        group.by_values = {desks[g]};
        // The page gets the same SVG text that was written to the file.
        group.svg = svg;
        const int last = 3;
        // Group targets count from 1 while g counts from 0, so for g = 1 BYPREV targets 1 and
        // BYNEXT targets 3; on the first group BYPREV, and on the last group BYNEXT, gets 0 with
        // 180 and a message instead.
        group.nav = {{"BYFIRST", 1, 0, ""},
                     {"BYPREV", g == 0 ? 0 : g, g == 0 ? 180 : 0, g == 0 ? "No previous group." : ""},
                     {"BYNEXT", g == 2 ? 0 : g + 2, g == 2 ? 180 : 0, g == 2 ? "No next group." : ""},
                     {"BYLAST", last, 0, ""},
                     {"BYTOTAL", 3, 0, ""},
                     // the selector of desk: A, B and the total "+"
                     {"SELFIRST1", g == 0 ? 0 : 1, g == 0 ? 180 : 0,
                      g == 0 ? "The first value is already shown." : "Moved to the first value."},
                     {"SELNEXT1", g == 0 ? 2 : g == 1 ? 0 : 1, g == 1 ? 180 : 0,
                      g == 1 ? "The last value is already shown." : "Moved to the next value."},
                     {"SELTOTAL1", g == 2 ? 0 : 3, 0, "Moved to the total."}};
        density.groups.push_back(group);
    }
    density.first_shown = 1;
    page.sections.push_back(density);

    // a P/L curve over dates with a gap, one group
    qor_graph_section curves;
    curves.heading = "PLCURVE";
    curves.by_names = {"desk"};
    {
        qor_graph_curve graph;
        graph.header.titles = {"P/L curve"};
        graph.header.x_label = "Date";
        graph.header.y_label = "P/L";
        graph.date_axis = true;
        qor_graph_series series;
        series.name = "PL";
        for (int k = 0; k < 24; ++k) {
            // k % 12 steps the first argument through 1 to 12 and k / 12 moves the third from 2021
            // to 2022, giving 24 points, one on the 15th of each of two years of months.
            series.x.push_back(ziddmdy(1 + k % 12, 15, 2021 + k / 12));
            // The point k = 10 is the gap; the expected series is built from these same vectors by
            // points_json, so whatever it drops there the checker does not expect.
            series.y.push_back(k == 10 ? qor::missing() : 100 * std::sin(k / 3.0));
        }
        graph.series.push_back(series);
        const std::string svg = qor_graph_svg_curve(graph, options);
        if (!add_file("plcurve_1.svg", svg, "[{\"series\":[" + points_json(series.x, series.y) + "]}]")) return 1;
        // A single group has no previous group, so its only move is a refused BYNEXT.
        curves.groups.push_back({"desk=A", {"A"}, svg, {{"BYNEXT", 0, 180, "No next group."}}});
    }
    page.sections.push_back(curves);

    // a 3 x 4 surface
    qor_graph_section surfaces;
    surfaces.heading = "PLSURF";
    {
        qor_graph_surface graph;
        graph.header.titles = {"P/L surface"};
        graph.header.x_label = "X1";
        graph.header.y_label = "X2";
        graph.nx = 3;
        graph.nz = 4;
        std::string cells = "[";
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                // x takes -0.1, 0 and 0.1, and z takes four values from -0.1 to 0.1 in steps of
                // 0.2 / 3; at i = 2, j = 3 the value is 1000 * (0.1 + 0.2), about 300.
                const double x = -0.1 + 0.1 * i, z = -0.1 + 0.2 * j / 3.0;
                graph.x.push_back(x);
                graph.z.push_back(z);
                graph.value.push_back(1000 * (x + 2 * z));
                // Cells are listed with i outer and j inner, the order the graph's vectors are
                // filled in, and the value is recomputed by the same expression so it matches the
                // renderer's bit for bit.
                cells += (cells.size() > 1 ? "," : "") + std::string("[") + number(x) + "," + number(z) + "," +
                         number(1000 * (x + 2 * z)) + "]";
            }
        }
        cells += "]";
        const std::string svg = qor_graph_svg_surface(graph, options);
        if (!add_file("plsurf_1.svg", svg, "[{\"cells\":" + cells + "}]")) return 1;
        // No byline, no by-values and no navigation moves for an ungrouped section.
        surfaces.groups.push_back({"", {}, svg, {}});
    }
    page.sections.push_back(surfaces);

    // a simulation frame: two coordinates over dates, parts, statistics, sensitivities
    qor_graph_section simulation;
    simulation.heading = "SIMSTAT";
    {
        qor_graph_simulation graph;
        graph.header.titles = {"Simulation", "Part Return"};
        graph.header.x_label = "Date";
        graph.header.y_label = "Value";
        graph.date_axis = true;
        graph.parts = {"Price", "Return", "P/L"};
        graph.current_part = 1;
        std::string series_json;
        for (int s = 0; s < 2; ++s) {
            qor_graph_series series;
            series.name = s == 0 ? "Estimate1" : "Estimate2";
            for (int k = 0; k < 6; ++k) {
                // Six points 30 apart in the date value, starting from one fixed date.
                series.x.push_back(ziddmdy(3, 15, 2021) + 30.0 * k);
                // The second series is twice the first: for s = 0, k = 0 gives -0.025 and k = 5
                // gives 0.025.
                series.y.push_back((s + 1) * 0.01 * (k - 2.5));
            }
            series.markers = true;
            graph.series.push_back(series);
            // s == 0 keeps the comma off the first series.
            series_json += (s == 0 ? "" : ",") + points_json(series.x, series.y);
        }
        graph.stats.headings = {"Statistic", "Estimate1", "Estimate2"};
        graph.stats.rows = {{"VaR", "0.0250", "0.0500"}, {"Mean", "0.0000", "0.0000"}};
        // The bar x2 is missing, so the expected bar list at the add_file call holds only 0.8 and
        // -0.3.
        graph.bars = {{"x1", 0.8}, {"x2", qor::missing()}, {"x3", -0.3}};
        const std::string svg = qor_graph_svg_simulation(graph, options);
        // the missing sensitivity is not drawn
        if (!add_file("simstat_1.svg", svg,
                      "[{\"series\":[" + series_json + "]},{\"bars\":[0.8,-0.3]}]")) {
            return 1;
        }
        simulation.groups.push_back({"", {}, svg, {}});
    }
    page.sections.push_back(simulation);

    // cash-flow gaps and a yield curve
    qor_graph_section gaps;
    gaps.heading = "ALGAPS";
    {
        qor_graph_gaps graph;
        graph.header.titles = {"Cash-flow gaps"};
        graph.header.x_label = "Date";
        graph.header.y_label = "Amount";
        const double amounts[] = {120, -40, 65, -200, 30};
        double total = 0;
        std::vector<qor_graph_bar> bars;
        for (int k = 0; k < 5; ++k) {
            // The first argument takes 1, 3, 5, 7 and 9, five dates two apart.
            graph.date.push_back(ziddmdy(2 * k + 1, 1, 2021));
            graph.bucket.push_back(amounts[k]);
            total += amounts[k];
            // The running total is 120, 80, 145, -55 and -25.
            graph.cumulative.push_back(total);
            // bars exists only to build the expected JSON, with empty names; the graph itself
            // receives the amounts through bucket.
            bars.push_back({"", amounts[k]});
        }
        const std::string svg = qor_graph_svg_gaps(graph, options);
        if (!add_file("algaps_1.svg", svg,
                      "[{\"bars\":" + bars_json(bars) + ",\"series\":[" + points_json(graph.date, graph.cumulative) +
                          "]}]")) {
            return 1;
        }
        gaps.groups.push_back({"", {}, svg, {}});
    }
    page.sections.push_back(gaps);
    {
        qor_graph_section yields;
        yields.heading = "Yield curve";
        qor_graph_curve graph;
        graph.header.titles = {"USD curve"};
        graph.header.x_label = "Maturity";
        graph.header.y_label = "Rate";
        qor_graph_series series;
        series.x = {1, 10};
        series.y = {0.031, 0.041};
        series.markers = true;
        graph.series.push_back(series);
        const std::string svg = qor_graph_svg_curve(graph, options);
        if (!add_file("yldcurve_1.svg", svg, "[{\"series\":[" + points_json(series.x, series.y) + "]}]")) return 1;
        // The yield section is pushed inside its own block and, like the surface, has no
        // navigation.
        yields.groups.push_back({"", {}, svg, {}});
        page.sections.push_back(yields);
    }

    // One row per move: [section, group, action, target, code, message], with section and group
    // counted from 1; the second density group's BYNEXT gives [1,2,"BYNEXT",3,0,""].
    std::string navigation = "[";
    for (std::size_t s = 0; s < page.sections.size(); ++s) {
        for (std::size_t g = 0; g < page.sections[s].groups.size(); ++g) {
            for (const auto& move : page.sections[s].groups[g].nav) {
                navigation += (navigation.size() > 1 ? "," : "") + std::string("[") + std::to_string(s + 1) + "," +
                              std::to_string(g + 1) + "," + quoted(move.action) + "," + std::to_string(move.target) +
                              "," + std::to_string(move.code) + "," + quoted(move.message) + "]";
            }
        }
    }
    // Closes the files object, appends the navigation table and ends the document with a newline.
    expect += "},\"navigation\":" + navigation + "]}\n";
    // expect.json is written last, so its presence shows that every SVG and the page were written
    // before it.
    if (!write(dir + "/var.html", qor_graph_html(page))) return 1;
    if (!write(dir + "/expect.json", expect)) return 1;
    return 0;
}
