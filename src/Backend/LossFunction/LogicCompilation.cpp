/*
 * Lifts a logic's scalar definitions to definitions on whole tensors. For each tensor field,
 * `LogicCompiler` looks up the scalar expression it comes from, evaluates it to a value and opens
 * its lambdas so that the parameters become variables. `Lifter` then walks the body and returns a
 * `Builder`, a function that rebuilds the same expression over given dims and tensors. The
 * compiler wraps that builder in new lambdas and converts the closed result to a loss value. A
 * walk that meets something it cannot lift records the place in `failedAt`, which ends up in the
 * compile error.
 */
#include "Backend/LossFunction/LogicCompilation.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Backend/LossFunction/Domain.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/DSL.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using platform::Doc;
using platform::text;
using SV = Value<Builtin>;
using D = dsl::DSLExpr<Builtin>;
using TF = TensorDifferentiableLogicField;
using Scalar = BooleanDifferentiableLogicField;

// A tensor expression over the variables dims, xs and ys (ys unused by unary walks).
using Builder = std::function<D(const D& dims, const D& xs, const D& ys)>;

// Prints with an empty naming context, so the expression must be closed; values with free
// variables go through `printValue` and its names.
Doc printExpr(const Expr<Builtin>& e) { return prettyFriendly(WithContext(e, NamedBoundCtx())); }
Doc printValue(const SV& v, const NamedBoundCtx& names) { return prettyFriendly(WithContext(v, names)); }

// Puts dims first as an implicit, irrelevant argument and the operands after it as explicit ones.
// `Lifter` reads spines by the same layout, with operands starting at index 1.
D applied(const s::BuiltinFunction& f, const D& dims, const std::vector<D>& operands) {
  std::vector<dsl::DSLArg<Builtin>> args{{s::Implicit(true), s::Irrelevant, dims}};
  for (const D& x : operands) args.push_back({s::Explicit, s::Relevant, x});
  return dsl::app<Builtin>(dsl::builtinFunction<Builtin>(f), args);
}

// Lists the operations that can be applied to whole tensors by changing their dims argument alone.
// Addition and multiplication qualify in their rational tensor domain and not in others. A
// function left off the list, such as `PowRat`, stops the walk if it is still present in the
// evaluated body.
bool liftable(const s::BuiltinFunction& f) {
  return std::visit(platform::Overloaded{
                        [](const s::Not&) { return true; },
                        [](const s::And&) { return true; },
                        [](const s::Or&) { return true; },
                        [](const s::CompareRatTensorPointwise&) { return true; },
                        [](const s::Add& a) { return a.domain == s::AddDomain::AddRatTensor; },
                        [](const s::Mul& m) { return m.domain == s::MulDomain::MulRatTensor; },
                        [](const s::Neg&) { return true; },
                        [](const s::Sub&) { return true; },
                        [](const s::Div&) { return true; },
                        [](const s::Min&) { return true; },
                        [](const s::Max&) { return true; },
                        [](const auto&) { return false; },
                    },
                    f);
}

// Maps a binary operation to the builtin that folds it over a tensor. Operations with no such
// counterpart here, for example `Sub` and `Div`, give nothing, which makes the reduction walk
// fail.
std::optional<s::BuiltinFunction> reductionOf(const s::BuiltinFunction& f) {
  using R = std::optional<s::BuiltinFunction>;
  return std::visit(platform::Overloaded{
                        [](const s::And&) -> R { return s::ReduceAndTensor{}; },
                        [](const s::Or&) -> R { return s::ReduceOrTensor{}; },
                        [](const s::Add& a) -> R {
                          if (a.domain == s::AddDomain::AddRatTensor) return s::ReduceAddRatTensor{};
                          return std::nullopt;
                        },
                        [](const s::Mul& m) -> R {
                          if (m.domain == s::MulDomain::MulRatTensor) return s::ReduceMulRatTensor{};
                          return std::nullopt;
                        },
                        [](const s::Min&) -> R { return s::ReduceMinRatTensor{}; },
                        [](const s::Max&) -> R { return s::ReduceMaxRatTensor{}; },
                        [](const auto&) -> R { return std::nullopt; },
                    },
                    f);
}

// Null when the value is not a builtin application, or when its builtin is not a function, as with
// a literal. The pointer refers into `u` and is valid only while `u` lives.
const s::BuiltinFunction* functionOf(const SV& u) {
  const auto* app = u.asVBuiltin();
  return app ? std::get_if<s::BuiltinFunction>(&app->builtin) : nullptr;
}

