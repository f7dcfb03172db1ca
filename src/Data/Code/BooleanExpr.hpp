#pragma once
// Boolean structures over atoms: conjunctions and disjunctions of non-empty member sequences
// (`BooleanExpr`, `ConjunctAll`, `DisjunctAll`), `MaybeTrivial` for formulas already decided true
// or false, and the disjunctive normal form whose conjunctions become a property's queries.
//
// Member order is significant everywhere: the order of the queries rests on it. Members are held
// in a persistent list with shared tails, so putting one member in front of a node is O(1) and a
// fold that builds a conjunction atom by atom is linear. Every walk recurses over the nesting depth
// only, never over the width of a node, and keeps its frames small; lists are released iteratively.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Json.hpp"
#include "Prelude/Misc.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan {

// ---- Non-empty persistent lists ------------------------------------------------------------------------

// Members are held through shared handles, so that lists built from the same members (the
// conjunctions of a normal form) share them rather than copy them.
template <class T>
class NonEmpty {
    struct Node {
        std::shared_ptr<const T> head;
        mutable std::shared_ptr<const Node> tail;
        std::size_t size;

        Node(std::shared_ptr<const T> h, std::shared_ptr<const Node> t)
            : head(std::move(h)), tail(std::move(t)), size(tail ? tail->size + 1 : 1) {}
        // Releases a long spine in a loop rather than by recursion.
        ~Node() {
            std::shared_ptr<const Node> next = std::move(tail);
            while (next && next.use_count() == 1) {
                std::shared_ptr<const Node> after = std::move(next->tail);
                next = std::move(after);
            }
        }
    };

    explicit NonEmpty(std::shared_ptr<const Node> first) : first_(std::move(first)) {}
    std::shared_ptr<const Node> first_;  // never null

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(const Node* n) : node_(n) {}
        const T& operator*() const { return *node_->head; }
        const T* operator->() const { return node_->head.get(); }
        const_iterator& operator++() {
            node_ = node_->tail.get();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const Node* node_ = nullptr;
    };

    static NonEmpty singleton(T x) { return singletonShared(std::make_shared<const T>(std::move(x))); }
    static NonEmpty singletonShared(std::shared_ptr<const T> x) {
        return NonEmpty(std::make_shared<const Node>(std::move(x), nullptr));
    }

    // The members behind the handles, in order, shared rather than copied; an empty sequence is a
    // developer error.
    static NonEmpty fromShared(const std::vector<std::shared_ptr<const T>>& xs,
                               std::source_location location = std::source_location::current()) {
        if (xs.empty()) platform::developerError(platform::text("A non-empty list was built from no elements"), location);
        std::shared_ptr<const Node> acc;
        for (std::size_t i = xs.size(); i-- > 0;) acc = std::make_shared<const Node>(xs[i], std::move(acc));
        return NonEmpty(std::move(acc));
    }

    // The members of a sequence, in order; an empty sequence is a developer error.
    static NonEmpty fromVector(std::vector<T> xs, std::source_location location = std::source_location::current()) {
        if (xs.empty()) platform::developerError(platform::text("A non-empty list was built from no elements"), location);
        std::shared_ptr<const Node> acc;
        for (std::size_t i = xs.size(); i-- > 0;) {
            acc = std::make_shared<const Node>(std::make_shared<const T>(std::move(xs[i])), std::move(acc));
        }
        return NonEmpty(std::move(acc));
    }

    // x in front of the members: O(1), the members are shared.
    NonEmpty cons(T x) const { return NonEmpty(std::make_shared<const Node>(std::make_shared<const T>(std::move(x)), first_)); }

    // The members of a, then those of b; copies the spine of a (its members are shared) and shares b.
    friend NonEmpty append(const NonEmpty& a, const NonEmpty& b) {
        std::vector<const Node*> front;
        front.reserve(a.size());
        for (const Node* n = a.first_.get(); n != nullptr; n = n->tail.get()) front.push_back(n);
        std::shared_ptr<const Node> acc = b.first_;
        for (std::size_t i = front.size(); i-- > 0;) acc = std::make_shared<const Node>(front[i]->head, std::move(acc));
        return NonEmpty(std::move(acc));
    }

    std::size_t size() const { return first_->size; }
    const T& front() const { return *first_->head; }
    const_iterator begin() const { return const_iterator(first_.get()); }
    const_iterator end() const { return const_iterator(); }

    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }
};

// f applied to every member, in order.
template <class T, class F>
auto mapNonEmpty(F&& f, const NonEmpty<T>& xs) {
    using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
    std::vector<R> out;
    out.reserve(xs.size());
    for (const T& x : xs) out.push_back(f(x));
    return NonEmpty<R>::fromVector(std::move(out));
}

// ---- The types ---------------------------------------------------------------------------------------------

