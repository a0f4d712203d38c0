// The statements of a model editor session: the text of a PROC MDLE step (or what a terminal
// types) cut into statements, each a keyword with its operands and options, the lines of a
// TEXT; ... ENDTEXT; block kept as written.
#pragma once
#include <string>
#include <vector>

struct EditorOption {
    std::string name;                 // upper case
    std::string value;                // as written, quotes removed; empty for a bare option
    std::vector<std::string> values;  // NAME=(a b c): the names or texts in the parentheses
    bool has_value = false;
};

struct EditorStatement {
    std::string keyword;                  // upper case
    std::vector<std::string> operands;    // words and quoted texts that are not options, in order
    std::vector<EditorOption> options;
    std::vector<std::string> text_lines;  // TEXT: the lines up to ENDTEXT
    int line = 0;                         // the keyword's line in the program

    const EditorOption* option(const char* name) const;
};

// Cuts `text` (lines counted from `first_line`) into statements. /* */ comments outside TEXT
// blocks are dropped. false with `why` set for an unclosed quote, parenthesis or TEXT block.
bool read_editor_statements(const std::string& text, int first_line, std::vector<EditorStatement>* out,
                            std::string* why);

// Whether `text` holds at least one whole statement (ended by ';', a TEXT block by ENDTEXT;),
// for reading a terminal one statement at a time.
bool editor_statement_complete(const std::string& text);
