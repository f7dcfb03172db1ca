#include "Backend/Queries/UserVariableElimination/Assertion.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Backend/Queries/Unblock/Purify.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Compile/LiftIf.hpp"
#include "Compile/Rational/LinearExpr.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/ValueIdentity.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace {

using platform::Doc;
using platform::text;
using syntax::ComparisonOp;

Doc friendlyIn(const QuerySetState& state, const StdValue& v) {
  return prettyWith(PrintMode::Friendly, v, getNamedBoundCtx(state.ctx));
}

void logFinalAssertion(const ElimContext& c, const QuerySetState& state, const TensorAssertion& relation) {
  logDebugM(c.logger, LoggingLevel::MaxDetail, [&] {
    const char* symbol[] = {"==", "<=", "<"};
    return text("Final assertion: ") + prettyLinearExprInCtx(getNamedBoundCtx(state.ctx), relation.linearExpr) + text(" ") +
           text(symbol[static_cast<int>(relation.relation)]) + text(" 0");
  });
}

Arg<StdValue> implicitIrrelevant(StdValue v) {
  return Arg<StdValue>{noProvenance, syntax::implicitArgVisibility, syntax::Irrelevant, std::move(v)};
}

StdValue ratTypeValue() { return StdValue::VBuiltin(Builtin{syntax::BuiltinType{syntax::RatType{}}}); }
StdValue boolTypeValue() { return StdValue::VBuiltin(Builtin{syntax::BuiltinType{syntax::BoolType{}}}); }

// The comparison split along its first dimension: the comparisons of the operands' elements,
// stacked and reduced by conjunction (by disjunction for a disequality, which holds when some
// element differs).
StdValue elementComparisons(const ElimContext& c, ComparisonOp op, const TensorOp2Args<StdValue>& args) {
  std::optional<std::vector<std::int64_t>> ds = getDims(args.tensorOp2Dims.expr);
  if (!ds || ds->empty()) {
    compilerDeveloperError(text("unexpected dimensions ") + prettyVerbose(args.tensorOp2Dims.expr));
  }
  const std::int64_t n = ds->front();
  const std::vector<std::int64_t> rest(ds->begin() + 1, ds->end());
  const StdValue restDims = mkDims<StdValue>(rest);
  std::vector<StdValue> comparisons;
  comparisons.reserve(static_cast<std::size_t>(n));
  auto element = [&](const StdValue& t, std::int64_t i) {
    return evalAtTensor<Builtin>(c.logger, AtTensorArgs<StdValue>{implicitIrrelevant(ratTypeValue()),
                                                                  implicitIrrelevant(INatLiteral<StdValue>(n)),
                                                                  implicitIrrelevant(restDims), t,
                                                                  IIndexLiteral<StdValue>(i)});
  };
  for (std::int64_t i = 0; i < n; ++i) {
    comparisons.push_back(evalCompareRatTensor<Builtin>(
        c.logger, op,
        TensorOp2Args<StdValue>{implicitIrrelevant(restDims), element(args.tensorOp2Arg1, i), element(args.tensorOp2Arg2, i)}));
  }
  StdValue stacked = evalStackTensor<Builtin>(
      c.logger, StackTensorArgs<StdValue>{implicitIrrelevant(boolTypeValue()), INatLiteral<StdValue>(n),
                                          implicitIrrelevant(restDims), std::move(comparisons)});
  TensorOp2Args<StdValue> reduce{args.tensorOp2Dims, IBoolLiteral<StdValue>(op != ComparisonOp::Ne), std::move(stacked)};
  return op == ComparisonOp::Ne ? evalReduceOrTensor<Builtin>(c.logger, reduce) : evalReduceAndTensor<Builtin>(c.logger, reduce);
}

