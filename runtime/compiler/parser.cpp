// Recursive-descent parser of the methods language: statements, expressions with their
// precedence, argument lists with omitted positions, PUT items, ARRAY and LENGTH lists.
#include "runtime/compiler/parser.h"

#include <algorithm>
#include <cmath>

namespace qor::cmp {

namespace {

// Each name's index is its block type: block_type_of returns 0 for INIT through 4 for TERM, and
// block_type_name maps the number back, so reordering the names changes the stored types.
const char* const kBlockNames[] = {"INIT", "INST_INIT", "MAIN", "INST_TERM", "TERM"};
// method_kind_of returns the index plus one, so INPUT is kind 1 and MITIGATION kind 8, which
// matches the numbers KIND= accepts; kind 0 is left for a method without a kind.
const char* const kKindWords[] = {"INPUT", "TRANS", "PRICE", "PROJECT", "POSTVAR", "POSTPRICE", "SCORE",
                                  "MITIGATION"};

// Thrown only inside this file; parse_statements turns it into a SyntaxError.
struct Fail {
    std::string message;
    // Position of the offending token in the statement text, counted from 1 as token positions
    // are; parse_statements copies it into the SyntaxError.
    int pos;
};

// Walks the token vector with the index i_, building statements and expressions in the store; each
// rule consumes what it recognises and leaves i_ on the first token it did not take. Errors leave
// by throwing Fail. The unchecked cur() relies on the vector ending in a Tok::End token that no
// rule steps past.
class Parser {
public:
    // Holds references only, so the token vector and the node store must outlive the parser; line_
    // is stamped on every statement it makes.
    Parser(std::vector<Token>& toks, int line, NodeStore& store) : t_(toks), line_(line), store_(store) {}

    bool at_end() const { return t_[i_].kind == Tok::End; }

    // The position is taken before the labels are skipped, so when parse_statements slices each
    // statement's source from its pos, the labels stay with the statement they mark; "A: B: x =
    // 1;" gives labels A and B on one assignment.
    Stmt* statement() {
        Stmt* s = store_.stmt();
        s->line = line_;
        s->pos = cur().pos;
        // labels: name ':' (a point-joined name is never a label)
        while (cur().kind == Tok::Name && peek_op(1, ":") && cur().text.find('.') == std::string::npos) {
            // Labels are kept upper-cased; the name and its ':' are skipped together.
            s->labels.push_back(upper(cur().text));
            i_ += 2;
        }
        body(s);
        return s;
    }

private:
    std::vector<Token>& t_;
    // Index of the current token.
    size_t i_ = 0;
    int line_;
    NodeStore& store_;
    int nesting_ = 0;   // open recursive calls of the expression and nested-statement rules

    // Counts one level of recursion for as long as it lives; refuses to go deeper than the limit
    // (parentheses, signs and nested statements recurse without making a deeper node).
    struct Nest {
        Parser& p;
        // The count is taken back before too_deep throws, because a destructor does not run for an
        // object whose constructor threw, and nesting_ would otherwise stay one too high.
        explicit Nest(Parser& parser, const char* what = "Expression") : p(parser) {
            if (++p.nesting_ > kDeepestNesting) {
                --p.nesting_;
                p.too_deep(what);
            }
        }
        // Also runs while a Fail unwinds, so each level is given back however the rule ends.
        ~Nest() { --p.nesting_; }
        // Copies are refused because two destructors for one level would decrement the count
        // twice.
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };
    [[noreturn]] void too_deep(const char* what) const {
        fail(std::string(what) + " is nested too deeply (more than " + std::to_string(kDeepestNesting) + " levels)");
    }
    // A finished node: its height from its operands, refused past the limit.
    Expr* grown(Expr* e) const {
        // The height is one more than the tallest operand, and a node without operands has height
        // 1: in a + b*c, b*c has height 2 and the sum has height 3.
        int below = 0;
        for (const Expr* a : e->args) below = std::max(below, a->height);
        e->height = below + 1;
        // Thrown at the node's own position rather than at the current token, which may already
        // lie past the expression.
        if (e->height > kDeepestExpression)
            throw Fail{"Expression is nested too deeply (more than " + std::to_string(kDeepestExpression) +
                           " operators deep)",
                       e->pos};
        return e;
    }

