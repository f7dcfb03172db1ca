#pragma once
// The arguments given so far to the binders of a telescope walked one binder at a time (a function
// type during argument insertion, an instance candidate's head and solution), with the
// substitution of those arguments carried out only where a result is read: into each binder's type
// and, once, into what is left at the end. Substituting each argument into the rest of the
// telescope as it comes walks the rest once per binder (quadratic in the telescope's length) and
// builds every intermediate copy; the one simultaneous substitution gives the very same
// expression.

#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprSubst.hpp"

namespace quorlan::typecheck {

template <Vocabulary B>
class TelescopeArgs {
 public:
  bool empty() const { return args_.empty(); }
  void clear() { args_.clear(); }
  // The argument of the next binder; it lives outside the telescope.
  void push(Expr<B> arg) { args_.push_back(std::move(arg)); }

  // `e`, standing under the binders given arguments so far (the last one innermost), with those
  // arguments in place of their variables and the indices above them lowered accordingly.
  Expr<B> instantiate(const Expr<B>& e) const { return substDBIntoMany<B>(args_, e); }

 private:
  std::vector<Expr<B>> args_;
};

}  // namespace quorlan::typecheck
