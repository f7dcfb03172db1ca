// Display simplification of named syntax: `clean` and `shortenVec`, both `mapApp` with a step.
//
// Long list and vector literals make deep trees along their last argument: the `Cons` chains of
// `clean` are walked in loops, and `shortenVec` never descends into an application at all. Other
// nesting (binders, arguments that are not list tails) recurses with small frames.

#include "Compile/Simplify.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorlan {

namespace {

using syntax::Expr;
using syntax::NamedArg;
using syntax::NamedBinder;

// ---- Recognising builtins ----------------------------------------------------------------------

const syntax::Builtin* builtinOf(const Expr& e) {
  if (const auto* b = e.as<syntax::named::Builtin>()) return &b->builtin;
  return nullptr;
}

template <class Group, class Alt>
bool isBuiltin(const syntax::Builtin& b) {
  if (const auto* g = std::get_if<Group>(&b)) return std::holds_alternative<Alt>(*g);
  return false;
}

template <class Group, class Alt>
bool isBuiltinExpr(const Expr& e) {
  const syntax::Builtin* b = builtinOf(e);
  return b && isBuiltin<Group, Alt>(*b);
}

bool isCons(const Expr& e) { return isBuiltinExpr<syntax::BuiltinConstructor, syntax::Cons>(e); }

// The builtin `Nil`, alone or applied.
bool isNilForm(const Expr& e) {
  if (const auto* app = e.as<syntax::named::UnsafeApp>()) return isBuiltinExpr<syntax::BuiltinConstructor, syntax::Nil>(app->fun);
  return isBuiltinExpr<syntax::BuiltinConstructor, syntax::Nil>(e);
}

// An application whose function is the builtin `Cons` and which has at least two arguments: one
// cell of a list the list view reads.
const syntax::named::UnsafeApp* consCell(const Expr& e) {
  const auto* app = e.as<syntax::named::UnsafeApp>();
  if (app && isCons(app->fun) && app->args.size() >= 2) return app;
  return nullptr;
}

Expr vecLiteralTC(const syntax::Provenance& p) { return syntax::mkBuiltin(p, syntax::TypeClassOp{syntax::VecLiteralTC{}}); }
Expr tensorType(const syntax::Provenance& p) { return syntax::mkBuiltin(p, syntax::BuiltinType{syntax::TensorType{}}); }

// ---- mapApp ---------------------------------------------------------------------------------------

template <class Step>
struct MapApp {
  Step& step;

  Expr operator()(const Expr& e) const {
    if (const auto* app = e.as<syntax::named::UnsafeApp>()) return step(app->fun, app->args);
    if (e.is<syntax::named::Pi>() || e.is<syntax::named::Lam>() || e.is<syntax::named::Let>()) return binding(e);
    if (e.is<syntax::named::Record>()) return record(e);
    if (e.is<syntax::named::RecordAcc>()) return recordAcc(e);
    return e;
  }

  [[gnu::noinline]] NamedBinder binder(const NamedBinder& b) const {
    return NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, (*this)(b.type)};
  }

  [[gnu::noinline]] Expr binding(const Expr& e) const {
    if (const auto* pi = e.as<syntax::named::Pi>()) {
      NamedBinder b = binder(pi->binder);
      return syntax::mkPi(pi->provenance, std::move(b), (*this)(pi->body));
    }
    if (const auto* lam = e.as<syntax::named::Lam>()) {
      NamedBinder b = binder(lam->binder);
      return syntax::mkLam(lam->provenance, std::move(b), (*this)(lam->body));
    }
    const auto& let = *e.as<syntax::named::Let>();
    Expr bound = (*this)(let.bound);
    NamedBinder b = binder(let.binder);
    return syntax::mkLet(let.provenance, std::move(bound), std::move(b), (*this)(let.body));
  }

  [[gnu::noinline]] Expr record(const Expr& e) const {
    const auto& r = *e.as<syntax::named::Record>();
    std::vector<std::pair<syntax::FieldName, Expr>> fields;
    fields.reserve(r.fields.size());
    for (const auto& [name, x] : r.fields) fields.emplace_back(name, (*this)(x));
    return syntax::mkRecord(r.provenance, std::move(fields));
  }

  [[gnu::noinline]] Expr recordAcc(const Expr& e) const {
    const auto& r = *e.as<syntax::named::RecordAcc>();
    return syntax::mkRecordAcc(r.provenance, (*this)(r.record), r.field);
  }
};

// ---- The shortening step --------------------------------------------------------------------------

// Vector literals of at least this many elements are shortened.
constexpr std::size_t shortenFrom = 6;

