// Character built-ins (LENGTH, SUBSTR, UPCASE, ..., CAT family), number-to-text conversion,
// and PUT/INPUT through the registry's formats and informats.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dates.h"
#include "host/formats.h"
#include "host/missing.h"
#include "runtime/compiler/functions.h"
#include "runtime/compiler/lexer.h"

namespace qor::cmp {

namespace {

void put_text(GenResult& out, const char* s, int n) {
    if (n > out.cap) n = out.cap;
    if (n < 0) n = 0;
    std::memcpy(out.text, s, static_cast<size_t>(n));
    out.len = n;
}

int trimmed_len(const char* s, int n) {
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

int leading_blanks(const char* s, int n) {
    int i = 0;
    while (i < n && s[i] == ' ') ++i;
    return i;
}

// Appends the text of argument a (numbers as PUT writes them); strip removes blanks around it.
void append_arg(std::string& acc, const GenArg& a, bool strip) {
    char buf[40];
    const char* s = a.text;
    int n = a.len;
    if (a.type == 'n') {
        n = format_number(a.num, 12, buf);
        s = buf;
        strip = true;
    }
    if (strip) {
        int lb = leading_blanks(s, n);
        s += lb;
        n = trimmed_len(s, n - lb);
    }
    acc.append(s, static_cast<size_t>(n));
}

// A written format or informat as the registry reads it: without its trailing blanks.
std::string written_spec(const GenArg& a) { return std::string(a.text, static_cast<size_t>(trimmed_len(a.text, a.len))); }

// "1.5e+14" -> "1.5E14", "2e-05" -> "2E-5": the exponent takes no more room than it needs.
int compact_exponent(char* buf, int n) {
    char* e = std::strchr(buf, 'e');
    if (!e) return n;
    *e = 'E';
    char* p = e + 1;
    char* w = p;
    if (*p == '+') ++p;
    else if (*p == '-') *w++ = *p++;
    while (*p == '0' && p[1]) ++p;
    while (*p) *w++ = *p++;
    *w = '\0';
    return static_cast<int>(w - buf);
}

}  // namespace

int format_number(double v, int width, char* out) {
    if (width < 1) width = 1;
    if (width > 32) width = 32;
    if (std::isnan(v)) {
        int code = missing_code(v);
        out[0] = '.';
        if (code == 0 || !is_missing(v)) return 1;
        out[1] = static_cast<char>(code);
        return 2;
    }
    // -0 (a product or sum that cancels to zero from below) is shown as 0, as the formats show it.
    if (v == 0) v = 0.0;
    char buf[64];
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        int n = std::snprintf(buf, sizeof buf, "%.0f", v);
        if (n <= width) { std::memcpy(out, buf, static_cast<size_t>(n)); return n; }
    }
    for (int prec = width; prec >= 1; --prec) {
        int n = compact_exponent(buf, std::snprintf(buf, sizeof buf, "%.*g", prec, v));
        if (n <= width) { std::memcpy(out, buf, static_cast<size_t>(n)); return n; }
    }
    std::memset(out, '*', static_cast<size_t>(width));
    return width;
}

void fn_length(const GenArg* a, int, GenResult& out) {
    int n = trimmed_len(a[0].text, a[0].len);
    out.num = n == 0 ? 1 : n;   // a blank value has length 1
}

// SUBSTR(s, position [, length]): positions from 1; out-of-range parts are cut off.
void fn_substr(const GenArg* a, int nargs, GenResult& out) {
    double p = a[1].num;
    double l = nargs > 2 ? a[2].num : a[0].len - p + 1;
    if (std::isnan(p) || std::isnan(l) || p < 1 || p > a[0].len || l < 1) { out.len = 0; return; }
    int start = static_cast<int>(p) - 1;
    int len = static_cast<int>(std::min<double>(l, a[0].len - start));
    put_text(out, a[0].text + start, len);
}

void fn_upcase(const GenArg* a, int, GenResult& out) {
    put_text(out, a[0].text, a[0].len);
    for (int i = 0; i < out.len; ++i) out.text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out.text[i])));
}

void fn_lowcase(const GenArg* a, int, GenResult& out) {
    put_text(out, a[0].text, a[0].len);
    for (int i = 0; i < out.len; ++i) out.text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.text[i])));
}

void fn_trim(const GenArg* a, int, GenResult& out) { put_text(out, a[0].text, trimmed_len(a[0].text, a[0].len)); }

void fn_strip(const GenArg* a, int, GenResult& out) {
    int lb = leading_blanks(a[0].text, a[0].len);
    put_text(out, a[0].text + lb, trimmed_len(a[0].text + lb, a[0].len - lb));
}

// LEFT moves leading blanks to the end; the length stays.
void fn_left(const GenArg* a, int, GenResult& out) {
    int lb = leading_blanks(a[0].text, a[0].len);
    put_text(out, a[0].text + lb, a[0].len - lb);
    while (out.len < a[0].len && out.len < out.cap) out.text[out.len++] = ' ';
}

// INDEX(s, t): position of the first occurrence of t, its blanks included (INDEX('ab cd', ' ')
// is 3), else 0; TRIM(t) looks for t without its trailing blanks.
void fn_index(const GenArg* a, int, GenResult& out) {
    int tl = a[1].len;
    out.num = 0;
    if (tl == 0) return;
    for (int i = 0; i + tl <= a[0].len; ++i)
        if (std::memcmp(a[0].text + i, a[1].text, static_cast<size_t>(tl)) == 0) { out.num = i + 1; return; }
}

