#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan {

// The record-form debug text of the option records: the constructor name, then
// `{field = value, ...}` in declaration order, each value in its standard rendering (texts quoted,
// `Nothing`/`Just x`, `True`/`False`, lists in brackets, maps as `fromList [(k,v)]`). It serves
// test failure output; nothing parses it.
class RecordText {
public:
    explicit RecordText(std::string constructor);
    RecordText& field(std::string_view name, std::string_view value);
    std::string str() const;

private:
    std::string text_;
    bool first_ = true;
};

std::string showText(std::string_view text);
std::string showBool(bool value);
std::string showTexts(const std::vector<std::string>& texts);
std::string showTextMap(const std::map<std::string, std::string>& map);
std::string showOptionalText(const std::optional<std::string>& text);
// `Just x` with x already rendered; wrapped in parentheses when it has spaces of its own.
std::string showJust(const std::string& rendered);

}  // namespace quorlan
