// Tests of the result-graph renderer: every text escaped into valid XML, the decimation envelope
// of a long series, missing and infinite values kept out of the SVG, one point on a padded axis,
// heat-map cells placed on their factors with a <title> each, and files replaced whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/graphs.h"
#include "host/missing.h"
#include "host/xml.h"

namespace {

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
};

struct Parsed {
    std::vector<Element> elements;
    std::vector<std::size_t> open;
};

// Parses a document with the host's XML reader; fails the test when it is not well-formed.
std::vector<Element> parse(const std::string& document) {
    Parsed parsed;
    qor_xml_callbacks callbacks{};
    callbacks.start_element = [](void* user, const char* name, const char** attributes) {
        auto* p = static_cast<Parsed*>(user);
        Element element;
        element.name = name;
        for (const char** a = attributes; *a != nullptr; a += 2) element.attributes[a[0]] = a[1];
        p->open.push_back(p->elements.size());
        p->elements.push_back(element);
    };
    callbacks.end_element = [](void* user, const char*) { static_cast<Parsed*>(user)->open.pop_back(); };
    callbacks.character_data = [](void* user, const char* text, int length) {
        auto* p = static_cast<Parsed*>(user);
        // the text content of every open element, as a DOM's textContent
        for (std::size_t at : p->open) p->elements[at].text.append(text, static_cast<std::size_t>(length));
    };
    qor_xml_parser* parser = qor_xml_create(&callbacks, &parsed);
    char status[256] = {0};
    const int rc = qor_xml_parse(parser, document.data(), document.size(), status, sizeof status);
    qor_xml_free(parser);
    EXPECT_EQ(rc, 0) << status;
    return parsed.elements;
}

std::vector<Element> of_class(const std::vector<Element>& elements, const std::string& css_class) {
    std::vector<Element> out;
    for (const auto& e : elements) {
        if (e.attributes.count("class") != 0 && e.attributes.at("class") == css_class) out.push_back(e);
    }
    return out;
}

double number(const Element& e, const std::string& attribute) { return std::stod(e.attributes.at(attribute)); }

// The value at a pixel, through the plot's stated ranges.
struct Axes {
    double x_min, x_max, y_min, y_max, left, right, top, bottom;
    explicit Axes(const Element& plot)
        : x_min(number(plot, "data-x-min")), x_max(number(plot, "data-x-max")), y_min(number(plot, "data-y-min")),
          y_max(number(plot, "data-y-max")), left(number(plot, "data-left")), right(number(plot, "data-right")),
          top(number(plot, "data-top")), bottom(number(plot, "data-bottom")) {}
    double x(double px) const { return x_min + (px - left) / (right - left) * (x_max - x_min); }
    double y(double py) const { return y_min + (bottom - py) / (bottom - top) * (y_max - y_min); }
};

// The points of a path's "M x y L x y ..." data, one vector per subpath.
std::vector<std::vector<std::pair<double, double>>> subpaths(const std::string& d) {
    std::vector<std::vector<std::pair<double, double>>> out;
    std::size_t at = 0;
    while (at < d.size()) {
        const char command = d[at];
        if (command == ' ') { ++at; continue; }
        if (command == 'Z') { ++at; continue; }
        ++at;
        std::size_t used = 0;
        const double x = std::stod(d.substr(at), &used);
        at += used;
        const double y = std::stod(d.substr(at), &used);
        at += used;
        if (command == 'M') out.emplace_back();
        out.back().emplace_back(x, y);
    }
    return out;
}

qor_graph_curve curve_of(const std::vector<double>& x, const std::vector<double>& y) {
    qor_graph_curve graph;
    graph.header.titles = {"P/L curve"};
    qor_graph_series series;
    series.name = "PL";
    series.x = x;
    series.y = y;
    graph.series.push_back(series);
    return graph;
}

