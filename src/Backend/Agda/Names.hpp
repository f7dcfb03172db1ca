#pragma once
// Which names Agda can read as printed: the rule the theorem-prover name checks apply to the
// names of an Agda module.

#include <optional>
#include <string>
#include <string_view>

namespace quorlan::agda {

// Why Agda cannot read `name` as one identifier, as a clause ("it is a keyword"), or nothing when
// it can. Refused: the empty name; white space and any of . ; { } ( ) @ "; a keyword or `λ`; a
// primitive sort (`Set`, `Prop`, `Setω`, `SSet`, alone or followed by digits or subscript digits);
// two consecutive underscores; and a part between underscores that is a keyword, a reserved
// symbol, a number, or starts with an apostrophe.
std::optional<std::string> agdaNameProblem(std::string_view name);

}  // namespace quorlan::agda