// COMPRESS(s [, chars]): removes the characters of chars (blanks when omitted).
void fn_compress(const GenArg* a, int nargs, GenResult& out) {
    std::string drop = nargs > 1 ? std::string(a[1].text, static_cast<size_t>(a[1].len)) : std::string(" ");
    out.len = 0;
    for (int i = 0; i < a[0].len && out.len < out.cap; ++i)
        if (drop.find(a[0].text[i]) == std::string::npos) out.text[out.len++] = a[0].text[i];
}

void fn_cat(const GenArg* a, int nargs, GenResult& out) {
    std::string acc;
    for (int i = 0; i < nargs; ++i) append_arg(acc, a[i], false);
    put_text(out, acc.data(), static_cast<int>(acc.size()));
}

void fn_cats(const GenArg* a, int nargs, GenResult& out) {
    std::string acc;
    for (int i = 0; i < nargs; ++i) append_arg(acc, a[i], true);
    put_text(out, acc.data(), static_cast<int>(acc.size()));
}

// CATX(separator, ...): stripped non-blank items joined by the separator as it is given, blanks
// included: CATX(' ', 'first', 'last') is 'first last', CATX(', ', ...) puts a blank after each comma.
void fn_catx(const GenArg* a, int nargs, GenResult& out) {
    std::string acc, sep(a[0].text, static_cast<size_t>(a[0].len));
    bool first = true;
    for (int i = 1; i < nargs; ++i) {
        std::string item;
        append_arg(item, a[i], true);
        if (item.empty() || (a[i].type == 'n' && std::isnan(a[i].num))) continue;
        if (!first) acc += sep;
        acc += item;
        first = false;
    }
    put_text(out, acc.data(), static_cast<int>(acc.size()));
}

// PUT(value [, 'format']): through the registry's formats, as FORMAT statements and PROC PRINT
// show values (numbers right-aligned in the width, texts through $w.); BEST12. for a number and
// the text itself without a format. An unknown format (only a format computed while the step
// runs can be: a written one is refused when the statement compiles) gives a blank.
void fn_put(const GenArg* a, int nargs, GenResult& out) {
    char small[64];
    if (nargs < 2) {
        if (a[0].type == 'c') put_text(out, a[0].text, a[0].len);
        else put_text(out, small, format_number(a[0].num, 12, small));
        return;
    }
    const std::string spec = written_spec(a[1]);
    out.len = 0;
    if (a[0].type == 'c') {
        char name[QOR_FORMAT_NAME_MAX + 1];
        int name_length = 0;
        uint16_t width = 0, decimals = 0;
        if (zspltfm(spec.data(), static_cast<int>(spec.size()), name, &name_length, &width, &decimals) != 0) return;
        int w = width == QOR_FORMAT_ABSENT || width == 0 ? a[0].len : width;
        std::string text(static_cast<size_t>(w), ' ');
        if (xpfc(a[0].text, a[0].len, w, text.data()) == 0) put_text(out, text.data(), w);
        return;
    }
    int length = 0;
    int rc = xpfmt(a[0].num, spec.data(), static_cast<int>(spec.size()), small, sizeof small, &length);
    if (rc == 0) return put_text(out, small, length);
    if (rc != QOR_FORMAT_BUFFER_SMALL) return;
    std::string wide(32768, ' ');
    if (xpfmt(a[0].num, spec.data(), static_cast<int>(spec.size()), wide.data(), static_cast<int>(wide.size()),
              &length) == 0)
        put_text(out, wide.data(), length);
}

// INPUT(text [, 'informat']): the text read with the informat (BEST. without one, so a decimal
// number: '0x10', 'inf' and '1,234' are missing); text the informat cannot read is missing.
void fn_input(const GenArg* a, int nargs, GenResult& out) {
    std::string t(a[0].text, static_cast<size_t>(a[0].len));
    size_t b = t.find_first_not_of(' ');
    out.num = missing();
    if (b == std::string::npos) return;
    t = t.substr(b, t.find_last_not_of(' ') - b + 1);
    const std::string spec = nargs > 1 ? written_spec(a[1]) : std::string("BEST.");
    double v = missing();
    xfin(t.data(), static_cast<int>(t.size()), spec.data(), static_cast<int>(spec.size()), &v);
    out.num = v;
}

bool check_written_format(const std::string& spec, bool informat, bool character_value, int* width,
                          std::string* why) {
    const char* kind = informat ? "informat" : "format";
    const std::string shown = upper(spec);
    char name[QOR_FORMAT_NAME_MAX + 1];
    int name_length = 0;
    uint16_t w = 0, d = 0;
    qor_format_info info{};
    if (zspltfm(spec.data(), static_cast<int>(spec.size()), name, &name_length, &w, &d) != 0 ||
        xfrname(nullptr, name, name_length, 0, &info, nullptr) != 0) {
        *why = std::string("Unknown ") + kind + " " + shown;
        return false;
    }
    double v = 0;
    std::string text(32768, ' ');
    int rc = informat ? xfin("", 0, spec.data(), static_cast<int>(spec.size()), &v)
                      : xpfmt(0, spec.data(), static_cast<int>(spec.size()), text.data(), static_cast<int>(text.size()),
                              nullptr);
    if (rc == QOR_FORMAT_UNKNOWN) {
        *why = std::string("Unknown ") + kind + " " + shown;
        return false;
    }
    if (rc != 0) {
        *why = std::string("The width or decimals of the ") + kind + " " + shown + " are outside its limits";
        return false;
    }
    bool character_format = info.format_class == QOR_FORMAT_CHARACTER;
    if (!informat && character_value != character_format) {
        *why = std::string("PUT of a ") + (character_value ? "character" : "numeric") + " value needs a " +
               (character_value ? "character" : "numeric") + " format, not " + shown;
        return false;
    }
    *width = w == QOR_FORMAT_ABSENT || w == 0 ? (character_format ? 0 : info.default_width) : w;
    return true;
}

}  // namespace qor::cmp
