/*
 * Implements the named expression tree: freeing, comparing, building, viewing as binders and
 * printing. An expression is a handle on a reference-counted node that several expressions may
 * share, so nodes are treated as immutable, and only the releaser empties one, once its last
 * holder lets go. Freeing, equality and printing keep their pending work in explicit lists instead
 * of recursing, so deep trees do not exhaust the call stack. The builders create the nodes, and
 * the application builders also keep argument lists non-empty, which getBinder relies on.
 */
#include "Syntax/Expr.hpp"

#include "Syntax/Error.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

// ---- lifetime -------------------------------------------------------------------

struct ExprReleaser {
  using Ptr = std::shared_ptr<const named::Node>;

  // The `i`-th child slot of a node, or null past the last. The node was created non-const, and
  // its last holder is letting it go, so its slots may be emptied through this.
  static Ptr* slot(const named::Node& n, std::size_t i) {
    auto& node = const_cast<named::Node&>(n);
    return std::visit(
        [i](auto& x) -> Ptr* {
          using N = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<N, named::UnsafeApp>) {
            if (i == 0) return &x.fun.node_;
            // Arguments are shifted by one behind the function: with two arguments, slots 0, 1 and
            // 2 exist and slot 3 is null.
            return i - 1 < x.args.size() ? &x.args[i - 1].expr.node_ : nullptr;
          } else if constexpr (std::is_same_v<N, named::Pi> || std::is_same_v<N, named::Lam>) {
            return i == 0 ? &x.binder.type.node_ : i == 1 ? &x.body.node_ : nullptr;
          } else if constexpr (std::is_same_v<N, named::Let>) {
            return i == 0 ? &x.bound.node_ : i == 1 ? &x.binder.type.node_ : i == 2 ? &x.body.node_ : nullptr;
          } else if constexpr (std::is_same_v<N, named::Record>) {
            // A record without fields has no slot 0 and so counts as a leaf.
            return i < x.fields.size() ? &x.fields[i].second.node_ : nullptr;
          } else if constexpr (std::is_same_v<N, named::RecordAcc>) {
            return i == 0 ? &x.record.node_ : nullptr;
          } else {
            // Leaves only. A new node kind with children needs its own branch above, or its
            // children would be freed by nested destructors and the recursion would be back.
            return nullptr;
          }
        },
        node);
  }

  // Frees a node and every descendant that it alone held, without recursion (however deep the
  // tree) and without allocating (this runs in destructors, also while a failed allocation
  // unwinds). A node waiting for its children to be taken holds the next waiting node in its first
  // child slot, whose own child is taken first.
  static void release(Ptr root) noexcept {
    // Top of a stack threaded through the nodes themselves: each waiting node's slot 0 holds the
    // one below it.
    Ptr waiting;
    auto add = [&](Ptr n) {
      // Walks down the first children for as long as this pointer is the sole holder. A shared
      // node stops the walk and merely loses one reference, since others still need its children.
      while (n && n.use_count() == 1) {
        Ptr* first = slot(*n, 0);
        if (first == nullptr) return;  // no children: freed here
        // The order matters: the child leaves the slot before the slot takes the old top of the
        // stack, and only then does the node become the new top.
        Ptr child = std::move(*first);
        *first = std::move(waiting);
        waiting = std::move(n);
        n = std::move(child);
      }
    };
    add(std::move(root));
    while (waiting) {
      Ptr n = std::move(waiting);
      // Only nodes with a slot 0 are ever put on the stack, so the pointer is not null. Taking the
      // link out also empties the slot before the node dies.
      waiting = std::move(*slot(*n, 0));
      // For an application f x of two leaves, f was freed on the way down and slot 0 is empty by
      // now; slot 1 gives up x, slot 2 is null and ends the loop, and the node itself goes at the
      // end of the pass.
      for (std::size_t i = 1; Ptr* s = slot(*n, i); ++i)
        if (*s) add(std::move(*s));
      // `n` has no children left: its destructor frees nothing more.
    }
  }
};

Expr::~Expr() {
  // A node that others still hold just loses one reference when the member is destroyed. A
  // moved-from expression holds no node, hence the first test.
  if (node_ && node_.use_count() == 1) ExprReleaser::release(std::move(node_));
}

