/*
 * Turns a standard value into a loss value in one recursive walk. `value` wraps each node in an
 * enter and an exit log line, and `rules` picks the case by kind. A builtin then keeps its shape
 * around converted arguments, is replaced by a field of the compiled logic, is unfolded and
 * converted again, or ends the conversion with an error. The bound context in `ctx_` is the state
 * the walk shares: its size numbers the next bound variable, so a body has to be opened before its
 * binder is pushed and converted while the binder is there. The two entry points differ only in
 * that `convertExpr` normalises first.
 */
#include "Backend/LossFunction/LossCompilation.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Backend/LossFunction/Domain.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using platform::Doc;
using platform::Overloaded;
using platform::text;
using L = LossBuiltin;
using LV = Value<L>;
using SV = Value<Builtin>;
using TF = TensorDifferentiableLogicField;

constexpr const char* pass = "logic translation";

Doc printStd(const SV& v, const NamedBoundCtx& names) { return prettyFriendly(WithContext(v, names)); }

LV lossBuiltin(LossBuiltin b, Spine<L> spine) { return LV::VBuiltin(std::move(b), std::move(spine)); }

ValueArg<L> explicitNoProv(LV v) { return ValueArg<L>{s::noProvenance, s::Explicit, s::Relevant, std::move(v)}; }

class Converter {
 public:
  // `fields_` is built from `noDeclarations_`, and members are initialised in the order they are
  // declared, so `noDeclarations_` must stay declared above it.
  explicit Converter(LossContext& ctx) : ctx_(ctx), fields_(ctx.logger, noDeclarations_) {}

  // Every level of a deep value (a long formula) passes through `value` and `rules`, so what only
  // some values need (debug lines, errors, binders) is kept in functions of its own: its locals
  // would enlarge every level's stack frame, and the levels of a long formula touch that much more
  // fresh stack.
  LV value(const SV& u) {
    enter(u);
    LV result = rules(u);
    exit(result);
    return result;
  }

 private:
  LossContext& ctx_;
  // The logic's fields are applied once per connective and comparison of the value, always over
  // no declarations: one evaluator serves every application, so what evaluation works out per
  // field body is worked out once per conversion.
  const FreeEnv<L> noDeclarations_;
  const ReusableEvaluator<L> fields_;

  Logger& logger() { return ctx_.logger; }
  // The number of binders above the current value, which is also the level the next bound variable
  // takes: under two binders, levels 0 and 1 are in use and the next variable is level 2.
  Lv depth() const { return Lv(static_cast<std::int64_t>(ctx_.bound.getBoundCtx().size())); }

  // Converts the arguments from left to right and keeps their provenance, visibility and
  // relevance. Irrelevant arguments are converted too, so an unsupported builtin inside one still
  // ends the conversion.
  [[gnu::noinline]] Spine<L> spine(const Spine<Builtin>& s) {
    Spine<L> out;
    out.reserve(s.size());
    for (const auto& a : s) out.push_back(ValueArg<L>{a.provenance, a.visibility, a.relevance, value(a.expr)});
    return out;
  }

  // Converts the binder's type in the context outside the binder. Callers do this before
  // `convertUnder` pushes it, because the type cannot mention the variable it introduces.
  ValueBinder<L> binder(const ValueBinder<Builtin>& b) {
    return ValueBinder<L>{b.provenance, b.displayForm, b.visibility, b.relevance, value(b.type)};
  }

  // The returned reference points into the logic's own map, so it holds only while that map is
  // left alone. A field absent from the map ends the conversion instead of yielding a default.
  const LV& field(TF f) {
    const auto& fields = ctx_.env.logic.fields;
    auto it = fields.find(f);
    if (it == fields.end())
      compilerDeveloperError(text("Non-compiled logic field '") + pretty(f) + text("' found"));
    return it->second;
  }

