/*
 * Turns loss builtins into text, hashes and standard-vocabulary expressions, and builds accessors
 * that match one fixed builtin. Most functions visit the variants, so a new member without a
 * fitting case stops the build; the two type-name tables are indexed by position instead and must
 * be kept in step by hand. The three `standard...` helpers are the bridge to the standard
 * vocabulary, and both hashing and conversion go through them. `SearchRatTensor` has no
 * counterpart there, so each of those two paths has its own fallback for it.
 */
#include "Data/Builtin/Loss/Core.hpp"

#include <memory>
#include <utility>

#include "Platform/Overloaded.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan {

namespace s = syntax;
namespace sh = syntax::show;
using platform::Overloaded;

namespace {

// The standard builtin a loss builtin stands for; nothing for `SearchRatTensor`.
std::optional<Builtin> standardFunction(const LossBuiltinFunction& f) {
  // The two exact-type lambdas win over the generic one in overload resolution. The generic case
  // works because the remaining members are the syntax library's own types and fit into
  // `s::BuiltinFunction` with their domains intact; a further member defined only for the loss
  // vocabulary would need its own case here.
  return std::visit(Overloaded{
                        [](const loss::At&) -> std::optional<Builtin> { return Builtin{s::BuiltinFunction{s::AtTensor{}}}; },
                        [](const loss::SearchRatTensor&) -> std::optional<Builtin> { return std::nullopt; },
                        [](const auto& x) -> std::optional<Builtin> { return Builtin{s::BuiltinFunction{x}}; },
                    },
                    f);
}

// No optional is needed, unlike for functions: each type member is a syntax library type and so
// has a standard form.
Builtin standardType(const LossBuiltinType& t) {
  return std::visit([](const auto& x) { return Builtin{s::BuiltinType{x}}; }, t);
}

// Literal payloads travel inside `x`, so the standard constructor carries the same number or
// tensor.
Builtin standardConstructor(const LossBuiltinConstructor& c) {
  return std::visit([](const auto& x) { return Builtin{s::BuiltinConstructor{x}}; }, c);
}

// `field` must already be rendered as an argument, because only the whole "name field" text is put
// in parentheses here. With name "NatLiteral" and field "5", precedence 0 gives "NatLiteral 5" and
// application precedence gives "(NatLiteral 5)".
std::string withField(const std::string& name, const std::string& field, int prec) {
  return sh::parenIf(prec >= sh::appPrec, name + " " + field);
}

}  // namespace

std::string showLossBuiltinFunction(const LossBuiltinFunction& f, int prec) {
  // Only the members with a domain go through `withField`. The others are a single word, which
  // needs no parentheses at any precedence, so their lambdas ignore `prec`.
  return std::visit(Overloaded{
                        [&](const loss::Add& x) { return withField("Add", s::showAddDomain(x.domain), prec); },
                        [&](const loss::Mul& x) { return withField("Mul", s::showMulDomain(x.domain), prec); },
                        [&](const loss::Neg& x) { return withField("Neg", s::showNegDomain(x.domain), prec); },
                        [&](const loss::Sub& x) { return withField("Sub", s::showSubDomain(x.domain), prec); },
                        [&](const loss::Div& x) { return withField("Div", s::showDivDomain(x.domain), prec); },
                        [&](const loss::Min& x) { return withField("Min", s::showMinDomain(x.domain), prec); },
                        [&](const loss::Max& x) { return withField("Max", s::showMaxDomain(x.domain), prec); },
                        [](const loss::PowRat&) { return std::string("PowRat"); },
                        [](const loss::ReduceAddRatTensor&) { return std::string("ReduceAddRatTensor"); },
                        [](const loss::ReduceMulRatTensor&) { return std::string("ReduceMulRatTensor"); },
                        [](const loss::ReduceMinRatTensor&) { return std::string("ReduceMinRatTensor"); },
                        [](const loss::ReduceMaxRatTensor&) { return std::string("ReduceMaxRatTensor"); },
                        [](const loss::At&) { return std::string("At"); },
                        [](const loss::StackTensor&) { return std::string("StackTensor"); },
                        [](const loss::ConstTensor&) { return std::string("ConstTensor"); },
                        [](const loss::SearchRatTensor&) { return std::string("SearchRatTensor"); },
                        [](const loss::MapList&) { return std::string("MapList"); },
                        [](const loss::FoldList&) { return std::string("FoldList"); },
                    },
                    f);
}

// The precedence is unnamed because each type shows as one word; the parameter keeps the signature
// in line with the other show functions.
std::string showLossBuiltinType(const LossBuiltinType& t, int) {
  // Entries follow the alternative order of `LossBuiltinType`: `ListType` is alternative 4 and
  // picks "ListType". Reordering or extending the variant without this table would give wrong
  // names or read past its end, and the compiler would not notice.
  static const char* const names[] = {"UnitType", "IndexType", "NatType", "RatType", "ListType", "TensorType"};
  return names[t.index()];
}

