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
    double label_y = box.top + 14;
    for (const auto& marker : graph.markers) {
        if (!present(marker.x)) continue;
        const double x = box.px(marker.x);
        svg.body() += "<g class=\"marker\" data-label=\"" + escape(marker.label) + "\">\n";
        svg.line(x, box.top, x, box.bottom, kMarkerColour, 1.5, "marker-line");
        svg.text(x + 4, label_y, marker.label, "start", "marker-label", 11);
        svg.body() += "</g>\n";
        label_y += 14;
    }
    svg.body() += "</g>\n";
    draw_caption(svg, graph.header.caption, drawn, present_points);
    double y = kMainHeight + 10.0;
    y = draw_table(svg, graph.stats, y);
    draw_bar_panel(svg, graph.bars, y + 10, "Risk factors");
    return svg.finish();
}