    const Token& cur() const { return t_[i_]; }
    // Clamps to the last token, so lookahead past the end reads the End token instead of running
    // off the vector.
    const Token& at(size_t k) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
    bool is_op(const char* op) const { return cur().kind == Tok::Op && cur().text == op; }
    bool peek_op(size_t k, const char* op) const { return at(k).kind == Tok::Op && at(k).text == op; }
    // Keywords are matched by same_word against a Name token; an Op token never matches a keyword.
    bool is_word(const char* kw) const { return cur().kind == Tok::Name && same_word(cur().text, kw); }
    // Every error thrown through here points at the token the parser stopped on.
    [[noreturn]] void fail(const std::string& msg) const { throw Fail{msg, cur().pos}; }
    // Consumes the token only when it matches; otherwise i_ stays put for the error position.
    void expect_op(const char* op) {
        if (!is_op(op)) fail(std::string("Expected '") + op + "'");
        ++i_;
    }
    void expect_semi() {
        if (cur().kind != Tok::Semi) fail("Expected ';' to end the statement");
        ++i_;
    }
    // Returns the text exactly as written; callers upper-case it where the name is stored.
    std::string name(const char* what) {
        if (cur().kind != Tok::Name) fail(std::string("Expected ") + what);
        return t_[i_++].text;
    }
    std::string simple_name(const char* what) {
        std::string n = name(what);
        // Steps back onto the name before failing, so the error points at "a.b" itself and not at
        // the token after it.
        if (n.find('.') != std::string::npos) { --i_; fail(std::string("Expected ") + what + " without a point"); }
        return n;
    }
    int integer(const char* what) {
        // Only whole, non-negative numbers up to 1e9 pass, so the cast to int cannot overflow; 2.5
        // is refused here, and callers then enforce their own narrower ranges.
        if (cur().kind != Tok::Number || cur().number != std::floor(cur().number) || cur().number < 0 ||
            cur().number > 1e9)
            fail(std::string("Expected ") + what);
        return static_cast<int>(t_[i_++].number);
    }