Expr shortenStep(const Expr& fun, const std::vector<NamedArg>& args) {
  if (const auto* inner = fun.as<syntax::named::UnsafeApp>()) {
    std::vector<NamedArg> all = inner->args;
    all.insert(all.end(), args.begin(), args.end());
    return syntax::mkUnsafeApp(inner->fun, std::move(all));
  }
  const auto* f = fun.as<syntax::named::Builtin>();
  if (f && isBuiltin<syntax::BuiltinFunction, syntax::StackTensor>(f->builtin)) {
    const syntax::Builtin* first = builtinOf(args.front().expr);
    const auto* constructor = first ? std::get_if<syntax::BuiltinConstructor>(first) : nullptr;
    const auto* length = constructor ? std::get_if<syntax::NatLiteral>(constructor) : nullptr;
    if (length) {
      // A negative length literal counts as no element.
      std::size_t n = length->value < 0 ? 0 : static_cast<std::size_t>(length->value);
      std::size_t c = args.size();
      std::size_t start = c > n ? c - n : 0;
      std::size_t k = c - start;
      if (k >= shortenFrom) {
        const syntax::Provenance& p = f->provenance;
        // Built by appending: GCC 12 warns wrongly on literal + string here.
        std::string more = "<";
        more += std::to_string(k - 2);
        more += " more>";
        NamedArg marker{p, syntax::Explicit, syntax::Relevant, syntax::mkVar(p, std::move(more))};
        return syntax::mkUnsafeApp(fun, {args[start], std::move(marker), args.back()});
      }
    }
  }
  return syntax::mkUnsafeApp(fun, args);
}

// ---- The cleaning step ----------------------------------------------------------------------------

Expr cleanExpr(const Expr& e);

bool kept(const NamedArg& a) { return syntax::isExplicit(a.visibility) || !a.visibility.inserted; }

NamedArg cleanedArg(const NamedArg& a) { return NamedArg{a.provenance, a.visibility, syntax::Relevant, cleanExpr(a.expr)}; }

// The kept arguments, cleaned; the last one, when kept, is `last` instead when given.
std::vector<NamedArg> keptArgs(const std::vector<NamedArg>& args, const Expr* last = nullptr) {
  std::vector<NamedArg> out;
  out.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const NamedArg& a = args[i];
    if (!kept(a)) continue;
    if (last && i + 1 == args.size())
      out.push_back(NamedArg{a.provenance, a.visibility, syntax::Relevant, *last});
    else
      out.push_back(cleanedArg(a));
  }
  return out;
}

Expr applied(const Expr& fun, std::vector<NamedArg> args) {
  if (args.empty()) return fun;
  return syntax::mkUnsafeApp(fun, std::move(args));
}

// The general result, merging into a function that is itself an application.
Expr general(const Expr& fun, std::vector<NamedArg> args) {
  if (args.empty()) return fun;
  if (const auto* inner = fun.as<syntax::named::UnsafeApp>()) {
    std::vector<NamedArg> all = inner->args;
    for (auto& a : args) all.push_back(std::move(a));
    return syntax::mkUnsafeApp(inner->fun, std::move(all));
  }
  return syntax::mkUnsafeApp(fun, std::move(args));
}

// A `Cons` application. Its list view is read once: when it succeeds, the vector literal of the
// elements; when it fails, every cell along the chain fails too (their views are suffixes of this
// one), so the chain is cleaned cell by cell from the bottom up as general applications, in a loop.
[[gnu::noinline]] Expr cleanCons(const Expr& fun, const std::vector<NamedArg>& args) {
  std::vector<const NamedArg*> elements;
  const std::vector<NamedArg>* cell = &args;
  bool isList = false;
  for (;;) {
    if (cell->size() < 2) break;
    elements.push_back(&(*cell)[cell->size() - 2]);
    const Expr& tail = cell->back().expr;
    if (isNilForm(tail)) {
      isList = true;
      break;
    }
    const auto* next = consCell(tail);
    if (!next) break;
    cell = &next->args;
  }
  if (isList) {
    if (elements.empty()) return vecLiteralTC(syntax::noProvenance);
    std::vector<NamedArg> cleaned;
    cleaned.reserve(elements.size());
    for (const NamedArg* a : elements) cleaned.push_back(cleanedArg(*a));
    return syntax::mkUnsafeApp(vecLiteralTC(syntax::noProvenance), std::move(cleaned));
  }
  // The cells whose kept last argument is the next cell; the last of them ends the walk.
  std::vector<std::pair<const Expr*, const std::vector<NamedArg>*>> cells{{&fun, &args}};
  for (;;) {
    const std::vector<NamedArg>& as = *cells.back().second;
    if (as.size() < 2 || !kept(as.back())) break;
    const auto* next = consCell(as.back().expr);
    if (!next) break;
    cells.emplace_back(&next->fun, &next->args);
  }
  std::optional<Expr> below;
  for (std::size_t i = cells.size(); i-- > 0;) {
    const auto& [f, as] = cells[i];
    std::vector<NamedArg> a = keptArgs(*as, below ? &*below : nullptr);
    below = general(*f, std::move(a));
  }
  return *below;
}