TEST(GraphTexts, EveryTextIsEscapedIntoValidXml) {
    // text given, text the XML reader gives back
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A&B <x>", "A&B <x>"},
        {"quote \" and ' apostrophe", "quote \" and ' apostrophe"},
        {"]]> end of a section", "]]> end of a section"},
        {std::string("bell\x07 and nul") + '\0' + "x", "bell and nulx"},
        {"caf\xe9", "caf\xc3\xa9"},            // a Latin-1 byte becomes its character
        {"caf\xc3\xa9", "caf\xc3\xa9"},        // valid UTF-8 stays
        {"\xed\xa0\x80 surrogate", "\xc3\xad\xc2\xa0? surrogate"},  // an encoded surrogate is no character
    };
    for (const auto& [given, expected] : cases) {
        qor_graph_curve graph = curve_of({1, 2}, {3, 4});
        graph.header.titles = {given};
        graph.header.byline = given;
        graph.header.x_label = given;
        graph.series[0].name = given;
        const std::vector<Element> elements = parse(qor_graph_svg_curve(graph, {}));
        const auto titles = of_class(elements, "title");
        ASSERT_EQ(titles.size(), 1u) << given;
        EXPECT_EQ(titles[0].text, expected);
        EXPECT_EQ(of_class(elements, "byline")[0].text, expected);
        EXPECT_EQ(of_class(elements, "axis-title")[0].text, expected);
        EXPECT_EQ(of_class(elements, "series")[0].attributes.at("data-name"), expected);
    }
}

TEST(GraphDecimation, MillionPointsKeepEachColumnsEnvelope) {
    const std::size_t count = 1000000;
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> x(count), y(count);
    double walk = 0;
    for (std::size_t k = 0; k < count; ++k) {
        x[k] = static_cast<double>(k) / static_cast<double>(count - 1) * 40.0 - 20.0;
        walk += noise(random);
        y[k] = walk + 30 * noise(random);
    }
    const std::string svg = qor_graph_svg_curve(curve_of(x, y), {});
    EXPECT_LT(svg.size(), 2u * 1024 * 1024);
    const std::vector<Element> elements = parse(svg);
    const Axes axes(of_class(elements, "plot").at(0));
    const auto lines = of_class(elements, "line");
    ASSERT_EQ(lines.size(), 1u);
    const auto runs = subpaths(lines[0].attributes.at("d"));
    ASSERT_EQ(runs.size(), 1u);
    const auto& drawn = runs[0];
    const int columns = static_cast<int>(axes.right - axes.left);
    EXPECT_LE(drawn.size(), 4u * static_cast<std::size_t>(columns));
    EXPECT_NE(svg.find(std::to_string(drawn.size()) + " of 1000000 points drawn"), std::string::npos);
    // per pixel column, the lowest and highest drawn value equal the data's (to the SVG's rounding)
    const auto column_of = [&](double value) {
        return std::clamp(static_cast<int>(std::floor((value - axes.x_min) / (axes.x_max - axes.x_min) * columns)), 0,
                          columns - 1);
    };
    std::vector<double> low(columns, INFINITY), high(columns, -INFINITY);
    for (std::size_t k = 0; k < count; ++k) {
        const int c = column_of(x[k]);
        low[c] = std::min(low[c], y[k]);
        high[c] = std::max(high[c], y[k]);
    }
    std::vector<double> drawn_low(columns, INFINITY), drawn_high(columns, -INFINITY);
    const std::vector<std::size_t> kept = qor_graph_decimate(x, y, axes.x_min, axes.x_max, columns, 4000);
    ASSERT_EQ(kept.size(), drawn.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        // the drawn point inverts to the kept data point
        const double span_x = axes.x_max - axes.x_min, span_y = axes.y_max - axes.y_min;
        ASSERT_NEAR(axes.x(drawn[k].first), x[kept[k]], 1e-6 * span_x);
        ASSERT_NEAR(axes.y(drawn[k].second), y[kept[k]], 1e-6 * span_y);
        const int c = column_of(x[kept[k]]);
        drawn_low[c] = std::min(drawn_low[c], y[kept[k]]);
        drawn_high[c] = std::max(drawn_high[c], y[kept[k]]);
    }
    for (int c = 0; c < columns; ++c) {
        EXPECT_EQ(drawn_low[c], low[c]) << c;
        EXPECT_EQ(drawn_high[c], high[c]) << c;
    }
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), count - 1);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

