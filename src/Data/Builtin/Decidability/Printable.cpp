/*
 * Turns a builtin into a printable document, and into an expression over the standard vocabulary
 * so that the standard printer can handle whole terms. prettyBuiltin dispatches on the variant:
 * standard builtins go to the shared printers, the rest to the functions above it. convertBuiltin
 * carries standard builtins over as they are and passes prettyBuiltin's document for the others to
 * cheatConvertBuiltin, so changing a printed form also changes the converted name.
 */
#include "Data/Builtin/Decidability/Printable.hpp"

#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace decidability {

namespace s = syntax;
using platform::Doc;
using platform::Overloaded;
using platform::text;

// The bytes are the letter's UTF-8 encoding, written as escapes so that they do not depend on the
// source file's encoding. The document is built on the first call and then shared.
const Doc& propMarkerDoc() {
  static const Doc marker = text("\xE1\xB5\x96");
  return marker;
}

// PropType and the two casts print as plain words; the other forms end in the marker. Comparisons
// and quantifiers put the operator or quantifier first, then the mark for their domain. There is
// no catch-all arm, so a new alternative fails to compile until it gets a printed form.
Doc prettyFunction(const DecidabilityBuiltinFunction& f) {
  const Doc& p = propMarkerDoc();
  return std::visit(Overloaded{
                        [](const PropType&) { return text("Prop"); },
                        [](const BoolTensorToProp&) { return text("boolTensorToProp"); },
                        [](const BoolVectorToProp&) { return text("boolVectorToProp"); },
                        [&](const PropTrue&) { return text("true") + p; },
                        [&](const PropFalse&) { return text("false") + p; },
                        [&](const PropNot&) { return s::negationDoc() + p; },
                        [&](const PropAnd&) { return s::conjunctionDoc() + p; },
                        [&](const PropOr&) { return s::disjunctionDoc() + p; },
                        [&](const PropImplies&) { return s::implicationDoc() + p; },
                        [&](const PropCompareNat& x) { return s::prettyComparisonOp(x.op) + s::natComparisonDoc() + p; },
                        [&](const PropCompareIndex& x) {
                          return s::prettyComparisonOp(x.op) + s::indexComparisonDoc() + p;
                        },
                        [&](const PropCompareRatTensorPointwise& x) {
                          return s::prettyComparisonOp(x.op) + s::pointwiseComparisonDoc() + p;
                        },
                        [&](const PropNaryProduct&) { return s::naryProductDoc() + p; },
                        [&](const PropNaryProductAt&) { return s::naryProductAtDoc() + p; },
                        [&](const PropNaryProductForeach&) { return s::naryProductForeachDoc() + p; },
                        [&](const PropQuantifyIndex& x) {
                          return s::prettyQuantifier(x.quantifier) + s::indexQuantificationDoc() + p;
                        },
                        [&](const PropQuantifyInList& x) {
                          return s::prettyQuantifier(x.quantifier) + s::listQuantificationDoc() + p;
                        },
                    },
                    f);
}

Doc prettyTypeClass(const DecidabilityBuiltinTypeClass& c) { return text(showTypeClass(c)); }

Doc prettyTypeClassOp(const DecidabilityBuiltinTypeClassOp& o) { return text(showTypeClassOp(o)); }

Doc prettyDecBoolTensor(const DecBoolTensor& t) { return s::prettyTensor(t.tensor); }

Doc prettyBuiltin(const DecidabilityBuiltin& b) {
  return std::visit(Overloaded{
                        [](const s::BuiltinType& x) { return s::prettyBuiltinType(x); },
                        [](const s::BuiltinFunction& x) { return s::prettyBuiltinFunction(x); },
                        [](const s::BuiltinConstructor& x) { return s::prettyBuiltinConstructor(x); },
                        [](const s::DerivedFunction& x) { return s::prettyDerivedFunction(x); },
                        [](const DecidabilityBuiltinTypeClass& x) { return prettyTypeClass(x); },
                        [](const DecidabilityBuiltinTypeClassOp& x) { return prettyTypeClassOp(x); },
                        [](const DecidabilityBuiltinFunction& x) { return prettyFunction(x); },
                    },
                    b);
}

}  // namespace decidability

Expr<Builtin> ConvertableBuiltinTraits<DecidabilityBuiltin, Builtin>::convertBuiltin(const Provenance& p,
                                                                                   const DecidabilityBuiltin& b) {
  namespace s = syntax;
  using E = Expr<Builtin>;
  // A standard alternative takes its own arm, since overload resolution prefers an exact
  // non-template parameter to the generic one. The generic arm ignores the visited value and
  // prints b as a whole, so an alternative added to the variant would land there without a compile
  // error.
  return std::visit(platform::Overloaded{
                        [&](const s::BuiltinType& x) { return E::Builtin(p, Builtin{x}); },
                        [&](const s::BuiltinFunction& x) { return E::Builtin(p, Builtin{x}); },
                        [&](const s::BuiltinConstructor& x) { return E::Builtin(p, Builtin{x}); },
                        [&](const s::DerivedFunction& x) { return E::Builtin(p, Builtin{x}); },
                        [&](const auto&) { return cheatConvertBuiltin<Builtin>(p, decidability::prettyBuiltin(b)); },
                    },
                    b);
}

// The header declares this instantiation extern, so it must be emitted here, where the template's
// definition is visible; otherwise code that uses it could fail to link.
template Expr<Builtin> convertExprBuiltins<DecidabilityBuiltin, Builtin>(const Expr<DecidabilityBuiltin>&);

}  // namespace quorlan
