// The yield curve of a report: the X= and Y= columns of a data set (maturity and rate), read
// whole through a navigator without BY variables and drawn as a curve with a marker per point.
#include <cstring>
#include <string>

#include "component/graphics/by_group_navigator.h"
#include "component/graphics/graph_labels_scales.h"
#include "component/report/graph_report.h"
#include "host/print.h"

// Draws the yield curve of a data set's X= and Y= columns as one SVG curve, returning 0 on success
// or 1 after logging a failure. The steps run in a fixed order: open the navigator, declare the
// two numeric columns, begin the (BY-less) group, then fetch all observations at once. The fetched
// columns feed a single series, which is rendered to SVG. That SVG is both written as the report's
// first file and kept in the output section.
int report_yield_curve(const report_request& request, const report_statement& statement, int graph_number,
                       report_output* out) {
    (void)graph_number;
    const std::string shown_name = report_member_name(statement);
    char libref[8];
    // The libref is blank-padded to eight characters, and a longer one is cut to its first eight.
    std::memset(libref, ' ', sizeof libref);
    std::memcpy(libref, statement.libref.data(), std::min<size_t>(statement.libref.size(), 8));
    qor_member_name member{};
    member.length = static_cast<int16_t>(statement.member.size());
    std::memset(member.text, ' ', sizeof member.text);
    std::memcpy(member.text, statement.member.data(), statement.member.size());
    zbynav* nav = nullptr;
    // The closer's destructor hands the navigator back to zbynavc on every return, including the
    // failure returns below.
    struct closer {
        zbynav*& n;
        ~closer() { zbynavc(n); }
    } close_nav{nav};
    int rc = zbynavo(&nav, libref, &member, 0, nullptr);
    if (rc != BYNAV_OK) {
        xpmlog(598, kGraphFailureMessage);
        return 1;
    }
    // X is declared before Y, so columns[0] receives the maturities and columns[1] the rates.
    for (const std::string* name : {&statement.x, &statement.y}) {
        rc = zbynavv(nav, name->c_str(), static_cast<int>(name->size()), BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr);
        if (rc != BYNAV_OK) {
            xpmlog(598, 7409, statement.line, static_cast<int>(shown_name.size()), shown_name.c_str(),
                   static_cast<int>(name->size()), name->c_str());
            return 1;
        }
    }
    rc = zbynavb(nav, nullptr, nullptr, nullptr);
    int64_t observations = 0;
    double* columns[2] = {};
    // BYNAV_NO_BY is accepted because no BY variables were declared, so the whole data set forms
    // one group.
    if ((rc != BYNAV_OK && rc != BYNAV_NO_BY) ||
        zbynavg(nav, &observations, nullptr, 2, columns, 0, nullptr) != BYNAV_OK) {
        xpmlog(598, kGraphFailureMessage);
        return 1;
    }
    qor_graph_curve curve;
    // An empty label falls back to "Yield curve", and the member name becomes the second title.
    curve.header.titles = {statement.label.empty() ? "Yield curve" : statement.label, shown_name};
    curve.header.x_label = statement.x;
    curve.header.y_label = statement.y;
    // Each vector copies exactly `observations` values, so 12 observations make 12 points.
    curve.series.push_back({statement.y, std::vector<double>(columns[0], columns[0] + observations),
                            std::vector<double>(columns[1], columns[1] + observations), true});
    qor_graph_group group;
    group.svg = qor_graph_svg_curve(curve, qor_graph_options{request.maxpoints});
    out->section.heading = curve.header.titles[0];
    out->files.push_back({report_svg_path(request, out->stem, 1), group.svg});
    out->section.groups.push_back(std::move(group));
    return 0;
}
