// Reading the DATA step's text: statements with their lines, data set lists with their options
// (KEEP= DROP= RENAME=() WHERE=() IN= FIRSTOBS= OBS=), and small helpers on statement words.
#include "runtime/datastep/step_text.h"

#include <cctype>
#include <cstdlib>

#include "runtime/submit/program_reader.h"

namespace qor::runtime::datastep {

namespace {

// Tokens keep their byte offsets into the source text so that WHERE= can copy the raw expression
// between its parentheses. For example, `a (keep=x1-x3)` yields word `a`, `(`, word `keep`, `=`,
// word `x1-x3` and `)`.
struct Tok {
    char kind;          // 'w' word, 'q' quoted, or the character itself: = ( ) / ,
    std::string text;   // words as written
    size_t begin = 0, end = 0;
};

// The '.', '-' and '$' characters count as word characters, so `lib.member` and `x1-x3` each stay
// one token. A dash inside such a word is split later by expand_numbered_lists.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '$';
}

// Blanks are skipped and only separate tokens. A quoted text, with both its quotes, becomes one
// 'q' token. A run of word characters becomes one 'w' token. Any other character becomes a token
// whose kind is that character itself.
bool tokenize(const std::string& s, std::vector<Tok>* out, std::string* why) {
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= s.size()) {
                    *why = "a quoted text is not closed";
                    return false;
                }
                // A doubled quote stands for one quote inside the text: in `'it''s'` the pair is
                // stepped over and scanning goes on, so only the last quote closes the token.
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            out->push_back({'q', s.substr(i, j + 1 - i), i, j + 1});
            i = j + 1;
            continue;
        }
        if (word_char(c)) {
            size_t j = i;
            while (j < s.size() && word_char(s[j])) ++j;
            out->push_back({'w', s.substr(i, j - i), i, j});
            i = j;
            continue;
        }
        out->push_back({c, std::string(1, c), i, i + 1});
        ++i;
    }
    return true;
}

// A libref follows the same character rules as a variable name but is limited to 8 characters.
bool valid_libref(const std::string& s) { return !s.empty() && s.size() <= 8 && valid_variable_name(s); }

// The index of the ')' that closes the '(' at k, or tokens.size().
size_t closing(const std::vector<Tok>& t, size_t k) {
    // The search must start at a '(' token. It returns t.size() when the parentheses never
    // balance, so callers compare the result with their own bound.
    int depth = 0;
    for (size_t j = k; j < t.size(); ++j) {
        if (t[j].kind == '(') ++depth;
        if (t[j].kind == ')' && --depth == 0) return j;
    }
    return t.size();
}

