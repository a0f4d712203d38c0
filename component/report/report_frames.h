// The frame of the group a graph shows, drawn by the renderer from the graph's display lists.
#pragma once
#include <string>

#include "component/graphics/graph_object.h"
#include "host/graphs.h"

// The SVG document of the current group of the graph whose root list is given, drawn as its
// display kind's frame (FRAME: PLC P/L curve, PLS P/L surface, PDF density, SIM simulation over
// time), captioned with the BY line given (report_group_caption).
std::string report_frame_svg(qor_pool* pool, const qor_list* main_list, const std::string& by_line,
                             const qor_graph_options& options);

// The caption of the group a graph shows: its BY line with the blanks inside the quoted values
// trimmed, and the whole-book group (every class variable on its total, which the BY line leaves
// out) said in words: "Whole book (total over every DESK), ResultName=...".
std::string report_group_caption(const qor_list* main_list, const std::string& by_line);
