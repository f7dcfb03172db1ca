// How the typed views show an offending value: descoped naively (bound variables by level) with no
// names, cleaned for display, printed in the internal syntax and laid out as one text. It lives
// here, above the views' own layer, because it needs descoping and display simplification.

#include "Data/Code/TypedViewRender.hpp"

#include "Compile/Descope.hpp"
#include "Compile/Simplify.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

platform::Doc renderIllTypedValue(const Value<Builtin>& v) {
  return platform::text(platform::layoutAsText(syntax::printInternal(clean(descopeValueNaively(v)))));
}

}  // namespace quorlan