// A conjunction of at least one member.
template <class T>
struct ConjunctAll {
    NonEmpty<T> unConjunctAll;
};

// A disjunction of at least one member.
template <class T>
struct DisjunctAll {
    NonEmpty<T> unDisjunctAll;
};

template <class T>
ConjunctAll<T> conjunctAllOf(std::vector<T> xs, std::source_location location = std::source_location::current()) {
    return ConjunctAll<T>{NonEmpty<T>::fromVector(std::move(xs), location)};
}
template <class T>
DisjunctAll<T> disjunctAllOf(std::vector<T> xs, std::source_location location = std::source_location::current()) {
    return DisjunctAll<T>{NonEmpty<T>::fromVector(std::move(xs), location)};
}

// A tree of conjunctions and disjunctions over atoms of type A; an immutable, shared handle.
template <class A>
class BooleanExpr {
public:
    enum class Kind { Conjunct, Disjunct, Query };

    static BooleanExpr conjunct(ConjunctAll<BooleanExpr> c) { return BooleanExpr(std::in_place_index<0>, std::move(c)); }
    static BooleanExpr disjunct(DisjunctAll<BooleanExpr> d) { return BooleanExpr(std::in_place_index<1>, std::move(d)); }
    static BooleanExpr query(A a) { return BooleanExpr(std::in_place_index<2>, std::move(a)); }

    Kind kind() const { return static_cast<Kind>(node_->value.index()); }
    const ConjunctAll<BooleanExpr>& conjuncts() const { return std::get<0>(node_->value); }
    const DisjunctAll<BooleanExpr>& disjuncts() const { return std::get<1>(node_->value); }
    const A& atom() const { return std::get<2>(node_->value); }
    // The atom's shared handle, for structures that hold the same atom in several places: it keeps
    // the node, which holds the atom, alive.
    std::shared_ptr<const A> atomHandle() const { return std::shared_ptr<const A>(node_, &std::get<2>(node_->value)); }
    // Whether both handles hold the same node (and so the same tree).
    bool sameNode(const BooleanExpr& other) const { return node_ == other.node_; }

private:
    struct Node;
    // The alternatives in the order of `Kind`.
    template <std::size_t I, class X>
    BooleanExpr(std::in_place_index_t<I> alternative, X&& x);
    std::shared_ptr<const Node> node_;
};

// An atom is held in its node itself: one allocation per atom.
template <class A>
struct BooleanExpr<A>::Node {
    template <std::size_t I, class X>
    Node(std::in_place_index_t<I> alternative, X&& x) : value(alternative, std::forward<X>(x)) {}
    std::variant<ConjunctAll<BooleanExpr<A>>, DisjunctAll<BooleanExpr<A>>, A> value;
};

template <class A>
template <std::size_t I, class X>
BooleanExpr<A>::BooleanExpr(std::in_place_index_t<I> alternative, X&& x)
    : node_(std::make_shared<const Node>(alternative, std::forward<X>(x))) {}

template <class A>
BooleanExpr<A> Conjunct(ConjunctAll<BooleanExpr<A>> c) {
    return BooleanExpr<A>::conjunct(std::move(c));
}
template <class A>
BooleanExpr<A> Disjunct(DisjunctAll<BooleanExpr<A>> d) {
    return BooleanExpr<A>::disjunct(std::move(d));
}
template <class A>
BooleanExpr<A> Query(A a) {
    return BooleanExpr<A>::query(std::move(a));
}

// A formula known to be true or false (`Trivial`), or one still to decide (`NonTrivial`).
template <class T>
class MaybeTrivial {
public:
    static MaybeTrivial trivial(bool b) { return MaybeTrivial(std::variant<bool, T>(std::in_place_index<0>, b)); }
    static MaybeTrivial nonTrivial(T x) {
        return MaybeTrivial(std::variant<bool, T>(std::in_place_index<1>, std::move(x)));
    }

    bool isTrivial() const { return value_.index() == 0; }
    bool trivialValue() const { return std::get<0>(value_); }
    const T& payload() const { return std::get<1>(value_); }
    // The payload moved out, for a value that is dropped afterwards.
    T takePayload() && { return std::get<1>(std::move(value_)); }

private:
    explicit MaybeTrivial(std::variant<bool, T> v) : value_(std::move(v)) {}
    std::variant<bool, T> value_;
};

template <class T>
MaybeTrivial<T> Trivial(bool b) {
    return MaybeTrivial<T>::trivial(b);
}
template <class T>
MaybeTrivial<T> NonTrivial(T x) {
    return MaybeTrivial<T>::nonTrivial(std::move(x));
}

// The disjunctive normal form: a disjunction of conjunctions of atoms.
template <class A>
using DNF = DisjunctAll<ConjunctAll<A>>;

// ---- Construction and access -------------------------------------------------------------------------------

