/*
 * Chooses the reduction rule for each function of the loss vocabulary and hands it to the
 * normaliser as an evaluation scheme. functionScheme maps one function to the generic rule of its
 * operation, wrapped by simple or nonSimple with the argument record that rule reads. evalScheme
 * keeps the schemes in static storage: a table indexed by the function's position in its variant,
 * plus separate entries for natural addition and multiplication, because one position serves both
 * domains.
 */
#include "Data/Builtin/Loss/Normalisable.hpp"

#include "Data/Builtin/Loss/Instances.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"

#include <utility>
#include <vector>

namespace quorlan {

namespace s = syntax;

namespace {

using B = LossBuiltin;
using V = Value<B>;
using Scheme = builtin::EvalScheme<B>;
using platform::Overloaded;

template <template <class> class R>
Scheme simple(V (*rule)(Logger&, const R<V>&)) {
  // The lambda copies the function pointer, so the stored scheme refers to nothing on the caller's
  // stack.
  return simpleScheme<R<V>>([rule](Logger& logger, const R<V>& r) { return rule(logger, r); });
}

template <template <class> class R>
Scheme nonSimple(V (*rule)(Logger&, const EvalApp<B>&, const R<V>&)) {
  // The rule also receives evalApp, because a map or fold has to apply its function argument to
  // list elements while it reduces.
  return nonSimpleScheme<R<V>>(
      [rule](Logger& logger, const EvalApp<B>& evalApp, const R<V>& r) { return rule(logger, evalApp, r); });
}

// Binds the literal kinds of this vocabulary, which brings the generic stacking rule to the
// two-parameter shape that simple accepts.
V stackWithLossLiterals(Logger& logger, const StackTensorArgs<V>& args) {
  return evalStackTensorWithPrimitives<B>(logger, tensorLiterals<B>(), args);
}

// The visitor has no catch-all case, so a new member of the variant does not compile until it is
// given a scheme here. Every case must return the same type, hence the explicit Scheme on the
// search case, which would otherwise yield None.
Scheme functionScheme(const LossBuiltinFunction& f) {
  return std::visit(
      Overloaded{
          [](const loss::Add& a) {
            return a.domain == s::AddDomain::AddNat ? simple<Op2Args>(evalAddNat<B>)
                                                    : simple<TensorOp2Args>(evalAddRatTensor<B>);
          },
          [](const loss::Mul& m) {
            return m.domain == s::MulDomain::MulNat ? simple<Op2Args>(evalMulNat<B>)
                                                    : simple<TensorOp2Args>(evalMulRatTensor<B>);
          },
          [](const loss::Neg&) { return simple<TensorOp1Args>(evalNegRatTensor<B>); },
          [](const loss::Sub&) { return simple<TensorOp2Args>(evalSubRatTensor<B>); },
          [](const loss::Div&) { return simple<TensorOp2Args>(evalDivRatTensor<B>); },
          [](const loss::Min&) { return simple<TensorOp2Args>(evalMinRatTensor<B>); },
          [](const loss::Max&) { return simple<TensorOp2Args>(evalMaxRatTensor<B>); },
          [](const loss::PowRat&) { return simple<TensorOp2Args>(evalPowRat<B>); },
          [](const loss::ReduceAddRatTensor&) { return simple<TensorOp2Args>(evalReduceAddRatTensor<B>); },
          [](const loss::ReduceMulRatTensor&) { return simple<TensorOp2Args>(evalReduceMulRatTensor<B>); },
          [](const loss::ReduceMinRatTensor&) { return simple<TensorOp2Args>(evalReduceMinRatTensor<B>); },
          [](const loss::ReduceMaxRatTensor&) { return simple<TensorOp2Args>(evalReduceMaxRatTensor<B>); },
          [](const loss::At&) { return simple<AtTensorArgs>(evalAtTensor<B>); },
          [](const loss::StackTensor&) { return simple<StackTensorArgs>(stackWithLossLiterals); },
          [](const loss::ConstTensor&) { return simple<ConstTensorArgs>(evalConstTensor<B>); },
          [](const loss::SearchRatTensor&) -> Scheme { return builtin::None{}; },
          [](const loss::MapList&) { return nonSimple<MapListArgs>(evalMapList<B>); },
          [](const loss::FoldList&) { return nonSimple<FoldListArgs>(evalFoldList<B>); },
      },
      f);
}

}  // namespace

namespace loss_detail {
namespace {
template <std::size_t... I>
LossBuiltinFunction functionAtImpl(std::size_t i, std::index_sequence<I...>) {
  // Turns a run-time index into a variant member. For i = 2 the fold finds 0 and 1 unequal,
  // assigns a default-constructed third alternative at 2, and the short-circuit skips the rest. An
  // index past the end would leave the first alternative in place.
  LossBuiltinFunction out;
  ((i == I ? (out = std::variant_alternative_t<I, LossBuiltinFunction>{}, true) : false) || ...);
  return out;
}
}  // namespace

// The member at alternative `i`; `Add` and `Mul` with the rational-tensor domain.
LossBuiltinFunction functionAt(std::size_t i) {
  LossBuiltinFunction f = functionAtImpl(i, std::make_index_sequence<std::variant_size_v<LossBuiltinFunction>>{});
  // The domain is set explicitly because the table slot for this member must hold the rational
  // rule; evalScheme picks out the natural one before it reaches the table.
  if (auto* a = std::get_if<loss::Add>(&f)) a->domain = s::AddDomain::AddRatTensor;
  if (auto* m = std::get_if<loss::Mul>(&f)) m->domain = s::MulDomain::MulRatTensor;
  return f;
}
}  // namespace loss_detail

builtin::BlockingStatus BuiltinBlockingTraits<LossBuiltin>::blockingStatus(const LossBuiltin&,
                                                                            const Spine<LossBuiltin>&) {
  // There is no return statement because this call does not come back, as the noreturn declaration
  // requires.
  platform::developerError(platform::text("Blocking arguments not yet implemented for LossBuiltin"));
}

// The schemes are built once: the normaliser asks for one at every application it meets.
builtin::EvalScheme<LossBuiltin> NormalisableBuiltinTraits<LossBuiltin>::evalScheme(const LossBuiltin& b) {
  static const Scheme addNat = functionScheme(loss::Add{s::AddDomain::AddNat});
  static const Scheme mulNat = functionScheme(loss::Mul{s::MulDomain::MulNat});
  // Slot i holds the scheme of alternative i, so the lookup by index below stays right when the
  // variant is reordered or extended.
  static const std::vector<Scheme> others = [] {
    std::vector<Scheme> all;
    for (std::size_t i = 0; i < std::variant_size_v<LossBuiltinFunction>; ++i)
      all.push_back(functionScheme(loss_detail::functionAt(i)));
    return all;
  }();
  const LossBuiltinFunction* f = b.function();
  if (!f) return builtin::None{};
  // The domain test must come before the table lookup: both domains of Add share one index, and
  // that slot holds the rational-tensor scheme.
  if (const auto* a = std::get_if<loss::Add>(f); a && a->domain == s::AddDomain::AddNat) return addNat;
  if (const auto* m = std::get_if<loss::Mul>(f); m && m->domain == s::MulDomain::MulNat) return mulNat;
  return others[f->index()];
}

}  // namespace quorlan
