// The text of a reference's key from its key variables' values, and the key form of a key that
// a reference map writes.
#include "engine/model/variables/reference_key_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <system_error>

#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

// Beyond this many characters a number keeps its exponent form (1e-300 is no key of 300 zeros).
constexpr int kLongestPlainNumber = 40;

bool blank(char c) { return c == ' ' || c == '\0'; }

// A decimal number as written: an optional sign, digits with at most one point (at least one
// digit), an optional exponent. Words ("inf", "nan") and hexadecimal forms are no numbers here.
bool decimal_number(const char* text, int length, double* value) {
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const int mantissa = i;
    int digits = 0;
    bool point = false;
    for (; i < length; ++i) {
        if (text[i] >= '0' && text[i] <= '9') ++digits;
        else if (text[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
        int exponent_digits = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    if (i != length) return false;
    double x = 0;
    const auto read = std::from_chars(text + mantissa, text + length, x, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != text + length || !std::isfinite(x)) return false;
    *value = negative ? -x : x;
    return true;
}

void append(char* out, int* length, int capacity, const char* text, int n) {
    if (n > capacity - *length) n = capacity - *length;
    if (n <= 0) return;
    std::memcpy(out + *length, text, static_cast<size_t>(n));
    *length += n;
}

}  // namespace

// A zero compares equal to -0, so assigning the literal turns -0 into +0 and the key form never
// starts with "-0".
int rskrefkey_number(double x, char* out, int capacity) {
    if (x == 0) x = 0;   // -0 keys as 0
    char plain[400];
    // Fixed format without a precision gives the shortest digits that read back as x, with no
    // exponent. The 400-byte buffer holds even the longest plain forms, which run to about 330
    // characters.
    auto made = std::to_chars(plain, plain + sizeof plain, x, std::chars_format::fixed);
    const char* text = plain;
    int n = made.ec == std::errc() ? static_cast<int>(made.ptr - plain) : 0;
    char exponent[40];
    // For example, 1e-300 writes about 302 plain characters, more than 40, so the shorter general
    // form "1e-300" is used instead.
    if (n == 0 || n > kLongestPlainNumber) {
        made = std::to_chars(exponent, exponent + sizeof exponent, x);
        text = exponent;
        n = static_cast<int>(made.ptr - exponent);
    }
    // The key form is cut, not rejected, when it is longer than the caller's buffer.
    if (n > capacity) n = capacity;
    if (n > 0) std::memcpy(out, text, static_cast<size_t>(n));
    return n < 0 ? 0 : n;
}

const char* rskrefkey_trimmed(const char* text, int* length) {
    // A null text or a non-positive length gives length 0, and the pointer is returned unchanged.
    int n = text != nullptr && *length > 0 ? *length : 0;
    while (n > 0 && blank(text[n - 1])) --n;
    while (n > 0 && blank(*text)) ++text, --n;
    *length = n;
    return text;
}

bool rskrefkey_same(const char* a, int a_length, const char* b, int b_length) {
    a = rskrefkey_trimmed(a, &a_length);
    b = rskrefkey_trimmed(b, &b_length);
    // Checking the length first keeps strncasecmp away from empty keys that may be null. Two empty
    // keys count as the same key.
    return a_length == b_length && (a_length == 0 || strncasecmp(a, b, static_cast<size_t>(a_length)) == 0);
}

void rskrefkey_append(const RSKVARIABLE* v, const void* at, char* key, int* length, int capacity) {
    if (v == nullptr || at == nullptr) return;
    if (v->value_class == 2) {
        int n = static_cast<int>(v->length);
        const char* text = rskrefkey_trimmed(static_cast<const char*>(at), &n);
        append(key, length, capacity, text, n);
        return;
    }
    double x;
    // The value is copied rather than dereferenced because `at` need not be aligned for a double.
    std::memcpy(&x, at, sizeof x);
    if (qor::is_missing(x)) return;
    // 48 bytes hold any plain form (at most 40 characters) and any shortest exponent form.
    char number[kLongestPlainNumber + 8];
    append(key, length, capacity, number, rskrefkey_number(x, number, static_cast<int>(sizeof number)));
}

int rskrefkey_written(const char* written, int length, char* out, int capacity, bool* numeric) {
    *numeric = false;
    int made = 0;
    // Using `start <= length` gives a trailing or lone ":" an empty last part. For "USD:", the
    // parts are "USD" and "", so the result is "USD:".
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && written[end] != ':') ++end;
        int from = start, to = end;
        while (from < to && blank(written[from])) ++from;
        while (to > from && blank(written[to - 1])) --to;
        double x = 0;
        // For example, "0.10" reads as 0.1 and is written "0.1", while " CRP " keeps its letters
        // as "CRP". A part like "1.2.3" or "1e" fails to parse and is copied as text.
        if (decimal_number(written + from, to - from, &x)) {
            char number[kLongestPlainNumber + 8];
            append(out, &made, capacity, number, rskrefkey_number(x, number, static_cast<int>(sizeof number)));
            *numeric = true;
        } else {
            append(out, &made, capacity, written + from, to - from);
        }
        // The loop breaks before appending ":", so the last part gets no separator after it.
        if (end >= length) break;
        append(out, &made, capacity, ":", 1);
        start = end + 1;
    }
    return made;
}
