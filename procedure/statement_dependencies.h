// Statements of a step that depend on what did not happen: a statement that reads a data set a
// failed earlier step of the program was to write is not run and says why, once; a statement that
// names an object such a statement was to define is not run either and names that statement.
#pragma once
#include <string>
#include <vector>

#include "host/parser.h"

namespace zozu {

// The objects the step's statements were to define but did not, with the statement that was not
// run; one per step.
struct SkippedObjects {
    struct Object {
        std::string name;        // upper case
        std::string statement;   // the statement keyword, upper case
        int line = 0;
    };
    std::vector<Object> objects;
};

// Whether the statement must not run because of what it reads or names; when so, the reason has
// been logged as an error and the names it defines are added to `skipped`. A statement that runs
// takes the names it defines off.
bool skip_dependent_statement(const statement_node* node, SkippedObjects* skipped);

}  // namespace zozu
