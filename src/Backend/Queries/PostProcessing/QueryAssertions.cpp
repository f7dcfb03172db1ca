/*
 * Turns relations over network variables into the named, ordered assertions of a query, and warns
 * about network inputs left without bounds. A relation is first built into an assertion, variable
 * terms on the left and the negated constant on the right. AssertionFinisher then normalises it,
 * and after sorting replaces its variables by names; its constructor works out the positions and
 * names that its const methods read. The bounds check takes built assertions as they are: it
 * starts with every input unconstrained, combines in what each single-variable assertion
 * contributes, and reports the outcome as warnings.
 */
#include "Backend/Queries/PostProcessing/QueryAssertions.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "Backend/Queries/PostProcessing/ConstraintStatus.hpp"
#include "Compile/Error.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace {

// Needs nothing but `<` from the type, so the same helper orders sizes, booleans, variables,
// relations and rationals.
template <class T>
std::weak_ordering weak(const T& a, const T& b) {
    if (a < b) return std::weak_ordering::less;
    if (b < a) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// The relation that holds once both sides are multiplied by -1: -x <= 3 becomes x >= -3.
// Strictness is kept and equality stays as it is.
QueryRelation negateRelation(QueryRelation r) {
    switch (r) {
        case QueryRelation::LeRel: return QueryRelation::GeRel;
        case QueryRelation::LtRel: return QueryRelation::GtRel;
        case QueryRelation::GeRel: return QueryRelation::LeRel;
        case QueryRelation::GtRel: return QueryRelation::LtRel;
        case QueryRelation::EqRel: break;
    }
    return QueryRelation::EqRel;
}

platform::Doc variableNameDoc(const GlobalCtx& ctx, NetworkIOElementVariable v) {
    return platform::text(lookupTensorVariableInfo(ctx, toTensorVar(v)).variableName);
}

}  // namespace

namespace {

// All keys of the order but the right-hand side, which comes last.
std::weak_ordering compareTermsAndRel(const std::vector<BuiltQueryAssertion::Term>& a, QueryRelation relA,
                                      const std::vector<BuiltQueryAssertion::Term>& b, QueryRelation relB) {
    // False sorts before true, so assertions of several terms come ahead of those with a single
    // term.
    if (auto c = weak(a.size() == 1, b.size() == 1); c != 0) return c;
    // Reading the front needs at least one term on each side; `buildFrom` rejects a relation that
    // has none.
    if (auto c = weak(a.front().second, b.front().second); c != 0) return c;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 1; i < n; ++i)
        if (auto c = weak(a[i].second, b[i].second); c != 0) return c;
    // Reached when one list of variables begins the other: the shorter goes first. Coefficients
    // are never compared, so 2x <= 3 and 5x <= 3 are equivalent here without being equal.
    if (auto c = weak(a.size(), b.size()); c != 0) return c;
    return weak(relA, relB);
}

// The right-hand side decides only between assertions with the same variables in the same order
// and the same relation, so such assertions end up next to each other, sorted by bound.
std::weak_ordering compareParts(const std::vector<BuiltQueryAssertion::Term>& a, QueryRelation relA, const mpq_class& rhsA,
                                const std::vector<BuiltQueryAssertion::Term>& b, QueryRelation relB, const mpq_class& rhsB) {
    if (auto c = compareTermsAndRel(a, relA, b, relB); c != 0) return c;
    return weak(rhsA, rhsB);
}

}  // namespace

// Compares the terms in the order they are stored. Two assertions that differ just in the order of
// their terms count as different unless both were normalised first.
std::weak_ordering compareQueryAssertions(const BuiltQueryAssertion& x, const BuiltQueryAssertion& y) {
    return compareParts(x.lhs(), x.rel(), x.rhs(), y.lhs(), y.rel(), y.rhs());
}

