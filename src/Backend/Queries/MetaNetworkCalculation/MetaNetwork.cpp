#include "Backend/Queries/MetaNetworkCalculation/MetaNetwork.hpp"

#include <set>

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

// Solves a = b for a: the step recorded for reconstruction, and the substitution entries for a and
// for those of its element variables that the conjunction mentions. Entries for the other element
// variables would never be read, so they are not built.
CompilationStep solveForVariable(const GlobalCtx& ctx, const std::set<TensorVariable>& mentioned, TensorVariable a,
                                 TensorVariable b, Substitution& entries) {
    TensorLinearExpr solution = rearrangeExprToSolveFor(a, equalityOf(ctx, a, b)).second;
    std::vector<TensorVariable> elements;
    if (std::optional<syntax::Tensor<TensorVariable>> children = lookupChildVariables(ctx, a))
        elements = tensorVariableElements(*children);
    if (mentioned.contains(a)) entries.emplace(a, solution);
    if (!elements.empty()) {
        // Element variables are consecutive levels, so the mentioned ones are one range of the set.
        for (auto it = mentioned.lower_bound(elements.front()); it != mentioned.end() && !(elements.back() < *it); ++it) {
            const std::int64_t i = toLv(*it).unLv - toLv(elements.front()).unLv;
            entries.emplace(*it, elementOfExpr(ctx, solution, i));
        }
    }
    return SolveEquality{a, std::move(elements), std::move(solution)};
}

platform::Doc lines(const std::vector<platform::Doc>& docs) {
    platform::Doc body = platform::empty();
    for (const platform::Doc& d : docs) body += platform::hardline() + d;
    return body;
}

}  // namespace

MetaNetworkApplications findUsedNetworkApplications(const GlobalCtx& ctx, const std::vector<TensorAssertion>& conjunction) {
    std::set<TensorVariable> used;
    for (const TensorAssertion& a : conjunction)
        for (const auto& [v, c] : a.linearExpr.coefficients) used.insert(v);
    // An element variable counts for its tensor variable.
    auto mentioned = [&](TensorVariable v) {
        if (used.contains(v)) return true;
        const std::optional<syntax::Tensor<TensorVariable>> children = lookupChildVariables(ctx, v);
        if (!children) return false;
        const std::vector<TensorVariable> elements = tensorVariableElements(*children);
        if (elements.empty()) return false;
        // Element variables are consecutive levels, so one range query answers.
        auto it = used.lower_bound(elements.front());
        return it != used.end() && !(elements.back() < *it);
    };
    MetaNetworkApplications out;
    for (const auto& [network, apps] : ctx.networkApplications) {
        std::vector<NetworkApplicationInfo> kept;
        for (const NetworkApplicationInfo& app : apps)
            if (mentioned(app.inputVariable) || mentioned(app.outputVariable)) kept.push_back(app);
        if (!kept.empty()) out.emplace(network, std::move(kept));
    }
    return out;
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

            std::vector<RepresentativePair> pairs;
            for (const auto& [network, apps] : ctx.networkApplications) {
                auto found = findRedundantApplications(logger, ctx, candidates, network, apps);
                pairs.insert(pairs.end(), found.begin(), found.end());
            }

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

}  // namespace quorlan
