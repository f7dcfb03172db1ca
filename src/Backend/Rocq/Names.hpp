#pragma once
// Which names Rocq can read as printed: the rules the theorem-prover name checks apply to the
// names of a Rocq module.

#include <optional>
#include <string>
#include <string_view>

namespace quorlan::rocq {

// Why Rocq cannot read `name` as one identifier, as a clause ("it is a keyword"), or nothing when
// it can. An identifier starts with a letter (as the specification language's names do) or `_`,
// and goes on with letters, decimal digits, `_` and `'`; `_` alone and the keywords of Rocq's
// vernacular and terms are refused.
std::optional<std::string> rocqNameProblem(std::string_view name);

// The same, and `R` is refused too: a module that uses rationals declares `R` in its preamble.
std::optional<std::string> rocqNameProblemWithReals(std::string_view name);

}  // namespace quorlan::rocq
