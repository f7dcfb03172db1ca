// GCC 12 takes the move of a constraint origin's variant (an instance origin held in a few
// pointers) for a read of uninitialised memory once it has inlined it, and the release of a type
// restriction's shared origin, in a variant's reset, for a use after its free: false positives of
// its analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include "Compile/Type/Support/ProgramChecking.hpp"

#include "Compile/Type/CheckImpl.hpp"
#include "Compile/Type/Instances.hpp"
#include "Compile/Type/IrrelevanceImpl.hpp"
#include "Compile/Type/Recheck.hpp"
#include "Compile/Type/Solvers.hpp"
#include "Compile/Type/Support/TestTypeSystem.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"

// The checker and its solvers over the test vocabulary are compiled in CheckerInstances.cpp and
// TestTypeSystem.cpp; only the program-level entries are compiled here.
QUORLAN_TYPECHECK_DECLARE(extern, quorlan::test::TB)
QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::test::TB)

namespace quorlan::typecheck {

template syntax::GenericProg<Expr<test::TB>> typeCheckProg(Logger&, const syntax::Module&,
                                                           const InstanceDatabase<test::TB>&, const FreeCtx<test::TB>&,
                                                           const syntax::GenericProg<Expr<Builtin>>&);
template Expr<test::TB> typeCheckSolitaryExpr(Logger&, const InstanceDatabase<test::TB>&, const FreeCtx<test::TB>&,
                                              const Expr<Builtin>&);

}  // namespace quorlan::typecheck

namespace quorlan {
template Expr<test::TB> removeIrrelevantCode(const Expr<test::TB>&);
template syntax::GenericProg<Expr<test::TB>> removeIrrelevantCode(const syntax::GenericProg<Expr<test::TB>>&);
}  // namespace quorlan

namespace quorlan::test {

const typecheck::InstanceDatabase<TB>& testDatabase() {
  static const typecheck::InstanceDatabase<TB> db = testInstanceDatabase<true>();
  return db;
}

CoreProg scopeChecked(std::string_view text) {
  CapturingLogger quiet(LoggingLevel::NoDetail);
  return scopeCheck(quiet, {}, parseOrFail(text));
}

CheckOutcome checkProgram(Logger& logger, std::string_view text, const syntax::Module& module) {
  CoreProg prog = scopeChecked(text);
  try {
    return typecheck::typeCheckProg<TB>(logger, module, testDatabase(), FreeCtx<TB>(), prog);
  } catch (const CompileError& e) {
    return e;
  }
}

CheckOutcome checkAgain(Logger& logger, const TProg& checked) {
  CoreProg standard;
  for (const auto& d : checked)
    standard.push_back(syntax::traverseDecl([](const Expr<TB>& e) { return convertExprBuiltins<TB, Builtin>(e); }, d));
  try {
    return typecheck::typeCheckProg<TB>(logger, syntax::User{}, testDatabase(), FreeCtx<TB>(), standard);
  } catch (const CompileError& e) {
    return e;
  }
}

CheckOutcome recheckProgram(Logger& logger, SecondaryTypeSystem system, const CoreProg& prog) {
  return typecheck::typeCheckWithSubsystem<TB>(logger, system, testDatabase(), prog);
}

}  // namespace quorlan::test
