/*
 * Converts loss programs to the JSON tree and back. On the way out, irrelevant code is erased
 * first, then a converter walks the values, evaluating each closure body when it goes under the
 * binder and replacing levels by names. On the way back, a second converter walks the tree and
 * replaces names by de Bruijn indices. Both keep a stack of binder names that must match the
 * binders around the current node, so each push needs its pop. Constructs without a JSON form end
 * in an error.
 */
#include "Backend/LossFunction/JSON/Conversion.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Backend/LossFunction/LossCompilation.hpp"
#include "Compile/Error.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Type/Irrelevance.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using platform::Doc;
using platform::text;
using L = LossBuiltin;
using LV = Value<L>;
using LE = Expr<L>;

constexpr const char* pass = "conversion to JSON";

// Being noreturn, it lets a visitor branch end without a result. Branches that consist only of
// this call spell out their return type, which would otherwise be deduced as void.
[[noreturn]] void notImplemented(const Doc& what) {
  s::developerError(text("Conversion of ") + what + text(" is not yet implemented"));
}

// The part of a rational-tensor element as a signed 64-bit integer.
void checkInt64(const mpz_class& n) {
  // The bounds are built from decimal text because the GMP integer class has constructors for
  // long, which is only 32 bits wide on some platforms. Both bounds are themselves allowed:
  // 9223372036854775807 passes and the next integer is an overflow.
  static const mpz_class lo(std::to_string(std::numeric_limits<std::int64_t>::min()));
  static const mpz_class hi(std::to_string(std::numeric_limits<std::int64_t>::max()));
  if (n > hi) s::developerError(text("Overflow converting " + n.get_str() + " to `Int`"));
  if (n < lo) s::developerError(text("Underflow converting " + n.get_str() + " to `Int`"));
}

// Numerator and denominator must each fit, so a tiny value such as 1 over 2 to the power 63 is
// refused for its denominator.
void checkRatio(const mpq_class& q) {
  checkInt64(q.get_num());
  checkInt64(q.get_den());
}

// Reads values back into JSON under the binders gone through so far. Names are kept by level, with
// a count of the names in scope, so a binder whose name an enclosing binder already has is renamed.
class ToJSON {
 public:
  explicit ToJSON(Logger& logger) : logger_(logger) {}

  // Evaluation gets an empty environment of declarations; a free variable left in the result is
  // rejected by the rules below.
  JType type(const BoundEnv<L>& env, const LE& e) { return valueToType(eval<L>(logger_, FreeEnv<L>(), env, e)); }
  JExpr expr(const BoundEnv<L>& env, const LE& e) { return valueToExpr(eval<L>(logger_, FreeEnv<L>(), env, e)); }

  // Nested values come back through this function or valueToExpr rather than going straight to the
  // rules, so each one gets its own log lines and its own call depth.
  JType valueToType(const LV& v) {
    enter(v);
    JType result = typeRules(v);
    exit();
    return result;
  }

  JExpr valueToExpr(const LV& v) {
    enter(v);
    JExpr result = exprRules(v);
    exit();
    return result;
  }

 private:
  Logger& logger_;
  std::vector<std::string> names_;                  // by level
  std::unordered_map<std::string, int> inScope_;    // how many binders in scope have each name

  NamedBoundCtx namedCtx() const {
    // The stack holds the outermost name first, and the printing context is given the innermost
    // first: x, y becomes y, x.
    std::vector<std::optional<s::Name>> names(names_.rbegin(), names_.rend());
    return NamedBoundCtx::fromVector(names);
  }
  Doc print(const LV& v) const { return prettyLossValue(v, namedCtx()); }