    void body(Stmt* s) {
        // A lone ';' is a null statement.
        if (cur().kind == Tok::Semi) { ++i_; s->kind = StmtKind::Null; return; }
        if (cur().kind != Tok::Name) fail("A statement starts with a name or a keyword");
        // a name followed by '=' or '[' is always an assignment, whatever the name
        if (peek_op(1, "=") || peek_op(1, "[")) { assignment(s); return; }
        // Without this exclusion, "IF (a > b) THEN ..." or "DO (..." would be read as an
        // assignment to an element named IF or DO. Any other name written as "name(" starts an
        // element assignment such as "a(i) = 0;".
        if (peek_op(1, "(") && !is_word("DO") && !is_word("WHEN") && !is_word("SELECT") && !is_word("IF") &&
            !is_word("CALL") && !is_word("RETURN")) {
            // a(i) = ... : array element with parentheses
            assignment(s);
            return;
        }
        if (is_word("IF")) return if_stmt(s);
        // ELSE is parsed as a statement of its own; nothing here checks that an IF comes before
        // it.
        if (is_word("ELSE")) {
            ++i_;
            s->kind = StmtKind::Else;
            s->then_stmt = nested();
            return;
        }
        if (is_word("DO")) return do_stmt(s);
        if (is_word("END")) { ++i_; s->kind = StmtKind::End; expect_semi(); return; }
        if (is_word("SELECT")) {
            ++i_;
            s->kind = StmtKind::Select;
            // The selector is optional, so "SELECT;" and "SELECT (x);" are both accepted.
            if (is_op("(")) { ++i_; s->value = expr(); expect_op(")"); }
            expect_semi();
            return;
        }
        if (is_word("WHEN")) {
            ++i_;
            s->kind = StmtKind::When;
            expect_op("(");
            // Each WHEN statement carries one clause with one or more values; the clauses are not
            // gathered under their SELECT here.
            WhenClause w;
            w.values.push_back(expr());
            while (is_op(",")) { ++i_; w.values.push_back(expr()); }
            expect_op(")");
            w.action = nested();
            s->whens.push_back(w);
            return;
        }
        if (is_word("OTHERWISE")) {
            ++i_;
            s->kind = StmtKind::Otherwise;
            s->then_stmt = nested();
            return;
        }
        if (is_word("GOTO") || (is_word("GO") && at(1).kind == Tok::Name && same_word(at(1).text, "TO"))) {
            // GO TO is two Name tokens, GOTO is one, so one or two tokens are skipped.
            i_ += is_word("GO") ? 2 : 1;
            s->kind = StmtKind::Goto;
            s->name = upper(simple_name("a label after GOTO"));
            expect_semi();
            return;
        }
        if (is_word("RETURN")) {
            ++i_;
            s->kind = StmtKind::Return;
            if (cur().kind != Tok::Semi) fail("RETURN takes no value here");
            expect_semi();
            return;
        }
        if (is_word("LEAVE")) { ++i_; s->kind = StmtKind::Leave; expect_semi(); return; }
        if (is_word("CONTINUE")) { ++i_; s->kind = StmtKind::Continue; expect_semi(); return; }
        if (is_word("CALL")) {
            ++i_;
            s->kind = StmtKind::Call;
            Expr* c = store_.expr();
            c->kind = ExprKind::Call;
            // The call node takes the position of the routine's name.
            c->pos = cur().pos;
            c->text = upper(simple_name("a routine name after CALL"));
            // Without parentheses the call has no arguments; args consumes everything up to and
            // including ')'.
            if (is_op("(")) { ++i_; args(c); }
            s->call = c;
            expect_semi();
            return;
        }
        if (is_word("PUT")) return put_stmt(s);
        if (is_word("METHOD")) return method_stmt(s);
        if (is_word("ENDMETHOD")) { ++i_; s->kind = StmtKind::EndMethod; expect_semi(); return; }
        if (is_word("BLOCK")) {
            ++i_;
            s->kind = StmtKind::Block;
            // The position is saved before the name is consumed, so the unknown-name error points
            // at the name.
            int p = cur().pos;
            s->name = upper(simple_name("a block name (INIT, INST_INIT, MAIN, INST_TERM or TERM)"));
            s->block_type = block_type_of(s->name);
            if (s->block_type < 0) throw Fail{"Unknown block name " + s->name +
                                              " (use INIT, INST_INIT, MAIN, INST_TERM or TERM)", p};
            expect_semi();
            return;
        }
        if (is_word("ENDBLOCK")) { ++i_; s->kind = StmtKind::EndBlock; expect_semi(); return; }
        if (is_word("RUNMETHOD")) {
            ++i_;
            s->kind = StmtKind::RunMethod;
            s->name = upper(simple_name("a method name after RUNMETHOD"));
            // The block name is optional: any Name token after the method name is taken as one and
            // must be a known block.
            if (cur().kind == Tok::Name) {
                int p = cur().pos;
                std::string b = upper(simple_name("a block name"));
                s->block_type = block_type_of(b);
                if (s->block_type < 0) throw Fail{"Unknown block name " + b, p};
            }
            expect_semi();
            return;
        }
        if (is_word("ARRAY")) return array_stmt(s);
        if (is_word("LENGTH")) return length_stmt(s);
        fail("Unknown statement " + upper(cur().text) + " (an assignment needs '=')");
    }

    // The statement after THEN, ELSE, WHEN or OTHERWISE. It counts one Nest level, so chains such
    // as IF ... THEN IF ... THEN stop at the same limit as expressions.
    Stmt* nested() {
        Nest nest(*this, "Statement");
        Stmt* n = store_.stmt();
        n->line = line_;
        n->pos = cur().pos;
        // A text that ends right after THEN or ELSE gives a null action without consuming the End
        // token.
        if (cur().kind == Tok::End) { n->kind = StmtKind::Null; return n; }   // 'else;' style
        body(n);
        // Declarations, method and block markers, and the parts of IF, SELECT and DO structures
        // are refused as actions, at the nested statement's position.
        if (n->kind == StmtKind::Method || n->kind == StmtKind::EndMethod || n->kind == StmtKind::Block ||
            n->kind == StmtKind::EndBlock || n->kind == StmtKind::Array || n->kind == StmtKind::Length ||
            n->kind == StmtKind::Else || n->kind == StmtKind::When || n->kind == StmtKind::Otherwise ||
            n->kind == StmtKind::End)
            throw Fail{"This statement cannot follow THEN, ELSE, WHEN or OTHERWISE", n->pos};
        return n;
    }

