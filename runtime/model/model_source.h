// The parsed form of a model source, shared by its parser, its evaluator and the estimation:
// expression trees, the statements, the symbols and the first error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::model {

enum class Node : uint8_t { Number, Name, Negate, Add, Subtract, Multiply, Divide, Power, Log, Exp, Sqrt, Abs, Lag };

// One node of an expression. Name nodes hold the symbol's upper-case name; a Lag node reads its
// one operand `steps` observations earlier.
struct Expression {
    Node kind = Node::Number;
    double number = 0.0;
    std::string name;
    int steps = 0;
    std::unique_ptr<Expression> left, right;
};

enum class StatementKind : uint8_t { Equation, GeneralEquation, Estimate, Test, Restrict, Bounds };

// One comparison of a bound's chain: the operator ("<", "<=", ">" or ">=") and what follows it.
struct BoundComparison {
    std::string compare;
    std::unique_ptr<Expression> operand;
};

// One item of an ESTIMATE, TEST, RESTRICT or BOUNDS statement: left [= right]; a bound is left
// followed by its chain of comparisons (0 <= b < 1 is 0, then <= b, then < 1).
struct StatementItem {
    std::string label;
    std::unique_ptr<Expression> left, right;   // right is null when there is no '='
    std::vector<BoundComparison> comparisons;   // BOUNDS only
};

struct Statement {
    StatementKind kind = StatementKind::Equation;
    int line = 0;                 // where it starts
    std::string target;           // the variable of an equation, or the name after EQ.
    std::unique_ptr<Expression> expression;   // the equation's right side
    std::string label;            // the statement's label
    std::vector<StatementItem> items;
};

struct Symbol {
    std::string name;
    int32_t flags = 0;            // QOR_MODSYM_*
};

}  // namespace qor::model

// The source behind the host's opaque handle.
struct qor_model_source {
    std::vector<qor::model::Statement> statements;
    std::vector<qor::model::Symbol> symbols;
    std::string pending;          // the text of the statement still open
    std::vector<int> pending_lines, pending_columns;   // the position of each character of it
    int pending_comment = 0;      // inside /* */ at the end of the last line
    int lines = 0;                // lines fed so far
    int error_line = 0, error_column = 0;
    std::string error_text;
    bool ended = false;           // the end marker was fed
};

namespace qor::model {
// Parses one complete statement (without its ';'), appending it to the source. False after
// recording the error with its line and column.
bool parse_statement(qor_model_source& source, const std::string& text, const std::vector<int>& lines,
                     const std::vector<int>& columns);
// Records a symbol or adds flags to it.
void note_symbol(qor_model_source& source, const std::string& name, int32_t flags);
}  // namespace qor::model
