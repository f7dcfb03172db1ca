/*
 * Moves a standard-typed expression into the decidability vocabulary in two passes, and states
 * what the type of a property or network must satisfy. The first pass replaces builtins:
 * convertBuiltin splits them by kind and hands functions to convertFunction. The second adds holes
 * to uses of declarations by reading their types from the checker's free context, so a declaration
 * has to be there before an expression using it is converted. Neither pass solves a hole, and the
 * restriction only registers a constraint with the checker.
 */
#include "Compile/Type/Decidability/System.hpp"

#include <variant>
#include <vector>

#include "Compile/Context/Free.hpp"
#include "Compile/Type/Decidability/Instances.hpp"
#include "Compile/Type/RestrictionOrigin.hpp"
#include "Data/Code/ExprFreeVars.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
namespace dec = decidability;
using D = DecidabilityBuiltin;
using E = Expr<D>;
using Args = std::vector<ExprArg<D>>;

E applied(E head, Args args) {
  if (args.empty()) return head;
  return E::UnsafeApp(std::move(head), std::move(args));
}

// A tensor or vector class operation with a hole for the representation in front of the
// arguments.
E fieldOperation(const Provenance& p, const dec::DecidabilityBuiltinTypeClassOp& op, Args args) {
  // The hole goes in even when there are no arguments: a bare op becomes op {_}, and op x y
  // becomes op {_} x y. It carries the provenance of the occurrence, while the argument around it
  // has none.
  args.insert(args.begin(), ExprArg<D>{noProvenance, s::implicitArgVisibility, s::Relevant, E::Hole(p, "_")});
  return applied(E::Builtin(p, dec::typeClassOp(op)), std::move(args));
}
E tensorField(const Provenance& p, const dec::TensorTypeClassField& f, Args args) {
  return fieldOperation(p, dec::TensorTypeClassFieldTC{f}, std::move(args));
}
E vectorField(const Provenance& p, dec::VectorTypeClassField f, Args args) {
  return fieldOperation(p, dec::VectorTypeClassFieldTC{f}, std::move(args));
}

// A literal field applied to the literal itself (explicit, relevant, without provenance).
E literalField(const Provenance& p, const dec::DecidabilityBuiltinTypeClassOp& op, E literal) {
  // No representation hole is added here, unlike in fieldOperation: the literal is the only
  // argument.
  return E::UnsafeApp(E::Builtin(p, dec::typeClassOp(op)), {ExprArg<D>{noProvenance, s::Explicit, s::Relevant, std::move(literal)}});
}

E convertFunction(const Provenance& p, const s::BuiltinFunction& f, Args args) {
  using dec::VectorTypeClassField;
  // Exactly one alternative runs, so each may move the arguments. The generic lambda takes
  // whatever has no case of its own, so a function newly added to the variant is kept as a
  // standard function, without a compile error, until it gets a case here.
  return std::visit(
      platform::Overloaded{
          [&](const s::Not&) { return tensorField(p, dec::FieldNot{}, std::move(args)); },
          [&](const s::And&) { return tensorField(p, dec::FieldAnd{}, std::move(args)); },
          [&](const s::Or&) { return tensorField(p, dec::FieldOr{}, std::move(args)); },
          [&](const s::Implies&) { return tensorField(p, dec::FieldImplies{}, std::move(args)); },
          [&](const s::ReduceAndTensor&) { return tensorField(p, dec::FieldReduceAnd{}, std::move(args)); },
          [&](const s::ReduceOrTensor&) { return tensorField(p, dec::FieldReduceOr{}, std::move(args)); },
          [&](const s::CompareNat& x) { return tensorField(p, dec::FieldCompareNat{x.op}, std::move(args)); },
          [&](const s::CompareIndex& x) { return tensorField(p, dec::FieldCompareIndex{x.op}, std::move(args)); },
          [&](const s::CompareRatTensorPointwise& x) {
            return tensorField(p, dec::FieldCompareRatTensorPointwise{x.op}, std::move(args));
          },
          [&](const s::AtTensor&) { return tensorField(p, dec::FieldAtTensor{}, std::move(args)); },
          [&](const s::ForeachTensor&) { return tensorField(p, dec::FieldForeachTensor{}, std::move(args)); },
          [&](const s::AtVector&) { return vectorField(p, VectorTypeClassField::FieldAtVector, std::move(args)); },
          [&](const s::ForeachVector&) {
            return vectorField(p, VectorTypeClassField::FieldForeachVector, std::move(args));
          },
          [&](const auto&) { return applied(E::Builtin(p, dec::standardFunction(f)), std::move(args)); },
      },
      f);
}

