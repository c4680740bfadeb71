/*
 * Reads a scene text front to back with a recursive-descent parser and gives the first thing wrong
 * as a message, or an empty string. run() scans the raw bytes, takes the header, then goes section
 * by section; value() and constructor() call each other through list() for nested values. The
 * parsers share one read position and line counter, return false on failure and leave the message
 * in error_. Ids and node paths are collected as they are met, so a reference can only find what
 * stands earlier. tscn_well_formed() turns the outcome into a GoogleTest result.
 */
#pragma once
// A strict check of Godot 4 text-scene syntax, so every scene a test writes is known to load:
// the header's load_steps is the number of resources + 1, every resource id is defined once and
// before it is used and of ASCII letters, digits and "_", every node's parent exists, every value
// parses as a Godot value, and no control character but the line feed ending a line appears raw.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rw::test {

// Good for one run(): position, sets and error are not reset. It keeps a view, not a copy, so the
// text must outlive the checker.
class TscnChecker {
public:
    explicit TscnChecker(std::string_view text) : s_(text) {}

    // Below, `return fail(...), where();` relies on the comma running left to right: fail() stores
    // the message, then where() formats it.
    std::string run() {
        for (size_t i = 0; i < s_.size(); ++i) {
            // The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative and
            // passing for control characters where char is signed. With NUL ruled out here, the
            // '\0' that peek() gives can only mean the end of the text.
            const auto u = static_cast<unsigned char>(s_[i]);
            if ((u < 0x20 && u != '\n') || u == 0x7f)
                return "raw control character " + std::to_string(u) + " at byte " + std::to_string(i);
        }
        if (s_.empty() || s_.back() != '\n') return "the text does not end with a line feed";
        if (!header()) return where();
        size_t ext = 0, sub = 0;
        int stage = 0;  // 0 ext resources, 1 sub resources, 2 nodes
        while (pos_ < s_.size()) {
            if (peek() == '\n') {
                ++pos_, ++line_;
                continue;
            }
            if (peek() != '[') return fail("a property outside any section"), where();
            std::string tag;
            std::vector<std::pair<std::string, std::string>> attrs;
            if (!section(tag, attrs)) return where();
            const auto attr = [&](const char* key) -> const std::string* {
                for (auto& [k, v] : attrs)
                    if (k == key) return &v;
                return nullptr;
            };
            if (tag == "ext_resource" || tag == "sub_resource") {
                const bool isExt = tag == "ext_resource";
                // The stage never goes back: an ext_resource after a sub_resource meets stage 1
                // and fails, and either kind after a node meets stage 2 and fails.
                if ((isExt && stage > 0) || stage > 1) return fail(tag + " after a later section"), where();
                stage = isExt ? 0 : 1;
                const std::string* id = attr("id");
                if (!id || !attr("type") || (isExt && !attr("path"))) return fail(tag + " lacks type, path or id"), where();
                if (id->empty() || id->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                                       std::string::npos)
                    return fail("resource id outside the safe alphabet: " + *id), where();
                // Each kind has its own set, so an ext_resource and a sub_resource may share an
                // id, while two of one kind may not.
                auto& ids = isExt ? ext_ : sub_;
                if (!ids.insert(*id).second) return fail("resource id defined twice: " + *id), where();
                ++(isExt ? ext : sub);
            } else if (tag == "node") {
                stage = 2;
                const std::string* name = attr("name");
                const std::string* parent = attr("parent");
                if (!name || name->empty()) return fail("node without a name"), where();
                // A "/" in a name would blur the paths built below: parent "A" with child "B/C"
                // and parent "A/B" with child "C" would both give "A/B/C".
                if (name->find_first_of(".:@/\"%") != std::string::npos) return fail("bad node name: " + *name), where();
                std::string path;
                // The first node is the root, stored as "."; it must have no parent, and each
                // later node must name one. A child of the root is stored under its bare name, a
                // deeper one under its parent's path: Body with parent "." becomes "Body", then
                // Arm with parent "Body" becomes "Body/Arm".
                if (nodes_.empty()) {
                    if (parent) return fail("the root node has a parent"), where();
                    if (!attr("type")) return fail("the root node has no type"), where();
                    path = ".";
                } else {
                    if (!parent) return fail("a second root node: " + *name), where();
                    if (!attr("type")) return fail("node without a type: " + *name), where();
                    if (*parent != "." && !nodes_.contains(*parent)) return fail("parent not found: " + *parent), where();
                    path = *parent == "." ? *name : *parent + "/" + *name;
                }
                if (!nodes_.insert(path).second) return fail("node path twice: " + path), where();
            } else {
                return fail("unknown section " + tag), where();
            }
            if (!properties()) return where();
        }
        if (nodes_.empty()) return "no nodes";
        // Checked last, as the counts are complete only here: two ext and one sub resource need
        // load_steps=4.
        if (loadSteps_ != ext + sub + 1)
            return "load_steps=" + std::to_string(loadSteps_) + " but " + std::to_string(ext + sub) + " resources";
        return {};
    }

