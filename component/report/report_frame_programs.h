// The programs of the graph frames (BYDSPPLC, BYDSPPLS, BYDSPPDF, BYDSPSIM, BYTABCC, YLDCURVE),
// which hand the lists their parameter list names to the renderer.
#pragma once

// Registers the graph frames' programs with the host's frame tasks (again is harmless).
void register_graph_frames();
