#include "Compile/ObjectFileBuiltin.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Exceptions.hpp"
#include "Platform/Utf8.hpp"
#include "Syntax/Encode.hpp"

namespace quorlan {

using namespace syntax;

namespace {

// Every value of each payload enumeration of the builtins.
template <class E>
std::vector<E> allValues();
template <>
std::vector<ComparisonOp> allValues() {
    using C = ComparisonOp;
    return {C::Le, C::Lt, C::Ge, C::Gt, C::Eq, C::Ne};
}
template <>
std::vector<Quantifier> allValues() {
    return {Quantifier::Forall, Quantifier::Exists};
}
template <>
std::vector<AddDomain> allValues() {
    return {AddDomain::AddNat, AddDomain::AddRatTensor};
}
template <>
std::vector<MulDomain> allValues() {
    return {MulDomain::MulNat, MulDomain::MulRatTensor};
}
template <>
std::vector<NegDomain> allValues() {
    return {NegDomain::NegRatTensor};
}
template <>
std::vector<SubDomain> allValues() {
    return {SubDomain::SubRatTensor};
}
template <>
std::vector<DivDomain> allValues() {
    return {DivDomain::DivRatTensor};
}
template <>
std::vector<MinDomain> allValues() {
    return {MinDomain::MinRatTensor};
}
template <>
std::vector<MaxDomain> allValues() {
    return {MaxDomain::MaxRatTensor};
}
template <>
std::vector<FromNatDomain> allValues() {
    using D = FromNatDomain;
    return {D::FromNatToNat, D::FromNatToIndex, D::FromNatToRat};
}
template <>
std::vector<FromRatDomain> allValues() {
    return {FromRatDomain::FromRatToRat};
}
template <>
std::vector<ParameterSort> allValues() {
    return {ParameterSort::Inferable, ParameterSort::NonInferable};
}

template <class M>
constexpr bool isLiteral = std::is_same_v<M, IndexLiteral> || std::is_same_v<M, NatLiteral> ||
                           std::is_same_v<M, BoolTensorLiteral> || std::is_same_v<M, NatTensorLiteral> ||
                           std::is_same_v<M, RatTensorLiteral>;

// Every value of a member type: one per value of its payload enumeration, if it has one.
template <class M>
std::vector<M> allMembers() {
    std::vector<M> members;
    auto each = [&](auto field) {
        for (auto value : allValues<std::remove_cvref_t<decltype(M{}.*field)>>()) {
            M m{};
            m.*field = value;
            members.push_back(m);
        }
    };
    if constexpr (requires { &M::op; }) {
        each(&M::op);
    } else if constexpr (requires { &M::quantifier; }) {
        each(&M::quantifier);
    } else if constexpr (requires { &M::domain; }) {
        each(&M::domain);
    } else if constexpr (requires { &M::sort; }) {
        each(&M::sort);
    } else {
        members.push_back(M{});
    }
    return members;
}

template <class Group, std::size_t... I>
void addGroup(std::vector<Builtin>& out, std::index_sequence<I...>) {
    auto addMember = [&]<class M>(std::type_identity<M>) {
        if constexpr (!isLiteral<M>) {
            for (const M& m : allMembers<M>()) out.push_back(Builtin(Group(m)));
        }
    };
    (addMember(std::type_identity<std::variant_alternative_t<I, Group>>{}), ...);
}

template <class Group>
void addGroup(std::vector<Builtin>& out) {
    if constexpr (requires { std::variant_size<Group>::value; }) {
        addGroup<Group>(out, std::make_index_sequence<std::variant_size_v<Group>>{});
    } else {
        out.push_back(Builtin(Group{}));
    }
}

template <std::size_t... I>
std::vector<Builtin> enumerateBuiltins(std::index_sequence<I...>) {
    std::vector<Builtin> out;
    (addGroup<std::variant_alternative_t<I, Builtin>>(out), ...);
    return out;
}

const std::string indexLiteralName = "BuiltinConstructor IndexLiteral";
const std::string natLiteralName = "BuiltinConstructor NatLiteral";
const std::string boolTensorLiteralName = "BuiltinConstructor BoolTensorLiteral";
const std::string natTensorLiteralName = "BuiltinConstructor NatTensorLiteral";
const std::string ratTensorLiteralName = "BuiltinConstructor RatTensorLiteral";

// Looks names up as views of the decoder's input, so that reading a builtin allocates nothing.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using BuiltinTable = std::unordered_map<std::string, Builtin, NameHash, std::equal_to<>>;

const BuiltinTable& builtinsByName() {
    static const BuiltinTable table = [] {
        BuiltinTable byName;
        for (const Builtin& b : builtinsStoredByName()) {
            if (!byName.emplace(showBuiltin(b), b).second) {
                platform::developerError(platform::text("two builtins share the stored name " + showBuiltin(b)));
            }
        }
        return byName;
    }();
    return table;
}

// The position of a builtin inside its group, or 0 for a group that is a single type.
std::size_t positionInGroup(const Builtin& b) {
    return std::visit(
        [](const auto& group) -> std::size_t {
            if constexpr (requires { group.index(); }) {
                return group.index();
            } else {
                return 0;
            }
        },
        b);
}

struct NamedBuiltin {
    Builtin builtin;
    std::string name;
};

// The stored builtins with their names, filed by group and position in the group, so that
// writing a builtin compares it with the few that share its constructors (the payload values of
// one enumeration at most) instead of printing its name for every node of a program.
const std::vector<std::vector<std::vector<NamedBuiltin>>>& namesBySlot() {
    static const auto table = [] {
        std::vector<std::vector<std::vector<NamedBuiltin>>> slots(std::variant_size_v<Builtin>);
        for (const auto& [name, b] : builtinsByName()) {
            auto& group = slots[b.index()];
            std::size_t position = positionInGroup(b);
            if (group.size() <= position) group.resize(position + 1);
            group[position].push_back(NamedBuiltin{b, name});
        }
        return slots;
    }();
    return table;
}

// The stored name of a builtin that is not a literal, or null when it has none.
const std::string* storedNameOf(const Builtin& b) {
    const auto& group = namesBySlot()[b.index()];
    std::size_t position = positionInGroup(b);
    if (position >= group.size()) return nullptr;
    for (const NamedBuiltin& candidate : group[position]) {
        if (candidate.builtin == b) return &candidate.name;
    }
    return nullptr;
}

}  // namespace

const std::vector<Builtin>& builtinsStoredByName() {
    static const std::vector<Builtin> all = enumerateBuiltins(std::make_index_sequence<std::variant_size_v<Builtin>>{});
    return all;
}

void encodeBuiltinByName(platform::ByteWriter& w, const Builtin& b) {
    if (const auto* constructor = std::get_if<BuiltinConstructor>(&b)) {
        if (const auto* x = std::get_if<IndexLiteral>(constructor)) {
            w.text(indexLiteralName);
            w.int64(x->value);
            return;
        }
        if (const auto* x = std::get_if<NatLiteral>(constructor)) {
            w.text(natLiteralName);
            w.int64(x->value);
            return;
        }
        if (const auto* x = std::get_if<BoolTensorLiteral>(constructor)) {
            w.text(boolTensorLiteralName);
            encode(w, x->value());
            return;
        }
        if (const auto* x = std::get_if<NatTensorLiteral>(constructor)) {
            w.text(natTensorLiteralName);
            encode(w, x->value());
            return;
        }
        if (const auto* x = std::get_if<RatTensorLiteral>(constructor)) {
            w.text(ratTensorLiteralName);
            encode(w, x->value());
            return;
        }
    }
    if (const std::string* name = storedNameOf(b)) {
        w.text(*name);
        return;
    }
    platform::developerError(platform::text("the builtin " + showBuiltin(b) + " has no stored name"));
}

Builtin decodeBuiltinByName(platform::ByteReader& r) {
    // The name is a byte-counted text. It is compared where it lies in the input; only a name
    // that matches nothing is checked for UTF-8 and copied, for the message.
    std::span<const std::uint8_t> bytes = r.byteBlock();
    std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (name == indexLiteralName) return BuiltinConstructor(IndexLiteral{r.int64()});
    if (name == natLiteralName) return BuiltinConstructor(NatLiteral{r.int64()});
    if (name == boolTensorLiteralName) return BuiltinConstructor(BoolTensorLiteral(decodeBoolTensor(r)));
    if (name == natTensorLiteralName) return BuiltinConstructor(NatTensorLiteral(decodeNatTensor(r)));
    if (name == ratTensorLiteralName) return BuiltinConstructor(RatTensorLiteral(decodeRatTensor(r)));
    auto found = builtinsByName().find(name);
    if (found != builtinsByName().end()) return found->second;
    if (!platform::isValidUtf8(name)) platform::ByteReader::fail("Failed reading: invalid UTF-8");
    platform::ByteReader::fail("Failed reading: unknown builtin \"" + std::string(name) + "\"");
}

const BuiltinCodec<Builtin>& objectFileBuiltinCodec() {
    static const BuiltinCodec<Builtin> codec{encodeBuiltinByName, decodeBuiltinByName};
    return codec;
}

}  // namespace quorlan