template <class T>
std::vector<T> conjunctsToList(const ConjunctAll<T>& c) {
    return c.unConjunctAll.toVector();
}
template <class T>
std::vector<T> disjunctsToList(const DisjunctAll<T>& d) {
    return d.unDisjunctAll.toVector();
}

template <class T>
DisjunctAll<T> singletonDisjunct(T x) {
    return DisjunctAll<T>{NonEmpty<T>::singleton(std::move(x))};
}

template <class A>
DNF<A> singletonDNF(A x) {
    return singletonDisjunct(ConjunctAll<A>{NonEmpty<A>::singleton(std::move(x))});
}

// The members of s, then those of c; c itself when s is empty.
template <class T>
ConjunctAll<T> prependConjunctions(const std::vector<T>& s, const ConjunctAll<T>& c) {
    NonEmpty<T> acc = c.unConjunctAll;
    for (std::size_t i = s.size(); i-- > 0;) acc = acc.cons(s[i]);
    return ConjunctAll<T>{std::move(acc)};
}

namespace detail {
template <class T, class Outer, class Inner>
NonEmpty<T> concatNonEmpty(const NonEmpty<Outer>& outer, Inner&& inner) {
    std::vector<const Outer*> parts;
    parts.reserve(outer.size());
    for (const Outer& o : outer) parts.push_back(&o);
    NonEmpty<T> acc = inner(*parts.back());
    for (std::size_t i = parts.size() - 1; i-- > 0;) acc = append(inner(*parts[i]), acc);
    return acc;
}
}  // namespace detail

// All inner members, outer order first, inner order second.
template <class T>
ConjunctAll<T> concatConjuncts(const ConjunctAll<ConjunctAll<T>>& c) {
    return ConjunctAll<T>{detail::concatNonEmpty<T>(
        c.unConjunctAll, [](const ConjunctAll<T>& inner) -> const NonEmpty<T>& { return inner.unConjunctAll; })};
}
template <class T>
DisjunctAll<T> disjunctDisjuncts(const DisjunctAll<DisjunctAll<T>>& d) {
    return DisjunctAll<T>{detail::concatNonEmpty<T>(
        d.unDisjunctAll, [](const DisjunctAll<T>& inner) -> const NonEmpty<T>& { return inner.unDisjunctAll; })};
}

// The first members paired, then the second, ..., ending with the shorter operand.
template <class X, class Y>
DisjunctAll<std::pair<X, Y>> zipDisjuncts(const DisjunctAll<X>& xs, const DisjunctAll<Y>& ys) {
    std::vector<std::pair<X, Y>> out;
    auto y = ys.unDisjunctAll.begin();
    for (auto x = xs.unDisjunctAll.begin(); x != xs.unDisjunctAll.end() && y != ys.unDisjunctAll.end(); ++x, ++y) {
        out.emplace_back(*x, *y);
    }
    return disjunctAllOf(std::move(out));
}

// f(x, y) for every member x of the first (outer) and y of the second (inner).
template <class X, class Y, class F>
auto conjunctDisjuncts(F&& f, const DisjunctAll<X>& xs, const DisjunctAll<Y>& ys) {
    return disjunctAllOf(cartesianProduct(std::forward<F>(f), xs.unDisjunctAll.toVector(), ys.unDisjunctAll.toVector()));
}

// `Trivial` true for no atoms; otherwise the conjunction of the atoms as queries, in order.
template <class A>
MaybeTrivial<BooleanExpr<A>> conjunct(const std::vector<A>& atoms) {
    if (atoms.empty()) return Trivial<BooleanExpr<A>>(true);
    std::vector<BooleanExpr<A>> members;
    members.reserve(atoms.size());
    for (const A& a : atoms) members.push_back(Query(a));
    return NonTrivial(Conjunct(conjunctAllOf(std::move(members))));
}

// ---- Triviality ---------------------------------------------------------------------------------------------

template <class T>
bool isNonTrivial(const MaybeTrivial<T>& m) {
    return !m.isTrivial();
}

// The boolean as the first alternative, the payload as the second.
template <class T>
std::variant<bool, T> maybeTrivialToEither(const MaybeTrivial<T>& m) {
    if (m.isTrivial()) return std::variant<bool, T>(std::in_place_index<0>, m.trivialValue());
    return std::variant<bool, T>(std::in_place_index<1>, m.payload());
}

template <class T>
MaybeTrivial<T> flattenTrivial(const MaybeTrivial<MaybeTrivial<T>>& m) {
    if (m.isTrivial()) return Trivial<T>(m.trivialValue());
    return m.payload();
}

// A `Trivial` value unchanged (f is not called); otherwise f of the payload.
template <class X, class F>
auto bindMaybeTrivial(const MaybeTrivial<X>& m, F&& f) -> std::invoke_result_t<F&, const X&> {
    using R = std::invoke_result_t<F&, const X&>;
    if (m.isTrivial()) return R::trivial(m.trivialValue());
    return f(m.payload());
}

