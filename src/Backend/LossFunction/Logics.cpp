/*
 * Defines the scalar meaning of each differentiable logic as a table from field to closed
 * expression. The expressions are written with small helpers over the expression DSL, all on
 * tensors with an empty dimension list. A `LogicTranslation` builds an entry when it is first
 * looked up and keeps the result, so an unsupported operator costs nothing until someone asks for
 * it. `dslFor` picks the table for a logic; the tables are static, so built entries are shared by
 * all later callers.
 */
#include "Backend/LossFunction/Logics.hpp"

#include <mutex>
#include <string>
#include <utility>

#include <gmpxx.h>

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/DSL.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

namespace s = syntax;
using Field = BooleanDifferentiableLogicField;

struct LogicTranslation::Entry {
  // Left empty for entries created from a ready expression.
  Build build;
  std::optional<platform::Doc> failure;
  // A `once_flag` can be neither copied nor moved, which is why entries are created through
  // `make_shared`.
  std::once_flag once;
  std::optional<Expr<Builtin>> value;
};

LogicTranslation::LogicTranslation(const std::map<Field, Expr<Builtin>>& entries) {
  for (const auto& [field, expr] : entries) {
    auto entry = std::make_shared<Entry>();
    entry->value = expr;
    // Uses up the flag with an empty action. Otherwise the first `lookup` would call the empty
    // `build`, which throws.
    std::call_once(entry->once, [] {});
    entries_.emplace(field, std::move(entry));
  }
}

// Stores the builders without running them, so a table may contain entries whose build raises an
// error.
LogicTranslation LogicTranslation::lazy(const std::map<Field, Build>& entries) {
  LogicTranslation t;
  for (const auto& [field, build] : entries) {
    auto entry = std::make_shared<Entry>();
    entry->build = build;
    t.entries_.emplace(field, std::move(entry));
  }
  return t;
}

LogicTranslation::Build LogicTranslation::deferredFailure(const platform::Doc& failure) {
  // The failure is captured by copy and raised when the build runs, that is, at lookup and not
  // while the table is put together.
  return [failure]() -> Expr<Builtin> { platform::developerError(failure); };
}

LogicTranslation LogicTranslation::failing(const platform::Doc& failure) {
  // This table has no entries. `lookup` and `keys` test `failure_` first, so both raise the
  // message instead of seeming to find an empty logic.
  LogicTranslation t;
  t.failure_ = failure;
  return t;
}

std::optional<Expr<Builtin>> LogicTranslation::lookup(Field field) const {
  if (failure_) platform::developerError(*failure_);
  auto it = entries_.find(field);
  // An absent field is an ordinary result here; the caller decides whether it is an error.
  if (it == entries_.end()) return std::nullopt;
  Entry& entry = *it->second;
  // A failing build leaves the flag unset, so the failure is raised again on the next use.
  std::call_once(entry.once, [&entry] { entry.value = entry.build(); });
  // `call_once` has returned, so the value is set, also when another thread did the building.
  return entry.value;
}

// Runs no build, so a field with a deferred failure is listed like the others.
std::vector<Field> LogicTranslation::keys() const {
  if (failure_) platform::developerError(*failure_);
  std::vector<Field> out;
  for (const auto& [field, entry] : entries_) out.push_back(field);
  return out;
}

