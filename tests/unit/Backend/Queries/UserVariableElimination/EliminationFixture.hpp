/*
 * Builders turn short lists of terms and rationals into atoms, join them with and/or, and wrap the
 * result as the starting partition that elimination works on. The text overloads go the other way,
 * from partitions down through steps and bounds to linear expressions and constants, so a test can
 * compare a whole result with literal strings. Expressions refer to variables by level, so the
 * context given to text has to be the one whose levels they were built with.
 */
#pragma once
// Shared pieces of the elimination tests: a property's metadata, assertion builders, and compact
// texts of assertions, steps and partitions with variables named from the context.

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Backend/Queries/UserVariableElimination/EliminateExists.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Rational.hpp"
#include "Verify/QueryFormat.hpp"

namespace quorlan::elimination_test {

using V = TensorVariable;
using E = TensorLinearExpr;
using Terms = std::vector<std::pair<V, mpq_class>>;

inline RationalTensor k(const mpq_class& q) { return syntax::ZeroDimTensor(q); }
inline RationalTensor vec(std::vector<mpq_class> qs) {
    // The size is read before the vector is moved from; the other way round the shape could come
    // out as [0].
    const syntax::TensorShape shape{static_cast<std::int64_t>(qs.size())};
    return syntax::fromVector<mpq_class>(shape, std::move(qs));
}
inline TensorAssertion assertion(Relation r, Terms terms, RationalTensor constant) {
    return TensorAssertion{r, Sparse(std::move(terms), std::move(constant))};
}
// The whole expression is compared with zero, so a bound moves to the left with its sign changed:
// a <= 5 is atom(Relation::OLe, {{a, 1}}, -5).
inline AssertionExpr atom(Relation r, Terms terms, const mpq_class& constant = 0) {
    return Query(assertion(r, std::move(terms), k(constant)));
}
inline AssertionExpr conj(std::vector<AssertionExpr> xs) { return Conjunct(conjunctAllOf(std::move(xs))); }
inline AssertionExpr disj(std::vector<AssertionExpr> xs) { return Disjunct(disjunctAllOf(std::move(xs))); }
// The empty trace says that no variable has been eliminated yet.
inline MaybeTrivialPartitions single(AssertionExpr e) { return NonTrivial(Partitions{{CompilationTrace(), std::move(e)}}); }

inline PropertyMetaData metaData() {
    return PropertyMetaData{queryFormats(QueryFormatID::MarabouQueries), {},
                            DeclarationSite{syntax::userIdentifier("p"), noProvenance},
                            PropertyAddress{0, "p", {}}, std::nullopt};
}

inline std::string nameIn(const GlobalCtx& ctx, Lv lv) { return lookupTensorVariableInfo(ctx, V(lv)).variableName; }

// Rationals as n or n/d, tensors as [a, b].
inline std::string text(const RationalTensor& t) {
    // The empty shape alone does not decide: a dense tensor without elements can also report an
    // empty shape, and it must print as [] below.
    if (t.shape().empty() && t.isConstant()) return t.constantValue().get_str();
    std::string out = "[";
    bool first = true;
    for (const mpq_class& q : syntax::toVector(t)) {
        out += (first ? "" : ", ") + q.get_str();
        first = false;
    }
    return out + "]";
}

inline std::string text(const GlobalCtx& ctx, const E& e) {
    if (e.coefficients.empty()) return text(e.constantValue);
    return platform::layoutAsText(prettyLinearExpr([&](V v) { return platform::text(nameIn(ctx, toLv(v))); },
                                                   [](const RationalTensor& t) { return platform::text(text(t)); }, e));
}

inline std::string text(const GlobalCtx& ctx, const AssertionExpr& e) {
    using K = AssertionExpr::Kind;
    if (e.kind() == K::Query) {
        // Indexed by the enumerator's integer value, so the strings must stay in the order in
        // which Relation declares its values.
        const char* r[] = {" = 0", " <= 0", " < 0"};
        return text(ctx, e.atom().linearExpr) + r[static_cast<int>(e.atom().relation)];
    }
    // Atoms have returned above, so a kind that is not Conjunct is read as a disjunction.
    const bool isAnd = e.kind() == K::Conjunct;
    std::string out = isAnd ? "and[" : "or[";
    bool first = true;
    for (const AssertionExpr& m : isAnd ? e.conjuncts().unConjunctAll : e.disjuncts().unDisjunctAll) {
        out += (first ? "" : ", ") + text(ctx, m);
        first = false;
    }
    return out + "]";
}

inline std::string text(const GlobalCtx& ctx, const std::vector<Bound<V, RationalTensor>>& bs) {
    std::string out = "[";
    for (std::size_t i = 0; i < bs.size(); ++i) {
        out += (i ? ", " : "") + text(ctx, bs[i].linearExpr) + (bs[i].relation == InequalityRelation::Strict ? " strict" : "");
    }
    return out + "]";
}

inline std::string text(const GlobalCtx& ctx, const CompilationStep& step) {
    // The element variables that the step also assigns are not printed, so equal texts do not
    // prove equal steps.
    if (const auto* s = std::get_if<SolveEquality>(&step)) return "SolveEquality(" + nameIn(ctx, toLv(s->variable)) + ", " + text(ctx, s->expression) + ")";
    if (const auto* s = std::get_if<SolveInequalities>(&step)) {
        return "SolveInequalities(" + nameIn(ctx, toLv(s->variable)) + ", lower " + text(ctx, s->bounds.lowerBounds) + ", upper " +
               text(ctx, s->bounds.upperBounds) + ")";
    }
    // std::get throws for an alternative other than this one, so a new kind of step needs its own
    // branch above.
    return "Reconstruct(" + nameIn(ctx, toLv(std::get<InternalReconstructTensorVariable>(step).variable)) + ")";
}

// One line per partition: "[step, step] => expression"; "True" or "False" when decided.
inline std::vector<std::string> text(const GlobalCtx& ctx, const MaybeTrivialPartitions& p) {
    if (p.isTrivial()) return {p.trivialValue() ? "True" : "False"};
    std::vector<std::string> out;
    for (const auto& [trace, e] : p.payload()) {
        std::string line = "[";
        bool first = true;
        for (const CompilationStep& s : trace) {
            line += (first ? "" : ", ") + text(ctx, s);
            first = false;
        }
        out.push_back(line + "] => " + text(ctx, e));
    }
    return out;
}

}  // namespace quorlan::elimination_test
