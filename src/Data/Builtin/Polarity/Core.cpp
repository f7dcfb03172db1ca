/*
 * Implements the values of the polarity vocabulary: provenance chains, and the debug text, printed
 * form and hash of polarities, relations and builtins. A chain consists of links, each with a
 * provenance and, except for the quantifier link that ends it, a shared pointer to the next; the
 * builder functions add links at the front. Text and hashes are found by visiting the variant,
 * with PolarityBuiltin handing over to the function for the member it holds. The chains take no
 * part in either, so builtins that differ only there show and hash alike.
 */
#include "Data/Builtin/Polarity/Core.hpp"

#include <utility>

#include "Platform/Overloaded.hpp"
#include "Syntax/Hash.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace s = syntax;
using platform::Doc;
using platform::Overloaded;

// ---- Chains -------------------------------------------------------------------------------------

namespace {

// Returns the address of the pointer itself, not the link it points to, so that the destructor can
// move the pointer out. The quantifier link has no inner link and gives null; the generic case
// serves every other kind and needs a member called inner. The return types are spelled out
// because std::visit wants them identical.
std::shared_ptr<const PolarityProvenance>* innerSlot(PolarityProvenance::Node& node) {
  return std::visit(Overloaded{[](QuantifierProvenance&) -> std::shared_ptr<const PolarityProvenance>* { return nullptr; },
                               [](auto& link) -> std::shared_ptr<const PolarityProvenance>* { return &link.inner; }},
                    node);
}

}  // namespace

// A chain of many links would otherwise be released by one nested destructor call per link. Links
// that no one else holds are detached one by one and released after their inner link was taken.
PolarityProvenance::~PolarityProvenance() {
  std::shared_ptr<const PolarityProvenance>* slot = innerSlot(node_);
  if (!slot) return;
  // Moving out leaves the member null, so the member destruction that follows this body has
  // nothing left to release.
  std::shared_ptr<const PolarityProvenance> next = std::move(*slot);
  // A count of 1 means that next is the sole owner and the link is about to die. If someone else
  // still holds the link, the loop stops and merely drops its own reference, because the rest of
  // the chain must stay intact for that holder.
  while (next && next.use_count() == 1) {
    // The link was created non-constant (by `std::make_shared`) and is held only here.
    auto* owned = const_cast<PolarityProvenance*>(next.get());
    std::shared_ptr<const PolarityProvenance>* innerOfNext = innerSlot(owned->node_);
    // The inner link must be taken before the assignment below frees its owner. For a chain a, b,
    // c the destructor of a takes b, moves c out of b, frees b, finds no slot in c and frees it.
    // Each destructor run from here finds an empty slot, so the nesting stays one level deep
    // whatever the length.
    std::shared_ptr<const PolarityProvenance> after = innerOfNext ? std::move(*innerOfNext) : nullptr;
    next = std::move(after);
  }
}

const Provenance& PolarityProvenance::provenance() const {
  // The lambda needs its explicit reference return type: plain auto would return a copy, and the
  // function would hand out a reference to a temporary. The reference is good only while this link
  // lives.
  return std::visit([](const auto& link) -> const Provenance& { return link.provenance; }, node_);
}

// Gives null at the quantifier link, which is how a walk along the chain knows it has reached the
// end. The pointer is borrowed; the chain keeps ownership.
const PolarityProvenance* PolarityProvenance::inner() const {
  return std::visit(Overloaded{[](const QuantifierProvenance&) -> const PolarityProvenance* { return nullptr; },
                               [](const auto& link) -> const PolarityProvenance* { return link.inner.get(); }},
                    node_);
}

PolarityProvenance quantifierProvenance(const Provenance& p) { return PolarityProvenance(QuantifierProvenance{p}); }

PolarityProvenance negateProvenance(const Provenance& p, const PolarityProvenance& inner) {
  // The new link owns a copy of inner, so the caller's object may go away. The copy is created as
  // a non-const object, and the const_cast in the destructor relies on that; a link made from a
  // const object would make that write undefined.
  return PolarityProvenance(NegateProvenance{p, std::make_shared<PolarityProvenance>(inner)});
}

PolarityProvenance lhsImpliesProvenance(const Provenance& p, const PolarityProvenance& inner) {
  return PolarityProvenance(LHSImpliesProvenance{p, std::make_shared<PolarityProvenance>(inner)});
}

