#include "Compile/Scope.hpp"

#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "Compile/Descope.hpp"
#include "Compile/Simplify.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

using platform::text;
namespace named = syntax::named;

namespace {

// The names bound during one walk, with the level of the innermost binder of each name, so that a
// variable resolves in constant expected time however many binders are in scope (a search of the
// list of names made long chains of binders quadratic). Each pushed binder remembers the level it
// hides, which is restored when it is popped.
class BoundNames {
 public:
  // Starts under `outer` (innermost first).
  explicit BoundNames(const NamedBoundCtx& outer) {
    std::vector<std::optional<Name>> names = outer.toVector();
    binders_.reserve(names.size());
    for (auto it = names.rbegin(); it != names.rend(); ++it) push(std::move(*it));
  }

  // Binders without a name take a position too.
  void push(std::optional<Name> name) {
    const std::int64_t level = static_cast<std::int64_t>(binders_.size());
    if (!name) {
      binders_.push_back(Binder{nullptr, unbound});
      return;
    }
    auto it = levelByName_.try_emplace(std::move(*name), unbound).first;
    binders_.push_back(Binder{&*it, it->second});
    it->second = level;
  }

  void pop() {
    const Binder& b = binders_.back();
    if (b.binding) b.binding->second = b.hidden;
    binders_.pop_back();
  }

  // The index of the innermost binder named `n`.
  std::optional<Ix> find(const Name& n) const {
    auto it = levelByName_.find(n);
    if (it == levelByName_.end() || it->second == unbound) return std::nullopt;
    return Ix(static_cast<std::int64_t>(binders_.size()) - 1 - it->second);
  }

  // Every bound name, innermost first, hidden ones included.
  std::vector<Name> innermostFirst() const {
    std::vector<Name> out;
    for (auto it = binders_.rbegin(); it != binders_.rend(); ++it)
      if (it->binding) out.push_back(it->binding->first);
    return out;
  }

 private:
  static constexpr std::int64_t unbound = -1;
  struct Binder {
    std::pair<const Name, std::int64_t>* binding;  // null for a binder without a name
    std::int64_t hidden;                           // the level its name had before it
  };
  std::vector<Binder> binders_;
  // Entries stay when their name is no longer bound (level `unbound`): the nodes do not move, and
  // a name is often bound again.
  std::unordered_map<Name, std::int64_t> levelByName_;
};

// Pushes a binder's name for the lifetime of the guard, so the names are right again after the
// body whatever way it is left.
class UnderBinder {
 public:
  UnderBinder(BoundNames& names, std::optional<Name> name) : names_(names) { names_.push(std::move(name)); }
  ~UnderBinder() { names_.pop(); }
  UnderBinder(const UnderBinder&) = delete;
  UnderBinder& operator=(const UnderBinder&) = delete;

 private:
  BoundNames& names_;
};

[[noreturn]] void unboundName(const Provenance& p, const Name& n, const DeclCtx& decls, const BoundNames& names) {
  std::vector<Name> candidates = names.innermostFirst();
  for (const auto& [declName, id] : decls.declsIdentifiersByName) candidates.push_back(declName);
  throw CompileError(errors::UnboundName{p, n, similarNames(n, candidates)});
}

// A binder named like a declaration is an error; a binder without a name never is.
void checkBinderName(const DeclCtx& decls, const syntax::NamedBinder& b) {
  std::optional<Name> n = syntax::nameOf(b);
  if (n && decls.declsIdentifiersByName.count(*n))
    throw CompileError(errors::DeclarationBoundShadowing{syntax::binderProvenance(b), *n});
}

// The walk that turns the named tree into core form. Its recursion follows the nesting of the
// expression, so the dispatching step keeps almost nothing on the stack and each constructor's
// work sits in a function of its own; argument lists and fields are walked in loops.
struct Scoper {
  const DeclCtx& decls;
  BoundNames& names;

