// Graph labels, formats and scales: the scale of plotted values and its unit text, format texts,
// the date-format test, titles and captions in their lists, and the simulation-part type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "component/graphics/graph_labels_scales.h"
#include "host/lists.h"
#include "host/missing.h"

namespace {

// "<absent>" tells a missing item apart from an empty one.
std::string item(qor_list* list, const char* name) {
    std::string_view value;
    if (slgnc(list, name, &value) != 0) return "<absent>";
    return std::string(value);
}

// The text is blank-padded to the whole field, and length counts only the given bytes.
graph_selection selection_of(const char* text) {
    graph_selection s{};
    s.length = static_cast<int16_t>(std::strlen(text));
    std::memset(s.text, ' ', sizeof s.text);
    std::memcpy(s.text, text, std::strlen(text));
    return s;
}

// A description list with one sublist per variable.
qor_list* descriptions(const std::vector<std::pair<const char*, int16_t>>& lengths) {
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 0);
    for (const auto& [name, nlng] : lengths) {
        qor_list* one = nullptr;
        qor_list_id id = slnewl(&one, nullptr, 0);
        // Each sublist carries NAME and NLNG and is appended under the variable's name, the shape
        // get_disttype and get_distlab look up.
        slsnc(one, "NAME", name);
        slsns(one, "NLNG", nlng);
        slinsl(list, id, QOR_SL_APPEND, name);
    }
    return list;
}

}  // namespace

TEST(GraphScale, IsThePowerOfAThousandOfTheLargestValue) {
    const double m = qor::missing();
    struct scale_case {
        std::vector<double> values;
        double scale;
    };
    // Missing values are skipped: for 2.5e6, -7e6 and a missing value the scale is 1e6; 1001 gives
    // 1000 but 999.9 gives 1; 1e-4 gives 1e-9.
    const scale_case cases[] = {
        {{1000}, 1},                // an exact power of 1000 stays in the lower step
        {{1e6}, 1000},
        {{0.5}, 1e-6},              // below 1 the step is one further down
        {{2.5e6, -7e6, m}, 1e6},
        {{999.9}, 1},
        {{1001}, 1000},
        {{0, 0}, 1},
        {{1e-4}, 1e-9},
    };
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.values.front());
        EXPECT_DOUBLE_EQ(getscale(static_cast<int64_t>(c.values.size()), c.values.data()), c.scale);
    }
    // With no values, or only missing ones of any kind, the scale itself is missing.
    EXPECT_TRUE(qor::is_missing(getscale(0, nullptr)));
    const double all_missing[] = {m, qor::make_missing('A')};
    EXPECT_TRUE(qor::is_missing(getscale(2, all_missing)));
}

TEST(GraphScale, TextNamesRoundScalesAndShowsOthers) {
    struct text_case {
        double scale;
        const char* text;
    };
    // A scale within a tiny relative distance of a power of 1000 takes its word, and a missing or
    // zero scale reads as 1; the currency field is eight bytes and its trailing blanks are
    // dropped.
    const text_case cases[] = {
        {1.0000000000001, "(EUR)"},
        {qor::missing(), "(EUR)"},
        {0, "(EUR)"},
        {0.001, "(thousandths EUR)"},
        {1e3, "(thousands EUR)"},
        {1e6 * (1 + 1e-14), "(millions EUR)"},
        {250, "(250 EUR)"},
    };
    for (const text_case& c : cases) {
        char buffer[kGraphTextMax + 1];
        // The text has no terminator; the returned length bounds it.
        int length = graph_scale_text(c.scale, "EUR     ", buffer);
        EXPECT_EQ(std::string(buffer, length), c.text) << c.scale;
    }
    // A run without a currency: the scale's words alone, nothing for a scale of 1.
    const text_case without_unit[] = {{1, ""}, {1e3, "(thousands)"}, {1e-6, "(millionths)"}, {250, "(250)"}};
    for (const text_case& c : without_unit) {
        char buffer[kGraphTextMax + 1];
        int length = graph_scale_text(c.scale, "        ", buffer);
        EXPECT_EQ(std::string(buffer, length), c.text) << c.scale;
    }
}