// The tokens in [from, to) lie inside the parentheses after a data set name. Each option is a word
// followed by '=', and its value runs up to the next word followed by '=' or up to `to`.
bool parse_options(const std::string& text, const std::vector<Tok>& t, size_t from, size_t to, DatasetOptions* o,
                   std::string* why) {
    size_t k = from;
    auto option_start = [&](size_t j) { return j + 1 < to && t[j].kind == 'w' && t[j + 1].kind == '='; };
    while (k < to) {
        if (!option_start(k)) {
            *why = "'" + t[k].text + "' is not a data set option (write NAME=value)";
            return false;
        }
        std::string name = upper(t[k].text);
        k += 2;
        // KEEP= and DROP= share this parsing. Names are upper-cased, and a repeated KEEP= or DROP=
        // appends to the same list.
        if (name == "KEEP" || name == "DROP") {
            std::vector<std::string>& list = name == "KEEP" ? o->keep : o->drop;
            if (name == "KEEP") o->has_keep = true;
            std::vector<std::string> words;
            while (k < to && !option_start(k)) {
                if (t[k].kind != 'w') {
                    *why = "'" + t[k].text + "' is not a variable name in " + name + "=";
                    return false;
                }
                words.push_back(upper(t[k++].text));
            }
            // Ranges are expanded before names are validated, because a dash is not allowed in a
            // variable name.
            if (!expand_numbered_lists(&words, why)) return false;
            for (const std::string& w : words) {
                if (!valid_variable_name(w)) {
                    *why = "'" + w + "' is not a variable name in " + name + "=";
                    return false;
                }
                list.push_back(w);
            }
        } else if (name == "RENAME" || name == "WHERE") {
            if (k >= to || t[k].kind != '(') {
                *why = name + "= needs a list in parentheses";
                return false;
            }
            size_t close = closing(t, k);
            if (close >= to) {
                *why = "the parenthesis of " + name + "= is not closed";
                return false;
            }
            if (name == "WHERE") {
                // The WHERE text is cut from the original string between the '(' and its matching
                // ')', so spacing and quoted texts reach the compiler exactly as written.
                o->where = text.substr(t[k].end, t[close].begin - t[k].end);
            } else {
                // The tokens are read in steps of three as old, '=' and new. `rename=(a=b c=d)`
                // gives the pairs (A,b) and (C,d), and a trailing incomplete pair is refused.
                for (size_t j = k + 1; j < close; j += 3) {
                    if (j + 2 >= close || t[j].kind != 'w' || t[j + 1].kind != '=' || t[j + 2].kind != 'w' ||
                        !valid_variable_name(t[j].text) || !valid_variable_name(t[j + 2].text)) {
                        *why = "RENAME= takes pairs old=new";
                        return false;
                    }
                    o->rename.emplace_back(upper(t[j].text), t[j + 2].text);
                }
            }
            k = close + 1;
        } else if (name == "IN") {
            if (k >= to || t[k].kind != 'w' || !valid_variable_name(t[k].text)) {
                *why = "IN= needs a variable name";
                return false;
            }
            o->in = upper(t[k++].text);
        } else if (name == "FIRSTOBS" || name == "OBS") {
            // strtol must consume the whole token. When no token is left, `end` stays null and the
            // check below fails. A token such as `-5` is one word, so it parses to -5 and then
            // fails the lower bound.
            char* end = nullptr;
            long v = k < to ? std::strtol(t[k].text.c_str(), &end, 10) : -1;
            // OBS=MAX is stored as -1, which means no limit. Because `max` is tested first, the
            // failed parse of "MAX" is never looked at. OBS accepts 0, while FIRSTOBS must be at
            // least 1.
            bool max = k < to && upper(t[k].text) == "MAX" && name == "OBS";
            if (!max && (k >= to || !end || *end != 0 || v < (name == "OBS" ? 0 : 1))) {
                *why = name + "= needs a whole number";
                return false;
            }
            (name == "OBS" ? o->obs : o->firstobs) = max ? -1 : v;
            ++k;
        } else if (name == "LABEL" && k < to && t[k].kind == 'q') {
            // The data set's label (an output's; an input's is not read): the quoted text with
            // its doubled quotes made single.
            const std::string& quoted = t[k++].text;
            const char quote = quoted[0];
            o->label.clear();
            // The loop covers the characters between the outer quotes, and a doubled quote adds
            // one quote and skips its twin. For example, `'it''s'` gives `it's`.
            for (size_t j = 1; j + 1 < quoted.size(); ++j) {
                o->label += quoted[j];
                if (quoted[j] == quote) ++j;
            }
            o->has_label = true;
        } else if (name == "LABEL" || name == "SORTEDBY" || name == "COMPRESS" || name == "REUSE") {
            // Each of these options consumes exactly one token as its value.
            ++k;   // accepted, without effect here
        } else {
            *why = name + "= is not a valid data set option";
            return false;
        }
    }
    return true;
}

// A name ending in digits: its prefix and number.
bool split_numbered(const std::string& name, std::string* prefix, long* number) {
    // The trailing digits are counted from the end. A name with no digits, with only digits, or
    // with more than 9 digits is refused, so the number always fits in a long. For example, "x10"
    // gives prefix "x" and number 10.
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == 0 || digits == name.size() || name.size() - digits > 9) return false;
    *prefix = name.substr(0, digits);
    *number = std::strtol(name.c_str() + digits, nullptr, 10);
    return true;
}

}  // namespace

// A range is written in one of two forms: a single word with an inner dash (`a1-a3`), or three
// words whose middle one is "-". A dash that is first or last in a word is not a range and the
// word is kept as it is.
bool expand_numbered_lists(std::vector<std::string>* words, std::string* why) {
    std::vector<std::string> out;
    const std::vector<std::string>& in = *words;
    for (size_t i = 0; i < in.size(); ++i) {
        std::string from, to;
        size_t dash = in[i].find('-');
        if (dash != std::string::npos && dash > 0 && dash + 1 < in[i].size()) {
            from = in[i].substr(0, dash);
            to = in[i].substr(dash + 1);
        } else if (i + 2 < in.size() && in[i + 1] == "-") {
            from = in[i];
            to = in[i + 2];
            i += 2;
        } else {
            out.push_back(in[i]);
            continue;
        }
        std::string p1, p2;
        long n1 = 0, n2 = 0;
        // Prefixes are compared without regard to case, but the expanded names use the first end's
        // prefix as written. A list that runs downwards, or one that would produce more than 32768
        // names, is refused.
        if (!split_numbered(from, &p1, &n1) || !split_numbered(to, &p2, &n2) || upper(p1) != upper(p2) || n2 < n1 ||
            n2 - n1 > 32767) {
            *why = "'" + from + "-" + to + "' is not a numbered list (write a1-a5)";
            return false;
        }
        for (long n = n1; n <= n2; ++n) out.push_back(p1 + std::to_string(n));
    }
    *words = std::move(out);
    return true;
}

