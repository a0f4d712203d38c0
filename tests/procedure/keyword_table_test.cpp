// The keyword conformance table (tests/conformance/keywords.tsv) against the grammar and the user's
// reference: every keyword of a covered statement has a row, every row names a keyword its statement
// has, and the reference's sentence that each row quotes is in the statement's section (PROC MDLE's
// rows: in docs/procedures.md).
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeleditor/editor_commands.h"
#include "tests/procedure/grammar_keywords.h"
#include "tests/procedure/zozu_fixture.h"

namespace {

// The statements whose every keyword the table covers. A statement joins this list when its last
// keyword has a row; from then on a keyword added to its grammar without a row fails the test.
const std::set<std::string> kCovered = {
    "DEBUG",       "TRACE",      "ARRAY",      "COUNTERPARTYDATA", "DELETE",    "DELTANORMAL",
    "INSTDATA",    "MARKETDATA", "MITIGATIONDATA", "PLCURVE",      "PLSURFACE", "SCENARIO",
    "SENSITIVITY", "SETOPTIONS", "STATISTICS", "DECLARE",          "SIMULATION", "PROJECT",     "POTEXP",
    "CASHFLOW",    "OPTIMIZATION", "RUNPROJECT", "READ",           "COUNTERPARTY", "MITIGATION",
    "PRICE",       "GETRATES",   "MTM",        "TIMEGRID",         "CURRENCY",  "FILTER",
    "RFTRANS",     "SOURCES",    "CROSSCLASS", "PARAMETER", "INSTRUMENT", "FINDFILE", "CONVERT",
    "POSEQ",       "WRITEVARS",  "READVARS",   "WRITETYPES", "READTYPES", "NLOPTIONS",
    "REPORT",      "LAG",        "WRITECATEGORIES", "READCATEGORIES", "WRITEREFS", "READREFS",
    "WRITEARRAYS", "READARRAYS", "SETPATH",    "RUNWEBREPORT", "IMPORT", "PRINT", "METHOD", "ENVIRONMENT",
};

// Rows of PROC MDLE's commands are named "MDLE command"; docs/procedures.md says what they do.
const std::string kModelEditor = "MDLE ";

struct Row {
    int line;
    std::string statement, keyword, page;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Row> table() {
    std::vector<Row> rows;
    std::istringstream in(read_file(std::string(QOR_SOURCE_DIR) + "/tests/conformance/keywords.tsv"));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() != 8) {
            ADD_FAILURE() << "keywords.tsv:" << number << ": " << fields.size() << " columns";
            continue;
        }
        rows.push_back({number, fields[0], fields[1], fields[7]});
    }
    return rows;
}

// The statement's schema by its first name (ARRAY for ARRAY/ARRAYS).
const qor_statement_schema* schema_of(const std::string& name) {
    for (int i = 0; i < zozu::kStatementCount; ++i) {
        std::string first = zozu::kStatements[i].names;
        if (first.substr(0, first.find(' ')) == name) return &zozu::kStatements[i];
    }
    return nullptr;
}

// Text with each run of blanks and line breaks made one blank.
std::string flat(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

TEST(KeywordTable, EveryRowNamesAKeywordOfItsStatement) {
    const std::vector<Row> rows = table();
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) {
        if (r.statement.rfind(kModelEditor, 0) == 0) continue;   // PROC MDLE's commands: not ZOZU's grammar
        const qor_statement_schema* schema = schema_of(r.statement);
        ASSERT_NE(schema, nullptr) << "keywords.tsv:" << r.line << ": no statement " << r.statement;
        const std::vector<std::string> keywords = grammar_keywords::keywords_of(*schema);
        EXPECT_NE(std::find(keywords.begin(), keywords.end(), r.keyword), keywords.end())
            << "keywords.tsv:" << r.line << ": " << r.statement << " has no keyword " << r.keyword;
    }
}