namespace {

// The variables as they are.
struct SameVariable {
    // Keeps the level and changes only the type, so element and tensor variables go through the
    // same `buildFrom`.
    template <class V>
    NetworkIOElementVariable operator()(V v) const {
        return NetworkIOElementVariable(toLv(v));
    }
};

// Moves the constant across the relation: 2x - 6 <= 0 has coefficient 2 and constant -6, and gives
// 2x <= 6. Terms keep the order of the coefficients; sorting them is left to `normalise`.
template <class V, class Rename = SameVariable>
BuiltQueryAssertion buildFrom(Relation relation, const LinearExpr<V, RationalTensor>& e, Rename rename = {}) {
    const auto& coefficients = e.coefficients;
    // A relation without variables is true or false by its constant alone and has to be decided
    // before this point; the comparisons here read the first term unconditionally.
    if (coefficients.empty()) compilerDeveloperError(platform::text("Found trivial assertion"));
    std::vector<BuiltQueryAssertion::Term> lhs;
    lhs.reserve(coefficients.size());
    for (const auto& [v, c] : coefficients) lhs.emplace_back(c, rename(v));
    // The constant is negated where it stands, straight into the assertion's argument (a copied or
    // moved rational costs a fresh one); anything but a scalar constant goes to
    // `extractRationalConstant` for its error.
    const RationalTensor& constant = e.constantValue;
    if (constant.isConstant() && constant.shape().empty())
        return BuiltQueryAssertion(std::move(lhs), relationToQueryRelation(relation), -constant.constantValue());
    return BuiltQueryAssertion(std::move(lhs), relationToQueryRelation(relation), -extractRationalConstant(constant));
}

}  // namespace

BuiltQueryAssertion buildQueryAssertion(const ElementAssertion& relation) {
    return buildFrom(relation.relation, relation.linearExpr);
}

BuiltQueryAssertion buildScalarQueryAssertion(const Assertion<TensorVariable>& relation) {
    return buildFrom(relation.relation, relation.linearExpr);
}

// Builds the assertion as if it had been stated about `to`, leaving coefficient, relation and
// constant alone. The renaming ignores which variable it is given, so with two terms both would
// turn into `to`; hence the check for exactly one.
BuiltQueryAssertion buildRenamedScalarQueryAssertion(const Assertion<TensorVariable>& relation, TensorVariable to) {
    if (relation.linearExpr.coefficients.size() != 1)
        compilerDeveloperError(platform::text("Renaming an assertion of several terms"));
    return buildFrom(relation.relation, relation.linearExpr,
                     [to](TensorVariable) { return NetworkIOElementVariable(toLv(to)); });
}