// Levels count from the outermost binder, so 0 is the first parameter and 1 the second. A variable
// applied to arguments has a non-empty spine and does not count.
bool isBareVariable(const SV& u, std::int64_t level) {
  const auto* v = u.asVBoundVar();
  return v && v->spine.empty() && v->level.unLv == level;
}

// The scalar rational literal the value is, as a standard builtin.
std::optional<Builtin> scalarRatLiteral(const SV& u) {
  // Returns the whole builtin and not the number, so that callers can put it back into an
  // expression unchanged.
  if (!matchIRatLiteral(u)) return std::nullopt;
  return u.asVBuiltin()->builtin;
}

// The lifting walks over the evaluated body of one scalar field.
class Lifter {
 public:
  Lifter(Logger& logger, NamedBoundCtx names, int arity) : logger_(logger), names_(std::move(names)), arity_(arity) {}

  // The walk's builder, or nothing with `failedAt` set.
  std::optional<Builder> lift(const SV& u) {
    // Tries variables first, then liftable operations, then literals. For a body 1 - x, the
    // subtraction recurses into both operands: the literal becomes a constant tensor and x becomes
    // xs.
    return entered(arity_ == 1 ? "liftOp1" : "liftOp2", u, [&]() -> std::optional<Builder> {
      if (isBareVariable(u, 0))
        return Builder([](const D&, const D& xs, const D&) { return xs; });
      // With arity 1 there is no second parameter, so level 1 is not accepted.
      if (arity_ == 2 && isBareVariable(u, 1)) return Builder([](const D&, const D&, const D& ys) { return ys; });
      if (const s::BuiltinFunction* f = functionOf(u); f && liftable(*f)) {
        const Spine<Builtin>& spine = u.asVBuiltin()->spine;
        // The spine holds dims plus one or two operands. Another size falls through to the literal
        // test and then to failure.
        if (spine.size() == 2 || spine.size() == 3) {
          std::vector<Builder> operands;
          // Index 0 is the scalar operation's own dims argument. It is dropped, and `applied`
          // supplies the tensor's dims in its place.
          for (std::size_t k = 1; k < spine.size(); ++k) {
            std::optional<Builder> b = lift(spine[k].expr);
            // `failedAt` was set by the inner call and is left alone, so the error points at the
            // smallest sub-value that could not be lifted.
            if (!b) return std::nullopt;
            operands.push_back(std::move(*b));
          }
          // The function and the operand builders are captured by copy, because the builder is
          // used after the value it was read from may be gone.
          return Builder([f = *f, operands](const D& dims, const D& xs, const D& ys) {
            std::vector<D> built;
            for (const Builder& b : operands) built.push_back(b(dims, xs, ys));
            return applied(f, dims, built);
          });
        }
      }
      if (std::optional<Builtin> literal = scalarRatLiteral(u)) {
        // A scalar literal is spread over the full shape, since the operations around it now
        // expect tensors with these dims.
        return Builder([literal = *literal](const D& dims, const D&, const D&) {
          return dsl::constTensor<Builtin>(dsl::tRat<Builtin>(), dsl::builtin<Builtin>(literal), dims);
        });
      }
      failedAt = u;
      return std::nullopt;
    });
  }

  // The reduction the body is, applied to dims, e and xs; or nothing with `failedAt` set.
  std::optional<Builder> reduction(const SV& u) {
    // Accepts just one shape: a reducible operation applied to the first and second parameter, in
    // that order. max(x, y) becomes the max reduction over e and xs, while 1 - min(x, y) is
    // refused because its first operand is a literal and not the parameter. The builder's second
    // and third slots carry e and xs here, not xs and ys.
    return entered("reduction", u, [&]() -> std::optional<Builder> {
      if (const s::BuiltinFunction* f = functionOf(u)) {
        const Spine<Builtin>& spine = u.asVBuiltin()->spine;
        if (spine.size() == 3 && isBareVariable(spine[1].expr, 0) && isBareVariable(spine[2].expr, 1))
          if (std::optional<s::BuiltinFunction> r = reductionOf(*f))
            return Builder([r = *r](const D& dims, const D& e, const D& xs) { return applied(r, dims, {e, xs}); });
      }
      logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return prettyVerbose(u); });
      failedAt = u;
      return std::nullopt;
    });
  }

  // Empty until a walk fails; read it only after `lift` or `reduction` has returned nothing.
  std::optional<SV> failedAt;

 private:
  Logger& logger_;
  NamedBoundCtx names_;
  int arity_;

  template <class Step>
  std::optional<Builder> entered(const char* label, const SV& u, Step&& step) {
    // Wraps a step so that nested walks are indented in the log. Steps report failure by returning
    // nothing, so the call depth is lowered again on that path too.
    logDebugM(logger_, LoggingLevel::MaxDetail,
              [&] { return text(std::string("enter-") + label + ": ") + printValue(u, names_); });
    logger_.incrCallDepth();
    std::optional<Builder> result = step();
    logger_.decrCallDepth();
    return result;
  }
};