TEST(GraphDecimation, GapsSurviveDecimation) {
    // 10,000 points in one column range with a missing stretch in the middle: two runs drawn
    std::vector<double> x(10000), y(10000);
    for (std::size_t k = 0; k < x.size(); ++k) {
        x[k] = static_cast<double>(k);
        y[k] = (k >= 4000 && k < 4100) ? qor::missing() : std::sin(static_cast<double>(k));
    }
    const std::vector<Element> elements = parse(qor_graph_svg_curve(curve_of(x, y), {}));
    EXPECT_EQ(subpaths(of_class(elements, "line").at(0).attributes.at("d")).size(), 2u);
}

TEST(GraphValues, MissingNanAndInfinityNeverReachTheSvg) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<double> y = {1, 2, nan, 4, 5, inf, 7, qor::missing()};
    const std::string svg = qor_graph_svg_curve(curve_of(x, y), {});
    for (const char* bad : {"nan", "NaN", "inf", "Inf"}) EXPECT_EQ(svg.find(bad), std::string::npos) << bad;
    const std::vector<Element> elements = parse(svg);
    const auto runs = subpaths(of_class(elements, "line").at(0).attributes.at("d"));
    // 1-2, then 4-5, then 7 alone (drawn as a point)
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[1].size(), 2u);
    EXPECT_EQ(of_class(elements, "point").size(), 1u);
    const Axes axes(of_class(elements, "plot").at(0));
    EXPECT_GE(axes.y_max, 7.0);  // the infinity did not widen the axis
    EXPECT_LE(axes.y_max, 10.0);

    // every value missing: axes and a note, no line
    const std::string empty = qor_graph_svg_curve(curve_of(x, std::vector<double>(8, qor::missing())), {});
    const std::vector<Element> empty_elements = parse(empty);
    EXPECT_TRUE(of_class(empty_elements, "line").empty());
    EXPECT_EQ(of_class(empty_elements, "note").at(0).text, "no values in this group");
}

TEST(GraphValues, OnePointGetsAPaddedAxis) {
    for (double value : {0.0, 5.0, -1e6}) {
        const std::vector<Element> elements = parse(qor_graph_svg_curve(curve_of({value}, {value}), {}));
        const Axes axes(of_class(elements, "plot").at(0));
        EXPECT_LT(axes.x_min, value);
        EXPECT_GT(axes.x_max, value);
        EXPECT_LT(axes.y_min, value);
        EXPECT_GT(axes.y_max, value);
        const auto points = of_class(elements, "point");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(axes.x(number(points[0], "cx")), value, 1e-6 * (axes.x_max - axes.x_min));
        EXPECT_NEAR(axes.y(number(points[0], "cy")), value, 1e-6 * (axes.y_max - axes.y_min));
    }
}

TEST(GraphValues, ExtremeMagnitudesStayFiniteAndOrdered) {
    const std::vector<std::vector<double>> cases = {
        {-1e308, 0, 1e308},                   // the span overflows a double
        {1e-320, 2e-320, 3e-320},             // subnormal values
        {5e15, 5e15 + 1, 5e15 + 2},           // a span tiny beside the magnitude
        {-1.7976931348623157e308, -1e308, -5e307},
    };
    for (const auto& values : cases) {
        qor_graph_curve graph = curve_of(values, values);
        // values far outside the dates asked on a date axis get a number axis
        graph.date_axis = std::fabs(values[0]) > 1e300;
        const std::string svg = qor_graph_svg_curve(graph, {});
        for (const char* bad : {"nan", "inf"}) EXPECT_EQ(svg.find(bad), std::string::npos) << values[0];
        const std::vector<Element> elements = parse(svg);
        const Element plot = of_class(elements, "plot").at(0);
        const auto runs = subpaths(of_class(elements, "line").at(0).attributes.at("d"));
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_GE(runs[0][k].first, number(plot, "data-left")) << values[0];
            EXPECT_LE(runs[0][k].first, number(plot, "data-right")) << values[0];
            if (k > 0) {
                EXPECT_GT(runs[0][k].first, runs[0][k - 1].first) << values[0];
                EXPECT_LT(runs[0][k].second, runs[0][k - 1].second) << values[0];
            }
        }
    }
}

