#include "Backend/Queries/MetaNetworkCalculation/MetaNetwork.hpp"

#include <algorithm>
#include <set>
#include <type_traits>

#include "Backend/Queries/MetaNetworkCalculation/EqualitySearch.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Backend/Queries/UserVariableElimination/Substitution.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace {

const LoggingLevel level = LoggingLevel::MaxDetail;

// a - b, with a zero constant of b's dimensions: a = b.
TensorLinearExpr equalityOf(const GlobalCtx& ctx, TensorVariable a, TensorVariable b) {
    return Sparse<TensorVariable, RationalTensor>({{a, mpq_class(1)}, {b, mpq_class(-1)}},
                                                  syntax::ConstantTensor(lookupTensorVariableShape(ctx, b), mpq_class(0)));
}

// The i-th element of a tensor expression: each term moved to the i-th element variable of its
// variable, the constant's i-th element as a scalar.
TensorLinearExpr elementOfExpr(const GlobalCtx& ctx, const TensorLinearExpr& e, std::int64_t i) {
    std::vector<std::pair<TensorVariable, mpq_class>> terms;
    terms.reserve(e.coefficients.size());
    for (const auto& [v, a] : e.coefficients) {
        // Read in place: this runs once per element, and copying the element tensor each time
        // would make solving a network input quadratic in its size.
        const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, v);
        if (!info.childrenVariables) developerError(platform::text("Expecting a non-zero tensor variable"));
        const syntax::Tensor<TensorVariable>* children = &info.childrenVariables->first;
        if (children->isDense() && i >= children->storedCount())
            developerError(platform::text("Element " + std::to_string(i) + " is beyond the element variables of " +
                                          lookupTensorVariableInfo(ctx, v).variableName));
        terms.emplace_back(children->isConstant() ? children->constantValue() : children->stored(i), a);
    }
    const RationalTensor& k = e.constantValue;
    if (k.isDense() && i >= k.storedCount()) developerError(platform::text("Element beyond the constant of a substitution"));
    return Sparse(std::move(terms), syntax::ZeroDimTensor(mpq_class(k.isConstant() ? k.constantValue() : k.stored(i))));
}

// The substitution entries of a = solution for a and for those of a's element variables (the given
// list) that are mentioned. Entries for the other element variables would never be read, so they
// are not built.
void addSolutionEntries(const GlobalCtx& ctx, const std::set<TensorVariable>& mentioned, TensorVariable a,
                        const std::vector<TensorVariable>& elements, const TensorLinearExpr& solution,
                        Substitution& entries) {
    if (mentioned.contains(a)) entries.emplace(a, solution);
    if (!elements.empty()) {
        // Element variables are consecutive levels, so the mentioned ones are one range of the set.
        for (auto it = mentioned.lower_bound(elements.front()); it != mentioned.end() && !(elements.back() < *it); ++it) {
            const std::int64_t i = toLv(*it).unLv - toLv(elements.front()).unLv;
            entries.emplace(*it, elementOfExpr(ctx, solution, i));
        }
    }
}

std::vector<TensorVariable> elementVariablesOf(const GlobalCtx& ctx, TensorVariable a) {
    if (std::optional<syntax::Tensor<TensorVariable>> children = lookupChildVariables(ctx, a))
        return tensorVariableElements(*children);
    return {};
}

// Solves a = b for a: the step recorded for reconstruction, and the substitution entries for a and
// for those of its element variables that the conjunction mentions.
CompilationStep solveForVariable(const GlobalCtx& ctx, const std::set<TensorVariable>& mentioned, TensorVariable a,
                                 TensorVariable b, Substitution& entries) {
    TensorLinearExpr solution = rearrangeExprToSolveFor(a, equalityOf(ctx, a, b)).second;
    std::vector<TensorVariable> elements = elementVariablesOf(ctx, a);
    addSolutionEntries(ctx, mentioned, a, elements, solution, entries);
    return SolveEquality{a, std::move(elements), std::move(solution)};
}

