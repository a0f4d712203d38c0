// Cutting a model editor session's text into statements.
#include "modeleditor/editor_statements.h"

#include <cctype>

namespace {

// Upper-cases a copy byte by byte; keywords, option names and the ENDTEXT test are all compared in
// upper case through it.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The characters that, standing just before ENDTEXT, make it the tail of a longer word, so that
// XENDTEXT; or A.ENDTEXT; does not close a TEXT block.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '&' || c == '%' ||
           c == '$' || c == '#' || c == '@' || c == '?' || c == '-' || c == '+' || c == '/' || c == '*';
}

// Word is an unquoted run, Quoted the text between matching quotes with the quotes removed, Punct
// one of =, (, ) and the comma.
struct Token {
    enum Kind { Word, Quoted, Punct } kind;
    std::string text;
};

// The tokens of one statement's text (without its ';').
bool tokenize(const std::string& text, std::vector<Token>* out, std::string* why) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || c == '"') {
            std::string value;
            size_t j = i + 1;
            // Scans for the same quote character; a quote of the other kind inside is kept as
            // text, 'it''s' yields it's, and '' yields an empty Quoted token.
            for (;; ++j) {
                if (j >= text.size()) {
                    *why = "a quoted text is not closed";
                    return false;
                }
                if (text[j] == c) {
                    if (j + 1 < text.size() && text[j + 1] == c) {   // a doubled quote stands for one
                        value += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                value += text[j];
            }
            out->push_back({Token::Quoted, value});
            i = j + 1;
        } else if (c == '=' || c == '(' || c == ')' || c == ',') {
            out->push_back({Token::Punct, std::string(1, c)});
            ++i;
        } else {
            size_t j = i;
            // A word runs up to a blank, a punctuation character or a quote, so A=B and X'Y' split
            // into separate tokens without blanks.
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '=' &&
                   text[j] != '(' && text[j] != ')' && text[j] != ',' && text[j] != '\'' && text[j] != '"')
                ++j;
            if (j == i) j = i + 1;
            out->push_back({Token::Word, text.substr(i, j - i)});
            i = j;
        }
    }
    return true;
}

// The first token, quoted or not, is the keyword. Example: FIT Y1, Y2 METHOD=OLS VARS=(A, B) gives
// keyword FIT, operands Y1 and Y2, option METHOD with value OLS and option VARS with values A and
// B.
bool build_statement(const std::string& text, int line, EditorStatement* st, std::string* why) {
    std::vector<Token> tokens;
    if (!tokenize(text, &tokens, why)) return false;
    // A blank statement leaves st untouched with an empty keyword, which cut_statements skips.
    if (tokens.empty()) return true;
    st->line = line;
    st->keyword = upper(tokens[0].text);
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // Only an unquoted word directly followed by = starts an option; a quoted text before = is
        // an operand, and the = then fails as unexpected.
        const bool option = t.kind == Token::Word && i + 1 < tokens.size() && tokens[i + 1].kind == Token::Punct &&
                            tokens[i + 1].text == "=";
        if (!option) {
            // Commas between operands are dropped; a stray =, ( or ) outside an option's value is
            // an error.
            if (t.kind == Token::Punct && t.text == ",") continue;
            if (t.kind == Token::Punct) {
                *why = "\"" + t.text + "\" is not expected here";
                return false;
            }
            st->operands.push_back(t.text);
            continue;
        }
        EditorOption o;
        o.name = upper(t.text);
        o.has_value = true;
        i += 2;
        if (i >= tokens.size()) {
            *why = o.name + "= has no value";
            return false;
        }
        // In a list, commas only separate and a nested parenthesis is an error; the loop leaves i
        // on the closing ), which the outer loop's ++i steps past.
        if (tokens[i].kind == Token::Punct && tokens[i].text == "(") {
            for (++i; i < tokens.size() && !(tokens[i].kind == Token::Punct && tokens[i].text == ")"); ++i) {
                if (tokens[i].kind == Token::Punct && tokens[i].text == ",") continue;
                if (tokens[i].kind == Token::Punct) {
                    *why = "\"" + tokens[i].text + "\" is not expected in the list of " + o.name + "=";
                    return false;
                }
                o.values.push_back(tokens[i].text);
            }
            if (i >= tokens.size()) {
                *why = "the list of " + o.name + "= is not closed";
                return false;
            }
        } else if (tokens[i].kind == Token::Punct) {
            *why = o.name + "= has no value";
            return false;
        } else {
            o.value = tokens[i].text;
        }
        // Repeated options are all kept in order; EditorStatement::option finds the first.
        st->options.push_back(o);
    }
    return true;
}

