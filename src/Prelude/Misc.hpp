#pragma once

// General utilities over lists, optional values, ordered maps and sets, and the small text and
// colour helpers of the console. None of them keeps state; each returns new values and leaves its
// arguments unchanged.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan::platform {
class Json;
class JsonCursor;
}  // namespace quorlan::platform

namespace quorlan {

// ---------------------------------------------------------------------------------------------
// Lookup and selection. Positions count from 0.

// The value of the first pair whose key equals the given key.
template <class K, class V, class Key>
std::optional<V> lookupFirst(const std::vector<std::pair<K, V>>& pairs, const Key& key) {
    for (const auto& [k, v] : pairs) {
        if (k == key) return v;
    }
    return std::nullopt;
}

// The element at the index; absent for a negative index or one past the end.
template <class T>
std::optional<T> safeIndex(const std::vector<T>& items, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= items.size()) return std::nullopt;
    return items[static_cast<std::size_t>(index)];
}

// The number of elements for which the predicate holds.
template <class T, class Pred>
std::int64_t count(Pred&& pred, const std::vector<T>& items) {
    std::int64_t n = 0;
    for (const T& x : items) {
        if (pred(x)) ++n;
    }
    return n;
}

// The elements whose position satisfies the predicate, in order.
template <class T, class Pred>
std::vector<T> filterByIndex(Pred&& pred, const std::vector<T>& items) {
    std::vector<T> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (pred(static_cast<std::int64_t>(i))) out.push_back(items[i]);
    }
    return out;
}

// The first element satisfying the predicate, and the list without that one occurrence.
template <class T, class Pred>
std::optional<std::pair<T, std::vector<T>>> findAndDeleteElem(Pred&& pred,
                                                              const std::vector<T>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (pred(items[i])) {
            std::vector<T> rest(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
            rest.insert(rest.end(), items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end());
            return std::pair<T, std::vector<T>>(items[i], std::move(rest));
        }
    }
    return std::nullopt;
}

