#pragma once
// The arithmetic accepted by number fields: "v*2", "+=10", "clamp(v,0,90)", "boneLength/2",
// "sin(30)". Evaluated in 64-bit floats, angles in degrees; any failure yields no value.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rw {

using ExprVariables = std::map<std::string, double, std::less<>>;

struct ExprToken {
    enum class Kind { Number, Ident, Op, LParen, RParen, Comma };
    Kind kind = Kind::Number;
    double number = 0;
    std::string text;  // Ident: the name
    char op = 0;       // Op: one of + - * / ^ %
};

// Splits the text into tokens; nullopt on a character no token starts with or a malformed number.
std::optional<std::vector<ExprToken>> tokenize_expression(std::string_view text);

// Nesting deeper than this (parentheses, signs, powers) fails, so no text can exhaust the stack; a
// number field's text is far too short to reach it.
inline constexpr size_t kMaxExprDepth = 512;

// Recursive descent over the tokens; every level returns nullopt on failure.
class ExprParser {
public:
    ExprParser(const std::vector<ExprToken>& tokens, const ExprVariables& vars) : tokens_(tokens), vars_(vars) {}
    std::optional<double> expr();
    std::optional<double> term();
    std::optional<double> factor();
    std::optional<double> primary();
    const ExprToken* peek() const { return cursor_ < tokens_.size() ? &tokens_[cursor_] : nullptr; }
    const ExprToken* next() { return cursor_ < tokens_.size() ? &tokens_[cursor_++] : nullptr; }
    bool at_end() const { return cursor_ >= tokens_.size(); }
    // Whether the parse failed because the text nests deeper than kMaxExprDepth.
    bool too_deep() const { return too_deep_; }

private:
    bool peek_op(char op) const;
    size_t depth_ = 0;
    bool too_deep_ = false;
    const std::vector<ExprToken>& tokens_;
    size_t cursor_ = 0;
    const ExprVariables& vars_;
};

std::optional<double> call_math_function(std::string_view name, const std::vector<double>& args);

// The whole evaluation: trim, compound prefix ("+=", "-=", "*=", "/="), "v" and "value" set to
// the current value, parse, finite result only.
std::optional<double> evaluate_expression(std::string_view text, double v, const ExprVariables& vars);

// For 32-bit fields: the result narrowed to float, and refused when the narrowing makes it
// infinite ("1e39").
std::optional<float> evaluate_expression_f32(std::string_view text, float v, const ExprVariables& vars);

// The GUI thread's named variables ("boneLength", "worldX", ...); only ever inserted or replaced.
inline thread_local ExprVariables EXPR_VARS;
void set_expr_variable(std::string_view name, float value);

}  // namespace rw
