/*
 * Finds applications of one network whose inputs are forced to be equal, so that one input
 * variable can stand for the others. `findPossibleEquality` reads a candidate equality out of an
 * assertion; `findRedundantApplications` filters the candidates down to those about the network's
 * inputs, groups them with `findEqualityClasses` and names a survivor for each group with
 * `chooseRepresentatives`. It does this first for whole tensors and then, for the inputs still
 * left, element by element, where two inputs are equal only if they agree at every row.
 */
#include "Backend/Queries/MetaNetworkCalculation/EqualitySearch.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Platform/Graph.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan {

namespace {

const LoggingLevel level = LoggingLevel::MaxDetail;

platform::Doc variableName(const GlobalCtx& ctx, TensorVariable v) {
    return platform::text(lookupTensorVariableInfo(ctx, v).variableName);
}

platform::Doc prettyTarget(const GlobalCtx& ctx, const EqualityTarget& t) {
    if (const auto* v = std::get_if<TensorVariable>(&t)) return variableName(ctx, *v);
    return prettyRationalTensor(std::get<RationalTensor>(t));
}

// The one value every element of the constant takes: that of the constant form, or that of a dense
// tensor whose elements are all equal (a constant computed element by element, such as c - c). None
// for a dense tensor with differing elements or with no element.
std::optional<mpq_class> uniformValue(const RationalTensor& k) {
    if (k.isConstant()) return k.constantValue();
    // This has to come before the read of element 0, which does not exist in an empty tensor.
    if (k.storedCount() == 0) return std::nullopt;
    const mpq_class& first = k.stored(0);
    for (std::int64_t i = 1; i < k.storedCount(); ++i)
        if (k.stored(i) != first) return std::nullopt;
    return first;
}

// The target as the search compares it: a dense constant whose elements are all equal stands for
// the constant-valued tensor of that value, so that two variables equated with the same value meet
// at one node whichever form each constant was computed in.
EqualityTarget comparedTarget(const EqualityTarget& t) {
    // Variables and constants already in constant form pass through unchanged; only a dense
    // constant may be rewritten.
    const auto* k = std::get_if<RationalTensor>(&t);
    if (k == nullptr || k->isConstant()) return t;
    if (auto v = uniformValue(*k)) return EqualityTarget(std::in_place_index<1>, syntax::ConstantTensor(k->shape(), *v));
    return t;
}

}  // namespace

// The assertion says that its linear expression equals zero, and two shapes of it are recognised:
// one variable with a constant, and two variables with opposite coefficients and no constant.
// Everything else, including any inequality, gives nothing.
std::optional<PossibleEquality> findPossibleEquality(const TensorAssertion& assertion) {
    if (assertion.relation != Relation::OEq) return std::nullopt;
    const auto& terms = assertion.linearExpr.coefficients;
    const RationalTensor& k = assertion.linearExpr.constantValue;
    if (terms.size() == 1) {
        const auto& [v, c] = terms.front();
        if (c == 0) return std::nullopt;
        // Solves c*v + k = 0 for v, giving v = (-1/c)*k. For 2v - 6 = 0 the factor is -1/2 and the
        // value is 3. The zero test above protects the division.
        const mpq_class factor = -1 / c;
        // The explicit `mpq_class` forces the product to be computed here; GMP's operators
        // otherwise return an expression object that refers to its operands.
        RationalTensor value = syntax::mapTensor([&](const mpq_class& x) { return mpq_class(factor * x); }, k);
        return PossibleEquality{v, EqualityTarget(std::in_place_index<1>, std::move(value))};
    }
    if (terms.size() == 2) {
        const auto& [u, c] = terms[0];
        const auto& [w, d] = terms[1];
        // Opposite coefficients cancel: 3u - 3w = 0 means u = w, while 3u - 2w = 0 only makes the
        // two proportional and is rejected.
        if (c == 0 || c != -d) return std::nullopt;
        // The constant must be zero in every element, in whichever form it is stored. An offset,
        // as in u - w + 1 = 0, means the variables differ.
        const std::optional<mpq_class> value = uniformValue(k);
        if (value && *value == 0)
            return PossibleEquality{u, EqualityTarget(std::in_place_index<0>, w)};
    }
    return std::nullopt;
}

platform::Doc prettyPossibleEquality(const GlobalCtx& ctx, const PossibleEquality& equality) {
    return variableName(ctx, equality.first) + platform::text(" == ") + prettyTarget(ctx, equality.second);
}

