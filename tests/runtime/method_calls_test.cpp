// The host's method-call services: positional arguments read against a declaration, the
// answered number, and the return-code and message cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/method_calls.h"
#include "host/missing.h"

namespace {

// Builds an argument with all other fields zeroed. The text form points at the caller's
// characters, with its length taken by strlen.
qor_method_argument number(double value) {
    qor_method_argument a{};
    a.type = QOR_ARG_NUMBER;
    a.number = value;
    return a;
}
qor_method_argument text(const char* value) {
    qor_method_argument a{};
    a.type = QOR_ARG_TEXT;
    a.text = value;
    a.text_length = static_cast<int32_t>(std::strlen(value));
    return a;
}

}  // namespace

TEST(MethodCalls, ArgumentsAreReadOnlyWhenAllMatchTheirDeclaration) {
    struct argument_case {
        qor_method_argument second;
        int declared;
        int32_t code;
        int32_t integer;
    };
    // A number is cut toward zero, so 2147483647.5 still fits and becomes INT32_MAX, while 3e9 is
    // out of range. The missing value is accepted only when declared QOR_ARG_NUMBER_OR_MISSING,
    // and a number never matches a text declaration or a text a number one.
    const argument_case cases[] = {
        {number(2.9), QOR_ARG_NUMBER, 0, 2},
        {number(-2.9), QOR_ARG_NUMBER, 0, -2},                    // cut toward zero
        {number(qor::missing()), QOR_ARG_NUMBER, QOR_ARGS_RANGE, 0},
        {number(qor::missing()), QOR_ARG_NUMBER_OR_MISSING, 0, 0},
        {number(3e9), QOR_ARG_NUMBER, QOR_ARGS_RANGE, 0},           // no 32-bit integer
        {number(2147483647.5), QOR_ARG_NUMBER, 0, 2147483647},
        {text("1"), QOR_ARG_NUMBER, QOR_ARGS_TYPE, 0},
        {number(1), QOR_ARG_TEXT, QOR_ARGS_TYPE, 0},
    };
    for (const argument_case& c : cases) {
        const qor_method_argument arguments[2] = {text("name"), c.second};
        qor_method_cells cells{};
        qor_method_call call{nullptr, 0, arguments, 2, &cells};
        const char* first = nullptr;
        // The sentinels -7 and -1 show whether posargs wrote anything.
        int32_t first_length = -1, integer = -7, given = -1;
        double value = -7;
        const char* second_text = nullptr;
        int32_t second_length = 0;
        const qor_argument_request requests[2] = {
            {QOR_ARG_TEXT, &first, &first_length, nullptr, nullptr, nullptr},
            {c.declared, &second_text, &second_length, &integer, &value, nullptr},
        };
        // The minimum and the maximum argument count are both 2, and given receives the number of
        // arguments actually passed.
        EXPECT_EQ(posargs(&call, nullptr, 2, 2, &given, requests), c.code);
        // Any failure leaves every output untouched, including the first argument, which matched
        // its declaration.
        if (c.code != 0) {   // nothing written
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(given, -1);
            EXPECT_EQ(integer, -7);
            continue;
        }
        EXPECT_EQ(std::string(first, static_cast<size_t>(first_length)), "name");
        EXPECT_EQ(given, 2);
        EXPECT_EQ(integer, c.integer);
    }
}

TEST(MethodCalls, CountsOutsideTheDeclarationAndTheCells) {
    const qor_method_argument arguments[3] = {number(0), text(""), number(1)};
    qor_method_cells cells{};
    qor_method_call call{nullptr, 0, arguments, 3, &cells};
    const qor_argument_request requests[3] = {{QOR_ARG_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr},
                                              {QOR_ARG_TEXT, nullptr, nullptr, nullptr, nullptr, nullptr},
                                              {QOR_ARG_OBJECT, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Three arguments against a maximum of 2 are refused by count.
    EXPECT_EQ(posargs(&call, nullptr, 0, 2, nullptr, requests), QOR_ARGS_COUNT);
    EXPECT_EQ(posargs(&call, nullptr, 2, 3, nullptr, requests), QOR_ARGS_TYPE);   // a number is no object
    // With two arguments given, the third request, which declares an object, is not checked, so
    // the same declaration succeeds.
    call.argument_count = 2;
    int32_t given = 0;
    EXPECT_EQ(posargs(&call, nullptr, 2, 3, &given, requests), 0);
    EXPECT_EQ(given, 2);
    EXPECT_EQ(posargs(nullptr, nullptr, 0, 0, nullptr, nullptr), QOR_ARGS_NULL);

    EXPECT_EQ(posretd(&call, 2, 42, 0), 0);
    EXPECT_EQ(cells.answered, 1);
    EXPECT_EQ(cells.answer, 42);
    // This call is refused with 1 and leaves the earlier answer in place.
    EXPECT_EQ(posretd(&call, 1, 43, 0), 1);
    EXPECT_EQ(cells.answer, 42);
    EXPECT_EQ(pscpsnd(&call, 110), 0);
    EXPECT_EQ(cells.return_code, 110);
    const std::string long_text(QOR_METHOD_MESSAGE_MAX + 10, 'x');
    // A message longer than QOR_METHOD_MESSAGE_MAX is stored cut to that length.
    EXPECT_EQ(pscpscd(&call, long_text.data(), static_cast<int32_t>(long_text.size())), 0);
    EXPECT_EQ(cells.message_length, QOR_METHOD_MESSAGE_MAX);   // cut, not overrun
    // A null text clears the message, whatever the length passed with it.
    EXPECT_EQ(pscpscd(&call, nullptr, 5), 0);
    EXPECT_EQ(cells.message_length, 0);
    qor_method_call no_cells{};
    // A call with no cells refuses both the return code and the message with 1.
    EXPECT_EQ(pscpsnd(&no_cells, 1), 1);
    EXPECT_EQ(pscpscd(&no_cells, "a", 1), 1);
}