// a != b as (a < b) or (a > b) for scalars, element by element for tensors; a format without strict
// inequalities cannot express it at all.
StdValue compileDisequality(const ElimContext& c, const TensorOp2Args<StdValue>& args) {
  const QueryFormat& format = c.metaData.queryFormat;
  if (!format.supportsStrictInequalities) {
    throw CompileError(errors::UnsupportedInequality{format.queryFormatID, c.metaData.propertyProvenance});
  }
  std::optional<std::vector<std::int64_t>> ds = getDims(args.tensorOp2Dims.expr);
  if (ds && ds->empty()) {
    StdValue lt = fromBoolValue(VCompareRatTensorReduced{ComparisonOp::Lt, args});
    StdValue gt = fromBoolValue(VCompareRatTensorReduced{ComparisonOp::Gt, args});
    return fromBoolValue(VOr{TensorOp2Args<StdValue>{args.tensorOp2Dims, std::move(lt), std::move(gt)}});
  }
  return elementComparisons(c, ComparisonOp::Ne, args);
}

// The tensor of a scalar rational literal, read in place in the value.
const RationalTensor* scalarLiteral(const StdValue& v) {
  const auto* app = v.asVBuiltin();
  if (!app || !app->spine.empty()) return nullptr;
  const auto* constructor = std::get_if<syntax::BuiltinConstructor>(&app->builtin);
  const auto* literal = constructor ? std::get_if<syntax::RatTensorLiteral>(constructor) : nullptr;
  if (!literal || !literal->value().shape().empty()) return nullptr;
  return &literal->value();
}

// The level of a bound variable applied to nothing.
std::optional<Lv> boundVariable(const StdValue& v) {
  const auto* x = v.asVBoundVar();
  if (!x || !x->spine.empty()) return std::nullopt;
  return x->level;
}

// The spine of an application of the builtin function F to exactly `arity` arguments.
template <class F>
const StdSpine* applicationOf(const StdValue& v, std::size_t arity) {
  const auto* app = v.asVBuiltin();
  if (!app || app->spine.size() != arity) return nullptr;
  const auto* f = std::get_if<syntax::BuiltinFunction>(&app->builtin);
  return f && std::holds_alternative<F>(*f) ? &app->spine : nullptr;
}

std::optional<std::int64_t> indexLiteral(const StdValue& v) {
  const auto* app = v.asVBuiltin();
  if (!app || !app->spine.empty()) return std::nullopt;
  const auto* constructor = std::get_if<syntax::BuiltinConstructor>(&app->builtin);
  const auto* index = constructor ? std::get_if<syntax::IndexLiteral>(constructor) : nullptr;
  if (!index) return std::nullopt;
  return index->value;
}

// The element i of a stack of tensors (the type, the first dimension and the remaining dimensions
// come before the elements), read in place as evaluation reads it; nothing for any other tensor or
// an index out of range.
const StdValue* stackedElement(const StdValue& tensor, std::int64_t i) {
  constexpr std::size_t fixed = 3;
  const auto* app = tensor.asVBuiltin();
  if (!app || app->spine.size() < fixed) return nullptr;
  const auto* f = std::get_if<syntax::BuiltinFunction>(&app->builtin);
  if (!f || !std::holds_alternative<syntax::StackTensor>(*f)) return nullptr;
  if (i < 0 || static_cast<std::size_t>(i) >= app->spine.size() - fixed) return nullptr;
  return &app->spine[fixed + static_cast<std::size_t>(i)].expr;
}

// A side of an element comparison: a literal (no variable), or a variable minus a literal. The
// literal is read in place in the side's value, which outlives the side.
struct ElementSide {
  std::optional<Lv> variable;
  const RationalTensor* constant;
};

// The sides' forms read from their heads and spines, without views: a scalar literal, or a
// subtraction (its dimensions, then the operands) of a scalar literal from a bound variable.
std::optional<ElementSide> elementSide(const StdValue& v) {
  if (const RationalTensor* literal = scalarLiteral(v)) return ElementSide{std::nullopt, literal};
  const StdSpine* sub = applicationOf<syntax::Sub>(v, 3);
  if (!sub) return std::nullopt;
  std::optional<Lv> variable = boundVariable((*sub)[1].expr);
  if (!variable) return std::nullopt;
  const RationalTensor* literal = scalarLiteral((*sub)[2].expr);
  if (!literal) return std::nullopt;
  return ElementSide{variable, literal};
}