// Whether a or one of its element variables is mentioned (a set, or a sorted vector without
// duplicates), read without copying the elements.
template <class Mentioned>
bool mentionsVariableOrElement(const GlobalCtx& ctx, const Mentioned& mentioned, TensorVariable a) {
    auto lowerBound = [&](TensorVariable v) {
        if constexpr (std::is_same_v<Mentioned, std::set<TensorVariable>>) return mentioned.lower_bound(v);
        else return std::lower_bound(mentioned.begin(), mentioned.end(), v);
    };
    auto contains = [&](TensorVariable v) {
        auto it = lowerBound(v);
        return it != mentioned.end() && *it == v;
    };
    if (contains(a)) return true;
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, a);
    if (!info.childrenVariables) return false;
    const syntax::Tensor<TensorVariable>& children = info.childrenVariables->first;
    if (children.isConstant())
        return syntax::detail::checkedShapeProduct(children.shape(), "element variables") > 0 &&
               contains(children.constantValue());
    if (children.storedCount() == 0) return false;
    // Element variables are consecutive levels, so one range query answers.
    const TensorVariable first = children.stored(0);
    const TensorVariable last = children.stored(children.storedCount() - 1);
    auto it = lowerBound(first);
    return it != mentioned.end() && !(last < *it);
}

platform::Doc lines(const std::vector<platform::Doc>& docs) {
    platform::Doc body = platform::empty();
    for (const platform::Doc& d : docs) body += platform::hardline() + d;
    return body;
}

}  // namespace

namespace {

using MentionSpan = MentionSpans::Span;

void addMentionSpans(const GlobalCtx& ctx, TensorVariable a, std::size_t application, std::vector<MentionSpan>& spans) {
    spans.push_back({toLv(a).unLv, toLv(a).unLv, application});
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, a);
    if (!info.childrenVariables) return;
    const syntax::Tensor<TensorVariable>& children = info.childrenVariables->first;
    if (children.isConstant()) {
        if (syntax::detail::checkedShapeProduct(children.shape(), "element variables") > 0)
            spans.push_back({toLv(children.constantValue()).unLv, toLv(children.constantValue()).unLv, application});
    } else if (children.storedCount() > 0) {
        spans.push_back({toLv(children.stored(0)).unLv, toLv(children.stored(children.storedCount() - 1)).unLv, application});
    }
}

// The levels at which the assertions mention an application: its input and output variables and
// the ranges of their element variables (one constant element, or the range of their levels), as
// `mentionsVariableOrElement` reads them.
MentionSpans mentionSpans(const GlobalCtx& ctx) {
    MentionSpans out;
    for (const auto& [network, apps] : ctx.networkApplications)
        for (const NetworkApplicationInfo& app : apps) {
            addMentionSpans(ctx, app.inputVariable, out.applicationCount, out.spans);
            addMentionSpans(ctx, app.outputVariable, out.applicationCount, out.spans);
            ++out.applicationCount;
        }
    std::sort(out.spans.begin(), out.spans.end(), [](const MentionSpan& l, const MentionSpan& r) { return l.lo < r.lo; });
    for (std::size_t i = 1; i < out.spans.size(); ++i)
        if (out.spans[i].lo <= out.spans[i - 1].hi) out.disjoint = false;
    return out;
}

// The application of a variable that falls in one of the (disjoint) spans, or none; `last` as above.
inline const MentionSpan* spanOf(const std::vector<MentionSpan>& spans, TensorVariable v, const MentionSpan*& last) {
    const std::int64_t level = toLv(v).unLv;
    if (last == nullptr || level < last->lo || level > last->hi) {
        auto after = std::upper_bound(spans.begin(), spans.end(), level,
                                      [](std::int64_t l, const MentionSpan& s) { return l < s.lo; });
        if (after == spans.begin() || level > std::prev(after)->hi) return nullptr;
        last = &*std::prev(after);
    }
    return last;
}

// The context's applications that are marked, by network in the context's order.
template <class Marked>
MetaNetworkApplications markedApplications(const GlobalCtx& ctx, Marked&& marked) {
    MetaNetworkApplications out;
    std::size_t k = 0;
    for (const auto& [network, apps] : ctx.networkApplications) {
        std::vector<NetworkApplicationInfo> kept;
        for (const NetworkApplicationInfo& app : apps)
            if (marked(k++)) kept.push_back(app);
        if (!kept.empty()) out.emplace(network, std::move(kept));
    }
    return out;
}

