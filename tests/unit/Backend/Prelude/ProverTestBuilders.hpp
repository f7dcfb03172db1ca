#pragma once
// Builders of hand-made decidability expressions, and checks every prover back end must pass,
// shared by the tests of the prover back ends.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Data/Builtin/Decidability/Core.hpp"
#include "Data/Code/Expr.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::prover_test {

using DExpr = Expr<DecidabilityBuiltin>;
using DArg = ExprArg<DecidabilityBuiltin>;
using DBinder = ExprBinder<DecidabilityBuiltin>;

inline DExpr fv(const std::string& name) { return DExpr::FreeVar(noProvenance, syntax::userIdentifier(name)); }
inline DExpr bv(std::int64_t i) { return DExpr::BoundVar(noProvenance, Ix(i)); }
inline DExpr bi(DecidabilityBuiltin b) { return DExpr::Builtin(noProvenance, std::move(b)); }
inline DExpr fn(syntax::BuiltinFunction f) { return bi(DecidabilityBuiltin(f)); }
inline DExpr dfn(decidability::DecidabilityBuiltinFunction f) { return bi(DecidabilityBuiltin(f)); }
inline DExpr con(syntax::BuiltinConstructor c) { return bi(DecidabilityBuiltin(std::move(c))); }

inline DExpr nat() { return bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::NatType{}))); }
inline DExpr rat() { return bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::RatType{}))); }
inline DExpr prop() { return dfn(decidability::PropType{}); }
inline DExpr top() { return dfn(decidability::PropTrue{}); }
inline DExpr type0() { return DExpr::Universe(noProvenance, UniverseLevel(0)); }
inline DExpr natLit(std::int64_t n) { return con(syntax::NatLiteral{n}); }
inline DExpr ratTensor(syntax::TensorShape shape, std::vector<mpq_class> values) {
  return con(syntax::RatTensorLiteral(syntax::fromVector(std::move(shape), std::move(values))));
}

inline DArg ex(DExpr e) { return syntax::explicitArg(std::move(e)); }
inline DArg im(DExpr e, bool inserted) {
  return DArg{noProvenance, syntax::Implicit(inserted), syntax::Relevant, std::move(e)};
}
inline DExpr app(DExpr f, std::vector<DArg> args) { return normApp(f, std::move(args)); }
inline DExpr app2(DExpr f, DExpr a, DExpr b) { return app(std::move(f), {ex(std::move(a)), ex(std::move(b))}); }
inline DExpr addNat(DExpr a, DExpr b) { return app2(fn(syntax::Add{syntax::AddDomain::AddNat}), std::move(a), std::move(b)); }
inline DExpr quantify(syntax::Quantifier q, DExpr body) {
  return app(fn(syntax::QuantifyRatTensor{q}), {ex(std::move(body))});
}

// A binder shown by its name (and its type when `typed`), and one shown by its type alone.
inline DBinder named(const std::string& name, DExpr type, bool typed = false,
                     syntax::Visibility v = syntax::Explicit) {
  syntax::BinderNamingForm form = typed ? syntax::BinderNamingForm(syntax::NameAndType{name})
                                        : syntax::BinderNamingForm(syntax::OnlyName{name});
  return DBinder{noProvenance, syntax::BinderDisplayForm{form, true}, v, syntax::Relevant, std::move(type)};
}
inline DBinder unnamed(DExpr type, syntax::Visibility v = syntax::Explicit) {
  return DBinder{noProvenance, syntax::BinderDisplayForm{syntax::OnlyType{}, false}, v, syntax::Relevant,
                 std::move(type)};
}

// The arrow `a → b`: a `Pi` whose binder is shown by its type alone.
inline DExpr arrow(DExpr a, DExpr b, syntax::Visibility v = syntax::Explicit) {
  return DExpr::Pi(noProvenance, unnamed(std::move(a), v), std::move(b));
}

// The messages logged while the back end's expression compiler compiles `e` at `level`.
template <class Compiler>
std::vector<std::string> messagesOfCompiling(LoggingLevel level, const DExpr& e) {
  testing_support::RecordingLogger logger(level);
  Compiler(logger).compileExpr(e);
  return logger.messages;
}
// Of those, the "compile-entry" and "compile-exit" lines.
inline std::vector<std::string> compileTrace(const std::vector<std::string>& messages) {
  std::vector<std::string> lines;
  for (const std::string& m : messages)
    if (m.find("compile-") != std::string::npos) lines.push_back(m);
  return lines;
}

// Holes and metas left in a checked program stop `compile` with the back end's resolution error.
template <class Compile>
void expectHolesAndMetasAreResolutionErrors(Compile&& compile, const std::string& target) {
  for (const auto& [expr, construct] :
       std::vector<std::pair<DExpr, std::string>>{{DExpr::Hole(noProvenance, "h"), "Hole"},
                                                  {DExpr::Meta(noProvenance, MetaID(0)), "Meta"}}) {
    try {
      compile(expr);
      ADD_FAILURE() << construct;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Internal error in compilation to " + target + ": " + construct +
                                           " should have been resolved before this point"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace quorlan::prover_test
