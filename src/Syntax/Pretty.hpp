#pragma once
// Printed forms (documents) of the library's small types: provenances,
// identifiers, visibilities, builtins, rationals, tensors, declaration sorts,
// and the fixed documents other printers reuse.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Doc.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/Tensor.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan::syntax {

using platform::Doc;
using platform::layoutAsText;

Doc prettyProvenance(const Provenance& p);
Doc prettyModule(const Module& m);
// Module path, ".", name ("User.f"); an empty path prints the name alone.
Doc prettyIdentifier(const Identifier& id);
Doc prettyFieldName(const FieldName& f);
Doc prettyVisibility(Visibility v);
Doc prettyRelevance(Relevance r);

Doc prettyBuiltin(const Builtin& b);
Doc prettyBuiltinConstructor(const BuiltinConstructor& c);
Doc prettyBuiltinFunction(const BuiltinFunction& f);
Doc prettyBuiltinType(const BuiltinType& t);
Doc prettyBuiltinCast(const BuiltinCast& c);
Doc prettyDerivedFunction(const DerivedFunction& d);
Doc prettyTypeClass(const TypeClass& c);
Doc prettyTypeClassOp(const TypeClassOp& o);
Doc prettyQuantifier(Quantifier q);
Doc prettyComparisonOp(ComparisonOp op);  // the text of comparisonOpName
Doc prettyParameterSort(ParameterSort s);
Doc prettyFunctionPosition(const FunctionPosition& p);

// Operation domains: one shared document for the natural-number domains
// ("Nat") and one for every rational-tensor domain ("Rat").
const Doc& natDomainDoc();
const Doc& ratDomainDoc();
Doc prettyDomain(AddDomain d);
Doc prettyDomain(MulDomain d);
Doc prettyDomain(NegDomain d);
Doc prettyDomain(SubDomain d);
Doc prettyDomain(DivDomain d);
Doc prettyDomain(MinDomain d);
Doc prettyDomain(MaxDomain d);

// Fixed documents reused by the printers of other vocabularies.
const Doc& negationDoc();            // "not"
const Doc& conjunctionDoc();         // "and"
const Doc& disjunctionDoc();         // "or"
const Doc& implicationDoc();         // "=>"
const Doc& natComparisonDoc();       // "Nat"
const Doc& indexComparisonDoc();     // "Index"
const Doc& pointwiseComparisonDoc(); // "."
const Doc& indexQuantificationDoc(); // "Index"
const Doc& listQuantificationDoc();  // "InList"
const Doc& naryProductDoc();         // "tuple"
const Doc& naryProductAtDoc();       // "tupleAt"
const Doc& naryProductForeachDoc();  // "tupleForeach"

Doc prettyAnnotation(Annotation a);  // "@property"
// The common prefix piece ("@") and the sort piece of a declaration sort.
const Doc& abstractSortPrefixDoc();
Doc abstractSortPieceDoc(const DefAbstractSort& s);
Doc prettyDefAbstractSort(const DefAbstractSort& s);  // "@network", ...

// "0.5", "3.0", "-1.25", "1/3".
Doc prettyRational(const mpq_class& q);
Doc prettyBool(bool b);  // "True" / "False"

// A tensor as nested lists in the printer's list layout, each element by
// `printElem`; a rank-0 tensor prints its element.
template <class E, class P>
Doc prettyTensor(P&& printElem, const Tensor<E>& t) {
  return foldMapTensor([&](const auto& e) { return Doc(printElem(e)); },
                       [](const TensorShape&, std::vector<Doc> parts) { return platform::list(parts); }, t);
}
// The same over a shape and its row-major elements.
template <class E, class P>
Doc prettyTensorLike(P&& printElem, const TensorShape& shape, const std::vector<E>& elements) {
  return foldMapTensorLike([&](const E& e) { return Doc(printElem(e)); },
                           [](const TensorShape&, std::vector<Doc> parts) { return platform::list(parts); },
                           shape, elements);
}
Doc prettyTensor(const Tensor<bool>& t);
Doc prettyTensor(const Tensor<std::int64_t>& t);
Doc prettyTensor(const Tensor<mpq_class>& t);

}  // namespace quorlan::syntax