// The applications whose input or output, or one of their elements, the assertions mention.
template <class Assertions, class Deref>
MetaNetworkApplications usedApplications(const GlobalCtx& ctx, const Assertions& conjunction, Deref&& deref,
                                         const MentionSpans& mention) {
    // Each variable is placed among the applications' spans, sorted by level; neighbouring variables
    // usually fall in the same span, which is tried first. No list of the query's variables is built.
    const std::vector<MentionSpan>& spans = mention.spans;
    const std::size_t applicationCount = mention.applicationCount;
    const bool disjoint = mention.disjoint;
    if (disjoint) {
        std::vector<char> found(applicationCount, 0);
        std::size_t left = applicationCount;
        const MentionSpan* last = nullptr;
        for (auto it = conjunction.begin(); left > 0 && it != conjunction.end(); ++it)
            for (const auto& [v, c] : deref(*it).linearExpr.coefficients) {
                const std::int64_t level = toLv(v).unLv;
                if (last != nullptr && last->lo <= level && level <= last->hi) continue;
                auto after = std::upper_bound(spans.begin(), spans.end(), level,
                                              [](std::int64_t l, const MentionSpan& s) { return l < s.lo; });
                if (after == spans.begin() || level > std::prev(after)->hi) continue;
                last = &*std::prev(after);
                if (!found[last->application]) {
                    found[last->application] = 1;
                    --left;
                }
            }
        return markedApplications(ctx, [&](std::size_t k) { return found[k] != 0; });
    }
    // A sorted vector: building a set of every variable of a large query costs more.
    std::vector<TensorVariable> used;
    // A variable is mostly bounded by neighbouring assertions: repeats in a row are left out early.
    for (const auto& a : conjunction)
        for (const auto& [v, c] : deref(a).linearExpr.coefficients)
            if (used.empty() || used.back() != v) used.push_back(v);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    MetaNetworkApplications out;
    for (const auto& [network, apps] : ctx.networkApplications) {
        std::vector<NetworkApplicationInfo> kept;
        for (const NetworkApplicationInfo& app : apps)
            if (mentionsVariableOrElement(ctx, used, app.inputVariable) ||
                mentionsVariableOrElement(ctx, used, app.outputVariable))
                kept.push_back(app);
        if (!kept.empty()) out.emplace(network, std::move(kept));
    }
    return out;
}

std::vector<RepresentativePair> findAllRedundantApplications(Logger& logger, const GlobalCtx& ctx,
                                                             const std::vector<PossibleEquality>& candidates) {
    std::vector<RepresentativePair> pairs;
    for (const auto& [network, apps] : ctx.networkApplications) {
        auto found = findRedundantApplications(logger, ctx, candidates, network, apps);
        pairs.insert(pairs.end(), found.begin(), found.end());
    }
    return pairs;
}

}  // namespace

MetaNetworkApplications findUsedNetworkApplications(const GlobalCtx& ctx, const std::vector<TensorAssertion>& conjunction) {
    return usedApplications(ctx, conjunction, [](const TensorAssertion& a) -> const TensorAssertion& { return a; },
                            mentionSpans(ctx));
}