namespace {

using D = dsl::DSLExpr<Builtin>;
using Build = LogicTranslation::Build;

// A single rational is a tensor literal with an empty shape, which makes it fit the same tensor
// operations as the parameters.
D rat(long c) {
  return dsl::builtinConstructor<Builtin>(s::RatTensorLiteral{s::ConstantTensor(s::TensorShape{}, mpq_class(c))});
}

D scalarType() { return dsl::tRatTensor<Builtin>(dsl::dimNil<Builtin>()); }

// The operation at the empty dimension list (implicit, irrelevant), then its operands.
D op(const s::BuiltinFunction& f, const std::vector<D>& operands) {
  // The empty dimension list is the argument that logic compilation later replaces with the dims
  // of the real tensors.
  std::vector<dsl::DSLArg<Builtin>> args{{s::Implicit(true), s::Irrelevant, dsl::dimNil<Builtin>()}};
  for (const D& x : operands) args.push_back({s::Explicit, s::Relevant, x});
  return dsl::app<Builtin>(dsl::builtinFunction<Builtin>(f), args);
}
// Addition and multiplication must name the rational tensor domain, which is also the one that
// lifting accepts.
D add(const D& a, const D& b) { return op(s::Add{s::AddDomain::AddRatTensor}, {a, b}); }
D sub(const D& a, const D& b) { return op(s::Sub{}, {a, b}); }
D mul(const D& a, const D& b) { return op(s::Mul{s::MulDomain::MulRatTensor}, {a, b}); }
D div(const D& a, const D& b) { return op(s::Div{}, {a, b}); }
D min(const D& a, const D& b) { return op(s::Min{}, {a, b}); }
D max(const D& a, const D& b) { return op(s::Max{}, {a, b}); }
D neg(const D& a) { return op(s::Neg{}, {a}); }
// pow(a, c): no dimension argument.
D pow(const D& a, long c) {
  // Both operands are explicit, so the first argument is the base and not a dimension list as in
  // `op`.
  return dsl::app<Builtin>(dsl::builtinFunction<Builtin>(s::PowRat{}),
                           {{s::Explicit, s::Relevant, a}, {s::Explicit, s::Relevant, rat(c)}});
}

Build constant(long c) {
  return [c] { return dsl::fromDSL<Builtin>(s::noProvenance, rat(c)); };
}
Build fun1(std::function<D(const D&)> body) {
  return [body] { return dsl::fromDSL<Builtin>(s::noProvenance, dsl::explLam<Builtin>("x", scalarType(), body)); };
}
// Builds a curried function with x as the outer binder and y as the inner one, so x is the first
// parameter when the function is opened. `body` is captured by copy because it runs later, when
// the entry is built.
Build fun2(std::function<D(const D&, const D&)> body) {
  return [body] {
    return dsl::fromDSL<Builtin>(s::noProvenance, dsl::explLam<Builtin>("x", scalarType(), [body](const D& x) {
                                   return dsl::explLam<Builtin>("y", scalarType(),
                                                                [body, x](const D& y) { return body(x, y); });
                                 }));
  };
}

Build notYetSupported(const std::string& op, const std::string& logic) {
  return LogicTranslation::deferredFailure(
      platform::text("Translating " + op + " not yet supported for " + logic + " logic"));
}

// max(0, x - y), the comparison shared by DL2 and the four t-norm logics.
D hinge(const D& x, const D& y) { return max(rat(0), sub(x, y)); }

// The entries the t-norm logics share; conjunction and disjunction are the logic's own.
LogicTranslation tNormLogic(const std::string& name, Build conjunction, Build disjunction) {
  // `name` goes into the messages for the two equality operators and nowhere else. Strict and
  // non-strict comparisons share one hinge: 3 against 5 gives max(0, -2) = 0 and 5 against 3 gives
  // 2. The greater-than forms swap the operands.
  return LogicTranslation::lazy({
      {Field::Truthity, constant(0)},
      {Field::Falsity, constant(1)},
      {Field::Conjunction, std::move(conjunction)},
      {Field::Disjunction, std::move(disjunction)},
      {Field::Negation, fun1([](const D& x) { return sub(rat(1), x); })},
      {Field::LessThan, fun2(hinge)},
      {Field::LessEqual, fun2(hinge)},
      {Field::GreaterThan, fun2([](const D& x, const D& y) { return hinge(y, x); })},
      {Field::GreaterEqual, fun2([](const D& x, const D& y) { return hinge(y, x); })},
      {Field::Equal, notYetSupported("==", name)},
      {Field::NotEqual, notYetSupported("!=", name)},
  });
}

}  // namespace

// Equality is the conjunction of the two non-strict comparisons under the logic's own entries, so
// it is least when x equals y; inequality is its negation.
const LogicTranslation& quorlanTranslation() {
  // Comparisons are plain differences and can be negative: 3 < 5 gives -2 and 5 < 3 gives 2.
  // Equality of 3 and 5 is max(-2, 2) = 2, and of 4 and 4 it is 0; inequality negates these
  // results.
  static const LogicTranslation t = LogicTranslation::lazy({
      {Field::Truthity, constant(-100000)},
      {Field::Falsity, constant(100000)},
      {Field::Conjunction, fun2([](const D& x, const D& y) { return max(x, y); })},
      {Field::Disjunction, fun2([](const D& x, const D& y) { return min(x, y); })},
      {Field::Negation, fun1([](const D& x) { return neg(x); })},
      {Field::LessThan, fun2(sub)},
      {Field::LessEqual, fun2(sub)},
      {Field::GreaterThan, fun2([](const D& x, const D& y) { return sub(y, x); })},
      {Field::GreaterEqual, fun2([](const D& x, const D& y) { return sub(y, x); })},
      {Field::Equal, fun2([](const D& x, const D& y) { return max(sub(x, y), sub(y, x)); })},
      {Field::NotEqual, fun2([](const D& x, const D& y) { return neg(max(sub(x, y), sub(y, x))); })},
  });
  return t;
}

