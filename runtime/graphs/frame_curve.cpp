// Frame BYDSPPLC (and the yield curve): lines over a numeric or date axis.
#include "runtime/graphs/graph_internal.h"

using namespace qor_graphs;

std::string qor_graph_svg_curve(const qor_graph_curve& graph, const qor_graph_options& options) {
    Svg svg(kWidth, kMainHeight);
    draw_series_plot(svg, graph.header, graph.series, graph.date_axis, options.maxpoints, false);
    return svg.finish();
}