    size_t nodes() const { return nodes_.size(); }

private:
    // What value() has just read, for callers that accept only some kinds. Integer is apart from
    // Number because PackedInt32Array refuses 1.0; Object stands for a constructor call.
    enum class Kind { Number, Integer, String, StringName, Bool, Null, Array, Dict, Object };

    std::string_view s_;
    // pos_ must not pass the end of s_, since the substr() in eat() throws beyond it. line_ has to
    // grow with each line feed consumed, or the messages point at the wrong line.
    size_t pos_ = 0, line_ = 1;
    std::string error_;
    size_t loadSteps_ = 0;
    std::set<std::string> ext_, sub_, nodes_;

    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    // Keeps the first message, so the innermost cause survives if an outer caller fails as well.
    // The constant false lets parsers write `return fail(...)`.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    std::string where() const { return "line " + std::to_string(line_) + ": " + error_; }
    bool eat(std::string_view token) {
        if (s_.substr(pos_, token.size()) != token) return fail("expected '" + std::string(token) + "'");
        pos_ += token.size();
        return true;
    }
    void space() {  // inside a value, line feeds are plain white space
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n')) {
            if (s_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }
    // Stays on the line, unlike space(), so that end_of_line() can still see the line feed.
    void blanks() {
        while (peek() == ' ' || peek() == '\t') ++pos_;
    }
    bool end_of_line() {
        blanks();
        if (peek() != '\n') return fail("text after the value");
        ++pos_, ++line_;
        return true;
    }

    bool header() {
        if (!eat("[gd_scene load_steps=")) return false;
        const size_t start = pos_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        if (pos_ == start) return fail("load_steps is no number");
        loadSteps_ = std::stoul(std::string(s_.substr(start, pos_ - start)));
        return eat(" format=3]") && end_of_line();
    }

    bool identifier(std::string& out) {
        const size_t start = pos_;
        while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '/') ++pos_;
        if (pos_ == start) return fail("expected a name");
        out = std::string(s_.substr(start, pos_ - start));
        return true;
    }

    bool section(std::string& tag, std::vector<std::pair<std::string, std::string>>& attrs) {
        ++pos_;
        if (!identifier(tag)) return false;
        // Exactly one space goes before each attribute; a second one leaves identifier() nothing
        // to read and fails. Values must be quoted, so a bare number is refused.
        while (peek() == ' ') {
            ++pos_;
            std::string key, text;
            if (!identifier(key) || !eat("=")) return false;
            Kind kind;
            if (!string_literal(&text)) return false;
            (void)kind;
            for (auto& [k, v] : attrs)
                if (k == key) return fail("attribute twice: " + key);
            attrs.push_back({key, text});
        }
        return eat("]") && end_of_line();
    }

    bool properties() {
        // Ends at a blank line without consuming it. run() then skips blank lines and wants a "[",
        // so a property after a blank line is refused.
        while (pos_ < s_.size() && peek() != '[' && peek() != '\n') {
            std::string key;
            if (!identifier(key)) return false;
            if (!eat(" = ")) return false;
            Kind kind;
            if (!value(kind) || !end_of_line()) return false;
        }
        return true;
    }