Relation relationFor(ComparisonOp op) {
  return op == ComparisonOp::Eq                             ? Relation::OEq
         : op == ComparisonOp::Le || op == ComparisonOp::Ge ? Relation::OLe
                                                            : Relation::OLt;
}

// The constant of a side relation, computed from the two literals: -(c + e) when the variable's side
// comes first (v - c against e), e + c otherwise (e against v - c).
RationalTensor sidesConstant(bool variableFirst, const RationalTensor& c, const RationalTensor& e) {
  if (!variableFirst) return addConstants(rationalOne(), rationalOne(), e, c);
  // (v - c) - e: the two steps (0 - c, then the difference) give the constant zero when both are
  // constant zeros, -e in e's form when c is one, -c in c's form when e is one, and otherwise the
  // elementwise -c - e, a constant tensor when both are: so does the one step.
  const bool cZero = isConstantZero(c);
  const bool eZero = isConstantZero(e);
  if (cZero && eZero) return scalarZeroTensor();
  if (cZero) return scaleConstant(rationalMinusOne(), e);
  if (eZero) return scaleConstant(rationalMinusOne(), c);
  return syntax::zipWithTensor(
      [](const mpq_class& p, const mpq_class& q) {
        mpq_class sum = sumOfRationals(p, q, false);
        mpq_neg(sum.get_mpq_t(), sum.get_mpq_t());
        return sum;
      },
      c, e);
}

// The constants of element bounds repeat: the pixels of a dataset take few distinct values, and
// the bound is the same for all of them. The constants of scalar literals whose numerators and
// denominators fit in a machine word are remembered by value in a small table of the thread, and
// shared with every later relation of the same two literals (a tensor shares its immutable storage
// when copied), so repeated pairs cost a lookup instead of rational arithmetic and new numbers. An
// entry is used only when both literals and the form are equal to the ones it was computed from,
// so a collision only costs the computation.
class SidesConstantMemo {
 public:
  RationalTensor constant(bool variableFirst, const RationalTensor& c, const RationalTensor& e) {
    Key key;
    if (!c.isConstant() || !e.isConstant() || !c.shape().empty() || !e.shape().empty() ||
        !key.read(variableFirst, c.constantValue(), e.constantValue())) {
      return sidesConstant(variableFirst, c, e);
    }
    // Open addressing over a short run of slots; when the run is full its first entry is replaced.
    const std::size_t start = key.slot();
    std::unique_ptr<Entry>* target = &entries_[start];
    for (std::size_t probe = 0; probe < maxProbes; ++probe) {
      std::unique_ptr<Entry>& candidate = entries_[(start + probe) & (slotCount - 1)];
      if (!candidate) {
        target = &candidate;
        break;
      }
      if (candidate->key == key) return candidate->constant;
    }
    RationalTensor computed = sidesConstant(variableFirst, c, e);
    if (*target) {
      (*target)->key = key;
      (*target)->constant = computed;
    } else {
      *target = std::make_unique<Entry>(Entry{key, computed});
    }
    return computed;
  }

 private:
  static constexpr unsigned slotBits = 11;
  static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
  static constexpr std::size_t maxProbes = 8;

  // The form and the two literals, each as the sign and magnitude of its numerator and the
  // magnitude of its denominator.
  struct Key {
    std::uint64_t words[5] = {};

