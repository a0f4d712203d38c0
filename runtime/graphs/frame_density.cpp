// Frame BYDSPPDF: the density of a simulated value (SCALED against the normalised PDF, the area
// under it shaded), the VaR markers, the statistics table and the risk-factor bars.
#include <algorithm>
#include "runtime/graphs/graph_internal.h"

using namespace qor_graphs;

std::string qor_graph_svg_density(const qor_graph_density& graph, const qor_graph_options& options) {
    const double table_height = graph.stats.rows.empty() ? 0 : 28.0 + 16.0 * static_cast<double>(graph.stats.rows.size());
    std::size_t bar_count = 0;
    for (const auto& bar : graph.bars) bar_count += present(bar.value) ? 1 : 0;
    const double bar_height = bar_count == 0 ? 0 : 60.0 + 20.0 * static_cast<double>(bar_count);
    Svg svg(kWidth, kMainHeight + static_cast<int>(table_height + bar_height) + 20);

    draw_header(svg, graph.header);
    PlotBox box;
    // the x axis covers the curve and the markers; the y axis the density and zero
    Range x_range, y_range;
    const std::size_t present_points = point_ranges(graph.scaled, graph.density, &x_range, &y_range);
    bool any_marker = false;
    std::vector<double> marker_x;
    for (const auto& marker : graph.markers) marker_x.push_back(marker.x);
    const Range marker_range = data_range(marker_x, &any_marker);
    if (any_marker) x_range = present_points > 0 ? widen(x_range, marker_range) : marker_range;
    box.x = number_ticks(present_points > 0 || any_marker ? x_range : Range{0, 1}, false);
    box.y = number_ticks(present_points > 0 ? y_range : Range{0, 1}, true);
    open_plot(svg, box, graph.header.x_label, graph.header.y_label, "xy");
    // a row without a density (density shorter than scaled) is not drawn
    const std::size_t drawn =
        draw_series(svg, box, "", graph.scaled, graph.density, false, kSeriesColours[0], options.maxpoints, true);
    if (present_points == 0) draw_empty_note(svg, box);
    // Each marker a line of its own dash; its words in a legend under the plot, where they can
    // meet neither one another nor the curve, however close the markers lie.
    static const char* const kDashes[] = {"", "7 4", "2 3"};
    std::vector<std::size_t> drawn_markers;
    for (std::size_t k = 0; k < graph.markers.size(); ++k) {
        const qor_graph_marker& marker = graph.markers[k];
        if (!present(marker.x)) continue;
        const double x = box.px(marker.x);
        const char* dash = kDashes[drawn_markers.size() % std::size(kDashes)];
        svg.body() += "<g class=\"marker\" data-label=\"" + escape(marker.label) + "\"><title>" + escape(marker.label) +
                      ": " + qor_graph_number(marker.x, graph.header.thousands) + "</title>\n";
        svg.body() += "<line class=\"marker-line\" x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(box.top) +
                      "\" x2=\"" + coordinate(x) + "\" y2=\"" + coordinate(box.bottom) + "\" stroke=\"" + kMarkerColour +
                      "\" stroke-width=\"1.5\"" + (*dash != 0 ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
                      "/>\n</g>\n";
        drawn_markers.push_back(k);
    }
    svg.body() += "</g>\n";
    if (!drawn_markers.empty()) {
        svg.body() += "<g class=\"marker-legend\">\n";
        double x = kPlotLeft;
        const double y = kMarkerLegendY;
        for (std::size_t n = 0; n < drawn_markers.size(); ++n) {
            const char* dash = kDashes[n % std::size(kDashes)];
            svg.body() += "<line class=\"legend-key\" x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(y - 4) +
                          "\" x2=\"" + coordinate(x + 24) + "\" y2=\"" + coordinate(y - 4) + "\" stroke=\"" +
                          kMarkerColour + "\" stroke-width=\"1.5\"" +
                          (*dash != 0 ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + "/>\n";
            const std::string& label = graph.markers[drawn_markers[n]].label;
            svg.text(x + 30, y, label, "start", "marker-label", 11);
            x += 30 + text_width(label, 11) + 24;
        }
        svg.body() += "</g>\n";
    }
    draw_caption(svg, graph.header.caption, drawn, present_points);
    double y = kMainHeight + 10.0;
    y = draw_table(svg, graph.stats, y);
    draw_bar_panel(svg, graph.bars, y + 10, "Risk factors");
    return svg.finish();
}