// Treats the candidates as edges of an undirected graph and returns the variables of each
// connected group. Equalities therefore chain: a == b and b == c put a, b and c in one class. No
// variable appears in two classes.
std::vector<EqualityClass> findEqualityClasses(Logger& logger, const GlobalCtx& ctx,
                                               const std::vector<PossibleEquality>& candidates) {
    // Nodes in ascending target order; edges both ways.
    std::vector<EqualityTarget> nodes;
    nodes.reserve(2 * candidates.size());
    for (const auto& [x, t] : candidates) {
        nodes.emplace_back(std::in_place_index<0>, x);
        nodes.push_back(comparedTarget(t));
    }
    // Sorting and removing duplicates gives each distinct target one position, which is its vertex
    // number. `vertexOf` relies on this order for its binary search and only works for targets
    // that are in the list.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    auto vertexOf = [&](const EqualityTarget& t) {
        return static_cast<platform::Vertex>(std::lower_bound(nodes.begin(), nodes.end(), t) - nodes.begin());
    };
    platform::Graph graph;
    graph.successors.resize(nodes.size());
    for (const auto& [x, t] : candidates) {
        const platform::Vertex a = vertexOf(EqualityTarget(std::in_place_index<0>, x));
        // The target must go through `comparedTarget` here just as it did when the nodes were
        // collected, or the search could land on a different node.
        const platform::Vertex b = vertexOf(comparedTarget(t));
        graph.successors[a].push_back(b);
        graph.successors[b].push_back(a);
    }
    std::vector<EqualityClass> classes;
    // Since every edge was added in both directions, strongly connected components are the same as
    // connected ones.
    for (const platform::Component& c : platform::stronglyConnectedComponents(graph)) {
        if (!c.cyclic) continue;
        EqualityClass cls;
        // Constants link variables but are left out of the class: x == 3 and y == 3 meet at the
        // node for 3 and give {x, y}. A variable tied only to a constant or to itself ends up
        // alone and is dropped by the size test.
        for (platform::Vertex v : c.vertices)
            if (const auto* var = std::get_if<TensorVariable>(&nodes[v])) cls.push_back(*var);
        if (cls.size() >= 2) classes.push_back(std::move(cls));
    }
    logDebugM(logger, level, [&] {
        if (classes.empty()) return platform::text("No suitable equalities found");
        std::vector<platform::Doc> lines;
        for (const EqualityClass& cls : classes) {
            std::vector<platform::Doc> names;
            for (TensorVariable v : cls) names.push_back(variableName(ctx, v));
            lines.push_back(prettyFlatList(names));
        }
        platform::Doc body = platform::empty();
        for (const platform::Doc& l : lines) body += platform::hardline() + l;
        return platform::text("Equal network input variables found:") + platform::nest(2, body);
    });
    return classes;
}

// Each pair is (replaced variable, representative), and the representative is the least member, so
// the choice does not depend on the order within a class. A class {4, 7, 9} gives (7, 4) and (9,
// 4).
std::vector<RepresentativePair> chooseRepresentatives(const std::vector<EqualityClass>& classes) {
    std::vector<RepresentativePair> out;
    for (const EqualityClass& cls : classes) {
        if (cls.empty()) continue;
        const TensorVariable rep = *std::min_element(cls.begin(), cls.end());
        for (TensorVariable v : cls)
            if (v != rep) out.emplace_back(v, rep);
    }
    return out;
}

