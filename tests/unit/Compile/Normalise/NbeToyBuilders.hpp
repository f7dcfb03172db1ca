/*
 * Short constructors for toy terms (`t...`) and values (`v...`), with provenance, relevance and
 * binder types filled in by default. Variables in terms are de Bruijn indices counted from the
 * innermost binder, so a builder that adds a binder shifts what the indices in its body mean.
 */
#pragma once
// Builders of toy-vocabulary expressions and values shared by the evaluator and read-back tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Normalise/NbeToy.hpp"
#include "Syntax/Binder.hpp"

namespace quorlan::test {

inline TE tlit(std::int64_t n) { return TE::Builtin(noProvenance, toyLit(n)); }
inline TE tb(NbeToy::Kind k) { return TE::Builtin(noProvenance, toyOp(k)); }
inline TE tbv(std::int64_t i) { return TE::BoundVar(noProvenance, Ix(i)); }
inline TE tfv(const std::string& name) { return TE::FreeVar(noProvenance, syntax::userIdentifier(name)); }
inline TE ttype() { return TE::Universe(noProvenance, UniverseLevel(0)); }
inline TArg targ(TE e, Visibility v = syntax::Explicit) { return TArg{noProvenance, v, Relevance::Relevant, std::move(e)}; }
// Makes every argument explicit; an implicit one has to be built with `targ`.
inline TE tapp(const TE& f, std::vector<TE> args) {
  std::vector<TArg> as;
  for (auto& a : args) as.push_back(targ(std::move(a)));
  return normApp(f, std::move(as));
}
inline ExprBinder<NbeToy> tbinder(const std::string& name, Visibility v = syntax::Explicit) {
  // The binder type is the universe at level 0 whatever the body does with the variable, so these
  // terms need not be well typed.
  return ExprBinder<NbeToy>{noProvenance, syntax::mkDefaultBinderDisplayForm(name), v, Relevance::Relevant, ttype()};
}
// Index 0 in the body is this lambda's own variable: `tlam(tlam(tbv(1)))` returns its first
// argument.
inline TE tlam(TE body, Visibility v = syntax::Explicit, const std::string& name = "x") {
  return TE::Lam(noProvenance, tbinder(name, v), std::move(body));
}
inline TE tpi(TE body, const std::string& name = "x") { return TE::Pi(noProvenance, tbinder(name), std::move(body)); }
inline TE tadd(TE a, TE b) { return tapp(tb(NbeToy::Kind::Add), {std::move(a), std::move(b)}); }

inline TV vlit(std::int64_t n) { return TV::VBuiltin(toyLit(n)); }
inline TVArg vex(TV v, Visibility vis = syntax::Explicit) { return TVArg{noProvenance, vis, Relevance::Relevant, std::move(v)}; }
inline ValueBinder<NbeToy> vbinder(const std::string& name) {
  return ValueBinder<NbeToy>{noProvenance, syntax::mkDefaultBinderDisplayForm(name), syntax::Explicit, Relevance::Relevant,
                             TV::VUniverse(UniverseLevel(0))};
}
// The environment of the given values, innermost first.
inline BoundEnv<NbeToy> tenv(const std::vector<TV>& values) {
  BoundEnv<NbeToy> env;
  // `extended` adds at the innermost end, so the walk runs backwards. For {a, b}, b goes in first
  // and a last, which makes a index 0 and b index 1.
  for (auto it = values.rbegin(); it != values.rend(); ++it) env = env.extended(EnvEntry<NbeToy>{EnvBinder{}, *it});
  return env;
}

}  // namespace quorlan::test