  Expr<Builtin> go(const syntax::Expr& e) const {
    switch (e.index()) {
      case 1:
        return app(*e.as<named::UnsafeApp>());
      case 2:
        return pi(*e.as<named::Pi>());
      case 4:
        return var(*e.as<named::Var>());
      case 6:
        return let(*e.as<named::Let>());
      case 7:
        return lam(*e.as<named::Lam>());
      case 8:
        return record(*e.as<named::Record>());
      case 9:
        return recordAcc(*e.as<named::RecordAcc>());
      default:
        return leaf(e);
    }
  }

  [[gnu::noinline]] static Expr<Builtin> leaf(const syntax::Expr& e) {
    if (const auto* u = e.as<named::Universe>()) return Expr<Builtin>::Universe(u->provenance, UniverseLevel(0));
    if (const auto* b = e.as<named::Builtin>()) return Expr<Builtin>::Builtin(b->provenance, b->builtin);
    if (const auto* h = e.as<named::Hole>()) return Expr<Builtin>::Hole(h->provenance, h->name);
    syntax::developerError(text("scope checking met an unknown kind of expression"));
  }

  // The binder rule: the type in the current context, then the shadowing check.
  [[gnu::noinline]] ExprBinder<Builtin> binder(const syntax::NamedBinder& b) const {
    Expr<Builtin> type = go(b.type);
    checkBinderName(decls, b);
    return ExprBinder<Builtin>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  }

  // The body with the binder's name pushed.
  Expr<Builtin> under(const syntax::NamedBinder& b, const syntax::Expr& body) const {
    UnderBinder guard(names, syntax::nameOf(b));
    return go(body);
  }

  [[gnu::noinline]] Expr<Builtin> app(const named::UnsafeApp& n) const {
    Expr<Builtin> fun = go(n.fun);
    std::vector<ExprArg<Builtin>> args;
    args.reserve(n.args.size());
    for (const auto& a : n.args)
      args.push_back(ExprArg<Builtin>{a.provenance, a.visibility, a.relevance, go(a.expr)});
    return App(fun, std::move(args));
  }

  [[gnu::noinline]] Expr<Builtin> pi(const named::Pi& n) const {
    ExprBinder<Builtin> b = binder(n.binder);
    return Expr<Builtin>::Pi(n.provenance, std::move(b), under(n.binder, n.body));
  }

  [[gnu::noinline]] Expr<Builtin> var(const named::Var& v) const {
    auto decl = decls.declsIdentifiersByName.find(v.name);
    if (decl != decls.declsIdentifiersByName.end()) return Expr<Builtin>::FreeVar(v.provenance, decl->second);
    if (std::optional<Ix> i = names.find(v.name)) return Expr<Builtin>::BoundVar(v.provenance, *i);
    unboundName(v.provenance, v.name, decls, names);
  }

  // The bound expression is checked outside the binder.
  [[gnu::noinline]] Expr<Builtin> let(const named::Let& n) const {
    Expr<Builtin> bound = go(n.bound);
    ExprBinder<Builtin> b = binder(n.binder);
    return Expr<Builtin>::Let(n.provenance, std::move(bound), std::move(b), under(n.binder, n.body));
  }

  [[gnu::noinline]] Expr<Builtin> lam(const named::Lam& n) const {
    ExprBinder<Builtin> b = binder(n.binder);
    return Expr<Builtin>::Lam(n.provenance, std::move(b), under(n.binder, n.body));
  }

  [[gnu::noinline]] Expr<Builtin> record(const named::Record& n) const {
    ExprFields<Builtin> fields;
    std::vector<FieldName> written;
    fields.reserve(n.fields.size());
    written.reserve(n.fields.size());
    for (const auto& [name, value] : n.fields) {
      fields.emplace_back(name, go(value));
      written.push_back(name);
    }
    Identifier id = resolveRecordLiteral(n.provenance, written, decls);
    return Expr<Builtin>::Record(n.provenance, std::move(id), std::move(fields));
  }