std::vector<RepresentativePair> findRedundantApplications(Logger& logger, const GlobalCtx& ctx,
                                                          const std::vector<PossibleEquality>& candidates,
                                                          const std::string& network,
                                                          const std::vector<NetworkApplicationInfo>& applications) {
    return logCompilerPass(logger, level, platform::text("checking applications of network '" + network + "'"), [&] {
        logDebug(logger, level,
                 platform::text(std::to_string(applications.size()) + " application found") + platform::hardline());
        std::vector<RepresentativePair> result;
        // With fewer than two applications there is nothing to compare.
        if (applications.size() <= 1) return result;

        std::vector<TensorVariable> inputs;
        for (const auto& app : applications) inputs.push_back(app.inputVariable);
        const std::set<TensorVariable> inputSet(inputs.begin(), inputs.end());

        // Tensor level.
        const std::vector<RepresentativePair> tensorPairs =
            logCompilerPass(logger, level, platform::text("search for tensor input equalities"), [&] {
                std::vector<PossibleEquality> relevant;
                for (const auto& c : candidates) {
                    // A candidate counts here only if its left side is an input and its right side
                    // is an input or a constant. Equalities with other variables, including
                    // element variables, are left out at this level.
                    if (!inputSet.contains(c.first)) continue;
                    const auto* t = std::get_if<TensorVariable>(&c.second);
                    if (t == nullptr || inputSet.contains(*t)) relevant.push_back(c);
                }
                return chooseRepresentatives(findEqualityClasses(logger, ctx, relevant));
            });

        // Element level.
        const std::vector<RepresentativePair> elementPairs =
            logCompilerPass(logger, level, platform::text("search for tensor element input equalities"), [&] {
                std::map<TensorVariable, TensorVariable> representative(tensorPairs.begin(), tensorPairs.end());
                // The map's keys are the variables already replaced, so `remaining` keeps the
                // representatives and the inputs that had no equal.
                std::vector<TensorVariable> remaining;
                for (TensorVariable v : inputSet)
                    if (!representative.contains(v)) remaining.push_back(v);
                std::vector<std::pair<TensorVariable, TensorVariable>> pairs;
                // Starts from the assumption that all remaining inputs are equal and lets each row
                // strike out pairs. Both orders and the pairs (a, a) are included; the latter add
                // only self-loops, which cannot create a class.
                for (TensorVariable a : remaining)
                    for (TensorVariable b : remaining) pairs.emplace_back(a, b);

                // The number of rows: every input has the same element count; the least is taken so
                // that no row reaches past an input's elements.
                std::int64_t rows = -1;
                for (TensorVariable v : inputs) {
                    // An input without child variables is its own single element, so it counts as
                    // one row.
                    const std::int64_t n =
                        lookupChildVariables(ctx, v)
                            ? syntax::detail::checkedShapeProduct(lookupTensorVariableShape(ctx, v), "element rows")
                            : 1;
                    rows = rows < 0 ? n : std::min(rows, n);
                }

                // Which row an element variable belongs to, and the input variable that owns it
                // (already replaced by its representative). Computed per candidate, never for every
                // element of every input.
                auto locate = [&](TensorVariable x) -> std::optional<std::pair<std::int64_t, TensorVariable>> {
                    TensorVariable owner = x;
                    std::int64_t row = 0;
                    if (inputSet.contains(x)) {
                        // A whole tensor that has element variables belongs to no single row;
                        // equalities on it were handled at the tensor level.
                        if (lookupChildVariables(ctx, x)) return std::nullopt;
                    } else {
                        const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, x);
                        if (!info.parentVariable || !inputSet.contains(info.parentVariable->first)) return std::nullopt;
                        owner = info.parentVariable->first;
                        row = syntax::flattenIndices(lookupTensorVariableShape(ctx, owner), info.parentVariable->second);
                    }
                    if (row < 0 || row >= rows) return std::nullopt;
                    // Elements of a replaced input count for its representative. If b was merged
                    // into a, then b[0] == c[0] is recorded as a and c being equal at row 0.
                    auto it = representative.find(owner);
                    return std::pair{row, it == representative.end() ? owner : it->second};
                };
                std::map<std::int64_t, std::vector<PossibleEquality>> byRow;
                for (const auto& [x, t] : candidates) {
                    auto lx = locate(x);
                    if (!lx) continue;
                    if (const auto* tv = std::get_if<TensorVariable>(&t)) {
                        auto lt = locate(*tv);
                        // Only elements at the same position help: x[0] == y[1] does not show that
                        // x and y agree anywhere.
                        if (!lt || lt->first != lx->first) continue;
                        byRow[lx->first].emplace_back(lx->second, EqualityTarget(std::in_place_index<0>, lt->second));
                    } else {
                        // The constant stays as the target, so x[2] == 5 and y[2] == 5 meet at the
                        // same node when row 2 is grouped.
                        byRow[lx->first].emplace_back(lx->second, t);
                    }
                }

                static const std::vector<PossibleEquality> none;
                // Stops as soon as no pair is left. A row without candidates has no classes and so
                // removes every pair at once.
                for (std::int64_t i = 0; i < rows && !pairs.empty(); ++i) {
                    logCompilerSection(logger, level, platform::text("Calculating equalities at index " + std::to_string(i)), [&] {
                        auto it = byRow.find(i);
                        const auto classes = findEqualityClasses(logger, ctx, it == byRow.end() ? none : it->second);
                        std::map<TensorVariable, std::size_t> classOf;
                        for (std::size_t k = 0; k < classes.size(); ++k)
                            for (TensorVariable v : classes[k]) classOf.emplace(v, k);
                        // A pair survives only if both inputs share a class at this row. With
                        // classes {a, b, c} at row 0 and {a, b} at row 1, the pair (a, c) goes at
                        // row 1 and (a, b) stays.
                        std::erase_if(pairs, [&](const auto& p) {
                            auto a = classOf.find(p.first);
                            auto b = classOf.find(p.second);
                            return a == classOf.end() || b == classOf.end() || a->second != b->second;
                        });
                    });
                }
                // The surviving pairs hold at every row. Feeding them back as equalities turns
                // them into classes, so representatives are chosen by the same rule as above.
                std::vector<PossibleEquality> linked;
                for (const auto& [a, b] : pairs) linked.emplace_back(a, EqualityTarget(std::in_place_index<0>, b));
                return chooseRepresentatives(findEqualityClasses(logger, ctx, linked));
            });

        result = tensorPairs;
        result.insert(result.end(), elementPairs.begin(), elementPairs.end());
        return result;
    });
}

}  // namespace quorlan
