/*
 * Picks the external or internal syntax printer for named syntax, the last stage the header's
 * templates reach once an object is named, and holds their two non-template helpers: one turns
 * plain names into a bound context, the other rejects a mode that has no chain.
 */
#include "Compile/Print/Pretty.hpp"

#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

Doc printAs(QuorlanLang lang, const syntax::Expr& e) {
  return lang == QuorlanLang::External ? syntax::printExternal(e) : syntax::printInternal(e);
}
Doc printAs(QuorlanLang lang, const syntax::NamedArg& a) {
  return lang == QuorlanLang::External ? syntax::printExternal(a) : syntax::printInternal(a);
}
Doc printAs(QuorlanLang lang, const syntax::NamedBinder& b) {
  return lang == QuorlanLang::External ? syntax::printExternal(b) : syntax::printInternal(b);
}
Doc printAs(QuorlanLang lang, const syntax::GenericDecl<syntax::Expr>& d) {
  return lang == QuorlanLang::External ? syntax::printExternal(d) : syntax::printInternal(d);
}
Doc printAs(QuorlanLang lang, const syntax::GenericProg<syntax::Expr>& p) {
  std::vector<Doc> decls;
  decls.reserve(p.size());
  for (const auto& d : p) decls.push_back(printAs(lang, d));
  return vsep2(decls);
}

NamedBoundCtx namedBoundCtxFromNames(const std::vector<syntax::Name>& names) {
  // Wraps each name in a present optional, so no variable counts as unnamed; the order stays
  // newest first.
  std::vector<std::optional<syntax::Name>> present(names.begin(), names.end());
  return NamedBoundCtx::fromVector(present);
}

namespace print_detail {

void noChain(PrintMode mode, const char* kind) {
  // Indexed by the enumerator's value, so the strings must keep the declaration order of
  // PrintMode: Named is 3 and picks the fourth.
  static const char* modes[] = {"Verbose", "Friendly", "FriendlyEmptyCtx", "Named", "NamedShortVectors", "External"};
  syntax::developerError(platform::text(std::string("No printing chain for ") + kind + " in the mode " +
                                        modes[static_cast<int>(mode)]));
}

}  // namespace print_detail

}  // namespace quorlan
