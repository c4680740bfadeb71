/*
 * Turns a typed formula into one number: evaluate_expression trims the text, splits off a compound
 * prefix, has the rest cut into tokens and computes the value while parsing, with no tree built.
 * Precedence comes from the call chain expr, term, factor, primary, which share one cursor over
 * the token list; primary calls back into expr for parentheses and function arguments. A failure
 * travels up as an empty optional, so the caller gets a whole result or nothing. NaN and infinity
 * can arise midway and are refused at the end, once the compound operation is applied.
 */
#include "editor/expr/expr.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rw {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// One code point of UTF-8 at `at`; a broken sequence reads as one unknown character.
char32_t decode(std::string_view s, size_t at, size_t& len) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    // Checks that the byte exists before reading it, so a sequence cut off by the end of the text
    // falls through to the unknown character.
    auto cont = [&](size_t i) { return at + i < s.size() && (static_cast<unsigned char>(s[at + i]) & 0xC0) == 0x80; };
    auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(s[at + i]) & 0x3F); };
    if (c < 0x80) { len = 1; return c; }
    // The bytes 0xC3 0xA9 give (0x03 << 6) | 0x29 = 0xE9, the letter é.
    if ((c & 0xE0) == 0xC0 && cont(1)) { len = 2; return (char32_t(c & 0x1F) << 6) | byte(1); }
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        len = 3;
        return (char32_t(c & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    }
    if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        len = 4;
        return (char32_t(c & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    }
    // A length of one keeps the scanning loops moving and lets them pick up again at the next
    // byte. 0xFFFD is neither space nor letter, so the tokenizer refuses the text.
    len = 1;
    return 0xFFFD;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Letters of the scripts people name things in; ASCII exactly, the rest by block.
bool is_letter(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    if (c < 0xAA) return false;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    // 0xD7 and 0xF7 are the signs × and ÷ in the middle of the Latin letters; counted as letters,
    // they would make "a×b" a single name.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    if (c >= 0x250 && c <= 0x2AF) return true;
    if (c >= 0x370 && c <= 0x3FF) return c != 0x37E && c != 0x387 && c != 0x375;
    if (c >= 0x400 && c <= 0x52F) return !(c >= 0x482 && c <= 0x489);
    if (c >= 0x531 && c <= 0x587) return true;
    if (c >= 0x5D0 && c <= 0x5EA) return true;
    if (c >= 0x620 && c <= 0x64A) return true;
    if (c >= 0x904 && c <= 0x939) return true;
    if (c >= 0xE01 && c <= 0xE30) return true;
    if (c >= 0x1E00 && c <= 0x1FFF) return true;
    if (c >= 0x3041 && c <= 0x30FF) return c != 0x30FB;
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
    if (c >= 0xAC00 && c <= 0xD7A3) return true;
    return false;
}

// These may continue a name but not start one, so "x²" is one identifier and not a power. Number
// tokens take ASCII digits only.
bool is_numeric(char32_t c) {
    if (c >= '0' && c <= '9') return true;
    return c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0xBC && c <= 0xBE) || (c >= 0x660 && c <= 0x669) ||
           (c >= 0x6F0 && c <= 0x6F9) || (c >= 0x966 && c <= 0x96F) || (c >= 0x2070 && c <= 0x2079) ||
           (c >= 0x2080 && c <= 0x2089) || (c >= 0xFF10 && c <= 0xFF19);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

char32_t to_lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is skipped because adding 32 would turn × into ÷.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // These capitals lie 80 below their small letters: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::string lower_case(std::string_view s) {
    std::string out;
    for (size_t i = 0, len = 0; i < s.size(); i += len) append_utf8(out, to_lower(decode(s, i, len)));
    return out;
}

// Digits with an optional fraction (".5" and "5." too) and an optional exponent "e" or "e-".
std::optional<double> convert_number(std::string_view run) {
    size_t i = 0, digits = 0;
    while (i < run.size() && run[i] >= '0' && run[i] <= '9') ++i, ++digits;
    if (i < run.size() && run[i] == '.') {
        ++i;
        while (i < run.size() && run[i] >= '0' && run[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" pass while a lone "." fails.
    if (digits == 0) return std::nullopt;
    if (i < run.size() && run[i] == 'e') {
        ++i;
        if (i < run.size() && run[i] == '-') ++i;
        size_t exp_digits = 0;
        while (i < run.size() && run[i] >= '0' && run[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // Leftover characters mean a malformed run: "1.2.3" stops at the second point.
    if (i != run.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::general);
    if (end != run.data() + run.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large is infinite (refused at the end); too small is zero.
        const size_t e = run.find('e');
        // The exponent check above guarantees a character after 'e', so run[e + 1] is in range. An
        // infinite operand can still lead to a finite result: "1/1e999" is 0.
        return e != std::string_view::npos && run[e + 1] == '-' ? 0.0 : HUGE_VAL;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<ExprToken>> tokenize_expression(std::string_view text) {
    std::vector<ExprToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        size_t len = 0;
        const char32_t c = decode(text, i, len);
        if (is_space(c)) {
            i += len;
        } else if ((c >= '0' && c <= '9') || c == '.') {
            const size_t start = i;
            while (i < text.size()) {
                const char d = text[i];
                // A minus joins the number only right after 'e', so "2e-3" is one token and "2-3"
                // is three. The run is taken greedily and judged as a whole, which makes "2e" an
                // error rather than 2 followed by the constant e.
                if ((d >= '0' && d <= '9') || d == '.' || d == 'e' || (d == '-' && i > start && text[i - 1] == 'e'))
                    ++i;
                else
                    break;
            }
            auto value = convert_number(text.substr(start, i - start));
            if (!value) return std::nullopt;
            tokens.push_back({ExprToken::Kind::Number, *value, {}, 0});
        } else if (is_letter(c) || c == '_') {
            const size_t start = i;
            i += len;
            while (i < text.size()) {
                const char32_t d = decode(text, i, len);
                if (!is_letter(d) && !is_numeric(d) && d != '_') break;
                i += len;
            }
            tokens.push_back({ExprToken::Kind::Ident, 0, std::string(text.substr(start, i - start)), 0});
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '%') {
            tokens.push_back({ExprToken::Kind::Op, 0, {}, char(c)});
            ++i;
        } else if (c == '(') {
            tokens.push_back({ExprToken::Kind::LParen, 0, {}, 0});
            ++i;
        } else if (c == ')') {
            tokens.push_back({ExprToken::Kind::RParen, 0, {}, 0});
            ++i;
        } else if (c == ',') {
            tokens.push_back({ExprToken::Kind::Comma, 0, {}, 0});
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

bool ExprParser::peek_op(char op) const {
    const ExprToken* t = peek();
    return t && t->kind == ExprToken::Kind::Op && t->op == op;
}

// Folding each term into the running value as it is read makes the operators group to the left:
// "10-4-3" is (10-4)-3 = 3.
std::optional<double> ExprParser::expr() {
    auto value = term();
    if (!value) return std::nullopt;
    while (peek_op('+') || peek_op('-')) {
        const char op = next()->op;
        auto rhs = term();
        if (!rhs) return std::nullopt;
        *value = op == '+' ? *value + *rhs : *value - *rhs;
    }
    return value;
}

std::optional<double> ExprParser::term() {
    auto value = factor();
    if (!value) return std::nullopt;
    while (peek_op('*') || peek_op('/') || peek_op('%')) {
        const char op = next()->op;
        auto f = factor();
        if (!f) return std::nullopt;
        if (op == '*') {
            *value *= *f;
        } else if (op == '/') {
            // Refused on the spot, since an infinity could vanish later on: "1/(1/0)" would come
            // out as 0.
            if (*f == 0) return std::nullopt;
            *value /= *f;
        } else {
            *value = std::fmod(*value, *f);
        }
    }
    return value;
}

// Reads a sign or a primary, then any power. A sign takes its operand through factor itself, which
// has already consumed a following "^", so "-2^2" is -(2^2) = -4.
std::optional<double> ExprParser::factor() {
    // Every nesting passes through here: "(" via primary, signs and exponents directly.
    struct Level {
        // The destructor undoes the count on every return path, so depth_ measures the current
        // nesting and not the number of factors read so far.
        size_t& depth;
        explicit Level(size_t& d) : depth(++d) {}
        ~Level() { --depth; }
    } level(depth_);
    // The outermost factor already counts as 1, so 511 parentheses around a number still pass and
    // 512 do not.
    if (depth_ > kMaxExprDepth) {
        too_deep_ = true;
        return std::nullopt;
    }
    std::optional<double> value;
    if (peek_op('+')) {
        next();
        value = factor();
    } else if (peek_op('-')) {
        next();
        value = factor();
        if (value) value = -*value;
    } else {
        value = primary();
    }
    if (!value) return std::nullopt;
    while (peek_op('^')) {
        next();
        // Reading the exponent with factor makes powers group to the right, "2^3^2" being 2^9 =
        // 512, and allows a sign, as in "2^-1".
        auto e = factor();
        if (!e) return std::nullopt;
        *value = std::pow(*value, *e);
    }
    return value;
}

std::optional<double> ExprParser::primary() {
    const ExprToken* t = next();
    if (!t) return std::nullopt;
    switch (t->kind) {
        case ExprToken::Kind::Number:
            return t->number;
        case ExprToken::Kind::LParen: {
            auto value = expr();
            const ExprToken* close = next();
            if (!value || !close || close->kind != ExprToken::Kind::RParen) return std::nullopt;
            return value;
        }
        case ExprToken::Kind::Ident: {
            const ExprToken* open = peek();
            // A name directly before "(" is always a function and otherwise a constant or
            // variable, so the two kinds cannot clash and "v(2)" fails.
            if (open && open->kind == ExprToken::Kind::LParen) {
                next();
                std::vector<double> args;
                const ExprToken* after = peek();
                // An empty list is legal here; call_math_function decides whether the count fits.
                // A trailing comma fails, because expr then meets ")" where a value must start.
                if (after && after->kind == ExprToken::Kind::RParen) {
                    next();
                } else {
                    for (;;) {
                        auto arg = expr();
                        if (!arg) return std::nullopt;
                        args.push_back(*arg);
                        const ExprToken* sep = next();
                        if (!sep) return std::nullopt;
                        if (sep->kind == ExprToken::Kind::RParen) break;
                        if (sep->kind != ExprToken::Kind::Comma) return std::nullopt;
                    }
                }
                return call_math_function(t->text, args);
            }
            // Constants come before the map, so a variable called "e" or "pi" is never reached.
            if (t->text == "e") return 2.718281828459045;
            if (t->text == "pi" || t->text == "PI") return 3.141592653589793;
            if (auto it = vars_.find(t->text); it != vars_.end()) return it->second;
            // The exact spelling wins; the lower-case form is a second try that lets "V" find "v".
            // Function names get no such retry.
            if (auto it = vars_.find(lower_case(t->text)); it != vars_.end()) return it->second;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> call_math_function(std::string_view name, const std::vector<double>& args) {
    const size_t n = args.size();
    // The wrappers below capture nothing, so they convert to a plain function pointer, and each
    // one settles on the double overload of its std function.
    auto one = [&](double (*f)(double)) -> std::optional<double> {
        if (n != 1) return std::nullopt;
        return f(args[0]);
    };
    if (name == "abs") return one([](double x) { return std::fabs(x); });
    if (name == "sqrt") return one([](double x) { return std::sqrt(x); });
    if (name == "ceil") return one([](double x) { return std::ceil(x); });
    if (name == "floor") return one([](double x) { return std::floor(x); });
    if (name == "round") return one([](double x) { return std::round(x); });
    if (name == "sin") return one([](double x) { return std::sin(x * kDegToRad); });
    if (name == "cos") return one([](double x) { return std::cos(x * kDegToRad); });
    if (name == "tan") return one([](double x) { return std::tan(x * kDegToRad); });
    // Outside -1 to 1 this is NaN, which the final check in evaluate_expression refuses if it
    // survives that far.
    if (name == "asin") return one([](double x) { return std::asin(x) * kRadToDeg; });
    if (name == "acos") return one([](double x) { return std::acos(x) * kRadToDeg; });
    if (name == "atan") return one([](double x) { return std::atan(x) * kRadToDeg; });
    if (name == "atan2") {
        if (n != 2) return std::nullopt;
        // The order is y, then x: atan2(1, 0) is 90.
        return std::atan2(args[0], args[1]) * kRadToDeg;
    }
    if (name == "min" || name == "max") {
        if (n == 0) return std::nullopt;
        double r = args[0];
        // fmin and fmax skip a NaN when the other operand is a number, so "max(sqrt(-1), 2)" is 2.
        for (size_t i = 1; i < n; ++i) r = name == "min" ? std::fmin(r, args[i]) : std::fmax(r, args[i]);
        return r;
    }
    if (name == "lerp") {
        if (n != 3) return std::nullopt;
        // The third argument is not limited to 0..1: lerp(0, 10, 1.5) gives 15.
        return args[0] + (args[1] - args[0]) * args[2];
    }
    if (name == "clamp") {
        if (n != 3) return std::nullopt;
        const double x = args[0], a = args[1], b = args[2];
        if (std::isnan(a) && std::isnan(b)) return std::nullopt;
        // The bounds may come in either order: clamp(100, 90, 0) gives 90. If one bound is NaN,
        // both lo and hi become the other one.
        const double lo = std::fmin(a, b), hi = std::fmax(a, b);
        if (x < lo) return lo;
        if (x > hi) return hi;
        return x;
    }
    return std::nullopt;
}

std::optional<double> evaluate_expression(std::string_view text, double v, const ExprVariables& vars) {
    // Trim white space at both ends.
    size_t begin = text.size(), end = 0;
    // A single forward pass records the first and last non-space characters, as UTF-8 is decoded
    // front to back here. Blank text leaves begin at the size and end at 0, which the next check
    // catches.
    for (size_t i = 0, len = 0; i < text.size(); i += len) {
        if (is_space(decode(text, i, len))) continue;
        begin = std::min(begin, i);
        end = i + len;
    }
    if (begin >= end) return std::nullopt;
    std::string_view rest = text.substr(begin, end - begin);
    if (rest.empty()) return std::nullopt;

    char compound = 0;
    // Without the "=", a leading sign is part of the value: "-5" yields -5, while "-=5" subtracts
    // 5 from v.
    if (rest.size() > 1 && rest[1] == '=' && (rest[0] == '+' || rest[0] == '-' || rest[0] == '*' || rest[0] == '/')) {
        compound = rest[0];
        rest.remove_prefix(2);
    }

    // Works on a copy, so the caller's map stays untouched and the current value hides any entry
    // named "v" or "value".
    ExprVariables local = vars;
    local["v"] = v;
    local["value"] = v;

    auto tokens = tokenize_expression(rest);
    if (!tokens) return std::nullopt;
    // The parser keeps references to both objects, so they must outlive it.
    ExprParser parser(*tokens, local);
    auto r = parser.expr();
    // Tokens left over are an error, so "2 3" and "2pi" fail instead of yielding 2.
    if (!r || !parser.at_end()) return std::nullopt;

    double result = *r;
    switch (compound) {
        case '+': result = *r + v; break;
        // The whole remaining text is the right operand: with v = 10, "-=2+1" gives 10 - 3 = 7.
        case '-': result = v - *r; break;
        case '*': result = *r * v; break;
        case '/':
            if (*r == 0) return std::nullopt;
            result = v / *r;
            break;
        default: break;
    }
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<float> evaluate_expression_f32(std::string_view text, float v, const ExprVariables& vars) {
    auto r = evaluate_expression(text, double(v), vars);
    if (!r) return std::nullopt;
    const float narrowed = static_cast<float>(*r);
    if (!std::isfinite(narrowed)) return std::nullopt;
    return narrowed;
}

// Writes to the calling thread's own map. Evaluation sees these names only when that map is passed
// in as vars.
void set_expr_variable(std::string_view name, float value) {
    EXPR_VARS.insert_or_assign(std::string(name), double(value));
}

}  // namespace rw
