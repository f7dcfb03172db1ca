/*
 * Builds debug text for option records by appending to strings. A caller chains field calls on a
 * RecordText, passing values already rendered, for instance by the show helpers here, and ends
 * with str.
 */
#include "CommandLine/RecordText.hpp"

#include <cstdio>

namespace quorlan {

RecordText::RecordText(std::string constructor) : text_(std::move(constructor)) {}

RecordText& RecordText::field(std::string_view name, std::string_view value) {
    text_ += first_ ? " {" : ", ";
    first_ = false;
    text_ += name;
    text_ += " = ";
    text_ += value;
    return *this;
}

// The brace is added to the returned copy, not to text_, so more fields can still follow a call;
// without fields the bare constructor name is returned.
std::string RecordText::str() const { return first_ ? text_ : text_ + "}"; }

std::string showText(std::string_view text) {
    std::string shown = "\"";
    for (char c : text) {
        // As a signed char, a byte from 0x80 up would be negative and pass the < 0x20 test;
        // unsigned, UTF-8 text goes through unchanged.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            shown += '\\';
            // The code is decimal: a tab becomes \9 and 0x7f becomes \127.
            shown += std::to_string(byte);
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

std::string showBool(bool value) { return value ? "True" : "False"; }

std::string showTexts(const std::vector<std::string>& texts) {
    std::string shown = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) shown += ",";
        shown += showText(texts[i]);
    }
    return shown + "]";
}

std::string showTextMap(const std::map<std::string, std::string>& map) {
    std::string shown = "fromList [";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) shown += ",";
        first = false;
        shown += '(';
        shown += showText(key);
        shown += ',';
        shown += showText(value);
        shown += ')';
    }
    return shown + "]";
}

std::string showOptionalText(const std::optional<std::string>& text) {
    if (!text) return "Nothing";
    std::string shown = "Just ";
    shown += showText(*text);
    return shown;
}

std::string showJust(const std::string& rendered) {
    std::string shown = "Just ";
    // Rendered 5 gives Just 5, and Just 5 gives Just (Just 5); a space inside quotes also brings
    // parentheses.
    if (rendered.find(' ') == std::string::npos) return shown += rendered;
    shown += '(';
    shown += rendered;
    shown += ')';
    return shown;
}

}  // namespace quorlan
