// The statement tokenizer: names, compound and format names and punctuation, each with its line
// and column; numbers, quoted strings, date/time literals and missing values by the shared scanner.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "host/missing.h"
#include "runtime/literals/literal_scanner.h"
#include "runtime/parser/parser_internal.h"

namespace qor::parser {

namespace {

// The name rules come from the literal scanner, so a name here begins and continues exactly where
// that scanner's names do.
bool name_start(char c) { return literals::is_name_start(c); }
bool name_char(char c) { return literals::is_name_char(c); }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The scanners get the whole text plus pos_ as a start offset, not a suffix, so every end offset
// they return is absolute in the text; the callers below rely on that when they set t.length = end
// - pos_ and pos_ = end.
std::string_view rest_of(const char* text, size_t length) { return std::string_view(text, length); }

}  // namespace

// A null text is treated as empty: length_ is forced to 0, so next() returns kEnd at once and
// raw_statement() returns false.
Tokenizer::Tokenizer(const char* text, size_t length, int first_line)
    : text_(text), length_(text ? length : 0), line_(first_line) {}

// NUL bytes are skipped like whitespace. On each '\n', line_start_ moves to the following
// character, and the column arithmetic in next() depends on that.
void Tokenizer::skip_blanks() {
    while (pos_ < length_) {
        char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            line_start_ = pos_ + 1;
        } else if (!std::isspace(static_cast<unsigned char>(c)) && c != '\0') {
            return;
        }
        ++pos_;
    }
}

Token Tokenizer::next() {
    skip_blanks();
    Token t;
    t.start = pos_;
    t.line = line_;
    // Columns are 1-based from line_start_. For example, "  x" at the start of a line gives pos_ -
    // line_start_ = 2, so the column is 3.
    t.column = static_cast<int>(pos_ - line_start_) + 1;
    // At the end of the text the token keeps type kEnd with length 0 at pos_, and further calls
    // keep returning it.
    if (pos_ >= length_) return t;
    char c = text_[pos_];
    if (c == '\'' || c == '"') return quoted(t);
    // ".5" is a number. A dot not followed by a digit falls through to the missing-value scan
    // below.
    if (digit(c) || (c == '.' && pos_ + 1 < length_ && digit(text_[pos_ + 1]))) return number(t);
    // A leading '$' goes to name() so that "$8." can become a format name; name() marks a '$' with
    // no format dot as kBad.
    if (name_start(c) || c == '$') return name(t);
    literals::MissingScan mis;
    if (literals::scan_missing(rest_of(text_, length_), pos_, &mis)) {
        // A missing value: "." alone, or "._" / ".A" to ".Z" not followed by a name character.
        t.type = kMissing;
        t.number = make_missing(mis.code);
        t.length = mis.end - pos_;
        pos_ = mis.end;
        return t;
    }
    // Every remaining case consumes exactly one character, so even a kBad token moves the
    // tokenizer forward.
    pos_ += 1;
    t.length = 1;
    if (c == ';') {
        t.type = kSemicolon;
    } else if (std::strchr("()*+,-:<=>[]/", c)) {
        t.type = kPunct;
        t.punct = c;
    } else {
        t.type = kBad;
        t.error = "a character that is not part of the statement syntax";
    }
    return t;
}

Token Tokenizer::quoted(Token t) {
    literals::QuotedScan q;
    literals::scan_quoted(rest_of(text_, length_), pos_, &q);
    // Line ends inside a multi-line string are counted up to the closing quote, so the tokens
    // after it keep correct lines and columns.
    for (size_t p = pos_; p < q.quote_end; ++p)
        if (text_[p] == '\n') {
            ++line_;
            line_start_ = p + 1;
        }
    static const TokenType kTypes[] = {kText, kDate, kTime, kDateTime};
    // The table is indexed by the scanner's literal kind, so its entries must follow that enum's
    // order: text, date, time, date-time.
    t.type = kTypes[static_cast<int>(q.kind)];
    t.number = q.value;
    switch (q.error) {
        case literals::QuotedError::None: break;
        case literals::QuotedError::NotClosed:
            // The rest of the step belongs to the string: nothing after it can be read.
            t.type = kBad;
            t.error = "a quoted string that is not closed";
            break;
        case literals::QuotedError::UnknownSuffix:
            t.type = kBad;
            t.error = "a quoted string followed by an unknown literal suffix";
            break;
        case literals::QuotedError::BadValue:
            t.type = kBad;
            t.error = "a date, time or date-time literal that is not valid";
            break;
    }
    // The length runs to q.end, which covers the quotes and any suffix, even when the token is
    // kBad.
    t.length = q.end - pos_;
    pos_ = q.end;
    return t;
}

Token Tokenizer::number(Token t) {
    literals::NumberScan num;
    literals::scan_number(rest_of(text_, length_), pos_, &num);
    t.number = num.value;
    // Without the scanner's real flag the token is kInteger. Any scanner error turns the token
    // into kBad, but the token still spans up to num.end.
    t.type = num.real ? kNumber : kInteger;
    if (num.error != literals::NumberError::None) {
        t.type = kBad;
        t.error = "a number followed by letters";
    }
    t.length = num.end - pos_;
    pos_ = num.end;
    return t;
}