// The position just after "ENDTEXT" [blanks] ";" found from `from`, with the position where
// ENDTEXT starts; npos when there is none.
size_t find_endtext(const std::string& text, size_t from, size_t* start) {
    // Matches ENDTEXT in any case, but only when blanks alone separate it from ';'; quotes and
    // comments are not recognised here, so any ENDTEXT; in the block's source ends the block.
    for (size_t i = from; i + 7 <= text.size(); ++i) {
        if (upper(text.substr(i, 7)) != "ENDTEXT") continue;
        if (i > 0 && word_char(text[i - 1])) continue;
        size_t j = i + 7;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j < text.size() && text[j] == ';') {
            *start = i;
            return j + 1;
        }
    }
    return std::string::npos;
}

// Each line loses its leading blanks and tabs and its trailing blanks, tabs and carriage returns.
// Example: the block "\n   y = a*x;\n  " splits into "", "y = a*x;" and "", and only "y = a*x;" is
// kept.
std::vector<std::string> text_block_lines(const std::string& block) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = block.find('\n', start);
        std::string line = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        size_t lead = 0;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
        lines.push_back(line.substr(lead));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The rest of the TEXT; line and the start of the ENDTEXT line hold no source when blank.
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    // Only one blank line is dropped at each end; other blank lines stay.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Cuts the text; with `check_only`, stops quietly at an incomplete statement and reports whether
// at least one statement was whole.
bool cut_statements(const std::string& text, int first_line, std::vector<EditorStatement>* out, std::string* why,
                    bool* incomplete) {
    int line = first_line;
    size_t i = 0;
    *incomplete = false;
    while (i < text.size()) {
        // One statement: up to ';' outside quotes and comments.
        std::string statement;
        int statement_line = -1;
        char quote = 0;
        bool ended = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote == 0 && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                const size_t close = text.find("*/", i + 2);
                const size_t stop = close == std::string::npos ? text.size() : close + 2;
                for (size_t k = i; k < stop; ++k)
                    if (text[k] == '\n') ++line;
                i = stop - 1;
                statement += ' ';
                continue;
            }
            // Newlines are counted inside quotes too, so later line numbers stay right after a
            // quoted text spanning lines.
            if (c == '\n') ++line;
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ';') {
                ++i;
                ended = true;
                break;
            }
            // The statement's line is that of its first non-blank character, not of the preceding
            // ';'.
            if (statement_line < 0 && !std::isspace(static_cast<unsigned char>(c))) statement_line = line;
            statement += c;
        }
        // Running off the end is fine when only blanks and comments remain; otherwise incomplete
        // is set, and statements already read stay in out.
        if (!ended) {
            bool blank = true;
            for (char c : statement) blank = blank && std::isspace(static_cast<unsigned char>(c));
            if (blank) break;
            *incomplete = true;
            *why = "the last statement has no ';'";
            return false;
        }
        EditorStatement st;
        if (!build_statement(statement, statement_line, &st, why)) {
            *why += " (line " + std::to_string(statement_line) + ")";
            return false;
        }
        // Empty statements, such as the second ';' of ;;, are skipped.
        if (st.keyword.empty()) continue;
        // The block starts right after TEXT's own ';' and is taken raw up to ENDTEXT, comments and
        // quotes included; its newlines are counted here because the scan above never sees them.
        if (st.keyword == "TEXT") {
            size_t start = 0;
            const size_t after = find_endtext(text, i, &start);
            if (after == std::string::npos) {
                *incomplete = true;
                *why = "TEXT on line " + std::to_string(statement_line) + " has no ENDTEXT;";
                return false;
            }
            const std::string block = text.substr(i, start - i);
            st.text_lines = text_block_lines(block);
            for (size_t k = i; k < after; ++k)
                if (text[k] == '\n') ++line;
            i = after;
        }
        out->push_back(st);
    }
    return true;
}

}  // namespace

// Names are compared exactly and stored upper case, so callers pass an upper-case name; null when
// absent.
const EditorOption* EditorStatement::option(const char* name) const {
    for (const EditorOption& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

bool read_editor_statements(const std::string& text, int first_line, std::vector<EditorStatement>* out,
                            std::string* why) {
    bool incomplete = false;
    return cut_statements(text, first_line, out, why, &incomplete);
}

// True only when the whole text cuts without error into at least one statement; a whole statement
// followed by a part without ';' gives false, as does text of only blanks, comments or empty
// statements.
bool editor_statement_complete(const std::string& text) {
    std::vector<EditorStatement> statements;
    std::string why;
    bool incomplete = false;
    const bool whole = cut_statements(text, 1, &statements, &why, &incomplete);
    return whole && !statements.empty();
}