TEST(GraphSurface, CellsSitOnTheirFactorsWithATitleAndDivergingColours) {
    qor_graph_surface graph;
    graph.header.x_label = "X1";
    graph.header.y_label = "X2";
    graph.nx = 3;
    graph.nz = 4;
    const double xs[] = {-0.1, 0, 0.1}, zs[] = {-0.1, -0.0333333333333, 0.0333333333333, 0.1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            graph.x.push_back(xs[i]);
            graph.z.push_back(zs[j]);
            graph.value.push_back(i * 4 + j == 0 ? -8.0 : i * 4 + j == 11 ? 8.0 : i * 4 + j == 5 ? 0.0 : i + j - 2.5);
        }
    }
    graph.value[7] = qor::missing();  // one missing cell is left out
    graph.x.push_back(99);             // a row past nx * nz is not drawn
    graph.z.push_back(99);
    graph.value.push_back(99);
    const std::vector<Element> elements = parse(qor_graph_svg_surface(graph, {}));
    const Axes axes(of_class(elements, "plot").at(0));
    const auto cells = of_class(elements, "cell");
    ASSERT_EQ(cells.size(), 11u);
    std::size_t k = 0;
    for (std::size_t row = 0; row < 12; ++row) {
        if (row == 7) continue;
        const Element& cell = cells[k++];
        const double cx = number(cell, "x") + number(cell, "width") / 2;
        const double cy = number(cell, "y") + number(cell, "height") / 2;
        EXPECT_NEAR(axes.x(cx), graph.x[row], 1e-6 * (axes.x_max - axes.x_min));
        EXPECT_NEAR(axes.y(cy), graph.z[row], 1e-6 * (axes.y_max - axes.y_min));
        EXPECT_NE(cell.text.find("X1 "), std::string::npos);
        // the exact value for a reader, the person's figures in the hover text
        EXPECT_EQ(number(cell, "data-value"), graph.value[row]);
        EXPECT_NE(cell.text.find(": " + qor_graph_number(graph.value[row], false)), std::string::npos) << cell.text;
    }
    // the extremes take the ends of the scale, zero the middle
    EXPECT_EQ(cells[0].attributes.at("fill"), "#2166ac");
    EXPECT_EQ(cells[10].attributes.at("fill"), "#b2182b");
    EXPECT_EQ(cells[5].attributes.at("fill"), "#f7f7f7");
    const auto legend = of_class(elements, "legend");
    EXPECT_EQ(number(legend.at(0), "data-v-max"), 8.0);
}