Expr& Expr::operator=(const Expr& other) {
  // The copy takes its hold before the old tree is let go, so assigning an expression from one of
  // its own subtrees works.
  Expr copy(other);
  return *this = std::move(copy);
}

Expr& Expr::operator=(Expr&& other) noexcept {
  if (this != &other) {
    std::shared_ptr<const named::Node> old = std::move(node_);
    // The new node is taken before the old one is released, because `other` may itself lie inside
    // the old tree.
    node_ = std::move(other.node_);
    if (old && old.use_count() == 1) ExprReleaser::release(std::move(old));
  }
  return *this;
}

// Needs an expression that holds a node, which a moved-from one does not.
std::size_t Expr::index() const { return node_->index(); }

// ---- equality -----------------------------------------------------------------

namespace {

// Leaves out the provenance and the type; the caller queues the types for comparison itself.
bool binderHeadEq(const Binder<Expr>& a, const Binder<Expr>& b) {
  return a.displayForm == b.displayForm && sameVisibilityKind(a.visibility, b.visibility) &&
         a.relevance == b.relevance;
}

}  // namespace

// Structural equality that ignores provenance. Names are compared as written, so functions
// differing only in the name of their bound variable are unequal, and an application nested in
// another is unequal to the merged one: (f a) b has one outer argument, f a b has two.
bool operator==(const Expr& x, const Expr& y) {
  std::vector<std::pair<const Expr*, const Expr*>> work{{&x, &y}};
  while (!work.empty()) {
    // Copied out, because the visit below pushes onto the same vector.
    auto [a, b] = work.back();
    work.pop_back();
    // The same node on both sides needs no walk, which cuts off shared subtrees at once.
    if (a->ptr() == b->ptr()) continue;
    const named::Node& na = a->node();
    const named::Node& nb = b->node();
    // Also guarantees that std::get below finds the same alternative in the second node.
    if (na.index() != nb.index()) return false;
    bool ok = std::visit(
        [&](const auto& p) -> bool {
          using N = std::decay_t<decltype(p)>;
          const N& q = std::get<N>(nb);
          if constexpr (std::is_same_v<N, named::Universe>) {
            return true;
          } else if constexpr (std::is_same_v<N, named::UnsafeApp>) {
            if (p.args.size() != q.args.size()) return false;
            // Flags are checked for all arguments before any subtree is queued, so a cheap
            // difference ends the comparison early.
            for (std::size_t i = 0; i < p.args.size(); ++i) {
              if (!sameVisibilityKind(p.args[i].visibility, q.args[i].visibility) ||
                  p.args[i].relevance != q.args[i].relevance)
                return false;
            }
            // Pushed in reverse so the function is compared first.
            for (std::size_t i = p.args.size(); i-- > 0;) work.push_back({&p.args[i].expr, &q.args[i].expr});
            work.push_back({&p.fun, &q.fun});
            return true;
          } else if constexpr (std::is_same_v<N, named::Pi> || std::is_same_v<N, named::Lam>) {
            if (!binderHeadEq(p.binder, q.binder)) return false;
            // The last pair pushed is compared first, so the type comes before the body.
            work.push_back({&p.body, &q.body});
            work.push_back({&p.binder.type, &q.binder.type});
            return true;
          } else if constexpr (std::is_same_v<N, named::Builtin>) {
            return p.builtin == q.builtin;
          } else if constexpr (std::is_same_v<N, named::Var> || std::is_same_v<N, named::Hole>) {
            return p.name == q.name;
          } else if constexpr (std::is_same_v<N, named::Let>) {
            if (!binderHeadEq(p.binder, q.binder)) return false;
            work.push_back({&p.body, &q.body});
            work.push_back({&p.binder.type, &q.binder.type});
            work.push_back({&p.bound, &q.bound});
            return true;
          } else if constexpr (std::is_same_v<N, named::Record>) {
            if (p.fields.size() != q.fields.size()) return false;
            // Fields are matched by position: the same fields in another order make unequal
            // records.
            for (std::size_t i = 0; i < p.fields.size(); ++i)
              if (!(p.fields[i].first == q.fields[i].first)) return false;
            for (std::size_t i = p.fields.size(); i-- > 0;)
              work.push_back({&p.fields[i].second, &q.fields[i].second});
            return true;
          } else {
            // Makes a new node kind a compile error here until it gets its own branch.
            static_assert(std::is_same_v<N, named::RecordAcc>);
            if (!(p.field == q.field)) return false;
            work.push_back({&p.record, &q.record});
            return true;
          }
        },
        na);
    if (!ok) return false;
  }
  return true;
}

