// Frame BYDSPSIM: the coordinates over time, the parts offered (the one shown marked), the
// statistics with one estimate column per observation, and the sensitivity bars.
#include "runtime/graphs/graph_internal.h"

using namespace qor_graphs;

std::string qor_graph_svg_simulation(const qor_graph_simulation& graph, const qor_graph_options& options) {
    // 28 plus 16 per row, e.g. 5 rows give 108; with the bars and parts rows it extends the SVG so
    // every panel below the plot fits.
    const double table_height = graph.stats.rows.empty() ? 0 : 28.0 + 16.0 * static_cast<double>(graph.stats.rows.size());
    std::size_t bar_count = 0;
    for (const auto& bar : graph.bars) bar_count += present(bar.value) ? 1 : 0;
    const double bar_height = bar_count == 0 ? 0 : 60.0 + 20.0 * static_cast<double>(bar_count);
    const double parts_height = graph.parts.empty() ? 0 : 26;
    Svg svg(kWidth, kMainHeight + static_cast<int>(parts_height + table_height + bar_height) + 20);
    draw_series_plot(svg, graph.header, graph.series, graph.date_axis, options.maxpoints, false);
    double y = kMainHeight + 10.0;
    if (!graph.parts.empty()) {
        svg.body() += "<g class=\"parts\">\n";
        svg.text(kPlotLeft, y + 4, "Simulation part:", "start", "parts-title", 12, "bold");
        double x = kPlotLeft + 120;
        for (std::size_t k = 0; k < graph.parts.size(); ++k) {
            // Only the part whose index equals current_part is bracketed and bold; one out of
            // range marks none.
            const bool current = static_cast<int>(k) == graph.current_part;
            svg.text(x, y + 4, current ? "[" + graph.parts[k] + "]" : graph.parts[k], "start",
                     current ? "part current" : "part", 12, current ? "bold" : "normal");
            // Advances 12 plus 8 per character, brackets counted, e.g. a 4-character name gives
            // 60.
            x += 12.0 + 8.0 * static_cast<double>(graph.parts[k].size() + 2);
        }
        svg.body() += "</g>\n";
        y += parts_height;
    }
    // The table starts below the parts row, the bars 10 below the table.
    y = draw_table(svg, graph.stats, y);
    draw_bar_panel(svg, graph.bars, y + 10, "Sensitivities");
    return svg.finish();
}
