#pragma once
// The network applications a query really needs: applications of one network that the query forces
// to receive equal inputs are merged (the removed one's variables replaced by the retained one's,
// with a `SolveEquality` step per replaced variable), and applications no assertion mentions are
// left out.

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/MetaNetworkCalculation/EqualitySearch.hpp"
#include "Backend/Queries/PostProcessing/PointerMap.hpp"
#include "Backend/Queries/PostProcessing/PreviousList.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Backend/Queries/UserVariableElimination/Substitution.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

struct MetaNetworkResult {
    MetaNetworkApplications metaNetwork;
    std::vector<TensorAssertion> conjunction;  // never empty
    std::vector<CompilationStep> steps;         // in recording order
};

// Merges redundant applications in the conjunction (never empty) and computes its meta-network. The
// rewriting may decide the conjunction, which is then returned instead.
MaybeTrivial<MetaNetworkResult> calculateMetaNetworkApplications(Logger& logger, const GlobalCtx& ctx,
                                                                 const std::vector<TensorAssertion>& conjunction);

// The applications of each network whose input or output, or one of their elements, the conjunction
// mentions; networks left without applications are dropped.
MetaNetworkApplications findUsedNetworkApplications(const GlobalCtx& ctx, const std::vector<TensorAssertion>& conjunction);

// The levels at which assertions mention the context's network applications: each application's
// input and output variables and the ranges of their element variables, sorted by their lowest
// level, and whether no two overlap (then a variable falls in at most one).
struct MentionSpans {
    struct Span {
        std::int64_t lo, hi;
        std::size_t application;  // numbered over the context's applications in order
    };
    std::vector<Span> spans;
    std::size_t applicationCount = 0;
    bool disjoint = true;
};

// The result of the calculation for one conjunction of a `MetaNetworkShare`: the assertions point
// into the conjunction or into the share, the steps into the share.
struct SharedMetaNetworkResult {
    MetaNetworkApplications metaNetwork;
    std::vector<const TensorAssertion*> conjunction;  // never empty
    const std::vector<CompilationStep>* steps;
};

// The meta-network calculation of the conjunctions of one normal form, which share most of their
// assertions (as the same objects) and usually their equalities. The merged applications and the
// steps are worked out again only when a conjunction's equalities differ from the previous one's;
// each assertion is rewritten once, the substitution being extended with the variables of the
// assertions not seen before. Each result is that of `calculateMetaNetworkApplications` on the same
// assertions, without its detailed log. The assertions given must outlive the share; a result's
// assertions and steps stay valid until the next calculation.
class MetaNetworkShare {
public:
    explicit MetaNetworkShare(const GlobalCtx& ctx);

    MaybeTrivial<SharedMetaNetworkResult> calculate(Logger& logger, const std::vector<const TensorAssertion*>& conjunction);

    // Changes whenever the rewritten assertions of earlier results are released (the equalities
    // changed), so that callers drop what they keep by those assertions' addresses.
    std::uint64_t generation() const { return generation_; }

    // A result holds an assertion of one term and a scalar constant that the merge only renames as
    // it was given, without a renamed copy: this is the variable its term is renamed to (null for
    // any other assertion of the result). Valid while the generation stays the same.
    const TensorVariable* renamedTo(const TensorAssertion* a) const {
        const Rewritten* r = rewritten_.find(a);
        return r != nullptr && r->renamed ? &r->to : nullptr;
    }

private:
    struct Rewritten {
        const TensorAssertion* assertion = nullptr;  // null when decided
        bool decided = true;
        // The assertion is held as given, its one term renamed to `to`.
        bool renamed = false;
        TensorVariable to{Lv(0)};
    };

    // What the substitution holds for a variable, read from the pairs without building it: no entry;
    // a one-to-one renaming of an element variable (1 times another element variable, zero
    // constant); or anything else, which the substitution itself is built for.
    enum class Entry { None, Renamed, Other };
    // A variable the pairs solve (each pair's input, then its output, in the substitution's order of
    // precedence) and its element variables.
    struct Solved {
        TensorVariable tensor;
        TensorVariable target;  // the variable it is solved to
        const syntax::Tensor<TensorVariable>* elements = nullptr;        // null when it has none
        const syntax::Tensor<TensorVariable>* targetElements = nullptr;  // null when it has none
        std::int64_t lo = 0, hi = -1;                                     // the levels of its element variables
    };

    const std::optional<PossibleEquality>& candidateOf(const TensorAssertion* a);
    void startSet(Logger& logger, std::vector<const TensorAssertion*> sources);
    void cover(const std::set<TensorVariable>& fresh);
    Entry entryOf(TensorVariable v, TensorVariable& renamed);
    // What the substitution does to an assertion with a scalar constant and nonzero terms whose
    // variables each have no entry or are renamed: `None` when none is renamed (the assertion is
    // kept); `Renamed` when it only renames them (no two terms meet), with the rewritten expression
    // (c w + k for each renamed c v, the constant unchanged, the terms in ascending order) given
    // when asked; `Other` for anything else, which the substitution itself rewrites.
    // With `single` given, an assertion of one term that is renamed gives its new variable there
    // instead of a rewritten expression.
    Entry renamingOf(const TensorAssertion& a, std::optional<TensorLinearExpr>* renamed, TensorVariable* single = nullptr);
    // Calls f with the application of each term of a result's assertion (the renamed variable of one
    // held as given) that falls in one of the disjoint spans; `last` is the span found last.
    template <class F>
    void forEachMentionOf(const TensorAssertion* a, const MentionSpans::Span*& last, F&& f) const;

    const GlobalCtx& ctx_;
    std::unordered_map<const TensorAssertion*, std::optional<PossibleEquality>> candidates_;
    bool started_ = false;
    std::vector<const TensorAssertion*> sources_;
    std::vector<RepresentativePair> pairs_;
    std::vector<Solved> solved_;
    // No two solved variables or element ranges overlap: a variable matches at most one entry.
    bool disjoint_ = false;
    std::size_t lastSolved_ = 0;
    std::vector<CompilationStep> steps_;
    Substitution sigma_;
    std::set<TensorVariable> covered_;
    PointerMap<TensorAssertion, Rewritten> rewritten_;
    // The previous conjunction's candidates and rewritten assertions, by position.
    PreviousList<const TensorAssertion*, char> isCandidate_;
    PreviousList<const TensorAssertion*, Rewritten> rewrittenList_;
    // Rewritten assertions, kept until the equalities change.
    std::deque<TensorAssertion> owned_;
    // The context's mention spans (built on first use), the last rewritten list that the
    // applications were found for, and how many of its terms fall in each application's spans
    // (when the spans are disjoint): the next list's applications are found from the assertions it
    // does not share with that one.
    std::optional<MentionSpans> spans_;
    PreviousList<const TensorAssertion*, char> usedList_;
    std::vector<std::size_t> mentions_;
    std::uint64_t generation_ = 0;
};

}  // namespace quorlan
