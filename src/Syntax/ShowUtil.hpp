#pragma once
// Helpers for the debug ("show") forms: constructor name, fields at
// precedence 11 separated by one space, parenthesised at precedence 11 or
// more; texts quoted with C escapes; lists "[a,b]"; pairs "(a,b)".

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::syntax::show {

inline constexpr int appPrec = 11;

// "(" s ")" when prec >= 11, else s.
std::string parenIf(bool cond, const std::string& s);
// Constructor with already-shown fields: "C f1 f2", parenthesised at
// precedence 11 when there is at least one field.
std::string con(const std::string& name, const std::vector<std::string>& fields, int prec);
std::string quoted(const std::string& text);
std::string integer(std::int64_t v, int prec);
std::string boolean(bool b);
std::string list(const std::vector<std::string>& items);
std::string pair(const std::string& a, const std::string& b);

}  // namespace quorlan::syntax::show