MaybeTrivial<MetaNetworkResult> calculateMetaNetworkApplications(Logger& logger, const GlobalCtx& ctx,
                                                                 const std::vector<TensorAssertion>& conjunction) {
    std::vector<CompilationStep> trace;
    MaybeTrivial<std::vector<TensorAssertion>> rewritten = logCompilerPass(
        logger, level, platform::text("checking for redundant network applications"), [&] {
            std::vector<PossibleEquality> candidates;
            for (const TensorAssertion& a : conjunction)
                if (auto c = findPossibleEquality(a)) candidates.push_back(std::move(*c));
            logDebugM(logger, level, [&] {
                if (candidates.empty()) return platform::text("No suitable equalities found");
                std::vector<platform::Doc> docs;
                for (const auto& c : candidates) docs.push_back(prettyPossibleEquality(ctx, c));
                return platform::text("Possible equalities:") + platform::nest(2, lines(docs)) + platform::hardline();
            });

            const std::vector<RepresentativePair> pairs = findAllRedundantApplications(logger, ctx, candidates);

            Substitution sigma;
            std::set<TensorVariable> mentioned;
            if (!pairs.empty())
                for (const TensorAssertion& a : conjunction)
                    for (const auto& [v, c] : a.linearExpr.coefficients) mentioned.insert(v);
            logCompilerSection(logger, level, platform::text("Calculating substitution:"), [&] {
                for (const auto& [x, r] : pairs) {
                    Substitution sigmaX, sigmaO;
                    CompilationStep stepX = solveForVariable(ctx, mentioned, x, r, sigmaX);
                    const TensorVariable ox = lookupCorrespondingOutputVar(ctx, x);
                    const TensorVariable orr = lookupCorrespondingOutputVar(ctx, r);
                    CompilationStep stepO = solveForVariable(ctx, mentioned, ox, orr, sigmaO);
                    trace.push_back(std::move(stepO));
                    trace.push_back(std::move(stepX));
                    logDebugM(logger, level, [&] {
                        auto name = [&](TensorVariable v) {
                            return platform::text(lookupTensorVariableInfo(ctx, v).variableName);
                        };
                        return name(x) + platform::text(" -> ") + name(r) + platform::hardline() + name(ox) +
                               platform::text(" -> ") + name(orr);
                    });
                    // Earlier entries win: the input's over the output's, an earlier pair's over a later's.
                    for (auto& entry : sigmaX) sigma.insert(std::move(entry));
                    for (auto& entry : sigmaO) sigma.insert(std::move(entry));
                }
            });

            MaybeTrivial<std::vector<TensorAssertion>> result = Trivial<std::vector<TensorAssertion>>(true);
            if (sigma.empty()) {
                result = NonTrivial(conjunction);
            } else {
                std::vector<TensorAssertion> kept;
                bool falsified = false;
                for (const TensorAssertion& a : conjunction) {
                    MaybeTrivial<TensorAssertion> r = eliminateVarsInAssertion(sigma, a);
                    if (r.isTrivial()) {
                        if (!r.trivialValue()) falsified = true;
                    } else if (!falsified) {
                        kept.push_back(r.payload());
                    }
                }
                if (falsified) result = Trivial<std::vector<TensorAssertion>>(false);
                else if (kept.empty()) result = Trivial<std::vector<TensorAssertion>>(true);
                else result = NonTrivial(std::move(kept));
            }

            logDebugM(logger, level, [&] {
                platform::Doc body = platform::empty();
                if (result.isTrivial()) {
                    body = platform::text(result.trivialValue() ? "True" : "False");
                } else {
                    const NamedBoundCtx names = getNamedBoundCtx(ctx);
                    std::vector<platform::Doc> docs;
                    for (const TensorAssertion& a : result.payload()) docs.push_back(prettyAssertionInCtx(names, a));
                    body = platform::text("and") + platform::nest(2, lines(docs));
                }
                return platform::text("Result:") + platform::nest(2, platform::hardline() + body);
            });
            return result;
        });

    if (rewritten.isTrivial()) return Trivial<MetaNetworkResult>(rewritten.trivialValue());
    MetaNetworkApplications meta = findUsedNetworkApplications(ctx, rewritten.payload());
    return NonTrivial(MetaNetworkResult{std::move(meta), rewritten.payload(), std::move(trace)});
}

MetaNetworkShare::MetaNetworkShare(const GlobalCtx& ctx) : ctx_(ctx) {}

template <class F>
void MetaNetworkShare::forEachMentionOf(const TensorAssertion* a, const MentionSpan*& last, F&& f) const {
    if (const TensorVariable* to = renamedTo(a)) {
        if (const MentionSpan* s = spanOf(spans_->spans, *to, last)) f(s->application);
        return;
    }
    for (const auto& [v, c] : a->linearExpr.coefficients)
        if (const MentionSpan* s = spanOf(spans_->spans, v, last)) f(s->application);
}

const std::optional<PossibleEquality>& MetaNetworkShare::candidateOf(const TensorAssertion* a) {
    auto it = candidates_.find(a);
    if (it == candidates_.end()) it = candidates_.emplace(a, findPossibleEquality(*a)).first;
    return it->second;
}