// The first element satisfying the predicate, and the list read cyclically from just after it to
// just before it: the elements after it, then the elements before it.
template <class T, class Pred>
std::optional<std::pair<T, std::vector<T>>> findFirstAndCycle(Pred&& pred,
                                                              const std::vector<T>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (pred(items[i])) {
            std::vector<T> rest(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end());
            rest.insert(rest.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
            return std::pair<T, std::vector<T>>(items[i], std::move(rest));
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Construction and splitting.

// f applied n times to x; a count of 0 or less gives x.
template <class T, class F>
T repeatN(F&& f, std::int64_t n, T x) {
    for (std::int64_t i = 0; i < n; ++i) x = f(std::move(x));
    return x;
}

// The list repeated n times end to end; empty when n <= 0.
template <class T>
std::vector<T> duplicate(const std::vector<T>& items, std::int64_t n) {
    std::vector<T> out;
    if (n <= 0) return out;
    out.reserve(items.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out.insert(out.end(), items.begin(), items.end());
    return out;
}

// Applies f (giving pairs) to every element and splits the results into two lists.
template <class T, class F>
auto unzipWith(F&& f, const std::vector<T>& items) {
    using Pair = std::invoke_result_t<F&, const T&>;
    std::pair<std::vector<typename Pair::first_type>, std::vector<typename Pair::second_type>> out;
    for (const T& x : items) {
        auto [a, b] = f(x);
        out.first.push_back(std::move(a));
        out.second.push_back(std::move(b));
    }
    return out;
}

// The present results of f, and the elements for which f gave nothing; both in element order.
// f runs once per element, in list order, so it may have effects.
template <class T, class F>
auto partitionMaybe(F&& f, const std::vector<T>& items) {
    using Result = typename std::invoke_result_t<F&, const T&>::value_type;
    std::pair<std::vector<Result>, std::vector<T>> out;
    for (const T& x : items) {
        auto result = f(x);
        if (result) {
            out.first.push_back(std::move(*result));
        } else {
            out.second.push_back(x);
        }
    }
    return out;
}

template <class T, class F>
auto partitionMaybeM(F&& f, const std::vector<T>& items) {
    return partitionMaybe(std::forward<F>(f), items);
}

// The elements for which the predicate holds, and the others; the predicate runs once per element
// in list order.
template <class T, class Pred>
std::pair<std::vector<T>, std::vector<T>> partitionM(Pred&& pred, const std::vector<T>& items) {
    std::pair<std::vector<T>, std::vector<T>> out;
    for (const T& x : items) (pred(x) ? out.first : out.second).push_back(x);
    return out;
}

// f(x, y) for every x of xs and y of ys, x varying slowest.
template <class X, class Y, class F>
auto cartesianProduct(F&& f, const std::vector<X>& xs, const std::vector<Y>& ys) {
    std::vector<std::invoke_result_t<F&, const X&, const Y&>> out;
    out.reserve(xs.size() * ys.size());
    for (const X& x : xs) {
        for (const Y& y : ys) out.push_back(f(x, y));
    }
    return out;
}

// The list's elements in front of the non-empty list's elements.
template <class T>
std::vector<T> prependList(const std::vector<T>& front, std::vector<T> nonEmpty) {
    nonEmpty.insert(nonEmpty.begin(), front.begin(), front.end());
    return nonEmpty;
}

// A bounded enumeration: specialise with the least and the greatest value.
template <class E>
struct BoundedEnum;

// Every value of a bounded enumeration, least to greatest, in declaration order.
template <class E>
std::vector<E> enumerate() {
    using U = std::underlying_type_t<E>;
    std::vector<E> out;
    for (U i = static_cast<U>(BoundedEnum<E>::minBound); i <= static_cast<U>(BoundedEnum<E>::maxBound);
         ++i) {
        out.push_back(static_cast<E>(i));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Optional values and comparisons.

// a absent: b; b absent: a; both present: f(a, b).
template <class T, class F>
std::optional<T> unionMaybeWith(F&& f, const std::optional<T>& a, const std::optional<T>& b) {
    if (!a) return b;
    if (!b) return a;
    return f(*a, *b);
}

// c1 unless it is equal, in which case c2.
template <class Ordering>
Ordering thenCmp(Ordering c1, Ordering c2) {
    return c1 == 0 ? c2 : c1;
}

// Whether xs comes before or equals ys in the lexicographic extension of leq; a proper prefix
// comes first, and incomparable heads make the answer false.
template <class T, class Leq>
bool listOrd(Leq&& leq, const std::vector<T>& xs, const std::vector<T>& ys) {
    std::size_t i = 0;
    for (;; ++i) {
        if (i == xs.size()) return true;
        if (i == ys.size()) return false;
        bool le = leq(xs[i], ys[i]);
        bool ge = leq(ys[i], xs[i]);
        if (le && !ge) return true;
        if (!(le && ge)) return false;
    }
}

namespace detail {
// The order in which partialSort emits positions; see partialSort.
std::vector<std::size_t> partialSortOrder(
    std::size_t n, const std::function<std::partial_ordering(std::size_t, std::size_t)>& cmp);
}  // namespace detail

// Arranges the elements so that, for every pair the partial comparison relates, the lesser comes
// first: a reverse depth-first finishing order over the "less than" edges. Unrelated elements come
// out in reverse input order. Makes n(n-1)/2 comparisons, earlier element first.
template <class T, class Cmp>
std::vector<T> partialSort(Cmp&& cmp, const std::vector<T>& items) {
    std::vector<std::size_t> order = detail::partialSortOrder(
        items.size(), [&](std::size_t i, std::size_t j) -> std::partial_ordering {
            return cmp(items[i], items[j]);
        });
    std::vector<T> out;
    out.reserve(items.size());
    for (std::size_t i : order) out.push_back(items[i]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Maps and sets.

// The value stored under the key before the call, and the map without the key.
template <class V>
std::pair<std::optional<V>, std::map<std::int64_t, V>> deleteAndGet(std::int64_t key,
                                                                    std::map<std::int64_t, V> map) {
    std::optional<V> old;
    auto it = map.find(key);
    if (it != map.end()) {
        old = std::move(it->second);
        map.erase(it);
    }
    return {std::move(old), std::move(map)};
}

// f applied to the value of every key of the set that is in the map; absent keys stay absent.
template <class K, class V, class F>
std::map<K, V> alterKeys(const std::set<K>& keys, F&& f, std::map<K, V> map) {
    for (const K& key : keys) {
        auto it = map.find(key);
        if (it != map.end()) it->second = f(it->second);
    }
    return map;
}

// How often each distinct element occurs.
template <class T>
std::map<T, std::int64_t> countOccurrences(const std::vector<T>& items) {
    std::map<T, std::int64_t> counts;
    for (const T& x : items) ++counts[x];
    return counts;
}

// The elements that occur at least twice, each with its count, in ascending order.
template <class T>
std::vector<std::pair<T, std::int64_t>> findDuplicates(const std::vector<T>& items) {
    std::vector<std::pair<T, std::int64_t>> out;
    for (auto& [x, n] : countOccurrences(items)) {
        if (n >= 2) out.emplace_back(x, n);
    }
    return out;
}

// Despite its name, a set difference: the distinct elements of xs that do not occur in ys, in
// ascending order. Callers rely on this meaning.
template <class T>
std::vector<T> listIntersection(const std::vector<T>& xs, const std::vector<T>& ys) {
    std::set<T> excluded(ys.begin(), ys.end());
    std::set<T> kept;
    for (const T& x : xs) {
        if (!excluded.count(x)) kept.insert(x);
    }
    return std::vector<T>(kept.begin(), kept.end());
}

// ---------------------------------------------------------------------------------------------
// Traversals.

// Runs step(context, x) for each element in order; the step returns a context modifier and a
// result, and the elements after it are processed under the modified context. The caller's context
// is untouched.
template <class Ctx, class T, class Step>
auto traverseListLocal(const Ctx& context, Step&& step, const std::vector<T>& items) {
    using Out = std::invoke_result_t<Step&, const Ctx&, const T&>;
    std::vector<typename Out::second_type> results;
    results.reserve(items.size());
    Ctx current = context;
    for (const T& x : items) {
        auto [modify, result] = step(static_cast<const Ctx&>(current), x);
        results.push_back(std::move(result));
        current = modify(std::move(current));
    }
    return results;
}

// f run n times in sequence starting from x; a count of 0 or less gives x without running f.
template <class T, class F>
T iterateM(F&& f, T x, std::int64_t n) {
    return repeatN(std::forward<F>(f), n, std::move(x));
}

// Runs the action only when the condition yields true.
template <class Cond, class Action>
void whenM(Cond&& condition, Action&& action) {
    if (condition()) action();
}

// Replaces the state s by f(s) and returns s.
template <class S, class F>
S getModify(S& state, F&& f) {
    S old = state;
    state = f(old);
    return old;
}

// ---------------------------------------------------------------------------------------------
// Text, colours and small values.

// The eight terminal colours, by their index.
enum class Colour { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// The text between the bright-foreground sequence of the colour (ESC [ 90+index m) and the reset
// sequence ESC [ m.
std::string setTextColour(Colour colour, std::string_view text);

// "Supported options: " and the texts joined by ", ".
std::string supportedOptions(const std::vector<std::string>& options);

// The first code point replaced by its full upper-case mapping (ß becomes SS); the rest unchanged.
// A text that does not start with valid UTF-8 comes back unchanged.
std::string capitaliseFirstLetter(std::string_view text);

// True when exactly one of the two is true.
inline bool xor_(bool a, bool b) { return a != b; }

namespace detail {
[[noreturn]] void throwInvalidOneHot(std::int64_t i, std::int64_t n);
}

// n + 1 entries with x at position i and nothing elsewhere; i outside 0..n is an unrecoverable
// failure.
template <class T>
std::vector<std::optional<T>> oneHot(std::int64_t i, std::int64_t n, const T& x) {
    if (i < 0 || i > n) detail::throwInvalidOneHot(i, n);
    std::vector<std::optional<T>> out(static_cast<std::size_t>(n) + 1);
    out[static_cast<std::size_t>(i)] = x;
    return out;
}

// The side of a network.
enum class InputOrOutput { Input, Output };

// "Input" or "Output".
std::string show(InputOrOutput side);
// "input" or "output", the form used inside documents.
platform::Doc pretty(InputOrOutput side);

// The JSON strings "Input" and "Output"; reading accepts exactly those two and fails (JsonError at
// the value's path) on anything else.
platform::Json jsonInputOrOutput(InputOrOutput side);
InputOrOutput asInputOrOutput(const platform::JsonCursor& cursor);

// The syntax that a printer produces.
enum class QuorlanLang { External, Internal };

// "External" or "Internal".
std::string show(QuorlanLang lang);

}  // namespace quorlan
