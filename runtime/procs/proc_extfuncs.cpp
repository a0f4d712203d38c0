// PROC EXTFUNCS OUT=lib.catalog.entry [LABEL='text']: writes the definitions of external C
// functions (C prototypes, C source between SOURCE; and ENDSOURCE;, structures, enumerations,
// constants, the shared modules of LINK, the missing-value mapping of MAPMISS, THREADSAFE) as
// one catalog entry of the function packages' member type, which methods' runs read and PRINT
// FUNCTIONS and the package services list (docs/procedures.md).
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/lists.h"
#include "host/print.h"
#include "runtime/procs/procedures.h"
#include "runtime/procs/step_tokens.h"

namespace qor::runtime {

namespace {

// The member type the entry is written under. The closing note also names it after the entry's
// name.
constexpr const char* kEntryType = QOR_FUNCTION_PACKAGE_TYPE;

// Argument and return codes of the stored form (docs/formats.md).
enum : int { kDouble = 2, kChar = 3, kShort = 4, kInt = 5, kLong = 6, kStruct = 8, kVoid = 1 };
// These bits are OR-ed into CType::modifier. The first star sets kPointer and a second also sets
// kPointer2, so "unsigned int **p" gives 64 | 32 | 16 = 112.
enum : int { kUnsigned = 64, kPointer = 32, kPointer2 = 16 };

// One parsed declarator. code stays 0 until a type word is read, and structure is set only for
// struct types. name is empty for an unnamed parameter until parse_prototype numbers it.
struct CType {
    int code = 0;
    int modifier = 0;
    std::string structure;
    std::string name;
    // 0 without brackets and -1 for "[]". Otherwise it is the extent read by atoi, so "x[10]"
    // gives 10.
    int dim1 = 0;
};

// One prototype. result carries both the return type and the function's name, and prototype holds
// the trimmed text with a ';' added. source holds the lines of a following SOURCE block and stays
// empty until one is read.
struct Function {
    CType result;
    std::string prototype;
    std::vector<CType> args;
    std::vector<std::string> source;
};

// text is the declaration rebuilt as "struct name {...};" for the entry. members keeps the numeric
// members parsed from it.
struct Structure {
    std::string name, text;
    std::vector<CType> members;
};

struct EnumDef {
    std::string name;
    std::vector<std::pair<std::string, int>> members;
};

// numeric is true only when the whole value reads as a number. That decides whether build_list
// stores the value as N or C.
struct Define {
    std::string name, value;
    bool numeric = false;
};

// Holds everything read from the step: read_definitions fills it statement by statement and
// build_list turns it into the entry's list. Functions, structures, enums and defines keep the
// order of their statements.
struct Definitions {
    std::string out, label;
    std::vector<std::string> links;
    std::vector<std::pair<std::string, double>> mapping;   // MAPMISS: item stem and value
    bool threadsafe = false;
    std::vector<Function> functions;
    std::vector<Structure> structures;
    std::vector<EnumDef> enums;
    std::vector<Define> defines;
};

// Always answers false, so a parser can log and fail in one "return error(...)".
bool error(const std::string& text, int line) {
    xpslog("%1zPROC EXTFUNCS: %s on line %i.", text.c_str(), line);
    return false;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces, tabs and line ends from both sides. A text made only of those gives the empty
// string.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// C words of a declaration: names, numbers and single punctuation characters.
std::vector<std::string> c_words(const std::string& text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (is_name_char(c) || c == '-' || c == '.') {
            size_t j = i + 1;
            while (j < text.size() && (is_name_char(text[j]) || text[j] == '.')) ++j;
            words.push_back(text.substr(i, j - i));
            i = j;
        } else {
            // Any other character is a word of its own: "char *s[4]" gives char, *, s, [, 4 and ].
            words.emplace_back(1, c);
            ++i;
        }
    }
    return words;
}

// One declarator: type words, stars, an optional name and an optional [extent]. False when the
// type is none this procedure knows.
bool parse_declarator(const std::vector<std::string>& words, bool want_name, CType* out, std::string* why) {
    // Reads type words up to the first other word, then stars, then a name, then an extent, in
    // that order. The declarator is refused if anything is left over.
    size_t i = 0;
    bool seen_type = false;
    while (i < words.size()) {
        const std::string w = words[i];
        // const and signed change nothing in the stored form and may stand anywhere among the type
        // words.
        if (w == "const" || w == "signed") {
            ++i;
        } else if (w == "unsigned") {
            // A bare "unsigned" means unsigned int. A type word after it still replaces kInt, so
            // "unsigned char" ends as kChar with the unsigned bit set.
            out->modifier |= kUnsigned;
            if (!seen_type) out->code = kInt;
            ++i;
        } else if (w == "double" || w == "char" || w == "short" || w == "int" || w == "long" || w == "void") {
            const int code = w == "double" ? kDouble : w == "char" ? kChar : w == "short" ? kShort
                             : w == "int"  ? kInt    : w == "long" ? kLong : kVoid;
            // "long int", "short int", "long long": the first word decides.
            if (!seen_type || out->code == kInt) out->code = (seen_type && code == kInt) ? out->code : code;
            seen_type = true;
            ++i;
        } else if (w == "struct" && i + 1 < words.size()) {
            // The word after struct is taken as the tag whatever it is. A struct with no word
            // after it falls to the break and is refused below as an unknown type.
            out->code = kStruct;
            out->structure = words[i + 1];
            seen_type = true;
            i += 2;
        } else {
            break;
        }
    }
    // code is tested too, because "unsigned" alone sets kInt without marking a type word as seen.
    if (!seen_type && out->code == 0) {
        *why = i < words.size() ? "the C type \"" + words[i] + "\" is not one of double, char, short, int, long, "
                                                                 "unsigned, void and struct"
                                : "a declaration has no type";
        return false;
    }
    while (i < words.size() && words[i] == "*") {
        // One star sets kPointer and any further star sets kPointer2. So "char **" is 48, and it
        // stays 48 with a third star.
        out->modifier |= (out->modifier & kPointer) != 0 ? kPointer2 : kPointer;
        ++i;
    }
    // Only a word beginning with a letter, digit or underscore is taken as the name. A "(" or "-1"
    // here is left over and refused below.
    if (i < words.size() && is_name_char(words[i][0])) out->name = words[i++];
    if (i < words.size() && words[i] == "[") {
        ++i;
        out->dim1 = -1;
        // "[]" keeps -1, while "[8]" reads 8.
        if (i < words.size() && words[i] != "]") out->dim1 = std::atoi(words[i++].c_str());
        if (i >= words.size() || words[i] != "]") {
            *why = "an array extent is not closed";
            return false;
        }
        ++i;
    }
    // A second name, a comma or anything after the extent ends up here, as in "int a b".
    if (i != words.size()) {
        *why = "\"" + words[i] + "\" is not expected in a declaration";
        return false;
    }
    // Structure members and function results need a name; parameters may go without one.
    if (want_name && out->name.empty()) {
        *why = "a member has no name";
        return false;
    }
    return true;
}

// A C prototype "type name(type a, type *b, ...)".
bool parse_prototype(const std::string& text, Function* f, std::string* why) {
    // Everything before the first '(' is the result's declarator, function name included, and
    // everything up to the last ')' is the parameter list. For example, "double f(double x, int
    // *n)" gives a double result named f with parameters "double x, int *n".
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        *why = "\"" + text + "\" is no statement of PROC EXTFUNCS and no C prototype";
        return false;
    }
    if (!parse_declarator(c_words(text.substr(0, open)), true, &f->result, why)) return false;
    // Results: a number, void, a text (char *), one character (char) or a structure (by value).
    const bool gives_text = f->result.code == kChar && (f->result.modifier & kPointer2) == 0;
    // Arrays and pointer results are refused unless they are text. "double *f()" fails, while
    // "char *f()" passes with modifier 32.
    if (f->result.dim1 != 0 || ((f->result.modifier & (kPointer | kPointer2)) != 0 && !gives_text)) {
        *why = "function " + f->result.name +
               " returns a pointer other than char *: numbers, texts (char *, char), structures and void are returned";
        // The note counts only the functions. Structures, enums and defines are not in the count.
        return false;
    }
    f->prototype = trim(text) + ";";
    const std::string params = trim(text.substr(open + 1, close - open - 1));
    // "f()" and "f(void)" both have no arguments.
    if (params.empty() || params == "void") return true;
    size_t start = 0;
    // Each comma-separated piece is one parameter, and after the last piece start passes the end.
    // A trailing comma leaves an empty piece that fails as "a declaration has no type".
    while (start <= params.size()) {
        size_t comma = params.find(',', start);
        if (comma == std::string::npos) comma = params.size();
        CType a;
        if (!parse_declarator(c_words(params.substr(start, comma - start)), false, &a, why)) return false;
        // The check looks only at the code, so "void *p" is refused as well as "void".
        if (a.code == kVoid) {
            *why = "an argument of " + f->result.name + " is void";
            return false;
        }
        // An unnamed parameter is named by its position: "int, double" gives arg1 and arg2.
        if (a.name.empty()) a.name = "arg" + std::to_string(f->args.size() + 1);
        f->args.push_back(a);
        start = comma + 1;
    }
    return true;
}

// STRUCT name { type member; ... }: the declaration kept whole and each member.
bool parse_struct(const std::string& text, Structure* s, std::string* why) {
    // The words before '{' must be exactly the keyword and the name. "STRUCT pt { double x; double
    // y; }" passes; "STRUCT { ... }" does not.
    const size_t open = text.find('{'), close = text.rfind('}');
    std::vector<std::string> head = c_words(text.substr(0, open == std::string::npos ? 0 : open));
    if (open == std::string::npos || close == std::string::npos || head.size() != 2) {
        *why = "a STRUCT statement is \"STRUCT name { members };\"";
        return false;
    }
    s->name = head[1];
    // The keyword is written in lower case whatever case the statement used. The text between the
    // braces is copied as written.
    s->text = "struct " + s->name + " " + text.substr(open, close - open + 1) + ";";
    const std::string body = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    // Each member ends at a ';', so text after the last ';' inside the braces is not read.
    for (size_t semi = body.find(';'); semi != std::string::npos; semi = body.find(';', start)) {
        CType m;
        // An entry of the old member type is removed only after the new entry was written. A
        // catalog that cannot be opened is passed over without a message.
        if (!parse_declarator(c_words(body.substr(start, semi - start)), true, &m, why)) return false;
        // Only numeric members are kept: structures, char, pointers and arrays are refused.
        if (m.code == kStruct || m.code == kChar || (m.modifier & (kPointer | kPointer2)) != 0 || m.dim1 != 0) {
            *why = "member " + m.name + " of structure " + s->name + " is not a number";
            return false;
        }
        s->members.push_back(m);
        start = semi + 1;
    }
    if (s->members.empty()) {
        *why = "structure " + s->name + " has no members";
        return false;
    }
    return true;
}

// ENUM name { A=1, B, C };
bool parse_enum(const std::string& text, EnumDef* e, std::string* why) {
    const size_t open = text.find('{'), close = text.rfind('}');
    std::vector<std::string> head = c_words(text.substr(0, open == std::string::npos ? 0 : open));
    if (open == std::string::npos || close == std::string::npos || head.size() != 2) {
        *why = "an ENUM statement is \"ENUM name { member[=value], ... };\"";
        return false;
    }
    e->name = head[1];
    // Each member takes next and then raises it by one, and "=value" resets it. "{A=1, B, C=5, D}"
    // gives 1, 2, 5 and 6.
    int next = 0;
    std::string body = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    while (start < body.size()) {
        size_t comma = body.find(',', start);
        if (comma == std::string::npos) comma = body.size();
        std::string item = trim(body.substr(start, comma - start));
        start = comma + 1;
        // Empty pieces are skipped, so a trailing comma is accepted.
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        std::string name = trim(item.substr(0, eq));
        if (eq != std::string::npos) next = std::atoi(trim(item.substr(eq + 1)).c_str());
        e->members.emplace_back(name, next++);
    }
    return true;
}

bool parse_number(const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // strtod must use up the whole text. "3.5" is a number; "3.5x" and the empty text are not.
    return !text.empty() && end != nullptr && *end == '\0';
}

// The statement text up to its ';' at brace depth 0 (comments skipped); false at the end.
bool next_statement(const std::string& text, size_t* at, int* line, std::string* out, int* start_line) {
    out->clear();
    // Braces are counted so that the ';' ending each member of a STRUCT body does not end the
    // statement.
    int depth = 0;
    bool begun = false;
    while (*at < text.size()) {
        const char c = text[*at];
        if (c == '/' && *at + 1 < text.size() && text[*at + 1] == '*') {
            const size_t end = text.find("*/", *at + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (size_t k = *at; k < stop; ++k)
                if (text[k] == '\n') ++*line;
            *at = stop;
            continue;
        }
        ++*at;
        if (c == '\n') ++*line;
        // Blanks before the statement are dropped, so start_line is the line of its first
        // character.
        if (!begun && std::isspace(static_cast<unsigned char>(c))) continue;
        if (!begun) *start_line = *line;
        begun = true;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        // The ';' itself is not kept in out.
        if (c == ';' && depth <= 0) return true;
        out->push_back(c);
    }
    // Text left at the end without a ';' still counts as a last statement. If only blanks and
    // comments remain, the answer is false and reading ends.
    return begun && !trim(*out).empty();
}

// The C source lines after SOURCE; up to the line ENDSOURCE;.
bool read_source(const std::string& text, size_t* at, int* line, std::vector<std::string>* lines, int start_line) {
    // The rest of the SOURCE; line is not source.
    const size_t eol = text.find('\n', *at);
    *at = eol == std::string::npos ? text.size() : eol + 1;
    // *at was just after the ';' of SOURCE, so the rest of that line is dropped and the count
    // moves to the first source line.
    if (eol != std::string::npos) ++*line;
    while (*at < text.size()) {
        size_t end = text.find('\n', *at);
        if (end == std::string::npos) end = text.size();
        const std::string l = text.substr(*at, end - *at);
        *at = end < text.size() ? end + 1 : end;
        ++*line;
        std::string word = upper(trim(l));
        // ENDSOURCE is matched after trimming and in any case, with its ';' either directly after
        // it or after one blank.
        if (word == "ENDSOURCE;" || word == "ENDSOURCE ;") return true;
        // Source lines are kept untrimmed, so their indentation survives.
        lines->push_back(l);
    }
    // Reaching the end without ENDSOURCE is reported at the SOURCE statement's line.
    return error("SOURCE has no ENDSOURCE", start_line);
}

// A word=value list (PROC options and MAPMISS): pairs of upper-case word and text value.
bool options_of(const std::string& text, std::vector<std::pair<std::string, std::string>>* out, int line) {
    std::vector<StepToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '=') ++j;
        // A word ends at a blank or '=', so "OUT=a.b.c" and "OUT = a.b.c" read alike. Words are
        // put in upper case; values are kept as written.
        std::string word = upper(text.substr(i, j - i));
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        std::string value;
        if (j < text.size() && text[j] == '=') {
            ++j;
            while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
            // A quoted value runs to the next quote of the same kind, with no escapes. LABEL='My
            // funcs' gives My funcs.
            if (j < text.size() && (text[j] == '\'' || text[j] == '"')) {
                const char q = text[j];
                const size_t close = text.find(q, j + 1);
                if (close == std::string::npos) return error("a quoted text is not closed", line);
                value = text.substr(j + 1, close - j - 1);
                j = close + 1;
            } else {
                size_t k = j;
                while (k < text.size() && !std::isspace(static_cast<unsigned char>(text[k]))) ++k;
                value = text.substr(j, k - j);
                j = k;
            }
            // An '=' with no value, or with an empty quoted one, is refused. A word with no '=' at
            // all is kept with an empty value.
            if (value.empty()) return error(word + "= has no value", line);
        }
        out->emplace_back(word, value);
        i = j;
    }
    return true;
}