// The dimension is found by the first opening bracket of any kind and the first closing bracket
// after it. The element list then runs up to the next '(' or to the end of the text. For example,
// `array a[3] x1-x3 (1 2 3)` becomes `array a[3] x1 x2 x3 (1 2 3)`.
std::string expand_array_statement(const std::string& text) {
    // the element list runs from the dimension's closing bracket to the initial values' '('
    size_t open = text.find_first_of("[{(");
    if (open == std::string::npos) return text;
    size_t close = text.find_first_of("]})", open);
    if (close == std::string::npos) return text;
    size_t end = text.find('(', close + 1);
    if (end == std::string::npos) end = text.size();
    std::string list = text.substr(close + 1, end - close - 1);
    // The text is returned unchanged when the element list has no dash, and also when that list
    // fails to expand.
    if (list.find('-') == std::string::npos) return text;
    std::vector<std::string> words;
    size_t i = 0;
    while ((i = list.find_first_not_of(" \t\r\n", i)) != std::string::npos) {
        size_t j = list.find_first_of(" \t\r\n", i);
        words.push_back(list.substr(i, j == std::string::npos ? std::string::npos : j - i));
        i = j;
    }
    std::string why;
    if (!expand_numbered_lists(&words, &why)) return text;   // the compiler reports what it cannot read
    std::string joined;
    for (const std::string& w : words) joined += " " + w;
    return text.substr(0, close + 1) + joined + " " + text.substr(end);
}

std::string upper(std::string text) {
    // Each byte is converted through unsigned char so that bytes above 127 are never passed to
    // toupper as negative values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool valid_variable_name(const std::string& name) {
    // A valid name has 1 to 32 characters, its first character is a letter or '_', and the rest
    // are letters, digits or '_'.
    if (name.empty() || name.size() > 32) return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The libref is already upper case. The member is upper-cased only for this message text.
std::string DatasetSpec::text() const { return libref + "." + upper(member); }

bool split_step(const std::string& text, int first_line, std::vector<StepStatement>* out, std::string* why) {
    ReadProgram program = read_program(text);
    // Only the first reading error is reported.
    if (!program.errors.empty()) {
        *why = program.errors.front();
        return false;
    }
    for (const ProgramStatement& st : program.statements) {
        if (st.text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) continue;
        out->push_back({st.text, first_word(st.text), first_line + st.line - 1, st.column});
    }
    return true;
}

std::string after_keyword(const std::string& text) {
    // After leading blanks, the first word ends at whitespace, '(' or ';'. The rest is returned
    // with its leading blank, so "keep a b" gives " a b".
    size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return "";
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '(' &&
           text[i] != ';')
        ++i;
    return text.substr(i);
}

std::vector<std::string> statement_words(const std::string& text) {
    std::vector<std::string> words;
    std::string rest = after_keyword(text);
    size_t i = 0;
    // Words are split only on whitespace. Commas and parentheses stay inside the words.
    while ((i = rest.find_first_not_of(" \t\r\n", i)) != std::string::npos) {
        size_t j = rest.find_first_of(" \t\r\n", i);
        words.push_back(upper(rest.substr(i, j == std::string::npos ? std::string::npos : j - i)));
        i = j;
    }
    return words;
}

bool is_subsetting_if(const std::string& text) {
    char quote = 0;
    std::string word;
    // The loop runs one position past the end with an assumed blank, so that a final THEN is still
    // compared. A THEN anywhere outside quotes, at any parenthesis depth, means the statement is
    // not a subsetting IF.
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        // Starting a quote discards the word collected so far, so a word is never joined across
        // quotes.
        if (c == '\'' || c == '"') {
            quote = c;
            word.clear();
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        if (word == "THEN") return false;
        word.clear();
    }
    return true;
}

namespace {

size_t skip_blanks(const std::string& text, size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

size_t word_end(const std::string& text, size_t i) {
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    return i;
}

// The end of the first THEN at parenthesis level 0 from `from`, outside quotes; npos when none.
// With `close` set, the end of the ')' that closes the level instead.
size_t find_outside_quotes(const std::string& text, size_t from, bool close) {
    // `quote` holds the open quote character while scanning inside a quoted text, and `depth`
    // counts the parentheses that are still open.
    char quote = 0;
    int depth = 0;
    for (size_t i = from; i < text.size();) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            ++i;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            // In close mode the scan must start at a '(': the first ')' that brings the depth back
            // to zero ends the scan, and the offset just past it is returned.
            if (--depth == 0 && close) return i + 1;
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = word_end(text, i);
            // THEN is matched as a whole word only at depth zero, and the offset after the word is
            // returned.
            if (!close && depth == 0 && upper(text.substr(i, j - i)) == "THEN") return j;
            i = j;
        } else {
            ++i;
        }
    }
    return std::string::npos;
}

}  // namespace

