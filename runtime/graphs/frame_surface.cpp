// Frame BYDSPPLS: the P/L surface as a heat map of SCALED over the grid of the two factors, in a
// diverging colour scale symmetric about zero (blue loss, white zero, red gain), with its legend
// and a <title> per cell that states the cell's factors and value.
#include <algorithm>
#include <cmath>
#include "runtime/graphs/graph_internal.h"

using namespace qor_graphs;

namespace {

// Colour of t in [-1, 1]: blue (-1) through near-white (0) to red (1), interpolated linearly.
std::string diverging_colour(double t) {
    t = std::clamp(t, -1.0, 1.0);
    const double white[3] = {247, 247, 247}, blue[3] = {33, 102, 172}, red[3] = {178, 24, 43};
    const double* end = t < 0 ? blue : red;
    const double f = std::fabs(t);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", static_cast<int>(std::lround(white[0] + (end[0] - white[0]) * f)),
                  static_cast<int>(std::lround(white[1] + (end[1] - white[1]) * f)),
                  static_cast<int>(std::lround(white[2] + (end[2] - white[2]) * f)));
    return buffer;
}

// Half the width of the cell of each distinct value: half the smaller gap to a neighbour, so the
// cell is centred on its value; a single value gets a cell of width 1 (or a tenth of its size).
double half_width(const std::vector<double>& distinct, std::size_t k) {
    double gap = INFINITY;
    if (k > 0) gap = std::min(gap, distinct[k] - distinct[k - 1]);
    if (k + 1 < distinct.size()) gap = std::min(gap, distinct[k + 1] - distinct[k]);
    if (!std::isfinite(gap)) gap = distinct[k] != 0 ? std::fabs(distinct[k]) * 0.2 : 1.0;
    return gap / 2;
}

std::vector<double> distinct_values(const std::vector<double>& values) {
    std::vector<double> out;
    for (double value : values) {
        if (present(value)) out.push_back(value);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Range cell_extent(const std::vector<double>& distinct) {
    if (distinct.empty()) return {0, 1};
    return {distinct.front() - half_width(distinct, 0), distinct.back() + half_width(distinct, distinct.size() - 1)};
}

}  // namespace

std::string qor_graph_svg_surface(const qor_graph_surface& graph, const qor_graph_options&) {
    Svg svg(kWidth, kMainHeight);
    draw_header(svg, graph.header);
    const std::size_t cells = std::min({static_cast<std::size_t>(std::max(0, graph.nx)) *
                                            static_cast<std::size_t>(std::max(0, graph.nz)),
                                        graph.x.size(), graph.z.size(), graph.value.size()});
    std::vector<double> xs, zs, values;
    for (std::size_t k = 0; k < cells; ++k) {
        if (!present(graph.x[k]) || !present(graph.z[k]) || !present(graph.value[k])) continue;
        xs.push_back(graph.x[k]);
        zs.push_back(graph.z[k]);
        values.push_back(graph.value[k]);
    }
    const std::vector<double> x_distinct = distinct_values(xs), z_distinct = distinct_values(zs);
    PlotBox box;
    box.x = number_ticks(cell_extent(x_distinct), false);
    box.y = number_ticks(cell_extent(z_distinct), false);
    open_plot(svg, box, graph.header.x_label, graph.header.y_label, "cells");
    double largest = 0;
    for (double value : values) largest = std::max(largest, std::fabs(value));
    svg.body() += "<g class=\"cells\">\n";
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const std::size_t xi = static_cast<std::size_t>(
            std::lower_bound(x_distinct.begin(), x_distinct.end(), xs[k]) - x_distinct.begin());
        const std::size_t zi = static_cast<std::size_t>(
            std::lower_bound(z_distinct.begin(), z_distinct.end(), zs[k]) - z_distinct.begin());
        const double hx = half_width(x_distinct, xi), hz = half_width(z_distinct, zi);
        const double left = box.px(xs[k] - hx), right = box.px(xs[k] + hx);
        const double top = box.py(zs[k] + hz), bottom = box.py(zs[k] - hz);
        const std::string colour = diverging_colour(largest > 0 ? values[k] / largest : 0);
        svg.body() += "<rect class=\"cell\" x=\"" + coordinate(left) + "\" y=\"" + coordinate(top) + "\" width=\"" +
                      coordinate(right - left) + "\" height=\"" + coordinate(bottom - top) + "\" fill=\"" + colour +
                      "\" stroke=\"#ffffff\" stroke-width=\"0.5\" data-value=\"" + exact(values[k]) + "\"><title>" +
                      escape(graph.header.x_label) + " " + qor_graph_number(xs[k], false) + ", " +
                      escape(graph.header.y_label) + " " + qor_graph_number(zs[k], false) + ": " +
                      qor_graph_number(values[k], graph.header.thousands) + "</title></rect>\n";
    }
    svg.body() += "</g>\n";
    if (values.empty()) draw_empty_note(svg, box);
    svg.body() += "</g>\n";
    // legend: 40 steps from -largest (bottom) to +largest (top) beside the plot
    const double legend_left = box.right + 12, legend_top = box.top, legend_bottom = box.bottom;
    const double shown_max = largest > 0 ? largest : 1;
    svg.body() += "<g class=\"legend\" data-v-min=\"" + exact(-shown_max) + "\" data-v-max=\"" + exact(shown_max) +
                  "\" data-top=\"" + coordinate(legend_top) + "\" data-bottom=\"" + coordinate(legend_bottom) + "\">\n";
    const int steps = 40;
    const double step_height = (legend_bottom - legend_top) / steps;
    for (int k = 0; k < steps; ++k) {
        const double t = 1.0 - (k + 0.5) * 2.0 / steps;
        svg.rect(legend_left, legend_top + k * step_height, 18, step_height + 0.5, diverging_colour(t).c_str(),
                 "legend-step");
    }
    svg.text(legend_left + 22, legend_top + 10, qor_graph_number(shown_max, graph.header.thousands), "start", "legend",
             10);
    svg.text(legend_left + 22, (legend_top + legend_bottom) / 2 + 4, "0", "start", "legend", 10);
    svg.text(legend_left + 22, legend_bottom, qor_graph_number(-shown_max, graph.header.thousands), "start", "legend",
             10);
    svg.body() += "</g>\n";
    draw_caption(svg, graph.header.caption, 0, 0);
    return svg.finish();
}