  // The field's value applied to the (converted) arguments of the operation it replaces.
  [[gnu::noinline]] LV substitute(TF f, Spine<L> args) {
    const LV& definition = field(f);
    logDebugM(logger(), LoggingLevel::MaxDetail, [&] {
      return text("subst-field " + show(f) + ": ") + prettyLossValue(definition, NamedBoundCtx());
    });
    return fields_.app(definition, args);
  }

  [[noreturn]] void unsupported(const Builtin& b) {
    // A builtin inside a value carries no source position here, so the error identifies the
    // enclosing declaration and leaves the provenance empty.
    throw CompileError(errors::UnsupportedLossOperation{ctx_.env.declaration, s::noProvenance, s::prettyBuiltin(b)});
  }

  // The body of a closure under its binder, which stands for the bound variable of the current depth.
  SV openClosure(const ValueBinder<Builtin>& b, const Closure<Builtin>& c) {
    // The variable's level is `depth()` at this moment, so this has to run before the same binder
    // is pushed. Afterwards the context would be one larger and the variable would get the level
    // of a binder nested inside.
    BoundEnv<Builtin> env = extendEnvWithBound<Builtin>(depth(), b, c.env);
    return eval<Builtin>(logger(), ctx_.freeEnv, env, c.body);
  }

  // The body converted with the binder pushed, read back one level deeper, as a closure over the
  // context without it.
  Closure<L> convertUnder(const ValueBinder<Builtin>& b, const SV& body) {
    // The depth and the environment are both taken before the push. With two binders above, `env`
    // covers levels 0 and 1, the body's own variable is level 2, and the body is read back at
    // depth 3; that variable is left for whoever applies the closure.
    Lv n = depth();
    BoundEnv<L> env = boundContextToEnv<L>(ctx_.bound.getBoundCtx());
    // The body is converted inside the callback because only there does `depth()` count this
    // binder, so binders nested in the body get the levels after it. The type is stripped since
    // the context stores none.
    Expr<L> e = ctx_.bound.addBinderToContext(stripBinderType(b), [&] {
      LV converted = value(body);
      return quote<L, L>(s::noProvenance, Lv(n.unLv + 1), converted);
    });
    return Closure<L>{std::move(env), std::move(e)};
  }

  [[gnu::noinline]] void enter(const SV& u) {
    logDebugM(ctx_.logger, LoggingLevel::MaxDetail,
              [&] { return text("enter-loss : ") + printStd(u, ctx_.bound.getNamedBoundCtx()); });
    ctx_.logger.incrCallDepth();
  }

  [[gnu::noinline]] void exit(const LV& result) {
    // Lowered before logging, so that the exit line has the same call depth as its enter line,
    // which is logged before the depth is raised.
    ctx_.logger.decrCallDepth();
    logDebugM(ctx_.logger, LoggingLevel::MaxDetail,
              [&] { return text("exit-loss :  ") + prettyLossValue(result, ctx_.bound.getNamedBoundCtx()); });
  }

  [[noreturn]] [[gnu::noinline]] static void unexpected(const char* what) { s::unexpectedExprError(pass, text(what)); }
  [[noreturn]] [[gnu::noinline]] static void unexpected(const Builtin& b) {
    s::unexpectedExprError(pass, s::prettyBuiltin(b));
  }
  [[noreturn]] [[gnu::noinline]] static void foreachUnsupported() {
    platform::developerError(text("Conversion of `foreach` not yet supported"));
  }

