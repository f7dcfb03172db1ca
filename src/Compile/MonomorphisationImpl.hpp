/*
 * Specialises functions to the leading arguments they are used with, and drops unused functions
 * that the settings do not keep. `Monomorphiser` does this in two passes over shared tables.
 * `collect` walks backwards, so that the uses made by later declarations are in `candidates_` when
 * the function they name is reached, and enters the copies made in `solutions_`. `replace` then
 * redirects uses by reading `solutions_`, so it must run after `collect` has finished.
 * `substituteArgs` supplies the contents of a copy and `copyName` the base of its name.
 */
#pragma once
// Definitions of Monomorphisation.hpp, for the .cpp that instantiates them for a vocabulary.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Compile/Descope.hpp"
#include "Compile/Error.hpp"
#include "Compile/Monomorphisation.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Simplify.hpp"
#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Code/ExprFreeVars.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

namespace mono_detail {

using platform::text;

// An expression as the pass's messages show it: descoped naively, so that it never fails on the
// indices it holds, cleaned, in the internal syntax.
template <Vocabulary B>
Doc shownExpr(const Expr<B>& e) {
  return syntax::printInternal(clean(descopeExprNaively(e)));
}

template <Vocabulary B>
Doc shownArgs(const std::vector<ExprArg<B>>& args) {
  std::vector<Doc> docs;
  docs.reserve(args.size());
  for (const auto& a : args) docs.push_back(prettyVerbose(a));
  return prettyFlatList(docs);
}

inline Doc quotedIdentifier(const Identifier& id) { return text("'" + id.name + "'"); }

// The absorbed argument lists of a declaration, keyed by the lists themselves: equal when their
// arguments are (provenance and inserted flags aside), hashed from the cached expression hashes.
template <Vocabulary B>
using ArgsTable = std::unordered_map<std::vector<ExprArg<B>>, Identifier, ExprHash<B>>;

// What `replaceApp` needs to know about a function that has been copied.
template <Vocabulary B>
struct Solution {
  // The type before substitution. Uses are split against it during replacement just as they were
  // in `copies`, so both passes arrive at the same prefix.
  Expr<B> type;
  // Maps an absorbed prefix to the identifier of its copy. The empty prefix is an ordinary key: a
  // function with nothing to absorb has itself as its one copy.
  ArgsTable<B> copies;
};

// One object serves one program: `collect` fills the tables and `replace`, being const, only reads
// them. The logger and settings are held by reference and must outlive it.
template <Vocabulary B>
class Monomorphiser {
 public:
  using Decl = syntax::GenericDecl<Expr<B>>;
  using Prog = syntax::GenericProg<Expr<B>>;
  using Args = std::vector<ExprArg<B>>;

  Monomorphiser(Logger& logger, const MonomorphisationSettings<B>& settings, const Prog& prog)
      : logger_(logger), settings_(settings) {
    // Gathered up front because a copy's name must also avoid declarations that the backward walk
    // has not reached yet.
    for (const Decl& d : prog) programIdentifiers_.insert(syntax::identifierOf(d));
  }