// Each covered statement: a keyword of its grammar without a row fails, as a keyword without an
// entry of the reference fails EveryKeywordHasAnEntry.
TEST(KeywordTable, EveryKeywordOfACoveredStatementHasARow) {
    std::map<std::string, std::set<std::string>> rowed;
    for (const Row& r : table()) rowed[r.statement].insert(r.keyword);
    for (const std::string& name : kCovered) {
        const qor_statement_schema* schema = schema_of(name);
        ASSERT_NE(schema, nullptr) << name;
        const std::vector<std::string> names = grammar_keywords::words(schema->names);
        for (const std::string& keyword : grammar_keywords::keywords_of(*schema)) {
            if (std::find(names.begin(), names.end(), keyword) != names.end()) continue;   // the statement's own name
            EXPECT_TRUE(rowed[name].count(keyword)) << name << ": `" << keyword << "` has no row";
        }
    }
}

// PROC MDLE: every command word of the editor's tables has a row "MDLE word", and FITOPTS has a
// row for each of its options.
TEST(KeywordTable, EveryModelEditorCommandHasARow) {
    std::map<std::string, std::set<std::string>> rowed;
    std::set<std::string> commands;
    for (const Row& r : table()) {
        if (r.statement.rfind(kModelEditor, 0) != 0) continue;
        const std::string command = r.statement.substr(kModelEditor.size());
        commands.insert(command);
        rowed[command].insert(r.keyword);
    }
    const std::vector<std::string> words = editor_command_words();
    ASSERT_FALSE(words.empty());
    for (const std::string& word : words)
        EXPECT_TRUE(commands.count(word)) << "PROC MDLE: the command `" << word << "` has no row \"MDLE " << word << "\"";
    for (const std::string& command : commands)
        EXPECT_NE(std::find(words.begin(), words.end(), command), words.end())
            << "keywords.tsv: MDLE " << command << " is no command of the editor";
    for (const char* option : {"METHOD", "FITEQS", "ESTIMATE", "BOUNDS", "RESTRICT", "TEST"})
        EXPECT_TRUE(rowed["FITOPTS"].count(option)) << "PROC MDLE: FITOPTS `" << option << "` has no row";
}

// Every statement of the grammar that has keywords is covered: a statement added to the grammar
// fails until its keywords have rows and it joins kCovered.
TEST(KeywordTable, EveryStatementOfTheGrammarIsCovered) {
    std::map<std::string, std::set<std::string>> rowed;
    for (const Row& r : table()) rowed[r.statement].insert(r.keyword);
    for (int i = 0; i < zozu::kStatementCount; ++i) {
        const std::vector<std::string> names = grammar_keywords::words(zozu::kStatements[i].names);
        if (names.empty()) continue;
        const std::string& name = names.front();
        if (kCovered.count(name)) continue;   // EveryKeywordOfACoveredStatementHasARow checks it
        std::set<std::string> without;
        for (const std::string& keyword : grammar_keywords::keywords_of(zozu::kStatements[i]))
            if (std::find(names.begin(), names.end(), keyword) == names.end() && !rowed[name].count(keyword))
                without.insert(keyword);
        if (without.empty() && rowed[name].empty()) continue;   // a statement without keywords
        ADD_FAILURE() << name << ": a statement with keywords that is not in kCovered (" << without.size()
                      << " keywords without a row)";
    }
}

// The reference says what the row checks: the row's sentence is in the statement's section (or,
// for a run option, in the section "Run options").
TEST(KeywordTable, TheReferenceSaysWhatEachRowChecks) {
    const std::string doc = read_file(std::string(QOR_SOURCE_DIR) + "/docs/zozu-statements.md");
    ASSERT_FALSE(doc.empty());
    const std::string run_options = flat(grammar_keywords::reference_section(doc, "\n## Run options"));
    const std::string procedures = flat(read_file(std::string(QOR_SOURCE_DIR) + "/docs/procedures.md"));
    for (const Row& r : table()) {
        ASSERT_FALSE(r.page.empty()) << "keywords.tsv:" << r.line << ": no sentence of the reference";
        if (r.statement.rfind(kModelEditor, 0) == 0) {
            EXPECT_NE(procedures.find(flat(r.page)), std::string::npos)
                << "keywords.tsv:" << r.line << ": docs/procedures.md does not say \"" << r.page << "\"";
            continue;
        }
        const std::string own = flat(grammar_keywords::reference_section(doc, "### `" + r.statement + "`"));
        EXPECT_TRUE(own.find(flat(r.page)) != std::string::npos || run_options.find(flat(r.page)) != std::string::npos)
            << "keywords.tsv:" << r.line << ": the section of " << r.statement << " does not say \"" << r.page << "\"";
    }
}

}  // namespace