    static bool word(mpz_srcptr z, std::uint64_t& out) {
      const std::size_t size = mpz_size(z);
      if (size > 1) return false;
      out = size == 0 ? 0 : static_cast<std::uint64_t>(mpz_getlimbn(z, 0));
      return true;
    }
    bool read(bool variableFirst, const mpq_class& c, const mpq_class& e) {
      words[0] = (variableFirst ? 1U : 0U) | (mpq_sgn(c.get_mpq_t()) < 0 ? 2U : 0U) | (mpq_sgn(e.get_mpq_t()) < 0 ? 4U : 0U);
      return word(mpq_numref(c.get_mpq_t()), words[1]) && word(mpq_denref(c.get_mpq_t()), words[2]) &&
             word(mpq_numref(e.get_mpq_t()), words[3]) && word(mpq_denref(e.get_mpq_t()), words[4]);
    }
    std::size_t slot() const {
      std::uint64_t h = words[0] * 0x27D4EB2F165667C5ULL;
      h ^= words[1] * 0x9E3779B97F4A7C15ULL;
      h ^= words[2] * 0xC2B2AE3D27D4EB4FULL;
      h ^= words[3] * 0x165667B19E3779F9ULL;
      h ^= words[4] * 0xD6E8FEB86659FD93ULL;
      h ^= h >> 29;
      h *= 0xBF58476D1CE4E5B9ULL;
      return static_cast<std::size_t>(h >> (64 - slotBits));
    }
    friend bool operator==(const Key&, const Key&) = default;
  };

  struct Entry {
    Key key;
    RationalTensor constant;
  };

  std::vector<std::unique_ptr<Entry>> entries_ = std::vector<std::unique_ptr<Entry>>(slotCount);
};

// The thread's table, made on first use and never freed: it lives as long as the thread's work.
SidesConstantMemo& sidesConstantMemo() {
  thread_local SidesConstantMemo* memo = new SidesConstantMemo();
  return *memo;
}

// The relation a - b (compared with zero) of a pure element comparison, exactly one side of which
// holds the variable.
TensorAssertion sidesRelation(Relation relation, const ElementSide& a, const ElementSide& b) {
  // The linear form of v - c is v with the constant 0 - c; the relation is a - b. The constant is
  // formed by the `addConstants` steps the linear forms and their difference take, or by one step
  // with the same value and form.
  std::vector<std::pair<TensorVariable, mpq_class>> terms;
  terms.reserve(1);
  if (a.variable) {
    // (v - c) - e: the variable's coefficient stays 1, and the constant is -(c + e) in one step.
    terms.emplace_back(TensorVariable(*a.variable), 1);
    RationalTensor constant = sidesConstantMemo().constant(true, *a.constant, *b.constant);
    return TensorAssertion{relation, TensorLinearExpr{std::move(terms), std::move(constant)}};
  }
  // e - (v - c): the variable's coefficient is negated, and the constant is e + c in one step. The
  // two steps give e when c is a constant zero, c's value in c's form when e is one, and otherwise
  // the elementwise e + c, a constant tensor when both are: so does the one step.
  terms.emplace_back(TensorVariable(*b.variable), -1);
  RationalTensor constant = sidesConstantMemo().constant(false, *b.constant, *a.constant);
  return TensorAssertion{relation, TensorLinearExpr{std::move(terms), std::move(constant)}};
}

// The value standing for a bound variable while unblocking: the value recorded for it (its element
// variables), itself when none is.
StdValue boundVariableValue(const QuerySetState& state, Lv lv) {
  (void)lookupTensorVariableInfo(state.ctx, TensorVariable(lv));
  if (std::optional<StdValue> recorded = lookupChildVariablesExpr(state.ctx, TensorVariable(lv))) {
    return std::move(*recorded);
  }
  return StdValue::VBoundVar(lv);
}

// Whether the value is the empty list of dimensions.
bool isNilDims(const StdValue& v) {
  const auto* app = v.asVBuiltin();
  if (!app || app->spine.size() != 1) return false;
  const auto* constructor = std::get_if<syntax::BuiltinConstructor>(&app->builtin);
  return constructor && std::holds_alternative<syntax::Nil>(*constructor);
}

}  // namespace

