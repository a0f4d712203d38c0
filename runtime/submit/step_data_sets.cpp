// The data sets a step writes and reads, read from its statements: the DATA statement and SET or
// MERGE of a DATA step; OUT=, DATA=, CREATE TABLE, FROM and JOIN of a procedure.
#include "runtime/submit/step_data_sets.h"

#include <cctype>

namespace qor::runtime {

namespace {

// A statement's words: names (with their dots), "=", "(", ")" and ","; quoted texts are one word
// that names nothing.
std::vector<std::string> words_of(const std::string& statement) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < statement.size()) {
        const char c = statement[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || c == '"') {
            size_t end = statement.find(c, i + 1);
            words.push_back("'");
            i = end == std::string::npos ? statement.size() : end + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '&') {
            size_t j = i;
            std::string word;
            while (j < statement.size() && (std::isalnum(static_cast<unsigned char>(statement[j])) ||
                                            statement[j] == '_' || statement[j] == '.' || statement[j] == '&'))
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[j++])));
            words.push_back(word);
            i = j;
        } else {
            words.push_back(std::string(1, c));
            ++i;
        }
    }
    return words;
}

std::vector<std::string> statements_of(const std::string& text) {
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            statements.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    statements.push_back(current);
    return statements;
}

bool is_name(const std::string& word) {
    return !word.empty() && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_') &&
           word.find('&') == std::string::npos && word.back() != '.';
}

// A data set name as two levels; empty for _NULL_ and what is not a name.
std::string two_levels(const std::string& word) {
    if (!is_name(word) || word == "_NULL_" || word == "_LAST_" || word == "_DATA_") return std::string();
    return word.find('.') == std::string::npos ? "WORK." + word : word;
}

// The names of a list (DATA a b(keep=x); SET a b;) from word `at` on: data set options in
// parentheses and options of the statement (NAME=value) are passed over.
void add_list(const std::vector<std::string>& w, size_t at, std::vector<std::string>* out) {
    for (size_t i = at; i < w.size(); ++i) {
        if (w[i] == "(") {
            int depth = 0;
            for (; i < w.size(); ++i) {
                if (w[i] == "(") ++depth;
                if (w[i] == ")" && --depth == 0) break;
            }
        } else if (i + 1 < w.size() && w[i + 1] == "=") {
            i += 2;   // an option of the statement and its value
        } else if (!two_levels(w[i]).empty()) {
            out->push_back(two_levels(w[i]));
        }
    }
}

// The value of NAME= in a statement's words, as given; empty when absent.
std::string option_value(const std::vector<std::string>& w, const char* name) {
    for (size_t i = 0; i + 2 < w.size(); ++i)
        if (w[i] == name && w[i + 1] == "=") return w[i + 2];
    return std::string();
}

}  // namespace

StepDataSets step_data_sets(const std::string& step_text, bool data_step) {
    StepDataSets sets;
    bool first = true;
    for (const std::string& statement : statements_of(step_text)) {
        const std::vector<std::string> w = words_of(statement);
        if (w.empty()) continue;
        if (data_step) {
            if (first) add_list(w, 1, &sets.written);
            else if (w[0] == "SET" || w[0] == "MERGE") add_list(w, 1, &sets.read);
            first = false;
            continue;
        }
        const std::string out = option_value(w, "OUT");
        // The engine's results library: OUT= names the library when OUTPATH= places it.
        if (!out.empty() && !option_value(w, "OUTPATH").empty() && is_name(out) && out.find('.') == std::string::npos)
            sets.written.push_back(out + ".*");
        else if (!two_levels(out).empty())
            sets.written.push_back(two_levels(out));
        if (!two_levels(option_value(w, "DATA")).empty()) sets.read.push_back(two_levels(option_value(w, "DATA")));
        for (size_t i = 0; i + 2 < w.size(); ++i)
            if (w[i] == "CREATE" && (w[i + 1] == "TABLE" || w[i + 1] == "VIEW") && !two_levels(w[i + 2]).empty())
                sets.written.push_back(two_levels(w[i + 2]));
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (w[i] != "FROM" && w[i] != "JOIN") continue;
            // FROM a, b x: each name of the list, an alias after it passed over
            for (size_t j = i + 1; j < w.size(); ++j) {
                if (!two_levels(w[j]).empty()) sets.read.push_back(two_levels(w[j]));
                size_t next = j + 1;
                if (next < w.size() && w[next] == "AS") ++next;
                if (next < w.size() && is_name(w[next]) && w[next] != "WHERE" && w[next] != "GROUP" &&
                    w[next] != "ORDER" && w[next] != "HAVING" && w[next] != "ON" && w[next] != "INNER" &&
                    w[next] != "LEFT" && w[next] != "RIGHT" && w[next] != "FULL" && w[next] != "JOIN")
                    ++next;   // an alias
                if (next < w.size() && w[next] == ",") {
                    j = next;
                    continue;
                }
                break;
            }
        }
    }
    return sets;
}

bool names_data_set(const std::string& written, const std::string& name) {
    if (written == name) return true;
    if (written.size() < 2 || written.compare(written.size() - 2, 2, ".*") != 0) return false;
    const std::string library = written.substr(0, written.size() - 1);   // "LIB."
    return name.compare(0, library.size(), library) == 0;
}

}  // namespace qor::runtime
