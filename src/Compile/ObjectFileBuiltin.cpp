#include "Compile/ObjectFileBuiltin.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Exceptions.hpp"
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
    std::size_t number;  // the position of its name in `storedNames`
};

// The stored builtins with their names, filed by group and position in the group, so that
// writing a builtin compares it with the few that share its constructors (the payload values of
// one enumeration at most) instead of printing its name for every node of a program.
const std::vector<std::vector<std::vector<NamedBuiltin>>>& namesBySlot() {
    static const auto table = [] {
        std::vector<std::vector<std::vector<NamedBuiltin>>> slots(std::variant_size_v<Builtin>);
        builtinsByName();  // checks the names
        const std::vector<Builtin>& all = builtinsStoredByName();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Builtin& b = all[i];
            auto& group = slots[b.index()];
            std::size_t position = positionInGroup(b);
            if (group.size() <= position) group.resize(position + 1);
            group[position].push_back(NamedBuiltin{b, i});
        }
        return slots;
    }();
    return table;
}

// The position in `storedNames` of a builtin that is not a literal, or nothing when it has none.
std::optional<std::size_t> storedNameOf(const Builtin& b) {
    const auto& group = namesBySlot()[b.index()];
    std::size_t position = positionInGroup(b);
    if (position >= group.size()) return std::nullopt;
    for (const NamedBuiltin& candidate : group[position]) {
        if (candidate.builtin == b) return candidate.number;
    }
    return std::nullopt;
}

// The literal kinds, each with its stored name, numbered after the names of `storedNames`.
enum class Literal : std::uint8_t { None, Index, Nat, BoolTensor, NatTensor, RatTensor };
const std::string* literalNames[] = {nullptr, &indexLiteralName, &natLiteralName, &boolTensorLiteralName,
                                     &natTensorLiteralName, &ratTensorLiteralName};

// What a writer keeps across the builtins of its stream: the number each name has in the
// stream's table of names, or -1 while it has not been written.
struct NameTableWriting {
    std::vector<std::int64_t> numberOf;
    std::int64_t written = 0;
};

// What a reader keeps: the names read so far, in order, as the builtin or the literal kind each
// stands for.
struct NameTableEntry {
    Literal literal = Literal::None;
    Builtin builtin;
};
struct NameTableReading {
    std::vector<NameTableEntry> entries;
};

// Writes the name of number `number` (a position in `storedNames`, or after them a literal kind):
// its number in the table plus one, or 0 and the name the first time.
void writeName(platform::ByteWriter& w, std::size_t number, std::string_view name) {
    NameTableWriting& s = w.state<NameTableWriting>();
    if (s.numberOf.empty()) s.numberOf.assign(std::size(storedNames) + std::size(literalNames), -1);
    std::int64_t& at = s.numberOf[number];
    if (at >= 0) {
        w.varCount(static_cast<std::size_t>(at) + 1);
        return;
    }
    at = s.written++;
    w.varCount(0);
    w.varText(name);
}

void writeLiteralName(platform::ByteWriter& w, Literal literal) {
    const auto k = static_cast<std::size_t>(literal);
    writeName(w, std::size(storedNames) + k, *literalNames[k]);
}

// Reads a name as `writeName` writes it: the entry it stands for.
NameTableEntry readName(platform::ByteReader& r) {
    NameTableReading& s = r.state<NameTableReading>();
    const std::uint64_t n = r.varUint();
    if (n > 0) {
        if (n > s.entries.size())
            platform::ByteReader::fail("Failed reading: builtin name " + std::to_string(n - 1) + " not yet written");
        return s.entries[n - 1];
    }
    // The name is compared where it lies in the input; varText has checked it is UTF-8.
    const std::string_view name = r.varText();
    NameTableEntry entry;
    for (std::size_t k = 1; k < std::size(literalNames); ++k) {
        if (name == *literalNames[k]) entry.literal = static_cast<Literal>(k);
    }
    if (entry.literal == Literal::None) {
        auto found = builtinsByName().find(name);
        if (found == builtinsByName().end())
            platform::ByteReader::fail("Failed reading: unknown builtin \"" + std::string(name) + "\"");
        entry.builtin = found->second;
    }
    s.entries.push_back(entry);
    return entry;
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
            writeLiteralName(w, Literal::Index);
            w.varInt(x->value);
            return;
        }
        if (const auto* x = std::get_if<NatLiteral>(constructor)) {
            writeLiteralName(w, Literal::Nat);
            w.varInt(x->value);
            return;
        }
        if (const auto* x = std::get_if<BoolTensorLiteral>(constructor)) {
            writeLiteralName(w, Literal::BoolTensor);
            encode(w, x->value());
            return;
        }
        if (const auto* x = std::get_if<NatTensorLiteral>(constructor)) {
            writeLiteralName(w, Literal::NatTensor);
            encode(w, x->value());
            return;
        }
        if (const auto* x = std::get_if<RatTensorLiteral>(constructor)) {
            writeLiteralName(w, Literal::RatTensor);
            encode(w, x->value());
            return;
        }
    }
    if (std::optional<std::size_t> number = storedNameOf(b)) {
        writeName(w, *number, storedNames[*number]);
        return;
    }
    platform::developerError(platform::text("the builtin " + showBuiltin(b) + " has no stored name"));
}

Builtin decodeBuiltinByName(platform::ByteReader& r) {
    const NameTableEntry entry = readName(r);
    switch (entry.literal) {
        case Literal::None: return entry.builtin;
        case Literal::Index: return BuiltinConstructor(IndexLiteral{r.varInt()});
        case Literal::Nat: return BuiltinConstructor(NatLiteral{r.varInt()});
        case Literal::BoolTensor: return BuiltinConstructor(BoolTensorLiteral(decodeBoolTensor(r)));
        case Literal::NatTensor: return BuiltinConstructor(NatTensorLiteral(decodeNatTensor(r)));
        case Literal::RatTensor: break;
    }
    return BuiltinConstructor(RatTensorLiteral(decodeRatTensor(r)));
}

const BuiltinCodec<Builtin>& objectFileBuiltinCodec() {
    static const BuiltinCodec<Builtin> codec{encodeBuiltinByName, decodeBuiltinByName};
    return codec;
}

}  // namespace quorlan
