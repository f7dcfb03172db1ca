#pragma once
// The Agda expression compiler: one expression over the decidability vocabulary in, a document of
// Agda text out. Every piece of the document may carry an `AgdaAnnotation`: the library modules
// the piece needs (the module's import block is their union) and how tightly it binds (which
// decides where parentheses go).
//
// The compiler only prints. A construct it cannot print is a developer error that aborts the run.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Backend/Agda/Dependency.hpp"
#include "Backend/Prelude/ProverText.hpp"
#include "Compile/Context/Name.hpp"
#include "Data/Builtin/Decidability/Core.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::agda {

using DExpr = Expr<DecidabilityBuiltin>;
using DArg = ExprArg<DecidabilityBuiltin>;
using DBinder = ExprBinder<DecidabilityBuiltin>;

// Eight bytes, so that a document's annotation value holds it without an allocation of its own.
struct AgdaAnnotation {
  DependencySet dependencies : 48 = 0;
  std::int64_t precedence : 16 = 1000;
};
static_assert(dependencyCount <= 48 && sizeof(AgdaAnnotation) == sizeof(void*));

using AgdaDoc = platform::Doc;

// Precedences with a name of their own.
inline constexpr int atomPrecedence = 1000;
inline constexpr int appPrecedence = 20;
inline constexpr int indexLiteralPrecedence = 10;
inline constexpr int vectorLinkPrecedence = 5;
inline constexpr int binderPrecedence = -1000;

AgdaDoc annotateAgda(DependencySet dependencies, int precedence, const AgdaDoc& d);
// The precedence of the outermost annotation; 1000 when the document is not an annotation.
int agdaPrecedence(const AgdaDoc& d);
// The union of the dependency sets of every annotation of the laid-out document.
DependencySet collectDependencies(const AgdaDoc& d);

// e1 ∷ᵥ e2 ∷ᵥ ... ∷ᵥ []ᵥ, at the precedence of a link (5) and needing `DataVector`. An element that
// binds no tighter than a link is parenthesised.
AgdaDoc vectorLiteralDoc(const std::vector<AgdaDoc>& elements);

class AgdaCompiler {
 public:
  explicit AgdaCompiler(Logger& logger) : logger_(logger) {}

  AgdaDoc compileExpr(const DExpr& e);
  AgdaDoc compileBinder(const DBinder& b);
  std::vector<AgdaDoc> compileArgs(int threshold, const std::vector<DArg>& args);
  AgdaDoc prefixApp(DependencySet deps, std::optional<std::string_view> qualifier, const AgdaDoc& head,
                    const std::vector<DArg>& args);
  AgdaDoc operatorApp(DependencySet deps, int precedence, std::optional<std::string_view> qualifier,
                      std::string_view op, const std::vector<DArg>& args);
  AgdaDoc compileQuantifier(syntax::Quantifier q, const std::vector<DBinder>& binders, const DExpr& body);
  AgdaDoc compileBuiltin(const DecidabilityBuiltin& b, const std::vector<DArg>& args);

  // Compiles and enters the binders one by one, runs `inner` with all of them in scope and gives
  // the binders' documents with its result. The context is restored afterwards.
  template <class Inner>
  auto underBinders(const std::vector<DBinder>& binders, Inner&& inner) {
    return prover::underBinders(ctx_, binders, [&](const DBinder& b) { return compileBinder(b); },
                                std::forward<Inner>(inner));
  }

 private:
  AgdaDoc compileForm(const DExpr& e);
  AgdaDoc compileApp(const DExpr& fun, const std::vector<DArg>& args);
  AgdaDoc compileBoundVar(const Provenance& p, Ix ix);
  AgdaDoc compileRecord(const node::Record<DecidabilityBuiltin>& r);
  AgdaDoc compileStandardFunction(const syntax::BuiltinFunction& f, const std::vector<DArg>& args);
  AgdaDoc compileStandardConstructor(const syntax::BuiltinConstructor& c, const std::vector<DArg>& args);
  AgdaDoc compileDerivedFunction(const syntax::DerivedFunction& d, const std::vector<DArg>& args);
  AgdaDoc compileDecidabilityFunction(const decidability::DecidabilityBuiltinFunction& f,
                                      const std::vector<DArg>& args);
  AgdaDoc compileQuantifyRatTensor(syntax::Quantifier q, const std::vector<DArg>& args);
  AgdaDoc compileStack(const std::vector<DArg>& args);
  platform::Doc displayExpr(const DExpr& e);

  Logger& logger_;
  NameCtx ctx_;
};

// A rational element of a tensor literal: `2`, `-2`, `ℤ.+ 3 / 4`, `ℤ.- ℤ.+ 3 / 4`.
AgdaDoc rationalDoc(const mpq_class& q);

}  // namespace quorlan::agda