template <class T, class F>
auto mapMaybeTrivial(F&& f, const MaybeTrivial<T>& m) {
    using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
    if (m.isTrivial()) return Trivial<R>(m.trivialValue());
    return NonTrivial<R>(f(m.payload()));
}

// Conjunction of decided and undecided formulas; g combines two payloads and is called only when
// both are undecided.
template <class T, class G>
MaybeTrivial<T> andTrivial(G&& g, const MaybeTrivial<T>& x, const MaybeTrivial<T>& y) {
    if (x.isTrivial() && !x.trivialValue()) return x;
    if (y.isTrivial() && !y.trivialValue()) return y;
    if (x.isTrivial()) return y;
    if (y.isTrivial()) return x;
    return NonTrivial<T>(g(x.payload(), y.payload()));
}

template <class T, class G>
MaybeTrivial<T> orTrivial(G&& g, const MaybeTrivial<T>& x, const MaybeTrivial<T>& y) {
    if (x.isTrivial() && !x.trivialValue()) return y;
    if (y.isTrivial() && !y.trivialValue()) return x;
    if (x.isTrivial()) return x;
    if (y.isTrivial()) return y;
    return NonTrivial<T>(g(x.payload(), y.payload()));
}

namespace detail {
// Drops the members decided as `keep`; any member decided as the other value decides the whole.
template <class T>
MaybeTrivial<NonEmpty<T>> eliminateTrivialMembers(const NonEmpty<MaybeTrivial<T>>& members, bool absorbing) {
    std::vector<T> kept;
    bool decided = false;
    for (const MaybeTrivial<T>& m : members) {
        if (m.isTrivial()) {
            if (m.trivialValue() == absorbing) decided = true;
        } else if (!decided) {
            kept.push_back(m.payload());
        }
    }
    if (decided) return Trivial<NonEmpty<T>>(absorbing);
    if (kept.empty()) return Trivial<NonEmpty<T>>(!absorbing);
    return NonTrivial(NonEmpty<T>::fromVector(std::move(kept)));
}
}  // namespace detail

template <class T>
MaybeTrivial<ConjunctAll<T>> eliminateTrivialConjunctions(const ConjunctAll<MaybeTrivial<T>>& c) {
    return mapMaybeTrivial([](const NonEmpty<T>& xs) { return ConjunctAll<T>{xs}; },
                           detail::eliminateTrivialMembers(c.unConjunctAll, false));
}

template <class T>
MaybeTrivial<DisjunctAll<T>> eliminateTrivialDisjunctions(const DisjunctAll<MaybeTrivial<T>>& d) {
    return mapMaybeTrivial([](const NonEmpty<T>& xs) { return DisjunctAll<T>{xs}; },
                           detail::eliminateTrivialMembers(d.unDisjunctAll, true));
}

// Folds decided atoms out of the tree, bottom-up. Surviving nodes keep their place, also with a
// single member left.
template <class A>
MaybeTrivial<BooleanExpr<A>> eliminateTrivialAtoms(const BooleanExpr<MaybeTrivial<A>>& e) {
    using K = typename BooleanExpr<MaybeTrivial<A>>::Kind;
    switch (e.kind()) {
        case K::Query:
            if (e.atom().isTrivial()) return Trivial<BooleanExpr<A>>(e.atom().trivialValue());
            return NonTrivial(Query(e.atom().payload()));
        case K::Conjunct: {
            auto members = mapNonEmpty([](const BooleanExpr<MaybeTrivial<A>>& m) { return eliminateTrivialAtoms(m); },
                                       e.conjuncts().unConjunctAll);
            return mapMaybeTrivial([](const ConjunctAll<BooleanExpr<A>>& c) { return Conjunct(c); },
                                   eliminateTrivialConjunctions(ConjunctAll<MaybeTrivial<BooleanExpr<A>>>{members}));
        }
        case K::Disjunct: {
            auto members = mapNonEmpty([](const BooleanExpr<MaybeTrivial<A>>& m) { return eliminateTrivialAtoms(m); },
                                       e.disjuncts().unDisjunctAll);
            return mapMaybeTrivial([](const DisjunctAll<BooleanExpr<A>>& d) { return Disjunct(d); },
                                   eliminateTrivialDisjunctions(DisjunctAll<MaybeTrivial<BooleanExpr<A>>>{members}));
        }
    }
    platform::developerError(platform::text("eliminateTrivialAtoms: unknown node"));
}

template <class A>
MaybeTrivial<BooleanExpr<A>> filterTrivialAtoms(const MaybeTrivial<BooleanExpr<MaybeTrivial<A>>>& m) {
    if (m.isTrivial()) return Trivial<BooleanExpr<A>>(m.trivialValue());
    return eliminateTrivialAtoms(m.payload());
}