std::string showLossBuiltinConstructor(const LossBuiltinConstructor& c, int prec) {
  // Payloads are rendered at application precedence because they stand as the argument of the
  // literal's name, while `prec` decides only about the parentheses around the whole.
  return std::visit(Overloaded{
                        [](const loss::Nil&) { return std::string("Nil"); },
                        [](const loss::Cons&) { return std::string("Cons"); },
                        [](const loss::UnitLiteral&) { return std::string("UnitLiteral"); },
                        [&](const loss::IndexLiteral& x) {
                          return withField("IndexLiteral", sh::integer(x.value, sh::appPrec), prec);
                        },
                        [&](const loss::NatLiteral& x) {
                          return withField("NatLiteral", sh::integer(x.value, sh::appPrec), prec);
                        },
                        [&](const loss::NatTensorLiteral& x) {
                          return withField("NatTensorLiteral", s::showTensor(x.value(), sh::appPrec), prec);
                        },
                        [&](const loss::RatTensorLiteral& x) {
                          return withField("RatTensorLiteral", s::showTensor(x.value(), sh::appPrec), prec);
                        },
                    },
                    c);
}

std::string showLossBuiltin(const LossBuiltin& b, int prec) {
  // Adds the outer layer of the shown form. The inner value is asked for at application
  // precedence, so one with a field comes back in parentheses and a bare name does not:
  // "LossBuiltinConstructor (NatLiteral 5)", but "LossBuiltinConstructor Nil".
  return std::visit(Overloaded{
                        [&](const LossBuiltinFunction& f) {
                          return withField("LossBuiltinFunction", showLossBuiltinFunction(f, sh::appPrec), prec);
                        },
                        [&](const LossBuiltinType& t) {
                          return withField("LossBuiltinType", showLossBuiltinType(t, sh::appPrec), prec);
                        },
                        [&](const LossBuiltinConstructor& c) {
                          return withField("LossBuiltinConstructor", showLossBuiltinConstructor(c, sh::appPrec), prec);
                        },
                    },
                    b.value);
}

platform::Doc pretty(const LossBuiltinFunction& f) {
  using platform::text;
  // These texts are not only for display: `convertBuiltin` passes the document for
  // `SearchRatTensor` on to `cheatConvertBuiltin`, so changing "search" also changes what that
  // builtin converts to.
  return std::visit(Overloaded{
                        [](const loss::Add& x) { return text("add") + s::prettyDomain(x.domain); },
                        [](const loss::Mul& x) { return text("mul") + s::prettyDomain(x.domain); },
                        [](const loss::Neg& x) { return text("neg") + s::prettyDomain(x.domain); },
                        [](const loss::Sub& x) { return text("sub") + s::prettyDomain(x.domain); },
                        [](const loss::Div& x) { return text("div") + s::prettyDomain(x.domain); },
                        [](const loss::Min& x) { return text("min") + s::prettyDomain(x.domain); },
                        [](const loss::Max& x) { return text("max") + s::prettyDomain(x.domain); },
                        [](const loss::PowRat&) { return text("**"); },
                        [](const loss::ReduceAddRatTensor&) { return text("reduceAddRatTensor"); },
                        [](const loss::ReduceMulRatTensor&) { return text("reduceMulRatTensor"); },
                        [](const loss::ReduceMinRatTensor&) { return text("reduceMinRatTensor"); },
                        [](const loss::ReduceMaxRatTensor&) { return text("reduceMaxRatTensor"); },
                        [](const loss::At&) { return text("!"); },
                        [](const loss::StackTensor&) { return text("stack"); },
                        [](const loss::ConstTensor&) { return text("const"); },
                        [](const loss::SearchRatTensor&) { return text("search"); },
                        [](const loss::MapList&) { return text("mapList"); },
                        [](const loss::FoldList&) { return text("foldList"); },
                    },
                    f);
}

platform::Doc pretty(const LossBuiltinType& t) {
  // Indexed by alternative position like the table in `showLossBuiltinType`, so both must change
  // together with the variant. The words differ, too: index 3 is "RatElement" here and "RatType"
  // there.
  static const char* const names[] = {"Unit", "Index", "Nat", "RatElement", "List", "Tensor"};
  return platform::text(names[t.index()]);
}

platform::Doc pretty(const LossBuiltinConstructor& c) {
  using platform::text;
  // Literals print as their bare value, so `NatLiteral{5}` and `IndexLiteral{5}` both give "5" and
  // the output does not tell them apart.
  return std::visit(Overloaded{
                        [](const loss::Nil&) { return text("nil"); },
                        [](const loss::Cons&) { return text("::"); },
                        [](const loss::UnitLiteral&) { return text("()"); },
                        [](const loss::IndexLiteral& x) { return text(std::to_string(x.value)); },
                        [](const loss::NatLiteral& x) { return text(std::to_string(x.value)); },
                        [](const loss::NatTensorLiteral& x) { return s::prettyTensor(x.value()); },
                        [](const loss::RatTensorLiteral& x) { return s::prettyTensor(x.value()); },
                    },
                    c);
}