  // Dispatches on the kind of the value. Metavariables and records have no loss form and stop the
  // conversion. The switch has no default, so a compiler can warn when a kind is added, and the
  // call after it covers a kind outside the enumeration.
  [[gnu::noinline]] LV rules(const SV& u) {
    switch (u.kind()) {
      case ValueKind::VUniverse:
        return LV::VUniverse(u.asVUniverse()->level);
      case ValueKind::VMeta:
        unexpected("VMeta");
      case ValueKind::VFreeVar: {
        // A free variable is kept by name and only its arguments are converted; its definition is
        // not unfolded here, unlike that of a derived function.
        const auto* x = u.asVFreeVar();
        return LV::VFreeVar(x->identifier, spine(x->spine));
      }
      case ValueKind::VBoundVar: {
        // Levels count binders from the outermost inwards, and the conversion pushes one binder
        // for each one it opens, so the level carries over unchanged.
        const auto* x = u.asVBoundVar();
        return LV::VBoundVar(x->level, spine(x->spine));
      }
      case ValueKind::VBuiltin: {
        const auto* x = u.asVBuiltin();
        return builtin(x->builtin, x->spine);
      }
      case ValueKind::VLam:
      case ValueKind::VPi:
        return binding(u);
      case ValueKind::VRecord:
        unexpected("VRecord");
      case ValueKind::VRecordAcc:
        unexpected("VRecordAcc");
    }
    unexpected("value");
  }

  // A lambda or a Pi type.
  [[gnu::noinline]] LV binding(const SV& u) {
    if (const auto* x = u.asVLam()) {
      ValueBinder<L> b = binder(x->binder);
      SV body = openClosure(x->binder, x->closure);
      // `convertUnder` is given the original `x->binder` and not the converted `b`, so it does not
      // matter whether `b` is moved from before or after the body is converted.
      return LV::VLam(std::move(b), convertUnder(x->binder, body));
    }
    const auto* x = u.asVPi();
    ValueBinder<L> b = binder(x->binder);
    SV body = openClosure(x->binder, x->closure);
    return LV::VPi(std::move(b), convertUnder(x->binder, body));
  }

  // Sorts the builtin by family. A cast is reported as an operation the loss vocabulary lacks,
  // while type classes, their operations and index domain constraints are treated as forms that
  // should not have got this far.
  [[gnu::noinline]] LV builtin(const Builtin& b, const Spine<Builtin>& s) {
    return std::visit(
        Overloaded{
            [&](const s::BuiltinFunction& f) { return function(b, f, s); },
            [&](const s::BuiltinConstructor& c) { return constructor(b, c, s); },
            [&](const s::BuiltinType& t) { return type(t, s); },
            [&](const s::BuiltinCast&) -> LV { unsupported(b); },
            [&](const s::DerivedFunction& d) { return derived(d, s); },
            [&](const s::TypeClass& c) -> LV { s::unexpectedExprError(pass, s::prettyTypeClass(c)); },
            [&](const s::TypeClassOp& o) -> LV { s::unexpectedExprError(pass, s::prettyTypeClassOp(o)); },
            [&](const s::NatInDomainConstraint&) -> LV { unexpected(b); },
        },
        b);
  }

  // The derived function's definition applied to the arguments, converted.
  [[gnu::noinline]] LV derived(const s::DerivedFunction& d, const Spine<Builtin>& s) {
    // The definition is a standard value, so it is applied to the arguments as they stand, before
    // conversion. The result goes back through `value`, which converts the arguments wherever the
    // definition has placed them.
    SV definition = lookupIdentValueInEnv(ctx_.freeEnv, s::identifierOf(d), {});
    return value(evalApp<Builtin>(logger(), ctx_.freeEnv, definition, s));
  }

  // The loss function `x` names applied to the converted arguments; built here, not in the
  // caller's frame.
  template <class X>
  [[gnu::noinline]] LV same(const X& x, const Spine<Builtin>& s) {
    return lossBuiltin(LossBuiltin(LossBuiltinFunction(x)), spine(s));
  }