// ---- Combination, evaluation and normal form ---------------------------------------------------------------

// Always a `Conjunct`: two conjunctions concatenated; a conjunction and another expression give the
// other expression in front of the conjunction's members (whichever side it came from).
template <class A>
BooleanExpr<A> andBoolExpr(const BooleanExpr<A>& x, const BooleanExpr<A>& y) {
    using K = typename BooleanExpr<A>::Kind;
    const bool cx = x.kind() == K::Conjunct;
    const bool cy = y.kind() == K::Conjunct;
    if (cx && cy) return Conjunct(ConjunctAll<BooleanExpr<A>>{append(x.conjuncts().unConjunctAll, y.conjuncts().unConjunctAll)});
    if (cx) return Conjunct(ConjunctAll<BooleanExpr<A>>{x.conjuncts().unConjunctAll.cons(y)});
    if (cy) return Conjunct(ConjunctAll<BooleanExpr<A>>{y.conjuncts().unConjunctAll.cons(x)});
    return Conjunct(ConjunctAll<BooleanExpr<A>>{NonEmpty<BooleanExpr<A>>::singleton(y).cons(x)});
}

// Always a `Disjunct`: two disjunctions concatenated; a disjunction and another expression keep
// their left-to-right order.
template <class A>
BooleanExpr<A> orBoolExpr(const BooleanExpr<A>& x, const BooleanExpr<A>& y) {
    using K = typename BooleanExpr<A>::Kind;
    const bool dx = x.kind() == K::Disjunct;
    const bool dy = y.kind() == K::Disjunct;
    using L = NonEmpty<BooleanExpr<A>>;
    if (dx && dy) return Disjunct(DisjunctAll<BooleanExpr<A>>{append(x.disjuncts().unDisjunctAll, y.disjuncts().unDisjunctAll)});
    if (dx) return Disjunct(DisjunctAll<BooleanExpr<A>>{append(x.disjuncts().unDisjunctAll, L::singleton(y))});
    if (dy) return Disjunct(DisjunctAll<BooleanExpr<A>>{y.disjuncts().unDisjunctAll.cons(x)});
    return Disjunct(DisjunctAll<BooleanExpr<A>>{L::singleton(y).cons(x)});
}

// The truth of the tree under a predicate on atoms; a conjunction stops at its first false member
// and a disjunction at its first true one, so later atoms are never looked at.
template <class A, class P>
bool evaluate(P&& p, const BooleanExpr<A>& e) {
    using K = typename BooleanExpr<A>::Kind;
    switch (e.kind()) {
        case K::Query: return static_cast<bool>(p(e.atom()));
        case K::Conjunct:
            for (const BooleanExpr<A>& m : e.conjuncts().unConjunctAll) {
                if (!evaluate(p, m)) return false;
            }
            return true;
        case K::Disjunct:
            for (const BooleanExpr<A>& m : e.disjuncts().unDisjunctAll) {
                if (evaluate(p, m)) return true;
            }
            return false;
    }
    return false;
}

namespace detail {
template <class A>
void collectDNF(const BooleanExpr<A>& e, std::vector<NonEmpty<A>>& out);

// a * b, or nothing when it overflows.
inline bool checkedProduct(std::size_t a, std::size_t b, std::size_t& out) { return !__builtin_mul_overflow(a, b, &out); }
}  // namespace detail

// Runs f on each conjunction of the disjunctive normal form of e, in the order of the form: for a
// conjunction of members, every choice of one conjunction per member's form, the first member's
// choice changing slowest; the atoms of each are those chosen from the first member, then the
// second, and so on. Nothing bounds the number of conjunctions (it is the product of the members'
// counts); they are produced one at a time and share the tree's atoms, which are never copied.
template <class A, class F>
void forEachDNFConjunction(const BooleanExpr<A>& e, F&& f) {
    using K = typename BooleanExpr<A>::Kind;
    switch (e.kind()) {
        case K::Query: f(NonEmpty<A>::singletonShared(e.atomHandle())); return;
        case K::Disjunct:
            for (const BooleanExpr<A>& m : e.disjuncts().unDisjunctAll) forEachDNFConjunction(m, f);
            return;
        case K::Conjunct: {
            std::vector<std::vector<NonEmpty<A>>> forms;
            forms.reserve(e.conjuncts().unConjunctAll.size());
            for (const BooleanExpr<A>& m : e.conjuncts().unConjunctAll) {
                forms.emplace_back();
                detail::collectDNF(m, forms.back());
            }
            // An odometer over the members' forms, the last member's digit moving fastest.
            std::vector<std::size_t> digits(forms.size(), 0);
            for (;;) {
                NonEmpty<A> acc = forms.back()[digits.back()];
                for (std::size_t i = forms.size() - 1; i-- > 0;) acc = append(forms[i][digits[i]], acc);
                f(std::move(acc));
                std::size_t i = forms.size();
                while (i > 0) {
                    --i;
                    if (++digits[i] < forms[i].size()) break;
                    digits[i] = 0;
                    if (i == 0) return;
                }
            }
        }
    }
}

