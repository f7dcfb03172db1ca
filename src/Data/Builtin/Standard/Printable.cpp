/*
 * Tells the printer how to show each standard builtin. The text comes from the syntax library,
 * while a coercion is answered with a function that takes the argument list and returns the
 * expression to show in place of the application. Builtins outside these cases give nothing.
 */
#include "Data/Builtin/Standard/Printable.hpp"

#include <utility>
#include <vector>

#include "Syntax/Error.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using E = Expr<Builtin>;

// The converted value is the last argument; provenance, visibility and relevance are not shown.
E lastArgument(const std::vector<ExprArg<Builtin>>& args) {
  // Calling `back()` on an empty vector is undefined, so an empty argument list is reported before
  // the read.
  if (args.empty()) s::developerError(platform::text("a coercion was shown without its converted argument"));
  return args.back().expr;
}

// The vector-literal operation is shown whole, with its own provenance cleared.
E vectorLiteralOperation(const std::vector<ExprArg<Builtin>>& args) {
  // Only the arguments are passed in, so the head is rebuilt here; the arguments keep whatever
  // provenance they carry.
  E head = E::Builtin(noProvenance, Builtin{s::TypeClassOp{s::VecLiteralTC{}}});
  if (args.empty()) return head;
  return E::UnsafeApp(std::move(head), args);
}

bool isLiteralCoercion(const Builtin& b) {
  // Every cast but the one from vector to list hides behind its argument.
  if (const auto* c = std::get_if<s::BuiltinCast>(&b)) return !std::holds_alternative<s::FromVectorToList>(*c);
  if (const auto* op = std::get_if<s::TypeClassOp>(&b))
    return std::holds_alternative<s::FromNatTC>(*op) || std::holds_alternative<s::FromRatTC>(*op);
  return false;
}

}  // namespace

platform::Doc PrintableBuiltinTraits<Builtin>::pretty(const Builtin& b) { return s::prettyBuiltin(b); }

std::optional<CoercionArgs<Builtin>> PrintableBuiltinTraits<Builtin>::coercionArgs(const Builtin& b) {
  if (isLiteralCoercion(b)) return CoercionArgs<Builtin>(lastArgument);
  // `isLiteralCoercion` is false for the vector-literal operation, so it reaches this test and
  // gets its own display function.
  if (const auto* op = std::get_if<s::TypeClassOp>(&b))
    if (std::holds_alternative<s::VecLiteralTC>(*op)) return CoercionArgs<Builtin>(vectorLiteralOperation);
  return std::nullopt;
}

std::optional<Identifier> PrintableBuiltinTraits<Builtin>::isDerivedBuiltin(const Builtin& b) {
  if (const auto* d = std::get_if<s::DerivedFunction>(&b)) return s::identifierOf(*d);
  return std::nullopt;
}

static_assert(PrintableBuiltin<Builtin>);

}  // namespace quorlan
