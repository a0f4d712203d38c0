// The clauses of one statement: each word or value is matched against the statement's schema
// (flags, keyword values, choices, word lists, option lists, groups, factors, positional values).
#include <algorithm>
#include <cstring>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "host/print.h"
#include "runtime/parser/body_places.h"
#include "runtime/parser/parser_internal.h"

namespace qor::parser {

namespace {

// Every word the statement accepts, sorted, for the "expected" part of a message.
void add_words(std::set<std::string>& out, const char* words) {
    if (!words) return;
    const char* p = words;
    while (*p) {
        while (*p == ' ' || *p == '|') ++p;
        const char* e = p;
        while (*e && *e != ' ' && *e != '|') ++e;
        if (e > p) out.insert(std::string(p, e - p));
        p = e;
    }
}

}  // namespace

std::string expected_words(const qor_statement_schema& schema) {
    std::set<std::string> words;
    for (int i = 0; i < schema.clause_count; ++i) {
        const qor_clause& c = schema.clauses[i];
        if (c.kind == QOR_CLAUSE_STATEMENTS) continue;   // its end word closes the body, not a clause
        add_words(words, c.keywords);
        add_words(words, c.choice_keyword);
        if (c.options)
            for (const qor_option_def* o = c.options; o->keywords; ++o) add_words(words, o->keywords);
        if (c.group) {
            add_words(words, c.group->selectors);
            for (const qor_option_def* o = c.group->options; o && o->keywords; ++o)
                add_words(words, o->keywords);
        }
    }
    std::string out;
    for (const std::string& w : words) out += w + ", ";
    return out + "';'";
}

// True when the token is any keyword of the statement (ends unparenthesised lists).
bool statement_keyword(const ParseState& s, const Token& t) {
    if (t.type != kName) return false;
    const char* w = s.tokenizer->text() + t.start;
    for (int i = 0; i < s.schema->clause_count; ++i) {
        const qor_clause& c = s.schema->clauses[i];
        if (c.kind == QOR_CLAUSE_FACTORS || c.kind == QOR_CLAUSE_STATEMENTS) continue;   // not keywords here
        if (word_in(c.keywords, w, t.length) || word_in(c.choice_keyword, w, t.length)) return true;
        if (c.options)
            for (const qor_option_def* o = c.options; o->keywords; ++o)
                if (word_in(o->keywords, w, t.length)) return true;
        if (c.group && word_in(c.group->selectors, w, t.length)) return true;
        if (c.group)
            for (const qor_option_def* o = c.group->options; o && o->keywords; ++o)
                if (word_in(o->keywords, w, t.length)) return true;
    }
    return false;
}

bool expect_equals(ParseState& s) {
    if (is_punct(s.token, '=')) {
        advance(s);
        return true;
    }
    // The word before is a keyword of the statement: a name spelt so is read as that keyword.
    if (s.previous.type == kName) {
        char word[64];
        const size_t length = token_text(s, s.previous, word, sizeof word, true);
        const std::string keyword(word, length);
        const std::string what = "expected '=' after " + keyword + " (the statement's keyword " + keyword +
                                 "=: a name spelt so is read as the keyword), found";
        syntax_error(s, s.token, what.c_str(), nullptr);
        return false;
    }
    syntax_error(s, s.token, "expected '=', found", nullptr);
    return false;
}

namespace {

bool parse_choice(ParseState& s, const qor_clause& c, bool keyword_written) {
    if (keyword_written) {
        advance(s);
        if (!expect_equals(s)) return false;
    }
    int code = s.token.type == kName
                   ? alternative_of(c.keywords, s.tokenizer->text() + s.token.start, s.token.length)
                   : -1;
    if (code < 0) {
        std::set<std::string> words;
        add_words(words, c.keywords);
        std::string list;
        for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
        syntax_error(s, s.token, "expected a choice, found", list.c_str());
        return false;
    }
    advance(s);
    if (c.bit) set_bit(s, c.bit);
    return set_number(s, c.field, code + 1);
}

bool parse_words(ParseState& s, const qor_clause& c) {
    char word[64];
    size_t n = token_text(s, s.token, word, sizeof word, true);
    advance(s);
    if (c.bit) set_bit(s, c.bit);
    return append_name(s, c.field, word, n);
}

// The first clause that takes the current name token as its keyword; -1 when none does.
int keyword_clause(const ParseState& s, bool* choice_keyword) {
    const Token& t = s.token;
    const char* w = s.tokenizer->text() + t.start;
    *choice_keyword = false;
    for (int i = 0; i < s.schema->clause_count; ++i) {
        const qor_clause& c = s.schema->clauses[i];
        switch (c.kind) {
            case QOR_CLAUSE_FLAG:
            case QOR_CLAUSE_VALUE:
            case QOR_CLAUSE_WORDS:
                if (word_in(c.keywords, w, t.length)) return i;
                break;
            case QOR_CLAUSE_NAMELIST:
                if (c.keywords && word_in(c.keywords, w, t.length)) return i;
                break;
            case QOR_CLAUSE_CHOICE:
                if (c.choice_keyword && word_in(c.choice_keyword, w, t.length)) {
                    *choice_keyword = true;
                    return i;
                }
                if (word_in(c.keywords, w, t.length)) return i;
                break;
            case QOR_CLAUSE_OPTIONLIST:
                for (const qor_option_def* o = c.options; o && o->keywords; ++o)
                    if (word_in(o->keywords, w, t.length)) return i;
                break;
            case QOR_CLAUSE_GROUP:
                if (c.group && alternative_of(c.group->selectors, w, t.length) >= 0) return i;
                break;
            default:
                break;
        }
    }
    return -1;
}

// "n" or "(n n ...)" appended to a number list; inside the parentheses a comma may part the numbers.
bool parse_numbers(ParseState& s, int field) {
    bool parens = is_punct(s.token, '(');
    if (parens) advance(s);
    do {
        double v = 0;
        if (!read_number(s, &v) || !append_number(s, field, v)) return false;
        if (parens && is_punct(s.token, ',')) advance(s);
    } while (parens && !is_punct(s.token, ')') && s.token.type != kSemicolon && s.token.type != kEnd);
    if (!parens) return true;
    if (!is_punct(s.token, ')')) {
        syntax_error(s, s.token, "expected a number or ')', found", nullptr);
        return false;
    }
    advance(s);
    return true;
}

// KEYWORD = value (or number list).
bool parse_keyword_value(ParseState& s, const qor_clause& c) {
    advance(s);
    if (!expect_equals(s)) return false;
    if (c.bit) set_bit(s, c.bit);
    if (c.value_type == QOR_VALUE_NUMBERS) return parse_numbers(s, c.field);
    if (c.value_type == QOR_VALUE_NUMBER_LISTS) {
        if (!parse_numbers(s, c.field)) return false;
        const operand_field* list = field_of(s, c.field);
        return append_number(s, c.field + 1, static_cast<double>(list != nullptr ? list->used : 0));
    }
    return parse_value(s, c.value_type, c.field, false);
}

// The first word of a "A B|C|D" list, or of alternative `code` (0-based) of it.
std::string first_word_of(const char* words, int code = 0) {
    const char* p = words != nullptr ? words : "";
    for (; code > 0 && *p; ++p)
        if (*p == '|') --code;
    size_t n = std::strcspn(p, " |");
    return std::string(p, n);
}

// The value just stored by a single-valued clause, as written: the choice's word, or the
// tokens from the one after '=' up to the current one.
std::string written_setting(ParseState& s, const qor_clause& c, const Token& first) {
    if (c.kind == QOR_CLAUSE_CHOICE) {
        const operand_field* f = field_of(s, c.field);
        double code = 0;
        if (f != nullptr && f->kind == QOR_OPERAND_NUMBER && f->value != nullptr)
            std::memcpy(&code, f->value, sizeof code);
        return first_word_of(c.keywords, static_cast<int>(code) - 1);
    }
    const size_t end = s.previous.start + s.previous.length;
    return first.start < end ? std::string(s.tokenizer->text() + first.start, end - first.start) : std::string();
}

// One setting per clause: a single-valued clause (a choice, a keyword with one value) that
// sets its field a second time to something else is said (129/55, 129/56), with the value that
// is used (the last, as always): `ADJUSTMIS=BASE ADJUSTMIS=NONE` or the two words `BASE NONE` name
// the value kept, so that a setting overridden by mistake does not pass in silence.
void note_setting(ParseState& s, const qor_clause& c, const Token& first, bool keyword_written) {
    std::string now = written_setting(s, c, first);
    auto [at, added] = s.settings.emplace(c.field, now);
    if (added) return;
    std::string before = at->second;
    at->second = now;
    if (same_text(before, now)) return;
    int name_length = static_cast<int>(sizeof s.node->name);
    while (name_length > 0 && s.node->name[name_length - 1] == ' ') --name_length;
    const char* keyword = c.kind == QOR_CLAUSE_CHOICE ? c.choice_keyword : c.keywords;
    if (keyword != nullptr && (keyword_written || c.kind == QOR_CLAUSE_VALUE))
        xpmlog(129, 55, name_length, s.node->name, s.node->line, s.node->column, first_word_of(keyword).c_str(),
               before.c_str(), now.c_str(), now.c_str());
    else
        xpmlog(129, 56, name_length, s.node->name, s.node->line, s.node->column, before.c_str(), now.c_str(), now.c_str());
}

// Whether a keyword clause holds one value (a later one replaces it) rather than a list.
bool single_valued(const qor_clause& c) {
    if (c.kind == QOR_CLAUSE_CHOICE) return true;
    return c.kind == QOR_CLAUSE_VALUE && c.value_type != QOR_VALUE_NUMBERS && c.value_type != QOR_VALUE_NUMBER_LISTS;
}

bool run_keyword_clause(ParseState& s, const qor_clause& c, bool choice_keyword) {
    if (single_valued(c)) {
        const bool keyword_written = c.kind == QOR_CLAUSE_VALUE || choice_keyword;
        Tokenizer ahead = *s.tokenizer;
        // The value's first token: the word itself for a bare choice, the one after '=' else.
        Token first = s.token;
        if (keyword_written) {
            ahead.next();                 // '='
            first = ahead.next();
        }
        const bool ok = c.kind == QOR_CLAUSE_CHOICE ? parse_choice(s, c, choice_keyword)
                                                    : parse_keyword_value(s, c);
        if (ok) note_setting(s, c, first, keyword_written);
        return ok;
    }
    switch (c.kind) {
        case QOR_CLAUSE_FLAG:
            advance(s);
            set_bit(s, c.bit);
            // A flag that carries a number may be given one: WISHART=8 stores 8 where WISHART
            // alone stores 1.
            if (c.field > 0 && c.value_type == QOR_VALUE_NUMBER && is_punct(s.token, '=')) {
                advance(s);
                double value = 0;
                return read_number(s, &value) && set_number(s, c.field, value);
            }
            return c.field > 0 ? set_number(s, c.field, 1) : true;
        case QOR_CLAUSE_VALUE:
            return parse_keyword_value(s, c);
        case QOR_CLAUSE_NAMELIST:
            return parse_name_list(s, c, true);
        case QOR_CLAUSE_CHOICE:
            return parse_choice(s, c, choice_keyword);
        case QOR_CLAUSE_WORDS:
            return parse_words(s, c);
        case QOR_CLAUSE_OPTIONLIST:
            return parse_option(s, c);
        case QOR_CLAUSE_GROUP:
            return parse_group(s, c, alternative_of(c.group->selectors, s.tokenizer->text() + s.token.start, s.token.length));
        default:
            return false;
    }
}

// A token that no keyword took: a factor entry, a positional value or a bare name list.
bool run_unkeyed_clause(ParseState& s) {
    const Token& t = s.token;
    if (t.type == kName) {
        Tokenizer ahead = *s.tokenizer;
        Token next = ahead.next();
        if (is_punct(next, '=') || is_punct(next, '('))
            for (int i = 0; i < s.schema->clause_count; ++i)
                if (s.schema->clauses[i].kind == QOR_CLAUSE_FACTORS)
                    return parse_factor(s, s.schema->clauses[i]);
    }
    for (int i = 0; i < s.schema->clause_count; ++i) {
        const qor_clause& c = s.schema->clauses[i];
        if (c.kind != QOR_CLAUSE_POSITIONAL || !value_fits(t, c.value_type)) continue;
        const operand_field* f = field_of(s, c.field);
        if (f && f->given) continue;
        if (c.bit) set_bit(s, c.bit);
        return parse_value(s, c.value_type, c.field, false);
    }
    for (int i = 0; i < s.schema->clause_count; ++i) {
        const qor_clause& c = s.schema->clauses[i];
        if (c.kind == QOR_CLAUSE_NAMELIST && !c.keywords && value_fits(t, c.value_type))
            return parse_name_list(s, c, false);
    }
    std::string expected = expected_words(*s.schema);
    bool next_statement = is_word(s, t, "RUN QUIT");
    for (int i = 0; i < s.request->grammar->statement_count && !next_statement; ++i)
        next_statement = is_word(s, t, s.request->grammar->statements[i].names);
    // A statement's name followed by '=' is a keyword this statement does not know
    // (PRICE ... MARKETDATA=mkt), not the start of the next statement.
    if (next_statement && t.type == kName) {
        Tokenizer ahead = *s.tokenizer;
        next_statement = !is_punct(ahead.next(), '=');
    }
    if (next_statement)
        // A statement keyword here most likely means that the ';' before it was forgotten.
        syntax_error(s, t, "missing ';' before", expected.c_str());
    else if (t.type == kBad)
        syntax_error(s, t, "cannot read", t.error);
    else if (t.type == kName)
        syntax_error(s, t, "unknown keyword", expected.c_str());
    else if (t.type == kEnd)
        syntax_error(s, t, "missing ';' before", nullptr);
    else
        syntax_error(s, t, "unexpected", expected.c_str());
    return false;
}

}  // namespace

bool parse_statement_body(ParseState& s, const qor_clause& c) {
    std::vector<BodyStatement> places;   // for the messages of whoever compiles the body
    auto column_of = [&](size_t at) {
        size_t line_start = at;
        while (line_start > 0 && s.tokenizer->text()[line_start - 1] != '\n') --line_start;
        return static_cast<int>(at - line_start) + 1;
    };
    for (;;) {
        size_t start = 0, end = 0;
        int line = 0;
        if (!s.tokenizer->raw_statement(&start, &end, &line)) {
            int name_length = static_cast<int>(sizeof s.node->name);
            while (name_length > 0 && s.node->name[name_length - 1] == ' ') --name_length;
            xpslog("%1zThe %*s statement at line %i, column %i is not closed by %s; before the end of the step.",
                   name_length, s.node->name, s.node->line, s.node->column, c.keywords ? c.keywords : "");
            s.failed = true;
            return false;
        }
        const char* text = s.tokenizer->text();
        while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        size_t word_end = start;
        while (word_end < end && !std::isspace(static_cast<unsigned char>(text[word_end]))) ++word_end;
        if (word_end == end && word_in(c.keywords, text + start, end - start)) {
            places.push_back({std::string(text + start, end - start), line, column_of(start)});
            break;
        }
        if (end == start) continue;   // a null statement
        places.push_back({std::string(text + start, end - start), line, column_of(start)});
        semantic_trace(s, "body statement on line %i", line);
        if (c.bit) set_bit(s, c.bit);
        if (!append_name(s, c.field, text + start, end - start)) return false;
    }
    remember_body(s.first_word, std::move(places));
    return true;
}

void parse_clauses(ParseState& s) {
    while (s.token.type != kSemicolon && !s.failed && !s.stop_code) {
        bool ok;
        bool choice_keyword = false;
        int i = s.token.type == kName ? keyword_clause(s, &choice_keyword) : -1;
        if (i >= 0)
            ok = run_keyword_clause(s, s.schema->clauses[i], choice_keyword);
        else
            ok = run_unkeyed_clause(s);
        if (!ok) return;
    }
}

}  // namespace qor::parser