    void assignment(Stmt* s) {
        s->kind = StmtKind::Assign;
        s->target = reference();
        expect_op("=");
        s->value = expr();
        expect_semi();
    }

    // Subscripts may be written in brackets or parentheses, but the closing token must match the
    // opening one, so "a[1)" fails at ')'.
    Expr* reference() {
        Expr* e = store_.expr();
        e->kind = ExprKind::Name;
        e->pos = cur().pos;
        e->text = upper(name("a variable name"));
        if (is_op("[") || is_op("(")) {
            const char* close = is_op("[") ? "]" : ")";
            ++i_;
            e->args.push_back(expr());
            while (is_op(",")) { ++i_; e->args.push_back(expr()); }
            expect_op(close);
        }
        return e;
    }

    // A following ELSE is not consumed here; it arrives as the next statement.
    void if_stmt(Stmt* s) {
        ++i_;
        s->kind = StmtKind::If;
        s->value = expr();
        if (!is_word("THEN")) fail("Expected THEN");
        ++i_;
        s->then_stmt = nested();
    }

    void do_stmt(Stmt* s) {
        ++i_;
        // "DO;" opens a plain group with no loop.
        if (cur().kind == Tok::Semi) { ++i_; s->kind = StmtKind::Do; return; }
        if (is_word("WHILE") || is_word("UNTIL")) {
            // The condition needs its parentheses: "DO WHILE (x < 3);".
            s->kind = is_word("WHILE") ? StmtKind::DoWhile : StmtKind::DoUntil;
            ++i_;
            expect_op("(");
            s->value = expr();
            expect_op(")");
            expect_semi();
            return;
        }
        s->kind = StmtKind::DoIter;
        s->target = store_.expr();
        s->target->kind = ExprKind::Name;
        s->target->pos = cur().pos;
        s->target->text = upper(simple_name("a loop variable, WHILE, UNTIL or ';' after DO"));
        expect_op("=");
        // items: value or from TO to [BY by], separated by commas; then WHILE (c) or UNTIL (c)
        for (;;) {
            DoItem item;
            item.from = expr();
            if (is_word("TO")) {
                ++i_;
                item.to = expr();
                if (is_word("BY")) { ++i_; item.by = expr(); }
            }
            s->do_items.push_back(item);
            if (!is_op(",")) break;
            ++i_;
        }
        // The '(' is checked but left in place, and expr's primary rule takes the parenthesised
        // condition together with its ')'.
        if (is_word("WHILE") || is_word("UNTIL")) {
            s->do_cond_kind = is_word("WHILE") ? 'W' : 'U';
            ++i_;
            if (!is_op("(")) fail("Expected '(' after WHILE or UNTIL");
            s->do_cond = expr();
        }
        // Exactly one item with TO and no condition moves into from, to and by, and the item list
        // is cleared: "DO i = 1 TO 10 BY 2;" keeps 1, 10 and 2 there, while "DO i = 1, 3;" and "DO
        // i = 1 TO 5 WHILE (x);" keep their items.
        if (s->do_items.size() == 1 && s->do_items[0].to && !s->do_cond) {   // the plain form
            s->from = s->do_items[0].from;
            s->to = s->do_items[0].to;
            s->by = s->do_items[0].by;
            s->do_items.clear();
        }
        expect_semi();
    }

    // Item kinds are 0 for a quoted text, 1 for a variable, 2 for "name=" and 3 for '/'. The loop
    // stops only at ';', so an End token or any other token reaches the failure branch.
    void put_stmt(Stmt* s) {
        ++i_;
        s->kind = StmtKind::Put;
        while (cur().kind != Tok::Semi) {
            PutItem it;
            if (cur().kind == Tok::String) {
                it.kind = 0;
                it.text = t_[i_++].text;
            } else if (is_op("/")) {
                it.kind = 3;
                ++i_;
            } else if (cur().kind == Tok::Name) {
                // The text is the name as written, taken before reference consumes it and stores
                // an upper-cased copy along with any subscripts.
                it.text = cur().text;
                it.value = reference();
                it.kind = 1;
                if (is_op("=")) { it.kind = 2; ++i_; }
            } else {
                fail("PUT takes quoted texts, variables, 'name=' and '/'");
            }
            s->items.push_back(std::move(it));
        }
        expect_semi();
    }

