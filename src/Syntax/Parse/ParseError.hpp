#pragma once
// The errors of reading and elaborating .qlx text: fourteen kinds, each a struct; the kind number
// is the position in the `ParseError` variant. Every failure of the parser or the elaborator is
// one such value, returned, never thrown.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "Syntax/Decl.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Expr.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {

// 0: any text the grammar rejects. The text is complete: "Error in " + position + ": " + what
// was found and what was expected.
struct RawParseError {
  std::string text;
  bool operator==(const RawParseError&) const = default;
};

// 1: a signature without a definition and without a sort annotation.
struct MissingDefinitionOrAnnotation {
  Provenance provenance;
  Name name;
  bool operator==(const MissingDefinitionOrAnnotation&) const = default;
};

// 2: two sort annotations on one declaration; at the second annotation.
struct ConflictingDeclarationAnnotations {
  Provenance provenance;
  Name name;
  DefAbstractSort first;
  DefAbstractSort second;
  bool operator==(const ConflictingDeclarationAnnotations&) const = default;
};

// 3: a sort-annotated declaration with a definition; at the definition's name.
struct UnexpectedDefinition {
  Provenance provenance;
  Name name;
  DefAbstractSort sort;
  bool operator==(const UnexpectedDefinition&) const = default;
};

// 4: `@property` without a definition; at the annotation.
struct MissingDefinition {
  Provenance provenance;
  Name name;
  Annotation annotation = AnnProperty;
  bool operator==(const MissingDefinition&) const = default;
};

// 5: annotations followed by the end of the text or by a `type`/`record` declaration.
struct UnattachedAnnotation {
  Provenance provenance;
  std::string annotation;  // as written
  bool operator==(const UnattachedAnnotation&) const = default;
};

// 6: a definition whose name differs from its signature's; at the definition's name.
struct FunctionNameMismatch {
  Provenance provenance;
  Name first;   // the signature's
  Name second;  // the definition's
  bool operator==(const FunctionNameMismatch&) const = default;
};

// 7: an option the annotation does not know; at the option.
struct UnknownAnnotationOption {
  Provenance provenance;
  std::string annotation;  // without "@"
  std::string option;
  std::optional<std::string> suggestion;
  bool operator==(const UnknownAnnotationOption&) const = default;
};

// 8: `infer` given anything but `True` or `False`. No provenance of its own: the value's.
struct InvalidAnnotationOptionValue {
  std::string option;
  Expr value;
  bool operator==(const InvalidAnnotationOptionValue&) const = default;
};

// 9: an option written without a value.
struct MissingAnnotationOption {
  Provenance provenance;
  std::string annotation;
  std::string option;
  bool operator==(const MissingAnnotationOption&) const = default;
};

// 10: an option given twice; at the second one.
struct DuplicateAnnotationOption {
  Provenance provenance;
  std::string annotation;
  std::string option;
  bool operator==(const DuplicateAnnotationOption&) const = default;
};

// 11: a run of symbol characters that is no symbol of the grammar.
struct UnknownSymbol {
  Provenance provenance;
  std::string symbol;
  bool operator==(const UnknownSymbol&) const = default;
};

// 12: a binder keyword with no variable after it; at the keyword.
struct MissingVariableNames {
  Provenance provenance;
  std::string token;
  bool operator==(const MissingVariableNames&) const = default;
};

// A comparison operator as written: reduced (`<=`) or pointwise (`<=.`).
struct OrderOperator {
  ComparisonOp op = ComparisonOp::Le;
  bool pointwise = false;
  bool operator==(const OrderOperator&) const = default;
};

// "<=", "<", ">=", ">", "==", "!="; pointwise ones followed by ".".
std::string orderOperatorText(const OrderOperator& o);

// 13: a chain of comparisons other than within {<=, <} or within {>=, >}; at the whole chain.
struct ChainedOrders {
  Provenance provenance;
  OrderOperator first;
  OrderOperator second;
  bool operator==(const ChainedOrders&) const = default;
};

using ParseError =
    std::variant<RawParseError, MissingDefinitionOrAnnotation, ConflictingDeclarationAnnotations,
                 UnexpectedDefinition, MissingDefinition, UnattachedAnnotation,
                 FunctionNameMismatch, UnknownAnnotationOption, InvalidAnnotationOptionValue,
                 MissingAnnotationOption, DuplicateAnnotationOption, UnknownSymbol,
                 MissingVariableNames, ChainedOrders>;

// The kind number (0 to 13).
inline std::size_t parseErrorKind(const ParseError& e) { return e.index(); }

// The kind's name, as "RawParseError".
std::string parseErrorKindName(std::size_t kind);

// Where the error points: its provenance, the value's for kind 8, and noProvenance for kind 0
// (whose position is inside its text).
Provenance parseErrorProvenance(const ParseError& e);

// A one-line debug description: the kind name and every field.
std::string showParseError(const ParseError& e);

// A value or the parse error that prevented it.
template <class T>
using ParseResult = std::variant<T, ParseError>;

}  // namespace quorlan::syntax