  // Logical operations go to a field of the logic with their whole converted spine, implicit
  // arguments included, and arithmetic keeps its builtin. Quantifiers receive the spine
  // unconverted, because `quantifier` has to open the standard lambda itself and inspect its body
  // before anything is converted.
  [[gnu::noinline]] LV function(const Builtin& b, const s::BuiltinFunction& f, const Spine<Builtin>& s) {
    return std::visit(
        Overloaded{
            [&](const s::Not&) { return substitute(TF::PointwiseNegation, spine(s)); },
            [&](const s::And&) { return substitute(TF::PointwiseConjunction, spine(s)); },
            [&](const s::Or&) { return substitute(TF::PointwiseDisjunction, spine(s)); },
            [&](const s::Implies&) -> LV { unexpected(b); },
            [&](const s::QuantifyRatTensor& q) { return quantifier(q.quantifier, s); },
            [&](const s::If&) -> LV { unsupported(b); },
            [&](const s::CompareIndex&) -> LV { unsupported(b); },
            [&](const s::CompareNat&) -> LV { unsupported(b); },
            [&](const s::CompareRatTensorPointwise& c) { return substitute(comparisonField(c.op), spine(s)); },
            [&](const s::ReduceAndTensor&) { return substitute(TF::ReduceConjunction, spine(s)); },
            [&](const s::ReduceOrTensor&) { return substitute(TF::ReduceDisjunction, spine(s)); },
            [&](const s::Add& x) { return same(x, s); },
            [&](const s::Mul& x) { return same(x, s); },
            [&](const s::Neg& x) { return same(x, s); },
            [&](const s::Sub& x) { return same(x, s); },
            [&](const s::Div& x) { return same(x, s); },
            [&](const s::Min& x) { return same(x, s); },
            [&](const s::Max& x) { return same(x, s); },
            [&](const s::PowRat& x) { return same(x, s); },
            [&](const s::ReduceAddRatTensor& x) { return same(x, s); },
            [&](const s::ReduceMulRatTensor& x) { return same(x, s); },
            [&](const s::ReduceMinRatTensor& x) { return same(x, s); },
            [&](const s::ReduceMaxRatTensor& x) { return same(x, s); },
            [&](const s::AtTensor&) { return same(loss::At{}, s); },
            [&](const s::StackTensor& x) { return same(x, s); },
            [&](const s::ConstTensor& x) { return same(x, s); },
            [&](const s::Iterate&) -> LV { unsupported(b); },
            [&](const s::ForeachTensor&) -> LV { foreachUnsupported(); },
            [&](const s::AtVector&) -> LV { unsupported(b); },
            [&](const s::ForeachVector&) -> LV { foreachUnsupported(); },
            [&](const s::FoldList&) -> LV { unsupported(b); },
            [&](const s::MapList&) -> LV { unsupported(b); },
        },
        f);
  }

  static TF comparisonField(s::ComparisonOp op) {
    switch (op) {
      case s::ComparisonOp::Le:
        return TF::PointwiseLe;
      case s::ComparisonOp::Lt:
        return TF::PointwiseLt;
      case s::ComparisonOp::Ge:
        return TF::PointwiseGe;
      case s::ComparisonOp::Gt:
        return TF::PointwiseGt;
      case s::ComparisonOp::Eq:
        return TF::PointwiseEq;
      case s::ComparisonOp::Ne:
        // `Ne` leaves the switch for the return below it, which gives the function a result on
        // every path.
        break;
    }
    return TF::PointwiseNe;
  }

  // `keep` converts the spine only when it is called, so the unsupported case throws without
  // converting anything, and a boolean literal is rebuilt from its contents alone with its spine
  // unused.
  [[gnu::noinline]] LV constructor(const Builtin& b, const s::BuiltinConstructor& c, const Spine<Builtin>& s) {
    auto keep = [&](LossBuiltinConstructor x) { return lossBuiltin(LossBuiltin(std::move(x)), spine(s)); };
    return std::visit(Overloaded{
                          [&](const s::Nil& x) { return keep(x); },
                          [&](const s::Cons& x) { return keep(x); },
                          [&](const s::UnitLiteral& x) { return keep(x); },
                          [&](const s::IndexLiteral& x) { return keep(x); },
                          [&](const s::NatLiteral& x) { return keep(x); },
                          [&](const s::VectorLiteral&) -> LV { unsupported(b); },
                          [&](const s::BoolTensorLiteral& x) { return booleanLiteral(x.value()); },
                          [&](const s::NatTensorLiteral& x) { return keep(x); },
                          [&](const s::RatTensorLiteral& x) { return keep(x); },
                      },
                      c);
  }

