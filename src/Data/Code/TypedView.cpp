/*
 * Reads a value into a variant of the forms its type allows, and builds the value again from such
 * a form, for dimensions, tensors, booleans, naturals, indices and types. A reader looks at the
 * head of the value and then at its spine, and opens one layer: arguments stay values, to be read
 * by a further call, except that a tensor type's element type is read at once to choose the form.
 * A value that fits no form ends in a developer error through `illTyped`; boolean tensors are the
 * exception and give an empty optional. The builders visit the variant and apply the same builtin
 * again, so the two directions have to be changed together. Nothing is kept between calls.
 */
#include "Data/Code/TypedView.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedViewRender.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace s = syntax;
using V = StdValue;

namespace {

// The message, a line break, and the value.
[[noreturn]] void illTyped(const std::string& message, const platform::Doc& value) {
  // The message stands on its own line with the value below it. Since this does not return, a
  // reader can end in a call to it without a result of its own.
  s::developerError(platform::text(message) + platform::hardline() + value);
}

// The form X of its arguments' record (its `args` member) read from the spine; a spine of another
// length fits no form, which stops with the reader's message and the value. `op...` is the
// comparison of the forms that carry one.
template <class X, class... Op>
X readForm(const char* message, const V& v, const StdSpine& spine, Op... op) {
  using R = decltype(X::args);
  // The form is built as an aggregate with the comparison, if any, ahead of the arguments, so a
  // form that carries one has to declare its members in that order. With an empty pack this is
  // just X{args}. The arguments are moved out of the local optional.
  if (std::optional<R> r = IsArgs<R>::readSpine(spine)) return X{op..., std::move(*r)};
  illTyped(message, renderIllTypedValue(v));
}

// Tells a list of dimensions from a list of anything else, as nil and cons carry their element
// type as an argument.
bool isNatType(const V& v) { return matchINatType(v); }

// Wraps the argument of a network application when `fromRatTensorValue` puts it back into a spine.
Arg<V> explicitValue(V v) { return s::explicitArg(std::move(v)); }

}  // namespace

// ---- Dimensions ---------------------------------------------------------------------------------

DimensionsValue toDimensionsValue(const V& v) {
  // The spine is kept along with the level, so a variable applied to arguments is accepted here
  // too.
  if (const auto* x = v.asVBoundVar()) return VDimsBoundVar{x->level, x->spine};
  // A nil or cons whose element type is not Nat does not fail at once: it drops through the
  // remaining tests and ends in the error below.
  if (std::optional<Arg<V>> elemType = matchINil(v))
    if (isNatType(elemType->expr)) return VDimsNil{};
  // Head and tail are handed on unread. A list of two dimensions is therefore walked by calling
  // this reader on the tail: cons, cons, then nil.
  if (std::optional<ConsView<V>> cell = matchICons(v))
    if (isNatType(cell->elemType.expr)) return VDimsCons{cell->head, cell->tail};
  // The branches are not examined, so an ill-typed one is noticed only when it is itself read.
  if (std::optional<IfArgs<V>> r = accessIf<V>().getExpr(v)) return VDimsIf{std::move(*r)};
  illTyped("ill-typed Dimensions expression", renderIllTypedValue(v));
}

// ---- Rational tensors -----------------------------------------------------------------------------

