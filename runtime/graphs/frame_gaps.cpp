// Cash-flow gap chart: one bar per date for the bucket amount and the cumulative amount as a
// line with markers, over a date axis.
#include <algorithm>
#include <cmath>
#include "runtime/graphs/graph_internal.h"

using namespace qor_graphs;

std::string qor_graph_svg_gaps(const qor_graph_gaps& graph, const qor_graph_options& options) {
    Svg svg(kWidth, kMainHeight);
    draw_header(svg, graph.header);
    const std::size_t count = graph.date.size();
    // Copies padded with NaN to the number of dates, so a shorter bucket or cumulative list reads
    // as missing rather than indexing past its end, while entries beyond the last date are
    // dropped.
    std::vector<double> bucket = graph.bucket, cumulative = graph.cumulative;
    bucket.resize(count, std::nan(""));
    cumulative.resize(count, std::nan(""));
    std::vector<double> dates, values;
    for (std::size_t k = 0; k < count; ++k) {
        if (!present(graph.date[k])) continue;
        // A date joins the axis only when one of its two values is present, but both values go to
        // the value list anyway, since data_range takes only present values.
        if (present(bucket[k]) || present(cumulative[k])) dates.push_back(graph.date[k]);
        values.push_back(bucket[k]);
        values.push_back(cumulative[k]);
    }
    bool any = false;
    const Range date_range = data_range(dates, &any);
    PlotBox box;
    // room beyond the first and last date for half a bar
    const double room = (date_range.max - date_range.min) * 0.04;
    box.x = date_ticks(any ? Range{date_range.min - room, date_range.max + room} : Range{0, 0});
    bool any_value = false;
    const Range value_range = data_range(values, &any_value);
    box.y = number_ticks(any_value ? value_range : Range{0, 1}, true);
    open_plot(svg, box, graph.header.x_label, graph.header.y_label, "xy");
    // bar width: 60% of the closest spacing of two dates, between 2 and 40 pixels
    std::vector<double> sorted = dates;
    std::sort(sorted.begin(), sorted.end());
    // The gap starts at the plot width, so one date gives 468 px, clamped to 40; equal dates are
    // skipped so duplicates do not force a zero gap, e.g. closest spacing 10 px gives 6 px bars.
    double gap = box.right - box.left;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k] > sorted[k - 1]) gap = std::min(gap, box.px(sorted[k]) - box.px(sorted[k - 1]));
    }
    const double width = std::clamp(gap * 0.6, 2.0, 40.0);
    // Bars grow from the pixel of zero, which number_ticks keeps inside the y axis because
    // include_zero is true.
    const double zero = box.py(0);
    svg.body() += "<g class=\"bars\">\n";
    for (std::size_t k = 0; k < count; ++k) {
        if (!present(graph.date[k]) || !present(bucket[k])) continue;
        const double centre = box.px(graph.date[k]);
        const double end = box.py(bucket[k]);
        // The top is the smaller of zero and the end and the height their distance, so a negative
        // amount hangs below the zero line.
        svg.body() += "<rect class=\"bar\" x=\"" + coordinate(centre - width / 2) + "\" y=\"" +
                      coordinate(std::min(zero, end)) + "\" width=\"" + coordinate(width) + "\" height=\"" +
                      coordinate(std::fabs(end - zero)) + "\" fill=\"" + kBarColour + "\" data-zero=\"" +
                      coordinate(zero) + "\"><title>" + escape(date_text(graph.date[k])) + ": " +
                      qor_graph_number(bucket[k], graph.header.thousands) +
                      "</title></rect>\n";
    }
    svg.body() += "</g>\n";
    qor_graph_series line;
    line.name = "Cumulative";
    line.x = graph.date;
    line.y = cumulative;
    line.markers = true;
    const std::size_t drawn =
        draw_series(svg, box, line.name, line.x, line.y, true, kSeriesColours[1], options.maxpoints, false);
    if (!any) draw_empty_note(svg, box);
    // Closes the plot group that open_plot left open, after both the bars and the line.
    svg.body() += "</g>\n";
    // the legend names both: the bars' key a bar, the line's a line
    const double key_y = box.top + 16;
    // The legend keys sit inside the plot's top right corner, the bar's key above the line's.
    svg.rect(box.right - 170, key_y - 9, 20, 10, kBarColour, "legend-key");
    svg.text(box.right - 144, key_y, "Bucket amount", "start", "legend", 11);
    svg.line(box.right - 170, key_y + 12, box.right - 150, key_y + 12, kSeriesColours[1], 3, "legend-key");
    svg.text(box.right - 144, key_y + 16, line.name, "start", "legend", 11);
    std::size_t present_points = 0;
    // The total counts the points the line can draw, those with a present date and cumulative, to
    // set against the points drawn.
    for (std::size_t k = 0; k < count; ++k) present_points += present(graph.date[k]) && present(cumulative[k]);
    draw_caption(svg, graph.header.caption, drawn, present_points);
    return svg.finish();
}
