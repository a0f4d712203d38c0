// The result-graph renderer: plain typed descriptions of what each graph shows, drawn as
// standalone SVG 1.1 text, and one self-contained HTML report page assembled from them.
// The fixed layout (sizes, the plot box, the data- attributes a checker reads) is described in
// docs/graphs.md under "Rendering".
//
// Values: a value that is not finite (NaN, infinity, the host missing value) is missing. A
// missing value breaks a line, draws no marker, bar or cell, and never reaches the SVG text.
// Texts (titles, labels, BY values) are any bytes; every one is XML-escaped when written.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "host/export.h"

// Series above this many points are decimated per pixel column (first, last, lowest and highest
// point of each column kept, so that the drawn envelope equals the data's).
constexpr std::size_t QOR_GRAPH_MAXPOINTS_DEFAULT = 4000;

// The texts every graph frame carries.
struct qor_graph_header {
    std::vector<std::string> titles;  // title lines, drawn from the top (at most 3 drawn)
    std::string byline;               // the BY line of the group shown ("desk=A"), may be empty
    std::string x_label;              // axis titles
    std::string y_label;
    std::string caption;              // a note under the plot (e.g. the scale text)
    bool thousands = false;           // the plotted values' format has thousands separators
};

// One line over x; a missing x or y breaks the line there.
struct qor_graph_series {
    std::string name;  // legend text; empty: no legend entry
    std::vector<double> x;
    std::vector<double> y;  // as many as x
    bool markers = false;   // a dot at each drawn point besides the line
};

// A vertical line at x with its label (the density's VaR and its bounds).
struct qor_graph_marker {
    std::string label;
    double x = 0;
};

// A labelled bar (a VLIST/HLIST pair, a gap bucket).
struct qor_graph_bar {
    std::string label;
    double value = 0;
};

// A statistics table: column headings, then rows of texts (the first the statistic's name).
struct qor_graph_table {
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
};

// Frame BYDSPPDF: the density (SCALED against the normalised PDF), markers, statistics table,
// and the risk-factor bars (VLIST labels, HLIST values).
struct qor_graph_density {
    qor_graph_header header;
    std::vector<double> scaled;   // x: the SCALED value of each row
    std::vector<double> density;  // y: the normalised density
    std::vector<qor_graph_marker> markers;
    qor_graph_table stats;
    std::vector<qor_graph_bar> bars;
};

// Frame BYDSPPLC: SCALED over FACTOR1; `date_axis` when FACTOR1 holds host dates.
struct qor_graph_curve {
    qor_graph_header header;
    std::vector<qor_graph_series> series;
    bool date_axis = false;
};

// Frame BYDSPPLS: an nx by nz grid; value k (row-major: x index k / nz, z index k % nz) is the
// SCALED value at (x[k], z[k]). Rows beyond nx * nz are not drawn.
struct qor_graph_surface {
    qor_graph_header header;
    int nx = 0;
    int nz = 0;
    std::vector<double> x;
    std::vector<double> z;
    std::vector<double> value;
};

// Frame BYDSPSIM: the coordinates over time, the statistics (Estimate1..k), the sensitivity
// bars, and the simulation parts offered (the one shown marked).
struct qor_graph_simulation {
    qor_graph_header header;
    std::vector<qor_graph_series> series;
    bool date_axis = false;
    qor_graph_table stats;
    std::vector<qor_graph_bar> bars;
    std::vector<std::string> parts;
    int current_part = -1;  // index into parts, -1 none
};

// Cash-flow gaps: bars per date and the cumulative line over the same dates.
struct qor_graph_gaps {
    qor_graph_header header;
    std::vector<double> date;  // host dates
    std::vector<double> bucket;
    std::vector<double> cumulative;
};

// Rendering options.
struct qor_graph_options {
    std::size_t maxpoints = QOR_GRAPH_MAXPOINTS_DEFAULT;
};

