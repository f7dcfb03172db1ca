#pragma once
// The records that tie a specification's compiled queries back to its properties: the shape of
// each declared property (`MultiProperty`), the named properties of a specification, the cache
// index of a verification folder and the compiled structure of one property, with their JSON forms
// and the small operations the compiler, the runner and the validate mode apply to them.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Json.hpp"
#include "Resource.hpp"
#include "Verify/QueryFormat/Core.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// ---- Variable stores ---------------------------------------------------------------------------------

inline const std::map<std::string, NetworkIOElementVariable>& getQueryVariableMap(const VariableStore& store) {
    return store.queryVariableMapping.get();
}
// The names of the query variables in ascending order of their bytes (code points): x10 before x2.
std::vector<std::string> getQueryVariables(const VariableStore& store);
inline const std::set<UserVariable>& getUserVariables(const VariableStore& store) { return store.userVariables; }
inline const std::vector<std::string>& getQuorlanVariableCtx(const VariableStore& store) {
    return store.quorlanVariableCtx.get();
}

// ---- Properties -----------------------------------------------------------------------------------------

// The payload of the cache index's leaves: no information. Stored as [], and on reading only its
// presence counts.
struct EmptyPayload {
    friend bool operator==(const EmptyPayload&, const EmptyPayload&) = default;
};

template <class P>
struct MultiProperty;

// One property, or one element of a tensor of properties, with what is known about it.
template <class P>
struct SingleProperty {
    PropertyAddress address;
    P payload;

    friend bool operator==(const SingleProperty&, const SingleProperty&) = default;
};

// A tensor of properties: one entry per index of its outermost dimension, in index order. May be
// empty.
template <class P>
struct MultiPropertyEntries {
    std::vector<MultiProperty<P>> entries;

    friend bool operator==(const MultiPropertyEntries&, const MultiPropertyEntries&) = default;
};

// The shape of one declared property; its leaves are the separately verified properties.
template <class P>
struct MultiProperty {
    std::variant<SingleProperty<P>, MultiPropertyEntries<P>> value;

    friend bool operator==(const MultiProperty&, const MultiProperty&) = default;
};

template <class P>
MultiProperty<P> singleProperty(PropertyAddress address, P payload) {
    return MultiProperty<P>{SingleProperty<P>{std::move(address), std::move(payload)}};
}
template <class P>
MultiProperty<P> multiProperty(std::vector<MultiProperty<P>> entries) {
    return MultiProperty<P>{MultiPropertyEntries<P>{std::move(entries)}};
}

// A specification's named properties, in declaration order.
template <class P>
using NamedProperties = std::vector<std::pair<std::string, MultiProperty<P>>>;

template <class P>
struct Specification {
    NamedProperties<P> properties;

    friend bool operator==(const Specification&, const Specification&) = default;
};

// The compiled structure of one property: its truth value when compilation decided it, otherwise a
// boolean combination of query sets.
template <class Q>
using Property = MaybeTrivial<BooleanExpr<QuerySet<Q>>>;

// What a verification folder was compiled from, which properties it holds, and the format of its
// query files. The format is stored as "queryFormat" (its constructor name) after the properties
// when known; an index written before it was recorded has none.
struct SpecificationCacheIndex {
    ResourcesIntegrityInfo resourcesIntegrityInfo;
    NamedProperties<EmptyPayload> properties;
    std::optional<QueryFormatID> queryFormat = std::nullopt;

    friend bool operator==(const SpecificationCacheIndex&, const SpecificationCacheIndex&) = default;
};

// ---- Operations over properties ------------------------------------------------------------------------

// The property rebuilt with `action` applied to each query: atom by atom in the boolean
// structure's order, within an atom query by query. Connectives and `negated` flags are kept; a
// decided property is returned as it is without running the action. An exception thrown by the
// action stops the walk and reaches the caller.
template <class Q, class F>
auto traverseProperty(F&& action, const Property<Q>& property) {
    using R = std::decay_t<std::invoke_result_t<F&, const Q&>>;
    if (property.isTrivial()) return Trivial<BooleanExpr<QuerySet<R>>>(property.trivialValue());
    return NonTrivial(
        mapBooleanExpr([&action](const QuerySet<Q>& set) { return mapQuerySet(action, set); }, property.payload()));
}

// Runs the action on every query, in the order of `traverseProperty`, for its effects only.
template <class Q, class F>
void forQueryInProperty(const Property<Q>& property, F&& action) {
    if (property.isTrivial()) return;
    forEachAtom(
        [&action](const QuerySet<Q>& set) {
            for (const Q& query : set.queries.unDisjunctAll) action(query);
        },
        property.payload());
}

template <class P>
std::vector<std::string> specificationPropertyNames(const Specification<P>& specification) {
    std::vector<std::string> names;
    names.reserve(specification.properties.size());
    for (const auto& [name, property] : specification.properties) names.push_back(name);
    return names;
}