void MetaNetworkShare::startSet(Logger& logger, std::vector<const TensorAssertion*> sources) {
    sources_ = std::move(sources);
    std::vector<PossibleEquality> candidates;
    candidates.reserve(sources_.size());
    for (const TensorAssertion* a : sources_) candidates.push_back(*candidateOf(a));
    pairs_ = findAllRedundantApplications(logger, ctx_, candidates);
    steps_.clear();
    sigma_.clear();
    covered_.clear();
    rewritten_.clear();
    rewrittenList_.clear();
    // The earlier rewritten assertions are released: a partition whose conjunctions keep changing
    // their equalities holds only the current ones. The counts of applications' mentions go with
    // them.
    owned_.clear();
    usedList_.clear();
    mentions_.clear();
    ++generation_;
    // The variables the pairs solve, in the order in which `cover` gives them their entries.
    solved_.clear();
    lastSolved_ = 0;
    auto solvedOf = [&](TensorVariable v, TensorVariable target) {
        Solved s{v, target};
        auto childrenOf = [&](TensorVariable w) -> const syntax::Tensor<TensorVariable>* {
            const TensorVariableInfo& info = lookupTensorVariableInfo(ctx_, w);
            return info.childrenVariables ? &info.childrenVariables->first : nullptr;
        };
        s.elements = childrenOf(v);
        s.targetElements = childrenOf(target);
        if (s.elements != nullptr) {
            if (s.elements->isConstant()) {
                if (syntax::detail::checkedShapeProduct(s.elements->shape(), "element variables") > 0)
                    s.lo = s.hi = toLv(s.elements->constantValue()).unLv;
            } else if (s.elements->storedCount() > 0) {
                s.lo = toLv(s.elements->stored(0)).unLv;
                s.hi = toLv(s.elements->stored(s.elements->storedCount() - 1)).unLv;
            }
        }
        solved_.push_back(s);
    };
    for (const auto& [x, r] : pairs_) {
        solvedOf(x, r);
        solvedOf(lookupCorrespondingOutputVar(ctx_, x), lookupCorrespondingOutputVar(ctx_, r));
    }
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (const Solved& s : solved_) {
            spans.emplace_back(toLv(s.tensor).unLv, toLv(s.tensor).unLv);
            if (s.lo <= s.hi) spans.emplace_back(s.lo, s.hi);
        }
        std::sort(spans.begin(), spans.end());
        disjoint_ = true;
        for (std::size_t i = 1; i < spans.size(); ++i)
            if (spans[i].first <= spans[i - 1].second) disjoint_ = false;
    }
    // The steps do not depend on which variables are mentioned: they are recorded once.
    for (const auto& [x, r] : pairs_) {
        Substitution unused;
        const std::set<TensorVariable> none;
        CompilationStep stepX = solveForVariable(ctx_, none, x, r, unused);
        CompilationStep stepO = solveForVariable(ctx_, none, lookupCorrespondingOutputVar(ctx_, x),
                                                 lookupCorrespondingOutputVar(ctx_, r), unused);
        steps_.push_back(std::move(stepO));
        steps_.push_back(std::move(stepX));
    }
}

void MetaNetworkShare::cover(const std::set<TensorVariable>& fresh) {
    // The entry of a variable comes from the first pair (input before output) that solves it or its
    // tensor, whatever else is mentioned; so entries added for newly mentioned variables are those
    // that the whole conjunction's substitution would hold.
    // The solutions and element variables are those of the pair's steps (its output's, then its
    // input's), recorded when the set started.
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        const SolveEquality& stepO = std::get<SolveEquality>(steps_[2 * p]);
        const SolveEquality& stepX = std::get<SolveEquality>(steps_[2 * p + 1]);
        Substitution sigmaX, sigmaO;
        if (mentionsVariableOrElement(ctx_, fresh, stepX.variable))
            addSolutionEntries(ctx_, fresh, stepX.variable, stepX.elementVariables, stepX.expression, sigmaX);
        if (mentionsVariableOrElement(ctx_, fresh, stepO.variable))
            addSolutionEntries(ctx_, fresh, stepO.variable, stepO.elementVariables, stepO.expression, sigmaO);
        for (auto& entry : sigmaX) sigma_.insert(std::move(entry));
        for (auto& entry : sigmaO) sigma_.insert(std::move(entry));
    }
    covered_.insert(fresh.begin(), fresh.end());
}

MetaNetworkShare::Entry MetaNetworkShare::entryOf(TensorVariable v, TensorVariable& renamed) {
    const std::int64_t level = toLv(v).unLv;
    // The entry `cover` gives: from the first solved variable that is v or has v among its element
    // variables (the range of their levels, as `addSolutionEntries` reads it).
    auto decides = [&](const Solved& s) { return s.tensor == v || (s.lo <= level && level <= s.hi); };
    auto entry = [&](const Solved& s) {
        if (s.tensor == v || s.elements == nullptr || !s.elements->isDense() || s.targetElements == nullptr ||
            s.tensor == s.target)
            return Entry::Other;
        // The element solution of v is 1 times the target's element at v's place, with a zero
        // constant (`elementOfExpr` of the solution of s.tensor = s.target).
        const std::int64_t i = level - s.lo;
        if (i >= s.elements->storedCount() || s.elements->stored(i) != v) return Entry::Other;
        const syntax::Tensor<TensorVariable>& target = *s.targetElements;
        if (target.isDense() && i >= target.storedCount()) return Entry::Other;
        renamed = target.isConstant() ? target.constantValue() : target.stored(i);
        return renamed == v ? Entry::Other : Entry::Renamed;
    };
    if (disjoint_ && lastSolved_ < solved_.size() && decides(solved_[lastSolved_])) return entry(solved_[lastSolved_]);
    for (std::size_t k = 0; k < solved_.size(); ++k) {
        if (!decides(solved_[k])) continue;
        lastSolved_ = k;
        return entry(solved_[k]);
    }
    return Entry::None;
}

