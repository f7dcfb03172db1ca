#pragma once
// An evaluator kept for many applications over one declaration environment.
//
// `evalApp` builds a fresh evaluator per call, and with it the tables of what evaluation works out
// per expression node: which applications of a closure body repeat, the values of closed
// sub-expressions, the evaluation schemes of builtin heads. Applying the same few function values
// many times (the fields of a compiled logic, once per connective and comparison of a long formula)
// then rebuilds those tables at every call. This evaluator keeps them for all its calls. What it
// keeps is what every call would compute alike, so its results are those of `evalApp`.
//
// The definitions are in ReusableEvaluatorImpl.hpp; a vocabulary that uses it instantiates them in
// a .cpp of its own with `QUORLAN_REUSABLE_EVALUATOR_DECLARE`.

#include <memory>

#include "Data/Code/Value.hpp"
#include "Data/FreeEnv.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

namespace nbe_detail {
template <Vocabulary B>
class Evaluator;
}  // namespace nbe_detail

// Holds `freeEnv` by reference: it must outlive the evaluator.
template <Vocabulary B>
class ReusableEvaluator {
 public:
  ReusableEvaluator(Logger& logger, const FreeEnv<B>& freeEnv);
  ~ReusableEvaluator();
  ReusableEvaluator(const ReusableEvaluator&) = delete;
  ReusableEvaluator& operator=(const ReusableEvaluator&) = delete;

  // `f` applied to `args`, as `evalApp`.
  Value<B> app(const Value<B>& f, const Spine<B>& args) const;

 private:
  std::unique_ptr<nbe_detail::Evaluator<B>> evaluator_;
};

#define QUORLAN_REUSABLE_EVALUATOR_DECLARE(EXTERN, B) EXTERN template class ReusableEvaluator<B>;

}  // namespace quorlan