bool read_definitions(const qor_step* step, Definitions* d) {
    const std::string text(step->text, step->text_length);
    size_t at = 0;
    int line = step->first_line;
    std::string statement;
    int start = line;
    bool first = true;
    while (next_statement(text, &at, &line, &statement, &start)) {
        const std::string st = trim(statement);
        std::vector<std::string> words = c_words(st);
        const std::string keyword = words.empty() ? "" : upper(words[0]);
        std::string why;
        if (first) {
            first = false;
            std::vector<std::pair<std::string, std::string>> options;
            // "PROC EXTFUNCS" then the options.
            const size_t after = upper(st).find("EXTFUNCS");
            if (!options_of(st.substr(after == std::string::npos ? st.size() : after + 8), &options, start)) return false;
            // Only OUT and LABEL are taken, and a later duplicate replaces the earlier value.
            for (const auto& [word, value] : options) {
                if (word == "OUT") d->out = value;
                else if (word == "LABEL") d->label = value;
                else return error("\"" + word + "\" is not an option of PROC EXTFUNCS (OUT= and LABEL= are)", start);
            }
            continue;
        }
        // Statements after RUN or QUIT are not read.
        if (keyword == "RUN" || keyword == "QUIT") break;
        if (keyword == "LINK") {
            // The text after the 4 letters of LINK must be one quoted module name, which is stored
            // without its quotes.
            std::string name = trim(st.substr(4));
            if (name.size() < 2 || (name.front() != '\'' && name.front() != '"') || name.back() != name.front())
                return error("LINK names its module in quotes: LINK 'module';", start);
            d->links.push_back(name.substr(1, name.size() - 2));
        } else if (keyword == "THREADSAFE" && words.size() == 1) {
            d->threadsafe = true;
        } else if (keyword == "MAPMISS") {
            std::vector<std::pair<std::string, std::string>> options;
            // 7 is the length of MAPMISS; the rest is read as word=value pairs.
            if (!options_of(st.substr(7), &options, start)) return false;
            for (const auto& [word, value] : options) {
                // Maps each MAPMISS word to the stem of its items in the entry; for example, SHORT
                // becomes SHRT and DOUBLE becomes DBL.
                static const char* const kStems[][2] = {{"INT", "INT"},     {"UINT", "UINT"},   {"LONG", "LONG"},
                                                        {"ULONG", "ULONG"}, {"SHORT", "SHRT"},  {"USHORT", "USHRT"},
                                                        {"DOUBLE", "DBL"},  {"PTR", "PTR"}};
                const char* stem = nullptr;
                for (const auto& s : kStems)
                    if (word == s[0]) stem = s[1];
                double number = 0;
                if (stem == nullptr)
                    return error("MAPMISS maps INT, UINT, LONG, ULONG, SHORT, USHORT, DOUBLE and PTR, not \"" + word +
                                     "\"",
                                 start);
                if (!parse_number(value, &number)) return error("MAPMISS " + word + "= needs a number", start);
                // Pairs are kept in statement order and duplicates are not merged. "MAPMISS
                // SHORT=-1" adds ("SHRT", -1).
                d->mapping.emplace_back(stem, number);
            }
        } else if (keyword == "STRUCT" && st.find('{') != std::string::npos) {
            // (a statement "struct name f(...)" without a brace is a prototype giving a structure)
            Structure s;
            if (!parse_struct(st, &s, &why)) return error(why, start);
            d->structures.push_back(s);
        } else if (keyword == "ENUM") {
            EnumDef e;
            if (!parse_enum(st, &e, &why)) return error(why, start);
            d->enums.push_back(e);
        } else if (keyword == "DEFINE") {
            // A DEFINE needs the keyword, a name and at least one word of value.
            if (words.size() < 3) return error("a DEFINE statement is \"DEFINE name value;\"", start);
            Define def;
            def.name = words[1];
            const size_t name_at = st.find(words[1]);
            // The value is the rest of the statement after the name, trimmed. "DEFINE GREETING
            // hello world" gives the character value "hello world"; "DEFINE PI 3.14159" gives a
            // numeric one.
            def.value = trim(st.substr(name_at + words[1].size()));
            double number = 0;
            def.numeric = parse_number(def.value, &number);
            d->defines.push_back(def);
        } else if (keyword == "SOURCE" && words.size() == 1) {
            // SOURCE belongs to the last prototype read and must be that prototype's first SOURCE.
            if (d->functions.empty() || !d->functions.back().source.empty())
                return error("SOURCE follows the prototype of the function it defines", start);
            // read_source moves at and line past ENDSOURCE, so next_statement goes on after the
            // block.
            if (!read_source(text, &at, &line, &d->functions.back().source, start)) return false;
        } else {
            // Any other statement is read as a prototype, so an unknown statement gets the
            // prototype's message.
            Function f;
            if (!parse_prototype(st, &f, &why)) return error(why, start);
            d->functions.push_back(f);
        }
    }
    if (d->out.empty()) return error("OUT= names no catalog entry (OUT=library.catalog.entry)", step->first_line);
    // Structures are checked only after every statement is read, so a STRUCT may follow the
    // prototypes that use it.
    for (const Function& f : d->functions) {
        if (f.result.code == kStruct) {
            bool found = false;
            for (const Structure& s : d->structures) found = found || s.name == f.result.structure;
            if (!found)
                return error("structure " + f.result.structure + " of function " + f.result.name + " is not declared",
                             step->first_line);
        }
        for (const CType& a : f.args)
            if (a.code == kStruct) {
                bool found = false;
                for (const Structure& s : d->structures) found = found || s.name == a.structure;
                if (!found)
                    return error("structure " + a.structure + " of function " + f.result.name + " is not declared",
                                 step->first_line);
            }
    }
    return true;
}

