/*
 * Gives a type its display text, descoping before it cleans, since cleaning works on the descoped
 * form.
 */
#include "TypeCheck/PrintType.hpp"

#include "Compile/Simplify.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

std::string externalTypeText(const Expr<Builtin>& type) {
    return platform::layoutAsText(syntax::printExternal(clean(descopeExprInEmptyCtx(type))));
}

}  // namespace quorlan
