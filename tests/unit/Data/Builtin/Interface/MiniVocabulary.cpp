/*
 * Supplies the trait bodies that let generic expression code run over a variant of natural
 * literals, natural tensors and plain operator tags. Accessors pair a reader, which yields a part
 * or nothing, with a builder that wraps the part back into the variant, so matching and
 * construction share one object. Conversion turns a leaf into an expression over the standard
 * builtins, and pretty-printing reuses the textual form. The closing assertions check at compile
 * time that the traits satisfy the generic interfaces.
 */
#include "MiniVocabulary.hpp"

#include "Data/Builtin/Interface/ArgsImpl.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/InterfaceImpl.hpp"
#include "Data/Code/ValueImpl.hpp"

namespace quorlan {

using test::Mini;
using test::MiniNat;
using test::MiniNatTensor;
using test::MiniOp;

// Tags occupy 5000 to 5008, tensors share 6000 and naturals are offset by 7000, so Add gives 5001
// and MiniNat 3 gives 7003. Tensors with different contents collide, and only equality separates
// them.
std::uint64_t BuiltinTraits<Mini>::hash(const Mini& b) {
  if (const auto* n = std::get_if<MiniNat>(&b)) return 7000 + static_cast<std::uint64_t>(n->value);
  if (std::holds_alternative<MiniNatTensor>(b)) return 6000;
  return 5000 + static_cast<std::uint64_t>(std::get<MiniOp>(b));
}

// Only a natural prints as a head with an argument, so only it reacts to prec: value 5 gives
// "MiniNat 5" at 0 and "(MiniNat 5)" at 11.
std::string BuiltinTraits<Mini>::show(const Mini& b, int prec) {
  if (const auto* n = std::get_if<MiniNat>(&b)) {
    std::string out = "MiniNat " + std::to_string(n->value);
    return prec >= 11 ? "(" + out + ")" : out;
  }
  if (std::holds_alternative<MiniNatTensor>(b)) return "MiniNatTensor";
  // Indexed by the enumerator's value, so the order must match MiniOp; an enumerator without an
  // entry would shift later names or read past the end.
  static const char* names[] = {"NatType", "Add", "Mul", "Nil", "Cons", "MapList", "FoldList", "Coerce", "Double"};
  return names[static_cast<int>(std::get<MiniOp>(b))];
}

QUORLAN_INSTANTIATE_EXPR(Mini)
QUORLAN_INSTANTIATE_VALUE(Mini)
QUORLAN_INSTANTIATE_ARGS(Expr<Mini>)
QUORLAN_INSTANTIATE_ARGS(Value<Mini>)
template Expr<Builtin> convertExprBuiltins<Mini, Builtin>(const Expr<Mini>&);

namespace {
// The tag is captured by value because both lambdas outlive this call. Reading Mul through op(Add)
// gives nullopt, as does reading any literal.
Accessor<Mini, Unit> op(MiniOp o) {
  return {[o](const Mini& b) -> std::optional<Unit> {
            if (const auto* x = std::get_if<MiniOp>(&b); x && *x == o) return unit;
            return std::nullopt;
          },
          [o](const Unit&) { return Mini{o}; }};
}
}  // namespace

// The function-local static is built on first use and lives on, which is what makes returning a
// reference valid.
#define MINI_OP(Traits, name, o)                        \
  const Accessor<Mini, Unit>& Traits<Mini>::name() {    \
    static const Accessor<Mini, Unit> a = op(MiniOp::o); \
    return a;                                           \
  }

// Coerce and Double get no accessor here; they are handled in convertBuiltin, and Coerce also in
// coercionArgs.
MINI_OP(BuiltinHasNatTypeTraits, accessNatTypeBuiltin, NatType)
MINI_OP(BuiltinHasNatLiteralsTraits, accessAddNatBuiltin, Add)
MINI_OP(BuiltinHasNatLiteralsTraits, accessMulNatBuiltin, Mul)
MINI_OP(BuiltinHasListLiteralsTraits, accessNilBuiltin, Nil)
MINI_OP(BuiltinHasListLiteralsTraits, accessConsBuiltin, Cons)
MINI_OP(BuiltinHasListLiteralsTraits, accessMapListBuiltin, MapList)
MINI_OP(BuiltinHasListLiteralsTraits, accessFoldListBuiltin, FoldList)

const Accessor<Mini, std::int64_t>& BuiltinHasNatLiteralsTraits<Mini>::accessNatLitBuiltin() {
  static const Accessor<Mini, std::int64_t> a{[](const Mini& b) -> std::optional<std::int64_t> {
                                                if (const auto* n = std::get_if<MiniNat>(&b)) return n->value;
                                                return std::nullopt;
                                              },
                                              [](const std::int64_t& n) { return Mini{MiniNat{n}}; }};
  return a;
}

const Accessor<Mini, syntax::Tensor<std::int64_t>>& BuiltinHasNatLiteralsTraits<Mini>::accessNatTensorLitBuiltin() {
  static const Accessor<Mini, syntax::Tensor<std::int64_t>> a{
      [](const Mini& b) -> std::optional<syntax::Tensor<std::int64_t>> {
        if (const auto* t = std::get_if<MiniNatTensor>(&b)) return t->tensor;
        return std::nullopt;
      },
      [](const syntax::Tensor<std::int64_t>& t) { return Mini{MiniNatTensor{t}}; }};
  return a;
}

Expr<Builtin> ConvertableBuiltinTraits<Mini, Builtin>::convertBuiltin(const Provenance& p, const Mini& b) {
  namespace s = syntax;
  if (const auto* n = std::get_if<MiniNat>(&b)) return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::NatLiteral{n->value}}});
  if (const auto* t = std::get_if<MiniNatTensor>(&b))
    return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::NatTensorLiteral{t->tensor}}});
  // Both literal alternatives have returned by now, so std::get cannot throw.
  switch (std::get<MiniOp>(b)) {
    case MiniOp::NatType:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinType{s::NatType{}}});
    case MiniOp::Add:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}});
    case MiniOp::Mul:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}}});
    case MiniOp::Nil:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::Nil{}}});
    case MiniOp::Cons:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::Cons{}}});
    case MiniOp::MapList:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::MapList{}}});
    case MiniOp::FoldList:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::FoldList{}}});
    case MiniOp::Coerce:
      return Expr<Builtin>::Builtin(p, Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToNat}}});
    case MiniOp::Double:
      break;
  }
  // Reached only by Double, which has no single standard counterpart. Mul receives just its first
  // factor, so the result is still a function awaiting the second. Both leaves carry the
  // provenance of the original builtin.
  return App(Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}}}),
             {s::explicitArg(Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::NatLiteral{2}}}))});
}

platform::Doc PrintableBuiltinTraits<Mini>::pretty(const Mini& b) { return platform::text(BuiltinTraits<Mini>::show(b, 0)); }

// The returned function picks the last argument, so it must be called with a non-empty list;
// back() on an empty vector is undefined.
std::optional<CoercionArgs<Mini>> PrintableBuiltinTraits<Mini>::coercionArgs(const Mini& b) {
  if (const auto* o = std::get_if<MiniOp>(&b); o && *o == MiniOp::Coerce)
    return CoercionArgs<Mini>([](const std::vector<ExprArg<Mini>>& args) { return args.back().expr; });
  return std::nullopt;
}

std::optional<Identifier> PrintableBuiltinTraits<Mini>::isDerivedBuiltin(const Mini&) { return std::nullopt; }

static_assert(Vocabulary<Mini>);
static_assert(PrintableBuiltin<Mini>);
static_assert(BuiltinHasNatLiterals<Mini> && BuiltinHasListLiterals<Mini> && BuiltinHasNatType<Mini>);
static_assert(HasBuiltinConstructor<Expr<Mini>> && HasBuiltinConstructor<Value<Mini>>);

}  // namespace quorlan

