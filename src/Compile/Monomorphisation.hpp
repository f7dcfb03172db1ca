#pragma once
// Program transformations over whole typed programs: monomorphisation of polymorphic
// declarations, and the hoisting of inferable parameters to the front of a program.
//
// Monomorphisation turns every use of a declaration whose type begins with binders the settings
// call monomorphisable into a use of a copy specialised to that use's leading arguments. It runs in
// two phases: a collection over the declarations from last to first, which records the uses of
// every declaration before the declaration itself is met and makes its copies then; and a
// replacement, which points every use at its copy. The definitions are in MonomorphisationImpl.hpp,
// instantiated per vocabulary.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

template <Vocabulary B>
struct MonomorphisationSettings {
  // Whether an argument in the position of this binder is absorbed into a copy.
  std::function<bool(const ExprBinder<B>&)> isMonomorphisableBinder;
  // Whether a function declaration with no use stays in the program.
  std::function<bool(const Identifier&)> keepUnusedDeclaration;
};

template <Vocabulary B>
MonomorphisationSettings<B> MonoSettings(std::function<bool(const ExprBinder<B>&)> isMonomorphisableBinder,
                                         std::function<bool(const Identifier&)> keepUnusedDeclaration) {
  return {std::move(isMonomorphisableBinder), std::move(keepUnusedDeclaration)};
}

// The program with every use of a monomorphisable declaration redirected to a copy specialised to
// the use's absorbed arguments, in program order: abstract and record declarations, the copies of
// the used function declarations, the unused ones the settings keep. An unused declaration that is
// kept although its type begins with a monomorphisable binder is `UnusedMonomorphisableDeclaration`;
// every other failure is a developer error.
template <Vocabulary B>
syntax::GenericProg<Expr<B>> monomorphise(Logger& logger, const syntax::GenericProg<Expr<B>>& prog,
                                          const MonomorphisationSettings<B>& settings);

// The leading arguments absorbed by the leading monomorphisable `Pi` binders of `type` (read as
// written), and the arguments after them.
template <Vocabulary B>
std::pair<std::vector<ExprArg<B>>, std::vector<ExprArg<B>>> splitMonoArgs(
    const std::function<bool(const ExprBinder<B>&)>& isMonomorphisableBinder, const Expr<B>& type,
    const std::vector<ExprArg<B>>& args) {
  std::size_t absorbed = 0;
  const Expr<B>* t = &type;
  while (absorbed < args.size()) {
    const auto* pi = t->asPi();
    if (!pi || !isMonomorphisableBinder(pi->binder)) break;
    t = &pi->result;
    ++absorbed;
  }
  auto at = args.begin() + static_cast<std::ptrdiff_t>(absorbed);
  return {std::vector<ExprArg<B>>(args.begin(), at), std::vector<ExprArg<B>>(at, args.end())};
}

// The type and body with the arguments substituted, one at a time, for the variables of their
// leading `Pi` and lambda binders.
template <Vocabulary B>
std::pair<Expr<B>, Expr<B>> substituteArgs(const Expr<B>& type, const Expr<B>& body, const std::vector<ExprArg<B>>& args);

// The name of the copy of the declaration `f` for the absorbed arguments: f's name, then "--" and
// the printed text of each implicit argument, with "->" deleted, blanks turned into "-" and
// backslashes into "lam".
template <Vocabulary B>
std::string copyName(const Identifier& f, const std::vector<ExprArg<B>>& args);

// Every inferable parameter declaration moved to the front, the last declared first; the other
// declarations follow in program order.
template <class E>
syntax::GenericProg<E> hoistInferableParameters(const syntax::GenericProg<E>& prog) {
  syntax::GenericProg<E> hoisted;
  syntax::GenericProg<E> remaining;
  for (auto it = prog.rbegin(); it != prog.rend(); ++it) {
    const auto* abstract = std::get_if<syntax::DefAbstract<E>>(&*it);
    const auto* parameter = abstract ? std::get_if<syntax::ParameterDef>(&abstract->sort) : nullptr;
    if (parameter && parameter->sort == syntax::ParameterSort::Inferable)
      hoisted.push_back(*it);
    else
      remaining.push_back(*it);
  }
  hoisted.insert(hoisted.end(), remaining.rbegin(), remaining.rend());
  return hoisted;
}

#define QUORLAN_MONOMORPHISATION_DECLARE(EXTERN, B)                                                          \
  EXTERN template syntax::GenericProg<Expr<B>> monomorphise<B>(Logger&, const syntax::GenericProg<Expr<B>>&, \
                                                               const MonomorphisationSettings<B>&);         \
  EXTERN template std::pair<Expr<B>, Expr<B>> substituteArgs<B>(const Expr<B>&, const Expr<B>&,              \
                                                                const std::vector<ExprArg<B>>&);             \
  EXTERN template std::string copyName<B>(const Identifier&, const std::vector<ExprArg<B>>&);

QUORLAN_MONOMORPHISATION_DECLARE(extern, Builtin)

}  // namespace quorlan