  [[gnu::noinline]] Expr<Builtin> recordAcc(const named::RecordAcc& n) const {
    Expr<Builtin> record = go(n.record);
    Identifier id = resolveRecordAccess(n.field, decls);
    return Expr<Builtin>::RecordAcc(n.provenance, std::move(record), std::move(id), n.field);
  }
};

// Collects the variables that resolve to nothing, in traversal order, with the same scoping (and
// the same shadowing check) as the checker itself.
struct OccurrenceCollector {
  const DeclCtx& decls;
  std::vector<std::pair<Provenance, Name>>& occurrences;
  BoundNames& names;

  void underBinder(const syntax::NamedBinder& b, const syntax::Expr& body) const {
    go(b.type);
    checkBinderName(decls, b);
    UnderBinder guard(names, syntax::nameOf(b));
    go(body);
  }

  void go(const syntax::Expr& e) const {
    switch (e.index()) {
      case 1: {
        const auto* app = e.as<named::UnsafeApp>();
        go(app->fun);
        for (const auto& a : app->args) go(a.expr);
        return;
      }
      case 2:
        underBinder(e.as<named::Pi>()->binder, e.as<named::Pi>()->body);
        return;
      case 4: {
        const auto* v = e.as<named::Var>();
        if (!decls.declsIdentifiersByName.count(v->name) && !names.find(v->name))
          occurrences.emplace_back(v->provenance, v->name);
        return;
      }
      case 6: {
        const auto* let = e.as<named::Let>();
        go(let->bound);
        underBinder(let->binder, let->body);
        return;
      }
      case 7:
        underBinder(e.as<named::Lam>()->binder, e.as<named::Lam>()->body);
        return;
      case 8:
        for (const auto& [name, value] : e.as<named::Record>()->fields) go(value);
        return;
      case 9:
        go(e.as<named::RecordAcc>()->record);
        return;
      default:  // universes, builtins and holes
        return;
    }
  }
};

// ---- Registration ---------------------------------------------------------------------------------

void registerField(DeclCtx& ctx, const FieldName& field, const Identifier& record) {
  auto it = ctx.recordIdentifiersByField.find(field);
  if (it != ctx.recordIdentifiersByField.end())
    throw CompileError(errors::DeclarationDeclarationShadowing{field.provenance, field, it->second});
  ctx.recordIdentifiersByField.emplace(field, record);
}

// A later record with the same set of fields replaces the earlier one.
void registerRecord(DeclCtx& ctx, const Identifier& record, const std::set<FieldName>& fields) {
  ctx.recordIdentifiersByFields.insert_or_assign(fields, record);
  ctx.fieldsByRecordIdentifier.insert_or_assign(record, fields);
}

// Only the name is compared, so an import from another module clashes too.
void registerDeclName(DeclCtx& ctx, const Provenance& p, const Identifier& id) {
  auto it = ctx.declsIdentifiersByName.find(id.name);
  if (it != ctx.declsIdentifiersByName.end())
    throw CompileError(errors::DeclarationDeclarationShadowing{p, id.name, it->second});
  ctx.declsIdentifiersByName.emplace(id.name, id);
}

template <class E>
void registerDecl(DeclCtx& ctx, const syntax::GenericDecl<E>& d) {
  if (const auto* r = std::get_if<syntax::DefRecord<E>>(&d)) {
    std::set<FieldName> fields;
    for (const auto& [field, type] : r->fields) {
      registerField(ctx, field, r->identifier);
      fields.insert(field);
    }
    registerRecord(ctx, r->identifier, fields);
  }
  registerDeclName(ctx, syntax::provenanceOf(d), syntax::identifierOf(d));
}

// ---- Declarations ---------------------------------------------------------------------------------

syntax::GenericDecl<Expr<Builtin>> scopeDecl(Logger& logger, DeclCtx& ctx, const syntax::GenericDecl<syntax::Expr>& d) {
  auto check = [&](const syntax::Expr& e) { return scopeExpr(ctx, NamedBoundCtx(), e); };
  if (const auto* a = std::get_if<syntax::DefAbstract<syntax::Expr>>(&d))
    return syntax::DefAbstract<Expr<Builtin>>{a->provenance, a->identifier, a->sort, check(a->type)};
  if (const auto* f = std::get_if<syntax::DefFunction<syntax::Expr>>(&d)) {
    Expr<Builtin> type = check(generaliseOverUnboundVariables(logger, ctx, f->type));
    Expr<Builtin> body = check(f->body);
    return syntax::DefFunction<Expr<Builtin>>{f->provenance, f->identifier, f->annotations, std::move(type),
                                              std::move(body)};
  }
  const auto& r = std::get<syntax::DefRecord<syntax::Expr>>(d);
  Expr<Builtin> type = check(r.type);
  ExprFields<Builtin> fields;
  std::set<FieldName> names;
  for (const auto& [field, fieldType] : r.fields) {
    fields.emplace_back(field, check(fieldType));
    registerField(ctx, field, r.identifier);
    names.insert(field);
  }
  registerRecord(ctx, r.identifier, names);
  return syntax::DefRecord<Expr<Builtin>>{r.provenance, r.identifier, std::move(type), std::move(fields)};
}

Doc printCheckedDecl(const syntax::GenericDecl<Expr<Builtin>>& d) {
  syntax::GenericDecl<syntax::Expr> named =
      syntax::traverseDecl([](const Expr<Builtin>& e) { return descopeExprInEmptyCtx(e); }, d);
  return syntax::printExternal(clean(named));
}

}  // namespace