    void method_stmt(Stmt* s) {
        ++i_;
        s->kind = StmtKind::Method;
        s->name = upper(simple_name("a method name after METHOD"));
        // block_type is reused to hold the method kind, from 0 for no kind to 1 through 8.
        s->block_type = 0;   // kind option 0 = none ('N')
        if (is_word("KIND")) {
            ++i_;
            expect_op("=");
            int p = cur().pos;
            if (cur().kind == Tok::Number) {
                int k = integer("a kind number 1 to 8");
                if (k < 1 || k > 8) throw Fail{"Method kind number must be 1 to 8", p};
                s->block_type = k;
            } else {
                std::string w = name("a method kind");
                s->block_type = method_kind_of(w);
                // A word that names no kind maps to 0, the same value as no kind, and is refused.
                if (s->block_type == 0)
                    throw Fail{"Unknown method kind " + upper(w) +
                               " (use INPUT, TRANS, PRICE, PROJECT, POSTVAR, POSTPRICE, SCORE or MITIGATION)", p};
            }
        }
        // The optional description is kept as the first PUT item.
        if (cur().kind == Tok::String) {
            PutItem d;
            d.text = t_[i_++].text;
            s->items.push_back(d);   // the description
        }
        expect_semi();
    }

    void array_stmt(Stmt* s) {
        ++i_;
        s->kind = StmtKind::Array;
        ArrayDecl& a = s->array;
        a.name = upper(simple_name("an array name"));
        if (!is_op("[") && !is_op("(")) fail("Expected '[' and the array's dimensions");
        const char* close = is_op("[") ? "]" : ")";
        ++i_;
        for (;;) {
            // '*' is stored as the dimension 0.
            if (is_op("*")) { ++i_; a.dims.push_back(0); }
            else {
                int p = cur().pos;
                int d = integer("a dimension (a whole number or '*')");
                if (d < 1 || d > 65535) throw Fail{"Array dimension must be 1 to 65535", p};
                a.dims.push_back(d);
            }
            if (is_op(",")) { ++i_; continue; }
            break;
        }
        expect_op(close);
        if (is_op("$")) {
            ++i_;
            a.character = true;
            // The length after '$' is optional; without it, a.length keeps its default.
            if (cur().kind == Tok::Number) {
                int p = cur().pos;
                a.length = integer("a length");
                if (a.length < 1 || a.length > 32767) throw Fail{"Character length must be 1 to 32767", p};
            }
        }
        while (cur().kind == Tok::Name) a.elements.push_back(upper(simple_name("an element name")));
        // Each pass reads a constant, skips one comma if there is one, and stops at ')', so "(1 2
        // 3)" and "(1, 2, 3)" give the same three values.
        if (is_op("(")) {
            ++i_;
            for (;;) {
                a.initial.push_back(constant());
                if (is_op(",")) ++i_;
                if (is_op(")")) break;
            }
            ++i_;
        }
        expect_semi();
    }

    // A leading '-' is allowed only before a number or a missing literal; a negated missing
    // literal keeps its value, and "-'x'" is refused.
    Expr* constant() {
        Expr* e = store_.expr();
        e->pos = cur().pos;
        bool neg = false;
        if (is_op("-")) { neg = true; ++i_; }
        if (cur().kind == Tok::Number || cur().kind == Tok::Missing) {
            e->kind = ExprKind::Number;
            e->is_missing_literal = cur().kind == Tok::Missing;
            e->num = neg && !e->is_missing_literal ? -cur().number : cur().number;
        } else if (cur().kind == Tok::String && !neg) {
            e->kind = ExprKind::String;
            e->text = cur().text;
        } else {
            fail("Initial values are numbers, missing values or quoted texts");
        }
        ++i_;
        return e;
    }