// Appends a new sublist named `name` to `list` and answers it (the parent holds it).
qor_list* add_sublist(qor_list* list, const std::string& name) {
    qor_list* sub = nullptr;
    const qor_list_id id = slnewl(&sub, nullptr, 0);
    // A zero id means no list was made. Callers take the null answer as a failure to build.
    if (id == 0) return nullptr;
    slinsl(list, id, QOR_SL_APPEND, name);
    slfree(id, 0);
    return sub;
}

// Writes the items of one argument or structure member in a fixed order. The label, flags, DIM2
// and ENUMVALUE are fixed values; only code, modifier, extent, name and structure come from the
// declarator.
void add_argument(qor_list* args, const CType& a) {
    qor_list* item = add_sublist(args, "ARG");
    if (item == nullptr) return;
    slinsc(item, "        ", QOR_SL_APPEND, "LABEL");
    slinsi(item, a.code, QOR_SL_APPEND, "ARGCODE");
    slinsi(item, a.modifier, QOR_SL_APPEND, "MODIFIER");
    slinsi(item, 0, QOR_SL_APPEND, "FLAG1");
    slinsi(item, 0, QOR_SL_APPEND, "FLAG2");
    slinsi(item, 0, QOR_SL_APPEND, "FLAG3");
    slinsi(item, a.dim1, QOR_SL_APPEND, "DIM1");
    slinsi(item, 0, QOR_SL_APPEND, "DIM2");
    slinsc(item, a.name, QOR_SL_APPEND, "ARGNAME");
    slinsc(item, a.structure, QOR_SL_APPEND, "STRNAME");
    slinsi(item, 0, QOR_SL_APPEND, "ENUMVALUE");
}