// Keeps a pointer to the context, which must outlive the finisher, but copies the names, so the
// store is not needed afterwards.
AssertionFinisher::AssertionFinisher(const GlobalCtx& ctx, const IndexingState& state, const VariableStore& store)
    : ctx_(&ctx) {
    // Positions and names are computed once for the whole query.
    for (const auto& p : state.networkInputVariables) inputs_.push_back(p.second);
    for (const auto& p : state.networkOutputVariables) outputs_.push_back(p.second);
    // Sorted order serves twice: the binary searches in `positionOf` depend on it, and an index in
    // it is the position that breaks ties between terms.
    std::sort(inputs_.begin(), inputs_.end());
    std::sort(outputs_.begin(), outputs_.end());
    // A variable named twice keeps the name that comes last in the mapping's order. The names are
    // sorted by their variables as pointers, then copied once in that order.
    std::vector<std::pair<NetworkIOElementVariable, const std::string*>> byVariable;
    byVariable.reserve(store.queryVariableMapping.size());
    for (const auto& [name, v] : store.queryVariableMapping) byVariable.emplace_back(v, &name);
    // Stability matters: entries for one variable stay in the mapping's order, so the last of a
    // run is the name to keep.
    std::stable_sort(byVariable.begin(), byVariable.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    names_.reserve(byVariable.size());
    for (std::size_t i = 0; i < byVariable.size(); ++i) {
        // Skips an entry while the next one has the same variable. With (v, a) followed by (v, b),
        // a is passed over and b is kept, which leaves each variable once in `names_`.
        if (i + 1 < byVariable.size() && byVariable[i + 1].first == byVariable[i].first) continue;
        names_.emplace_back(byVariable[i].first, *byVariable[i].second);
    }

    // The bounds start crossed, so with no variables at all `lowest > highest` still holds below
    // and no table is made.
    std::int64_t lowest = INT64_MAX, highest = INT64_MIN;
    auto see = [&](NetworkIOElementVariable v) {
        lowest = std::min(lowest, toLv(v).unLv);
        highest = std::max(highest, toLv(v).unLv);
    };
    for (const auto* side : {&inputs_, &outputs_})
        for (NetworkIOElementVariable v : *side) see(v);
    for (const auto& [v, name] : names_) see(v);
    const std::size_t listed = inputs_.size() + outputs_.size() + names_.size();
    // The slots store indices in 32 bits, with `none` marking an absent entry, so the indices have
    // to stay below it.
    if (lowest > highest || listed >= none) return;
    // Subtracted as unsigned because the signed difference of two distant levels could overflow.
    // Levels 10 to 14 give a span of 5.
    const auto span = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest) + 1;
    // The table is built only where levels are dense enough: 10 listed entries allow up to 104
    // slots. Beyond that `byLevel_` stays empty and lookups use the binary searches.
    if (span > 4 * static_cast<std::uint64_t>(listed) + 64) return;
    lowest_ = lowest;
    byLevel_.assign(span, Slot{});
    // The first place of a variable listed twice, as the searches find it.
    for (std::size_t i = inputs_.size(); i-- > 0;)
        byLevel_[static_cast<std::size_t>(toLv(inputs_[i]).unLv - lowest_)].position = static_cast<std::uint32_t>(i);
    // Walks backwards like the loop above, so that the lowest index is written last. A slot
    // already holding an input's position is left alone, since the search in `positionOf` also
    // tries inputs before outputs.
    for (std::size_t i = outputs_.size(); i-- > 0;) {
        Slot& slot = byLevel_[static_cast<std::size_t>(toLv(outputs_[i]).unLv - lowest_)];
        if (slot.position == none || slot.position >= inputs_.size())
            slot.position = static_cast<std::uint32_t>(inputs_.size() + i);
    }
    for (std::size_t i = 0; i < names_.size(); ++i)
        byLevel_[static_cast<std::size_t>(toLv(names_[i].first).unLv - lowest_)].name = static_cast<std::uint32_t>(i);
}

// Null when there is no table or the level lies outside it. A slot that is found may still hold
// `none` for position or name, as levels between listed variables have slots too, so callers test
// the field they read.
const AssertionFinisher::Slot* AssertionFinisher::slotOf(NetworkIOElementVariable v) const {
    const std::int64_t level = toLv(v).unLv;
    if (byLevel_.empty() || level < lowest_ || level - lowest_ >= static_cast<std::int64_t>(byLevel_.size())) return nullptr;
    return &byLevel_[static_cast<std::size_t>(level - lowest_)];
}

// Inputs are numbered first and outputs follow: with 3 inputs, the second output has position 4. A
// variable that is neither ends in an error, which other methods rely on as a check.
std::size_t AssertionFinisher::positionOf(NetworkIOElementVariable v) const {
    if (const Slot* slot = slotOf(v); slot != nullptr && slot->position != none) return slot->position;
    auto in = std::lower_bound(inputs_.begin(), inputs_.end(), v);
    if (in != inputs_.end() && *in == v) return static_cast<std::size_t>(in - inputs_.begin());
    auto out = std::lower_bound(outputs_.begin(), outputs_.end(), v);
    if (out != outputs_.end() && *out == v) return inputs_.size() + static_cast<std::size_t>(out - outputs_.begin());
    // Names are gathered only on the way to the error, so a successful lookup does not pay for
    // them.
    std::vector<platform::Doc> known;
    for (const auto* side : {&inputs_, &outputs_})
        for (NetworkIOElementVariable w : *side) known.push_back(variableNameDoc(*ctx_, w));
    developerError(platform::text("Missing network variable ") + variableNameDoc(*ctx_, v) + platform::text(" in:") +
                   platform::nest(2, platform::hardline() + prettyFlatList(known)));
}

