// Deep expressions and deeply nested statements: up to the limits they compile and run on both
// tiers; past them the compile refuses them with a clear error instead of running out of
// stack in the parser, the analysis, the data-flow pass or the code generator.
#include <string>
#include <vector>

#include "runtime/compiler/parser.h"
#include "tests/compiler/compiler_fixture.h"

namespace {

using qor::cmp::kDeepestExpression;
using qor::cmp::kDeepestNesting;

// "first op x op x op ... x" with `terms` operands in all.
std::string chain(const std::string& first, const std::string& op, const std::string& x, int terms) {
    std::string s = first;
    s.reserve(static_cast<size_t>(terms) * (op.size() + x.size()));
    for (int k = 1; k < terms; ++k) s += op + x;
    return s;
}
std::string wrapped(const std::string& open, const std::string& inner, const std::string& close, int times) {
    std::string s;
    for (int k = 0; k < times; ++k) s += open;
    s += inner;
    for (int k = 0; k < times; ++k) s += close;
    return s;
}

bool refused_as_too_deep(Compiled& p) {
    for (const std::string& e : p.errors)
        if (e.find("nested too deeply") != std::string::npos) return true;
    return false;
}

TEST(ExpressionDepth, ChainsUpToTheLimitCompileAndRun) {
    const int n = kDeepestExpression - 1;   // operands of a chain
    const int m = kDeepestNesting - 1;      // levels of parentheses and signs
    Compiled p;
    // literals fold at compile time; a variable's sum is computed at run time
    ASSERT_TRUE(p.build({"one = 1;", "folded = " + chain("1", " + ", "1", n) + ";",
                         "summed = " + chain("one", " + ", "one", n) + ";",
                         "difference = " + chain("one", " - ", "one", n) + ";",
                         "text = " + chain("'a'", " || ", "'b'", 100) + ";",
                         "negated = " + wrapped("-(", "one", ")", m / 2) + ";",
                         "grouped = " + wrapped("(", "one + 1", ")", m - 1) + ";",
                         "absolute = " + wrapped("abs(", "-one", ")", m - 1) + ";",
                         chain("", "if one then ", "", m - 1) + "nested = 1;",
                         "flag = " + chain("one", " and ", "one", n) + ";"}))
        << (p.errors.empty() ? "" : p.errors[0]);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(*p.num("FOLDED"), n);
    EXPECT_EQ(*p.num("SUMMED"), n);
    EXPECT_EQ(*p.num("DIFFERENCE"), 1 - (n - 1));
    EXPECT_EQ(p.text("TEXT"), "a" + std::string(99, 'b'));
    EXPECT_EQ(*p.num("NEGATED"), m / 2 % 2 == 0 ? 1 : -1);
    EXPECT_EQ(*p.num("GROUPED"), 2);
    EXPECT_EQ(*p.num("ABSOLUTE"), 1);
    EXPECT_EQ(*p.num("NESTED"), 1);
    EXPECT_EQ(*p.num("FLAG"), 1);
}

TEST(ExpressionDepth, DeeperThanTheLimitIsRefusedWithTheStatementLine) {
    struct Case { const char* what; std::vector<std::string> statements; };
    const Case cases[] = {
        {"a sum of 120,000 terms", {"x = " + chain("1", "+", "y", 120000) + ";"}},
        {"30,000 nested parentheses", {"x = " + wrapped("(", "y", ")", 30000) + ";"}},
        {"30,000 signs", {"x = " + chain("", "- ", "", 30000) + "y;"}},
        {"30,000 NOTs", {"x = " + chain("", "not ", "", 30000) + "y;"}},
        {"a power tower of 30,000", {"x = " + chain("y", "**", "y", 30000) + ";"}},
        {"nested calls", {"x = " + wrapped("abs(", "y", ")", 30000) + ";"}},
        {"nested subscripts", {"x = " + wrapped("a[", "1", "]", 30000) + ";"}},
        {"a comparison of two long sums",
         {"x = " + chain("y", "+", "y", kDeepestExpression / 2) + " = " + chain("y", "+", "y", kDeepestExpression) +
          ";"}},
        {"a chain inside parentheses", {"x = (((" + chain("y", "*", "y", kDeepestExpression - 1) + ") - y) / y);"}},
        {"30,000 nested IF statements", {chain("", "if y then ", "", 30000) + "x = 1;"}},
        {"a method's sum of 30,000 terms", {"method m;", "r = " + chain("r", "+", "r", 30000) + ";", "endmethod;"}},
    };
    for (const Case& c : cases) {
        Compiled p;
        std::vector<std::string> statements = {"y = 1;"};
        statements.insert(statements.end(), c.statements.begin(), c.statements.end());
        EXPECT_EQ(p.push(statements), 1) << c.what;
        EXPECT_TRUE(refused_as_too_deep(p)) << c.what << ": " << (p.errors.empty() ? "no error" : p.errors[0]);
        ASSERT_FALSE(p.error_lines.empty()) << c.what;
        int refused_line = c.statements.size() == 1 ? 2 : 3;
        EXPECT_EQ(p.error_lines.back(), refused_line) << c.what;
    }
}

// Leading comment statements are taken one after the other: a text of 100,000 of them before
// its statement compiles (no stack for each), and an unended comment after many is placed exactly.
TEST(ExpressionDepth, AnyNumberOfLeadingCommentStatementsCompile) {
    const int comments = 100000;
    Compiled p;
    ASSERT_TRUE(p.build({chain("", "* a comment;", "", comments + 1) + " x = 2;"}))
        << (p.errors.empty() ? "" : p.errors[0]);
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(*p.num("X"), 2);

    Compiled unended;
    EXPECT_EQ(unended.push({chain("", "*c;", "", 1001) + " * open"}), 1);
    ASSERT_FALSE(unended.errors.empty());
    EXPECT_NE(unended.errors[0].find("not ended by ';'"), std::string::npos) << unended.errors[0];
    // the column of the unended comment: after 1,000 comments of 3 characters and a blank
    EXPECT_NE(unended.errors[0].find("3002"), std::string::npos) << unended.errors[0];
}

}  // namespace