Expr cleanStep(const Expr& fun, const std::vector<NamedArg>& args) {
  Expr f = cleanExpr(fun);
  if (const auto* b = f.as<syntax::named::Builtin>()) {
    const syntax::Builtin& builtin = b->builtin;
    const syntax::Provenance& p = b->provenance;
    if (isBuiltin<syntax::BuiltinConstructor, syntax::Cons>(builtin)) return cleanCons(f, args);
    std::vector<NamedArg> a = keptArgs(args);
    if (isBuiltin<syntax::BuiltinFunction, syntax::StackTensor>(builtin)) return applied(vecLiteralTC(p), std::move(a));
    if (isBuiltin<syntax::BuiltinType, syntax::TensorType>(builtin)) {
      if (a.size() == 2 && isNilForm(a[1].expr)) return a[0].expr;
      return applied(tensorType(syntax::noProvenance), std::move(a));
    }
    if (isBuiltin<syntax::BuiltinCast, syntax::FromNat>(builtin) || isBuiltin<syntax::BuiltinCast, syntax::FromRat>(builtin) ||
        isBuiltin<syntax::TypeClassOp, syntax::FromNatTC>(builtin) || isBuiltin<syntax::TypeClassOp, syntax::FromRatTC>(builtin)) {
      if (a.empty()) return f;
      return a.back().expr;
    }
    if (isBuiltin<syntax::TypeClassOp, syntax::TensorTypeTC>(builtin)) return applied(tensorType(p), std::move(a));
    return applied(f, std::move(a));
  }
  return general(f, keptArgs(args));
}

struct CleanStep {
  Expr operator()(const Expr& fun, const std::vector<NamedArg>& args) const { return cleanStep(fun, args); }
};
struct ShortenStep {
  Expr operator()(const Expr& fun, const std::vector<NamedArg>& args) const { return shortenStep(fun, args); }
};

Expr cleanExpr(const Expr& e) {
  CleanStep step;
  return MapApp<CleanStep>{step}(e);
}

Expr shortenExpr(const Expr& e) {
  ShortenStep step;
  return MapApp<ShortenStep>{step}(e);
}

}  // namespace

syntax::Expr mapApp(const std::function<syntax::Expr(const syntax::Expr&, const std::vector<syntax::NamedArg>&)>& step,
                    const syntax::Expr& e) {
  return MapApp<const std::function<syntax::Expr(const syntax::Expr&, const std::vector<syntax::NamedArg>&)>>{step}(e);
}

syntax::Expr clean(const syntax::Expr& e) { return cleanExpr(e); }
syntax::NamedArg clean(const syntax::NamedArg& a) { return cleanedArg(a); }
syntax::NamedBinder clean(const syntax::NamedBinder& b) {
  return NamedBinder{b.provenance, b.displayForm, b.visibility, syntax::Relevant, cleanExpr(b.type)};
}
syntax::GenericDecl<syntax::Expr> clean(const syntax::GenericDecl<syntax::Expr>& d) {
  return syntax::traverseDecl([](const Expr& e) { return cleanExpr(e); }, d);
}
syntax::GenericProg<syntax::Expr> clean(const syntax::GenericProg<syntax::Expr>& p) {
  syntax::GenericProg<syntax::Expr> out;
  out.reserve(p.size());
  for (const auto& d : p) out.push_back(clean(d));
  return out;
}

syntax::Expr shortenVec(const syntax::Expr& e) { return shortenExpr(e); }
syntax::NamedArg shortenVec(const syntax::NamedArg& a) {
  return NamedArg{a.provenance, a.visibility, a.relevance, shortenExpr(a.expr)};
}
syntax::NamedBinder shortenVec(const syntax::NamedBinder& b) {
  return NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, shortenExpr(b.type)};
}
syntax::GenericDecl<syntax::Expr> shortenVec(const syntax::GenericDecl<syntax::Expr>& d) {
  return syntax::traverseDecl([](const Expr& e) { return shortenExpr(e); }, d);
}
syntax::GenericProg<syntax::Expr> shortenVec(const syntax::GenericProg<syntax::Expr>& p) {
  syntax::GenericProg<syntax::Expr> out;
  out.reserve(p.size());
  for (const auto& d : p) out.push_back(shortenVec(d));
  return out;
}

}  // namespace quorlan