// Puts an assertion in the form that sorting expects: largest coefficient by absolute value first,
// ties by position, and no assertion with all coefficients negative. For example, -2x - 5y <= 3
// becomes 5y + 2x >= -3. Mixed signs are left as they are.
AssertionFinisher::Parts AssertionFinisher::normalise(const BuiltQueryAssertion& a) const {
    const bool allNegative = std::all_of(a.lhs().begin(), a.lhs().end(), [](const auto& t) { return sgn(t.first) < 0; });
    std::vector<BuiltQueryAssertion::Term> terms;
    if (a.lhs().size() == 1) {
        // Most assertions bound one variable: nothing to order.
        positionOf(a.lhs().front().second);
        terms = a.lhs();
    } else {
        std::vector<std::pair<std::pair<mpq_class, std::size_t>, BuiltQueryAssertion::Term>> keyed;
        keyed.reserve(a.lhs().size());
        // The absolute value is negated so that an ascending sort puts the largest first:
        // coefficients 2 and -5 get the keys -2 and -5, and -5 leads.
        for (const auto& term : a.lhs()) keyed.push_back({{-abs(term.first), positionOf(term.second)}, term});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        terms.reserve(keyed.size());
        for (auto& k : keyed) terms.push_back(std::move(k.second));
    }
    // Terms, relation and right-hand side must flip together; changing one without the others
    // would alter what the assertion says.
    if (allNegative)
        for (auto& term : terms) term.first = -term.first;
    // Negating a rational yields a GMP expression object, so it is converted explicitly to give
    // both arms of the conditional a common type.
    return Parts{std::move(terms), allNegative ? negateRelation(a.rel()) : a.rel(), allNegative ? mpq_class(-a.rhs()) : a.rhs()};
}

// True when `normalise` would return the assertion unchanged, namely for one term with a positive
// coefficient. False does not promise a change: several terms already in order, or a zero
// coefficient, also give false.
bool AssertionFinisher::normalisedAsBuilt(const BuiltQueryAssertion& a) const {
    if (a.lhs().size() != 1 || sgn(a.lhs().front().first) <= 0) return false;
    positionOf(a.lhs().front().second);
    return true;
}

// True when normalising amounts to negating everything: -3x <= 6 turns into 3x >= -6. The
// assertion itself is not altered, so whoever uses it must flip coefficient, relation and
// right-hand side. A zero coefficient gives false here as well.
bool AssertionFinisher::normalisedAsNegated(const BuiltQueryAssertion& a) const {
    if (a.lhs().size() != 1 || sgn(a.lhs().front().first) >= 0) return false;
    positionOf(a.lhs().front().second);
    return true;
}

// Compares parts that need not be assembled into a `Parts`, leaving out the right-hand side.
// Equivalence therefore means that two assertions can differ only in coefficients and bound.
std::weak_ordering AssertionFinisher::compareTermsAndRelation(const std::vector<BuiltQueryAssertion::Term>& lTerms,
                                                              QueryRelation lRel,
                                                              const std::vector<BuiltQueryAssertion::Term>& rTerms,
                                                              QueryRelation rRel) {
    return compareTermsAndRel(lTerms, lRel, rTerms, rRel);
}

// A strict order, as sorting requires. Parts that differ only in coefficients are before each
// other in neither direction, and a stable sort keeps them as they came.
bool AssertionFinisher::before(const Parts& l, const Parts& r) {
    return compareParts(l.terms, l.rel, l.rhs, r.terms, r.rel, r.rhs) < 0;
}


// The returned reference points into `names_` and is valid as long as the finisher is. The search
// can stop at the first match because each variable is listed once.
const std::string& AssertionFinisher::nameOf(NetworkIOElementVariable v) const {
    if (const Slot* slot = slotOf(v); slot != nullptr && slot->name != none) return names_[slot->name].second;
    auto it = std::lower_bound(names_.begin(), names_.end(), v, [](const auto& e, NetworkIOElementVariable w) { return e.first < w; });
    if (it != names_.end() && it->first == v) return it->second;
    std::vector<platform::Doc> named;
    for (const auto& [w, name] : names_) named.push_back(variableNameDoc(*ctx_, w));
    developerError(platform::text("Malformed network variable substitution. Missing ") + variableNameDoc(*ctx_, v) +
                   platform::text(" in ") + prettyFlatList(named));
}

