#include "Data/Builtin/Interface/Blocking.hpp"

#include <algorithm>
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace s = syntax;
using Rule = detail::BlockingRule;
using Kind = detail::BlockingRule::Kind;

builtin::BlockingStatus fixedStatusForLength(std::vector<std::size_t> positions, std::size_t spineLength) {
  std::size_t largest = positions.empty() ? 0 : *std::max_element(positions.begin(), positions.end());
  if (!positions.empty() && largest < spineLength) return builtin::Blocked{std::move(positions)};
  return builtin::InsufficientArgs{};
}

namespace detail {

namespace {
Rule fixed(std::vector<std::size_t> positions) { return Rule{Kind::Fixed, std::move(positions)}; }
Rule always() { return Rule{Kind::AlwaysReduces, {}}; }
Rule never() { return Rule{Kind::DoesNotReduce, {}}; }

using platform::Overloaded;
}  // namespace

Rule functionBlockingRule(const s::BuiltinFunction& f) {
  return std::visit(
      Overloaded{
          [](const s::Not&) { return fixed({1}); },
          [](const s::And&) { return fixed({1, 2}); },
          [](const s::Or&) { return fixed({1, 2}); },
          [](const s::Implies&) { return always(); },
          [](const s::QuantifyRatTensor&) { return never(); },
          [](const s::If&) { return fixed({1}); },
          [](const s::CompareIndex&) { return fixed({2, 3}); },
          [](const s::CompareNat&) { return fixed({0, 1}); },
          [](const s::CompareRatTensorPointwise&) { return fixed({1, 2}); },
          [](const s::ReduceAndTensor&) { return fixed({1}); },
          [](const s::ReduceOrTensor&) { return fixed({1}); },
          [](const s::Add& a) { return a.domain == s::AddDomain::AddNat ? fixed({0, 1}) : fixed({1, 2}); },
          [](const s::Mul& m) { return m.domain == s::MulDomain::MulNat ? fixed({0, 1}) : fixed({1, 2}); },
          [](const s::Neg&) { return fixed({1}); },
          [](const s::Sub&) { return fixed({1, 2}); },
          [](const s::Div&) { return fixed({1, 2}); },
          [](const s::Min&) { return fixed({1, 2}); },
          [](const s::Max&) { return fixed({1, 2}); },
          [](const s::PowRat&) { return fixed({0, 1}); },
          [](const s::ReduceAddRatTensor&) { return fixed({1}); },
          [](const s::ReduceMulRatTensor&) { return fixed({1}); },
          [](const s::ReduceMinRatTensor&) { return fixed({1}); },
          [](const s::ReduceMaxRatTensor&) { return fixed({1}); },
          [](const s::AtTensor&) { return fixed({3, 4}); },
          [](const s::StackTensor&) { return Rule{Kind::Stacking, {}}; },
          [](const s::ConstTensor&) { return fixed({0, 1}); },
          [](const s::Iterate&) { return fixed({2}); },
          [](const s::ForeachTensor&) { return fixed({1}); },
          [](const s::AtVector&) { return fixed({2, 3}); },
          [](const s::ForeachVector&) { return fixed({1}); },
          [](const s::FoldList&) { return fixed({4}); },
          [](const s::MapList&) { return fixed({3}); },
      },
      f);
}

Rule derivedFunctionBlockingRule(const s::DerivedFunction& d) {
  return std::visit(Overloaded{
                        [](const s::TypeAnn&) { return always(); },
                        [](const s::QuantifyIndex&) { return fixed({0}); },
                        [](const s::QuantifyInList&) { return fixed({2}); },
                        [](const s::CompareRatTensorReduced&) { return fixed({1, 2}); },
                    },
                    d);
}

Rule castBlockingRule(const s::BuiltinCast& c) {
  return std::visit(Overloaded{
                        [](const s::FromNat& f) {
                          switch (f.domain) {
                            case s::FromNatDomain::FromNatToNat:
                              return always();
                            case s::FromNatDomain::FromNatToIndex:
                              return fixed({1});
                            case s::FromNatDomain::FromNatToRat:
                              break;
                          }
                          return fixed({0});
                        },
                        [](const s::FromRat&) { return always(); },
                        [](const s::FromVectorToList&) { return fixed({1}); },
                    },
                    c);
}

builtin::BlockingStatus applyBlockingRule(Rule rule, std::size_t spineLength) {
  switch (rule.kind) {
    case Kind::Fixed:
      return fixedStatusForLength(std::move(rule.positions), spineLength);
    case Kind::AlwaysReduces:
      return builtin::AlwaysReduces{};
    case Kind::DoesNotReduce:
      return builtin::DoesNotReduce{};
    case Kind::Stacking:
      break;
  }
  // The stacking rule needs the arguments; callers handle it before reaching here.
  return builtin::InsufficientArgs{};
}

builtin::BlockingStatus stackingStatus(std::size_t spineLength, const std::optional<std::int64_t>& first) {
  if (spineLength == 0) return builtin::InsufficientArgs{};
  if (!first) return fixedStatusForLength({0}, spineLength);
  // Exactly k arguments after the literal k.
  if (*first >= 0 && static_cast<std::uint64_t>(*first) == spineLength - 1) return builtin::AlwaysReduces{};
  return builtin::InsufficientArgs{};
}

}  // namespace detail

}  // namespace quorlan