// Each returns a complete SVG 1.1 document (XML declaration included). YLDCURVE is a curve
// (MATURITY over RATE rows) drawn with qor_graph_svg_curve.
QOR_HOST_API std::string qor_graph_svg_density(const qor_graph_density& graph, const qor_graph_options& options);
QOR_HOST_API std::string qor_graph_svg_curve(const qor_graph_curve& graph, const qor_graph_options& options);
QOR_HOST_API std::string qor_graph_svg_surface(const qor_graph_surface& graph, const qor_graph_options& options);
QOR_HOST_API std::string qor_graph_svg_simulation(const qor_graph_simulation& graph, const qor_graph_options& options);
QOR_HOST_API std::string qor_graph_svg_gaps(const qor_graph_gaps& graph, const qor_graph_options& options);

// A number as a person reads it, the one rule of axes, tables and hover texts: rounded to 6
// significant digits, written without an exponent from 1e-4 up to 1e15 and without trailing
// zeros ("0.7", "6.94", "1234570"), with a comma between thousands when `thousands` is set (the
// column's format has them). A missing value is the empty text.
QOR_HOST_API std::string qor_graph_number(double value, bool thousands);

// The numeric axis every chart uses: nice steps (1, 2 or 5 times a power of ten) from the data's
// range, whose ends are taken to 1e-9 of the span before they are rounded out to whole steps (a
// grid end of 1.5000000000000009 gives an axis to 1.5). The axis covers the data to that
// rounding; neither end lies a step or more beyond it. A range of zero width is padded (10% of
// the value, 1 around 0); `include_zero` widens the range to zero first.
struct qor_graph_axis {
    double min = 0;
    double max = 1;
    double step = 1;
    std::vector<double> ticks;  // min, min + step, ... max (at most 21)
};
QOR_HOST_API qor_graph_axis qor_graph_number_axis(double data_min, double data_max, bool include_zero);

// The indexes of the points of one series that are drawn: all of them up to `maxpoints`; above
// it, per pixel column of a plot `columns` wide over [x_min, x_max], the first, last, lowest and
// highest point of each unbroken run of points in that column, in their original order. Missing
// points are kept where they break a line (one per gap).
QOR_HOST_API std::vector<std::size_t> qor_graph_decimate(const std::vector<double>& x, const std::vector<double>& y,
                                                         double x_min, double x_max, int columns,
                                                         std::size_t maxpoints);

// The report page. A graph holds one section per BY group; the navigation table says, for each
// group and each action, which group the action shows and the message it gives.
struct qor_graph_nav_entry {
    std::string action;   // "BYFIRST", "BYPREV", "BYNEXT", "BYLAST", "BYTOTAL", or another move
    int target = 0;       // 1-based group shown after the action; 0 stays where it is
    int code = 0;         // the action's return code
    std::string message;  // the action's message, empty when none
};
struct qor_graph_group {
    std::string byline;                    // shown above the group's graph
    std::vector<std::string> by_values;    // the navigation variables' values of this group
    std::string svg;                       // a document from one of the qor_graph_svg_* calls
    std::vector<qor_graph_nav_entry> nav;  // this group's moves
};
struct qor_graph_section {
    std::string heading;
    std::vector<std::string> by_names;  // the navigation variables
    std::vector<qor_graph_group> groups;
    int first_shown = 1;  // 1-based group shown when the page opens
    std::string note;     // e.g. "3 groups left out (MAXGROUPS=500)"
};
struct qor_graph_page {
    std::string title;
    std::vector<qor_graph_section> sections;
};

// The page as one HTML document: no external reference, the SVGs inline, a small inline script
// that moves between groups by looking up the navigation table.
QOR_HOST_API std::string qor_graph_html(const qor_graph_page& page);

// Writes `text` to `path` through a temporary file in the same directory renamed over it, so a
// reader never sees a half-written file. 0 on success; 2 when `path` is there and is not a
// regular file (`error` gives the refusal: "<path> is a device, not a regular file: ..."), which
// is left alone;
// else 1 with a description in `error` (a directory that does not exist included). Either way
// the temporary file is removed and any earlier file at `path` left as it was.
QOR_HOST_API int qor_graph_write_file(const std::string& path, const std::string& text, std::string* error);