E convertBuiltin(const Provenance& p, const Builtin& b, Args args) {
  return std::visit(
      platform::Overloaded{
          [&](const s::BuiltinType& t) {
            if (std::holds_alternative<s::TensorType>(t))
              return applied(E::Builtin(p, dec::typeClassOp(dec::TensorTypeTC{})), std::move(args));
            if (std::holds_alternative<s::VectorType>(t))
              return applied(E::Builtin(p, dec::typeClassOp(dec::VectorTypeTC{})), std::move(args));
            return applied(E::Builtin(p, dec::standardType(t)), std::move(args));
          },
          [&](const s::BuiltinConstructor& c) {
            // The constructor takes its arguments first, and for the two literals that whole
            // application becomes the field's single argument: a vector literal over x and y turns
            // into field (literal x y).
            E occurrence = applied(E::Builtin(p, dec::standardConstructor(c)), std::move(args));
            if (std::holds_alternative<s::BoolTensorLiteral>(c))
              return literalField(p, dec::TensorTypeClassFieldTC{dec::FieldFromBoolTensorLiteral{}}, std::move(occurrence));
            if (std::holds_alternative<s::VectorLiteral>(c))
              return literalField(p, dec::VectorTypeClassFieldTC{dec::VectorTypeClassField::FieldFromVectorLiteral},
                                  std::move(occurrence));
            return occurrence;
          },
          [&](const s::BuiltinFunction& f) { return convertFunction(p, f, std::move(args)); },
          [&](const s::DerivedFunction& d) {
            // This inner visit has no generic case, so a new derived function must be given one
            // before the code compiles.
            return std::visit(
                platform::Overloaded{
                    [&](const s::QuantifyIndex& x) { return tensorField(p, dec::FieldQuantifyIndex{x.quantifier}, std::move(args)); },
                    [&](const s::QuantifyInList& x) {
                      return tensorField(p, dec::FieldQuantifyInList{x.quantifier}, std::move(args));
                    },
                    [&](const s::CompareRatTensorReduced& x) {
                      return tensorField(p, dec::FieldCompareRatTensorReduced{x.op}, std::move(args));
                    },
                    [&](const s::TypeAnn&) { return applied(E::Builtin(p, dec::standardDerivedFunction(d)), std::move(args)); },
                },
                d);
          },
          [&](const auto&) -> E { monomorphisationError<D>(b, args); },
      },
      b);
}

}  // namespace

Expr<D> convertToDecidabilityBuiltins(TypeChecker<D>& tc, const Expr<Builtin>& e) {
  // The callback gets a builtin together with its arguments, which are already in the new
  // vocabulary, so only the head is left to convert.
  E converted = traverseBuiltinsM<Builtin, D>(
      [](const Provenance& p, const Builtin& b, Args args) { return convertBuiltin(p, b, std::move(args)); }, e);
  const FreeCtx<D>& ctx = tc.getFreeCtx();
  return traverseFreeVarsM<D>(
      [](const ExprBinder<D>&, const auto& body) { return body(); },
      [&ctx](const auto& recurse, const Provenance& p, const Identifier& id, const Args& args) {
        const E& type = getDeclType(ctx, id, {});
        Args out;
        // The expression was typed in the standard system and has no arguments for binders that
        // this system's generalisation put in front of a declaration's type. The walk stops at the
        // first binder that is not implicit or not marked inserted: for {a} {b} (x) {c}, with a, b
        // and c inserted, it adds two holes and does not reach c.
        for (const E* t = &type; const auto* pi = t->asPi(); t = &pi->result) {
          const Visibility v = pi->binder.visibility;
          if (!s::isImplicit(v) || !v.inserted) break;
          out.push_back(ExprArg<D>{pi->binder.provenance, v, pi->binder.relevance, E::Hole(p, "_")});
        }
        // The existing arguments follow the holes and are traversed here, since nested uses need
        // holes too: with one inserted implicit binder on f and on g, f (g x) becomes f {_} (g {_}
        // x).
        for (const auto& a : args) out.push_back(ExprArg<D>{a.provenance, a.visibility, a.relevance, recurse(a.expr)});
        return applied(E::FreeVar(p, id), std::move(out));
      },
      converted);
}

Expr<D> restrictDecidabilityDeclType(TypeChecker<D>& tc, const RestrictedDecl& sort,
                                     const std::pair<Identifier, Provenance>& decl, const Expr<D>& type) {
  std::optional<dec::DecidabilityBuiltinTypeClass> validity;
  if (std::holds_alternative<RestrictedProperty>(sort)) validity = dec::ValidPropertyType{};
  if (std::holds_alternative<RestrictedNetwork>(sort)) validity = dec::ValidNetworkType{};
  // A sort holds one alternative, so at most one class was chosen; with none, the function returns
  // before touching the checker.
  if (!validity) return type;
  FreeEnv<D> env = tc.getFreeEnv();
  const Provenance& declProvenance = decl.second;
  E goal = E::UnsafeApp(E::Builtin(declProvenance, dec::typeClass(*validity)),
                        {ExprArg<D>{noProvenance, s::Explicit, s::Relevant, type}});
  InstanceConstraintOrigin<D> origin = InstanceTypeRestrictionOrigin<D>{
      TypeRestrictionOrigin<D>{std::move(env), {decl.first, provenanceOf(type)}, RestrictedDeclSort(sort), type}};
  // The bound context is empty because a declaration's type stands under no bound variables.
  // Nothing is verified at this point: accepting or rejecting the type is left to the solving of
  // this constraint.
  createFreshInstanceConstraint<D>(tc, false, BoundCtx<E>(), declProvenance, origin, s::Irrelevant, goal);
  return type;
}

}  // namespace quorlan::typecheck
