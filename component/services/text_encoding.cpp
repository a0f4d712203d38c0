// Text forms of the list XML document: the UTF-8 and XML character check, escaping, base64.
#include "component/services/text_encoding.h"

#include <cstdint>

bool svc_is_xml_text(std::string_view text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            // ASCII controls other than tab and line feed are refused, and the carriage return is
            // one of them.
            if (c < 0x20 && c != '\t' && c != '\n') return false;
            // DEL is refused as well.
            if (c == 0x7F) return false;
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t code = 0;
        // The lead byte gives the count of continuation bytes. A lone continuation byte
        // (10xxxxxx), or a lead byte of 0xF8 and above, falls through to the refusal.
        if ((c & 0xE0) == 0xC0) extra = 1, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, code = c & 0x07;
        else return false;
        // The sequence must end inside the text. With n 2, i 0 and extra 2, the last byte would be
        // b[2], which is past the end.
        if (i + static_cast<size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates, beyond U+10FFFF, the two non-characters XML refuses and
        // the C1 controls (which XML 1.0 allows but many readers do not) are not carried.
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // kLeast[extra] is the least code of that length. For example, C0 80 decodes to 0, which
        // is below 0x80, so it is refused as overlong.
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            code == 0xFFFE || code == 0xFFFF || (code >= 0x80 && code <= 0x9F))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string svc_xml_escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            // A double quote is escaped only in attributes. In content it stays as it is.
            if (attribute) out += "&quot;";
            else out += c;
            break;
        case '\t':
            // Attribute values are normalised: a tab or line feed would come back as a blank.
            if (attribute) out += "&#9;";
            else out += c;
            break;
        case '\n':
            if (attribute) out += "&#10;";
            else out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string svc_base64_encode(std::string_view bytes) {
    std::string out;
    // Four characters for each three bytes, with the last group rounded up.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make a 24-bit value, which is cut into four 6-bit indices.
        const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==", and two give three characters and "=". For
    // example, "M" (0x4D) becomes "TQ==".
    if (rest != 0) {
        uint32_t v = uint32_t{b[i]} << 16;
        if (rest == 2) v |= uint32_t{b[i + 1]} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool svc_base64_decode(std::string_view text, std::string* bytes) {
    bytes->clear();
    uint32_t v = 0;
    int bits = 0;
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int d = value_of(c);
        // A character outside the alphabet, or any character after a '=', refuses the text.
        if (d < 0 || padding != 0) return false;
        v = (v << 6) | static_cast<uint32_t>(d);
        bits += 6;
        // A byte is written each time 8 bits are gathered. "TQ" gives 12 bits, which make one byte
        // 0x4D, and the 4 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes->push_back(static_cast<char>((v >> bits) & 0xFF));
        }
    }
    // Only the count of '=' is checked: up to two are accepted.
    return padding <= 2;
}
