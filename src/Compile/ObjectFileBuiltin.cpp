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

// The stored name of each builtin of `builtinsStoredByName`, in its order: the debug name each
// had when object files were first written. They are the file format, so they are written out
// here rather than rendered at every start (a reading run would render all of them to look a few
// up), and a change to the debug display cannot change them unnoticed: a test compares the two.
constexpr std::string_view storedNames[] = {
    "BuiltinConstructor Nil",
    "BuiltinConstructor Cons",
    "BuiltinConstructor UnitLiteral",
    "BuiltinConstructor VectorLiteral",
    "BuiltinFunction Not",
    "BuiltinFunction And",
    "BuiltinFunction Or",
    "BuiltinFunction Implies",
    "BuiltinFunction (QuantifyRatTensor Forall)",
    "BuiltinFunction (QuantifyRatTensor Exists)",
    "BuiltinFunction If",
    "BuiltinFunction (CompareIndex Le)",
    "BuiltinFunction (CompareIndex Lt)",
    "BuiltinFunction (CompareIndex Ge)",
    "BuiltinFunction (CompareIndex Gt)",
    "BuiltinFunction (CompareIndex Eq)",
    "BuiltinFunction (CompareIndex Ne)",
    "BuiltinFunction (CompareNat Le)",
    "BuiltinFunction (CompareNat Lt)",
    "BuiltinFunction (CompareNat Ge)",
    "BuiltinFunction (CompareNat Gt)",
    "BuiltinFunction (CompareNat Eq)",
    "BuiltinFunction (CompareNat Ne)",
    "BuiltinFunction (CompareRatTensorPointwise Le)",
    "BuiltinFunction (CompareRatTensorPointwise Lt)",
    "BuiltinFunction (CompareRatTensorPointwise Ge)",
    "BuiltinFunction (CompareRatTensorPointwise Gt)",
    "BuiltinFunction (CompareRatTensorPointwise Eq)",
    "BuiltinFunction (CompareRatTensorPointwise Ne)",
    "BuiltinFunction ReduceAndTensor",
    "BuiltinFunction ReduceOrTensor",
    "BuiltinFunction (Add AddNat)",
    "BuiltinFunction (Add AddRatTensor)",
    "BuiltinFunction (Mul MulNat)",
    "BuiltinFunction (Mul MulRatTensor)",
    "BuiltinFunction (Neg NegRatTensor)",
    "BuiltinFunction (Sub SubRatTensor)",
    "BuiltinFunction (Div DivRatTensor)",
    "BuiltinFunction (Min MinRatTensor)",
    "BuiltinFunction (Max MaxRatTensor)",
    "BuiltinFunction PowRat",
    "BuiltinFunction ReduceAddRatTensor",
    "BuiltinFunction ReduceMulRatTensor",
    "BuiltinFunction ReduceMinRatTensor",
    "BuiltinFunction ReduceMaxRatTensor",
    "BuiltinFunction AtTensor",
    "BuiltinFunction StackTensor",
    "BuiltinFunction ConstTensor",
    "BuiltinFunction Iterate",
    "BuiltinFunction ForeachTensor",
    "BuiltinFunction AtVector",
    "BuiltinFunction ForeachVector",
    "BuiltinFunction FoldList",
    "BuiltinFunction MapList",
    "BuiltinType UnitType",
    "BuiltinType BoolType",
    "BuiltinType IndexType",
    "BuiltinType NatType",
    "BuiltinType RatType",
    "BuiltinType ListType",
    "BuiltinType VectorType",
    "BuiltinType TensorType",
    "BuiltinCast (FromNat FromNatToNat)",
    "BuiltinCast (FromNat FromNatToIndex)",
    "BuiltinCast (FromNat FromNatToRat)",
    "BuiltinCast (FromRat FromRatToRat)",
    "BuiltinCast FromVectorToList",
    "DerivedFunction TypeAnn",
    "DerivedFunction (QuantifyIndex Forall)",
    "DerivedFunction (QuantifyIndex Exists)",
    "DerivedFunction (QuantifyInList Forall)",
    "DerivedFunction (QuantifyInList Exists)",
    "DerivedFunction (CompareRatTensorReduced Le)",
    "DerivedFunction (CompareRatTensorReduced Lt)",
    "DerivedFunction (CompareRatTensorReduced Ge)",
    "DerivedFunction (CompareRatTensorReduced Gt)",
    "DerivedFunction (CompareRatTensorReduced Eq)",
    "DerivedFunction (CompareRatTensorReduced Ne)",
    "TypeClass (HasCompare Le)",
    "TypeClass (HasCompare Lt)",
    "TypeClass (HasCompare Ge)",
    "TypeClass (HasCompare Gt)",
    "TypeClass (HasCompare Eq)",
    "TypeClass (HasCompare Ne)",
    "TypeClass (HasQuantifier Forall)",
    "TypeClass (HasQuantifier Exists)",
    "TypeClass HasAdd",
    "TypeClass HasSub",
    "TypeClass HasMul",
    "TypeClass HasDiv",
    "TypeClass HasNeg",
    "TypeClass HasMap",
    "TypeClass HasFold",
    "TypeClass HasAt",
    "TypeClass HasForeach",
    "TypeClass HasNatLits",
    "TypeClass HasRatLits",
    "TypeClass HasVecLits",
    "TypeClass (HasQuantifierIn Forall)",
    "TypeClass (HasQuantifierIn Exists)",
    "TypeClass IsTensorType",
    "TypeClass (ValidParameterType Inferable)",
    "TypeClass (ValidParameterType NonInferable)",
    "TypeClass ValidPropertyType",
    "TypeClass ValidNetworkType",
    "TypeClass ValidNetworkTensorType",
    "TypeClass ValidDatasetType",
    "TypeClass ValidDatasetListElementType",
    "TypeClass ValidDatasetTensorElementType",
    "TypeClassOp FromNatTC",
    "TypeClassOp FromRatTC",
    "TypeClassOp VecLiteralTC",
    "TypeClassOp NegTC",
    "TypeClassOp AddTC",
    "TypeClassOp SubTC",
    "TypeClassOp MulTC",
    "TypeClassOp DivTC",
    "TypeClassOp (CompareTC Le)",
    "TypeClassOp (CompareTC Lt)",
    "TypeClassOp (CompareTC Ge)",
    "TypeClassOp (CompareTC Gt)",
    "TypeClassOp (CompareTC Eq)",
    "TypeClassOp (CompareTC Ne)",
    "TypeClassOp AtTC",
    "TypeClassOp MapTC",
    "TypeClassOp FoldTC",
    "TypeClassOp ForeachTC",
    "TypeClassOp (QuantifierTC Forall)",
    "TypeClassOp (QuantifierTC Exists)",
    "TypeClassOp TensorTypeTC",
    "NatInDomainConstraint",
};

const BuiltinTable& builtinsByName() {
    static const BuiltinTable table = [] {
        const std::vector<Builtin>& all = builtinsStoredByName();
        if (all.size() != std::size(storedNames)) {
            platform::developerError(platform::text("the stored builtins and their stored names differ in number"));
        }
        BuiltinTable byName;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!byName.emplace(std::string(storedNames[i]), all[i]).second) {
                platform::developerError(
                    platform::text("two builtins share the stored name " + std::string(storedNames[i])));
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

std::span<const std::string_view> builtinStoredNames() { return storedNames; }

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