RatTensorValue toRatTensorValue(const V& v) {
  // A free variable counts as a network exactly when it has one argument. Only the expression of
  // that argument is kept, and the builder wraps it as an explicit argument again. With no
  // argument or with two, the value goes on to the error.
  if (const auto* x = v.asVFreeVar())
    if (x->spine.size() == 1) return VNetworkApp{x->identifier, x->spine.front().expr};
  // The view holds the level alone, so a variable with arguments has to be refused here; accepting
  // it would lose its spine.
  if (const auto* x = v.asVBoundVar())
    if (x->spine.empty()) return VRatTensorVar{x->level};

  // Each form is one builtin (its group, member and, for the arithmetic, domain) applied to a
  // spine, and no two forms share a builtin; so only the form of the value's builtin can fit, and
  // it is the only one tried. The builtin is matched and the spine read in place, and the view is
  // built where it is returned: this reader runs for every node of every comparison the query
  // compiler walks.
  constexpr const char* message = "ill-typed RatTensor expression:";
  // This pointer, and the spine and builtin reached through it, refer into `v`, so nothing is
  // copied before the matching form is known.
  const auto* app = v.asVBuiltin();
  if (!app) illTyped(message, renderIllTypedValue(v));
  const StdSpine& spine = app->spine;
  if (const auto* c = std::get_if<s::BuiltinConstructor>(&app->builtin)) {
    // A literal takes no arguments; one with a non-empty spine leaves this branch and reaches the
    // error at the end.
    if (const auto* l = std::get_if<s::RatTensorLiteral>(c); l && spine.empty()) return VRatTensorLiteral{l->value()};
  } else if (const auto* f = std::get_if<s::BuiltinFunction>(&app->builtin)) {
    // The result type is spelled out because the branches return different forms, which have to
    // convert to the one variant.
    return std::visit(
        [&](const auto& member) -> RatTensorValue {
          using M = std::decay_t<decltype(member)>;
          // `If` and `AtTensor` are accepted here and in `toBoolValue` alike, so the reader that
          // is called decides between the rational and the boolean form, not the value. The caller
          // has to know the type of `v` beforehand.
          if constexpr (std::is_same_v<M, s::Neg>) return readForm<VNegRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::Add>) {
            // The domain is a run-time value inside the builtin, hence a plain test within the
            // compile-time one. An addition over another domain, such as naturals, fails it and
            // falls to the error after the chain.
            if (member.domain == s::AddDomain::AddRatTensor) return readForm<VAddRatTensor>(message, v, spine);
          } else if constexpr (std::is_same_v<M, s::Sub>) return readForm<VSubRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::Mul>) {
            if (member.domain == s::MulDomain::MulRatTensor) return readForm<VMulRatTensor>(message, v, spine);
          } else if constexpr (std::is_same_v<M, s::Div>) return readForm<VDivRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::Min>) return readForm<VMinRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::Max>) return readForm<VMaxRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ReduceAddRatTensor>)
            return readForm<VReduceAddRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ReduceMulRatTensor>)
            return readForm<VReduceMulRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ReduceMinRatTensor>)
            return readForm<VReduceMinRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ReduceMaxRatTensor>)
            return readForm<VReduceMaxRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::If>) return readForm<VIfRatTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ConstTensor>) return readForm<VRatConstTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::StackTensor>) return readForm<VRatStackTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::AtTensor>) return readForm<VRatAt>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ForeachTensor>) return readForm<VRatForeach>(message, v, spine);
          // Reached by builtin functions without a branch above, and by additions and
          // multiplications of another domain.
          illTyped(message, renderIllTypedValue(v));
        },
        *f);
  }
  // Reached by the builtins that are not functions, apart from a rational literal with an empty
  // spine.
  illTyped(message, renderIllTypedValue(v));
}

