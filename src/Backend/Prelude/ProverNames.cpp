/*
 * Refuses names that a prover cannot take, throwing a compile error at the first one found.
 * `checkProverNames` goes through the declarations in order, testing each name against the
 * prover's rule and then against the earlier names, before `NameWalk` searches its expressions for
 * binders. Module names and cache paths have checks of their own that share no state with it.
 */
#include "Backend/Prelude/ProverNames.hpp"

#include <map>
#include <vector>

#include "Compile/Error.hpp"
#include "Platform/Utf8.hpp"

namespace quorlan {

namespace {

using DExpr = Expr<DecidabilityBuiltin>;

class NameWalk {
 public:
  NameWalk(ITP prover, ProverNameRule rule) : prover_(prover), rule_(rule) {}

  // The rule returns nothing for a usable name and otherwise the reason for refusing it, which
  // goes into the error.
  void check(const Provenance& provenance, const std::string& name) const {
    if (std::optional<std::string> reason = rule_(name))
      throw CompileError(errors::UnusableProverName{prover_, provenance, name, *reason});
  }

  // Every expression under `root`, walked with an explicit stack so that deep literals and
  // chains need no deep recursion.
  void walk(const DExpr& root) const {
    // The stack holds pointers into `root`, which must stay unchanged during the walk. The last
    // expression pushed is visited first, so in `f a b` a bad name in `b` is reported before one
    // in `a`.
    std::vector<const DExpr*> pending{&root};
    auto binder = [&](const ExprBinder<DecidabilityBuiltin>& b) {
      // A binder without a name skips the check, but its type is still walked, as it may contain
      // named binders.
      if (std::optional<syntax::Name> name = syntax::nameOf(b)) check(b.provenance, *name);
      pending.push_back(&b.type);
    };
    while (!pending.empty()) {
      const DExpr& e = *pending.back();
      pending.pop_back();
      switch (e.kind()) {
        case ExprKind::UnsafeApp:
          pending.push_back(&e.asApp()->fun);
          for (const auto& a : e.asApp()->args) pending.push_back(&a.expr);
          break;
        case ExprKind::Pi:
          binder(e.asPi()->binder);
          pending.push_back(&e.asPi()->result);
          break;
        case ExprKind::Let:
          binder(e.asLet()->binder);
          pending.push_back(&e.asLet()->bound);
          pending.push_back(&e.asLet()->body);
          break;
        case ExprKind::Lam:
          binder(e.asLam()->binder);
          pending.push_back(&e.asLam()->body);
          break;
        case ExprKind::Record:
          for (const auto& field : e.asRecord()->fields) pending.push_back(&field.second);
          break;
        case ExprKind::RecordAcc:
          pending.push_back(&e.asRecordAcc()->record);
          break;
        // Other kinds count as leaves, so a new kind with subexpressions needs its own case.
        default:
          break;
      }
    }
  }

 private:
  ITP prover_;
  ProverNameRule rule_;
};

}  // namespace

void checkProverNames(ITP prover, ProverNameRule rule, const syntax::GenericProg<DExpr>& prog) {
  NameWalk walk(prover, rule);
  std::map<std::string, Provenance> printed;
  for (const auto& decl : prog) {
    const std::string& name = syntax::nameOf(decl);
    const Provenance& provenance = syntax::provenanceOf(decl);
    walk.check(provenance, name);
    // `emplace` keeps an existing entry, so on a clash `at->second` is still the position of the
    // first declaration.
    auto [at, fresh] = printed.emplace(name, provenance);
    if (!fresh) throw CompileError(errors::ProverNameClash{prover, at->second, provenance, name});
    std::visit(
        [&](const auto& d) {
          walk.walk(d.type);
          using D = std::decay_t<decltype(d)>;
          // Resolved at compile time, because only function definitions are read for a `body`.
          if constexpr (std::is_same_v<D, syntax::DefFunction<DExpr>>) walk.walk(d.body);
          if constexpr (std::is_same_v<D, syntax::DefRecord<DExpr>>)
            for (const auto& [field, type] : d.fields) {
              walk.check(field.provenance, field.name);
              walk.walk(type);
            }
        },
        decl);
  }
}

void checkProverModuleName(ITP prover, ProverNameRule rule, const std::string& moduleName) {
  std::size_t start = 0;
  while (true) {
    // `A.b` is tested as `A` and then `b`. In `A..b` or `A.` the rule also receives an empty part.
    std::size_t dot = moduleName.find('.', start);
    std::string part = moduleName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (std::optional<std::string> reason = rule(part)) {
      // An undotted name is its own only part, so its reason needs no prefix.
      if (part != moduleName)
        *reason = std::string("the part '").append(part).append("' is refused because ").append(*reason);
      throw CompileError(errors::UnusableProverModuleName{prover, moduleName, *reason});
    }
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
}

void checkProverCachePath(const std::string& path) {
  if (!platform::isValidUtf8(path)) throw CompileError(errors::CachePathNotUTF8{path});
}

}  // namespace quorlan
