// Numbers as a person reads them on a graph: at most 6 significant digits, no exponent in the
// everyday range, no trailing zeros, a comma between thousands where the column's format has
// them. Axes, tables and hover texts all write their numbers through this one rule.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "runtime/graphs/graph_internal.h"

namespace {

std::string without_trailing_zeros(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// Commas between the thousands of the integer part of a fixed-point text ("-1234.5" ->
// "-1,234.5").
std::string with_thousands(const std::string& text) {
    const std::size_t begin = text[0] == '-' ? 1 : 0;
    std::size_t end = text.find('.');
    if (end == std::string::npos) end = text.size();
    std::string out = text.substr(0, begin);
    for (std::size_t k = begin; k < end; ++k) {
        out += text[k];
        const std::size_t left = end - k - 1;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out + text.substr(end);
}

}  // namespace

std::string qor_graph_number(double value, bool thousands) {
    if (!qor_graphs::present(value)) return "";
    char buffer[64];
    // rounded to 6 significant digits first; the exponent of the rounded value decides the form
    std::snprintf(buffer, sizeof buffer, "%.5e", value);
    const double rounded = std::strtod(buffer, nullptr);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    if (rounded == 0) return "0";
    if (exponent < -4 || exponent >= 15) {
        std::snprintf(buffer, sizeof buffer, "%.6g", rounded);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", exponent >= 5 ? 0 : 5 - exponent, rounded);
    std::string text = without_trailing_zeros(buffer);
    if (text == "-0") text = "0";
    return thousands ? with_thousands(text) : text;
}
