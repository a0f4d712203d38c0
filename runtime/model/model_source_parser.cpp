// The parser of one model statement: its tokens, the expression grammar, the statement forms,
// and the symbols they name. Errors keep the line and the column of the token apart.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/model.h"
#include "runtime/model/model_source.h"

namespace qor::model {
namespace {

// Token kinds made by tokenize(). Power comes from both ^ and **. Compare stands for <, <=, > and
// >=, and the lexeme's text holds which of them was written.
enum class Token : uint8_t { End, Number, Name, Text, Plus, Minus, Star, Slash, Power, Open, Close, Comma, Equal, Compare };

// One token and its offset `at` in the statement text. fail() maps that offset through the lines
// and columns vectors to find the source position.
struct Lexeme {
    Token kind = Token::End;
    std::string text;             // upper-case name, label text, or the number as written
    double number = 0.0;
    size_t at = 0;                // offset in the statement text
};

// Returns an upper-cased copy, so names and keywords match in any case: "eq.s" becomes "EQ.S".
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The casts to unsigned char keep a byte above 127 a valid argument to isalpha and isalnum.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_part(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A recursive-descent parser of one statement. statement() first tokenizes the whole text, then
// walks tokens_ through expression(), term(), unary(), power() and primary(), from lowest to
// highest precedence. A null result or false means fail() has already run.
class Parser {
public:
    // Only references are kept, so the source, text, lines and columns must outlive the parser.
    // lines and columns give each character offset of the text its source line and column.
    Parser(qor_model_source& source, const std::string& text, const std::vector<int>& lines,
           const std::vector<int>& columns)
        : source_(source), text_(text), lines_(lines), columns_(columns) {}

    bool statement();

private:
    qor_model_source& source_;
    const std::string& text_;
    const std::vector<int>& lines_;
    const std::vector<int>& columns_;
    std::vector<Lexeme> tokens_;
    // Index of the current token. take() never moves it past the final End token.
    size_t next_ = 0;
    bool failed_ = false;

    bool tokenize();
    // A lookahead past the end returns the End token at the back. This needs tokens_ to be
    // non-empty, which a successful tokenize() ensures by always appending End.
    const Lexeme& peek(size_t ahead = 0) const {
        const size_t i = next_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    // At End the index stays put, so each later take() returns End again. Parsing functions can
    // keep taking at the end of the input without running off the vector.
    const Lexeme& take() {
        const Lexeme& token = peek();
        if (next_ < tokens_.size() - 1) ++next_;
        return token;
    }
    bool fail(size_t at, const std::string& message);
    std::unique_ptr<Expression> expression();
    std::unique_ptr<Expression> term();
    std::unique_ptr<Expression> unary();
    std::unique_ptr<Expression> power();
    std::unique_ptr<Expression> primary();
    bool items(Statement& statement);
};

// Only the first error is kept. failed_ stops a second report from this parser, and a nonzero
// error_line keeps an error from an earlier statement. It always returns false, so callers can
// write `return fail(...)`.
bool Parser::fail(size_t at, const std::string& message) {
    if (failed_) return false;
    failed_ = true;
    if (source_.error_line == 0) {
        // the position of the offending character, or just after the statement's last one
        const size_t index = at < lines_.size() ? at : lines_.size() - 1;
        source_.error_line = lines_.empty() ? source_.lines : lines_[index];
        // Example: for a 5-character statement and at = 5 (the End token), index is 4 and the
        // column is that character's column plus 1.
        source_.error_column = lines_.empty() ? 1 : columns_[index] + (at < lines_.size() ? 0 : 1);
        source_.error_text = message;
    }
    return false;
}

// Returns false through fail() at the first character it cannot read. On success, tokens_ ends
// with an End token whose offset is text_.size().
bool Parser::tokenize() {
    size_t i = 0;
    while (i < text_.size()) {
        const char c = text_[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Lexeme token;
        token.at = i;
        // A number starts with a digit, or with a point followed by a digit. So ".5" is a number,
        // while a lone "." reaches the unknown-character error.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i + 1])))) {
            const char* begin = text_.c_str() + i;
            char* end = nullptr;
            // strtod takes the longest prefix that forms a number: "1.5e3)" uses 5 characters and
            // gives 1500. The lexeme keeps those characters as written.
            token.number = std::strtod(begin, &end);
            const size_t used = static_cast<size_t>(end - begin);
            token.kind = Token::Number;
            token.text = text_.substr(i, used);
            i += used;
            // "2x" is rejected here instead of being read as 2 followed by X.
            if (i < text_.size() && name_start(text_[i])) return fail(i, "A number is followed by a name.");
        } else if (name_start(c)) {
            // Only one point is joined. "A.B.C" gives the name "A.B", and the second point then
            // fails as an unknown character.
            size_t end = i;
            while (end < text_.size() && name_part(text_[end])) ++end;
            // one point may join a prefix and a name: EQ.S, PRED.R
            if (end + 1 < text_.size() && text_[end] == '.' && name_start(text_[end + 1])) {
                ++end;
                while (end < text_.size() && name_part(text_[end])) ++end;
            }
            token.kind = Token::Name;
            token.text = upper(text_.substr(i, end - i));
            // The limit applies to the whole joined name, prefix and point included.
            if (token.text.size() > 32) return fail(i, "A name is longer than 32 characters.");
            i = end;
        } else if (c == '\'' || c == '"') {
            // A label ends at the next quote of the same kind, with no escape. Its text is kept as
            // written, not upper-cased.
            const size_t close = text_.find(c, i + 1);
            if (close == std::string::npos) return fail(i, "A quoted label is not closed.");
            token.kind = Token::Text;
            token.text = text_.substr(i + 1, close - i - 1);
            if (token.text.size() > 63) return fail(i, "A label is longer than 63 characters.");
            i = close + 1;
        } else {
            // i has already moved past c, so the two-character checks below read text_[i] as the
            // next character.
            ++i;
            switch (c) {
            case '+': token.kind = Token::Plus; break;
            case '-': token.kind = Token::Minus; break;
            case '/': token.kind = Token::Slash; break;
            case '^': token.kind = Token::Power; break;
            case '(': token.kind = Token::Open; break;
            case ')': token.kind = Token::Close; break;
            case ',': token.kind = Token::Comma; break;
            case '=': token.kind = Token::Equal; break;
            case '<':
            case '>':
                // BOUNDS compare: <, <=, >, >=
                token.kind = Token::Compare;
                token.text = std::string(1, c);
                // "<=" becomes one Compare token with text "<=", while "=<" becomes an Equal token
                // followed by a Compare token.
                if (i < text_.size() && text_[i] == '=') token.text += text_[i++];
                break;
            case '*':
                token.kind = Token::Star;
                if (i < text_.size() && text_[i] == '*') {
                    token.kind = Token::Power;
                    ++i;
                }
                break;
            default: return fail(token.at, std::string("The character '") + c + "' is not part of the model language.");
            }
        }
        tokens_.push_back(std::move(token));
    }
    Lexeme end;
    end.at = text_.size();
    tokens_.push_back(end);
    return true;
}

// Builds an interior node. right is null for Negate and for the functions.
std::unique_ptr<Expression> make(Node kind, std::unique_ptr<Expression> left, std::unique_ptr<Expression> right) {
    auto node = std::make_unique<Expression>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// + and - associate to the left: "a-b-c" builds Subtract(Subtract(a, b), c).
std::unique_ptr<Expression> Parser::expression() {
    auto left = term();
    while (left && (peek().kind == Token::Plus || peek().kind == Token::Minus)) {
        const Node kind = take().kind == Token::Plus ? Node::Add : Node::Subtract;
        auto right = term();
        if (!right) return nullptr;
        left = make(kind, std::move(left), std::move(right));
    }
    return left;
}

// * and / associate to the left: "a/b*c" builds Multiply(Divide(a, b), c).
std::unique_ptr<Expression> Parser::term() {
    auto left = unary();
    while (left && (peek().kind == Token::Star || peek().kind == Token::Slash)) {
        const Node kind = take().kind == Token::Star ? Node::Multiply : Node::Divide;
        auto right = unary();
        if (!right) return nullptr;
        left = make(kind, std::move(left), std::move(right));
    }
    return left;
}

// Unary minus binds more loosely than power, since its operand is parsed through power(): "-a**2"
// is Negate(Power(a, 2)). Only one plus is dropped, so "+ +a" fails with "An operand is expected
// here."
std::unique_ptr<Expression> Parser::unary() {
    if (peek().kind == Token::Minus) {
        take();
        auto operand = unary();
        return operand ? make(Node::Negate, std::move(operand), nullptr) : nullptr;
    }
    if (peek().kind == Token::Plus) take();
    return power();
}

std::unique_ptr<Expression> Parser::power() {
    auto base = primary();
    if (base && peek().kind == Token::Power) {
        take();
        // Because the exponent is parsed by unary(), "2**-1" is accepted.
        auto exponent = unary();   // right to left: a**b**c is a**(b**c)
        if (!exponent) return nullptr;
        return make(Node::Power, std::move(base), std::move(exponent));
    }
    return base;
}

std::unique_ptr<Expression> Parser::primary() {
    // The token is taken before it is checked, so an error reports that token's own offset.
    const Lexeme& token = take();
    if (token.kind == Token::Number) {
        auto node = std::make_unique<Expression>();
        // A number leaf sets only `number`; its kind stays at Expression's default.
        node->number = token.number;
        return node;
    }
    if (token.kind == Token::Open) {
        auto inner = expression();
        if (!inner) return nullptr;
        if (peek().kind != Token::Close) {
            fail(peek().at, "A ')' is expected here.");
            return nullptr;
        }
        take();
        return inner;
    }
    if (token.kind != Token::Name) {
        // Reaching End gives "incomplete", as for "Y = A +". Any other token, such as ")" or ",",
        // is "not an operand".
        fail(token.at, token.kind == Token::End ? "The expression is incomplete." : "An operand is expected here.");
        return nullptr;
    }
    if (peek().kind != Token::Open) {
        // Only these three prefixes are refused as operands. Other dotted names, such as "H.X",
        // are read and noted like plain names.
        if (token.text.rfind("EQ.", 0) == 0 || token.text.rfind("RESID.", 0) == 0 || token.text.rfind("PRED.", 0) == 0) {
            fail(token.at, "The generated name " + token.text + " cannot be read in an expression.");
            return nullptr;
        }
        auto node = std::make_unique<Expression>();
        node->kind = Node::Name;
        node->name = token.text;
        // note_symbol merges QOR_MODSYM_READ into any existing entry of that name.
        note_symbol(source_, token.text, QOR_MODSYM_READ);
        return node;
    }
    const std::string function = token.text;
    const size_t function_at = token.at;
    take();
    Node kind;
    // The function name was upper-cased by tokenize(), so "log(x)" and "LOG(x)" both match.
    if (function == "LOG") kind = Node::Log;
    else if (function == "EXP") kind = Node::Exp;
    else if (function == "SQRT") kind = Node::Sqrt;
    else if (function == "ABS") kind = Node::Abs;
    else if (function == "LAG") kind = Node::Lag;
    else {
        fail(function_at, "The function " + function + " is not part of the model language.");
        return nullptr;
    }
    // Each function takes one expression. Only LAG accepts a second argument, and it must be a
    // literal.
    auto operand = expression();
    if (!operand) return nullptr;
    auto node = make(kind, std::move(operand), nullptr);
    if (kind == Node::Lag) {
        node->steps = 1;
        if (peek().kind == Token::Comma) {
            take();
            // The steps must be a single Number token. "LAG(x, 3)" gives 3, "LAG(x, 1e3)" gives
            // 1000, "LAG(x, -2)" fails at the minus, and "LAG(x, 2.5)" fails the whole-number
            // test.
            const Lexeme& steps = take();
            // The range tests come before the int casts in the && chain, so the casts only see
            // values from 1 to 10000.
            const bool whole = steps.kind == Token::Number && steps.number >= 1 && steps.number <= 10000 &&
                               steps.number == static_cast<double>(static_cast<int>(steps.number));
            if (!whole) {
                fail(steps.at, "The number of steps of LAG must be a whole number from 1 to 10000.");
                return nullptr;
            }
            node->steps = static_cast<int>(steps.number);
        }
    }
    if (peek().kind != Token::Close) {
        fail(peek().at, "A ')' is expected after the argument of " + function + ".");
        return nullptr;
    }
    take();
    return node;
}

// The items of an ESTIMATE, TEST, RESTRICT or BOUNDS statement: [label] expr [= expr], ...
bool Parser::items(Statement& statement) {
    // Reads comma-separated items until End. The statement takes the label of its first item.
    for (;;) {
        StatementItem item;
        if (peek().kind == Token::Text) item.label = take().text;
        if (statement.items.empty()) statement.label = item.label;
        item.left = expression();
        if (!item.left) return false;
        // a bound may chain comparisons: 0 <= b < 1
        while (statement.kind == StatementKind::Bounds && peek().kind == Token::Compare) {
            BoundComparison comparison;
            comparison.compare = take().text;
            comparison.operand = expression();
            if (!comparison.operand) return false;
            item.comparisons.push_back(std::move(comparison));
        }
        // An item of BOUNDS without a comparison fails. For example, "BOUNDS b = 1" fails at the
        // "=".
        if (statement.kind == StatementKind::Bounds && item.comparisons.empty())
            return fail(peek().at, "A bound compares with <, <=, > or >= here.");
        if (statement.kind != StatementKind::Bounds && peek().kind == Token::Equal) {
            take();
            item.right = expression();
            if (!item.right) return false;
        }
        statement.items.push_back(std::move(item));
        // A trailing comma, as in "TEST a,", makes the next expression() fail with "The expression
        // is incomplete."
        if (peek().kind == Token::End) return true;
        if (peek().kind != Token::Comma) return fail(peek().at, "A ',' or the end of the statement is expected here.");
        take();
    }
}

// The second token decides the form. "NAME = expr" is an equation, and any other statement must
// begin with one of four keywords. Only a statement parsed without error is appended to
// source_.statements.
bool Parser::statement() {
    if (!tokenize()) return false;
    if (peek().kind == Token::End) return true;   // an empty statement
    const Lexeme& first = take();
    if (first.kind != Token::Name) return fail(first.at, "A statement begins with a name.");
    Statement statement;
    // The statement's line is the line of its first token.
    statement.line = lines_.empty() ? source_.lines : lines_[first.at];
    if (peek().kind == Token::Equal) {
        take();
        const std::string& target = first.text;
        // H. and ERROR. targets are refused before any other check of the target.
        if (target.rfind("H.", 0) == 0 || target.rfind("ERROR.", 0) == 0)
            return fail(first.at, "Equations for " + target.substr(0, target.find('.') + 1) +
                                      " names are not supported: simulation draws normal innovations through one "
                                      "fixed covariance.");
        // "EQ.Y = expr" is a general equation with target "Y". Any other dotted target is refused,
        // and plain "Y = expr" is an ordinary equation.
        if (target.rfind("EQ.", 0) == 0) {
            statement.kind = StatementKind::GeneralEquation;
            statement.target = target.substr(3);
        } else if (target.find('.') != std::string::npos) {
            return fail(first.at, "The name " + target + " cannot be assigned.");
        } else {
            statement.kind = StatementKind::Equation;
            statement.target = target;
        }
        // Kind and target are compared together. "Y = ..." and "EQ.Y = ..." may both appear, but a
        // second "Y = ..." fails.
        for (const Statement& earlier : source_.statements)
            if (earlier.kind == statement.kind && earlier.target == statement.target)
                return fail(first.at, "A second equation is written for " + target + ".");
        statement.expression = expression();
        if (!statement.expression) return false;
        if (peek().kind != Token::End) return fail(peek().at, "The equation has text after its expression.");
        // An ordinary equation for Y notes Y as assigned and adds the hidden names PRED.Y and
        // RESID.Y. A general equation notes its full "EQ.Y" name as hidden and assigned.
        if (statement.kind == StatementKind::Equation) {
            note_symbol(source_, target, QOR_MODSYM_ASSIGNED);
            note_symbol(source_, "PRED." + target, QOR_MODSYM_HIDDEN);
            note_symbol(source_, "RESID." + target, QOR_MODSYM_HIDDEN);
        } else {
            note_symbol(source_, target, QOR_MODSYM_HIDDEN | QOR_MODSYM_ASSIGNED);   // EQ.name
        }
        source_.statements.push_back(std::move(statement));
        return true;
    }
    if (first.text == "ESTIMATE") statement.kind = StatementKind::Estimate;
    else if (first.text == "TEST") statement.kind = StatementKind::Test;
    else if (first.text == "RESTRICT") statement.kind = StatementKind::Restrict;
    else if (first.text == "BOUNDS") statement.kind = StatementKind::Bounds;
    else return fail(first.at, "The statement " + first.text + " is not part of the model language.");
    if (!items(statement)) return false;
    source_.statements.push_back(std::move(statement));
    return true;
}

}  // namespace

// Each call makes a fresh Parser, so failed_ resets per statement. Statements, symbols and the
// first error accumulate in `source` across calls.
bool parse_statement(qor_model_source& source, const std::string& text, const std::vector<int>& lines,
                     const std::vector<int>& columns) {
    Parser parser(source, text, lines, columns);
    return parser.statement();
}

// A linear search by exact name. A known symbol gains the new flags by OR; otherwise the name is
// appended. Each name appears once, in order of first mention.
void note_symbol(qor_model_source& source, const std::string& name, int32_t flags) {
    for (Symbol& symbol : source.symbols)
        if (symbol.name == name) {
            symbol.flags |= flags;
            return;
        }
    source.symbols.push_back(Symbol{name, flags});
}

}  // namespace qor::model
