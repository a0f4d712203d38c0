// The parts every frame is drawn from: titles and BY line, the plot group with its grid, ticks,
// axis titles and data- attributes, lines with breaks and decimation, legend, notes, tables and
// bar panels.
#include <algorithm>
#include <cmath>
#include "runtime/graphs/graph_internal.h"

namespace qor_graphs {

// Writes at most three titles and drops any beyond. The first is 16 px bold and the others 13 px.
// Baselines start at 22 and step 18, so titles sit at 22, 40 and 58. The byline always goes at 72,
// just below where a third title would be.
void draw_header(Svg& svg, const qor_graph_header& header) {
    double y = 22;
    for (std::size_t k = 0; k < header.titles.size() && k < 3; ++k) {
        svg.text(kWidth / 2.0, y, header.titles[k], "middle", "title", k == 0 ? 16 : 13, k == 0 ? "bold" : "normal");
        y += 18;
    }
    if (!header.byline.empty()) svg.text(kWidth / 2.0, 72, header.byline, "middle", "byline", 12);
}

// Opens a plot group and leaves it open, so each caller must append the closing "</g>" after
// drawing into it (as at 245 and 296). The data- attributes carry the value ranges at 17
// significant digits and the box edges in pixels.
void open_plot(Svg& svg, const PlotBox& box, const std::string& x_label, const std::string& y_label,
               const char* kind) {
    std::string& out = svg.body();
    out += std::string("<g class=\"plot\" data-kind=\"") + kind + "\" data-x-min=\"" + exact(box.x.range.min) +
           "\" data-x-max=\"" + exact(box.x.range.max) + "\" data-y-min=\"" + exact(box.y.range.min) +
           "\" data-y-max=\"" + exact(box.y.range.max) + "\" data-left=\"" + coordinate(box.left) +
           "\" data-right=\"" + coordinate(box.right) + "\" data-top=\"" + coordinate(box.top) +
           "\" data-bottom=\"" + coordinate(box.bottom) + "\" data-x-axis=\"" + (box.x.date ? "date" : "number") +
           "\">\n";
    // The grid lines and the tick marks are one path each: a page of thousands of groups holds
    // thousands of these axes.
    std::string grid, ticks;
    // Appends one move-and-line pair to a path string, so any number of segments can share a
    // single path element.
    const auto segment = [](std::string& d, double x1, double y1, double x2, double y2) {
        d += "M" + coordinate(x1) + " " + coordinate(y1) + "L" + coordinate(x2) + " " + coordinate(y2);
    };
    for (std::size_t k = 0; k < box.x.at.size(); ++k) {
        const double x = box.px(box.x.at[k]);
        segment(grid, x, box.top, x, box.bottom);
        segment(ticks, x, box.bottom, x, box.bottom + 5);
    }
    for (std::size_t k = 0; k < box.y.at.size(); ++k) {
        const double y = box.py(box.y.at[k]);
        segment(grid, box.left, y, box.right, y);
        segment(ticks, box.left - 5, y, box.left, y);
    }
    // Each tick position adds to both strings, so grid and ticks are either both empty or both
    // filled, and both paths are left out together.
    if (!grid.empty()) {
        out += "<path class=\"grid\" d=\"" + grid + "\" fill=\"none\" stroke=\"" + kGridColour + "\"/>\n";
        out += "<path class=\"tick\" d=\"" + ticks + "\" fill=\"none\" stroke=\"#495057\"/>\n";
    }
    // box.x.labels is read at every index of box.x.at, so it must hold at least as many entries;
    // the same holds for the y labels below.
    for (std::size_t k = 0; k < box.x.at.size(); ++k)
        svg.text(box.px(box.x.at[k]), box.bottom + 18, box.x.labels[k], "middle", "tick-label", 11);
    for (std::size_t k = 0; k < box.y.at.size(); ++k)
        svg.text(box.left - 8, box.py(box.y.at[k]) + 4, box.y.labels[k], "end", "tick-label", 11);
    // The frame is drawn after the grid, so its stroke lies over the grid lines at the box edges.
    out += "<rect class=\"frame\" x=\"" + coordinate(box.left) + "\" y=\"" + coordinate(box.top) + "\" width=\"" +
           coordinate(box.right - box.left) + "\" height=\"" + coordinate(box.bottom - box.top) +
           "\" fill=\"none\" stroke=\"#495057\" stroke-width=\"1\"/>\n";
    if (!x_label.empty()) svg.text((box.left + box.right) / 2, box.bottom + 38, x_label, "middle", "axis-title", 12);
    if (!y_label.empty()) {
        // The y title sits 60 px left of the box at its vertical middle. It is rotated -90 degrees
        // about that same point, so it reads bottom to top and stays centred.
        const double x = box.left - 60, y = (box.top + box.bottom) / 2;
        out += "<text class=\"axis-title\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) +
               "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#212529\" transform=\"rotate(-90 " +
               coordinate(x) + " " + coordinate(y) + ")\">" + escape(y_label) + "</text>\n";
    }
}

// Returns the number of points actually drawn: those kept by decimation whose x and y are both
// present. data-points is the shorter of x and y, and decimation gets the box width in whole
// pixels.
std::size_t draw_series(Svg& svg, const PlotBox& box, const std::string& name, const std::vector<double>& x,
                        const std::vector<double>& y, bool markers, const char* colour, std::size_t maxpoints,
                        bool fill_below) {
    const std::size_t count = std::min(x.size(), y.size());
    const std::vector<std::size_t> kept = qor_graph_decimate(x, y, box.x.range.min, box.x.range.max,
                                                             static_cast<int>(box.right - box.left), maxpoints);
    // runs of present points; a missing point ends a run
    std::vector<std::vector<std::size_t>> runs(1);
    std::size_t drawn = 0;
    // A missing point closes the current run only if that run is non-empty, so consecutive gaps
    // add no extra empty runs. Example: kept points a, gap, gap, b, c give runs [a] and [b, c]. A
    // trailing gap can leave one empty run, which the loops below skip.
    for (std::size_t k : kept) {
        if (!present(x[k]) || !present(y[k])) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        runs.back().push_back(k);
        ++drawn;
    }
    std::string& out = svg.body();
    out += "<g class=\"series\" data-name=\"" + escape(name) + "\" data-points=\"" + std::to_string(count) +
           "\" data-drawn=\"" + std::to_string(drawn) + "\">\n";
    if (fill_below) {
        // The area drops to y = 0 clamped into the y range. With a range of 5..20 the base is the
        // bottom edge at 5; with -10..10 it is the zero line. Each run of two or more points
        // becomes its own closed polygon: up from the base under the first point, along the
        // points, and down under the last.
        const double base = box.py(std::clamp(0.0, box.y.range.min, box.y.range.max));
        for (const auto& run : runs) {
            if (run.size() < 2) continue;
            std::string d = "M" + coordinate(box.px(x[run.front()])) + " " + coordinate(base);
            for (std::size_t k : run) d += " L" + coordinate(box.px(x[k])) + " " + coordinate(box.py(y[k]));
            d += " L" + coordinate(box.px(x[run.back()])) + " " + coordinate(base) + " Z";
            out += "<path class=\"area\" d=\"" + d + "\" fill=\"" + colour + "\" fill-opacity=\"0.18\" stroke=\"none\"/>\n";
        }
    }
    // All runs share one path. Each run starts with its own M, so gaps stay open instead of being
    // joined by a line.
    std::string d;
    for (const auto& run : runs) {
        if (run.size() < 2) continue;  // a point alone is drawn as a marker below
        for (std::size_t j = 0; j < run.size(); ++j) {
            d += (j == 0 ? (d.empty() ? "M" : " M") : " L");
            d += coordinate(box.px(x[run[j]])) + " " + coordinate(box.py(y[run[j]]));
        }
    }
    if (!d.empty()) {
        out += "<path class=\"line\" d=\"" + d + "\" fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
    }
    // With markers off, only runs of exactly one point get a circle. With markers on, every point
    // does, and empty runs write nothing.
    for (const auto& run : runs) {
        // markers where asked, and for a point standing alone (a line needs two)
        if (!markers && run.size() != 1) continue;
        for (std::size_t k : run) {
            out += "<circle class=\"point\" cx=\"" + coordinate(box.px(x[k])) + "\" cy=\"" +
                   coordinate(box.py(y[k])) + "\" r=\"3\" fill=\"" + colour + "\"/>\n";
        }
    }
    out += "</g>\n";
    return drawn;
}

// Each colour is picked by series index, not by legend row, so it matches the line colour at 289
// even when unnamed series are skipped. Rows step 16 px from box.top + 16, each with a 20 px key
// line.
void draw_legend(Svg& svg, const PlotBox& box, const std::vector<qor_graph_series>& series) {
    double y = box.top + 16;
    for (std::size_t k = 0; k < series.size(); ++k) {
        if (series[k].name.empty()) continue;
        const char* colour = kSeriesColours[k % std::size(kSeriesColours)];
        svg.line(box.right - 170, y - 4, box.right - 150, y - 4, colour, 3, "legend-key");
        svg.text(box.right - 144, y, series[k].name, "start", "legend", 11);
        y += 16;
    }
}

void draw_empty_note(Svg& svg, const PlotBox& box) {
    svg.text((box.left + box.right) / 2, (box.top + box.bottom) / 2, "no values in this group", "middle", "note", 14);
}

// Both caller counts cover only present points, so the "of" note appears only when decimation left
// some out.
void draw_caption(Svg& svg, const std::string& caption, std::size_t drawn, std::size_t total) {
    if (!caption.empty()) svg.text(kPlotLeft, 502, caption, "start", "caption", 11);
    if (drawn < total) {
        svg.text(kPlotRight, 520, std::to_string(drawn) + " of " + std::to_string(total) + " points drawn", "end",
                 "note", 11);
    }
}

// Columns split the plot width evenly by the larger of the heading count and the first row's
// length, with at least 1 column to avoid dividing by zero. Example: three headings and two rows
// from y = 300 put headings at 300, rows at 318 and 334, and return 360 as the next block's top.
double draw_table(Svg& svg, const qor_graph_table& table, double y) {
    if (table.rows.empty()) return y;
    const double column_width = (kPlotRight - kPlotLeft) / static_cast<double>(std::max<std::size_t>(
                                    1, std::max(table.headings.size(), table.rows.front().size())));
    std::string& out = svg.body();
    out += "<g class=\"table\">\n";
    for (std::size_t k = 0; k < table.headings.size(); ++k) {
        svg.text(kPlotLeft + column_width * static_cast<double>(k), y, table.headings[k], "start", "table-heading",
                 12, "bold");
    }
    y += 18;
    for (const auto& row : table.rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            svg.text(kPlotLeft + column_width * static_cast<double>(k), y, row[k], "start", "table-cell", 11);
        }
        y += 16;
    }
    out += "</g>\n";
    return y + 10;
}