// ---- builders -----------------------------------------------------------------

namespace {
// The node must be made as a non-const object, although expressions hold it as const: ExprReleaser
// empties its slots through a const_cast, which would be undefined on an object created const.
Expr make(named::Node n) { return Expr(std::make_shared<named::Node>(std::move(n))); }
}  // namespace

Expr mkUniverse(Provenance p) { return make(named::Universe{std::move(p)}); }
Expr mkUnsafeApp(Expr fun, std::vector<Arg<Expr>> args) {
  // Raises an internal error instead of building an application to nothing; callers whose list may
  // be empty use normAppList.
  if (args.empty()) developerError(platform::text("mkUnsafeApp: empty argument list"));
  return make(named::UnsafeApp{std::move(fun), std::move(args)});
}
Expr mkPi(Provenance p, Binder<Expr> binder, Expr body) {
  return make(named::Pi{std::move(p), std::move(binder), std::move(body)});
}
Expr mkBuiltin(Provenance p, Builtin b) { return make(named::Builtin{std::move(p), std::move(b)}); }
Expr mkVar(Provenance p, Name name) { return make(named::Var{std::move(p), std::move(name)}); }
Expr mkHoleExpr(Provenance p, Name name) { return make(named::Hole{std::move(p), std::move(name)}); }
Expr mkLet(Provenance p, Expr bound, Binder<Expr> binder, Expr body) {
  return make(named::Let{std::move(p), std::move(bound), std::move(binder), std::move(body)});
}
Expr mkLam(Provenance p, Binder<Expr> binder, Expr body) {
  return make(named::Lam{std::move(p), std::move(binder), std::move(body)});
}
Expr mkRecord(Provenance p, std::vector<std::pair<FieldName, Expr>> fields) {
  return make(named::Record{std::move(p), std::move(fields)});
}
Expr mkRecordAcc(Provenance p, Expr record, FieldName field) {
  return make(named::RecordAcc{std::move(p), std::move(record), std::move(field)});
}

// The stored name gets a leading underscore, so "x" becomes a hole named "_x"; mkHoleExpr stores
// the name as given.
Expr mkHole(Provenance p, const Name& name) { return mkHoleExpr(std::move(p), "_" + name); }

// Keeps applications flat: applying f a to b gives f with the arguments a, b. Only the outermost
// application is merged, so one nested deeper in the function stays. An empty list raises an error
// in mkUnsafeApp unless the function is itself an application.
Expr normApp(Expr fun, std::vector<Arg<Expr>> args) {
  if (const auto* app = fun.as<named::UnsafeApp>()) {
    // Copied, not moved, since the existing application may be shared with other expressions.
    std::vector<Arg<Expr>> all = app->args;
    all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    return mkUnsafeApp(app->fun, std::move(all));
  }
  return mkUnsafeApp(std::move(fun), std::move(args));
}

Expr normAppList(Expr fun, std::vector<Arg<Expr>> args) {
  if (args.empty()) return fun;
  return normApp(std::move(fun), std::move(args));
}

Provenance provenanceOf(const Expr& e) {
  // The function of an application may itself be an (unmerged) application. The head's provenance
  // merged with each application's arguments from the inside out is, merging being associative
  // with the empty provenance as its unit, the same as the arguments' spans merged from the outside
  // in as the walk down to the head meets them, then the head's in front.
  const Expr* cur = &e;
  Provenance args = noProvenance;
  while (const auto* app = cur->as<named::UnsafeApp>()) {
    // The arguments just met belong further left than those gathered so far: for (f a) b the walk
    // meets b, then a, and merges them as a, b.
    args = mergeProvenance(argsProvenance(app->args), args);
    cur = &app->fun;
  }
  const Provenance head = std::visit(
      [](const auto& n) -> Provenance {
        if constexpr (std::is_same_v<std::decay_t<decltype(n)>, named::UnsafeApp>) {
          // Never taken, as the walk stops at a node that is no application; it is here because
          // applications store no provenance of their own.
          return noProvenance;
        } else {
          return n.provenance;
        }
      },
      cur->node());
  return mergeProvenance(head, args);
}

