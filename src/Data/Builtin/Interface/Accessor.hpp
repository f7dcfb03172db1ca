#pragma once
// The one shape in which an operation is recognised and built: a recogniser from a whole W to an
// optional part P, paired with a builder from the part back to the whole. The law that ties them:
// getExpr(mkExpr(p)) yields p for every part p, and getExpr yields nothing for every whole that
// mkExpr cannot produce.
//
// The same record serves at every level: a vocabulary's builtin and its payload, an expression or
// value and its builtin with spine, a spine and an argument record, a value and a tensor literal.
// Accessors are built once and shared; copying one copies two function objects.

#include <functional>
#include <optional>

namespace quorlan {

// The payload of an operation that carries no data.
struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};
inline constexpr Unit unit{};

template <class W, class P>
struct Accessor {
  using Whole = W;
  using Part = P;

  std::function<std::optional<P>(const W&)> getExpr;
  std::function<W(const P&)> mkExpr;
};

}  // namespace quorlan