PolarityProvenance polFunctionProvenance(const Provenance& p, const PolarityProvenance& inner,
                                         const FunctionPosition& position) {
  // This kind of link also records a function position next to the provenance and the inner link.
  return PolarityProvenance(PolFunctionProvenance{p, std::make_shared<PolarityProvenance>(inner), position});
}

// ---- Debug text ---------------------------------------------------------------------------------

namespace {

// The constructor name and its fields' texts, each after one space; parenthesised at precedence 11
// or more when there are fields.
std::string constructorShow(const std::string& name, std::initializer_list<std::string> fields, int prec) {
  std::string out = name;
  // An empty field still adds its separating space, so the number of fields stays visible in the
  // text.
  for (const std::string& f : fields) out += " " + f;
  // A name without fields is never parenthesised. Unquantified at precedence 11 stays bare, while
  // Polarity around it at precedence 11 becomes (Polarity Unquantified).
  if (fields.size() == 0 || prec < 11) return out;
  return "(" + out + ")";
}

// Stands in the place of a field whose content is left out of debug text.
const std::string emptyField;

}  // namespace

// Chains have no debug text of their own, whatever the precedence.
std::string showPolarityProvenance(const PolarityProvenance&, int) { return {}; }

std::string showPolarity(const Polarity& p, int prec) {
  // The two mixed forms and Quantified keep a slot for each omitted field, so MixedParallel, which
  // shows nothing else, ends in two spaces.
  return std::visit(Overloaded{[](const Unquantified&) { return std::string("Unquantified"); },
                               [&](const Quantified& q) {
                                 return constructorShow("Quantified", {s::showQuantifier(q.quantifier), emptyField}, prec);
                               },
                               [&](const MixedParallel&) {
                                 return constructorShow("MixedParallel", {emptyField, emptyField}, prec);
                               },
                               [&](const MixedSequential& m) {
                                 return constructorShow("MixedSequential",
                                                        {s::showQuantifier(m.quantifier), emptyField, emptyField}, prec);
                               }},
                    p);
}

std::string showPolarityRelation(const PolarityRelation& r, int prec) {
  // Relations without fields ignore the precedence. QuantifierPolarity and AddPolarity keep the
  // slot before their quantifier, and a function position is shown at 11 because it is itself an
  // argument.
  return std::visit(
      Overloaded{[](const NegPolarity&) { return std::string("NegPolarity"); },
                 [&](const QuantifierPolarity& q) {
                   return constructorShow("QuantifierPolarity", {emptyField, s::showQuantifier(q.quantifier)}, prec);
                 },
                 [&](const AddPolarity& a) {
                   return constructorShow("AddPolarity", {emptyField, s::showQuantifier(a.quantifier)}, prec);
                 },
                 [](const ImpliesPolarity&) { return std::string("ImpliesPolarity"); },
                 [](const IfPolarity&) { return std::string("IfPolarity"); },
                 [](const MaxPolarity&) { return std::string("MaxPolarity"); },
                 [&](const FunctionPolarity& f) {
                   return constructorShow("FunctionPolarity", {s::showFunctionPosition(f.position, 11)}, prec);
                 }},
      r);
}

std::string showPolarityBuiltin(const PolarityBuiltin& b, int prec) {
  // The inner value is shown at precedence 11, as a constructor argument, and the wrapper at the
  // caller's. A quantified polarity at precedence 0 therefore reads Polarity followed by a
  // parenthesised Quantified, whereas MaxPolarity reads PolarityRelation MaxPolarity.
  return std::visit(Overloaded{[&](const PolarityConstructor& c) {
                                 return constructorShow("PolarityConstructor",
                                                        {s::showBuiltinConstructor(c.constructor, 11)}, prec);
                               },
                               [&](const PolarityFunction& f) {
                                 return constructorShow("PolarityFunction", {s::showBuiltinFunction(f.function, 11)},
                                                        prec);
                               },
                               [&](const Polarity& p) { return constructorShow("Polarity", {showPolarity(p, 11)}, prec); },
                               [&](const PolarityRelation& r) {
                                 return constructorShow("PolarityRelation", {showPolarityRelation(r, 11)}, prec);
                               }},
                    b);
}

// ---- Printed forms ------------------------------------------------------------------------------

