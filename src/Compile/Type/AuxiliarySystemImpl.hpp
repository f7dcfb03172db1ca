/*
 * Rewrites standard expressions into an auxiliary vocabulary, and adds the unifications that pin
 * declaration types and leftover record metas. The conversion runs as a visitor over builtins
 * whose arguments are already converted, so each case only picks a head and reassembles the
 * application. Restriction and settling build an origin for error messages and pass it to
 * `createFreshUnificationConstraint`, which examines each constraint as it is made. Their effect
 * is therefore on the metas held by the checker, not on the expressions passed in.
 */
#pragma once
// Definitions of AuxiliarySystem.hpp; included only by the .cpp that instantiates them for one
// auxiliary vocabulary.

#include <utility>
#include <variant>
#include <vector>

#include "Compile/Type/AuxiliarySystem.hpp"
#include "Compile/Type/Bidirectional.hpp"
#include "Compile/Type/System.hpp"
#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

namespace auxiliary_detail {

// An empty argument list gives back the bare function, so a nullary constructor stays a plain
// builtin instead of becoming an application to nothing.
template <Vocabulary B>
Expr<B> applied(Expr<B> fun, std::vector<ExprArg<B>> args) {
  if (args.empty()) return fun;
  return Expr<B>::UnsafeApp(std::move(fun), std::move(args));
}

// The standard-typed arguments of an aborting builtin, for the abort's text.
template <Vocabulary B>
[[noreturn]] void leftOver(const Builtin& b, const std::vector<ExprArg<B>>& args) {
  monomorphisationError<B>(b, args);
}

// Holds the checker by reference, so it must not outlive the conversion call that builds it.
template <Vocabulary B>
struct Conversion {
  TypeChecker<B>& tc;
  AuxiliaryBaseTypeRule<B> baseType;

  Expr<B> operator()(const Provenance& p, const Builtin& b, std::vector<ExprArg<B>> args) const {
    namespace s = syntax;
    return std::visit(
        platform::Overloaded{
            [&](const s::BuiltinConstructor& c) -> Expr<B> {
              Expr<B> fun = Expr<B>::Builtin(p, accessBuiltinConstructor<B>().mkExpr(c));
              if (std::holds_alternative<s::VectorLiteral>(c)) return withSize(std::move(fun), std::move(args));
              return applied(std::move(fun), std::move(args));
            },
            [&](const s::BuiltinFunction& f) -> Expr<B> {
              Expr<B> fun = Expr<B>::Builtin(p, accessBuiltinFunction<B>().mkExpr(f));
              if (std::holds_alternative<s::StackTensor>(f)) return withSize(std::move(fun), std::move(args));
              return applied(std::move(fun), std::move(args));
            },
            [&](const s::BuiltinType& t) -> Expr<B> {
              if (std::holds_alternative<s::ListType>(t) || std::holds_alternative<s::VectorType>(t) ||
                  std::holds_alternative<s::TensorType>(t)) {
                // The count is checked before `front()` is read, so an empty list aborts here too.
                if (args.size() != 1) leftOver<B>(b, args);
                return args.front().expr;
              }
              // The rule receives the checker because it may create a fresh meta; two occurrences
              // of one base type can then get different metas.
              return baseType(tc, p, t);
            },
            [&](const s::DerivedFunction& d) -> Expr<B> {
              return applied(Expr<B>::FreeVar(p, s::identifierOf(d)), std::move(args));
            },
            [&](const auto&) -> Expr<B> { leftOver<B>(b, args); },
        },
        b);
  }

  // The builtin applied to the implicit, relevant natural literal k (k the number of arguments,
  // no provenance), then to the arguments.
  static Expr<B> withSize(Expr<B> fun, std::vector<ExprArg<B>> args) {
    // Read before `fun` is moved into the application below.
    const Provenance p = provenanceOf(fun);
    auto k = static_cast<std::int64_t>(args.size());
    std::vector<ExprArg<B>> all;
    all.reserve(args.size() + 1);
    // For example, `StackTensor` on a, b, c becomes `StackTensor {3} a b c`. With no arguments the
    // size 0 is still passed, unlike in `applied`.
    all.push_back(ExprArg<B>{noProvenance, syntax::Implicit(false), syntax::Relevant,
                             Expr<B>::Builtin(p, accessNatLitBuiltin<B>().mkExpr(k))});
    for (auto& a : args) all.push_back(std::move(a));
    return Expr<B>::UnsafeApp(std::move(fun), std::move(all));
  }
};

}  // namespace auxiliary_detail

template <Vocabulary B>
Expr<B> convertToAuxiliaryVocabulary(TypeChecker<B>& tc, AuxiliaryBaseTypeRule<B> baseType, const Expr<Builtin>& e) {
  auxiliary_detail::Conversion<B> conversion{tc, baseType};
  return traverseBuiltinsM<Builtin, B>(conversion, e);
}

template <Vocabulary B>
void unifyForRestriction(TypeChecker<B>& tc, const RestrictedDecl& sort, const std::pair<Identifier, Provenance>& decl,
                         const Expr<B>& type, const Expr<B>& first, const Expr<B>& second) {
  InstanceConstraintOrigin<B> instanceOrigin =
      InstanceTypeRestrictionOrigin<B>{TypeRestrictionOrigin<B>{tc.getFreeEnv(), decl, RestrictedDeclSort(sort), type}};
  // `first` takes the expected side and `second` the actual side, so swapping them changes how a
  // failure reads.
  createFreshUnificationConstraint<B>(tc, decl.second, BoundCtx<Expr<B>>(), UnificationConstraintOrigin<B>(instanceOrigin),
                                      first, second);
}

template <Vocabulary B>
Expr<B> restrictAuxiliaryDeclType(TypeChecker<B>& tc, const RestrictedDecl& sort,
                                  const std::pair<Identifier, Provenance>& decl, const Expr<B>& type,
                                  const std::function<Expr<B>(const Provenance&)>& lowest,
                                  const std::function<Expr<B>()>& restrictNetwork) {
  if (std::holds_alternative<RestrictedProperty>(sort)) return type;
  if (std::holds_alternative<RestrictedNetwork>(sort)) return restrictNetwork();
  // Only parameters and datasets get this far, so `lowest` is not called for the other sorts. The
  // type is returned as it came; what it gains is solutions for its metas.
  unifyForRestriction<B>(tc, sort, decl, type, lowest(decl.second), type);
  return type;
}

template <Vocabulary B>
void settleAuxiliaryRecordFieldTypes(TypeChecker<B>& tc, const syntax::DefRecord<Expr<B>>& record,
                                     const std::function<Expr<B>(const Provenance&)>& lowest) {
  for (const auto& [field, type] : record.fields) {
    metasIn(type).forEach([&](MetaID m) {
      // If two fields share a meta, the first settles it and the second would only add a redundant
      // constraint.
      if (getMetaInfo(tc, m).metaSolution) return;  // settled through an earlier field
      const Provenance p = getMetaProvenance(tc, m);
      Expr<B> meta = Expr<B>::Meta(p, m);
      // Built once because the origin and the constraint both need it.
      Expr<B> value = lowest(p);
      createFreshUnificationConstraint<B>(
          tc, p, BoundCtx<Expr<B>>(),
          UnificationConstraintOrigin<B>(CheckingExpr<B>{std::optional<syntax::Name>(field.name), value, meta}), value,
          meta);
    });
  }
}

}  // namespace quorlan::typecheck