namespace detail {
template <class A>
void collectDNF(const BooleanExpr<A>& e, std::vector<NonEmpty<A>>& out) {
    forEachDNFConjunction(e, [&out](NonEmpty<A> c) { out.push_back(std::move(c)); });
}
}  // namespace detail

template <class A>
DNF<A> exprToDNF(const BooleanExpr<A>& e) {
    std::vector<NonEmpty<A>> conjunctions;
    detail::collectDNF(e, conjunctions);
    std::vector<ConjunctAll<A>> out;
    out.reserve(conjunctions.size());
    for (NonEmpty<A>& c : conjunctions) out.push_back(ConjunctAll<A>{std::move(c)});
    return disjunctAllOf(std::move(out));
}

// For each conjunction p of x, and within it each q of y: the atoms of p, then those of q.
template <class A>
DNF<A> andDNF(const DNF<A>& x, const DNF<A>& y) {
    std::vector<ConjunctAll<A>> out;
    std::size_t total = 0;
    if (detail::checkedProduct(x.unDisjunctAll.size(), y.unDisjunctAll.size(), total)) out.reserve(total);
    for (const ConjunctAll<A>& p : x.unDisjunctAll) {
        for (const ConjunctAll<A>& q : y.unDisjunctAll) {
            out.push_back(ConjunctAll<A>{append(p.unConjunctAll, q.unConjunctAll)});
        }
    }
    return disjunctAllOf(std::move(out));
}

template <class A>
DNF<A> orDNF(const DNF<A>& x, const DNF<A>& y) {
    return DisjunctAll<ConjunctAll<A>>{append(x.unDisjunctAll, y.unDisjunctAll)};
}

// ---- Structural operations ------------------------------------------------------------------------------------

// Every atom replaced by f of it; the shape of the tree is kept.
template <class A, class F>
auto mapBooleanExpr(F&& f, const BooleanExpr<A>& e) -> BooleanExpr<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
    using K = typename BooleanExpr<A>::Kind;
    auto member = [&f](const BooleanExpr<A>& m) { return mapBooleanExpr(f, m); };
    switch (e.kind()) {
        case K::Query: return Query<B>(f(e.atom()));
        case K::Conjunct: return Conjunct(ConjunctAll<BooleanExpr<B>>{mapNonEmpty(member, e.conjuncts().unConjunctAll)});
        case K::Disjunct: return Disjunct(DisjunctAll<BooleanExpr<B>>{mapNonEmpty(member, e.disjuncts().unDisjunctAll)});
    }
    platform::developerError(platform::text("mapBooleanExpr: unknown node"));
}

// Runs f on every atom, depth first, left to right.
template <class A, class F>
void forEachAtom(F&& f, const BooleanExpr<A>& e) {
    using K = typename BooleanExpr<A>::Kind;
    switch (e.kind()) {
        case K::Query: f(e.atom()); return;
        case K::Conjunct:
            for (const BooleanExpr<A>& m : e.conjuncts().unConjunctAll) forEachAtom(f, m);
            return;
        case K::Disjunct:
            for (const BooleanExpr<A>& m : e.disjuncts().unDisjunctAll) forEachAtom(f, m);
            return;
    }
}

// Left fold over the atoms in traversal order.
template <class A, class R, class F>
R foldBooleanExpr(F&& f, R init, const BooleanExpr<A>& e) {
    forEachAtom([&](const A& a) { init = f(std::move(init), a); }, e);
    return init;
}

// ---- Printing ----------------------------------------------------------------------------------------------

// "TriviallyTrue", "TriviallyFalse", or the payload's document.
template <class T, class P>
platform::Doc prettyMaybeTrivial(P&& printPayload, const MaybeTrivial<T>& m) {
    if (m.isTrivial()) return platform::text(m.trivialValue() ? "TriviallyTrue" : "TriviallyFalse");
    return printPayload(m.payload());
}

namespace detail {
template <class T, class P>
platform::Doc prettyMembers(const char* word, P& printMember, const NonEmpty<T>& members) {
    std::vector<platform::Doc> docs;
    docs.reserve(members.size());
    for (const T& m : members) docs.push_back(printMember(m));
    return platform::text(word) + lineIndent(platform::list(docs));
}
}  // namespace detail

// "And" (resp. "Or"), then on the next line, 2 columns further right, the list of the members.
template <class T, class P>
platform::Doc prettyConjunctAll(P&& printMember, const ConjunctAll<T>& c) {
    return detail::prettyMembers("And", printMember, c.unConjunctAll);
}
template <class T, class P>
platform::Doc prettyDisjunctAll(P&& printMember, const DisjunctAll<T>& d) {
    return detail::prettyMembers("Or", printMember, d.unDisjunctAll);
}

