/*
 * Checks the evaluator behind number fields that accept formulas. An expression is evaluated
 * against the field's current value and a table of variables, and gives a number or nullopt. A
 * large table covers the grammar; the other tests cover name lookup, the shared EXPR_VARS table,
 * the 32-bit variant and the nesting limit. The last one also runs the tokenizer and the parser by
 * hand, because only the parser tells whether depth was the cause of a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "editor/expr/expr.h"

namespace rw {
namespace {

// A want of nullopt means that the text must be rejected.
struct Case {
    const char* text;
    std::optional<double> want;
};

TEST(Expression, TableWithCurrentValueTen) {
    const double kE = 2.718281828459045, kPi = 3.141592653589793;
    // The current value is 10, so "+= 2*3" is 10 + 6 = 16. Powers group from the right, "2^3^2" =
    // 2^9 = 512, and bind tighter than a sign, "-2^2" = -4. The remainder takes the sign of the
    // left side, angles are in degrees, halves round away from zero, and clamp takes its bounds in
    // either order. Results that are not finite are rejected.
    const Case cases[] = {
        {"", std::nullopt}, {"   ", std::nullopt}, {"+=", std::nullopt}, {"*=", std::nullopt},
        {"5", 5}, {"-5", -5}, {" \t7 ", 7}, {"\u00a05\u3000", 5},
        {"+=5", 15}, {"-=5", 5}, {"*=2", 20}, {"/=4", 2.5}, {"/=0", std::nullopt}, {"+= 2*3", 16},
        {"v*2", 20}, {"VALUE*2", 20}, {"value+1", 11},
        {"2+3*4", 14}, {"(2+3)*4", 20}, {"10-4-3", 3}, {"2^3^2", 512}, {"-2^2", -4}, {"2^-1", 0.5},
        {"--5", 5}, {"+5", 5}, {"7%3", 1}, {"-7%3", -1}, {"8/2/2", 2},
        {"1/0", std::nullopt}, {"1/-0", std::nullopt}, {"1%0", std::nullopt}, {"sqrt(-1)", std::nullopt},
        {"1e3", 1000}, {"2e-3", 0.002}, {".5", 0.5}, {"5.", 5}, {"1e400", std::nullopt},
        {"1E3", std::nullopt}, {"2e", std::nullopt}, {"2e+3", std::nullopt}, {"1.2.3", std::nullopt},
        {"1,5", std::nullopt}, {"2x", std::nullopt}, {".", std::nullopt}, {"2 $ 3", std::nullopt},
        {"2*e", 2 * kE}, {"pi", kPi}, {"PI", kPi}, {"Pi", std::nullopt}, {"E", std::nullopt},
        {"sin(30)", 0.5}, {"cos(60)", 0.5}, {"atan2(1,1)", 45}, {"asin(1)", 90},
        {"round(2.5)", 3}, {"round(-2.5)", -3}, {"floor(-1.5)", -2}, {"ceil(1.2)", 2}, {"abs(-3)", 3},
        {"min()", std::nullopt}, {"max(3)", 3}, {"min(4,2,3)", 2}, {"max(1,v)", 10},
        {"lerp(0,10,0.25)", 2.5}, {"clamp(5,10,0)", 5}, {"clamp(15,10,0)", 10}, {"clamp(-1,0,90)", 0},
        {"SIN(30)", std::nullopt}, {"sin(30,1)", std::nullopt}, {"lerp(1,2)", std::nullopt},
        {"nosuch(1)", std::nullopt}, {"nosuch", std::nullopt},
        {"(1+2", std::nullopt}, {"1+", std::nullopt}, {"1 2", std::nullopt}, {")", std::nullopt},
        {"max(1,", std::nullopt}, {"max(1 2)", std::nullopt}, {"2*-3", -6},
    };
    const ExprVariables none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = evaluate_expression(c.text, 10, none);
        // Fatal, so the values below are read only when both exist.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (c.want) {
            // The tolerance is 1e-12 up to a size of 1 and grows with the value above it: 1e-9 for
            // 1000. Trigonometry in degrees does not hit 0.5 exactly.
            EXPECT_NEAR(*got, *c.want, 1e-12 * std::max(1.0, std::fabs(*c.want)));
        }
    }
}

TEST(Expression, VariablesMatchExactlyOrByTheirLowerCaseForm) {
    ExprVariables vars{{"boneLength", 80}, {"worldx", 3}, {"größe", 2}};
    EXPECT_EQ(evaluate_expression("boneLength/2", 0, vars), 40);
    EXPECT_EQ(evaluate_expression("BONELENGTH", 0, vars), std::nullopt);  // "bonelength" is not stored
    EXPECT_EQ(evaluate_expression("WorldX", 0, vars), 3);
    // The lower-case form is "grösse" with a double s, which is not the stored "größe".
    EXPECT_EQ(evaluate_expression("GRÖSSE", 0, vars), std::nullopt);
    EXPECT_EQ(evaluate_expression("Größe*2", 0, vars), 4);
    // The constants win over variables of the same name, and v is the current value.
    vars["pi"] = 1;
    // With the stored 1 and 1 the sum below would be 2 and not about 5.86.
    vars["e"] = 1;
    vars["v"] = 99;
    EXPECT_NEAR(*evaluate_expression("pi+e", 0, vars), 3.141592653589793 + 2.718281828459045, 1e-12);
    EXPECT_EQ(evaluate_expression("v", 7, vars), 7);
    EXPECT_EQ(vars["v"], 99);  // the caller's table is not touched
}

TEST(Expression, ThreadTableKeepsTheLastValueOfEachName) {
    // Holds only while nothing has set this name earlier on the same thread, as the table outlives
    // a single test.
    EXPECT_EQ(evaluate_expression("boneLength", 0, EXPR_VARS), std::nullopt);
    set_expr_variable("boneLength", 12.5f);
    set_expr_variable("boneLength", 20.0f);
    EXPECT_EQ(evaluate_expression("boneLength", 0, EXPR_VARS), 20);
    // A value widened from 32 bits is exactly the float.
    set_expr_variable("worldX", 0.1f);
    // Compared with double(0.1f) and not 0.1, since the two differ from about the ninth decimal
    // on.
    EXPECT_EQ(*evaluate_expression("worldX", 0, EXPR_VARS), double(0.1f));
}

TEST(Expression, ThirtyTwoBitResultsMustStayFinite) {
    const ExprVariables none;
    // The largest float is about 3.4e38, so 1e39 is a valid double but no valid 32-bit result.
    EXPECT_EQ(evaluate_expression("1e39", 0, none), 1e39);
    EXPECT_EQ(evaluate_expression_f32("1e39", 0, none), std::nullopt);
    EXPECT_EQ(evaluate_expression_f32("-1e39", 0, none), std::nullopt);
    // Both operands fit a float, but their product of 1e40 does not: the check is on the result.
    EXPECT_EQ(evaluate_expression_f32("*=1e30", 1e10f, none), std::nullopt);
    EXPECT_EQ(evaluate_expression_f32("3e38", 0, none), 3e38f);
    EXPECT_EQ(evaluate_expression_f32("+=10", 10, none), 20.0f);
    EXPECT_EQ(evaluate_expression_f32("1e-50", 5, none), 0.0f);  // underflows to zero, which is finite
}

TEST(Expression, NestingIsLimitedInsteadOfExhaustingTheStack) {
    const ExprVariables none;
    // Puts n pairs of parentheses around a 1: nested(2) is "((1))".
    const auto nested = [](size_t n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
    // The limit is exact: one pair fewer than kMaxExprDepth passes, and kMaxExprDepth pairs fail.
    EXPECT_EQ(evaluate_expression(nested(kMaxExprDepth - 1), 0, none), 1);
    EXPECT_EQ(evaluate_expression(nested(kMaxExprDepth), 0, none), std::nullopt);
    // Far past any stack: parentheses, signs, powers and calls all fail cleanly.
    const size_t deep = 200000;
    std::string calls;
    // Builds "abs(abs(…1…))", so nesting through calls meets the limit as well.
    for (size_t i = 0; i < deep; ++i) calls += "abs(";
    calls += "1" + std::string(deep, ')');
    for (const std::string& text : {nested(deep), std::string(deep, '-') + "1", [&] {
                                        std::string t = "1";
                                        for (size_t i = 0; i < deep; ++i) t += "^1";
                                        return t;
                                    }(),
                                    calls}) {
        EXPECT_EQ(evaluate_expression(text, 0, none), std::nullopt) << text.substr(0, 12);
        // Tokenizing succeeds at this length; the depth limit belongs to the parser.
        auto tokens = tokenize_expression(text);
        ASSERT_TRUE(tokens);
        ExprParser parser(*tokens, none);
        EXPECT_FALSE(parser.expr());
        // Asked after expr(), which is what finds the depth. The flag separates this failure from
        // a plain syntax error, as evaluate_expression gives nullopt for both.
        EXPECT_TRUE(parser.too_deep());
    }
    const auto tokens = *tokenize_expression("(1+2)*3");
    ExprParser shallow(tokens, none);
    EXPECT_EQ(shallow.expr(), 9);
    // An ordinary expression must leave the flag unset.
    EXPECT_FALSE(shallow.too_deep());
}

}  // namespace
}  // namespace rw