MetaNetworkShare::Entry MetaNetworkShare::renamingOf(const TensorAssertion& a, std::optional<TensorLinearExpr>* renamed,
                                                     TensorVariable* single) {
    const auto& terms = a.linearExpr.coefficients;
    if (terms.empty() || !a.linearExpr.constantValue.shape().empty()) return Entry::Other;
    if (terms.size() == 1) {
        const auto& [v, c] = terms.front();
        if (c == 0) return Entry::Other;
        TensorVariable w = v;
        const Entry entry = entryOf(v, w);
        if (entry == Entry::Renamed && single != nullptr) {
            *single = w;
        } else if (entry == Entry::Renamed && renamed != nullptr) {
            // The term is copied once: a list built from braces would copy it twice.
            std::vector<std::pair<TensorVariable, mpq_class>> term;
            term.reserve(1);
            term.emplace_back(w, c);
            renamed->emplace(TensorLinearExpr{std::move(term), a.linearExpr.constantValue});
        }
        return entry;
    }
    std::vector<TensorVariable> finals;
    finals.reserve(terms.size());
    bool any = false;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const auto& [v, c] = terms[i];
        if (c == 0 || (i > 0 && !(terms[i - 1].first < v))) return Entry::Other;
        TensorVariable w = v;
        switch (entryOf(v, w)) {
            case Entry::Other: return Entry::Other;
            case Entry::None: break;
            case Entry::Renamed: any = true; break;
        }
        finals.push_back(w);
    }
    if (!any) return Entry::None;
    // The substitution only renames when the renamed variables are new to the assertion and the
    // variables it ends with are distinct: no sum of terms, and no term removed with a solved one.
    auto isOriginal = [&](TensorVariable w) {
        auto it = std::lower_bound(terms.begin(), terms.end(), w, [](const auto& t, TensorVariable x) { return t.first < x; });
        return it != terms.end() && it->first == w;
    };
    for (std::size_t i = 0; i < terms.size(); ++i)
        if (finals[i] != terms[i].first && isOriginal(finals[i])) return Entry::Other;
    std::vector<TensorVariable> sorted = finals;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return Entry::Other;
    if (renamed != nullptr) {
        // The terms in ascending order of their variables, as the substitution leaves them.
        std::vector<std::pair<TensorVariable, mpq_class>> out;
        out.reserve(terms.size());
        for (std::size_t i = 0; i < terms.size(); ++i) out.emplace_back(finals[i], terms[i].second);
        std::sort(out.begin(), out.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        renamed->emplace(TensorLinearExpr{std::move(out), a.linearExpr.constantValue});
    }
    return Entry::Renamed;
}