class LogicCompiler {
 public:
  LogicCompiler(Logger& logger, DifferentiableLogicID logic, const LogicTranslation& translation)
      : logger_(logger), logic_(logic), translation_(translation) {}

  Value<LossBuiltin> field(TF f) {
    Expr<Builtin> e = tensorExpression(f);
    logDebugM(logger_, LoggingLevel::MaxDetail,
              [&] { return text("tensor-result: ") + printExpr(e) + platform::hardline(); });
    Identifier id{{s::StdLib{}, s::RecordModule{show(logic_)}}, show(f)};
    // All environments start empty because the expression is closed. The logic placed in the loss
    // environment has no fields yet, since these are what is being compiled.
    LossContext ctx{logger_, FreeEnv<Builtin>(), BoundContext<std::monostate>(),
                    LossEnv{DeclarationSite{id, s::noProvenance}, CompiledLogic{logic_, {}}}};
    Value<LossBuiltin> v = convertExpr(ctx, BoundEnv<Builtin>(), e);
    logDebugM(logger_, LoggingLevel::MaxDetail,
              [&] { return text("loss-tensor-result: ") + prettyLossValue(v, NamedBoundCtx()) + platform::hardline(); });
    return v;
  }

 private:
  Logger& logger_;
  DifferentiableLogicID logic_;
  const LogicTranslation& translation_;

  SV scalarValue(Scalar s) {
    // The lookup may itself raise an error, for a deferred entry or a failing translation; an
    // absent entry is reported on the next line.
    std::optional<Expr<Builtin>> entry = translation_.lookup(s);
    if (!entry) platform::developerError(text("Non-compiled logic field '") + pretty(s) + text("' found"));
    return eval<Builtin>(logger_, FreeEnv<Builtin>(), BoundEnv<Builtin>(), *entry);
  }

  Expr<Builtin> tensorExpression(TF f) {
    Scalar source = scalarSource(f);
    SV value = scalarValue(source);
    switch (f) {
      case TF::TruthityElement:
      case TF::FalsityElement:
        return element(value);
      case TF::PointwiseNegation:
        return pointwise1(f, source, value);
      case TF::ReduceConjunction:
      case TF::ReduceDisjunction:
        return reduction(f, source, value);
      // Each field not named above is treated as a two-argument pointwise one, so a new field of
      // another shape needs its own case.
      default:
        return pointwise2(f, source, value);
    }
  }

  // Truth and falsity stay single literals: the result is not a function and takes no dims.
  static Expr<Builtin> element(const SV& value) {
    std::optional<Builtin> literal = scalarRatLiteral(value);
    if (!literal) platform::developerError(text("Boolean literals must currently be converted to Rat literals"));
    return Expr<Builtin>::Builtin(s::noProvenance, *literal);
  }

  [[noreturn]] static void arityError(int arity, Scalar source, const SV& value) {
    platform::developerError(text("Expecting arity " + std::to_string(arity) + " function for " + show(source) +
                                  " but found ") +
                             printValue(value, NamedBoundCtx()));
  }

  [[noreturn]] void cannotLift(TF f, Scalar source, const SV& value, const NamedBoundCtx& names, const SV& at) {
    // The values are copied into shared pointers, so the exception still owns them once the walk's
    // locals are gone.
    throw CompileError(errors::UnableToLiftLogicFieldToTensors{
        logic_, f, {source, std::make_shared<const SV>(value)}, names, std::make_shared<const SV>(at)});
  }

  // The body of a two-argument field evaluated with its parameters as the variables of levels 0
  // and 1, and the names of that context.
  std::pair<SV, NamedBoundCtx> openTwo(Scalar source, const SV& value) {
    std::optional<VLam2> lam = matchVLam2(value);
    // The captured environment must be empty, because the body is evaluated next in an environment
    // holding just the two parameters, and captured values would be lost.
    if (!lam || !lam->env.empty()) arityError(2, source, value);
    // The outer binder is added first, which gives it level 0 and the inner one level 1, the
    // numbers `Lifter` tests for.
    BoundCtx<std::monostate> ctx =
        BoundCtx<std::monostate>().cons(stripBinderType(lam->outerBinder)).cons(stripBinderType(lam->innerBinder));
    SV body = eval<Builtin>(logger_, FreeEnv<Builtin>(), boundContextToEnv<Builtin>(ctx), lam->body);
    return {std::move(body), toNamedBoundCtx(ctx)};
  }