// Each pass removes one prefix and starts again from the new offset. For example, with `lbl: if x
// then n + 1` the label is removed, then the IF up to THEN, and at `n`, which is followed by '+',
// the offset of `n` is returned.
size_t statement_body(const std::string& text) {
    size_t at = 0;
    for (;;) {
        size_t i = skip_blanks(text, at);
        size_t j = word_end(text, i);
        if (j == i) return at;
        size_t next = skip_blanks(text, j);
        char after = next < text.size() ? text[next] : ';';
        std::string word = upper(text.substr(i, j - i));
        size_t body = std::string::npos;
        // A colon marks a label unless it starts ':='. A word followed by '=' or '[' is an
        // assignment, and that ends the scan.
        if (after == ':' && (next + 1 >= text.size() || text[next + 1] != '=')) body = next + 1;   // a label
        else if (after == '=' || after == '[') return at;                                          // an assignment
        else if (word == "ELSE" || word == "OTHERWISE") body = j;
        else if (word == "WHEN" && after == '(') body = find_outside_quotes(text, next, true);
        else if (word == "IF") body = find_outside_quotes(text, j, false);
        // An IF without THEN, a WHEN without '(', and any other word stop here, so the offset of
        // that statement itself is returned.
        if (body == std::string::npos) return at;
        at = body;
    }
}

bool parse_dataset_list(const std::string& text, bool input, DatasetList* out, std::string* why) {
    std::vector<Tok> t;
    if (!tokenize(text, &t, why)) return false;
    size_t k = 0;
    while (k < t.size()) {
        // Any '/' ends the list with an error. A following VIEW gets a message of its own.
        if (t[k].kind == '/') {   // the statements take no options after a '/'
            std::string option = k + 1 < t.size() ? upper(t[k + 1].text) : std::string();
            if (option == "VIEW")
                *why = "VIEW= is not available: a DATA step writes data sets (PROC SQL's CREATE VIEW stores a view)";
            else
                *why = "no option may follow '/'" + (option.empty() ? std::string() : " (" + option + " is none)");
            return false;
        }
        if (t[k].kind != 'w') {
            *why = "'" + t[k].text + "' is not expected here";
            return false;
        }
        std::string word = upper(t[k].text);
        // END= and NOBS= are accepted only for input lists. Their values are upper-cased variable
        // names and are not data sets.
        if (k + 1 < t.size() && t[k + 1].kind == '=') {   // a statement option
            if (!input || (word != "END" && word != "NOBS")) {
                *why = word + "= is not an option of this statement";
                return false;
            }
            if (k + 2 >= t.size() || t[k + 2].kind != 'w' || !valid_variable_name(t[k + 2].text)) {
                *why = word + "= needs a variable name";
                return false;
            }
            (word == "END" ? out->end_variable : out->nobs_variable) = upper(t[k + 2].text);
            k += 3;
            continue;
        }
        // a library reference padded to 8 characters before its point: "RES     .member"
        if (t[k].text.find('.') == std::string::npos && k + 1 < t.size() && t[k + 1].kind == 'w' &&
            t[k + 1].text.size() > 1 && t[k + 1].text[0] == '.') {
            t[k + 1].text = t[k].text + t[k + 1].text;
            ++k;
        }
        DatasetSpec spec;
        size_t dot = t[k].text.find('.');
        // A one-level name goes to WORK. The member keeps its case as written.
        spec.libref = dot == std::string::npos ? "WORK" : upper(t[k].text.substr(0, dot));
        spec.member = dot == std::string::npos ? t[k].text : t[k].text.substr(dot + 1);
        if (!valid_libref(spec.libref) || !valid_variable_name(spec.member)) {
            *why = "'" + t[k].text + "' is not a valid data set name";
            return false;
        }
        ++k;
        if (k < t.size() && t[k].kind == '(') {
            size_t close = closing(t, k);
            if (close >= t.size()) {
                *why = "the options of " + spec.text() + " are not closed by ')'";
                return false;
            }
            if (!parse_options(text, t, k + 1, close, &spec.options, why)) return false;
            k = close + 1;
        }
        // Only a one-level _NULL_ on an output list sets the flag, and it is not added to the
        // sets. A name written as work._null_ is kept as an ordinary data set.
        if (!input && upper(spec.member) == "_NULL_" && spec.libref == "WORK" && dot == std::string::npos) {
            out->null_output = true;
            continue;
        }
        out->sets.push_back(std::move(spec));
    }
    return true;
}

}  // namespace qor::runtime::datastep