TEST(GraphFiles, ReplacedWholeOrLeftAlone) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("graphs_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "page.html").string();
    std::string error;
    ASSERT_EQ(qor_graph_write_file(path, "first", &error), 0) << error;
    ASSERT_EQ(qor_graph_write_file(path, "second", &error), 0) << error;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second");
    // a directory in the way is not a regular file: refused, named, left alone, no temporary behind
    std::filesystem::create_directories(dir / "taken");
    EXPECT_EQ(qor_graph_write_file((dir / "taken").string(), "x", &error), 2);
    EXPECT_NE(error.find("taken is a directory, not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(qor_graph_write_file((dir / "missing" / "page.html").string(), "x", &error), 1);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 2u);  // page.html and taken/
    std::filesystem::remove_all(dir);
}

TEST(GraphPage, SelfContainedWithTheNavigationTable) {
    qor_graph_page page;
    page.title = "Desk <risk>";
    qor_graph_section section;
    section.heading = "PLCURVE";
    section.by_names = {"desk"};
    for (const char* desk : {"A&B <x>", "B", "+"}) {
        qor_graph_group group;
        group.byline = std::string("desk=") + desk;
        group.by_values = {desk};
        group.svg = qor_graph_svg_curve(curve_of({1, 2}, {3, 4}), {});
        group.nav.push_back({"BYNEXT", 2, 0, ""});
        group.nav.push_back({"BYGROUP 4", 0, 110, "No such group <4>."});
        section.groups.push_back(group);
    }
    section.first_shown = 3;
    page.sections.push_back(section);
    const std::string html = qor_graph_html(page);
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("<?xml"), std::string::npos);
    EXPECT_NE(html.find("A&amp;B &lt;x&gt;"), std::string::npos);
    EXPECT_EQ(html.find("A&B <x>"), std::string::npos);
    // the navigation table: the actions named once, each message listed once, and each group's
    // moves as "target.message" in the actions' order
    EXPECT_NE(html.find("data-actions=\"BYNEXT|BYGROUP 4\""), std::string::npos);
    EXPECT_NE(html.find("<li data-code=\"0\"></li>\n<li data-code=\"110\">No such group &lt;4&gt;.</li>"),
              std::string::npos);
    // the total is shown first; the others hidden; each group names its values by number
    EXPECT_NE(html.find("<div class=\"group\" data-group=\"3\" data-values=\"3\" data-moves=\"2.1 0.2\">"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"group\" data-group=\"1\" data-values=\"1\" data-moves=\"2.1 0.2\" "
                        "hidden=\"hidden\">"),
              std::string::npos);
    // a hidden group's chart waits in a template, the shown group's is live
    EXPECT_NE(html.find("<div class=\"byline\">desk=B</div>\n<template><svg "), std::string::npos);
    EXPECT_NE(html.find("<div class=\"byline\">desk=+</div>\n<svg "), std::string::npos);
    // the values are written once, the shown group's marked
    const std::string listed = "<span class=\"value\">A&amp;B &lt;x&gt;</span>";
    ASSERT_NE(html.find(listed), std::string::npos);
    EXPECT_EQ(html.find(listed), html.rfind(listed));
    EXPECT_NE(html.find("<span class=\"value current\">+</span>"), std::string::npos);
    // the page is well-formed as XML once its doctype is set aside
    parse(html.substr(html.find("<html")));
}

// The one axis routine over a table of ranges: every axis covers the data (to the 1e-9 of the
// span it rounds the data to) and neither end lies a whole step or more beyond it.
TEST(GraphAxis, CoversTheDataWithinAStepOfEachEnd) {
    struct range_case {
        const char* what;
        double low, high;
        bool include_zero;
        double want_min, want_max;  // the axis expected, NaN where only the rules are checked
    };
    const double any = std::nan("");
    const range_case cases[] = {
        {"rounding noise above", 0, 1.5000000000000009, false, 0, 1.5},
        {"rounding noise below", -0.30000000000000004, 1.5, false, -0.5, 1.5},
        {"noise at both ends", 0.19999999999999998, 0.80000000000000004, false, 0.2, 0.8},
        {"tiny", 1e-12, 3e-12, false, 1e-12, 3e-12},
        {"huge", -2.5e300, 7.1e300, false, any, any},
        {"negative", -7.3, -2.1, false, -8, -2},
        {"one point", 5, 5, false, any, any},
        {"all equal at zero", 0, 0, false, -1, 1},
        {"with zero", 3, 9, true, 0, 10},
        {"subnormal", 1e-320, 3e-320, false, any, any},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.what);
        const qor_graph_axis axis = qor_graph_number_axis(c.low, c.high, c.include_zero);
        double low = c.include_zero ? std::min(c.low, 0.0) : c.low;
        double high = c.include_zero ? std::max(c.high, 0.0) : c.high;
        if (low == high) {
            // one value: padded by 10% of it, or 1 around zero, before the steps are laid
            const double pad = low != 0 ? std::fabs(low) * 0.1 : 1.0;
            low -= pad;
            high += pad;
        }
        const double span = high - low;
        ASSERT_GT(axis.step, 0);
        EXPECT_LE(axis.min, low + 1e-9 * span);
        EXPECT_GE(axis.max, high - 1e-9 * span);
        EXPECT_LT(low - axis.min, axis.step);
        EXPECT_LT(axis.max - high, axis.step);
        EXPECT_FALSE(axis.ticks.empty());
        EXPECT_LE(axis.ticks.size(), 21u);
        if (!std::isnan(c.want_min)) {
            EXPECT_NEAR(axis.min, c.want_min, 1e-12 * std::fabs(c.want_max - c.want_min));
            EXPECT_NEAR(axis.max, c.want_max, 1e-12 * std::fabs(c.want_max - c.want_min));
        }
    }
    // a one-point axis still has the point strictly inside
    const qor_graph_axis one = qor_graph_number_axis(5, 5, false);
    EXPECT_LT(one.min, 5);
    EXPECT_GT(one.max, 5);
}