  void enter(const LV& v) {
    logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("json-enter: ") + print(v); });
    logger_.incrCallDepth();
  }
  void exit() {
    logDebugM(logger_, LoggingLevel::MaxDetail, [&] { return text("json-exit"); });
    logger_.decrCallDepth();
  }

  const std::string& nameOfLevel(Lv lv) const {
    // A level counts from the outermost binder, so it indexes the stack directly and keeps its
    // meaning as more binders are entered. With x and y on the stack, level 0 is x.
    auto i = static_cast<std::size_t>(lv.unLv);
    if (lv.unLv < 0 || i >= names_.size())
      s::developerError(text("conversion to JSON: no binder at level " + std::to_string(lv.unLv)));
    return names_[i];
  }

  // The first of name, name', name'', ... that no binder in scope has.
  std::string distinct(const std::string& name) const {
    // A name whose binders have all been left stays in the map with count 0, so being present does
    // not make it taken. With x and x' in scope, another x becomes x''.
    std::string candidate = name;
    while (inScope_.count(candidate) != 0 && inScope_.at(candidate) > 0) candidate += '\'';
    return candidate;
  }

  // Converts the closure's body under its binder, named `name`.
  template <class Convert>
  auto under(const ValueBinder<L>& b, const std::string& name, const Closure<L>& c, Convert&& convert) {
    // Must be read before the push: with two names on the stack the new binder gets level 2, which
    // is the place its name then takes.
    Lv lv(static_cast<std::int64_t>(names_.size()));
    EnvBinder eb{b.provenance, b.displayForm, b.visibility, b.relevance, std::monostate{}};
    names_.push_back(name);
    ++inScope_[name];
    // Restores the stack and the count on return and on an exception alike. The count goes down
    // first, because the lookup needs the name that pop_back destroys.
    struct Pop {
      ToJSON& self;
      ~Pop() {
        --self.inScope_[self.names_.back()];
        self.names_.pop_back();
      }
    } pop{*this};
    // The body is evaluated in the closure's own environment, with the binder standing for a
    // variable at the new level. The conversion finishes before pop is destroyed, so the name is
    // in scope throughout.
    return convert(c.env.extended(EnvEntry<L>{std::move(eb), LV::VBoundVar(lv)}), c.body);
  }

  // Keeps the arguments of every visibility, unlike explicitArgs; it is used for the spines of
  // bound variables.
  std::vector<JExpr> allArgs(const Spine<L>& spine) {
    std::vector<JExpr> out;
    out.reserve(spine.size());
    for (const auto& a : spine) out.push_back(valueToExpr(a.expr));
    return out;
  }

  std::vector<LV> explicitArgs(const Spine<L>& spine) const { return filterOutNonExplicitArgs(spine); }

  [[noreturn]] void arityError(const Doc& fun, std::size_t expected, const std::vector<LV>& args) const {
    std::vector<Doc> shown;
    shown.reserve(args.size());
    for (const LV& a : args) shown.push_back(print(a));
    compilerDeveloperError(text("Number of args is different from expected arity:") +
                           platform::nest(2, platform::hardline() + text("fun: ") + fun + platform::hardline() +
                                                 text("fun-arity: " + std::to_string(expected)) +
                                                 platform::hardline() +
                                                 text("args-len: " + std::to_string(args.size())) +
                                                 platform::hardline() + text("args: ") + prettyFlatList(shown)));
  }

  // Arguments that are not explicit are dropped before counting, so the expected number refers to
  // explicit ones only.
  std::vector<LV> checkedArgs(const Doc& fun, std::size_t n, const Spine<L>& spine) const {
    std::vector<LV> args = explicitArgs(spine);
    if (args.size() != n) arityError(fun, n, args);
    return args;
  }

  // The constructor over the converted explicit arguments, of which there must be exactly its arity.
  JExpr operation(JExprTag tag, const L& b, const Spine<L>& spine) {
    // The arity comes from the JSON constructor, not from the builtin, so a builtin may only be
    // paired with a tag that takes the same number of explicit arguments.
    std::size_t n = constructorInfo(tag).arity;
    // Needed only for the text of the arity error.
    Doc fun = tag == JExprTag::SearchRatTensor ? text("SearchRatTensor") : pretty(b);
    std::vector<LV> args = checkedArgs(fun, n, spine);
    std::vector<JExpr> operands;
    operands.reserve(n);
    for (const LV& a : args) operands.push_back(valueToExpr(a));
    return JExpr::operation(tag, std::move(operands));
  }

  // The switch settles each kind by a result or an error except VBuiltin, which breaks out of it;
  // the code after the switch relies on that when it uses asVBuiltin without a null test.
  JType typeRules(const LV& v) {
    switch (v.kind()) {
      case ValueKind::VUniverse: s::resolutionError(pass, "Universe");
      case ValueKind::VMeta: s::resolutionError(pass, "VMeta");
      case ValueKind::VFreeVar: s::resolutionError(pass, "VFreeVar");
      case ValueKind::VRecord: s::resolutionError(pass, "VRecord");
      case ValueKind::VRecordAcc: s::resolutionError(pass, "VRecordAcc");
      case ValueKind::VLam: notImplemented(text("VLam"));
      case ValueKind::VBoundVar: {
        const auto* n = v.asVBoundVar();
        std::string name = nameOfLevel(n->level);
        return JType::TypeVar(std::move(name), allArgs(n->spine));
      }
      case ValueKind::VPi: {
        const auto* n = v.asVPi();
        // Converted before the binder is entered, since the domain lies outside its scope.
        JType domain = valueToType(n->binder.type);
        // The Pi node is given no name, but the binder must still take its place on the stack, or
        // the levels inside the codomain would point at the wrong names.
        std::string name = s::nameOf(n->binder.displayForm).value_or("_");
        JType codomain = under(n->binder, name, n->closure,
                               [&](const BoundEnv<L>& env, const LE& body) { return type(env, body); });
        return JType::Pi(std::move(domain), std::move(codomain));
      }
      case ValueKind::VBuiltin: break;
    }
    const auto* n = v.asVBuiltin();
    // Null when the builtin is a constructor or a function, neither of which can stand as a type.
    const LossBuiltinType* t = n->builtin.type();
    if (t == nullptr) notImplemented(pretty(n->builtin));
    return std::visit(
        platform::Overloaded{
            [&](const loss::UnitType&) -> JType { notImplemented(pretty(n->builtin)); },
            [&](const loss::IndexType&) {
              checkedArgs(pretty(n->builtin), 0, n->spine);
              return JType::DimensionIndexType();
            },
            [&](const loss::NatType&) {
              checkedArgs(pretty(n->builtin), 0, n->spine);
              return JType::DimensionType();
            },
            [&](const loss::RatType&) {
              checkedArgs(pretty(n->builtin), 0, n->spine);
              return JType::RatType();
            },
            [&](const loss::ListType&) {
              // A bare list type, or a list of naturals: the element type is not recorded.
              std::vector<LV> args = explicitArgs(n->spine);
              // The size test comes first so that there is an element to look at, and the null
              // test guards the two uses after it. The empty spine makes sure this is the plain
              // type of naturals.
              bool ofNat = args.size() == 1 && args[0].asVBuiltin() != nullptr && args[0].asVBuiltin()->spine.empty() &&
                           args[0].asVBuiltin()->builtin == L(LossBuiltinType{loss::NatType{}});
              // Any other element type is reported as an arity error with expected arity 0, even
              // if there is just one argument.
              if (!args.empty() && !ofNat) arityError(pretty(n->builtin), 0, args);
              return JType::DimensionsType();
            },
            [&](const loss::TensorType&) {
              // The single explicit argument is the element type; a further explicit argument
              // would be an arity error.
              std::vector<LV> args = checkedArgs(pretty(n->builtin), 1, n->spine);
              return JType::TensorType(valueToType(args[0]));
            },
        },
        *t);
  }

  JExpr exprRules(const LV& v) {
    switch (v.kind()) {
      case ValueKind::VUniverse: s::resolutionError(pass, "Universe");
      case ValueKind::VMeta: s::resolutionError(pass, "VMeta");
      case ValueKind::VFreeVar: s::resolutionError(pass, "VFreeVar");
      case ValueKind::VPi: s::resolutionError(pass, "VPi");
      case ValueKind::VRecord: s::resolutionError(pass, "VRecord");
      case ValueKind::VRecordAcc: s::resolutionError(pass, "VRecordAcc");
      case ValueKind::VBoundVar: {
        const auto* n = v.asVBoundVar();
        std::string name = nameOfLevel(n->level);
        return JExpr::Var(std::move(name), allArgs(n->spine));
      }
      case ValueKind::VLam: {
        const auto* n = v.asVLam();
        JType type = valueToType(n->binder.type);
        // JSON variables refer to binders by name alone, so a repeated name would capture
        // references to the outer binder. For two nested lambdas that both bind x, the inner one
        // becomes x' and a use of the outer x stays unambiguous. The name has to be chosen before
        // under adds it to the scope.
        std::string name = distinct(getBinderName(n->binder));
        JExpr body = under(n->binder, name, n->closure,
                           [&](const BoundEnv<L>& env, const LE& e) { return expr(env, e); });
        return JExpr::Lam(JBinder::Binder(n->binder.provenance, std::move(name), std::move(type)), std::move(body));
      }
      case ValueKind::VBuiltin: break;
    }
    const auto* n = v.asVBuiltin();
    const L& b = n->builtin;
    // A type in the place of an expression is an error; types appear in expressions only on lambda
    // binders, which go through valueToType.
    if (const LossBuiltinType* t = b.type()) s::resolutionError(pass, platform::layoutAsText(pretty(*t)));
    if (const LossBuiltinConstructor* c = b.constructor()) {
      return std::visit(
          platform::Overloaded{
              [&](const loss::Nil&) {
                checkedArgs(pretty(b), 0, n->spine);
                return JExpr::DimensionNil();
              },
              [&](const loss::Cons&) { return operation(JExprTag::DimensionCons, b, n->spine); },
              [&](const loss::UnitLiteral&) -> JExpr { notImplemented(pretty(b)); },
              [&](const loss::NatTensorLiteral&) -> JExpr { notImplemented(pretty(b)); },
              [&](const loss::IndexLiteral& i) {
                checkedArgs(pretty(b), 0, n->spine);
                return JExpr::DimensionIndex(i.value);
              },
              [&](const loss::NatLiteral& k) {
                checkedArgs(pretty(b), 0, n->spine);
                return JExpr::Dimension(k.value);
              },
              [&](const loss::RatTensorLiteral& r) {
                checkedArgs(pretty(b), 0, n->spine);
                const s::Tensor<mpq_class>& t = *r.tensor;
                // A constant tensor has a single value to check, whatever its shape; otherwise
                // each stored element is checked. The checks change nothing, and the tensor is
                // passed on as it is.
                if (t.isConstant()) {
                  checkRatio(t.constantValue());
                } else {
                  for (std::int64_t i = 0; i < t.storedCount(); ++i) checkRatio(t.stored(i));
                }
                return JExpr::RatTensor(t);
              },
          },
          *c);
    }
    // Types and constructors have been dealt with above, and the dereference relies on a function
    // being the only kind left.
    const LossBuiltinFunction& f = *b.function();
    return std::visit(
        platform::Overloaded{
            [&](const loss::Add& a) -> JExpr {
              // The same builtin covers naturals and rational tensors, but only the tensor form
              // has a JSON operation. Multiplication below is split in the same way.
              if (a.domain == s::AddDomain::AddNat) notImplemented(pretty(b));
              return operation(JExprTag::AddRatTensor, b, n->spine);
            },
            [&](const loss::Mul& m) -> JExpr {
              if (m.domain == s::MulDomain::MulNat) notImplemented(pretty(b));
              return operation(JExprTag::MulRatTensor, b, n->spine);
            },
            [&](const loss::Neg&) { return operation(JExprTag::NegRatTensor, b, n->spine); },
            [&](const loss::Sub&) { return operation(JExprTag::SubRatTensor, b, n->spine); },
            [&](const loss::Div&) { return operation(JExprTag::DivRatTensor, b, n->spine); },
            [&](const loss::Min&) { return operation(JExprTag::MinRatTensor, b, n->spine); },
            [&](const loss::Max&) { return operation(JExprTag::MaxRatTensor, b, n->spine); },
            [&](const loss::PowRat&) -> JExpr { notImplemented(pretty(b)); },
            [&](const loss::ReduceAddRatTensor&) { return operation(JExprTag::ReduceAddRatTensor, b, n->spine); },
            [&](const loss::ReduceMulRatTensor&) { return operation(JExprTag::ReduceMulRatTensor, b, n->spine); },
            [&](const loss::ReduceMinRatTensor&) { return operation(JExprTag::ReduceMinRatTensor, b, n->spine); },
            [&](const loss::ReduceMaxRatTensor&) { return operation(JExprTag::ReduceMaxRatTensor, b, n->spine); },
            [&](const loss::At&) { return operation(JExprTag::DimensionLookup, b, n->spine); },
            [&](const loss::ConstTensor&) { return operation(JExprTag::ConstTensor, b, n->spine); },
            [&](const loss::SearchRatTensor&) { return operation(JExprTag::SearchRatTensor, b, n->spine); },
            [&](const loss::StackTensor&) {
              // Does not go through operation, because a stack has as many operands as it has
              // elements and so no fixed arity to check.
              std::vector<LV> args = explicitArgs(n->spine);
              std::vector<JExpr> elements;
              elements.reserve(args.size());
              for (const LV& a : args) elements.push_back(valueToExpr(a));
              return JExpr::StackTensor(std::move(elements));
            },
            [&](const loss::MapList&) -> JExpr { notImplemented(pretty(b)); },
            [&](const loss::FoldList&) -> JExpr { notImplemented(pretty(b)); },
        },
        f);
  }
};

