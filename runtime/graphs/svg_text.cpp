// Writing SVG text: escaping of any bytes into valid XML, numbers as pixel coordinates and as
// exact values, and the small element writer the frames draw with.
#include <cmath>
#include <cstdio>
#include "runtime/graphs/graph_internal.h"

namespace qor_graphs {

namespace {

// Length of the valid UTF-8 sequence starting at text[at], 0 when the bytes there are not one.
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; }
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    // overlong forms, surrogates and code points above U+10FFFF are not valid
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    if (code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

}  // namespace

std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // XML 1.0 allows no control character but tab, line feed and carriage return
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
            }
            ++at;
            continue;
        }
        const std::size_t length = utf8_length(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
        } else {
            // a stray byte: the Latin-1 character of that code, written as UTF-8
            if (c >= 0xA0) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += '?';  // C1 controls are not allowed either
            }
            ++at;
        }
    }
    return out;
}

std::string coordinate(double pixels) {
    if (!present(pixels)) pixels = 0;  // never reached by a drawn value; a guard only
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", pixels);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

std::string exact(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

double text_width(const std::string& text, int size) {
    std::size_t characters = 0;
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;  // UTF-8 lead bytes
    return 0.62 * size * static_cast<double>(characters);
}

Svg::Svg(int width, int height) {
    text_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(width) +
            "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
            std::to_string(height) + "\" font-family=\"DejaVu Sans, Arial, sans-serif\" fill=\"#212529\">\n";
    text_ += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
             "\" fill=\"#ffffff\"/>\n";
}

void Svg::text(double x, double y, const std::string& content, const char* anchor, const char* css_class, int size,
               const char* weight) {
    text_ += "<text class=\"";
    text_ += css_class;
    // Attributes at their initial or inherited value are left out (the text colour is the
    // document's): a page of thousands of groups is mostly such texts and lines.
    text_ += "\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" + anchor + "\"";
    text_ += " font-size=\"" + std::to_string(size) + "\"";
    if (std::string(weight) != "normal") text_ += std::string(" font-weight=\"") + weight + "\"";
    text_ += ">";
    text_ += escape(content);
    text_ += "</text>\n";
}

void Svg::line(double x1, double y1, double x2, double y2, const char* colour, double width, const char* css_class) {
    text_ += "<line";
    if (css_class != nullptr) text_ += std::string(" class=\"") + css_class + "\"";
    text_ += " x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) + "\" x2=\"" + coordinate(x2) + "\" y2=\"" +
             coordinate(y2) + "\" stroke=\"" + colour + "\"";
    if (width != 1) text_ += " stroke-width=\"" + coordinate(width) + "\"";
    text_ += "/>\n";
}

void Svg::rect(double x, double y, double w, double h, const char* fill, const char* css_class) {
    text_ += std::string("<rect class=\"") + css_class + "\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) +
             "\" width=\"" + coordinate(w) + "\" height=\"" + coordinate(h) + "\" fill=\"" + fill + "\"/>\n";
}

std::string Svg::finish() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n" + text_ + "</svg>\n";
}

}  // namespace qor_graphs
