/*
 * Maps visibility and relevance values to text without any shared state; the lower-case forms drop
 * the inserted flag, while the debug forms keep it.
 */
#include "Syntax/Visibility.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

std::string visibilityText(Visibility v) {
  // Implicit(true) and Implicit(false) both give "implicit".
  switch (v.kind) {
    case VisibilityKind::Explicit: return "explicit";
    case VisibilityKind::Implicit: return "implicit";
    case VisibilityKind::Instance: return "instance";
  }
  // Reached only when kind holds no named enumerator.
  return "explicit";
}

std::string relevanceText(Relevance r) {
  return r == Relevance::Relevant ? "relevant" : "irrelevant";
}

std::string showVisibility(Visibility v, int prec) {
  switch (v.kind) {
    // Explicit takes no argument, so prec has no effect here.
    case VisibilityKind::Explicit: return "Explicit";
    case VisibilityKind::Implicit: return show::con("Implicit", {show::boolean(v.inserted)}, prec);
    case VisibilityKind::Instance: return show::con("Instance", {show::boolean(v.inserted)}, prec);
  }
  return "Explicit";
}

std::string showRelevance(Relevance r) { return r == Relevance::Relevant ? "Relevant" : "Irrelevant"; }

}  // namespace quorlan::syntax