// "work.a" gives kCompound of length 6, "DATE9." gives kFormat, and "COMMA14.2" gives a kFormat of
// length 9 (name, dot, decimals). "$CHAR" without a dot is kBad.
Token Tokenizer::name(Token t) {
    size_t p = pos_;
    bool dollar = text_[p] == '$';
    if (dollar) ++p;
    while (p < length_ && name_char(text_[p])) ++p;
    t.type = kName;
    if (p < length_ && text_[p] == '.') {
        if (!dollar && p + 1 < length_ && name_start(text_[p + 1])) {
            // lib.member, or up to four levels (lib.catalog.entry.type).
            int levels = 1;
            // The levels < 4 test stops at four parts, so "a.b.c.d.e" yields the compound
            // "a.b.c.d" and leaves ".e" for the next token.
            while (p < length_ && text_[p] == '.' && p + 1 < length_ && name_start(text_[p + 1]) && levels < 4) {
                p += 1;
                while (p < length_ && name_char(text_[p])) ++p;
                ++levels;
            }
            t.type = kCompound;
        } else {
            // A format name: the dot, then an optional number of decimals.
            ++p;
            while (p < length_ && digit(text_[p])) ++p;
            t.type = kFormat;
        }
    } else if (dollar) {
        t.type = kBad;
        t.error = "a '$' that does not begin a format name";
    }
    t.length = p - pos_;
    pos_ = p;
    return t;
}

// *start and *line are set before the scan, even when it later fails. step() moves p and counts
// line ends, which keeps next() columns right after a raw statement.
bool Tokenizer::raw_statement(size_t* start, size_t* end, int* line) {
    skip_blanks();
    if (pos_ >= length_) return false;
    *start = pos_;
    *line = line_;
    size_t p = pos_;
    auto step = [&](size_t to) {
        for (; p < to && p < length_; ++p)
            if (text_[p] == '\n') {
                ++line_;
                line_start_ = p + 1;
            }
    };
    while (p < length_) {
        char c = text_[p];
        if (c == ';') {
            *end = p;
            pos_ = p + 1;
            return true;
        }
        // A quote that is never closed sets close to length_. step() then runs p to the end, and
        // the statement has no ';'.
        if (c == '\'' || c == '"') {
            // A doubled quote closes and reopens the string: the scan comes back here.
            size_t close = p + 1;
            while (close < length_ && text_[close] != c) ++close;
            step(close + 1);
            continue;
        }
        // An unclosed comment likewise runs p to length_, so the remainder of the text is treated
        // as the comment.
        if (c == '/' && p + 1 < length_ && text_[p + 1] == '*') {
            size_t close = p + 2;
            while (close + 1 < length_ && !(text_[close] == '*' && text_[close + 1] == '/')) ++close;
            step(close + 2);
            continue;
        }
        step(p + 1);
    }
    // pos_ is parked at the end, so every later call also returns false.
    pos_ = length_;
    return false;
}

const char* token_type_name(TokenType type) {
    switch (type) {
        case kEnd: return "the end of the step";
        case kName: return "name";
        case kText: return "quoted string";
        case kInteger: return "integer";
        case kNumber: return "number";
        case kCompound: return "compound name";
        case kFormat: return "format name";
        case kDate: return "date literal";
        case kTime: return "time literal";
        case kDateTime: return "date-time literal";
        case kMissing: return "missing value";
        case kPunct: return "punctuation";
        case kSemicolon: return "';'";
        case kBad: return "unreadable text";
    }
    // This is reached only for a value outside the enum.
    return "token";
}

bool same_text(std::string_view a, std::string_view b) {
    // Two empty views compare equal without calling strncasecmp or touching their data().
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// Both ' ' and '|' separate words, so every alternative of an "A B|C" list counts. For example,
// word_in("BY|CLASS OUT", "out", 3) is true. A null list or n == 0 gives false.
bool word_in(const char* words, const char* word, size_t n) {
    if (!words || n == 0) return false;
    const char* p = words;
    while (*p) {
        while (*p == ' ' || *p == '|') ++p;
        const char* e = p;
        while (*e && *e != ' ' && *e != '|') ++e;
        if (static_cast<size_t>(e - p) == n && strncasecmp(p, word, n) == 0) return true;
        p = e;
    }
    return false;
}

int alternative_of(const char* alternatives, const char* word, size_t n) {
    if (!alternatives || n == 0) return -1;
    int index = 0;
    const char* p = alternatives;
    // Each '|' starts the next alternative, and blanks do not. For example, alternative_of("A
    // B|C|D", "d", 1) is 2, and "b" gives 0.
    while (*p) {
        if (*p == '|') {
            ++index;
            ++p;
            continue;
        }
        if (*p == ' ') {
            ++p;
            continue;
        }
        const char* e = p;
        while (*e && *e != ' ' && *e != '|') ++e;
        if (static_cast<size_t>(e - p) == n && strncasecmp(p, word, n) == 0) return index;
        p = e;
    }
    return -1;
}

}  // namespace qor::parser