TensorAssertion relationOf(ComparisonOp op, const TensorLinearExpr& l, const TensorLinearExpr& r) {
  const mpq_class& one = rationalOne();
  const mpq_class& minusOne = rationalMinusOne();
  switch (op) {
    case ComparisonOp::Le: return TensorAssertion{Relation::OLe, addExprs(one, minusOne, l, r)};
    case ComparisonOp::Lt: return TensorAssertion{Relation::OLt, addExprs(one, minusOne, l, r)};
    case ComparisonOp::Ge: return TensorAssertion{Relation::OLe, addExprs(one, minusOne, r, l)};
    case ComparisonOp::Gt: return TensorAssertion{Relation::OLt, addExprs(one, minusOne, r, l)};
    case ComparisonOp::Eq: return TensorAssertion{Relation::OEq, addExprs(one, minusOne, l, r)};
    case ComparisonOp::Ne: break;
  }
  syntax::developerError(text("A disequality reached the relation table"));
}

std::optional<TensorAssertion> elementRelation(ComparisonOp op, const StdValue& lhs, const StdValue& rhs) {
  if (op == ComparisonOp::Ne) return std::nullopt;
  const bool flipped = op == ComparisonOp::Ge || op == ComparisonOp::Gt;
  std::optional<ElementSide> a = elementSide(flipped ? rhs : lhs);
  if (!a) return std::nullopt;
  std::optional<ElementSide> b = elementSide(flipped ? lhs : rhs);
  if (!b || a->variable.has_value() == b->variable.has_value()) return std::nullopt;
  return sidesRelation(relationFor(op), *a, *b);
}

// The general steps, taken here in short: unblocking leaves the literals as they are, replaces x by
// the value recorded for it (looked up alone, which changes no state) and reads the element again
// (in place from the stack of element variables usually recorded, as evaluation does).
// When that element is a bound variable v and c is no constant zero (the one operand for which the
// subtraction reduces), the side unblocks to the neutral subtraction v - c. A comparison of scalars
// whose sides are not both literals evaluates to the neutral pointwise comparison of the sides,
// which holds no minimum, maximum or conditional: it is pure, and its relation is the one
// `elementRelation` builds from the sides, as here.
std::optional<TensorAssertion> elementReadRelation(const ElimContext& c, const QuerySetState& state,
                                                   ComparisonOp op, const TensorOp2Args<StdValue>& args) {
  return elementReadRelation(c, state, op, args.tensorOp2Dims, args.tensorOp2Arg1, args.tensorOp2Arg2);
}

std::optional<TensorAssertion> elementReadRelation(const ElimContext& c, const QuerySetState& state,
                                                   ComparisonOp op, const Arg<StdValue>& dims,
                                                   const StdValue& lhs, const StdValue& rhs) {
  if (op == ComparisonOp::Ne) return std::nullopt;
  const bool flipped = op == ComparisonOp::Ge || op == ComparisonOp::Gt;
  const StdValue& first = flipped ? rhs : lhs;
  const StdValue& second = flipped ? lhs : rhs;
  const RationalTensor* literalFirst = scalarLiteral(first);
  const RationalTensor* literalSecond = literalFirst ? nullptr : scalarLiteral(second);
  if (!literalFirst && !literalSecond) return std::nullopt;
  const StdSpine* sub = applicationOf<syntax::Sub>(literalFirst ? second : first, 3);
  if (!sub) return std::nullopt;
  const RationalTensor* subtracted = scalarLiteral((*sub)[2].expr);
  if (!subtracted || isConstantZero(*subtracted)) return std::nullopt;
  // x ! i: the type, the first dimension, the remaining dimensions, the tensor, the index.
  const StdSpine* at = applicationOf<syntax::AtTensor>((*sub)[1].expr, 5);
  if (!at) return std::nullopt;
  const std::optional<std::int64_t> index = indexLiteral((*at)[4].expr);
  const std::optional<Lv> tensor = boundVariable((*at)[3].expr);
  if (!index || !tensor) return std::nullopt;
  // Dimensions [], the empty list.
  if (!isNilDims(dims.expr)) return std::nullopt;
  // The value standing for the tensor while unblocking: the value recorded for it (its element
  // variables), read in place, or the bound variable itself when none is.
  std::optional<StdValue> unrecorded;
  const StdValue* replaced = childVariablesExprIn(state.ctx, TensorVariable(*tensor));
  if (!replaced) replaced = &unrecorded.emplace(StdValue::VBoundVar(*tensor));
  std::optional<Lv> variable;
  if (const StdValue* element = stackedElement(*replaced, *index)) {
    variable = boundVariable(*element);
  } else {
    if (lift_if::matchIIf(*replaced)) return std::nullopt;
    variable = boundVariable(evalAtTensor<Builtin>(
        c.logger, AtTensorArgs<StdValue>{(*at)[0], (*at)[1], (*at)[2], *replaced, (*at)[4].expr}));
  }
  if (!variable) return std::nullopt;
  const ElementSide variableSide{variable, subtracted};
  const ElementSide literalSide{std::nullopt, literalFirst ? literalFirst : literalSecond};
  const Relation relation = relationFor(op);
  return literalFirst ? sidesRelation(relation, literalSide, variableSide)
                      : sidesRelation(relation, variableSide, literalSide);
}

