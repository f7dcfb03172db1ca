#pragma once
// A checker over the test vocabulary with a recording logger, and builders of contexts and
// constraints for the checker's own tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Type/Instances.hpp"
#include "Compile/Type/Support/TestVocabulary.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"

// The checker over the test vocabulary is instantiated once, in CheckerInstances.cpp.
QUORLAN_TYPECHECK_DECLARE(extern, quorlan::test::TB)
QUORLAN_TYPECHECK_DECLARE(extern, quorlan::test::FlatTB)

namespace quorlan::test {

// Kept apart from other suites' builders of the same names (`natType` is also a resource
// fixture's), which would otherwise be one inline function with two bodies.
inline namespace checker_fixture {

using namespace quorlan::typecheck;

using Checker = TypeChecker<TB>;
using State = TypeCheckerState<TB>;
using Ctx = BoundCtx<E>;

// A checker for one test: the empty declaration context and instance database.
struct CheckerRun {
  explicit CheckerRun(LoggingLevel level = LoggingLevel::MaxDetail) : logger(level), checker(logger, {}, db, {}) {}

  testing_support::RecordingLogger logger;
  InstanceDatabase<TB> db;
  Checker checker;

  // The log with indentation removed, joined by newlines.
  std::string log() const {
    std::string out;
    for (const auto& m : logger.trimmed()) out += m + "\n";
    return out;
  }
};

inline ExprBinder<TB> namedBinder(const std::string& name, syntax::Relevance r = syntax::Relevant) {
  return ExprBinder<TB>{noProvenance, syntax::mkDefaultBinderDisplayForm(name), syntax::Explicit, r,
                        E::Builtin(noProvenance, tb(TOp::TNat))};
}
inline ExprBinder<TB> unnamedBinder() {
  return ExprBinder<TB>{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), syntax::Explicit,
                        syntax::Relevant, E::Builtin(noProvenance, tb(TOp::TNat))};
}
// The context with the names outermost first.
inline Ctx ctxOf(const std::vector<std::string>& outermostFirst) {
  Ctx c;
  for (const auto& n : outermostFirst) c = c.cons(namedBinder(n));
  return c;
}

inline E natType() { return E::Builtin(noProvenance, tb(TOp::TNat)); }
inline E type0() { return E::Universe(noProvenance, UniverseLevel(0)); }
inline E metaE(std::int64_t m) { return E::Meta(noProvenance, MetaID(m)); }
inline E bound(std::int64_t ix) { return E::BoundVar(noProvenance, Ix(ix)); }
inline E freeVar(const std::string& n) { return E::FreeVar(noProvenance, syntax::userIdentifier(n)); }
inline E lam(const std::string& name, E body) { return E::Lam(noProvenance, namedBinder(name), std::move(body)); }
inline E app(E f, std::vector<E> args) {
  std::vector<ExprArg<TB>> as;
  for (auto& a : args) as.push_back(syntax::explicitArg(std::move(a)));
  return App(f, std::move(as));
}
inline E add(E a, E b) { return app(E::Builtin(noProvenance, tb(TOp::TAdd)), {std::move(a), std::move(b)}); }
inline V vMeta(std::int64_t m, Spine<TB> spine = {}) { return V::VMeta(MetaID(m), std::move(spine)); }

inline MetaSet metaSet(const std::vector<std::int64_t>& ids) {
  std::vector<MetaID> ms;
  for (auto i : ids) ms.push_back(MetaID(i));
  return MetaSet::fromList(ms);
}

// A unification constraint between two literals, with its own identifier and blocking status.
inline WithCtx<TB, Unify<TB>> unifyOf(std::int64_t id, BlockingStatus blocked = {}, std::int64_t left = 1,
                                      std::int64_t right = 2) {
  return WithContext(Unify<TB>{CheckingExpr<TB>{std::optional<syntax::Name>{}, natType(), natType()}, vNatLit(left),
                               vNatLit(right)},
                     ConstraintContext<TB>{ConstraintID{id}, noProvenance, std::move(blocked), Ctx()});
}

inline std::string docText(const platform::Doc& d) { return platform::layoutAsText(d); }

// The document of the developer error `f` aborts with, or a marker.
template <class F>
std::string abortText(F&& f) {
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return platform::layoutAsText(e.doc());
  }
  return "<no abort>";
}

// The document of the `DevError` `f` raises, or a marker.
template <class F>
std::string devErrorText(F&& f) {
  try {
    f();
  } catch (const CompileError& e) {
    if (const auto* d = e.as<errors::DevError>()) return platform::layoutAsText(d->doc);
    return "<other compile error>";
  }
  return "<no error>";
}

}  // namespace checker_fixture
}  // namespace quorlan::test