// Inverse of `toRatTensorValue`. Of the forms that reader yields, only `VRatForeach` is left for
// the final `else`; a form added to the variant needs its own branch before it, or it would be
// taken for a foreach wherever its `args` fit.
V fromRatTensorValue(const RatTensorValue& view) {
  return std::visit(
      [](const auto& x) -> V {
        using X = std::decay_t<decltype(x)>;
        // Constant, stack, at and `If` go through accessors that name no element type, so the
        // rebuilt value does not record that it was seen as a rational tensor.
        if constexpr (std::is_same_v<X, VRatTensorLiteral>) return accessRatTensorLiteral<V>().mkExpr(x.tensor);
        else if constexpr (std::is_same_v<X, VNegRatTensor>) return accessNegRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VAddRatTensor>) return accessAddRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VSubRatTensor>) return accessSubRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VMulRatTensor>) return accessMulRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VDivRatTensor>) return accessDivRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VMinRatTensor>) return accessMinRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VMaxRatTensor>) return accessMaxRatTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VReduceAddRatTensor>) return accessReduceAddRat<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VReduceMulRatTensor>) return accessReduceMulRat<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VReduceMinRatTensor>) return accessReduceMinRat<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VReduceMaxRatTensor>) return accessReduceMaxRat<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VIfRatTensor>) return accessIf<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VRatTensorVar>) return V::VBoundVar(x.level);
        else if constexpr (std::is_same_v<X, VNetworkApp>) return V::VFreeVar(x.network, StdSpine{explicitValue(x.arg)});
        else if constexpr (std::is_same_v<X, VRatConstTensor>) return accessConstTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VRatStackTensor>) return accessStackTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VRatAt>) return accessAtTensor<V>().mkExpr(x.args);
        else return accessForeachTensor<V>().mkExpr(x.args);
      },
      view);
}

// ---- Boolean tensors ------------------------------------------------------------------------------

std::optional<BoolTensorValue> toBoolTensorValue(const V& v) {
  // A literal of any shape is taken here, whereas `toBoolValue` wants one without dimensions.
  if (auto t = accessBoolTensorLiteral<V>().getExpr(v)) return VBoolTensorLiteral{std::move(*t)};
  if (auto r = accessStackTensor<V>().getExpr(v)) return VBoolStackTensor{std::move(*r)};
  if (auto r = accessVecLit<V>().getExpr(v)) return VBoolVecLiteral{std::move(*r)};
  // Not an error: a boolean tensor in another form, a conjunction for example, is left to the
  // caller.
  return std::nullopt;
}

// Inverse of `toBoolTensorValue`; the final `else` stands for the vector literal.
V fromBoolTensorValue(const BoolTensorValue& view) {
  return std::visit(
      [](const auto& x) -> V {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, VBoolTensorLiteral>) return accessBoolTensorLiteral<V>().mkExpr(x.tensor);
        else if constexpr (std::is_same_v<X, VBoolStackTensor>) return accessStackTensor<V>().mkExpr(x.args);
        else return accessVecLit<V>().mkExpr(x.args);
      },
      view);
}

// ---- Booleans ----------------------------------------------------------------------------------