// The definition entry's list (docs/formats.md).
bool build_list(const Definitions& d, const std::string& entry_name, qor_list* top) {
    slinsc(top, "1", QOR_SL_APPEND, "VERSION");
    slsns(top, "STDCALL", 0);
    if (!d.links.empty()) {
        // INCLIBS is made only when there is a LINK statement, with one unnamed item per module.
        // FUNCS, STRUCTS, ENUMS and DEFINES are made even when empty.
        qor_list* libs = add_sublist(top, "INCLIBS");
        if (libs == nullptr) return false;
        for (const std::string& l : d.links) slinsc(libs, l, QOR_SL_APPEND, "");
    }
    // REGNAME is the entry's name in upper case.
    slinsc(top, upper(entry_name), QOR_SL_APPEND, "REGNAME");
    if (!d.mapping.empty()) {
        qor_list* map = add_sublist(top, "MAPMISS");
        if (map == nullptr) return false;
        for (const auto& [stem, value] : d.mapping) {
            // Each mapping gives <stem>SET = 1 and, except for PTR, <stem>MISS = the value.
            // ("DBL", -99) gives DBLSET 1 and DBLMISS -99.
            slsni(map, stem + "SET", 1);
            if (stem != "PTR") slsnd(map, stem + "MISS", value);
        }
    }
    slsns(top, "THREADSAFE", d.threadsafe ? 1 : 0);
    qor_list* funcs = add_sublist(top, "FUNCS");
    if (funcs == nullptr) return false;
    for (const Function& f : d.functions) {
        qor_list* item = add_sublist(funcs, "FUNC");
        if (item == nullptr) return false;
        slinsc(item, f.result.name, QOR_SL_APPEND, "FNCNAME");
        slinsc(item, "        ", QOR_SL_APPEND, "LABEL");
        slinsi(item, f.result.code, QOR_SL_APPEND, "RETCODE");
        slinsi(item, f.result.modifier, QOR_SL_APPEND, "MODIFIER");
        slinsi(item, 0, QOR_SL_APPEND, "FLAG1");
        slinsi(item, 0, QOR_SL_APPEND, "FLAG2");
        slinsi(item, 0, QOR_SL_APPEND, "FLAG3");
        slinsc(item, f.result.structure, QOR_SL_APPEND, "STRNAME");
        // All three sublists of a function are made before anything is put in them, so one failed
        // sublist stops the build.
        qor_list* proto = add_sublist(item, "PROTO");
        qor_list* source = add_sublist(item, "EXTERNCSRC");
        qor_list* args = add_sublist(item, "ARGS");
        if (proto == nullptr || source == nullptr || args == nullptr) return false;
        slinsc(proto, f.prototype, QOR_SL_APPEND, "");
        for (const std::string& l : f.source) slinsc(source, l, QOR_SL_APPEND, "");
        for (const CType& a : f.args) add_argument(args, a);
    }
    qor_list* structs = add_sublist(top, "STRUCTS");
    if (structs == nullptr) return false;
    int number = 0;
    for (const Structure& s : d.structures) {
        // Structures are named STRUCTSTMT1, STRUCTSTMT2 and so on, in statement order.
        qor_list* item = add_sublist(structs, "STRUCTSTMT" + std::to_string(++number));
        qor_list* members = item != nullptr ? add_sublist(item, "ARGS") : nullptr;
        if (members == nullptr) return false;
        slinsc(item, s.text, QOR_SL_APPEND, "STRUCTTEXT");
        slinsc(item, s.name, QOR_SL_APPEND, "STRUCTN");
        for (const CType& m : s.members) add_argument(members, m);
    }
    qor_list* enums = add_sublist(top, "ENUMS");
    if (enums == nullptr) return false;
    for (const EnumDef& e : d.enums) {
        qor_list* item = add_sublist(enums, "ENUM");
        qor_list* members = item != nullptr ? add_sublist(item, "MEMBERS") : nullptr;
        if (members == nullptr) return false;
        slinsc(item, e.name, QOR_SL_APPEND, "ENUMNAME");
        // Each enum member becomes an item named after the member, holding its value as a double.
        for (const auto& [name, value] : e.members) slinsd(members, value, QOR_SL_APPEND, name);
    }
    qor_list* defines = add_sublist(top, "DEFINES");
    if (defines == nullptr) return false;
    for (const Define& def : d.defines) {
        qor_list* item = add_sublist(defines, "DEFINE");
        if (item == nullptr) return false;
        slinsc(item, def.name, QOR_SL_APPEND, "DEFNAME");
        slinsc(item, def.numeric ? "N" : "C", QOR_SL_APPEND, "DEFINETYPE");
        // The value is read again from its text. numeric was set only when the whole text reads as
        // a number.
        if (def.numeric) slinsd(item, std::strtod(def.value.c_str(), nullptr), QOR_SL_APPEND, "DEFVALUE");
        else slinsc(item, def.value, QOR_SL_APPEND, "DEFVALUE");
    }
    return true;
}

}  // namespace