TEST(GraphFormats, DateFormatNamesAndFormatTexts) {
    // 1 marks date formats, 2 a datetime format and 0 the rest; names are compared without regard
    // to case, in their eight-byte blank-padded field.
    EXPECT_EQ(zintfmx("date    "), 1);
    EXPECT_EQ(zintfmx("YYMMDD  "), 1);
    EXPECT_EQ(zintfmx("DATETIME"), 2);
    EXPECT_EQ(zintfmx("DT      "), 0);   // only the start of DTYEAR
    EXPECT_EQ(zintfmx("BEST    "), 0);

    qor_var_desc best{};
    std::memcpy(best.format, "BEST", 4);
    best.format_length = 4;
    best.format_width = 12;
    char buffer[40];
    // Name, width and a point, then the decimals when nonzero: BEST with width 12 gives "BEST12."
    // and with 2 decimals "BEST12.2".
    EXPECT_EQ(std::string(buffer, getfmt(&best, buffer, sizeof buffer)), "BEST12.");
    best.format_decimals = 2;
    EXPECT_EQ(std::string(buffer, getfmt(&best, buffer, sizeof buffer)), "BEST12.2");
    // With a four-byte buffer only four bytes are written and 4 is returned.
    EXPECT_EQ(getfmt(&best, buffer, 4), 4);   // held to the buffer's size
    qor_var_desc none{};
    EXPECT_EQ(std::string(buffer, getfmt(&none, buffer, sizeof buffer)), ".");
    EXPECT_EQ(rcmsg(110, 0), 7019);
}

TEST(GraphLabels, TitlesCarryTheScaleTextByKindAndType) {
    qor_list* display = nullptr;
    slnewl(&display, nullptr, 0);
    graph_selection none{};
    // A P/L curve puts the scale text into TITLE1 and sets no XLABEL1; scale 1000 with USD gives
    // "(thousands USD)".
    ASSERT_EQ(set_display_labels(nullptr, GRAPH_KIND_PL_CURVE, 1000, "USD     ", &none, nullptr,
                                 kDistOther, display), GRAPH_LABEL_OK);
    EXPECT_NE(item(display, "TITLE1").find("(thousands USD)"), std::string::npos);
    EXPECT_EQ(item(display, "XLABEL1"), "<absent>");

    graph_selection part = selection_of("Return");
    // For a density XLABEL1 is the selected part followed by its scale text, and XLABEL2 names the
    // part's value.
    ASSERT_EQ(set_display_labels(nullptr, GRAPH_KIND_DENSITY, 1e6, "USD     ", &part, nullptr,
                                 kDistOther, display), GRAPH_LABEL_OK);
    EXPECT_EQ(item(display, "XLABEL1"), "Return (millions USD)");
    EXPECT_EQ(item(display, "XLABEL2"), "value of Return");
    // The profit-and-loss type replaces the part's name, and scale 1 leaves only the currency.
    ASSERT_EQ(set_display_labels(nullptr, GRAPH_KIND_DENSITY, 1, "USD     ", &part, nullptr,
                                 kDistProfitLoss, display), GRAPH_LABEL_OK);
    EXPECT_EQ(item(display, "XLABEL1"), "Profit and loss (USD)");
    EXPECT_EQ(set_display_labels(nullptr, 5, 1, "USD     ", &part, nullptr, kDistOther, display),
              GRAPH_LABEL_NOTHING);
    sldel(display, 0);
}

TEST(GraphLabels, WidgetCaptionsUseTheGivenLabelOrTheKindsTitle) {
    qor_list* widgets = nullptr;
    slnewl(&widgets, nullptr, 0);
    graph_selection member = selection_of("PLCURVE");
    graph_label blank{};
    blank.length = 5;
    std::memset(blank.text, ' ', sizeof blank.text);
    // A label of five blanks counts as none: its length is set to 0 and the caption is the kind's
    // title with library and member, the libref's trailing blanks dropped.
    ASSERT_EQ(set_widget_labels(nullptr, GRAPH_KIND_PL_CURVE, "RES     ", &member, &blank, widgets),
              GRAPH_LABEL_OK);
    EXPECT_EQ(blank.length, 0);
    std::string_view name;
    ASSERT_EQ(slni(widgets, 5, &name), 0);   // after RESLAB, SELLAB, PLOTSEL1, PLOTSEL2
    EXPECT_EQ(name, "WNAME");
    EXPECT_EQ(item(widgets, "WNAME"), "P/L curve of RES.PLCURVE");

    graph_label given{};
    std::memset(given.text, ' ', sizeof given.text);
    std::memcpy(given.text, "Desk curve", 10);
    // The given length of 20 takes in trailing blanks, which the caption drops.
    given.length = 20;
    ASSERT_EQ(set_widget_labels(nullptr, GRAPH_KIND_DENSITY, "RES     ", &member, &given, widgets),
              GRAPH_LABEL_OK);
    EXPECT_EQ(item(widgets, "WNAME"), "Desk curve");
    EXPECT_EQ(slcnt(widgets), 1 + 4 + 7);
    sldel(widgets, 0);
}