Doc prettyPolarity(const Polarity& p) {
  // The printed form is terser than the debug text: it adds no parentheses or empty slots, and
  // MixedSequential appears without its quantifier. Two polarities that print alike may therefore
  // still be different.
  return std::visit(Overloaded{[](const Unquantified&) { return platform::text("Unquantified"); },
                               [](const Quantified& q) {
                                 return platform::text("Quantified ") + s::prettyQuantifier(q.quantifier);
                               },
                               [](const MixedParallel&) { return platform::text("MixedParallel"); },
                               [](const MixedSequential&) { return platform::text("MixedSequential"); }},
                    p);
}

Doc prettyPolarityRelation(const PolarityRelation& r) {
  // Only the quantifier or function position of a relation is printed; the provenance held by
  // QuantifierPolarity is dropped.
  return std::visit(Overloaded{[](const NegPolarity&) { return platform::text("NegPolarity"); },
                               [](const QuantifierPolarity& q) {
                                 return platform::text("QuantifierPolarity ") + s::prettyQuantifier(q.quantifier);
                               },
                               [](const AddPolarity& a) {
                                 return platform::text("AddPolarity ") + s::prettyQuantifier(a.quantifier);
                               },
                               [](const ImpliesPolarity&) { return platform::text("ImpliesPolarity"); },
                               [](const IfPolarity&) { return platform::text("IfPolarity"); },
                               [](const MaxPolarity&) { return platform::text("MaxPolarity"); },
                               [](const FunctionPolarity& f) {
                                 return platform::text("FunctionPolarity") + s::prettyFunctionPosition(f.position);
                               }},
                    r);
}

Doc prettyPolarityBuiltin(const PolarityBuiltin& b) {
  // The wrapper name is left out here: an unquantified polarity prints as Unquantified, where the
  // debug text says Polarity Unquantified.
  return std::visit(
      Overloaded{[](const PolarityConstructor& c) { return s::prettyBuiltinConstructor(c.constructor); },
                 [](const PolarityFunction& f) { return s::prettyBuiltinFunction(f.function); },
                 [](const Polarity& p) { return prettyPolarity(p); },
                 [](const PolarityRelation& r) { return prettyPolarityRelation(r); }},
      b);
}

// ---- Hashing ------------------------------------------------------------------------------------

void hashInto(Hasher&, const PolarityProvenance&) {}

void hashInto(Hasher& h, const Polarity& p) {
  // The index goes in first so that alternatives with the same quantifier, or with none, feed
  // different data. It also means that reordering the variant changes the hashes.
  h.constructor(static_cast<std::uint32_t>(p.index()));
  // Just the quantifier is mixed in. Two Quantified values with the same quantifier and different
  // chains get the same hash, and MixedParallel contributes nothing beyond its index.
  if (const auto* q = std::get_if<Quantified>(&p)) s::hashInto(h, q->quantifier);
  if (const auto* m = std::get_if<MixedSequential>(&p)) s::hashInto(h, m->quantifier);
}

void hashInto(Hasher& h, const PolarityRelation& r) {
  h.constructor(static_cast<std::uint32_t>(r.index()));
  // The generic case covers relations that are told apart by their index alone. It would also
  // silently accept a new relation with fields, so such a relation needs a case of its own if
  // those fields are to count.
  std::visit(Overloaded{[&](const QuantifierPolarity& q) { s::hashInto(h, q.quantifier); },
                        [&](const AddPolarity& a) { s::hashInto(h, a.quantifier); },
                        [&](const FunctionPolarity& f) { s::hashInto(h, f.position); },
                        [](const auto&) {}},
             r);
}

void hashInto(Hasher& h, const PolarityBuiltin& b) {
  h.constructor(static_cast<std::uint32_t>(b.index()));
  // Standard constructors and functions use the hash of the syntax namespace, while polarities and
  // relations use the overloads above, which mix in a second index after the one for the builtin.
  std::visit(Overloaded{[&](const PolarityConstructor& c) { s::hashInto(h, c.constructor); },
                        [&](const PolarityFunction& f) { s::hashInto(h, f.function); },
                        [&](const Polarity& p) { hashInto(h, p); },
                        [&](const PolarityRelation& r) { hashInto(h, r); }},
             b);
}

// The qualified name is needed: inside this member a plain hash would find the member itself and
// recurse without end.
std::uint64_t BuiltinTraits<PolarityBuiltin>::hash(const PolarityBuiltin& b) { return quorlan::hash(b); }

}  // namespace quorlan