// A query prints as its atom; conjunctions and disjunctions as their member lists.
template <class A, class P>
platform::Doc prettyBooleanExpr(P&& printAtom, const BooleanExpr<A>& e) {
    using K = typename BooleanExpr<A>::Kind;
    auto member = [&printAtom](const BooleanExpr<A>& m) { return prettyBooleanExpr(printAtom, m); };
    switch (e.kind()) {
        case K::Query: return printAtom(e.atom());
        case K::Conjunct: return detail::prettyMembers("And", member, e.conjuncts().unConjunctAll);
        case K::Disjunct: return detail::prettyMembers("Or", member, e.disjuncts().unDisjunctAll);
    }
    return platform::empty();
}

// Debug text forms; `showAtom(atom, prec)`. Each form is parenthesised as an argument.
namespace detail {
// Built with appends only: GCC 12 warns falsely on chains of + over literals.
inline std::string joinBooleanText(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}
inline std::string parenthesiseBoolean(const std::string& s, int prec) { return prec > 10 ? joinBooleanText({"(", s, ")"}) : s; }

template <class T, class S>
std::string showNonEmpty(S& showMember, const NonEmpty<T>& members) {
    std::string out = showMember(members.front(), 6);
    out += " :| [";
    bool first = true;
    for (auto it = std::next(members.begin()); it != members.end(); ++it) {
        if (!first) out += ',';
        out += showMember(*it, 0);
        first = false;
    }
    out += ']';
    return out;
}
}  // namespace detail

template <class T, class S>
std::string showConjunctAll(S&& showMember, const ConjunctAll<T>& c, int prec = 0) {
    return detail::parenthesiseBoolean(detail::joinBooleanText({"ConjunctAll {unConjunctAll = ", detail::showNonEmpty(showMember, c.unConjunctAll), "}"}), prec);
}
template <class T, class S>
std::string showDisjunctAll(S&& showMember, const DisjunctAll<T>& d, int prec = 0) {
    return detail::parenthesiseBoolean(detail::joinBooleanText({"DisjunctAll {unDisjunctAll = ", detail::showNonEmpty(showMember, d.unDisjunctAll), "}"}), prec);
}

template <class A, class S>
std::string showBooleanExpr(S&& showAtom, const BooleanExpr<A>& e, int prec = 0) {
    using K = typename BooleanExpr<A>::Kind;
    auto member = [&showAtom](const BooleanExpr<A>& m, int p) { return showBooleanExpr(showAtom, m, p); };
    switch (e.kind()) {
        case K::Query: return detail::parenthesiseBoolean(detail::joinBooleanText({"Query ", showAtom(e.atom(), 11)}), prec);
        case K::Conjunct: return detail::parenthesiseBoolean(detail::joinBooleanText({"Conjunct ", showConjunctAll(member, e.conjuncts(), 11)}), prec);
        case K::Disjunct: return detail::parenthesiseBoolean(detail::joinBooleanText({"Disjunct ", showDisjunctAll(member, e.disjuncts(), 11)}), prec);
    }
    return "";
}

template <class T, class S>
std::string showMaybeTrivial(S&& showPayload, const MaybeTrivial<T>& m, int prec = 0) {
    if (m.isTrivial()) return detail::parenthesiseBoolean(m.trivialValue() ? "Trivial True" : "Trivial False", prec);
    return detail::parenthesiseBoolean(detail::joinBooleanText({"NonTrivial ", showPayload(m.payload(), 11)}), prec);
}

// ---- JSON --------------------------------------------------------------------------------------------------
//
// Tagged forms {"tag": <constructor>, "contents": <field>} for `MaybeTrivial` and `BooleanExpr`, one-key
// objects {"unConjunctAll": [...]} and {"unDisjunctAll": [...]} for the wrappers. Reading is strict:
// exact tags, every key required, non-empty member arrays; other keys are ignored. Failures carry the
// path and, where the decoder of a type detects them, "parsing <type>(<constructor>) failed, ".

