// The parser of the methods language: turns the tokens of one pushed text into statement
// nodes. It checks syntax only; names and types are settled by semantic analysis.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "runtime/compiler/ast.h"
#include "runtime/compiler/lexer.h"

namespace qor::cmp {

// How deep a program may nest. Every later pass (analysis, data flow, code generation) walks the
// tree recursively, so the parser refuses a deeper one rather than let a pass run out of stack.
// A chain of operators, such as a sum a + b + c + ..., is a tree as deep as it has operands and
// costs little stack for each; parentheses, function calls, subscripts, signs, NOT, ** and the
// statements after THEN, ELSE, WHEN and OTHERWISE recurse in the parser too and cost more.
// A build with the address or thread sanitizer, or with the fuzzers' instrumentation, takes several
// times the stack for each level: it refuses at a quarter of the depth, so that there too the
// refusal and not the stack decides.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_CMP_LARGE_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOR_CMP_LARGE_FRAMES 1
#endif
#endif
#ifdef QOR_CMP_LARGE_FRAMES
constexpr int kDeepestExpression = 1000;
constexpr int kDeepestNesting = 250;
#else
constexpr int kDeepestExpression = 4000;   // operators from an expression's top to its deepest operand
constexpr int kDeepestNesting = 1000;      // parentheses, calls, subscripts, signs, NOT, ** and statements
#endif

struct SyntaxError {
    std::string message;
    int pos = 0;
};

// Block type names in their order: INIT, INST_INIT, MAIN, INST_TERM, TERM.
int block_type_of(std::string_view name);
const char* block_type_name(int type);
// Method kind words (INPUT .. MITIGATION) to 1..8, 0 when unknown.
int method_kind_of(std::string_view word);

// True for a keyword that starts a statement of the language (IF, DO, PUT, ...).
bool is_statement_keyword(std::string_view word);

// Parses every statement of text into out. False with err set on the first syntax error.
bool parse_statements(std::string_view text, int line, NodeStore& store, std::vector<Stmt*>& out,
                      SyntaxError& err);

}  // namespace qor::cmp
