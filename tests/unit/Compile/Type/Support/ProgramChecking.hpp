#pragma once
// The program checker, its re-check entry and irrelevant-code erasure, instantiated once for the
// test vocabulary (ProgramChecking.cpp), with the road from .qlx text to a checked program.

#include <string_view>
#include <variant>

#include "Backend/Prelude/Target.hpp"
#include "Compile/CompileTestSupport.hpp"
#include "Compile/Type/Check.hpp"
#include "Compile/Type/Irrelevance.hpp"
#include "Compile/Type/Support/TestVocabulary.hpp"

namespace quorlan::typecheck {

extern template syntax::GenericProg<Expr<test::TB>> typeCheckProg(Logger&, const syntax::Module&,
                                                                  const InstanceDatabase<test::TB>&,
                                                                  const FreeCtx<test::TB>&,
                                                                  const syntax::GenericProg<Expr<Builtin>>&);
extern template Expr<test::TB> typeCheckSolitaryExpr(Logger&, const InstanceDatabase<test::TB>&,
                                                     const FreeCtx<test::TB>&, const Expr<Builtin>&);

}  // namespace quorlan::typecheck

namespace quorlan {
extern template Expr<test::TB> removeIrrelevantCode(const Expr<test::TB>&);
extern template syntax::GenericProg<Expr<test::TB>> removeIrrelevantCode(const syntax::GenericProg<Expr<test::TB>>&);
}  // namespace quorlan

namespace quorlan::test {

using TProg = syntax::GenericProg<Expr<TB>>;
using CheckOutcome = std::variant<TProg, CompileError>;

// The test vocabulary's instance database.
const typecheck::InstanceDatabase<TB>& testDatabase();

// The program of the text, parsed and scope-checked alone (no imports).
CoreProg scopeChecked(std::string_view text);

// `typeCheckProg` in the test vocabulary with the given module, the error as a value.
CheckOutcome checkProgram(Logger& logger, std::string_view text, const syntax::Module& module = syntax::User{});

// A checked program back in the standard vocabulary and checked again.
CheckOutcome checkAgain(Logger& logger, const TProg& checked);

// `typeCheckWithSubsystem` in the test vocabulary with the test database.
CheckOutcome recheckProgram(Logger& logger, SecondaryTypeSystem system, const CoreProg& prog);

}  // namespace quorlan::test