// Uses the shown form, not the printed form of the inner value: `NatLiteral{5}` wrapped in a
// `LossBuiltin` gives "LossBuiltinConstructor (NatLiteral 5)", while the inner overload gives "5".
platform::Doc pretty(const LossBuiltin& b) { return platform::text(showLossBuiltin(b, 0)); }

// Each item takes the shown form of the overload above, in the order of the vector; an empty
// vector hands an empty item list to `platform::list`.
platform::Doc pretty(const std::vector<LossBuiltin>& bs) {
  std::vector<platform::Doc> items;
  items.reserve(bs.size());
  for (const LossBuiltin& b : bs) items.push_back(pretty(b));
  return platform::list(items);
}

// Of the positions, only the outer case enters the seed: a function adds 1000003, a type 2000006
// and a constructor 3000009. The member, its domain and its payload are told apart by the standard
// hash. Unsigned arithmetic wraps, so overflow is well defined.
std::uint64_t BuiltinTraits<LossBuiltin>::hash(const LossBuiltin& b) {
  // The case and member positions, and for a builtin with a standard counterpart that builtin's
  // structural hash, which covers the domains and literal payloads.
  std::uint64_t h = 0x6c6f7373ull + 1000003ull * (b.value.index() + 1);
  std::optional<Builtin> standard = std::visit(Overloaded{
                                                   [](const LossBuiltinFunction& f) { return standardFunction(f); },
                                                   [](const LossBuiltinType& t) -> std::optional<Builtin> {
                                                     // The explicit optional return type is required,
                                                     // since `std::visit` needs the same result type from
                                                     // each lambda and `standardFunction` may return
                                                     // nothing.
                                                     return standardType(t);
                                                   },
                                                   [](const LossBuiltinConstructor& c) -> std::optional<Builtin> {
                                                     return standardConstructor(c);
                                                   },
                                               },
                                               b.value);
  // Multiplying by an odd constant modulo 2^64 is reversible, so two different standard hashes
  // stay different before they are combined with the seed.
  if (standard) return h ^ (BuiltinTraits<Builtin>::hash(*standard) * 0x9e3779b97f4a7c15ull);
  // Reached only for `SearchRatTensor`. It has no fields, so one constant is enough for equal
  // values to hash alike.
  return h ^ 0x5ea4c4ull;
}

Expr<Builtin> ConvertableBuiltinTraits<LossBuiltinFunction, Builtin>::convertBuiltin(const Provenance& p,
                                                                                      const LossBuiltinFunction& f) {
  // Members with a counterpart become a builtin node carrying the provenance `p`; only
  // `SearchRatTensor` falls through to the line below, which works from its printed name.
  if (std::optional<Builtin> standard = standardFunction(f)) return Expr<Builtin>::Builtin(p, *standard);
  return cheatConvertBuiltin<Builtin>(p, pretty(f));
}

Expr<Builtin> ConvertableBuiltinTraits<LossBuiltinType, Builtin>::convertBuiltin(const Provenance& p,
                                                                                  const LossBuiltinType& t) {
  // There is no fallback, because `standardType` has a result for each member.
  return Expr<Builtin>::Builtin(p, standardType(t));
}

Expr<Builtin> ConvertableBuiltinTraits<LossBuiltinConstructor, Builtin>::convertBuiltin(
    const Provenance& p, const LossBuiltinConstructor& c) {
  return Expr<Builtin>::Builtin(p, standardConstructor(c));
}

Expr<Builtin> ConvertableBuiltinTraits<LossBuiltin, Builtin>::convertBuiltin(const Provenance& p,
                                                                              const LossBuiltin& b) {
  // Dispatches on the case to the specialisation for the inner type. The `quorlan::` qualifier is
  // needed: inside this member function the plain name would find the member itself and hide the
  // namespace function.
  return std::visit([&p](const auto& inner) { return quorlan::convertBuiltin<Builtin>(p, inner); }, b.value);
}

namespace {
// Compares whole values, so case, member, domain and payload must all agree: an accessor made for
// `Add` over naturals gives nothing for `Add` over rational tensors. Building ignores the `Unit`
// argument and returns a copy of the constant.
Accessor<LossBuiltin, Unit> exactly(LossBuiltin constant) {
  auto shared = std::make_shared<const LossBuiltin>(std::move(constant));
  return {[shared](const LossBuiltin& b) -> std::optional<Unit> {
            if (b == *shared) return unit;
            return std::nullopt;
          },
          [shared](const Unit&) { return *shared; }};
}
}  // namespace

// The wrapping in `LossBuiltin` is explicit and selects the function case; the argument is copied,
// so the accessor does not refer to the caller's object.
Accessor<LossBuiltin, Unit> functionAccessor(const LossBuiltinFunction& f) { return exactly(LossBuiltin(f)); }
Accessor<LossBuiltin, Unit> typeAccessor(const LossBuiltinType& t) { return exactly(LossBuiltin(t)); }

}  // namespace quorlan
