#pragma once
// The named expression tree: what elaboration produces and what the printers
// take. An `Expr` is a handle to an immutable, shareable node; the node types
// live in namespace `named` (so `named::Builtin` does not clash with the
// builtin enumeration) and the variant's alternative index is the
// constructor position.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Syntax/Arg.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {

namespace named {
struct Universe;
struct UnsafeApp;
struct Pi;
struct Builtin;
struct Var;
struct Hole;
struct Let;
struct Lam;
struct Record;
struct RecordAcc;
using Node = std::variant<Universe, UnsafeApp, Pi, Builtin, Var, Hole, Let, Lam, Record, RecordAcc>;
}  // namespace named

class Expr {
 public:
  // A handle must always hold a node; build expressions with the
  // constructor functions below.
  explicit Expr(std::shared_ptr<const named::Node> node) : node_(std::move(node)) {}
  Expr(const Expr&) = default;
  Expr(Expr&&) noexcept = default;
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&& other) noexcept;
  // Releases long spines iteratively: a deep chain never recurses.
  ~Expr();

  const named::Node& node() const { return *node_.get(); }
  std::size_t index() const;  // the constructor position
  template <class T>
  const T* as() const;
  template <class T>
  bool is() const;
  const std::shared_ptr<const named::Node>& ptr() const { return node_; }

  // Structural equality that ignores every provenance.
  friend bool operator==(const Expr& a, const Expr& b);

 private:
  friend struct ExprReleaser;
  std::shared_ptr<const named::Node> node_;
};

using NamedArg = Arg<Expr>;
using NamedBinder = Binder<Expr>;

namespace named {
struct Universe {
  Provenance provenance;
};
// Non-empty argument list.
struct UnsafeApp {
  Expr fun;
  std::vector<Arg<Expr>> args;
};
struct Pi {
  Provenance provenance;
  Binder<Expr> binder;
  Expr body;
};
struct Builtin {
  Provenance provenance;
  syntax::Builtin builtin;
};
struct Var {
  Provenance provenance;
  Name name;
};
struct Hole {
  Provenance provenance;
  Name name;
};
struct Let {
  Provenance provenance;
  Expr bound;
  Binder<Expr> binder;
  Expr body;
};
struct Lam {
  Provenance provenance;
  Binder<Expr> binder;
  Expr body;
};
struct Record {
  Provenance provenance;
  std::vector<std::pair<FieldName, Expr>> fields;
};
struct RecordAcc {
  Provenance provenance;
  Expr record;
  FieldName field;
};
}  // namespace named

template <class T>
const T* Expr::as() const {
  return std::get_if<T>(node_.get());
}
template <class T>
bool Expr::is() const {
  return std::holds_alternative<T>(*node_);
}

// Builders.
Expr mkUniverse(Provenance p);
// The application as given (no merging); `args` must not be empty.
Expr mkUnsafeApp(Expr fun, std::vector<Arg<Expr>> args);
Expr mkPi(Provenance p, Binder<Expr> binder, Expr body);
Expr mkBuiltin(Provenance p, Builtin b);
Expr mkVar(Provenance p, Name name);
Expr mkHoleExpr(Provenance p, Name name);  // the hole named exactly `name`
Expr mkLet(Provenance p, Expr bound, Binder<Expr> binder, Expr body);
Expr mkLam(Provenance p, Binder<Expr> binder, Expr body);
Expr mkRecord(Provenance p, std::vector<std::pair<FieldName, Expr>> fields);
Expr mkRecordAcc(Provenance p, Expr record, FieldName field);

// The hole named "_" followed by `name`.
Expr mkHole(Provenance p, const Name& name);

// `fun` for an empty list; otherwise the application, appending to the
// arguments of `fun` when it is already an application.
Expr normAppList(Expr fun, std::vector<Arg<Expr>> args);
Expr normApp(Expr fun, std::vector<Arg<Expr>> args);

// The node's provenance; for an application, the span from its function to
// its last argument.
Provenance provenanceOf(const Expr& e);

// Binder sugar: `Pi` and `Lam` as themselves; an application whose last
// argument is a `Lam` is a quantifier binder for `QuantifierTC` q,
// `QuantifyRatTensor` q and `QuantifyIndex` q, and a foreach binder for
// `ForeachTC`, `ForeachTensor` and `ForeachVector`.
std::optional<BinderView<Expr>> getBinder(const Expr& e);
std::optional<LetBinderView<Expr>> getLetBinder(const Expr& e);
const HasBinders<Expr>& namedExprBinders();

// Debug display in constructor form; provenances show as nothing.
std::string showExpr(const Expr& e, int prec = 0);
std::string showNamedArg(const Arg<Expr>& a, int prec = 0);
std::string showNamedBinder(const Binder<Expr>& b, int prec = 0);

}  // namespace quorlan::syntax
