// The user's reference of the ZOZU statements stays true: every example program in it parses
// without error, every statement of the grammar has its section, and every keyword a statement
// accepts has an entry there.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/procedure/grammar_keywords.h"
#include "tests/procedure/zozu_fixture.h"

namespace {

std::string reference() {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/docs/zozu-statements.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ZozuReference, EveryExampleParses) {
    std::string doc = reference();
    ASSERT_FALSE(doc.empty());
    ZozuParse p;
    int examples = 0;
    for (size_t at = doc.find("```qor\n"); at != std::string::npos; at = doc.find("```qor\n", at)) {
        at += 7;
        size_t end = doc.find("```", at);
        ASSERT_NE(end, std::string::npos);
        std::string program = doc.substr(at, end - at);
        SCOPED_TRACE(program);
        ParsedStep r = p.parse(program);
        EXPECT_EQ(r.code, 0) << r.log;
        EXPECT_GE(r.nodes.size(), 1u);
        ++examples;
        at = end + 3;
    }
    EXPECT_GT(examples, zozu::kStatementCount);
}

TEST(ZozuReference, EveryStatementHasASection) {
    std::string doc = reference();
    for (int i = 0; i < zozu::kStatementCount; ++i) {
        std::string first = zozu::kStatements[i].names;
        first = first.substr(0, first.find(' '));
        EXPECT_NE(doc.find("### `" + first + "`"), std::string::npos) << first;
    }
}

// Whether the text names the keyword in backticks (`OUT`, `OUT=`, `NOAGS` ...).
bool names(const std::string& text, const std::string& keyword) {
    const std::string quoted = "`" + keyword;
    for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
        const char after = at + quoted.size() < text.size() ? text[at + quoted.size()] : ' ';
        if (!std::isalnum(static_cast<unsigned char>(after)) && after != '_') return true;
    }
    return false;
}

using grammar_keywords::add_options;
using grammar_keywords::keywords_of;

// Each keyword is named in its statement's section; the run options of PROJECT, RUNPROJECT and
// SETOPTIONS may instead be named in the shared section "Run options".
TEST(ZozuReference, EveryKeywordHasAnEntry) {
    const std::string doc = reference();
    const std::string run_options = grammar_keywords::reference_section(doc, "\n## Run options");
    ASSERT_FALSE(run_options.empty());
    std::vector<std::pair<std::string, const qor_statement_schema*>> schemas{{"PROC ZOZU", &zozu::kProcSchema}};
    for (int i = 0; i < zozu::kStatementCount; ++i) {
        std::string first = zozu::kStatements[i].names;
        schemas.emplace_back(first.substr(0, first.find(' ')), &zozu::kStatements[i]);
    }
    int checked = 0;
    for (const auto& [name, schema] : schemas) {
        const std::string text = grammar_keywords::reference_section(doc, "### `" + name + "`");
        ASSERT_FALSE(text.empty()) << name;
        std::vector<std::string> shared;
        for (int i = 0; i < schema->clause_count; ++i)
            if (schema->clauses[i].kind == QOR_CLAUSE_OPTIONLIST && name != "NLOPTIONS")
                add_options(&shared, schema->clauses[i].options);
        for (const std::string& keyword : keywords_of(*schema)) {
            // A run option's NO form turns off the option it names, as the section says.
            const bool run_option = std::find(shared.begin(), shared.end(), keyword) != shared.end();
            const bool no_form = keyword.size() > 2 && keyword.compare(0, 2, "NO") == 0 &&
                                 names(run_options, keyword.substr(2));
            EXPECT_TRUE(names(text, keyword) || (run_option && (names(run_options, keyword) || no_form)))
                << name << ": `" << keyword << "` has no entry";
            ++checked;
        }
    }
    EXPECT_GT(checked, 700);
}

// The check itself finds a keyword that a section leaves out.
TEST(ZozuReference, AKeywordLeftOutIsFound) {
    const std::string text = "### `CROSSCLASS`\n| `LABEL=` | ... |\n| `DESCRIPTION` |\n";
    EXPECT_TRUE(names(text, "LABEL"));
    EXPECT_FALSE(names(text, "DESC"));
    EXPECT_FALSE(names(text, "LAB"));
}

}  // namespace
