// The output-delivery manager of this host: data objects of numeric columns, and graphs drawn
// from them on the print file as a titled table of their points (this host has no picture
// output). Whether graphs are wanted at all is the host option GRAPHICS.
#include "host/output_delivery.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/print.h"
#include "runtime/procs/proc_formats.h"

// Each row holds one value per column, in the order the columns were added, as many as there were
// columns when wpdrow was called.
struct qor_wpd_object {
    std::string name;
    std::string table_template;
    struct Column {
        std::string name;
        std::string label;
        qor::runtime::FormatSpec format;
    };
    std::vector<Column> columns;
    std::vector<std::vector<double>> rows;
};

namespace {

constexpr int kGraphsWanted = 1334;
constexpr int kQueryType = 13;
constexpr int kBadObject = -1;
constexpr int kBadFormat = -2;
constexpr int kNoMemory = -3;
constexpr size_t kGap = 2;

// Right-aligns the cell in the width. For example, "3.5" in width 6 adds "   3.5". A cell wider
// than the width is not cut.
void pad_to(std::string& line, const std::string& cell, size_t width) {
    line += std::string(width > cell.size() ? width - cell.size() : 0, ' ') + cell;
}

}  // namespace

// Sets the answer to 1 only for this one item and type pair, when the GRAPHICS option can be read
// and is on. In every other case the answer is 0, and the return value is 0 even when answer is
// null.
int wpdquery(int item, int type, long* answer) {
    if (answer == nullptr) return 0;
    *answer = 0;
    int on = 0;
    if (item == kGraphsWanted && type == kQueryType && xoptbgt("GRAPHICS", &on) == 0) *answer = on != 0 ? 1 : 0;
    return 0;
}

int wpdobject(const char* name, const char* table_template, qor_wpd_object** out) {
    if (out == nullptr || name == nullptr) return kBadObject;
    *out = new (std::nothrow) qor_wpd_object;
    if (*out == nullptr) return kNoMemory;
    (*out)->name = name;
    (*out)->table_template = table_template != nullptr ? table_template : "";
    return 0;
}

int wpdcolumn(qor_wpd_object* object, const char* name, const char* label, const char* format) {
    if (object == nullptr || name == nullptr) return kBadObject;
    qor_wpd_object::Column column;
    column.name = name;
    // An empty or null label falls back to the column's name, and an empty or null format falls
    // back to BEST12.
    column.label = label != nullptr && label[0] != '\0' ? label : name;
    std::string why;
    const std::string written = format != nullptr && format[0] != '\0' ? format : "BEST12.";
    // Character formats are refused because every value the object holds is a double.
    if (!qor::runtime::parse_format(written, &column.format, &why) || column.format.character()) return kBadFormat;
    object->columns.push_back(column);
    return 0;
}

int wpdrow(qor_wpd_object* object, const double* values) {
    if (object == nullptr || values == nullptr) return kBadObject;
    // Copies exactly as many doubles from values as the object has columns.
    object->rows.emplace_back(values, values + object->columns.size());
    return 0;
}

int wpdclear(qor_wpd_object* object) {
    if (object == nullptr) return kBadObject;
    object->rows.clear();
    return 0;
}

int wpdgraph(qor_wpd_object* object, const char* name, const char* label, const char* graph_template,
             const char* title) {
    if (object == nullptr || name == nullptr) return kBadObject;
    const size_t n = object->columns.size();
    std::vector<std::vector<std::string>> cells(object->rows.size(), std::vector<std::string>(n));
    // Each column is as wide as its label or its widest formatted cell, whichever is wider.
    std::vector<size_t> widths(n);
    for (size_t c = 0; c < n; ++c) {
        widths[c] = object->columns[c].label.size();
        for (size_t r = 0; r < object->rows.size(); ++r) {
            cells[r][c] = qor::runtime::trim_blanks(qor::runtime::format_number(object->rows[r][c], object->columns[c].format));
            widths[c] = std::max(widths[c], cells[r][c].size());
        }
    }
    // Output goes to the print file only, and the previous selection is restored at the end.
    const int previous = xpselec(0, -2);   // the print file alone
    xpsout("%s", title != nullptr ? title : "");
    xpsout("Graph %s (%s), template %s", name, label != nullptr ? label : "",
           graph_template != nullptr ? graph_template : "");
    xpsout("Data %s, template %s", object->name.c_str(), object->table_template.c_str());
    xpskip(1);
    std::string line;
    for (size_t c = 0; c < n; ++c) {
        if (c > 0) line += std::string(kGap, ' ');
        pad_to(line, object->columns[c].label, widths[c]);
    }
    xpsout("%s", line.c_str());
    for (const std::vector<std::string>& row : cells) {
        line.clear();
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) line += std::string(kGap, ' ');
            pad_to(line, row[c], widths[c]);
        }
        xpsout("%s", line.c_str());
    }
    xpskip(1);
    xpselec(0, previous);
    return 0;
}

void wpdfree(qor_wpd_object* object) { delete object; }