unblock::UnblockingActions eliminationActions(const ElimContext& c, QuerySetState& state) {
  return unblock::UnblockingActions{
      [&state](Lv lv) -> StdValue { return boundVariableValue(state, lv); },
      [&c, &state](const std::string& name, const StdValue& input) -> StdValue {
        // The heading prints the whole network input, so it is built only when it is logged.
        const Doc heading = shouldLog(c.logger, LoggingLevel::MaxDetail)
                                ? text("unblock-network-app ") + text(name) + text(" ") + friendlyIn(state, input)
                                : platform::empty();
        return logCompilerSection(c.logger, LoggingLevel::MaxDetail, heading, [&]() -> StdValue {
          auto found = c.metaData.networkCtx.find(name);
          if (found == c.metaData.networkCtx.end()) {
            compilerDeveloperError(text("Expecting '") + text(name) + text("' to be a @network"));
          }
          auto [inputVar, outputVar, extended] =
              addNetworkApplicationToGlobalCtx(name, found->second, std::move(state.ctx), input);
          state.ctx = std::move(extended);
          const auto& inputDims = found->second.networkType.inputTensor.dimensions;
          StdValue equality = fromBoolValue(VCompareRatTensorReduced{
              ComparisonOp::Eq, TensorOp2Args<StdValue>{implicitIrrelevant(mkDims<StdValue>(inputDims)), inputVar, input}});
          state.networkEqualities.push_back(equality);
          logDebugM(c.logger, LoggingLevel::MaxDetail, [&] { return text("note-input-equality ") + friendlyIn(state, equality); });
          logDebugM(c.logger, LoggingLevel::MaxDetail, [&] { return text("new-expr ") + friendlyIn(state, outputVar); });
          return outputVar;
        });
      }};
}

// Whether a power is applied anywhere in the value (closures are not opened). Each shared node is
// visited once, with a loop.
static bool appliesPower(const StdValue& root) {
  std::unordered_set<const void*> seen;
  std::vector<const StdValue*> pending{&root};
  while (!pending.empty()) {
    const StdValue* v = pending.back();
    pending.pop_back();
    if (!seen.insert(valueNodeAddress(*v)).second) continue;
    const StdSpine* spine = nullptr;
    if (const auto* b = v->asVBuiltin()) {
      const auto* f = std::get_if<syntax::BuiltinFunction>(&b->builtin);
      if (f && std::holds_alternative<syntax::PowRat>(*f)) return true;
      spine = &b->spine;
    } else if (const auto* x = v->asVFreeVar()) {
      spine = &x->spine;
    } else if (const auto* x = v->asVBoundVar()) {
      spine = &x->spine;
    }
    if (spine)
      for (const auto& a : *spine) pending.push_back(&a.expr);
  }
  return false;
}

