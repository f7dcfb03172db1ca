/*
 * Builds the builtins, expressions and arguments that the decidability tests feed in and compare
 * against. `fn`, `cls` and `op` lift one alternative into the whole vocabulary, `node` and
 * `applied` turn the result into an expression, and `run` evaluates a DSL builder at a chosen
 * provenance. Provenance defaults to none wherever it can be given.
 */
#pragma once
// Small builders over the decidability vocabulary shared by its tests.

#include <string>
#include <vector>

#include "Data/Builtin/Decidability/Core.hpp"
#include "Data/Code/DSL.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::test::dec {

using namespace quorlan::decidability;
namespace s = syntax;
using D = DecidabilityBuiltin;
using DE = Expr<D>;
using DArg = ExprArg<D>;
using DX = dsl::DSLExpr<D>;

inline DE node(const D& b, Provenance p = noProvenance) { return DE::Builtin(std::move(p), b); }
inline DArg explicitArg(DE e) { return DArg{noProvenance, s::Explicit, s::Relevant, std::move(e)}; }
inline DE applied(const D& b, std::vector<DArg> args, Provenance p = noProvenance) {
  // An empty list gives the bare builtin, so no application without arguments is built here.
  if (args.empty()) return node(b, std::move(p));
  return DE::UnsafeApp(node(b, std::move(p)), std::move(args));
}
inline DE run(const DX& x, Provenance p = noProvenance) { return dsl::fromDSL<D>(p, x); }

inline D fn(const DecidabilityBuiltinFunction& f) { return function(f); }
inline D cls(const DecidabilityBuiltinTypeClass& c) { return typeClass(c); }
inline D op(const DecidabilityBuiltinTypeClassOp& o) { return typeClassOp(o); }
inline D tensorClass(const TensorTypeClassField& f) { return cls(HasTensorTypeClassField{f}); }
inline D vectorClass(VectorTypeClassField f) { return cls(HasVectorTypeClassField{f}); }

// Callers pass as many elements as the product of the shape, for example four for `{2, 2}` and
// none for `{0}`.
inline s::Tensor<bool> boolTensor(s::TensorShape shape, std::vector<bool> elements) {
  return s::Tensor<bool>::denseUnchecked(std::move(shape), std::move(elements));
}

}  // namespace quorlan::test::dec