    // Takes pairs of a name, an optional '$' and a length until the next token is not a name:
    // "LENGTH a 8 b $ 20;" gives a numeric item of 8 and a character item of 20.
    void length_stmt(Stmt* s) {
        ++i_;
        s->kind = StmtKind::Length;
        while (cur().kind == Tok::Name) {
            LengthItem it;
            it.name = upper(simple_name("a variable name"));
            if (is_op("$")) { ++i_; it.character = true; }
            int p = cur().pos;
            it.length = integer("a length");
            if (it.character ? (it.length < 1 || it.length > 32767) : (it.length < 3 || it.length > 8))
                throw Fail{it.character ? "Character length must be 1 to 32767" : "Numeric length must be 3 to 8", p};
            s->lengths.push_back(it);
        }
        if (s->lengths.empty()) fail("LENGTH needs a variable name and a length");
        expect_semi();
    }

    // ---- expressions, lowest precedence first ----
    Expr* binary(BinOp op, Expr* l, Expr* r, int pos) {
        Expr* e = store_.expr();
        e->kind = ExprKind::Binary;
        e->bop = op;
        e->pos = pos;
        e->args = {l, r};
        return grown(e);
    }

    // Entry point of the precedence ladder: OR, then AND, NOT, one comparison or IN, ||, + and -,
    // * and /, a sign, **, and finally the operands. Each call counts one nesting level.
    Expr* expr() {
        Nest nest(*this);
        return or_expr();
    }