// Bars with missing values are skipped. If none remain, nothing is written (not even the title)
// and y is returned unchanged. Each shown bar gets a 20 px band, and the panel's next y is 46 px
// below the box.
double draw_bar_panel(Svg& svg, const std::vector<qor_graph_bar>& bars, double y, const std::string& title) {
    std::vector<const qor_graph_bar*> shown;
    std::vector<double> values;
    for (const auto& bar : bars) {
        if (!present(bar.value)) continue;
        shown.push_back(&bar);
        values.push_back(bar.value);
    }
    if (shown.empty()) return y;
    svg.text(kPlotLeft, y, title, "start", "panel-title", 12, "bold");
    PlotBox box;
    box.left = kPlotLeft + 150;  // room for the labels
    box.right = kPlotRight;
    box.top = y + 12;
    box.bottom = box.top + 20.0 * static_cast<double>(shown.size());
    box.x = number_ticks(data_range(values, nullptr), true);
    box.y.range = {0, static_cast<double>(shown.size())};  // one unit per bar, the first at the top
    open_plot(svg, box, "", "", "hbar");
    const double zero = box.px(0);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // Bar k fills the unit band whose upper edge is shown.size() - k, so k = 0 takes the top
        // band. The 14 px bar starts 3 px into its 20 px band.
        const double top = box.py(static_cast<double>(shown.size() - k)) + 3;
        const double end = box.px(shown[k]->value);
        svg.text(box.left - 8, top + 11, shown[k]->label, "end", "bar-label", 11);
        // The rectangle runs from the nearer of zero and the value, with width |end - zero|, so
        // negative values extend left of the zero position.
        svg.body() += "<rect class=\"bar\" x=\"" + coordinate(std::min(zero, end)) + "\" y=\"" + coordinate(top) +
                      "\" width=\"" + coordinate(std::fabs(end - zero)) + "\" height=\"14\" fill=\"" + kBarColour +
                      "\" data-zero=\"" + coordinate(zero) + "\"><title>" + escape(shown[k]->label) + ": " +
                      qor_graph_number(shown[k]->value, false) + "</title></rect>\n";
    }
    svg.body() += "</g>\n";
    return box.bottom + 46;
}

