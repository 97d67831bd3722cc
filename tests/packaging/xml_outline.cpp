/*
 * Reads an XML text in one pass from left to right and writes a normalised outline of it.
 * xmlOutline builds one Parser, whose document method takes the optional declaration and then the
 * root, and element calls itself for nested tags. The methods share the cursor pos_: a failing one
 * stores a message through fail and returns false, which its callers pass straight up. pos_ stays
 * at or below the text's size, and the compare calls rely on that, since std::string::compare
 * throws for a start beyond the end.
 */
#include "xml_outline.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

using Namespaces = std::map<std::string, std::string>;  // prefix ("" for default) -> URI

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Inner whitespace stays: " a b " gives "a b". A string of nothing but whitespace ends with b
// equal to e and gives an empty result.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

class Parser {
public:
    Parser(const std::string& text, std::string* error) : s_(text), error_(error) {}

    bool document(std::string* out) {
        if (s_.compare(0, 5, "<?xml") == 0) {
            pos_ = 5;
            std::vector<std::pair<std::string, std::string>> attrs;
            // attributes stops at '/', '>' or '?' without consuming it, so the exact closing has
            // to be checked here.
            if (!attributes(&attrs)) return false;
            if (s_.compare(pos_, 2, "?>") != 0) return fail("XML declaration is not closed by ?>");
            pos_ += 2;
            *out += "<?xml";
            // Unlike element attributes, these keep document order, so two declarations that
            // differ in order give different outlines.
            for (const auto& a : attrs) *out += " " + a.first + "=\"" + a.second + "\"";
            *out += "?>\n";
        }
        if (!misc()) return false;
        if (!at('<')) return fail("no root element");
        Namespaces none;
        if (!element(none, 0, out)) return false;
        if (!misc()) return false;
        if (pos_ != s_.size()) return fail("content after the root element");
        return true;
    }

private:
    bool fail(const std::string& why) {
        *error_ = why + " (at byte " + std::to_string(pos_) + ")";
        return false;
    }

    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    }

    // Whitespace and comments between markup.
    bool misc() {
        for (;;) {
            skipSpace();
            if (s_.compare(pos_, 4, "<!--") == 0) {
                if (!comment()) return false;
            } else if (s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
                return fail("processing instructions and declarations are not handled");
            } else {
                return true;
            }
        }
    }

    bool comment() {
        // The search starts after the four opening characters, so their dashes can't serve as the
        // closing: "<!-->" alone is unterminated.
        size_t end = s_.find("-->", pos_ + 4);
        if (end == std::string::npos) return fail("unterminated comment");
        pos_ = end + 3;
        return true;
    }

    bool name(std::string* out) {
        size_t begin = pos_;
        while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != '/' && s_[pos_] != '>' &&
               s_[pos_] != '=' && s_[pos_] != '?' && s_[pos_] != '<')
            ++pos_;
        if (pos_ == begin) return fail("expected a name");
        *out = s_.substr(begin, pos_ - begin);
        return true;
    }

    // name="value" pairs up to the end of a tag, in document order.
    bool attributes(std::vector<std::pair<std::string, std::string>>* out) {
        for (;;) {
            // If skipSpace doesn't move the cursor, nothing separates this attribute from what
            // came before: a="1"b="2" is refused. The end-of-tag test comes first because <a> and
            // <a/> need no space there.
            size_t before = pos_;
            skipSpace();
            if (pos_ >= s_.size()) return fail("unterminated tag");
            if (at('/') || at('>') || at('?')) return true;
            if (pos_ == before) return fail("attributes must be separated by whitespace");
            std::string key;
            if (!name(&key)) return false;
            skipSpace();
            if (!at('=')) return fail("attribute " + key + " has no value");
            ++pos_;
            skipSpace();
            if (!at('"') && !at('\'')) return fail("attribute " + key + " is not quoted");
            char quote = s_[pos_++];
            size_t end = s_.find(quote, pos_);
            if (end == std::string::npos) return fail("unterminated attribute value");
            std::string value = s_.substr(pos_, end - pos_);
            if (value.find_first_of("<&") != std::string::npos)
                return fail("attribute " + key + " holds '<' or an entity reference");
            for (const auto& a : *out)
                if (a.first == key) return fail("attribute " + key + " appears twice");
            out->emplace_back(key, value);
            pos_ = end + 1;
        }
    }

    // Splits prefix:local and looks the prefix up.
    bool resolve(const std::string& qname, const Namespaces& ns, bool isElement, std::string* out) {
        // With p bound to urn:x, p:a becomes {urn:x}a. An unprefixed element takes the default
        // namespace, or {} when none is declared.
        size_t colon = qname.find(':');
        std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
        std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        if (prefix.empty() && !isElement) {
            *out = local;  // unprefixed attributes are in no namespace
            return true;
        }
        auto it = ns.find(prefix);
        if (it == ns.end()) {
            if (!prefix.empty()) return fail("prefix " + prefix + " is not declared");
            *out = "{}" + local;
            return true;
        }
        *out = "{" + it->second + "}" + local;
        return true;
    }

    bool element(const Namespaces& outer, int depth, std::string* out) {
        // Bounds the recursion: the root has depth 0, so 33 levels are accepted.
        if (depth > 32) return fail("elements nested too deeply");
        ++pos_;  // '<'
        std::string qname;
        if (!name(&qname)) return false;
        std::vector<std::pair<std::string, std::string>> attrs;
        if (!attributes(&attrs)) return false;

        // A copy, so a declaration here can hide an outer one for this element and its children
        // and is gone again for its siblings.
        Namespaces ns = outer;
        std::vector<std::pair<std::string, std::string>> plain;
        // Declarations are gathered before a name is resolved, because an xmlns attribute may
        // stand after the attribute that uses its prefix.
        for (const auto& a : attrs) {
            if (a.first == "xmlns") ns[""] = a.second;
            else if (a.first.compare(0, 6, "xmlns:") == 0) ns[a.first.substr(6)] = a.second;
            else plain.push_back(a);
        }
        std::string line(depth * 2, ' '), resolved;
        if (!resolve(qname, ns, true, &resolved)) return false;
        line += resolved;
        std::vector<std::pair<std::string, std::string>> named;
        for (const auto& a : plain) {
            if (!resolve(a.first, ns, false, &resolved)) return false;
            named.emplace_back(resolved, a.second);
        }
        // Sorted after resolving, so neither the order in the source nor the choice of prefix
        // affects the outline.
        std::sort(named.begin(), named.end());
        for (const auto& a : named) line += " " + a.first + "=\"" + a.second + "\"";

        if (s_.compare(pos_, 2, "/>") == 0) {
            pos_ += 2;
            *out += line + "\n";
            return true;
        }
        if (!at('>')) return fail("malformed tag " + qname);
        ++pos_;

        // The element's line has to precede its children, but its text is known only at the end
        // tag, so the children's lines are held back here. Text pieces around children are joined:
        // <a>x<b/>y</a> gives {}a = "xy", then {}b indented by two.
        std::string text, children;
        for (;;) {
            size_t lt = s_.find('<', pos_);
            if (lt == std::string::npos) return fail("element " + qname + " is not closed");
            text += s_.substr(pos_, lt - pos_);
            pos_ = lt;
            if (s_.compare(pos_, 4, "<!--") == 0) {
                if (!comment()) return false;
            } else if (s_.compare(pos_, 2, "</") == 0) {
                pos_ += 2;
                std::string closing;
                if (!name(&closing)) return false;
                skipSpace();
                if (closing != qname || !at('>')) return fail("element " + qname + " is closed by " + closing);
                ++pos_;
                break;
            } else if (s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
                return fail("processing instructions, CDATA and declarations are not handled");
            } else if (!element(ns, depth + 1, &children)) {
                return false;
            }
        }
        if (text.find('&') != std::string::npos) return fail("entity references are not handled");
        text = trim(text);
        if (!text.empty()) line += " = \"" + text + "\"";
        *out += line + "\n" + children;
        return true;
    }

    const std::string& s_;
    std::string* error_;
    size_t pos_ = 0;
};

}  // namespace

// A failed parse can leave part of the outline behind, so callers must look at the return value
// first. error is written only on failure. The Parser keeps a reference to text, which has to stay
// unchanged during the call.
bool xmlOutline(const std::string& text, std::string* outline, std::string* error) {
    outline->clear();
    Parser parser(text, error);
    return parser.document(outline);
}