BoolValue toBoolValue(const V& v) {
  // As for rational tensors: each form is one builtin, no two forms share one, so only the form
  // of the value's builtin is tried, matched and read in place.
  constexpr const char* message = "ill-typed Bool expression:";
  // Unlike the other scalar readers, this one has no form for a variable, so a bound or free
  // variable stops here.
  const auto* app = v.asVBuiltin();
  if (!app) illTyped(message, renderIllTypedValue(v));
  const StdSpine& spine = app->spine;
  if (const auto* c = std::get_if<s::BuiltinConstructor>(&app->builtin)) {
    // A boolean scalar: the literal of a constant tensor with no dimensions.
    if (const auto* l = std::get_if<s::BoolTensorLiteral>(c); l && spine.empty()) {
      // Both tests are needed. A constant `true` of shape [2] is constant but has rank 1, and an
      // explicit tensor of empty shape has rank 0 but is not constant; either one ends in the
      // error.
      const s::Tensor<bool>& t = l->value();
      if (t.isConstant() && t.rank() == 0) return VBoolLiteral{static_cast<bool>(t.constantValue())};
    }
  } else if (const auto* d = std::get_if<s::DerivedFunction>(&app->builtin)) {
    // The reduced comparison is a derived function, not a builtin one, so it needs this branch of
    // its own. Its operator sits in the builtin rather than in the spine and is passed along
    // separately.
    if (const auto* m = std::get_if<s::CompareRatTensorReduced>(d))
      return readForm<VCompareRatTensorReduced>(message, v, spine, m->op);
  } else if (const auto* f = std::get_if<s::BuiltinFunction>(&app->builtin)) {
    // For a quantifier, binder and closure are taken out of the lambda that forms its body. When
    // the body is not a lambda, no form is returned and control goes on to the error after the
    // chain.
    return std::visit(
        [&](const auto& member) -> BoolValue {
          using M = std::decay_t<decltype(member)>;
          // Each kind of comparison is one form for all its operators: `member.op` is copied into
          // the view, and the builder hands it back together with the arguments.
          if constexpr (std::is_same_v<M, s::And>) return readForm<VAnd>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::Or>) return readForm<VOr>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::Not>) return readForm<VNot>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::CompareRatTensorPointwise>)
            return readForm<VCompareRatTensorPointwise>(message, v, spine, member.op);
          else if constexpr (std::is_same_v<M, s::CompareNat>) return readForm<VCompareNat>(message, v, spine, member.op);
          else if constexpr (std::is_same_v<M, s::CompareIndex>)
            return readForm<VCompareIndex>(message, v, spine, member.op);
          else if constexpr (std::is_same_v<M, s::QuantifyRatTensor>) {
            // Read only once the body is a lambda.
            if (std::optional<QuantifyRatTensorView<V>> q = accessQuantifyRatTensor<V>().getExpr(v))
              if (const auto* lam = q->body.asVLam())
                return VQuantifyRatTensor{q->quantifier, q->dims, lam->binder, lam->closure};
          } else if constexpr (std::is_same_v<M, s::ReduceAndTensor>) return readForm<VReduceAndTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::ReduceOrTensor>) return readForm<VReduceOrTensor>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::AtTensor>) return readForm<VBoolAt>(message, v, spine);
          else if constexpr (std::is_same_v<M, s::If>) return readForm<VBoolIf>(message, v, spine);
          illTyped(message, renderIllTypedValue(v));
        },
        *f);
  }
  illTyped(message, renderIllTypedValue(v));
}

// Inverse of `toBoolValue`. Comparisons pass operator and arguments as a pair, and a quantifier
// gets its lambda back from the stored binder and closure. The final `else` stands for `VBoolAt`.
V fromBoolValue(const BoolValue& view) {
  return std::visit(
      [](const auto& x) -> V {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, VBoolLiteral>) return IBoolLiteral<V>(x.value);
        else if constexpr (std::is_same_v<X, VNot>) return accessNotTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VAnd>) return accessAndTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VOr>) return accessOrTensor<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VCompareIndex>) return accessCompareIndex<V>().mkExpr({x.op, x.args});
        else if constexpr (std::is_same_v<X, VCompareNat>) return accessCompareNat<V>().mkExpr({x.op, x.args});
        else if constexpr (std::is_same_v<X, VCompareRatTensorPointwise>)
          return accessCompareRatTensorPointwise<V>().mkExpr({x.op, x.args});
        else if constexpr (std::is_same_v<X, VCompareRatTensorReduced>)
          return accessCompareRatTensorReduced<V>().mkExpr({x.op, x.args});
        else if constexpr (std::is_same_v<X, VReduceAndTensor>) return accessReduceAnd<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VReduceOrTensor>) return accessReduceOr<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VQuantifyRatTensor>)
          return accessQuantifyRatTensor<V>().mkExpr(
              QuantifyRatTensorView<V>{x.quantifier, x.dims, V::VLam(x.binder, x.closure)});
        else if constexpr (std::is_same_v<X, VBoolIf>) return accessIf<V>().mkExpr(x.args);
        else return accessAtTensor<V>().mkExpr(x.args);
      },
      view);
}

// ---- Naturals and indices -------------------------------------------------------------------------

