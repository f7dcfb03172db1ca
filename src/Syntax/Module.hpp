#pragma once
// Modules and module paths.

#include <compare>
#include <string>
#include <variant>
#include <vector>

namespace quorlan::syntax {

// The user's program, the standard library, or the module of a record.
struct User {
  auto operator<=>(const User&) const = default;
};
struct StdLib {
  auto operator<=>(const StdLib&) const = default;
};
struct RecordModule {
  std::string text;
  auto operator<=>(const RecordModule&) const = default;
};

// Ordered by constructor, then by text (bytes compared unsigned).
using Module = std::variant<User, StdLib, RecordModule>;
using ModulePath = std::vector<Module>;

// "User", "StdLib" or the record module's text.
std::string moduleText(const Module& m);
// The module texts joined by ".".
std::string modulePathText(const ModulePath& path);

}  // namespace quorlan::syntax