int proc_extfuncs(qor_step* step) {
    Definitions d;
    if (!read_definitions(step, &d)) return 1;
    // OUT= is library.catalog.entry.
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits OUT at each dot: "work.funcs.math" gives work, funcs and math. "work.math" gives only
    // two parts and fails the count below.
    for (size_t dot = d.out.find('.'); ; dot = d.out.find('.', start)) {
        parts.push_back(d.out.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3 || !valid_word_name(parts[0], 8) || !valid_word_name(parts[1], 32) ||
        !valid_word_name(parts[2], 32)) {
        error("OUT=" + d.out + " is not library.catalog.entry", step->first_line);
        return 1;
    }
    qor_list* top = nullptr;
    const qor_list_id id = slnewl(&top, nullptr, 0);
    if (id == 0) return 1;
    const bool built = build_list(d, parts[2], top);
    // The list is written only when build_list succeeded. Otherwise written is 1 and the failure
    // is logged below.
    const int written = built ? slfile(top, d.out, 'W', kEntryType, d.label) : 1;
    // The list is freed whether or not it was written, before the result is looked at.
    slfree(id, 0);
    if (written != 0) {
        xpslog("%1zPROC EXTFUNCS did not write %s.", upper(d.out).c_str());
        return 1;
    }
    // The entry replaces one of the same name that an earlier build wrote under the old member
    // type: runs read both types, and the old one would define every function a second time.
    qor_catalog* catalog = nullptr;
    if (xlopen(parts[0], parts[1], QOR_CO_UPDATE, &catalog) == 0 && catalog != nullptr) {
        if (xlmfind(catalog, parts[2], QOR_FUNCTION_PACKAGE_OLD_TYPE) == 0)
            xlmdele(catalog, parts[2], QOR_FUNCTION_PACKAGE_OLD_TYPE);
        xlclose(catalog, 0);
    }
    xpslog("%3zThe definitions of %i external function(s) were written to %s.%s.", static_cast<int>(d.functions.size()),
           upper(d.out).c_str(), kEntryType);
    return 0;
}

}  // namespace qor::runtime