    bool string_literal(std::string* out) {
        if (!eat("\"")) return false;
        std::string text;
        while (true) {
            if (pos_ >= s_.size()) return fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') break;
            if (c == '\n') return fail("line feed inside a string");
            if (c == '\\') {
                if (pos_ >= s_.size()) return fail("unterminated string");
                const char e = s_[pos_++];
                switch (e) {
                    case '\\': text += '\\'; break;
                    case '"': text += '"'; break;
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case 'r': text += '\r'; break;
                    case 'u': {
                        unsigned code = 0;
                        for (int k = 0; k < 4; ++k, ++pos_) {
                            if (pos_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[pos_])))
                                return fail("\\u needs four hex digits");
                            code = code * 16 + unsigned(std::stoul(std::string(1, s_[pos_]), nullptr, 16));
                        }
                        // Surrogates have no UTF-8 form of their own, so even a matching pair is
                        // refused. Four hex digits reach 0xffff at most, hence three bytes suffice
                        // below.
                        if (code >= 0xd800 && code < 0xe000) return fail("\\u escape of a surrogate");
                        if (code < 0x80) {
                            text += char(code);
                        } else if (code < 0x800) {
                            // Two bytes for 0x80 to 0x7ff: 0xe9 gives 0xc0 | 3 and 0x80 | 0x29,
                            // that is c3 a9.
                            text += char(0xc0 | code >> 6), text += char(0x80 | (code & 0x3f));
                        } else {
                            // Three bytes above that: 0x20ac gives e2, 82 and ac.
                            text += char(0xe0 | code >> 12), text += char(0x80 | (code >> 6 & 0x3f));
                            text += char(0x80 | (code & 0x3f));
                        }
                        break;
                    }
                    default: return fail(std::string("bad escape \\") + e);
                }
                continue;
            }
            text += c;
        }
        if (out) *out = std::move(text);
        return true;
    }

    // Takes an optional minus, digits and an optional fraction. An exponent is not read: in "1e5"
    // it stops after the 1 and the caller fails on the rest.
    bool number(Kind& kind) {
        const size_t start = pos_;
        if (peek() == '-') ++pos_;
        const size_t digits = pos_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        if (pos_ == digits) return fail("bad number");
        // "0" and "0.5" pass, as a single digit stands before the point; "007" does not.
        if (pos_ - digits > 1 && s_[digits] == '0') return fail("number with a leading zero");
        kind = Kind::Integer;
        if (peek() == '.') {
            ++pos_;
            const size_t frac = pos_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
            if (pos_ == frac) return fail("number ends with a point");
            kind = Kind::Number;
        }
        if (s_.substr(start, pos_ - start) == "-0") return fail("negative zero");
        return true;
    }

    // Values separated by "," and white space until `close`; each checked by `want`.
    template <class F>
    bool list(char close, size_t& count, F&& want) {
        space();
        count = 0;
        if (peek() == close) {
            ++pos_;
            return true;
        }
        while (true) {
            // Reached at the start and after each comma, so a trailing comma fails: in "[1, ]"
            // want() meets the bracket instead of a value.
            if (!want()) return false;
            ++count;
            space();
            if (peek() == close) {
                ++pos_;
                return true;
            }
            if (!eat(",")) return false;
            if (peek() != ' ' && peek() != '\n') return fail("no space after a comma");
            space();
        }
    }

    // k is set only when value() succeeds, so it is read after that test. inf, inf_neg and nan
    // count as Number and pass.
    bool number_value() {
        Kind k;
        if (!value(k)) return false;
        if (k != Kind::Number && k != Kind::Integer) return fail("expected a number");
        return true;
    }

    bool constructor(const std::string& name) {
        size_t count = 0;
        // A `want` of 0 allows any count, including none. `even` is for flat x, y pairs: four
        // numbers are two points, three are refused. The count is compared after the whole list is
        // read.
        const auto numbers = [&](size_t want, bool even) {
            if (!list(')', count, [&] { return number_value(); })) return false;
            if (want && count != want) return fail(name + " takes " + std::to_string(want) + " numbers");
            if (even && count % 2) return fail(name + " with an odd number count");
            return true;
        };
        if (name == "Vector2") return numbers(2, false);
        if (name == "Color") return numbers(4, false);
        if (name == "Transform2D") return numbers(6, false);
        if (name == "PackedVector2Array") return numbers(0, true);
        if (name == "PackedFloat32Array") return numbers(0, false);
        if (name == "PackedInt32Array")
            return list(')', count, [&] {
                Kind k;
                if (!value(k)) return false;
                return k == Kind::Integer || fail("expected an integer");
            });
        if (name == "PackedStringArray") return list(')', count, [&] { return string_literal(nullptr); });
        if (name == "NodePath" || name == "ExtResource" || name == "SubResource") {
            space();
            std::string text;
            if (!string_literal(&text)) return false;
            space();
            if (!eat(")")) return false;
            // The sets hold just the resources met so far, so a reference to a later one fails
            // here. NodePath text is not checked against the nodes.
            if (name == "ExtResource" && !ext_.contains(text)) return fail("ExtResource used before it is defined: " + text);
            if (name == "SubResource" && !sub_.contains(text)) return fail("SubResource used before it is defined: " + text);
            return true;
        }
        return fail("unknown constructor " + name);
    }

    bool value(Kind& kind) {
        const char c = peek();
        if (c == '"') return kind = Kind::String, string_literal(nullptr);
        if (c == '&') {
            ++pos_;
            return kind = Kind::StringName, string_literal(nullptr);
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number(kind);
        size_t count;
        if (c == '[') {
            ++pos_;
            kind = Kind::Array;
            return list(']', count, [&] {
                Kind k;
                return value(k);
            });
        }
        if (c == '{') {
            ++pos_;
            kind = Kind::Dict;
            // One set per dictionary, so a nested one may repeat a key of the outer one.
            std::set<std::string> keys;
            return list('}', count, [&] {
                std::string key;
                if (!string_literal(&key)) return false;
                if (!keys.insert(key).second) return fail("dictionary key twice: " + key);
                if (!eat(": ")) return false;
                Kind k;
                return value(k);
            });
        }
        // What is left is a word: a constant, or a constructor with "(" right after its name. Any
        // other character fails in identifier().
        std::string name;
        if (!identifier(name)) return false;
        if (name == "true" || name == "false") return kind = Kind::Bool, true;
        if (name == "null") return kind = Kind::Null, true;
        if (name == "inf" || name == "inf_neg" || name == "nan") return kind = Kind::Number, true;
        if (!eat("(")) return false;
        kind = Kind::Object;
        return constructor(name);
    }
};

inline ::testing::AssertionResult tscn_well_formed(std::string_view text) {
    TscnChecker checker(text);
    const std::string error = checker.run();
    if (error.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a well-formed scene: " << error;
}

}  // namespace rw::test
