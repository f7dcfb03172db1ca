#pragma once
// The Rocq expression compiler with its builtin tables: one expression over the decidability
// vocabulary in, a document of Rocq text out. Pieces of the document carry a `RocqAnnotation`:
// the imports the piece needs (the module's import block is their union) and how tightly it binds
// (which decides where parentheses go).
//
// Binding strength, tightest first: 1000 (atoms), 200 (prefix applications), the notation levels
// 2 to 99 (a lower level binds more tightly; an arrow is 99), then -1000 (binders, quantifiers,
// `let`, if-then-else, implication, type annotations, rational literals).
//
// The compiler only prints. A construct it cannot print is a developer error that aborts the run,
// except a tensor quantifier without its lambda, which is a `DevError` compile error.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Backend/Prelude/ProverText.hpp"
#include "Backend/Rocq/Dependency.hpp"
#include "Compile/Context/Name.hpp"
#include "Data/Builtin/Decidability/Core.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::rocq {

using DExpr = Expr<DecidabilityBuiltin>;
using DArg = ExprArg<DecidabilityBuiltin>;
using DBinder = ExprBinder<DecidabilityBuiltin>;

using RocqDoc = platform::Doc;

inline constexpr int atomPrecedence = 1000;
inline constexpr int appPrecedence = 200;
inline constexpr int arrowPrecedence = 99;
inline constexpr int binderPrecedence = -1000;

RocqDoc annotateRocq(DependencySet dependencies, int precedence, const RocqDoc& d);
// The precedence of the outermost annotation; 1000 when the document is not an annotation.
int rocqPrecedence(const RocqDoc& d);
// Whether an explicit argument of precedence `p` is parenthesised at a position of threshold `t`:
// unless it binds strictly more tightly.
bool needsParens(int p, int t);

// "[tuple" e1; ...; en "]".
RocqDoc rocqVectorDoc(const std::vector<RocqDoc>& elements);
// A rational literal: "1 / 2 : R", "3 : R", "-(3) / 4 : R".
RocqDoc rocqRationalDoc(const mpq_class& q);

class RocqCompiler {
 public:
  explicit RocqCompiler(Logger& logger) : logger_(logger) {}

  RocqDoc compileExpr(const DExpr& e);
  RocqDoc compileBinder(const DBinder& b);
  std::vector<RocqDoc> compileArgs(int threshold, const std::vector<DArg>& args);
  RocqDoc prefixApp(DependencySet deps, const RocqDoc& head, const std::vector<DArg>& args);
  // The notation's holes filled with the explicit arguments, each compiled at `argThreshold`
  // (the notation's precedence by default); otherwise the prefix name applied to them, or the
  // "too many arguments" developer error without one.
  RocqDoc notationApp(DependencySet deps, int precedence, std::string_view notation,
                      std::optional<std::string_view> prefixName, const std::vector<DArg>& args,
                      std::optional<int> argThreshold = std::nullopt);
  RocqDoc compileQuantifier(syntax::Quantifier q, const std::vector<DBinder>& binders, const DExpr& body);
  RocqDoc compileBuiltin(const DecidabilityBuiltin& b, const std::vector<DArg>& args);
  RocqDoc comparison(ComparisonDomain domain, syntax::ComparisonOp op, const std::vector<DArg>& args);

  // Compiles and enters the binders one by one, runs `inner` with all of them in scope and gives
  // the binders' documents with its result. The context is restored afterwards.
  template <class Inner>
  auto underBinders(const std::vector<DBinder>& binders, Inner&& inner) {
    return prover::underBinders(ctx_, binders, [&](const DBinder& b) { return compileBinder(b); },
                                std::forward<Inner>(inner));
  }

  // Enters one binder without printing it.
  void enter(const DBinder& b) { ctx_ = addNameToContext(ctx_, b); }
  void resetContext() { ctx_ = NameCtx(); }

 private:
  RocqDoc compileForm(const DExpr& e);
  RocqDoc compileApp(const DExpr& fun, const std::vector<DArg>& args);
  RocqDoc compileType(const syntax::BuiltinType& t, const std::vector<DArg>& args);
  RocqDoc compileStandardFunction(const DecidabilityBuiltin& b, const syntax::BuiltinFunction& f,
                                  const std::vector<DArg>& args);
  RocqDoc compileStandardConstructor(const syntax::BuiltinConstructor& c, const std::vector<DArg>& args);
  RocqDoc compileDerivedFunction(const syntax::DerivedFunction& d, const std::vector<DArg>& args);
  RocqDoc compileDecidabilityFunction(const DecidabilityBuiltin& b,
                                      const decidability::DecidabilityBuiltinFunction& f,
                                      const std::vector<DArg>& args);
  RocqDoc compileQuantifyRatTensor(syntax::Quantifier q, const std::vector<DArg>& args);

  Logger& logger_;
  NameCtx ctx_;
};

// The records message, shared by record values, field access and record declarations.
[[noreturn]] void recordsNotSupplied();

}  // namespace quorlan::rocq