  // The boolean type becomes the rational type with no arguments. Since `keep` converts the spine,
  // a boolean type given as an argument to a tensor or list type is replaced as well, which
  // matches what `booleanLiteral` does to the elements.
  [[gnu::noinline]] LV type(const s::BuiltinType& t, const Spine<Builtin>& s) {
    auto keep = [&](LossBuiltinType x) { return lossBuiltin(LossBuiltin(std::move(x)), spine(s)); };
    return std::visit(Overloaded{
                          [&](const s::UnitType& x) { return keep(x); },
                          [&](const s::BoolType&) { return lossBuiltin(LossBuiltin(loss::RatType{}), {}); },
                          [&](const s::IndexType& x) { return keep(x); },
                          [&](const s::NatType& x) { return keep(x); },
                          [&](const s::RatType& x) { return keep(x); },
                          [&](const s::ListType& x) { return keep(x); },
                          [&](const s::VectorType&) -> LV {
                            platform::developerError(text("Vector not yet supported"));
                          },
                          [&](const s::TensorType& x) { return keep(x); },
                      },
                      t);
  }

  // Each element the truthity or falsity element, each level of the tensor a stack.
  LV booleanLiteral(const s::Tensor<bool>& t) {
    // Both elements are looked up before the fold, so a logic lacking either one fails even for a
    // literal that would use only the other.
    const LV truth = field(TF::TruthityElement);
    const LV falsity = field(TF::FalsityElement);
    // The first function handles a single boolean and the second joins the results of one level. A
    // 2 by 3 literal becomes a stack of two stacks, each holding three truthity or falsity
    // elements.
    return s::foldMapTensor(
        [&](bool b) { return b ? truth : falsity; },
        [&](const s::TensorShape& dims, const std::vector<LV>& elements) {
          // The length is written as a signed 64-bit literal below; this check keeps the cast from
          // changing its value.
          if (elements.size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
            platform::developerError(text("a boolean tensor literal has more elements than a natural holds"));
          std::vector<std::int64_t> ds(dims.begin(), dims.end());
          Spine<L> args{
              ValueArg<L>{s::noProvenance, s::Implicit(true), s::Relevant,
                          INatLiteral<LV>(static_cast<std::int64_t>(elements.size()))},
              ValueArg<L>{s::noProvenance, s::Implicit(true), s::Irrelevant, mkDims<LV>(ds)},
              ValueArg<L>{s::noProvenance, s::Implicit(true), s::Relevant, INatType<LV>()},
          };
          for (const LV& e : elements) args.push_back(explicitNoProv(e));
          return lossBuiltin(LossBuiltin(loss::StackTensor{}), std::move(args));
        },
        t);
  }

  [[noreturn]] void badQuantifierSpine(const Spine<Builtin>& s) {
    NamedBoundCtx names = ctx_.bound.getNamedBoundCtx();
    std::vector<Doc> args;
    for (const auto& a : s) args.push_back(printStd(a.expr, names));
    s::unexpectedExprError(pass, text("quantifier spine:") + platform::list(args));
  }

  [[gnu::noinline]] LV quantifier(s::Quantifier q, const Spine<Builtin>& s) {
    // The size is tested first so that `s[1]` is read only when it exists. The predicate has to be
    // a literal lambda: a variable standing for a predicate is rejected, not expanded into one.
    if (s.size() != 2 || s[1].expr.kind() != ValueKind::VLam) badQuantifierSpine(s);
    const auto* lam = s[1].expr.asVLam();
    // Opened while the binder is not yet pushed, so the quantified variable has level `depth()`,
    // the level `convertUnder` later expects in the body.
    SV p = openClosure(lam->binder, lam->closure);
    const ValueArg<Builtin>& a0 = s[0];
    ValueArg<L> a0Converted{a0.provenance, a0.visibility, a0.relevance, value(a0.expr)};
    if (q == s::Quantifier::Exists) return search(a0Converted, lam->binder, p);
    // A universal statement is the negation of the search for a counterexample. Both negations are
    // of scalars, so they take the empty dimension list, not the quantified variable's.
    SV negated = fromBoolValue(
        VNot{TensorOp1Args<SV>{ValueArg<Builtin>{s::noProvenance, a0.visibility, a0.relevance, mkDims<SV>({})}, p}});
    // For every x, `x <= 1` becomes a search for an x with `not (x <= 1)`, whose loss is then
    // negated. The inner negation is still a standard `Not` when the search domain is extracted,
    // and it turns into the logic's field when the predicate is converted. The outer one acts on a
    // converted value, so it goes straight to `substitute`.
    LV r = search(a0Converted, lam->binder, negated);
    return substitute(TF::PointwiseNegation,
                      {ValueArg<L>{s::noProvenance, a0.visibility, a0.relevance, mkDims<LV>({})},
                       explicitNoProv(std::move(r))});
  }

  // Builds the search from its dimensions, reduction, bounds and predicate. `predicate` must be
  // the opened body of `b`, with `b` not yet pushed.
  LV search(const ValueArg<L>& a0, const ValueBinder<Builtin>& b, const SV& predicate) {
    return logCompilerSection(logger(), LoggingLevel::MaxDetail, text("convert-exists"), [&] {
      // The disjunction field is applied to the dimensions alone, which leaves a function still
      // waiting for the tensor it reduces.
      LV reduce = fields_.app(field(TF::ReduceDisjunction), Spine<L>{a0});
      // Splits the predicate into bounds for the variable and the predicate `p` left to test. All
      // of these are still standard values and are converted below.
      auto [domain, p] = extractSearchDomain(a0, b, reduce, predicate);
      ValueBinder<L> b2 = binder(b);
      // The bounds are converted outside the binder, so they may mention outer variables but not
      // the one being searched for, whose level is not yet in the context.
      LV lo = value(domain.lowerBound);
      LV hi = value(domain.upperBound);
      LV lam = LV::VLam(std::move(b2), convertUnder(b, p));
      return lossBuiltin(LossBuiltin(loss::SearchRatTensor{}),
                         {a0, explicitNoProv(std::move(reduce)), explicitNoProv(std::move(lo)),
                          explicitNoProv(std::move(hi)), explicitNoProv(std::move(lam))});
    });
  }
};

}  // namespace

// Each call builds its own converter, so the evaluator's work on the logic's fields is shared
// within a value but not between calls.
Value<LossBuiltin> convertValue(LossContext& ctx, const Value<Builtin>& v) { return Converter(ctx).value(v); }

// `env` should bind the same variables as `ctx.bound`, because the conversion numbers new binders
// from the size of that context.
Value<LossBuiltin> convertExpr(LossContext& ctx, const BoundEnv<Builtin>& env, const Expr<Builtin>& e) {
  return convertValue(ctx, normaliseInEnv<Builtin>(ctx.logger, ctx.freeEnv, env, e));
}

// The number of names is taken as the depth for reading back, so `names` must cover every bound
// variable free in `v`. The empty context `substitute` passes suits a logic field, which is
// closed.
platform::Doc prettyLossValue(const Value<LossBuiltin>& v, const NamedBoundCtx& names) {
  Expr<Builtin> e = quote<LossBuiltin, Builtin>(s::noProvenance, Lv(static_cast<std::int64_t>(names.size())), v);
  return prettyFriendly(WithContext(e, names));
}

}  // namespace quorlan