MaybeTrivial<SharedMetaNetworkResult> MetaNetworkShare::calculate(Logger& logger,
                                                                  const std::vector<const TensorAssertion*>& conjunction) {
    std::vector<const TensorAssertion*> sources;
    const std::vector<char>& isCandidate =
        isCandidate_.map(conjunction, [&](const TensorAssertion* a) -> char {
            // Only equalities can be candidates: the others are not looked up.
            return a->relation == Relation::OEq && candidateOf(a).has_value();
        });
    for (std::size_t i = 0; i < conjunction.size(); ++i)
        if (isCandidate[i]) sources.push_back(conjunction[i]);
    // The same equalities give the same merged applications, steps and substitution.
    if (!started_ || sources != sources_) {
        startSet(logger, std::move(sources));
        started_ = true;
    }

    if (!spans_) spans_.emplace(mentionSpans(ctx_));
    std::vector<const TensorAssertion*> rewritten;
    rewritten.reserve(conjunction.size());
    if (pairs_.empty()) {
        rewritten = conjunction;
    } else {
        // Only assertions between the runs shared with the previous conjunction can be new.
        const auto runs = rewrittenList_.align(conjunction);
        const auto [prefix, suffix] = runs;
        std::set<TensorVariable> fresh;
        rewritten_.reserve(rewritten_.size() + (conjunction.size() - suffix - prefix));
        for (std::size_t i = prefix; i < conjunction.size() - suffix; ++i) {
            const TensorAssertion* a = conjunction[i];
            if (rewritten_.contains(a)) continue;
            // An assertion that the substitution only renames, or leaves alone, is rewritten at once
            // and needs no entry built; the others are rewritten below, once their entries are.
            // A bound that is only renamed is held as it was given, with its new variable beside
            // it (read through `renamedTo`), where the applications are found by the spans that
            // read it so; otherwise it is rewritten.
            std::optional<TensorLinearExpr> renamed;
            TensorVariable to{Lv(0)};
            const Entry entry = renamingOf(*a, &renamed, spans_->disjoint ? &to : nullptr);
            if (entry == Entry::None) {
                rewritten_.insert(a, Rewritten{a, true});
            } else if (entry == Entry::Renamed && !renamed) {
                rewritten_.insert(a, Rewritten{a, true, true, to});
            } else if (entry == Entry::Renamed) {
                owned_.push_back(TensorAssertion{a->relation, std::move(*renamed)});
                rewritten_.insert(a, Rewritten{&owned_.back(), true});
            } else {
                for (const auto& [v, c] : a->linearExpr.coefficients)
                    if (!covered_.contains(v)) fresh.insert(v);
            }
        }
        if (!fresh.empty()) cover(fresh);
        bool falsified = false;
        const std::vector<Rewritten>& all = rewrittenList_.map(conjunction, [&](const TensorAssertion* a) {
            const Rewritten* known = rewritten_.find(a);
            if (known == nullptr) {
                Rewritten r;
                if (std::none_of(a->linearExpr.coefficients.begin(), a->linearExpr.coefficients.end(),
                                        [&](const auto& t) { return sigma_.contains(t.first); })) {
                    r.assertion = a;
                } else {
                    MaybeTrivial<TensorAssertion> e = eliminateVarsInAssertion(sigma_, *a);
                    if (e.isTrivial()) {
                        r.decided = e.trivialValue();
                    } else {
                        owned_.push_back(e.payload());
                        r.assertion = &owned_.back();
                    }
                }
                known = &rewritten_.insert(a, r);
            }
            return *known;
        }, runs);
        for (const Rewritten& r : all) {
            if (r.assertion == nullptr) {
                if (!r.decided) falsified = true;
            } else if (!falsified) {
                rewritten.push_back(r.assertion);
            }
        }
        if (falsified) return Trivial<SharedMetaNetworkResult>(false);
        if (rewritten.empty()) return Trivial<SharedMetaNetworkResult>(true);
    }
    if (!spans_->disjoint) {
        MetaNetworkApplications meta = usedApplications(
            ctx_, rewritten, [](const TensorAssertion* a) -> const TensorAssertion& { return *a; }, *spans_);
        return NonTrivial(SharedMetaNetworkResult{std::move(meta), std::move(rewritten), &steps_});
    }
    // The applications mentioned: the counts of the last list's terms in each application's spans,
    // less those of the assertions it does not share with this list, plus this list's own. The
    // assertions of both lists are alive and unchanged (the list is dropped with them).
    if (mentions_.size() != spans_->applicationCount) mentions_.assign(spans_->applicationCount, 0);
    {
        const auto runs = usedList_.align(rewritten);
        const auto [prefix, suffix] = runs;
        const std::vector<const TensorAssertion*>& before = usedList_.keys();
        const MentionSpan* last = nullptr;
        for (std::size_t i = prefix; i < before.size() - suffix; ++i)
            forEachMentionOf(before[i], last, [&](std::size_t k) { --mentions_[k]; });
        for (std::size_t i = prefix; i < rewritten.size() - suffix; ++i)
            forEachMentionOf(rewritten[i], last, [&](std::size_t k) { ++mentions_[k]; });
        usedList_.map(rewritten, [](const TensorAssertion*) { return char(0); }, runs);
    }
    MetaNetworkApplications meta = markedApplications(ctx_, [&](std::size_t k) { return mentions_[k] > 0; });
    return NonTrivial(SharedMetaNetworkResult{std::move(meta), std::move(rewritten), &steps_});
}

}  // namespace quorlan