const LogicTranslation& dl2Translation() {
  // Conjunction adds the losses and disjunction multiplies them, so 0 and 2 give 2 and 0. Equality
  // adds the hinges of both directions, of which at most one is above zero: 3 and 5 give 0 + 2 =
  // 2.
  static const LogicTranslation t = LogicTranslation::lazy({
      {Field::Truthity, constant(0)},
      {Field::Falsity, constant(1)},
      {Field::Conjunction, fun2(add)},
      {Field::Disjunction, fun2(mul)},
      {Field::Negation, fun1([](const D& x) { return div(rat(1), x); })},
      {Field::LessThan, fun2(hinge)},
      {Field::LessEqual, fun2(hinge)},
      {Field::GreaterThan, fun2([](const D& x, const D& y) { return hinge(y, x); })},
      {Field::GreaterEqual, fun2([](const D& x, const D& y) { return hinge(y, x); })},
      {Field::Equal, fun2([](const D& x, const D& y) { return add(hinge(x, y), hinge(y, x)); })},
      {Field::NotEqual, fun2([](const D& x, const D& y) { return neg(add(hinge(x, y), hinge(y, x))); })},
  });
  return t;
}

const LogicTranslation& godelTranslation() {
  static const LogicTranslation t =
      tNormLogic("Godel", fun2([](const D& x, const D& y) { return sub(rat(1), min(x, y)); }),
                 fun2([](const D& x, const D& y) { return sub(rat(1), max(x, y)); }));
  return t;
}

const LogicTranslation& lukasiewiczTranslation() {
  // The inner max and min keep results between 0 and 1 for inputs in that range. For 0.75 and 0.5,
  // conjunction is 1 - max(0, 0.25) = 0.75 and disjunction is 1 - min(1.25, 1) = 0.
  static const LogicTranslation t = tNormLogic(
      "Lukasiewicz", fun2([](const D& x, const D& y) { return sub(rat(1), max(rat(0), sub(add(x, y), rat(1)))); }),
      fun2([](const D& x, const D& y) { return sub(rat(1), min(add(x, y), rat(1))); }));
  return t;
}

const LogicTranslation& productTranslation() {
  static const LogicTranslation t =
      tNormLogic("Product", fun2([](const D& x, const D& y) { return sub(rat(1), mul(x, y)); }),
                 fun2([](const D& x, const D& y) { return mul(sub(rat(1), x), sub(rat(1), y)); }));
  return t;
}

// The Yager logic with parameter 1: the inner powers use the exponent 1, the outer its reciprocal,
// also 1.
const LogicTranslation& yagerTranslation() {
  // With exponents of 1 these formulas have the same values as the Lukasiewicz ones: 0.75 and 0.5
  // give 0.75 and 0. The expressions still contain the power operations, so they are different
  // terms.
  static const LogicTranslation t = tNormLogic(
      "Yager",
      fun2([](const D& x, const D& y) {
        return sub(rat(1), max(pow(sub(rat(1), add(pow(sub(rat(1), x), 1), pow(sub(rat(1), y), 1))), 1), rat(0)));
      }),
      fun2([](const D& x, const D& y) { return sub(rat(1), min(pow(add(pow(x, 1), pow(y, 1)), 1), rat(1))); }));
  return t;
}

const LogicTranslation& stlTranslation() {
  // Getting this table succeeds; the message is raised by the first `lookup` or `keys` on it.
  static const LogicTranslation t = LogicTranslation::failing(platform::text("STL logic not yet implemented"));
  return t;
}

// The reference stays valid until the program ends, so callers may keep it.
const LogicTranslation& dslFor(DifferentiableLogicID logic) {
  switch (logic) {
    case DifferentiableLogicID::QuorlanLoss:
      return quorlanTranslation();
    case DifferentiableLogicID::DL2Loss:
      return dl2Translation();
    case DifferentiableLogicID::GodelLoss:
      return godelTranslation();
    case DifferentiableLogicID::LukasiewiczLoss:
      return lukasiewiczTranslation();
    case DifferentiableLogicID::ProductLoss:
      return productTranslation();
    case DifferentiableLogicID::YagerLoss:
      return yagerTranslation();
    case DifferentiableLogicID::STLLoss:
      // Leaves the switch for the final return, which also serves a value outside the enumerators.
      break;
  }
  return stlTranslation();
}

}  // namespace quorlan