// The addresses stored in the leaves, depth first, left to right. Walks with its own stack, so a
// deep tensor of properties costs no call depth.
template <class P>
std::vector<PropertyAddress> multiPropertyAddresses(const MultiProperty<P>& property) {
    std::vector<PropertyAddress> out;
    std::vector<const MultiProperty<P>*> pending{&property};
    while (!pending.empty()) {
        const MultiProperty<P>* next = pending.back();
        pending.pop_back();
        if (const auto* leaf = std::get_if<SingleProperty<P>>(&next->value)) {
            out.push_back(leaf->address);
            continue;
        }
        const auto& entries = std::get<MultiPropertyEntries<P>>(next->value).entries;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.push_back(&*it);
    }
    return out;
}

// ---- JSON -----------------------------------------------------------------------------------------------
// Objects are keyed by field names; every key is required on reading and other keys are ignored.
// Every decoding failure throws platform::JsonError.

platform::Json toJson(const EmptyPayload& payload);
// The element must be present (the caller has it); its value is not looked at.
EmptyPayload decodeEmptyPayload(const platform::JsonCursor& cursor);

namespace detail {
// Checks the object and its tag; true for "SingleProperty", false for "MultiProperty".
bool decodeMultiPropertyTag(const platform::JsonCursor& cursor);
// "contents" of a SingleProperty: exactly two elements.
std::pair<platform::JsonCursor, platform::JsonCursor> singlePropertyContents(const platform::JsonCursor& cursor);
// "contents" of a MultiProperty: an array.
std::vector<platform::JsonCursor> multiPropertyContents(const platform::JsonCursor& cursor);
// An element of a named-property list: a two-element array whose first element is a string.
std::pair<std::string, platform::JsonCursor> namedPropertyElement(const platform::JsonCursor& cursor);
}  // namespace detail

// {"tag": "SingleProperty", "contents": [address, payload]} or
// {"tag": "MultiProperty", "contents": [entries...]}.
template <class P, class W>
platform::Json multiPropertyToJson(W&& writePayload, const MultiProperty<P>& property) {
    using platform::Json;
    auto tagged = [](const char* tag, std::vector<Json> contents) {
        return Json::object({{"tag", Json::string(tag)}, {"contents", Json::array(std::move(contents))}});
    };
    if (const auto* leaf = std::get_if<SingleProperty<P>>(&property.value)) {
        return tagged("SingleProperty", {toJson(leaf->address), writePayload(leaf->payload)});
    }
    std::vector<Json> entries;
    for (const MultiProperty<P>& entry : std::get<MultiPropertyEntries<P>>(property.value).entries) {
        entries.push_back(multiPropertyToJson<P>(writePayload, entry));
    }
    return tagged("MultiProperty", std::move(entries));
}

// Nesting is bounded by the JSON reader's depth limit.
template <class P, class R>
MultiProperty<P> multiPropertyFromJson(R&& readPayload, const platform::JsonCursor& cursor) {
    if (detail::decodeMultiPropertyTag(cursor)) {
        auto [address, payload] = detail::singlePropertyContents(cursor);
        PropertyAddress decoded = decodePropertyAddress(address);
        return singleProperty<P>(std::move(decoded), readPayload(payload));
    }
    std::vector<MultiProperty<P>> entries;
    for (const platform::JsonCursor& entry : detail::multiPropertyContents(cursor)) {
        entries.push_back(multiPropertyFromJson<P>(readPayload, entry));
    }
    return multiProperty<P>(std::move(entries));
}

// An array of [name, property] pairs.
template <class P, class W>
platform::Json namedPropertiesToJson(W&& writePayload, const NamedProperties<P>& properties) {
    using platform::Json;
    std::vector<Json> items;
    items.reserve(properties.size());
    for (const auto& [name, property] : properties) {
        items.push_back(Json::array({Json::string(name), multiPropertyToJson<P>(writePayload, property)}));
    }
    return Json::array(std::move(items));
}

template <class P, class R>
NamedProperties<P> namedPropertiesFromJson(R&& readPayload, const platform::JsonCursor& cursor) {
    NamedProperties<P> out;
    for (const platform::JsonCursor& element : cursor.elements()) {
        auto [name, property] = detail::namedPropertyElement(element);
        out.emplace_back(std::move(name), multiPropertyFromJson<P>(readPayload, property));
    }
    return out;
}

template <class P, class W>
platform::Json specificationToJson(W&& writePayload, const Specification<P>& specification) {
    return namedPropertiesToJson<P>(writePayload, specification.properties);
}
template <class P, class R>
Specification<P> specificationFromJson(R&& readPayload, const platform::JsonCursor& cursor) {
    return Specification<P>{namedPropertiesFromJson<P>(readPayload, cursor)};
}

// {"resourcesIntegrityInfo": ..., "properties": [...], "queryFormat": "..."}, the format when known.
// A "queryFormat" that names no format fails the decoding.
platform::Json toJson(const SpecificationCacheIndex& index);
SpecificationCacheIndex decodeSpecificationCacheIndex(const platform::JsonCursor& cursor);

}  // namespace quorlan
