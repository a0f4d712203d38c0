// Where the statements of a statement body (METHOD ... ENDMETHOD) stand in the program file,
// kept when the step is parsed so that the methods compiler can name the line and column of a
// statement it refuses rather than its number inside the method.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::parser {

struct BodyStatement {
    std::string text;   // as read, without its ';'
    int line = 0;       // of its first character in the program file
    int column = 0;
};

// Keeps the statements of one body, its closing keyword last; `owner` is the first word after
// the statement that opens it (a method's name), upper case.
void remember_body(std::string owner, std::vector<BodyStatement> body);

// The place in the program file of character `offset` (0-based) of the statement `text` that
// is statement `index` (0-based) of a body read earlier, the latest body of `owner` (a method's
// name, case ignored) first; false when no body read holds that statement there (a method
// loaded from a catalog, a statement made by the engine).
bool find_body_place(std::string_view owner, int index, std::string_view text, size_t offset, int* line,
                     int* column);

// The place of statement `index` (0-based) of the latest body of `owner` (a method's name, case
// ignored), for a message that has the statement's number but not its text (a run-time error).
bool find_owned_statement(std::string_view owner, int index, int* line, int* column);

}  // namespace qor::parser
