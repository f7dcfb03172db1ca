/*
 * Turns the library's small syntax values into printable documents. Most printers wrap the string
 * from a matching text function in a single `text` document, so the wording is decided there and
 * not here. Tensors and the builtin constructors that hold them take a longer path, through the
 * `prettyTensor` template, which folds the elements into nested lists. Constant words come from
 * one shared table, read by index through small accessor functions.
 */
#include "Syntax/Pretty.hpp"

namespace quorlan::syntax {

using platform::text;

Doc prettyProvenance(const Provenance& p) { return text(provenanceText(p)); }
Doc prettyModule(const Module& m) { return text(moduleText(m)); }
Doc prettyIdentifier(const Identifier& id) { return text(identifierText(id)); }
Doc prettyFieldName(const FieldName& f) { return text(f.name); }
Doc prettyVisibility(Visibility v) { return text(visibilityText(v)); }
Doc prettyRelevance(Relevance r) { return text(relevanceText(r)); }

Doc prettyBool(bool b) { return text(b ? "True" : "False"); }
Doc prettyRational(const mpq_class& q) { return text(prettyRationalText(q)); }

// The two-argument call selects the header template, not this overload, so it does not recurse;
// the lambda decides how one element prints.
Doc prettyTensor(const Tensor<bool>& t) { return prettyTensor([](bool b) { return prettyBool(b); }, t); }
Doc prettyTensor(const Tensor<std::int64_t>& t) {
  return prettyTensor([](std::int64_t v) { return text(std::to_string(v)); }, t);
}
// Elements go through `prettyRational`, so a rational reads the same inside a tensor as alone.
Doc prettyTensor(const Tensor<mpq_class>& t) {
  return prettyTensor([](const mpq_class& q) { return prettyRational(q); }, t);
}

// The three tensor literals are tested first because they need list layout; every other
// constructor falls through to its plain text.
Doc prettyBuiltinConstructor(const BuiltinConstructor& c) {
  if (const auto* x = std::get_if<BoolTensorLiteral>(&c)) return prettyTensor(x->value());
  if (const auto* x = std::get_if<NatTensorLiteral>(&c)) return prettyTensor(x->value());
  if (const auto* x = std::get_if<RatTensorLiteral>(&c)) return prettyTensor(x->value());
  return text(builtinConstructorText(c));
}
Doc prettyBuiltinFunction(const BuiltinFunction& f) { return text(builtinFunctionText(f)); }
Doc prettyBuiltinType(const BuiltinType& t) { return text(builtinTypeText(t)); }
Doc prettyBuiltinCast(const BuiltinCast& c) { return text(builtinCastText(c)); }
Doc prettyDerivedFunction(const DerivedFunction& d) { return text(derivedFunctionText(d)); }
Doc prettyTypeClass(const TypeClass& c) { return text(typeClassText(c)); }
Doc prettyTypeClassOp(const TypeClassOp& o) { return text(typeClassOpText(o)); }

// Constructors are split off so that tensor literals keep their list layout at this level too.
Doc prettyBuiltin(const Builtin& b) {
  if (const auto* c = std::get_if<BuiltinConstructor>(&b)) return prettyBuiltinConstructor(*c);
  return text(builtinText(b));
}

Doc prettyQuantifier(Quantifier q) { return text(quantifierText(q)); }
Doc prettyComparisonOp(ComparisonOp op) { return text(comparisonOpName(op)); }
Doc prettyParameterSort(ParameterSort s) { return text(parameterSortText(s)); }
Doc prettyFunctionPosition(const FunctionPosition& p) { return text(functionPositionText(p)); }

namespace {
// Each fixed document is built once so that every use is the same document.
const Doc& fixed(int which) {
  // Built on the first call and kept until the program ends, so the returned references stay
  // valid. The accessors below pass positions as bare numbers: inserting an entry in the middle
  // shifts every later one, so new words belong at the end.
  static const Doc docs[] = {text("Nat"), text("Rat"), text("not"), text("and"), text("or"),
                             text("=>"), text("Index"), text("."), text("InList"), text("tuple"),
                             text("tupleAt"), text("tupleForeach"), text("@")};
  // The index is not checked; `which` must be 0 to 12.
  return docs[which];
}
}  // namespace

const Doc& natDomainDoc() { return fixed(0); }
const Doc& ratDomainDoc() { return fixed(1); }
// Any value other than `AddNat` prints as "Rat".
Doc prettyDomain(AddDomain d) { return d == AddDomain::AddNat ? natDomainDoc() : ratDomainDoc(); }
Doc prettyDomain(MulDomain d) { return d == MulDomain::MulNat ? natDomainDoc() : ratDomainDoc(); }
// The argument is unnamed because the result does not depend on it.
Doc prettyDomain(NegDomain) { return ratDomainDoc(); }
Doc prettyDomain(SubDomain) { return ratDomainDoc(); }
Doc prettyDomain(DivDomain) { return ratDomainDoc(); }
Doc prettyDomain(MinDomain) { return ratDomainDoc(); }
Doc prettyDomain(MaxDomain) { return ratDomainDoc(); }

const Doc& negationDoc() { return fixed(2); }
const Doc& conjunctionDoc() { return fixed(3); }
const Doc& disjunctionDoc() { return fixed(4); }
const Doc& implicationDoc() { return fixed(5); }
// Shares slot 0 with `natDomainDoc`, so changing that word changes both.
const Doc& natComparisonDoc() { return fixed(0); }
const Doc& indexComparisonDoc() { return fixed(6); }
const Doc& pointwiseComparisonDoc() { return fixed(7); }
// Slot 6 also serves `indexComparisonDoc`.
const Doc& indexQuantificationDoc() { return fixed(6); }
const Doc& listQuantificationDoc() { return fixed(8); }
const Doc& naryProductDoc() { return fixed(9); }
const Doc& naryProductAtDoc() { return fixed(10); }
const Doc& naryProductForeachDoc() { return fixed(11); }

Doc prettyAnnotation(Annotation a) { return text(annotationText(a)); }
const Doc& abstractSortPrefixDoc() { return fixed(12); }
Doc abstractSortPieceDoc(const DefAbstractSort& s) { return text(abstractSortPieceText(s)); }
// Joins the two pieces with nothing between them, as "@" and "network" give "@network".
Doc prettyDefAbstractSort(const DefAbstractSort& s) { return abstractSortPrefixDoc() + abstractSortPieceDoc(s); }

}  // namespace quorlan::syntax