static CompiledComparison compileComparisonOf(const ElimContext& c, QuerySetState& state, ComparisonOp op,
                                              const TensorOp2Args<StdValue>& args) {
  if (op == ComparisonOp::Ne) return compileDisequality(c, args);
  // Once per assertion: the log lines are built only when they are written.
  const bool logging = shouldLog(c.logger, LoggingLevel::MaxDetail);
  // The usual element comparison, straight to its relation; the general steps write the log.
  if (!logging) {
    if (std::optional<TensorAssertion> relation = elementReadRelation(c, state, op, args)) return std::move(*relation);
  }
  if (logging) logDebug(c.logger, LoggingLevel::MaxDetail, platform::empty());
  const Doc heading = logging ? text("assertion compilation") : platform::empty();
  return logCompilerPass(c.logger, LoggingLevel::MaxDetail, heading, [&]() -> CompiledComparison {
    logDebugM(c.logger, LoggingLevel::MaxDetail, [&] {
      return text("assertion: ") + friendlyIn(state, fromBoolValue(VCompareRatTensorReduced{op, args})) + platform::hardline();
    });
    unblock::UnblockEnv env{c.logger, c.freeEnv, [&state] { return getNamedBoundCtx(state.ctx); }};
    unblock::PurifyResult purified = unblock::tryPurifyAssertion(env, eliminationActions(c, state), op, args);
    if (auto* more = std::get_if<StdValue>(&purified)) {
      logDebugM(c.logger, LoggingLevel::MaxDetail,
                [&] { return text("Additional boolean structure found: ") + friendlyIn(state, *more); });
      return *more;
    }
    const auto& pure = std::get<TensorOp2Args<StdValue>>(purified);
    std::optional<std::vector<std::int64_t>> dims = getDims(pure.tensorOp2Dims.expr);
    if (!dims) syntax::developerError(text("Non-concrete dimensions found ") + prettyVerbose(pure.tensorOp2Dims.expr));
    if (dims->empty()) {
      if (std::optional<TensorAssertion> relation = elementRelation(op, pure.tensorOp2Arg1, pure.tensorOp2Arg2)) {
        logFinalAssertion(c, state, *relation);
        return std::move(*relation);
      }
    }
    auto linear = compileLinearRelation<TensorVariable>([](Lv lv) { return TensorVariable(lv); }, *dims,
                                                        pure.tensorOp2Arg1, pure.tensorOp2Arg2);
    if (auto* sides = std::get_if<std::pair<TensorLinearExpr, TensorLinearExpr>>(&linear)) {
      TensorAssertion relation = relationOf(op, sides->first, sides->second);
      logFinalAssertion(c, state, relation);
      return relation;
    }
    const LinearityError& error = std::get<LinearityError>(linear);
    if (std::holds_alternative<NonLinearity>(error)) {
      throw CompileError(errors::UnsupportedNonLinearConstraint{c.metaData.queryFormat.queryFormatID,
                                                                c.metaData.propertyProvenance, errors::Placeholder{}});
    }
    if (const auto* unexpected = std::get_if<UnexpectedExpr>(&error)) {
      syntax::developerError(text("unexpected expression ") + prettyVerbose(unexpected->value));
    }
    const auto& unreduced = std::get<UnreducedExpr>(error);
    logDebugM(c.logger, LoggingLevel::MaxDetail,
              [&] { return text("Non-variable expression found: ") + friendlyIn(state, unreduced.value); });
    StdValue split = elementComparisons(c, op, pure);
    logDebugM(c.logger, LoggingLevel::MaxDetail,
              [&] { return text("Converting to element comparison: ") + friendlyIn(state, split); });
    return split;
  });
}

CompiledComparison compileComparison(const ElimContext& c, QuerySetState& state, ComparisonOp op,
                                     const TensorOp2Args<StdValue>& args) {
  try {
    return compileComparisonOf(c, state, op, args);
  } catch (const platform::DeveloperError&) {
    // A power left unevaluated has a base or an exponent that is not constant: no query format can
    // hold it. It is a non-linear constraint, which the diagnosis then explains; any other failure
    // stays what it is. The sides are only searched once the compilation has failed.
    if (appliesPower(args.tensorOp2Arg1) || appliesPower(args.tensorOp2Arg2))
      throw CompileError(errors::UnsupportedNonLinearConstraint{c.metaData.queryFormat.queryFormatID,
                                                                c.metaData.propertyProvenance, errors::Placeholder{}});
    throw;
  }
}

}  // namespace quorlan