// ---- binder sugar ---------------------------------------------------------------

namespace {

// Tells which builtins act as binders when applied to a lambda: the quantifiers and the foreach
// forms, each in several builtin families. Any other builtin gives nullopt.
std::optional<BinderType> builtinBinderType(const Builtin& b) {
  if (const auto* f = std::get_if<BuiltinFunction>(&b)) {
    if (const auto* q = std::get_if<QuantifyRatTensor>(f)) return QuantifierBinder{q->quantifier};
    if (std::holds_alternative<ForeachTensor>(*f) || std::holds_alternative<ForeachVector>(*f))
      return ForeachBinder{};
  } else if (const auto* o = std::get_if<TypeClassOp>(&b)) {
    if (const auto* q = std::get_if<QuantifierTC>(o)) return QuantifierBinder{q->quantifier};
    if (std::holds_alternative<ForeachTC>(*o)) return ForeachBinder{};
  } else if (const auto* d = std::get_if<DerivedFunction>(&b)) {
    if (const auto* q = std::get_if<QuantifyIndex>(d)) return QuantifierBinder{q->quantifier};
  }
  return std::nullopt;
}

}  // namespace

// An application counts as a binder when its function is directly a binding builtin and its last
// argument is a lambda. The view then has the builtin's kind with the lambda's binder and body;
// the earlier arguments do not appear in it.
std::optional<BinderView<Expr>> getBinder(const Expr& e) {
  if (const auto* pi = e.as<named::Pi>()) return BinderView<Expr>{PiBinder{}, pi->binder, pi->body};
  if (const auto* lam = e.as<named::Lam>()) return BinderView<Expr>{LamBinder{}, lam->binder, lam->body};
  if (const auto* app = e.as<named::UnsafeApp>()) {
    const auto* head = app->fun.as<named::Builtin>();
    if (!head) return std::nullopt;
    std::optional<BinderType> kind = builtinBinderType(head->builtin);
    if (!kind) return std::nullopt;
    // back() needs a non-empty list, which mkUnsafeApp ensures for the nodes it builds.
    const auto* lam = app->args.back().expr.as<named::Lam>();
    if (!lam) return std::nullopt;
    return BinderView<Expr>{*kind, lam->binder, lam->body};
  }
  return std::nullopt;
}

std::optional<LetBinderView<Expr>> getLetBinder(const Expr& e) {
  if (const auto* let = e.as<named::Let>()) return LetBinderView<Expr>{let->bound, let->binder, let->body};
  return std::nullopt;
}

const HasBinders<Expr>& namedExprBinders() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const HasBinders<Expr> access{getBinder, getLetBinder};
  return access;
}

// ---- debug display --------------------------------------------------------------

namespace {

// The display is produced from an explicit work list so that deep trees
// (long argument spines, right-nested chains) never recurse.
struct ShowTask {
  const Expr* expr = nullptr;  // null: emit `text`
  int prec = 0;
  std::string text;
};

// Prints one expression per object, as run moves the finished text out. The task list is a stack:
// expanding a node replaces it by its pieces, which are finished before anything queued earlier is
// reached.
class Shower {
 public:
  std::string run(const Expr& e, int prec) {
    tasks_.push_back({&e, prec, {}});
    while (!tasks_.empty()) {
      // Moved out before the pop, because expand pushes onto the same vector and may reallocate
      // it.
      ShowTask t = std::move(tasks_.back());
      tasks_.pop_back();
      if (!t.expr) {
        out_ += t.text;
      } else {
        expand(*t.expr, t.prec);
      }
    }
    return std::move(out_);
  }