NatValue toNatValue(const V& v) {
  // A free variable is a parameter only without arguments, since the view keeps nothing but its
  // identifier.
  if (const auto* x = v.asVFreeVar())
    if (x->spine.empty()) return VNatParameter{x->identifier};
  // As for dimensions, the spine is kept, so that `fromNatValue` can restore an applied variable
  // in full.
  if (const auto* x = v.asVBoundVar()) return VNatBoundVar{x->level, x->spine};
  if (std::optional<std::int64_t> n = matchINatLiteral(v)) return VNatLiteral{*n};
  if (auto r = accessIf<V>().getExpr(v)) return VNatIf{std::move(*r)};
  if (auto r = accessAddNat<V>().getExpr(v)) return VNatAdd{std::move(*r)};
  if (auto r = accessMulNat<V>().getExpr(v)) return VNatMul{std::move(*r)};
  illTyped("ill-typed Nat expression:", renderIllTypedValue(v));
}

// Inverse of `toNatValue`. The final `else` is the parameter, rebuilt without a spine, which is
// just the shape the reader accepts.
V fromNatValue(const NatValue& view) {
  return std::visit(
      [](const auto& x) -> V {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, VNatLiteral>) return INatLiteral<V>(x.value);
        else if constexpr (std::is_same_v<X, VNatBoundVar>) return V::VBoundVar(x.level, x.spine);
        else if constexpr (std::is_same_v<X, VNatIf>) return accessIf<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VNatAdd>) return accessAddNat<V>().mkExpr(x.args);
        else if constexpr (std::is_same_v<X, VNatMul>) return accessMulNat<V>().mkExpr(x.args);
        else return V::VFreeVar(x.parameter);
      },
      view);
}

// Indices have three forms and no arithmetic; a free variable is refused, even without arguments.
IndexValue toIndexValue(const V& v) {
  if (const auto* x = v.asVBoundVar()) return VIndexBoundVar{x->level, x->spine};
  if (std::optional<std::int64_t> i = matchIIndexLiteral(v)) return VIndexLiteral{*i};
  if (auto r = accessIf<V>().getExpr(v)) return VIndexIf{std::move(*r)};
  // Prints the value with `showValue`, not with the renderer the other readers use for their
  // errors.
  illTyped("ill-typed index expression", platform::text(showValue(v)));
}

// ---- Types --------------------------------------------------------------------------------------

TypeValue toTypeValue(const V& v) {
  if (const auto* x = v.asVBoundVar()) return VBoundTypeVar{x->level, x->spine};
  // The closure is stored as it is, not applied, so the result type of the Pi is not checked here.
  if (const auto* x = v.asVPi()) return VPiType{x->binder, x->closure};
  if (const auto* x = v.asVBuiltin()) {
    if (const auto* t = std::get_if<s::BuiltinType>(&x->builtin)) {
      const StdSpine& args = x->spine;
      // Does no bounds check: each case below compares the number of arguments before it calls
      // this. The expression is returned as a copy.
      auto arg = [&args](std::size_t i) { return args[i].expr; };
      // The case numbers are positions in the `s::BuiltinType` variant. Reordering its
      // alternatives or inserting one would change which type a case stands for without a compile
      // error, so these numbers have to follow it. A wrong number of arguments breaks out to the
      // error at the end.
      switch (t->index()) {
        case 0:  // UnitType
          if (args.empty()) return VUnitType{};
          break;
        case 1:  // BoolType
          if (args.empty()) return VBoolType{};
          break;
        case 2:  // IndexType
          if (args.size() == 1) return VIndexType{arg(0)};
          break;
        case 3:  // NatType
          if (args.empty()) return VNatType{};
          break;
        case 4:  // RatType
          if (args.empty()) return VRatType{};
          break;
        case 5:  // ListType
          if (args.size() == 1) return VListType{arg(0)};
          break;
        case 6:  // VectorType
          // Element type first, then size: the order in which `fromTypeValue` writes them.
          if (args.size() == 2) return VVectorType{arg(0), arg(1)};
          break;
        case 7: {  // TensorType
          if (args.size() != 2) break;
          // The form depends on the element type, so that is read first; an ill-typed one stops
          // inside this call, and the error then shows the element type alone.
          TypeValue elem = toTypeValue(arg(0));
          if (std::holds_alternative<VBoolType>(elem)) return VBoolTensorType{arg(1)};
          if (std::holds_alternative<VRatType>(elem)) return VRatTensorType{arg(1)};
          if (std::holds_alternative<VNatType>(elem)) return VNatTensorType{arg(1)};
          // A tensor of indices keeps two values: `TensorType` applied to (`IndexType` n) and dims
          // gives size n and dims. `index` points into the local `elem`, which lives until the
          // return.
          if (const auto* index = std::get_if<VIndexType>(&elem)) return VIndexTensorType{index->size, arg(1)};
          // The element type is well formed but has no tensor form, a list or a bound variable for
          // instance; the error shows the whole tensor type.
          break;
        }
        default:
          break;
      }
    }
  }
  illTyped("ill-typed type", renderIllTypedValue(v));
}

