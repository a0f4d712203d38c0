// The frame of the group a graph shows, drawn by the renderer from the graph's display lists.
#pragma once
#include <string>

#include "component/graphics/graph_object.h"
#include "host/graphs.h"

// The SVG document of the current group of the graph whose root list is given, drawn as its
// display kind's frame (FRAME: PLC P/L curve, PLS P/L surface, PDF density, SIM simulation over
// time) with the BY line given.
std::string report_frame_svg(qor_pool* pool, const qor_list* main_list, const std::string& by_line,
                             const qor_graph_options& options);
