// The programs of the graph frames QORHELP.RSKGRAF.<entry>.FRAME, registered with the host's
// frame tasks: a display frame (BYDSPPLC, BYDSPPLS, BYDSPPDF, BYDSPSIM) draws the current group
// of the graph whose list tree its parameter list names (BYNAV) and leaves the SVG document in
// that tree's DISPLAY list as item SVG; the selector (BYTABCC) has nothing to draw, the page
// shows the values; the yield curve (YLDCURVE) draws the MATURITY and RATE items of the rows of
// its list (RSKGYLD), leaves SVG there, and answers RC and RC_MSG in its parameter list.
#include <string>
#include <vector>

#include "component/report/report_frames.h"
#include "component/report/report_frame_programs.h"
#include "host/frames.h"
#include "host/missing.h"

namespace {

qor_list* list_item(const qor_list* parameters, const char* name) {
    double id = 0;
    if (slgnd(parameters, name, &id, 0) != 0 || !(id > 0)) return nullptr;
    return slistp(static_cast<qor_list_id>(id));
}

int display_frame(qor_list* parameters, int32_t) {
    qor_list* main_list = list_item(parameters, "BYNAV");
    qor_list* display = nullptr;
    if (main_list == nullptr || slgnl(main_list, "DISPLAY", &display) != 0 || display == nullptr) return 1;
    std::string_view line;
    slgnc(display, "BYLINE", &line);
    size_t end = line.find_last_not_of(' ');
    const std::string by_line = end == std::string_view::npos ? std::string() : std::string(line.substr(0, end + 1));
    int32_t maxpoints = 0;
    slgni(display, "MAXPOINTS", &maxpoints, 0);
    qor_graph_options options;
    if (maxpoints >= 2) options.maxpoints = static_cast<size_t>(maxpoints);
    return slsnc(display, "SVG", report_frame_svg(nullptr, main_list, by_line, options)) != 0 ? 1 : 0;
}

int selector_frame(qor_list* parameters, int32_t) { return list_item(parameters, "BYNAV") != nullptr ? 0 : 1; }

int yield_curve_frame(qor_list* parameters, int32_t) {
    qor_list* rows = list_item(parameters, "RSKGYLD");
    auto answer = [&](int rc, std::string_view text) {
        slsni(parameters, "RC", rc);
        slsnc(parameters, "RC_MSG", text);
        return 0;
    };
    if (rows == nullptr) return answer(1, "The yield curve frame was given no list of maturities and rates.");
    qor_graph_curve curve;
    std::string_view label;
    slgnc(rows, "LABEL", &label);
    curve.header.titles = {label.empty() ? std::string("Yield curve") : std::string(label)};
    curve.header.x_label = "MATURITY";
    curve.header.y_label = "RATE";
    qor_graph_series series{"RATE", {}, {}, true};
    for (int i = 1; i <= slcnt(rows); ++i) {
        qor_list* row = nullptr;
        if (slitml(rows, i, &row) != 0 || row == nullptr) continue;
        double maturity = qor::missing(), rate = qor::missing();
        slgnd(row, "MATURITY", &maturity);
        slgnd(row, "RATE", &rate);
        series.x.push_back(maturity);
        series.y.push_back(rate);
    }
    if (series.x.empty()) return answer(1, "The yield curve has no MATURITY and RATE rows.");
    curve.series.push_back(std::move(series));
    if (slsnc(rows, "SVG", qor_graph_svg_curve(curve, qor_graph_options{})) != 0)
        return answer(1, "The yield curve's drawing could not be kept.");
    return answer(0, "");
}

}  // namespace

void register_graph_frames() {
    for (const char* entry : {"BYDSPPLC", "BYDSPPLS", "BYDSPPDF", "BYDSPSIM"}) qor_frame_register(entry, display_frame);
    qor_frame_register("BYTABCC", selector_frame);
    qor_frame_register("YLDCURVE", yield_curve_frame);
}