// Each declaration gets a fresh converter, which starts with no names in scope. Type and body can
// share it because each conversion leaves the stack as it found it. Only the name part of the
// identifier and no annotations are passed on.
JDecl toJDecl(Logger& logger, const LossDecl& d) {
  return std::visit(
      platform::Overloaded{
          [](const s::DefAbstract<LE>&) -> JDecl {
            compilerDeveloperError(text("Found abstract definition when converting to JSON"));
          },
          [](const s::DefRecord<LE>&) -> JDecl { compilerDeveloperError(text("Found record when converting to JSON")); },
          [&](const s::DefFunction<LE>& f) {
            ToJSON conv(logger);
            JType type = conv.type(BoundEnv<L>(), f.type);
            JExpr body = conv.expr(BoundEnv<L>(), f.body);
            return JDecl::DefFunction(f.provenance, f.identifier.name, std::move(type), std::move(body));
          },
      },
      d);
}

// ---- Back from JSON ------------------------------------------------------------------------------

class FromJSON {
 public:
  LE type(const JType& t) {
    switch (t.tag) {
      case JTypeTag::Pi: {
        LE domain = type(t.types[0]);
        ExprBinder<L> b{s::noProvenance, s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant,
                        domain};
        // The empty entry keeps the count of binders right. Without it, a variable bound outside
        // this function type and used in the codomain would get an index one too small.
        names_.push_back("");
        LE codomain = type(t.types[1]);
        names_.pop_back();
        return LE::Pi(s::noProvenance, std::move(b), std::move(codomain));
      }
      case JTypeTag::RatType: return builtin(LossBuiltinType{loss::RatType{}});
      case JTypeTag::TensorType: return app(builtin(LossBuiltinType{loss::TensorType{}}), {type(t.types[0])});
      case JTypeTag::DimensionType: return builtin(LossBuiltinType{loss::NatType{}});
      case JTypeTag::DimensionsType:
        // A bare list type and a list of naturals both became DimensionsType, so either one comes
        // back as a list of naturals.
        return app(builtin(LossBuiltinType{loss::ListType{}}), {builtin(LossBuiltinType{loss::NatType{}})});
      case JTypeTag::DimensionIndexType: return builtin(LossBuiltinType{loss::IndexType{}});
      case JTypeTag::TypeVar: return app(var(t.name), exprs(t.args));
    }
    s::developerError(text("unknown JType"));
  }

