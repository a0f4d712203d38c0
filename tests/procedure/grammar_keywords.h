// The keywords of a ZOZU statement as its grammar lists them: the statement's names, every clause
// keyword, choice word, option word, group selector and unit; shared by the tests that check the
// user's reference and the keyword conformance table against the grammar.
#pragma once
#include <string>
#include <vector>

#include "host/parser.h"

namespace grammar_keywords {

// The words of a keyword string: synonyms are separated by blanks, alternatives by '|'.
inline std::vector<std::string> words(const char* keywords) {
    std::vector<std::string> out;
    if (keywords == nullptr) return out;
    std::string word;
    for (const char* c = keywords;; ++c) {
        if (*c == ' ' || *c == '|' || *c == '\0') {
            if (!word.empty()) out.push_back(word);
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return out;
}

inline void add_options(std::vector<std::string>* out, const qor_option_def* options) {
    for (; options != nullptr && options->keywords != nullptr; ++options)
        for (const std::string& w : words(options->keywords)) out->push_back(w);
}

// Every keyword, option word, group selector and unit of a statement.
inline std::vector<std::string> keywords_of(const qor_statement_schema& schema) {
    std::vector<std::string> out = words(schema.names);
    for (int i = 0; i < schema.clause_count; ++i) {
        const qor_clause& clause = schema.clauses[i];
        if (clause.kind == QOR_CLAUSE_STATEMENTS) continue;   // ENDMETHOD closes the body
        for (const std::string& w : words(clause.keywords)) out.push_back(w);
        for (const std::string& w : words(clause.choice_keyword)) out.push_back(w);
        add_options(&out, clause.options);
        if (clause.group != nullptr) {
            for (const std::string& w : words(clause.group->selectors)) out.push_back(w);
            for (const std::string& w : words(clause.group->unit_words)) out.push_back(w);
            add_options(&out, clause.group->options);
        }
    }
    return out;
}

// The text of a section of the user's reference: from its heading to the next heading of its
// level or above.
inline std::string reference_section(const std::string& doc, const std::string& heading) {
    size_t at = doc.find(heading);
    if (at == std::string::npos) return std::string();
    size_t end = doc.find("\n## ", at + heading.size());
    const size_t next = doc.find("\n### ", at + heading.size());
    if (next < end) end = next;
    return doc.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace grammar_keywords