Expr<Builtin> scopeExpr(const DeclCtx& decls, const NamedBoundCtx& names, const syntax::Expr& e) {
  BoundNames bound(names);
  return Scoper{decls, bound}.go(e);
}

Expr<Builtin> scopeCheckClosedExpr(const syntax::Expr& e) { return scopeExpr(emptyDeclCtx(), NamedBoundCtx(), e); }

syntax::Expr generaliseOverUnboundVariables(Logger& logger, const DeclCtx& decls, const syntax::Expr& type) {
  std::vector<std::pair<Provenance, Name>> occurrences;
  BoundNames bound{NamedBoundCtx()};
  OccurrenceCollector{decls, occurrences, bound}.go(type);
  syntax::Expr out = type;
  std::set<Name> seen;
  // Backwards, so each binder takes the provenance of its name's last occurrence, and the new name
  // met last ends up outermost.
  for (auto it = occurrences.rbegin(); it != occurrences.rend(); ++it) {
    const auto& [p, n] = *it;
    if (!seen.insert(n).second) continue;
    logDebugM(logger, LoggingLevel::MaxDetail,
              [&] { return text("Generalising over unbound variable '" + n + "'"); });
    syntax::NamedBinder b{p, syntax::BinderDisplayForm{syntax::OnlyName{n}, true}, syntax::Implicit(true),
                          syntax::Relevant, syntax::mkHole(p, "typeOf[" + n + "]")};
    out = syntax::mkPi(p, std::move(b), std::move(out));
  }
  return out;
}

CoreProg scopeCheck(Logger& logger, const std::vector<CoreProg>& imports, const NamedProg& program) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, text("scope checking"), [&] {
    DeclCtx ctx = emptyDeclCtx();
    for (const CoreProg& imported : imports)
      for (const auto& d : imported) registerDecl(ctx, d);
    CoreProg out;
    out.reserve(program.size());
    for (const auto& d : program) {
      Doc pass = text("scoping '") + syntax::prettyIdentifier(syntax::identifierOf(d)) + text("'");
      out.push_back(logCompilerPass(logger, LoggingLevel::MidDetail, pass, [&] {
        syntax::GenericDecl<Expr<Builtin>> checked = scopeDecl(logger, ctx, d);
        registerDeclName(ctx, syntax::provenanceOf(d), syntax::identifierOf(d));
        if (shouldLog(logger, LoggingLevel::MidDetail)) logCompilerPassOutput(logger, printCheckedDecl(checked));
        return checked;
      }));
    }
    return out;
  });
}

}  // namespace quorlan