  LE expr(const JExpr& e) {
    switch (e.tag) {
      case JExprTag::Lam: {
        const JBinder& jb = *e.binder;
        // The binder's type is converted before its name is pushed, because the name is not in
        // scope there.
        LE domain = type(jb.type);
        // The JSON binder is made from a name and a type without visibility or relevance, so the
        // rebuilt binder is explicit and relevant.
        ExprBinder<L> b{s::noProvenance, s::BinderDisplayForm{s::OnlyName{jb.name}, true}, s::Explicit, s::Relevant,
                        domain};
        names_.push_back(jb.name);
        LE body = expr(e.operands.front());
        names_.pop_back();
        return LE::Lam(s::noProvenance, std::move(b), std::move(body));
      }
      case JExprTag::Var: return app(var(e.name), exprs(e.operands));
      case JExprTag::RatTensor: return builtin(LossBuiltinConstructor{loss::RatTensorLiteral{*e.tensor}});
      case JExprTag::NegRatTensor: return op(LossBuiltinFunction{loss::Neg{}}, e);
      // The domain can be fixed to rational tensors, since the conversion to JSON refuses addition
      // on naturals; multiplication is treated alike.
      case JExprTag::AddRatTensor: return op(LossBuiltinFunction{loss::Add{s::AddDomain::AddRatTensor}}, e);
      case JExprTag::SubRatTensor: return op(LossBuiltinFunction{loss::Sub{}}, e);
      case JExprTag::MulRatTensor: return op(LossBuiltinFunction{loss::Mul{s::MulDomain::MulRatTensor}}, e);
      case JExprTag::DivRatTensor: return op(LossBuiltinFunction{loss::Div{}}, e);
      case JExprTag::MinRatTensor: return op(LossBuiltinFunction{loss::Min{}}, e);
      case JExprTag::MaxRatTensor: return op(LossBuiltinFunction{loss::Max{}}, e);
      case JExprTag::ReduceAddRatTensor: return op(LossBuiltinFunction{loss::ReduceAddRatTensor{}}, e);
      case JExprTag::ReduceMulRatTensor: return op(LossBuiltinFunction{loss::ReduceMulRatTensor{}}, e);
      case JExprTag::ReduceMinRatTensor: return op(LossBuiltinFunction{loss::ReduceMinRatTensor{}}, e);
      case JExprTag::ReduceMaxRatTensor: return op(LossBuiltinFunction{loss::ReduceMaxRatTensor{}}, e);
      case JExprTag::SearchRatTensor: return op(LossBuiltinFunction{loss::SearchRatTensor{}}, e);
      // Dimension and DimensionIndex both keep their number in the same integer field, so only the
      // tag tells a natural from an index.
      case JExprTag::Dimension: return builtin(LossBuiltinConstructor{loss::NatLiteral{e.integer}});
      case JExprTag::DimensionNil: return builtin(LossBuiltinConstructor{loss::Nil{}});
      case JExprTag::DimensionCons: return op(LossBuiltinConstructor{loss::Cons{}}, e);
      case JExprTag::DimensionIndex: return builtin(LossBuiltinConstructor{loss::IndexLiteral{e.integer}});
      case JExprTag::DimensionLookup: return op(LossBuiltinFunction{loss::At{}}, e);
      case JExprTag::ConstTensor: return op(LossBuiltinFunction{loss::ConstTensor{}}, e);
      case JExprTag::StackTensor: return op(LossBuiltinFunction{loss::StackTensor{}}, e);
    }
    s::developerError(text("unknown JExpr"));
  }