  // Declarations last first; each one's output stands in its place, so the outputs are appended
  // and the whole reversed once.
  Prog collect(const Prog& prog) {
    Prog reversed;
    reversed.reserve(prog.size());
    for (auto it = prog.rbegin(); it != prog.rend(); ++it) {
      const Decl& d = *it;
      logCompilerPass(logger_, LoggingLevel::MaxDetail, quotedIdentifier(syntax::identifierOf(d)), [&] {
        logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return prettyFriendly(d); });
        Prog out = logCompilerPass(logger_, LoggingLevel::MaxDetail, text("monomorphising based on previous applications"),
                                   [&] { return process(d); });
        // Uses are recorded from the outputs and not from `d`. A discarded function thus
        // contributes none, so functions that only it called can be dropped in turn. A copy
        // contributes uses with its arguments already substituted: if f calls g on its own type
        // parameter, the copy of f for Nat records a use of g at Nat.
        for (const Decl& o : out) {
          logCompilerPass(logger_, LoggingLevel::MaxDetail,
                          text("collecting internal applications for ") + quotedIdentifier(syntax::identifierOf(o)),
                          [&] { recordApplications(o); });
          reversed.push_back(o);
        }
      });
    }
    // This restores program order between declarations, and it also turns round the copies of a
    // single function: made for prefix p and then q, they end up as q, p.
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
  }

  Prog replace(const Prog& prog) const {
    Prog out;
    out.reserve(prog.size());
    // The input is the collected program, so the calls inside the copies are redirected as well.
    for (const Decl& d : prog) out.push_back(syntax::traverseDecl([&](const Expr<B>& e) { return replaceIn(e); }, d));
    return out;
  }

 private:
  Prog process(const Decl& d) {
    // Such a declaration has no body to specialise. It gets no entry in `solutions_`, so
    // `replaceApp` leaves its name in place at its uses.
    if (std::holds_alternative<syntax::DefAbstract<Expr<B>>>(d)) {
      logDebug(logger_, LoggingLevel::MaxDetail, text("Not monomorphising as an abstract declaration"));
      return {d};
    }
    const auto* f = std::get_if<syntax::DefFunction<Expr<B>>>(&d);
    if (!f) return {d};
    auto found = candidates_.find(f->identifier);
    if (found == candidates_.end()) return unused(*f, d);
    // Taken out of the table because nothing needs the list once the copies are made.
    std::vector<Args> uses = std::move(found->second);
    candidates_.erase(found);
    return copies(*f, uses);
  }

  Prog unused(const syntax::DefFunction<Expr<B>>& f, const Decl& d) {
    logDebug(logger_, LoggingLevel::MaxDetail, text("No applications of ") + quotedIdentifier(f.identifier) + text(" found"));
    if (!settings_.keepUnusedDeclaration(f.identifier)) {
      logDebug(logger_, LoggingLevel::MaxDetail, text("Discarding declaration"));
      return {};
    }
    // A kept declaration that would still absorb arguments has no use to say what to absorb.
    const auto* pi = f.type.asPi();
    // Looking at the first binder is enough: only a leading run of binders is absorbed, so if the
    // first does not qualify, nothing is.
    if (pi && settings_.isMonomorphisableBinder(pi->binder))
      throw CompileError(errors::UnusedMonomorphisableDeclaration{f.provenance, f.identifier});
    logDebug(logger_, LoggingLevel::MaxDetail, text("Keeping declaration"));
    return {d};
  }

  Prog copies(const syntax::DefFunction<Expr<B>>& f, const std::vector<Args>& uses) {
    logDebugM(logger_, LoggingLevel::MaxDetail, [&] {
      std::vector<Doc> docs;
      for (const Args& a : uses) docs.push_back(shownArgs<B>(a));
      return text("Found applications:") + platform::nest(2, platform::line() + prettyMultiLineList(docs));
    });
    // The absorbed prefixes without repeats, in the order of their first use.
    std::vector<Args> unique;
    // Serves as a set; the identifier stored with each prefix is not read.
    ArgsTable<B> seen;
    for (const Args& a : uses) {
      // Uses that differ only after the absorbed arguments share a copy: if just the type is
      // absorbed, f applied to Nat and 1 and f applied to Nat and 2 both have the prefix Nat.
      Args prefix = splitMonoArgs<B>(settings_.isMonomorphisableBinder, f.type, a).first;
      // `emplace` copies the prefix into its key, so the original can still be moved into `unique`
      // afterwards.
      if (seen.emplace(prefix, f.identifier).second) unique.push_back(std::move(prefix));
    }
    logDebugM(logger_, LoggingLevel::MaxDetail, [&] {
      std::vector<Doc> docs;
      for (const Args& a : unique) docs.push_back(shownArgs<B>(a));
      return text("Unique monomorphisable applications:") + platform::nest(2, platform::line() + vsep(docs));
    });
    // With a single prefix the copy can take over f's own identifier. Several prefixes need names
    // that differ, and a prefix that mentions f also forces a new name, because its text becomes
    // part of the copy.
    bool rename = unique.size() > 1 || mentions(unique, f.identifier);
    // Entered even when the function keeps its name, since its absorbed arguments still have to be
    // removed from the uses.
    Solution<B>& solution = solutions_.try_emplace(f.identifier, Solution<B>{f.type, {}}).first->second;
    Prog out;
    out.reserve(unique.size());
    for (const Args& prefix : unique) {
      Identifier id = rename ? freshCopyIdentifier(f.identifier, prefix) : f.identifier;
      auto [type, body] = substituteArgs<B>(f.type, f.body, prefix);
      Decl copy = syntax::DefFunction<Expr<B>>{f.provenance, id, f.annotations, std::move(type), std::move(body)};
      logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("Result:") + platform::nest(2, platform::line() + prettyVerbose(copy)); });
      solution.copies.emplace(prefix, id);
      out.push_back(std::move(copy));
    }
    return out;
  }

  static bool mentions(const std::vector<Args>& prefixes, const Identifier& f) {
    for (const Args& prefix : prefixes)
      for (const auto& a : prefix)
        if (freeVarsIn(a.expr).count(f)) return true;
    return false;
  }

  // The copy's identifier; a name already taken by a declaration of the program or an earlier copy
  // gets "--2", "--3", ... until it is free, so no two declarations share an identifier.
  Identifier freshCopyIdentifier(const Identifier& f, const Args& prefix) {
    // If `f--Nat` is taken, `f--Nat--2` is tried next and then `f--Nat--3`. Each attempt starts
    // again from `base`, so the suffixes do not pile up.
    std::string base = copyName<B>(f, prefix);
    Identifier id{f.modulePath, base};
    for (int n = 2; taken(id, f); ++n) id.name = base + "--" + std::to_string(n);
    copyIdentifiers_.insert(id);
    return id;
  }

  // f's own identifier counts as free as long as no copy holds it, because the copies replace f in
  // the program. The identifier of another declaration is taken even if that declaration is later
  // dropped.
  bool taken(const Identifier& id, const Identifier& f) const {
    return copyIdentifiers_.count(id) || (id != f && programIdentifiers_.count(id));
  }

  void recordApplications(const Decl& d) {
    record(syntax::declType(d));
    if (const auto* f = std::get_if<syntax::DefFunction<Expr<B>>>(&d)) record(f->body);
  }

  // Every application of a declaration, and of a builtin standing for a standard-library
  // declaration, with the arguments as written: the arguments first to last, then the application.
  void record(const Expr<B>& e) {
    switch (e.kind()) {
      case ExprKind::FreeVar:
        // A bare reference is a use with no arguments; recording it is what keeps the function
        // from counting as unused.
        return recordUse(e.asFreeVar()->identifier, {});
      case ExprKind::Builtin:
        if (std::optional<Identifier> id = isDerivedBuiltin(e.asBuiltin()->builtin)) recordUse(*id, {});
        return;
      case ExprKind::UnsafeApp:
        return recordApp(*e.asApp());
      case ExprKind::Pi:
        record(e.asPi()->binder.type);
        return record(e.asPi()->result);
      case ExprKind::Lam:
        record(e.asLam()->binder.type);
        return record(e.asLam()->body);
      case ExprKind::Let:
        record(e.asLet()->bound);
        record(e.asLet()->binder.type);
        return record(e.asLet()->body);
      case ExprKind::Record:
        for (const auto& field : e.asRecord()->fields) record(field.second);
        return;
      case ExprKind::RecordAcc:
        return record(e.asRecordAcc()->record);
      default:
        return;
    }
  }

  // Kept out of line, so that `record`, which calls itself on nested binders, does not carry these
  // locals in its own stack frame.
  [[gnu::noinline]] void recordApp(const node::UnsafeApp<B>& n) {
    // A head that names a declaration is not passed to `record`, which would add a second use
    // without arguments. For a builtin that stands for no declaration this stays empty, and only
    // the arguments are searched.
    std::optional<Identifier> head;
    if (const auto* v = n.fun.asFreeVar())
      head = v->identifier;
    else if (const auto* b = n.fun.asBuiltin())
      head = isDerivedBuiltin(b->builtin);
    else
      record(n.fun);
    for (const auto& a : n.args) record(a.expr);
    if (head) recordUse(*head, n.args);
  }

  void recordUse(const Identifier& id, const Args& args) {
    logDebugM(logger_, LoggingLevel::MaxDetail, [&] {
      return text("Found application:") +
             platform::nest(2, platform::line() + text("function: ") + syntax::prettyIdentifier(id) + platform::line() +
                                   text("arguments:") + text(" ") + shownArgs<B>(args));
    });
    // The first use creates the entry, and its mere presence tells `process` that the function is
    // used. Repeats are kept here and removed in `copies`.
    candidates_[id].push_back(args);
  }

  Expr<B> replaceIn(const Expr<B>& e) const {
    // Binders pass through unchanged: copies are referred to by free identifiers, which do not
    // depend on binding depth.
    return traverseFreeVarsM<B>([](const ExprBinder<B>&, auto&& body) { return body(); },
                                [&](const auto& recurse, const Provenance& p, const Identifier& g, const Args& args) {
                                  return replaceApp(recurse, p, g, args);
                                },
                                e);
  }

  // A use of g: the absorbed prefix looked up as written, then the remaining arguments rewritten.
  template <class Recurse>
  Expr<B> replaceApp(const Recurse& recurse, const Provenance& p, const Identifier& g, const Args& args) const {
    // Redirects the uses inside the arguments, keeping each argument's provenance, visibility and
    // relevance.
    auto rewritten = [&](const Args& as) {
      Args out;
      out.reserve(as.size());
      for (const auto& a : as) out.push_back(ExprArg<B>{a.provenance, a.visibility, a.relevance, recurse(a.expr)});
      return out;
    };
    auto found = solutions_.find(g);
    // g was not copied, as with an abstract declaration, so the head stays, but its arguments may
    // still contain uses to redirect.
    if (found == solutions_.end()) return normAppList(Expr<B>::FreeVar(p, g), rewritten(args));
    const Solution<B>& solution = found->second;
    return logCompilerSection(logger_, LoggingLevel::MaxDetail, text("replacing monomorphised application"), [&] {
      logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("function: ") + syntax::prettyIdentifier(g); });
      logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("arguments: ") + shownArgs<B>(args); });
      // The split must come before any rewriting: the keys hold the arguments as they stood at
      // collection, and a prefix with redirected names inside could miss its entry.
      auto [prefix, rest] = splitMonoArgs<B>(settings_.isMonomorphisableBinder, solution.type, args);
      logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("arguments-to-mono: ") + shownArgs<B>(prefix); });
      logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("remaining-mono: ") + shownArgs<B>(rest); });
      auto copy = solution.copies.find(prefix);
      // Both passes must see the same arguments at a use. A prefix without an entry stops the
      // pass, since there is no copy to point the use at.
      if (copy == solution.copies.end())
        platform::developerError(text("Missing application of ") + syntax::prettyIdentifier(g));
      // The prefix disappears from the call because it is already substituted into the copy: f
      // applied to Nat and x becomes `f--Nat` applied to x, or plain f applied to x if the copy
      // kept the name.
      return normAppList(Expr<B>::FreeVar(p, copy->second), rewritten(rest));
    });
  }

  Logger& logger_;
  const MonomorphisationSettings<B>& settings_;
  std::set<Identifier> programIdentifiers_;
  // Names handed out by `freshCopyIdentifier`, for all functions together, so that copies of
  // different functions cannot collide either.
  std::set<Identifier> copyIdentifiers_;
  // Uses still waiting for their function to be reached, each with its full argument list.
  std::map<Identifier, std::vector<Args>> candidates_;
  std::map<Identifier, Solution<B>> solutions_;
};

}  // namespace mono_detail

