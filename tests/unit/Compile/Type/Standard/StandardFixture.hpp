#pragma once
// A checker over the standard vocabulary with its instance table and a recording logger, and
// builders of standard types and values for the type system's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Type/Constraint/InstanceSolver.hpp"
#include "Compile/Type/Monad.hpp"
#include "Compile/Type/Standard/IndexSolver.hpp"
#include "Compile/Type/Standard/InstanceTable.hpp"
#include "Compile/Type/Standard/Solvers.hpp"
#include "Compile/Type/Standard/System.hpp"
#include "Data/Builtin/Standard/Core.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/DSL.hpp"

namespace quorlan::test::standard {

using namespace quorlan::typecheck;
using StdChecker = TypeChecker<Builtin>;
using SV = Value<Builtin>;
using SD = dsl::DSLExpr<Builtin>;
using Stored = WithCtx<Builtin, Resolve<Builtin>>;

// A declaration context in which `n : Nat` is a parameter.
inline FreeCtx<Builtin> withParameterN() {
  testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
  syntax::GenericDecl<E> n = syntax::DefAbstract<E>{noProvenance, ident("n"), syntax::ParameterDef{syntax::ParameterSort::NonInferable},
                                                    E::Builtin(noProvenance, Builtin{syntax::BuiltinType{syntax::NatType{}}})};
  return addDeclEntry(FreeCtx<Builtin>(), mkDeclCtxEntry<Builtin>(quiet, FreeEnv<Builtin>(), n));
}

struct StdRun {
  explicit StdRun(LoggingLevel level = LoggingLevel::MaxDetail)
      : logger(level), checker(logger, withParameterN(), standardBuiltinInstances(), {}) {}

  testing_support::RecordingLogger logger;
  StdChecker checker;

  std::string log() const {
    std::string out;
    for (const auto& m : logger.trimmed()) out += m + "\n";
    return out;
  }
};

inline E fromD(const SD& d) { return dsl::fromDSL<Builtin>(noProvenance, d); }
inline SV valueOf(StdChecker& tc, const E& e) { return normaliseInEmptyEnv<Builtin>(tc.logger(), tc.getFreeEnv(), e); }
inline SV valueOf(StdChecker& tc, const SD& d) { return valueOf(tc, fromD(d)); }

inline SD natD() { return dsl::tNat<Builtin>(); }
inline SD scalarD() { return dsl::tRatTensor<Builtin>(dsl::dimNil<Builtin>()); }
inline SD boolScalarD() { return dsl::tBoolTensor<Builtin>(dsl::dimNil<Builtin>()); }
inline SD indexD(const SD& size) { return dsl::tIndex<Builtin>(size); }
inline SD litD(std::int64_t n) { return dsl::natLit<Builtin>(n); }
inline SD ratTensorD(const std::vector<std::int64_t>& dims) {
  SD list = dsl::dimNil<Builtin>();
  for (auto it = dims.rbegin(); it != dims.rend(); ++it) list = dsl::dimCons<Builtin>(litD(*it), list);
  return dsl::tRatTensor<Builtin>(list);
}
inline SD exprD(const E& e) { return dsl::toDSL<Builtin>(e); }

inline SV vLit(std::int64_t n) { return INatLiteral<SV>(n); }
inline SV vMetaOf(MetaID m) { return SV::VMeta(m); }

// A fresh meta of the given type in the empty context.
inline MetaID newMeta(StdChecker& tc, const E& type = type0()) {
  return freshMeta<Builtin>(tc, noProvenance, type, BoundCtx<E>()).first;
}

// An instance constraint `head args` (explicit, relevant arguments) with a fresh solution meta; not
// stored.
inline Stored goalConstraint(StdChecker& tc, const Builtin& head, const std::vector<SV>& args) {
  MetaID solution = newMeta(tc);
  Spine<Builtin> spine;
  for (const auto& a : args) spine.push_back(syntax::explicitArg(a));
  return WithContext(Resolve<Builtin>{ArgOrigin<Builtin>{type0(), {}, type0(), type0()}, solution, syntax::Irrelevant,
                                      InstanceGoal<Builtin>{{}, head, spine}},
                     createFreshConstraintCtx<Builtin>(tc, noProvenance, BoundCtx<E>()));
}

inline Stored inDomain(StdChecker& tc, const SV& x, const SV& type) {
  return goalConstraint(tc, Builtin{syntax::NatInDomainConstraint{}}, {x, type});
}

// The document of the `DevError` `f` raises, or a marker.
template <class F>
std::string compileDevErrorText(F&& f) {
  try {
    f();
  } catch (const CompileError& e) {
    if (const auto* d = e.as<errors::DevError>()) return platform::layoutAsText(d->doc);
    return "<other compile error>";
  }
  return "<no error>";
}

// The typing error `f` raises, kept alive in `holder`; nullptr when it raises none.
template <class F>
const TypingError<Builtin>* typingErrorFrom(F&& f, std::optional<CompileError>& holder) {
  try {
    f();
  } catch (const CompileError& e) {
    holder = e;
    return typingErrorOf<Builtin>(*holder);
  }
  return nullptr;
}

}  // namespace quorlan::test::standard