// Uses up the parts by moving their rationals out; the overload below copies them for callers that
// still need theirs.
QueryAssertion<std::string> AssertionFinisher::name(Parts&& a) const {
    std::vector<std::pair<mpq_class, std::string>> terms;
    terms.reserve(a.terms.size());
    for (auto& [c, v] : a.terms) terms.emplace_back(std::move(c), nameOf(v));
    return QueryAssertion<std::string>(std::move(terms), a.rel, std::move(a.rhs));
}

QueryAssertion<std::string> AssertionFinisher::name(const Parts& a) const {
    std::vector<std::pair<mpq_class, std::string>> terms;
    terms.reserve(a.terms.size());
    for (const auto& [c, v] : a.terms) terms.emplace_back(c, nameOf(v));
    return QueryAssertion<std::string>(std::move(terms), a.rel, a.rhs);
}

// The order of the steps matters: normalising decides which variable leads, which sorting
// compares, and naming comes last because the order goes by variable and not by the text of its
// name.
NonEmpty<QueryAssertion<std::string>> finishQueryAssertions(const GlobalCtx& ctx,
                                                            const std::vector<BuiltQueryAssertion>& built,
                                                            const IndexingState& state, const VariableStore& store) {
    const AssertionFinisher finisher(ctx, state, store);
    // Normalised parts, then the finished assertions built from them by moving.
    std::vector<AssertionFinisher::Parts> normalised;
    normalised.reserve(built.size());
    for (const BuiltQueryAssertion& a : built) normalised.push_back(finisher.normalise(a));
    // Ordered by reference: moving the assertions themselves while sorting costs more.
    std::vector<AssertionFinisher::Parts*> ordered;
    ordered.reserve(normalised.size());
    // Pointers are taken once the vector is full, as a later growth would leave them dangling.
    for (AssertionFinisher::Parts& a : normalised) ordered.push_back(&a);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AssertionFinisher::Parts* l, const AssertionFinisher::Parts* r) {
                         return AssertionFinisher::before(*l, *r);
                     });

    std::vector<QueryAssertion<std::string>> out;
    out.reserve(normalised.size());
    // Each element is pointed to exactly once, so none is read again after its contents have been
    // moved out.
    for (AssertionFinisher::Parts* a : ordered) out.push_back(finisher.name(std::move(*a)));
    return NonEmpty<QueryAssertion<std::string>>::fromVector(std::move(out));
}

void checkNetworkVariableBounds(Logger& logger, const GlobalCtx& ctx, const MetaNetworkApplications& meta,
                                const std::vector<BuiltQueryAssertion>& built, const QueryAddress& address,
                                QueryFormatID format) {
    std::vector<const BuiltQueryAssertion*> pointers;
    pointers.reserve(built.size());
    for (const BuiltQueryAssertion& a : built) pointers.push_back(&a);
    checkNetworkVariableBounds(logger, ctx, meta, pointers, address, format);
}

// One entry per input element over all network applications, sorted by variable, which
// `networkInputStatusSlot` needs for its search.
std::vector<NetworkInputStatus> initialNetworkInputStatuses(const GlobalCtx& ctx, const MetaNetworkApplications& meta) {
    // A sorted vector: a map of every input element built for each query costs more than the checks.
    std::vector<NetworkInputStatus> statuses;
    for (const auto& [network, app] : toListOfApplications(meta))
        for (TensorVariable x : tensorVariableElements(lookupNetworkElementVariables(ctx, app.inputVariable)))
            statuses.emplace_back(NetworkIOElementVariable(toLv(x)),
                                  VariableConstraintStatus::underConstrained(UnderConstrainedVariableStatus::Unconstrained));
    std::stable_sort(statuses.begin(), statuses.end(),
                     [](const NetworkInputStatus& l, const NetworkInputStatus& r) { return l.first < r.first; });
    // Which of several equal entries survives makes no difference, because all of them still have
    // the same starting status.
    statuses.erase(std::unique(statuses.begin(), statuses.end(),
                               [](const NetworkInputStatus& l, const NetworkInputStatus& r) { return l.first == r.first; }),
                   statuses.end());
    return statuses;
}

