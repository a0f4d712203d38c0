// Shared pieces of the graph renderer: the fixed layout, text and number writing, axis ticks and
// the drawing of a plot's parts (header, axes, lines, bars, tables) that every frame uses.
#pragma once
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>
#include "host/graphs.h"

namespace qor_graphs {

// Fixed layout of a frame (docs/graphs.md, "Rendering"): the SVG is kWidth wide; the main plot
// box is the same in every frame so that a checker (and the page's screenshot test) knows it.
constexpr int kWidth = 960;
constexpr int kMainHeight = 540;  // height of a frame without tables or bar panels below
constexpr double kPlotLeft = 90;
constexpr double kPlotRight = 870;
constexpr double kPlotTop = 80;
constexpr double kPlotBottom = 440;
constexpr int kPlotColumns = 780;  // pixel columns of the main plot (decimation)
constexpr double kMarkerLegendY = 522;  // the density's marker legend, left under the caption

// Colours.
inline constexpr const char* kSeriesColours[] = {"#1f5fbf", "#d9480f", "#2b8a3e", "#862e9c", "#e67700"};
inline constexpr const char* kMarkerColour = "#c92a2a";
inline constexpr const char* kBarColour = "#4c6ef5";
inline constexpr const char* kGridColour = "#dde2e8";

inline bool present(double value) { return std::isfinite(value); }  // finite and so drawable

// Text: bytes as UTF-8 (a byte that is no part of valid UTF-8 is taken as Latin-1), control
// characters that XML 1.0 forbids dropped, &, <, >, " and ' escaped.
std::string escape(const std::string& text);
std::string coordinate(double pixels);  // "%.4f" without trailing zeros
std::string exact(double value);        // round-trip text of a value ("%.17g")
// The width a text takes at a font size, at most: 0.62 of the size per character (DejaVu Sans's
// widest common glyphs), so that boxes laid out by it do not meet when drawn.
double text_width(const std::string& text, int size);

struct Range {
    double min = 0;
    double max = 1;
};
struct Ticks {
    Range range;  // the axis range (data padded to tick steps)
    std::vector<double> at;
    std::vector<std::string> labels;
    bool date = false;
};

// The range of the present values; `found` false when none is. One value (or several equal)
// gives a range of zero width, which the tick builders pad.
Range data_range(const std::vector<double>& values, bool* found);
Range widen(Range a, Range b);
// The ranges of x and y over the points whose x and y are both present, in one pass; the number
// of such points (0: the ranges are not set).
std::size_t point_ranges(const std::vector<double>& x, const std::vector<double>& y, Range* x_range, Range* y_range);
Ticks number_ticks(Range data, bool include_zero);
Ticks date_ticks(Range data);
std::string date_text(double date);  // "15MAR2021"

// A plot area on the page and the mapping of values to pixels.
struct PlotBox {
    double left = kPlotLeft, right = kPlotRight, top = kPlotTop, bottom = kPlotBottom;
    Ticks x;
    Ticks y;
    double px(double value) const;
    double py(double value) const;
};

// An SVG document being written.
class Svg {
public:
    Svg(int width, int height);
    std::string& body() { return text_; }
    void text(double x, double y, const std::string& content, const char* anchor, const char* css_class,
              int size, const char* weight = "normal");
    void line(double x1, double y1, double x2, double y2, const char* colour, double width,
              const char* css_class = nullptr);
    void rect(double x, double y, double w, double h, const char* fill, const char* css_class);
    std::string finish();  // the whole document, with its XML declaration

private:
    std::string text_;
};

void draw_header(Svg& svg, const qor_graph_header& header);
// Opens <g class="plot" data-...> with the ranges and pixel box, draws grid, ticks and axis
// titles; the caller draws the content and closes the group with `</g>`.
void open_plot(Svg& svg, const PlotBox& box, const std::string& x_label, const std::string& y_label,
               const char* kind);
// Draws a series (decimated above maxpoints); returns the number of points drawn. A y missing
// beyond the end of y counts as missing.
std::size_t draw_series(Svg& svg, const PlotBox& box, const std::string& name, const std::vector<double>& x,
                        const std::vector<double>& y, bool markers, const char* colour, std::size_t maxpoints,
                        bool fill_below);
void draw_legend(Svg& svg, const PlotBox& box, const std::vector<qor_graph_series>& series);
void draw_empty_note(Svg& svg, const PlotBox& box);
// The caption and the decimation note under the main plot.
void draw_caption(Svg& svg, const std::string& caption, std::size_t drawn, std::size_t total);
// A table of texts from y downwards; returns the y below it.
double draw_table(Svg& svg, const qor_graph_table& table, double y);
// Horizontal bars, one per label, in their own plot from y downwards; returns the y below it.
double draw_bar_panel(Svg& svg, const std::vector<qor_graph_bar>& bars, double y, const std::string& title);
// The x axis of a set of series (date axis or numbers).
Ticks series_x_ticks(const std::vector<qor_graph_series>& series, bool date_axis);
Ticks series_y_ticks(const std::vector<qor_graph_series>& series);
// Draws the series of a curve-like frame in the main plot; returns the points drawn and total.
void draw_series_plot(Svg& svg, const qor_graph_header& header, const std::vector<qor_graph_series>& series,
                      bool date_axis, std::size_t maxpoints, bool fill_first);

}  // namespace qor_graphs