namespace detail {
// The context "parsing Quorlan.Data.Code.BooleanExpr.<type>[(<constructor>)] failed, ".
std::string booleanContext(const char* type, const char* constructor);
// The index of the tag among the constructor names, failing with the type's context otherwise.
std::size_t expectTag(const platform::JsonCursor& cursor, const std::string& context,
                      std::initializer_list<const char*> tags);
// The "contents" of a tagged object, failing with the constructor's context when it is missing.
platform::JsonCursor contentsOf(const platform::JsonCursor& cursor, const std::string& context);
// The array under the wrapper's key, failing with the wrapper's context unless it is non-empty.
std::vector<platform::JsonCursor> wrapperMembers(const platform::JsonCursor& cursor, const char* type, const char* key);
// The Bool of `Trivial`: "expected Bool, but encountered <kind>" otherwise, after the context.
bool trivialContents(const platform::JsonCursor& cursor, const std::string& context);
platform::Json tagged(const char* tag, platform::Json contents);

template <class T, class W>
platform::Json nonEmptyToJson(W& write, const NonEmpty<T>& members) {
    std::vector<platform::Json> items;
    items.reserve(members.size());
    for (const T& m : members) items.push_back(write(m));
    return platform::Json::array(std::move(items));
}

template <class T, class R>
NonEmpty<T> nonEmptyFromJson(R& read, const std::vector<platform::JsonCursor>& items) {
    std::vector<T> out;
    out.reserve(items.size());
    for (const platform::JsonCursor& item : items) out.push_back(read(item));
    return NonEmpty<T>::fromVector(std::move(out));
}
}  // namespace detail

template <class T, class W>
platform::Json conjunctAllToJson(W&& write, const ConjunctAll<T>& c) {
    return platform::Json::object({{"unConjunctAll", detail::nonEmptyToJson(write, c.unConjunctAll)}});
}
template <class T, class W>
platform::Json disjunctAllToJson(W&& write, const DisjunctAll<T>& d) {
    return platform::Json::object({{"unDisjunctAll", detail::nonEmptyToJson(write, d.unDisjunctAll)}});
}

template <class T, class R>
ConjunctAll<T> conjunctAllFromJson(R&& read, const platform::JsonCursor& cursor) {
    return ConjunctAll<T>{detail::nonEmptyFromJson<T>(read, detail::wrapperMembers(cursor, "ConjunctAll", "unConjunctAll"))};
}
template <class T, class R>
DisjunctAll<T> disjunctAllFromJson(R&& read, const platform::JsonCursor& cursor) {
    return DisjunctAll<T>{detail::nonEmptyFromJson<T>(read, detail::wrapperMembers(cursor, "DisjunctAll", "unDisjunctAll"))};
}

template <class T, class W>
platform::Json maybeTrivialToJson(W&& write, const MaybeTrivial<T>& m) {
    if (m.isTrivial()) return detail::tagged("Trivial", platform::Json::boolean(m.trivialValue()));
    return detail::tagged("NonTrivial", write(m.payload()));
}

template <class T, class R>
MaybeTrivial<T> maybeTrivialFromJson(R&& read, const platform::JsonCursor& cursor) {
    static const std::string typeContext = detail::booleanContext("MaybeTrivial", nullptr);
    static const std::string trivialContext = detail::booleanContext("MaybeTrivial", "Trivial");
    static const std::string nonTrivialContext = detail::booleanContext("MaybeTrivial", "NonTrivial");
    if (detail::expectTag(cursor, typeContext, {"Trivial", "NonTrivial"}) == 0) {
        return Trivial<T>(detail::trivialContents(detail::contentsOf(cursor, trivialContext), trivialContext));
    }
    return NonTrivial<T>(read(detail::contentsOf(cursor, nonTrivialContext)));
}

template <class A, class W>
platform::Json booleanExprToJson(W&& write, const BooleanExpr<A>& e) {
    using K = typename BooleanExpr<A>::Kind;
    auto member = [&write](const BooleanExpr<A>& m) { return booleanExprToJson(write, m); };
    switch (e.kind()) {
        case K::Query: return detail::tagged("Query", write(e.atom()));
        case K::Conjunct: return detail::tagged("Conjunct", conjunctAllToJson(member, e.conjuncts()));
        case K::Disjunct: return detail::tagged("Disjunct", disjunctAllToJson(member, e.disjuncts()));
    }
    return platform::Json();
}

template <class A, class R>
BooleanExpr<A> booleanExprFromJson(R&& read, const platform::JsonCursor& cursor) {
    static const std::string typeContext = detail::booleanContext("BooleanExpr", nullptr);
    static const std::string contexts[] = {detail::booleanContext("BooleanExpr", "Conjunct"),
                                           detail::booleanContext("BooleanExpr", "Disjunct"),
                                           detail::booleanContext("BooleanExpr", "Query")};
    using K = typename BooleanExpr<A>::Kind;
    const std::size_t tag = detail::expectTag(cursor, typeContext, {"Conjunct", "Disjunct", "Query"});
    const platform::JsonCursor contents = detail::contentsOf(cursor, contexts[tag]);
    auto member = [&read](const platform::JsonCursor& c) { return booleanExprFromJson<A>(read, c); };
    switch (static_cast<K>(tag)) {
        case K::Conjunct: return Conjunct(conjunctAllFromJson<BooleanExpr<A>>(member, contents));
        case K::Disjunct: return Disjunct(disjunctAllFromJson<BooleanExpr<A>>(member, contents));
        case K::Query: break;
    }
    return Query<A>(read(contents));
}

}  // namespace quorlan