 private:
  std::vector<std::string> names_;  // by level; "" for a function type's binder, which has no name

  static LE builtin(L b) { return LE::Builtin(s::noProvenance, std::move(b)); }

  static LE app(LE head, const std::vector<LE>& operands) {
    // Without operands the head is returned as it is, so no application node with an empty
    // argument list is built.
    if (operands.empty()) return head;
    std::vector<ExprArg<L>> args;
    args.reserve(operands.size());
    for (const LE& o : operands) args.push_back(s::explicitArg(o));
    return LE::UnsafeApp(std::move(head), std::move(args));
  }

  std::vector<LE> exprs(const std::vector<JExpr>& es) {
    std::vector<LE> out;
    out.reserve(es.size());
    for (const JExpr& e : es) out.push_back(expr(e));
    return out;
  }

  // Operands become explicit arguments in their stored order, and their number is not checked
  // here.
  LE op(L b, const JExpr& e) { return app(builtin(std::move(b)), exprs(e.operands)); }

  LE var(const std::string& name) const {
    // Searches from the innermost binder outwards, so the nearest binder of a name wins. An index
    // counts from the inside: with x, y, z on the stack, z gives 0 and x, found at position 0,
    // gives 3 - 1 - 0 = 2. The decrement inside the condition lets the unsigned counter stop
    // cleanly at zero and handles an empty stack.
    for (std::size_t i = names_.size(); i-- > 0;) {
      if (names_[i] == name) return LE::BoundVar(s::noProvenance, Ix(static_cast<std::int64_t>(names_.size() - 1 - i)));
    }
    s::developerError(text("ill-scoped JExpr, no variable '" + name + "'"));
  }
};

}  // namespace

