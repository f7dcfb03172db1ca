#pragma once
// Names of declarations, modules and record fields.

#include <compare>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Syntax/Module.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {

using Name = std::string;

// A declaration's name: module path and name. Ordered by path element by
// element (a proper prefix first), then by name as UTF-8 bytes.
struct Identifier {
  ModulePath modulePath;
  Name name;
  auto operator<=>(const Identifier&) const = default;
};

inline const Name& identifierName(const Identifier& id) { return id.name; }
Identifier stdlibIdentifier(Name name);
Identifier userIdentifier(Name name);
// Path, ".", name; an empty path gives the name alone.
std::string identifierText(const Identifier& id);

// A record field: equal and ordered by its name only.
struct FieldName {
  Provenance provenance;
  Name name;
  friend bool operator==(const FieldName& a, const FieldName& b) { return a.name == b.name; }
  friend std::strong_ordering operator<=>(const FieldName& a, const FieldName& b) {
    return a.name <=> b.name;
  }
};

inline const Provenance& provenanceOf(const FieldName& f) { return f.provenance; }

// Debug forms: "User", "RecordModule \"R\"", "Identifier [User] \"f\"",
// "FieldName  \"x\"" (the provenance shows as nothing); parenthesised at
// precedence 11.
std::string showModule(const Module& m, int prec = 0);
std::string showIdentifier(const Identifier& id, int prec = 0);
std::string showFieldName(const FieldName& f, int prec = 0);

}  // namespace quorlan::syntax
