// Shows the value in its debug display. The intended form reads the value back with naive variable
// names, simplifies it for display and prints it in the internal syntax; that needs the read-back
// and the display simplification, and replaces this body when they exist.

#include "Data/Code/TypedViewRender.hpp"

namespace quorlan {

platform::Doc renderIllTypedValue(const Value<Builtin>& v) { return platform::text(showValue(v)); }

}  // namespace quorlan
