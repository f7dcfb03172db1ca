#pragma once
// The instance default solver: when solving is stuck, one stored instance constraint that does not
// touch the declaration's type signature is settled by its class's default instance.

#include <vector>

#include "Compile/Type/Monad.hpp"

namespace quorlan::typecheck {

// The items whose metas are unrelated to the metas of the current declaration's type signature
// (all of them when there is no declaration, or it is abstract or unused), in their order.
template <Vocabulary B, class Item, class Printer>
std::vector<Item> getDefaultableConstraints(TypeChecker<B>& tc, const std::vector<Item>& items, Printer&& print) {
  auto current = getCurrentDeclAndUnused(tc);
  if (!current || current->second) return items;
  const syntax::GenericDecl<Expr<B>>& decl = current->first;
  std::optional<Expr<B>> signature;
  if (const auto* f = std::get_if<syntax::DefFunction<Expr<B>>>(&decl)) signature = f->type;
  if (const auto* r = std::get_if<syntax::DefRecord<Expr<B>>>(&decl)) signature = r->type;
  if (!signature) return items;
  MetaSet linked = getMetasLinkedToMetasIn<B>(getActiveConstraints(tc), *signature);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("Metas transitively related to type-signature:") +
           platform::nest(2, platform::hardline() + prettyMetas(tc, linked));
  });
  std::vector<Item> kept;
  for (const auto& item : items)
    if (disjoint(metasIn(item.objectIn), linked)) kept.push_back(item);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    std::vector<Doc> docs;
    for (const auto& item : kept) docs.push_back(print(item));
    return platform::text("Suitable defaultable constraints:") + platform::hardline() +
           platform::indent(2, prettySetLike(docs)) + platform::hardline();
  });
  return kept;
}

}  // namespace quorlan::typecheck