    // Operators at this level and the binary levels below it associate to the left: a | b | c
    // builds (a | b) | c.
    Expr* or_expr() {
        Expr* l = and_expr();
        while (is_op("|") || is_word("OR")) {
            int p = cur().pos;
            ++i_;
            l = binary(BinOp::Or, l, and_expr(), p);
        }
        return l;
    }
    Expr* and_expr() {
        Expr* l = not_expr();
        while (is_op("&") || is_word("AND")) {
            int p = cur().pos;
            ++i_;
            l = binary(BinOp::And, l, not_expr(), p);
        }
        return l;
    }
    Expr* not_expr() {
        if (is_op("^") || is_word("NOT")) {
            Expr* e = store_.expr();
            e->kind = ExprKind::Unary;
            // NOT and ^ make the same '^' node; a prefix NOT recurses into itself, one Nest level
            // for each.
            e->uop = '^';
            e->pos = cur().pos;
            ++i_;
            Nest nest(*this);
            e->args.push_back(not_expr());
            return grown(e);
        }
        return compare();
    }
    // Each entry matches either its symbol or its word, compared against the whole token, so EQ
    // and '=' give the same operator.
    bool comparison_op(BinOp& op) const {
        static const struct { const char* sym; const char* word; BinOp op; } ops[] = {
            {"=", "EQ", BinOp::Eq}, {"^=", "NE", BinOp::Ne}, {"<", "LT", BinOp::Lt},
            {"<=", "LE", BinOp::Le}, {">", "GT", BinOp::Gt}, {">=", "GE", BinOp::Ge}};
        for (auto& o : ops)
            if (is_op(o.sym) || is_word(o.word)) { op = o.op; return true; }
        return false;
    }
    // Accepts at most one comparison or one IN test; the IN list holds constants only, each parsed
    // by constant().
    Expr* compare() {
        Expr* l = concat();
        BinOp op;
        if (is_word("IN")) {
            Expr* e = store_.expr();
            e->kind = ExprKind::In;
            e->pos = cur().pos;
            ++i_;
            expect_op("(");
            e->args.push_back(l);
            for (;;) {
                e->args.push_back(constant());
                if (is_op(",")) { ++i_; continue; }
                break;
            }
            expect_op(")");
            return grown(e);
        }
        if (comparison_op(op)) {
            int p = cur().pos;
            ++i_;
            l = binary(op, l, concat(), p);
            BinOp again;
            // "a < b < c" and "a = b IN (1)" are refused rather than silently grouped.
            if (comparison_op(again) || is_word("IN")) fail("Comparisons do not chain; join them with AND");
        }
        return l;
    }
    Expr* concat() {
        Expr* l = additive();
        while (is_op("||")) {
            int p = cur().pos;
            ++i_;
            l = binary(BinOp::Concat, l, additive(), p);
        }
        return l;
    }
    Expr* additive() {
        Expr* l = multiplicative();
        while (is_op("+") || is_op("-")) {
            BinOp op = is_op("+") ? BinOp::Add : BinOp::Sub;
            int p = cur().pos;
            ++i_;
            l = binary(op, l, multiplicative(), p);
        }
        return l;
    }
    Expr* multiplicative() {
        Expr* l = unary();
        while (is_op("*") || is_op("/")) {
            BinOp op = is_op("*") ? BinOp::Mul : BinOp::Div;
            int p = cur().pos;
            ++i_;
            l = binary(op, l, unary(), p);
        }
        return l;
    }
    // The sign sits above **, so -a**2 parses as -(a**2); uop keeps the sign character itself.
    Expr* unary() {
        if (is_op("-") || is_op("+")) {
            Expr* e = store_.expr();
            e->kind = ExprKind::Unary;
            e->uop = cur().text[0];
            e->pos = cur().pos;
            ++i_;
            Nest nest(*this);
            e->args.push_back(unary());
            return grown(e);
        }
        return power();
    }
    Expr* power() {
        Expr* base = primary();
        if (is_op("**")) {
            int p = cur().pos;
            ++i_;
            Nest nest(*this);
            // The exponent goes back through unary, which reaches power again, so a**b**c is
            // a**(b**c) and a**-b is accepted.
            return binary(BinOp::Pow, base, unary(), p);   // right-associative, signed exponent
        }
        return base;
    }
    // Literal nodes return without grown; names and calls go through it. A parenthesised
    // expression returns its inner node, so parentheses add no height.
    Expr* primary() {
        Expr* e = store_.expr();
        e->pos = cur().pos;
        switch (cur().kind) {
            case Tok::Number:
            case Tok::Missing:
                e->kind = ExprKind::Number;
                e->is_missing_literal = cur().kind == Tok::Missing;
                e->num = t_[i_++].number;
                return e;
            case Tok::String:
                e->kind = ExprKind::String;
                e->text = t_[i_++].text;
                return e;
            case Tok::Name: {
                std::string n = t_[i_++].text;
                // In an expression, "name(" is always a call, while on the left of '=' reference
                // reads the same form as an element; only brackets make an element here.
                if (is_op("(")) {
                    ++i_;
                    e->kind = ExprKind::Call;
                    e->text = upper(n);
                    args(e);
                    return grown(e);
                }
                e->kind = ExprKind::Name;
                e->text = upper(n);
                if (is_op("[")) {
                    ++i_;
                    e->args.push_back(expr());
                    while (is_op(",")) { ++i_; e->args.push_back(expr()); }
                    expect_op("]");
                }
                return grown(e);
            }
            case Tok::Op:
                if (is_op("(")) {
                    ++i_;
                    Expr* inner = expr();
                    expect_op(")");
                    return inner;
                }
                break;
            default:
                break;
        }
        // "Expression is incomplete" is chosen when the text or the statement ended where an
        // operand was due.
        fail(cur().kind == Tok::Semi || cur().kind == Tok::End ? "Expression is incomplete" : "Expected an operand");
    }