template <Vocabulary B>
syntax::GenericProg<Expr<B>> monomorphise(Logger& logger, const syntax::GenericProg<Expr<B>>& prog,
                                          const MonomorphisationSettings<B>& settings) {
  static_assert(PrintableBuiltin<B>);
  using platform::text;
  return logCompilerPassCompact(logger, LoggingLevel::MinDetail, text("monomorphisation"), [&] {
    mono_detail::Monomorphiser<B> pass(logger, settings, prog);
    syntax::GenericProg<Expr<B>> collected = logCompilerPass(
        logger, LoggingLevel::MaxDetail, text("collecting monomorphisation sites"), [&] { return pass.collect(prog); });
    syntax::GenericProg<Expr<B>> result = logCompilerPass(
        logger, LoggingLevel::MaxDetail, text("applying monomorphisation sites"), [&] { return pass.replace(collected); });
    // The level is checked first so that the whole program is not printed for nothing.
    if (shouldLog(logger, LoggingLevel::MidDetail)) logCompilerPassOutput(logger, prettyVerbose(result));
    return result;
  });
}

template <Vocabulary B>
std::pair<Expr<B>, Expr<B>> substituteArgs(const Expr<B>& type, const Expr<B>& body, const std::vector<ExprArg<B>>& args) {
  Expr<B> t = type;
  Expr<B> b = body;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Type and body are consumed in step: each argument must meet a Pi in the type and a lambda in
    // the body. Without arguments both come back unchanged.
    const auto* pi = t.asPi();
    const auto* lam = b.asLam();
    if (!pi || !lam) {
      std::vector<Doc> rest;
      for (std::size_t j = i; j < args.size(); ++j) rest.push_back(mono_detail::shownExpr(args[j].expr));
      platform::developerError(platform::text("Unexpected type/body of function undergoing monomorphisation") +
                               platform::line() + mono_detail::shownExpr(t) + platform::line() +
                               mono_detail::shownExpr(b) + platform::line() + prettyFlatList(rest));
    }
    // Each substitution removes the outermost binder and exposes the next: a type taking A and
    // then an x of type A, given Nat, leaves one taking an x of type Nat. Both results are
    // computed before `t` and `b` are overwritten, because `pi` and `lam` point into them.
    Expr<B> nextType = substDBInto(args[i].expr, pi->result);
    Expr<B> nextBody = substDBInto(args[i].expr, lam->body);
    t = std::move(nextType);
    b = std::move(nextBody);
  }
  return {t, b};
}

template <Vocabulary B>
std::string copyName(const Identifier& f, const std::vector<ExprArg<B>>& args) {
  std::string name = f.name;
  for (const auto& a : args) {
    // Explicit arguments leave no trace in the name, so prefixes that differ only there get the
    // same base and are told apart by the number `freshCopyIdentifier` adds.
    if (!syntax::isImplicit(a.visibility)) continue;
    name += "--";
    name += platform::layoutAsText(syntax::printExternal(clean(descopeExprInEmptyCtx(a.expr))));
  }
  std::string out;
  out.reserve(name.size());
  // The extra `++i` skips the second character of an arrow. Arrows go before blanks are replaced,
  // so the two blanks around one both survive: `Nat -> Bool` ends as `Nat--Bool`.
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name.compare(i, 2, "->") == 0)
      ++i;
    else
      out += name[i];
  std::string result;
  result.reserve(out.size());
  // The whole name passes through here, f's own part included. A printed `\x` becomes `lamx`.
  for (char c : out) {
    if (c == ' ')
      result += '-';
    else if (c == '\\')
      result += "lam";
    else
      result += c;
  }
  return result;
}

}  // namespace quorlan