 private:
  // Pieces are collected in order, then pushed reversed.
  void emit(std::vector<ShowTask>& pieces, std::string s) { pieces.push_back({nullptr, 0, std::move(s)}); }
  void sub(std::vector<ShowTask>& pieces, const Expr& e, int prec) { pieces.push_back({&e, prec, {}}); }

  void binder(std::vector<ShowTask>& pieces, const Binder<Expr>& b) {
    emit(pieces, std::string("(Binder  ") + showBinderDisplayForm(b.displayForm, 11) + " " +
                     showVisibility(b.visibility, 11) + " " + showRelevance(b.relevance) + " ");
    sub(pieces, b.type, 11);
    emit(pieces, ")");
  }

  void expand(const Expr& e, int prec) {
    std::vector<ShowTask> pieces;
    // Applies to leaves too: a variable x is Var  "x" at precedence 0 and gets parentheses as the
    // function of an application.
    bool paren = prec >= show::appPrec;
    if (paren) emit(pieces, "(");
    std::visit(
        [&](const auto& n) {
          using N = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<N, named::Universe>) {
            emit(pieces, "Universe ");
          } else if constexpr (std::is_same_v<N, named::UnsafeApp>) {
            emit(pieces, "UnsafeApp ");
            sub(pieces, n.fun, 11);
            emit(pieces, " [");
            for (std::size_t i = 0; i < n.args.size(); ++i) {
              const auto& a = n.args[i];
              emit(pieces, std::string(i ? "," : "") + "Arg  " + showVisibility(a.visibility, 11) + " " +
                               showRelevance(a.relevance) + " ");
              sub(pieces, a.expr, 11);
            }
            emit(pieces, "]");
          } else if constexpr (std::is_same_v<N, named::Pi> || std::is_same_v<N, named::Lam>) {
            emit(pieces, std::is_same_v<N, named::Pi> ? "Pi  " : "Lam  ");
            binder(pieces, n.binder);
            emit(pieces, " ");
            sub(pieces, n.body, 11);
          } else if constexpr (std::is_same_v<N, named::Builtin>) {
            emit(pieces, "Builtin  " + showBuiltin(n.builtin, 11));
          } else if constexpr (std::is_same_v<N, named::Var>) {
            emit(pieces, "Var  " + show::quoted(n.name));
          } else if constexpr (std::is_same_v<N, named::Hole>) {
            emit(pieces, "Hole  " + show::quoted(n.name));
          } else if constexpr (std::is_same_v<N, named::Let>) {
            emit(pieces, "Let  ");
            sub(pieces, n.bound, 11);
            emit(pieces, " ");
            binder(pieces, n.binder);
            emit(pieces, " ");
            sub(pieces, n.body, 11);
          } else if constexpr (std::is_same_v<N, named::Record>) {
            emit(pieces, "Record  [");
            for (std::size_t i = 0; i < n.fields.size(); ++i) {
              emit(pieces, std::string(i ? "," : "") + "(" + showFieldName(n.fields[i].first, 0) + ",");
              // Precedence 0, as the comma and the closing parenthesis already delimit the field's
              // value.
              sub(pieces, n.fields[i].second, 0);
              emit(pieces, ")");
            }
            emit(pieces, "]");
          } else {
            emit(pieces, "RecordAcc  ");
            sub(pieces, n.record, 11);
            emit(pieces, std::string(" ").append(showFieldName(n.field, 11)));
          }
        },
        e.node());
    if (paren) emit(pieces, ")");
    // Reversed so that the pieces are popped in reading order: "(", A, ")" goes on as ")", A, "(".
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) tasks_.push_back(std::move(*it));
  }

  std::vector<ShowTask> tasks_;
  std::string out_;
};

}  // namespace

std::string showExpr(const Expr& e, int prec) { return Shower().run(e, prec); }

// Lends showExpr to the generic argument printer, so the expression inside is still printed from
// the work list.
std::string showNamedArg(const Arg<Expr>& a, int prec) {
  return showArg(a, [](const Expr& e, int p) { return showExpr(e, p); }, prec);
}

std::string showNamedBinder(const Binder<Expr>& b, int prec) {
  return showBinder(b, [](const Expr& e, int p) { return showExpr(e, p); }, prec);
}

}  // namespace quorlan::syntax
