/*
 * Turns a `ParseError` value into its kind name, its place and a one-line debug text. The kind
 * number is the index of the variant alternative, and showParseError joins the name for that
 * index, the provenance if it is not empty, and the fields of the alternative. Both visitors pick
 * their branch by type at compile time. The name table has to follow the order of the alternatives
 * in the variant, so the two change together.
 */
#include "Syntax/Parse/ParseError.hpp"

#include <array>

namespace quorlan::syntax {

namespace {

// Escapes the quote and the backslash only; a line break in the text is copied as it is.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string orderOperatorText(const OrderOperator& o) {
  return comparisonOpName(o.op) + (o.pointwise ? "." : "");
}

std::string parseErrorKindName(std::size_t kind) {
  static constexpr std::array<const char*, 14> names = {
      "RawParseError",          "MissingDefinitionOrAnnotation",
      "ConflictingDeclarationAnnotations", "UnexpectedDefinition",
      "MissingDefinition",      "UnattachedAnnotation",
      "FunctionNameMismatch",   "UnknownAnnotationOption",
      "InvalidAnnotationOptionValue", "MissingAnnotationOption",
      "DuplicateAnnotationOption", "UnknownSymbol",
      "MissingVariableNames",   "ChainedOrders"};
  // An index past the table, such as the one of a valueless variant, gives the fallback name
  // instead of reading beyond the array.
  return kind < names.size() ? names[kind] : "UnknownParseErrorKind";
}

Provenance parseErrorProvenance(const ParseError& e) {
  return std::visit(
      [](const auto& x) -> Provenance {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, RawParseError>) {
          return noProvenance;
        } else if constexpr (std::is_same_v<X, InvalidAnnotationOptionValue>) {
          return provenanceOf(x.value);
        } else {
          // This branch compiles only for alternatives with a `provenance` member; a kind without
          // one needs its own branch above.
          return x.provenance;
        }
      },
      e);
}

std::string showParseError(const ParseError& e) {
  std::string out = parseErrorKindName(e.index());
  const Provenance p = parseErrorProvenance(e);
  if (!p.isEmpty()) out += " at " + provenanceText(p);
  const auto field = [&](const std::string& s) { out += " " + s; };
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // The chain has no final else: a kind added to the variant compiles without a branch here,
        // but its fields are then not printed.
        if constexpr (std::is_same_v<X, RawParseError>) {
          field(quoted(x.text));
        } else if constexpr (std::is_same_v<X, MissingDefinitionOrAnnotation>) {
          field(quoted(x.name));
        } else if constexpr (std::is_same_v<X, ConflictingDeclarationAnnotations>) {
          field(quoted(x.name)), field(abstractSortText(x.first)), field(abstractSortText(x.second));
        } else if constexpr (std::is_same_v<X, UnexpectedDefinition>) {
          field(quoted(x.name)), field(abstractSortText(x.sort));
        } else if constexpr (std::is_same_v<X, MissingDefinition>) {
          field(quoted(x.name)), field(annotationText(x.annotation));
        } else if constexpr (std::is_same_v<X, UnattachedAnnotation>) {
          field(quoted(x.annotation));
        } else if constexpr (std::is_same_v<X, FunctionNameMismatch>) {
          field(quoted(x.first)), field(quoted(x.second));
        } else if constexpr (std::is_same_v<X, UnknownAnnotationOption>) {
          field(quoted(x.annotation)), field(quoted(x.option));
          // The bare word stays distinct from a suggestion that reads none, because a real
          // suggestion is printed in quotes.
          field(x.suggestion ? quoted(*x.suggestion) : "none");
        } else if constexpr (std::is_same_v<X, InvalidAnnotationOptionValue>) {
          field(quoted(x.option)), field(showExpr(x.value, 11));
        } else if constexpr (std::is_same_v<X, MissingAnnotationOption> ||
                             std::is_same_v<X, DuplicateAnnotationOption>) {
          field(quoted(x.annotation)), field(quoted(x.option));
        } else if constexpr (std::is_same_v<X, UnknownSymbol>) {
          field(quoted(x.symbol));
        } else if constexpr (std::is_same_v<X, MissingVariableNames>) {
          field(quoted(x.token));
        } else if constexpr (std::is_same_v<X, ChainedOrders>) {
          field(orderOperatorText(x.first)), field(orderOperatorText(x.second));
        }
      },
      e);
  return out;
}

}  // namespace quorlan::syntax