namespace {
// The empty default spine serves the types that take no arguments.
V builtinType(s::BuiltinType t, StdSpine args = {}) { return V::VBuiltin(Builtin{std::move(t)}, std::move(args)); }
Arg<V> relevant(V v) { return s::explicitArg(std::move(v)); }
// Changes the relevance alone; the argument stays explicit. Sizes and dimensions are passed this
// way and element types through `relevant`. `toTypeValue` does not look at the mark, so a mistake
// here would not show up when the value is read back.
Arg<V> irrelevant(V v) {
  Arg<V> a = s::explicitArg(std::move(v));
  a.relevance = s::Irrelevant;
  return a;
}
// Writes the element type before the dimensions, as the tensor case of `toTypeValue` expects.
V tensorType(V elemType, const V& dims) {
  return builtinType(s::TensorType{}, {relevant(std::move(elemType)), irrelevant(dims)});
}
}  // namespace

// Inverse of `toTypeValue`; the final `else` is the bound type variable with its spine.
V fromTypeValue(const TypeValue& view) {
  return std::visit(
      [](const auto& x) -> V {
        using X = std::decay_t<decltype(x)>;
        // The four tensor forms are expanded again: an index tensor of size n and dimensions d
        // becomes `TensorType` applied to a relevant `IndexType` n, whose own argument is
        // irrelevant, and an irrelevant d.
        if constexpr (std::is_same_v<X, VUnitType>) return builtinType(s::UnitType{});
        else if constexpr (std::is_same_v<X, VBoolType>) return builtinType(s::BoolType{});
        else if constexpr (std::is_same_v<X, VIndexType>) return builtinType(s::IndexType{}, {irrelevant(x.size)});
        else if constexpr (std::is_same_v<X, VNatType>) return builtinType(s::NatType{});
        else if constexpr (std::is_same_v<X, VRatType>) return builtinType(s::RatType{});
        else if constexpr (std::is_same_v<X, VBoolTensorType>) return tensorType(builtinType(s::BoolType{}), x.dims);
        else if constexpr (std::is_same_v<X, VNatTensorType>) return tensorType(builtinType(s::NatType{}), x.dims);
        else if constexpr (std::is_same_v<X, VRatTensorType>) return tensorType(builtinType(s::RatType{}), x.dims);
        else if constexpr (std::is_same_v<X, VIndexTensorType>)
          return tensorType(builtinType(s::IndexType{}, {irrelevant(x.size)}), x.dims);
        else if constexpr (std::is_same_v<X, VListType>) return builtinType(s::ListType{}, {relevant(x.elemType)});
        else if constexpr (std::is_same_v<X, VVectorType>)
          return builtinType(s::VectorType{}, {relevant(x.elemType), irrelevant(x.size)});
        else if constexpr (std::is_same_v<X, VPiType>) return V::VPi(x.binder, x.closure);
        else return V::VBoundVar(x.level, x.spine);
      },
      view);
}

}  // namespace quorlan