TEST(GraphNumbers, SixSignificantDigitsForAPerson) {
    const struct {
        double value;
        bool thousands;
        const char* text;
    } cases[] = {
        {6.9399999999999986, false, "6.94"},
        {0.69999999999999996, false, "0.7"},
        {1.6000000000000001, false, "1.6"},
        {-0.1, false, "-0.1"},
        {250, false, "250"},
        {1234567.891, false, "1234570"},
        {1234567.891, true, "1,234,570"},
        {-98765.4321, true, "-98,765.4"},
        {999.9999999, true, "1,000"},
        {0.000123456789, false, "0.000123457"},
        {1.5e-7, false, "1.5e-07"},
        {2e20, true, "2e+20"},
        {0, false, "0"},
        {-1e-300 * 0, false, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(qor_graph_number(c.value, c.thousands), c.text) << c.value;
    EXPECT_EQ(qor_graph_number(qor::missing(), false), "");
    EXPECT_EQ(qor_graph_number(std::nan(""), true), "");
}

// The labels of markers closer than a label's width: read from the SVG, their boxes (text
// length at the font's widest, from the anchor) meet neither one another nor the plot's box.
TEST(GraphDensity, MarkerLabelsInWordsNeverOverlap) {
    qor_graph_density graph;
    for (int k = 0; k <= 200; ++k) {
        const double x = -4 + 8.0 * k / 200;
        graph.scaled.push_back(x);
        graph.density.push_back(0.97 * std::exp(-0.5 * x * x));
    }
    graph.markers = {{"VaR", -1.64}, {"VaR lower bound", -1.66}, {"VaR upper bound", -1.62}};
    const std::vector<Element> elements = parse(qor_graph_svg_density(graph, {}));
    const Element plot = of_class(elements, "plot").at(0);
    const auto labels = of_class(elements, "marker-label");
    ASSERT_EQ(labels.size(), 3u);
    struct box {
        double left, right, top, bottom;
    };
    std::vector<box> boxes;
    for (const Element& label : labels) {
        const double size = number(label, "font-size"), x = number(label, "x"), y = number(label, "y");
        const double width = 0.62 * size * static_cast<double>(label.text.size());
        const std::string anchor = label.attributes.at("text-anchor");
        const double left = anchor == "start" ? x : anchor == "end" ? x - width : x - width / 2;
        boxes.push_back({left, left + width, y - size, y + 0.25 * size});
    }
    EXPECT_EQ(labels[0].text, "VaR");
    EXPECT_EQ(labels[1].text, "VaR lower bound");
    EXPECT_EQ(labels[2].text, "VaR upper bound");
    const box area{number(plot, "data-left"), number(plot, "data-right"), number(plot, "data-top"),
                   number(plot, "data-bottom")};
    const auto meet = [](const box& a, const box& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_FALSE(meet(boxes[i], area)) << labels[i].text;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(meet(boxes[i], boxes[j])) << i << " " << j;
    }
    // each marker's line, distinguished by its dash, at its value
    const auto markers = of_class(elements, "marker");
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[1].attributes.at("data-label"), "VaR lower bound");
}

// The page grows linearly with its groups: each group's block names its values by number.
TEST(GraphPage, BytesPerGroupDoNotGrowWithTheGroups) {
    const auto page_bytes = [](int groups) {
        qor_graph_page page;
        qor_graph_section section;
        section.by_names = {"desk", "ResultName"};
        const std::string svg = qor_graph_svg_curve(curve_of({1, 2}, {3, 4}), {});
        for (int g = 1; g <= groups; ++g) {
            qor_graph_group group;
            group.byline = "desk=\"D" + std::to_string(g) + "\"";
            group.by_values = {"D" + std::to_string(g), "1. mc: P/L"};
            group.svg = svg;
            group.nav.push_back({"BYNEXT", g + 1, 0, ""});
            section.groups.push_back(group);
        }
        page.sections.push_back(section);
        return static_cast<double>(qor_graph_html(page).size()) / groups;
    };
    EXPECT_LT(page_bytes(2000), 1.2 * page_bytes(500));
}

}  // namespace