// The x range is widened over the points of every series that has at least one.
Ticks series_x_ticks(const std::vector<qor_graph_series>& series, bool date_axis) {
    Range range{0, 1};
    bool any = false;
    for (const auto& one : series) {
        Range r, unused;
        if (point_ranges(one.x, one.y, &r, &unused) > 0) {
            range = any ? widen(range, r) : r;
            any = true;
        }
    }
    // no point drawn: the x values alone still give the axis
    for (std::size_t k = 0; !any && k < series.size(); ++k) {
        range = data_range(series[k].x, &any);
    }
    if (!any) range = {0, 1};
    // With no x value at all, the axis is a number axis over 0..1 even when date_axis is set.
    return date_axis && any ? date_ticks(range) : number_ticks(range, false);
}

// Only drawable points count here: with none, the y axis stays 0..1, with no fallback to y values
// alone.
Ticks series_y_ticks(const std::vector<qor_graph_series>& series) {
    Range range{0, 1};
    bool any = false;
    for (const auto& one : series) {
        Range unused, r;
        if (point_ranges(one.x, one.y, &unused, &r) > 0) {
            range = any ? widen(range, r) : r;
            any = true;
        }
    }
    return number_ticks(range, false);
}

// Order matters: the header, then both axes' ticks, then open_plot. Series, the empty note and the
// closing tag follow, so the legend and caption are written outside the plot group. Only series 0
// may be filled, and series colours cycle through kSeriesColours by index.
void draw_series_plot(Svg& svg, const qor_graph_header& header, const std::vector<qor_graph_series>& series,
                      bool date_axis, std::size_t maxpoints, bool fill_first) {
    draw_header(svg, header);
    PlotBox box;
    box.x = series_x_ticks(series, date_axis);
    box.y = series_y_ticks(series);
    open_plot(svg, box, header.x_label, header.y_label, "xy");
    std::size_t drawn = 0, present_points = 0;
    for (std::size_t k = 0; k < series.size(); ++k) {
        drawn += draw_series(svg, box, series[k].name, series[k].x, series[k].y, series[k].markers,
                             kSeriesColours[k % std::size(kSeriesColours)], maxpoints, fill_first && k == 0);
        // Counts present pairs within the shorter of x and y, the same basis as draw_series, so
        // the caption compares like with like.
        for (std::size_t j = 0; j < series[k].x.size() && j < series[k].y.size(); ++j) {
            if (present(series[k].x[j]) && present(series[k].y[j])) ++present_points;
        }
    }
    if (present_points == 0) draw_empty_note(svg, box);
    svg.body() += "</g>\n";
    draw_legend(svg, box, series);
    draw_caption(svg, header.caption, drawn, present_points);
}

}  // namespace qor_graphs
