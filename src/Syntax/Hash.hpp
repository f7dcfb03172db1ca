#pragma once
// Structural hashes of the library's types, agreeing with their equality:
// provenance never enters a hash, visibilities hash by kind only, and
// binder names do not enter (binders differing only in name hash alike).
// Generic types take the payload's hash step.

#include <cstdint>

#include "Platform/Hash.hpp"
#include "Syntax/Arg.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/Tensor.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan::syntax {

using platform::StructuralHasher;

void hashInto(StructuralHasher& h, const Module& m);
void hashInto(StructuralHasher& h, const Identifier& id);
void hashInto(StructuralHasher& h, const FieldName& f);
void hashInto(StructuralHasher& h, Visibility v);
void hashInto(StructuralHasher& h, Relevance r);
void hashInto(StructuralHasher& h, const BinderNamingForm& f);
void hashInto(StructuralHasher& h, const BinderDisplayForm& f);
void hashInto(StructuralHasher& h, ComparisonOp op);
void hashInto(StructuralHasher& h, Quantifier q);
void hashInto(StructuralHasher& h, const FunctionPosition& p);
void hashInto(StructuralHasher& h, const mpq_class& q);
void hashInto(StructuralHasher& h, const Tensor<bool>& t);
void hashInto(StructuralHasher& h, const Tensor<std::int64_t>& t);
void hashInto(StructuralHasher& h, const Tensor<mpq_class>& t);
void hashInto(StructuralHasher& h, const BuiltinConstructor& c);
void hashInto(StructuralHasher& h, const BuiltinFunction& f);
void hashInto(StructuralHasher& h, const BuiltinType& t);
void hashInto(StructuralHasher& h, const BuiltinCast& c);
void hashInto(StructuralHasher& h, const DerivedFunction& d);
void hashInto(StructuralHasher& h, const TypeClass& c);
void hashInto(StructuralHasher& h, const TypeClassOp& o);
void hashInto(StructuralHasher& h, const Builtin& b);
void hashInto(StructuralHasher& h, Annotation a);
void hashInto(StructuralHasher& h, const DefAbstractSort& s);

// The argument without its provenance: visibility kind, relevance, then the
// expression through `hashExpr(h, expr)`.
template <class E, class HE>
void hashArg(StructuralHasher& h, const Arg<E>& a, HE&& hashExpr) {
  hashInto(h, a.visibility);
  hashInto(h, a.relevance);
  hashExpr(h, a.expr);
}

// The binder without provenance or name: naming-form constructor, flag,
// visibility kind, relevance, then the type through `hashType(h, type)`.
template <class T, class HT>
void hashBinder(StructuralHasher& h, const Binder<T>& b, HT&& hashType) {
  hashInto(h, b.displayForm);
  hashInto(h, b.visibility);
  hashInto(h, b.relevance);
  hashType(h, b.type);
}

// The 64-bit hash of one value.
template <class T>
std::uint64_t hashOf(const T& value) {
  StructuralHasher h;
  hashInto(h, value);
  return h.value();
}

}  // namespace quorlan::syntax