JProg convertToJSONProg(Logger& logger, const LossProg& prog) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, text(pass), [&] {
    // Erasure sees the whole program in one call, and only its result is converted; the caller's
    // program is left unchanged.
    LossProg erased = removeIrrelevantCodeFromProg(logger, prog);
    std::vector<JDecl> decls;
    decls.reserve(erased.size());
    for (const LossDecl& d : erased) decls.push_back(toJDecl(logger, d));
    return JProg::Main(std::move(decls));
  });
}

JDecl convertToJSONDecl(Logger& logger, LossDecl decl) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, text(pass), [&] {
    // Erasure works on programs, so the declaration is wrapped in a program of its own. Taking the
    // front afterwards relies on erasure keeping that one declaration.
    LossProg one;
    one.push_back(std::move(decl));
    LossProg erased = removeIrrelevantCodeFromProg(logger, one);
    return toJDecl(logger, erased.front());
  });
}

// Starts with no binders in scope and does no erasure, so the value must be closed: a variable
// bound outside it fails with the error about a missing level.
JType valueToJType(Logger& logger, const LV& v) { return ToJSON(logger).valueToType(v); }
JExpr valueToJExpr(Logger& logger, const LV& v) { return ToJSON(logger).valueToExpr(v); }

// The tree must be closed here too, as a name without a binder inside it is an error.
Expr<L> fromJType(const JType& t) { return FromJSON().type(t); }
Expr<L> fromJExpr(const JExpr& e) { return FromJSON().expr(e); }

LossProg convertFromJSONProg(const JProg& prog) {
  LossProg out;
  out.reserve(prog.decls.size());
  for (const JDecl& d : prog.decls) {
    // The JSON declaration gives only a bare name, so the other part of the identifier stays
    // empty. Each declaration is marked as a property, the one kind the loss pass emits.
    out.push_back(s::DefFunction<LE>{d.provenance, s::Identifier{{}, d.name}, {s::AnnProperty}, fromJType(d.type),
                                     fromJExpr(d.body)});
  }
  return out;
}

}  // namespace quorlan