// The index of the input an assertion bounds, or -1 when it has several terms or its variable is
// not a network input, such as an output.
std::ptrdiff_t networkInputStatusSlot(const std::vector<NetworkInputStatus>& statuses, const BuiltQueryAssertion& a) {
    if (a.lhs().size() != 1) return -1;
    const NetworkIOElementVariable v = a.lhs().front().second;
    // Input elements take consecutive levels, so a variable's slot is usually its distance from the
    // first one (the first of equal entries, as the search finds it).
    if (!statuses.empty()) {
        // If the first input has level 10, a variable at level 13 is looked for in slot 3. The
        // guess counts only if that slot really holds the variable; with gaps between levels the
        // search below takes over.
        const std::int64_t i = toLv(v).unLv - toLv(statuses.front().first).unLv;
        if (i >= 0 && i < static_cast<std::int64_t>(statuses.size())) {
            const auto slot = static_cast<std::size_t>(i);
            if (statuses[slot].first == v && (slot == 0 || statuses[slot - 1].first != v))
                return static_cast<std::ptrdiff_t>(i);
        }
    }
    auto it = std::lower_bound(statuses.begin(), statuses.end(), v,
                               [](const NetworkInputStatus& e, NetworkIOElementVariable w) { return e.first < w; });
    if (it == statuses.end() || it->first != v) return -1;
    return it - statuses.begin();
}

void reportNetworkInputStatuses(Logger& logger, const GlobalCtx& ctx, const std::vector<NetworkInputStatus>& statuses,
                                const QueryAddress& address, QueryFormatID format) {
    // This is true of an empty list too.
    const bool constant = std::all_of(statuses.begin(), statuses.end(), [](const NetworkInputStatus& e) {
        return e.second.kind == VariableConstraintStatus::Kind::Constant;
    });
    if (format == QueryFormatID::MarabouQueries && constant) logger.logWarning(AllConstantNetworkInputVars{format, address});
    std::vector<std::pair<NetworkIOElementVariable, UnderConstrainedVariableStatus>> missing;
    for (const auto& [v, st] : statuses)
        if (st.kind == VariableConstraintStatus::Kind::UnderConstrained) missing.emplace_back(v, st.under);
    if (!missing.empty()) {
        // Only the variables the warning prints are named and kept.
        UnderConstrainedVariables named;
        std::int64_t omitted = 0;
        auto name = [&](const auto& entry) {
            named.emplace_back(lookupTensorVariableInfo(ctx, toTensorVar(entry.first)).variableName, entry.second);
        };
        // Up to the limit all are named. Beyond it, the first ones and the very last are: with a
        // limit of 3 and 10 missing, the first two and the tenth are named and 7 are counted as
        // omitted. The list is in variable order, so the last name shows how far it reaches.
        if (missing.size() <= unboundedInputsShown) {
            for (const auto& entry : missing) name(entry);
        } else {
            for (std::size_t i = 0; i + 1 < unboundedInputsShown; ++i) name(missing[i]);
            name(missing.back());
            omitted = static_cast<std::int64_t>(missing.size() - unboundedInputsShown);
        }
        logger.logWarning(UnboundedNetworkInputVariables{format, address, std::move(named), omitted});
    }
}

void checkNetworkVariableBounds(Logger& logger, const GlobalCtx& ctx, const MetaNetworkApplications& meta,
                                const std::vector<const BuiltQueryAssertion*>& built, const QueryAddress& address,
                                QueryFormatID format) {
    logCompilerPass(logger, LoggingLevel::MaxDetail, platform::text("network variable bounds checks"), [&] {
        std::vector<NetworkInputStatus> statuses = initialNetworkInputStatuses(ctx, meta);
        for (const BuiltQueryAssertion* a : built) {
            // Assertions without a slot say nothing about a single input by themselves and leave
            // all statuses untouched.
            const std::ptrdiff_t slot = networkInputStatusSlot(statuses, *a);
            if (slot < 0) continue;
            auto& status = statuses[static_cast<std::size_t>(slot)].second;
            // The coefficient goes along with the relation because its sign turns the bound
            // around: -x <= 3 bounds x from below. The result replaces the old status, so several
            // assertions on one input add up.
            status = combineStatuses(assertionContribution(a->lhs().front().first, a->rel()), status);
        }
        reportNetworkInputStatuses(logger, ctx, statuses, address, format);
    });
}

}  // namespace quorlan
