// The frame of the group a graph shows, drawn by the renderer from the graph's display lists.
#pragma once
#include <string>

#include "component/graphics/rskgraf.h"
#include "host/graphs.h"

// The SVG document of the graph's current group, drawn as its display kind's frame (P/L curve,
// P/L surface, density, simulation over time) with the BY line given.
std::string report_frame_svg(qor_pool* pool, const rskgraf* graph, const std::string& by_line,
                             const qor_graph_options& options);