    // argument list after '(' up to and including ')'; empty positions become omitted nodes
    void args(Expr* call) {
        // "f()" gets no arguments at all, not a single omitted one.
        if (is_op(")")) { ++i_; return; }
        for (;;) {
            // "f(, x)" gives an omitted node and then x; "f(x,)" gives x and then an omitted node.
            if (is_op(",") || is_op(")")) {
                Expr* o = store_.expr();
                o->kind = ExprKind::Omitted;
                o->pos = cur().pos;
                call->args.push_back(o);
            } else {
                call->args.push_back(expr());
            }
            if (is_op(",")) { ++i_; continue; }
            expect_op(")");
            return;
        }
    }
};

}  // namespace

// A keyword is matched with same_word; a word missing from this list is not reported even though
// body dispatches on it.
bool is_statement_keyword(std::string_view word) {
    // every word Parser::body dispatches on
    static const char* const kWords[] = {"IF", "ELSE", "DO", "END", "SELECT", "WHEN", "OTHERWISE", "GOTO", "GO",
                                         "RETURN", "LEAVE", "CONTINUE", "CALL", "PUT", "METHOD", "ENDMETHOD",
                                         "BLOCK", "ENDBLOCK", "RUNMETHOD", "ARRAY", "LENGTH"};
    for (const char* w : kWords)
        if (same_word(word, w)) return true;
    return false;
}

// Returns 0 to 4 for a known block name and -1 otherwise; callers treat a negative value as an
// unknown name.
int block_type_of(std::string_view name) {
    for (int i = 0; i < 5; ++i)
        if (same_word(name, kBlockNames[i])) return i;
    return -1;
}

// Any number out of range gives "?" rather than an index past the table.
const char* block_type_name(int type) { return type >= 0 && type < 5 ? kBlockNames[type] : "?"; }

// Returns 1 to 8, or 0 for a word that names no kind.
int method_kind_of(std::string_view word) {
    for (int i = 0; i < 8; ++i)
        if (same_word(word, kKindWords[i])) return i + 1;
    return 0;
}

// Appends the parsed statements to out, which may already hold others. On failure it returns false
// with err set, and its position counted from 1 in this text.
bool parse_statements(std::string_view text, int line, NodeStore& store, std::vector<Stmt*>& out,
                      SyntaxError& err) {
    std::vector<Token> toks;
    // Leading statements that start with '*' are comments up to their ';'. They are taken one
    // after the other in a loop, so that a text of any number of comments needs no deeper stack;
    // each keeps only its own text, so that their storage grows with the text, not its square.
    size_t consumed = 0;   // offset in the text of what the comments took
    for (;;) {
        std::string_view rest = text.substr(consumed);
        size_t first = rest.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) {
            if (consumed > 0) return true;
            break;   // an empty text is refused below, as before
        }
        // A '*' followed by a second '*' is not taken as a comment; the text is handed to the
        // tokenizer.
        if (rest[first] != '*' || (first + 1 < rest.size() && rest[first + 1] == '*')) break;
        size_t semi = rest.find(';', first);
        if (semi == std::string_view::npos) {
            // The position is that of the '*', counted from 1 from the start of the whole text.
            err = {"Comment statement is not ended by ';'", static_cast<int>(consumed + first) + 1};
            return false;
        }
        Stmt* s = store.stmt();
        s->line = line;
        s->kind = StmtKind::Null;
        s->source = std::string(rest.substr(first, semi + 1 - first));
        s->text = s->source;
        out.push_back(s);
        consumed += semi + 1;
    }
    if (consumed > 0) {
        // The statements after the comments: their positions count from the start of the text.
        std::vector<Stmt*> more;
        // The rest begins with something other than a comment, so this call goes no further than
        // one level; a rest of only blanks has already returned true above.
        if (!parse_statements(text.substr(consumed), line, store, more, err)) {
            // Shifts the error from the rest's own positions back to positions in the whole text.
            err.pos += static_cast<int>(consumed);
            return false;
        }
        out.insert(out.end(), more.begin(), more.end());
        return true;
    }
    // The tokenizer reports its own error message and position.
    if (!tokenize(text, toks, err.message, err.pos)) return false;
    Parser p(toks, line, store);
    try {
        // Only the End token is left, so the text held no tokens.
        if (p.at_end()) {
            err = {"Statement is empty (end it with ';')", 1};
            return false;
        }
        // Only the statements added by this call are sliced below, not earlier entries of out.
        size_t first_new = out.size();
        while (!p.at_end()) {
            Stmt* s = p.statement();
            s->text = std::string(text);
            out.push_back(s);
        }
        // each statement's own text: from its first token up to the next statement's
        for (size_t k = first_new; k < out.size(); ++k) {
            // Positions count from 1, hence the minus one. Each slice runs from a statement's
            // first token, its labels included, to the next statement's first token, so the blanks
            // between them stay with the earlier one: "x=1; y=2;" gives "x=1; " and "y=2;".
            size_t from = static_cast<size_t>(out[k]->pos - 1);
            size_t to = k + 1 < out.size() ? static_cast<size_t>(out[k + 1]->pos - 1) : text.size();
            out[k]->source = std::string(text.substr(from, to - from));
        }
    } catch (const Fail& f) {
        err = {f.message, f.pos};
        return false;
    }
    return true;
}

}  // namespace qor::cmp