  // The builder of the field's walk over the body (the reduction method for the two reduction
  // fields), or the compile error naming the sub-value at which the walk stopped.
  Builder walked(TF f, Scalar source, const SV& value, const SV& body, const NamedBoundCtx& names, int arity) {
    Lifter lifter(logger_, names, arity);
    bool reduces = f == TF::ReduceConjunction || f == TF::ReduceDisjunction;
    std::optional<Builder> b = reduces ? lifter.reduction(body) : lifter.lift(body);
    if (!b) cannotLift(f, source, value, names, *lifter.failedAt);
    // The builder holds copies and no reference to `lifter`, so it can outlive it.
    return *b;
  }

  static D dimsType() { return dsl::tList<Builtin>(dsl::tNat<Builtin>()); }

  // Wraps the builder as a function of implicit dims, then xs and ys of that shape. A scalar body
  // x - y thus becomes the tensor subtraction of xs and ys at dims.
  Expr<Builtin> pointwise2(TF f, Scalar source, const SV& value) {
    auto [body, names] = openTwo(source, value);
    Builder builder = walked(f, source, value, body, names, 2);
    return dsl::fromDSL<Builtin>(s::noProvenance, dsl::implLam<Builtin>("dims", dimsType(), [builder](const D& dims) {
      return dsl::explLam<Builtin>("xs", dsl::tRatTensor<Builtin>(dims), [builder, dims](const D& xs) {
        return dsl::explLam<Builtin>("ys", dsl::tRatTensor<Builtin>(dims),
                                     [builder, dims, xs](const D& ys) { return builder(dims, xs, ys); });
      });
    }));
  }

  Expr<Builtin> pointwise1(TF f, Scalar source, const SV& value) {
    const auto* lam = value.asVLam();
    // A value that is no lambda is an arity error. A two-argument function passes this test, but
    // its body is then a lambda, which `lift` refuses with the compile error instead.
    if (!lam || !lam->closure.env.empty()) arityError(1, source, value);
    BoundCtx<std::monostate> ctx = BoundCtx<std::monostate>().cons(stripBinderType(lam->binder));
    SV body = eval<Builtin>(logger_, FreeEnv<Builtin>(), boundContextToEnv<Builtin>(ctx), lam->closure.body);
    Builder builder = walked(f, source, value, body, toNamedBoundCtx(ctx), 1);
    // xs is passed for ys as well; a walk of arity 1 yields no builder that reads the third slot.
    return dsl::fromDSL<Builtin>(s::noProvenance, dsl::implLam<Builtin>("dims", dimsType(), [builder](const D& dims) {
      return dsl::explLam<Builtin>("xs", dsl::tRatTensor<Builtin>(dims),
                                   [builder, dims](const D& xs) { return builder(dims, xs, xs); });
    }));
  }

  Expr<Builtin> reduction(TF f, Scalar source, const SV& value) {
    auto [body, names] = openTwo(source, value);
    Builder builder = walked(f, source, value, body, names, 2);
    return dsl::fromDSL<Builtin>(s::noProvenance, dsl::implLam<Builtin>("dims", dimsType(), [builder](const D& dims) {
      // e is a tensor with no dimensions, the starting value of the fold, while xs has the full
      // dims. The dims handed to the reduction are those of xs.
      return dsl::explLam<Builtin>(
          "e", dsl::tRatTensor<Builtin>(dsl::dimNil<Builtin>()), [builder, dims](const D& e) {
            return dsl::explLam<Builtin>("xs", dsl::tRatTensor<Builtin>(dims),
                                         [builder, dims, e](const D& xs) { return builder(dims, e, xs); });
          });
    }));
  }
};

}  // namespace

CompiledLogic compileLogic(Logger& logger, DifferentiableLogicID logic, const LogicTranslation& translation) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, text("compiling logic '") + pretty(logic) + text("'"), [&] {
    LogicCompiler compiler(logger, logic, translation);
    CompiledLogic compiled{logic, {}};
    // An error in one field leaves the loop as an exception, so fields after it are not tried and
    // `compiled` is dropped.
    for (TF f : allTensorFields()) {
      Value<LossBuiltin> v = logCompilerPass(
          logger, LoggingLevel::MidDetail, text("compiling tensor-field '") + pretty(f) + text("'"),
          [&] { return compiler.field(f); });
      compiled.fields.emplace(f, std::move(v));
    }
    return compiled;
  });
}

}  // namespace quorlan