TEST(GraphLabels, DistributionTypeOfTheSimulationPart) {
    qor_list* list = descriptions({{"SIMULATIONPART", 40}, {"SIMULATIONPARTLABEL", 300}});
    struct type_case {
        const char* value;
        char type;
    };
    // "exposure" in lower case gives X and "P/L" gives V, while "EXPOSURE1", which only starts
    // with that word, and "Return" give O.
    const type_case cases[] = {{"exposure", 'X'}, {"P/L", 'V'}, {"EXPOSURE1", 'O'}, {"Return", 'O'}};
    for (const type_case& c : cases) {
        char value[40];
        std::memset(value, ' ', sizeof value);
        std::memcpy(value, c.value, std::strlen(c.value));
        graph_selection selection{};
        int16_t nlng = 0;
        char type = 0;
        ASSERT_EQ(get_disttype(nullptr, list, value, &nlng, &type, &selection), GRAPH_LABEL_OK);
        EXPECT_EQ(type, c.type) << c.value;
        // nlng is the NLNG of SIMULATIONPART, 40, and the selection's length leaves out the
        // value's trailing blanks: 3 for "P/L".
        EXPECT_EQ(nlng, 40);
        EXPECT_EQ(selection.length, static_cast<int16_t>(std::strlen(c.value)));
    }
    // A label variable longer than the label's field is cut at 256 characters.
    std::string long_label(300, 'L');
    graph_label label{};
    // The result is the label variable's NLNG, 300, while the label's length is held to
    // kGraphTextMax.
    EXPECT_EQ(get_distlab(nullptr, list, long_label.data(), &label), 300);
    EXPECT_EQ(label.length, kGraphTextMax);

    qor_list* without = descriptions({{"NAME", 8}});
    graph_selection selection{};
    int16_t nlng = 0;
    char type = 0;
    // Without a SIMULATIONPART description the type lookup fails and get_distlab returns -1.
    EXPECT_EQ(get_disttype(nullptr, without, "P/L", &nlng, &type, &selection), GRAPH_LABEL_NO_DESCRIPTION);
    EXPECT_EQ(get_distlab(nullptr, without, "x", &label), -1);
    sldel(list, 0);
    sldel(without, 0);
}

TEST(GraphLabels, FormatsAndLabelsOfThePlottedColumns) {
    // Descriptions: FACTOR1 a date column, PL a number, NAME a third column with a label.
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 0);
    // FACTOR1 alone has DATEFMT 1, so checkdateformat returns 1.
    const struct { const char* name; const char* format; int32_t datefmt; const char* label; } vars[] = {
        {"FACTOR1", "DATE9.", 1, "Shift date"}, {"PL", "BEST12.", 0, "Profit"}, {"NAME", "$8.", 0, "Factor"}};
    for (const auto& v : vars) {
        qor_list* one = nullptr;
        qor_list_id id = slnewl(&one, nullptr, 0);
        slsnc(one, "FORMAT", v.format);
        slsni(one, "DATEFMT", v.datefmt);
        slsnc(one, "LABEL", v.label);
        slinsl(list, id, QOR_SL_APPEND, v.name);
    }
    qor_list* data = nullptr;
    slnewl(&data, nullptr, 0);
    qor_list* row = nullptr;
    qor_list_id row_id = slnewl(&row, nullptr, 0);
    slinsd(row, 1, QOR_SL_APPEND, "FACTOR1");
    slinsd(row, 2, QOR_SL_APPEND, "PL");
    slinsc(row, "x", QOR_SL_APPEND, "NAME");
    // One data row holding all three columns, appended without a name.
    slinsl(data, row_id, QOR_SL_APPEND, "");
    qor_list* formats = nullptr;
    qor_list* labels = nullptr;
    slnewl(&formats, nullptr, 0);
    slnewl(&labels, nullptr, 0);
    EXPECT_EQ(checkdateformat(nullptr, list), 1);
    // With 1 only the date column FACTOR1 gets a format, while all three columns get labels.
    ASSERT_EQ(setfmtlab(nullptr, list, data, 1, formats, labels), GRAPH_LABEL_OK);
    EXPECT_EQ(slcnt(formats), 1);
    EXPECT_EQ(item(formats, "FACTOR1"), "DATE9.");
    EXPECT_EQ(slcnt(labels), 3);
    // With 0 the same formats list reaches two entries, and a null labels list is accepted.
    ASSERT_EQ(setfmtlab(nullptr, list, data, 0, formats, nullptr), GRAPH_LABEL_OK);
    EXPECT_EQ(slcnt(formats), 2);   // never a format for the third column
    // With neither list given, nothing is done.
    EXPECT_EQ(setfmtlab(nullptr, list, data, 0, nullptr, nullptr), GRAPH_LABEL_NOTHING);
    for (qor_list* l : {list, data, formats, labels}) sldel(l, 0);
}
