/*
 * Builds, compares and prints the trees of JSON loss programs. Two constant tables, indexed by
 * tag, give a constructor's name and field layout; the checked operand builder and the show
 * functions read them, so tags, tables and builders have to stay in step. Builders take their
 * parts by value and move them into the new node, which sets just the fields its tag uses and
 * leaves the others at their defaults. Equality and printing then recurse through the same fields,
 * crossing between types and expressions where a type variable has arguments or a lambda has a
 * typed binder.
 */
#include "Backend/LossFunction/JSON/Core.hpp"

#include <array>
#include <ostream>

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan {

namespace {

// Entry order must equal the order of JTypeTag, because lookup is by the tag's numeric value:
// TypeVar is 6 and so reads the seventh entry. Swapping two entries would still compile but give
// nodes the wrong name and layout.
constexpr std::array<JConstructorInfo, 7> typeConstructors{{
    {"Pi", JFields::Operands, 2},
    {"RatType", JFields::None, 0},
    {"TensorType", JFields::Operands, 1},
    {"DimensionType", JFields::None, 0},
    {"DimensionsType", JFields::None, 0},
    {"DimensionIndexType", JFields::None, 0},
    {"TypeVar", JFields::NameArgs, 0},
}};

// Follows the order of JExprTag in the same way. The arity counts subtrees for the Operands layout
// alone, so Lam and StackTensor have 0 here although their nodes do store operands. Adding a tag
// means adding its entry at the same position and raising the array size; an entry left out at the
// end would be value-initialised to an empty name without a compile error.
constexpr std::array<JConstructorInfo, 22> exprConstructors{{
    {"Lam", JFields::BinderBody, 0},
    {"Var", JFields::NameArgs, 0},
    {"RatTensor", JFields::Tensor, 0},
    {"NegRatTensor", JFields::Operands, 1},
    {"AddRatTensor", JFields::Operands, 2},
    {"SubRatTensor", JFields::Operands, 2},
    {"MulRatTensor", JFields::Operands, 2},
    {"DivRatTensor", JFields::Operands, 2},
    {"MinRatTensor", JFields::Operands, 2},
    {"MaxRatTensor", JFields::Operands, 2},
    {"ReduceAddRatTensor", JFields::Operands, 2},
    {"ReduceMulRatTensor", JFields::Operands, 2},
    {"ReduceMinRatTensor", JFields::Operands, 2},
    {"ReduceMaxRatTensor", JFields::Operands, 2},
    {"SearchRatTensor", JFields::Operands, 4},
    {"Dimension", JFields::Integer, 0},
    {"DimensionNil", JFields::None, 0},
    {"DimensionCons", JFields::Operands, 2},
    {"DimensionIndex", JFields::Integer, 0},
    {"DimensionLookup", JFields::Operands, 2},
    {"ConstTensor", JFields::Operands, 2},
    {"StackTensor", JFields::List, 0},
}};

// Leaves name and args empty, which equality relies on: two nodes of one tag then agree in the
// fields that tag does not use.
JType typeOf(JTypeTag tag, std::vector<JType> types = {}) {
  JType t;
  t.tag = tag;
  t.types = std::move(types);
  return t;
}

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const JConstructorInfo> jTypeConstructors() { return typeConstructors; }
std::span<const JConstructorInfo> jExprConstructors() { return exprConstructors; }
// The index is unchecked, so the tag must be one of the declared enumerators.
const JConstructorInfo& constructorInfo(JTypeTag tag) { return typeConstructors[static_cast<std::size_t>(tag)]; }
const JConstructorInfo& constructorInfo(JExprTag tag) { return exprConstructors[static_cast<std::size_t>(tag)]; }

// ---- JType ---------------------------------------------------------------------------------------

JType JType::Pi(JType domain, JType codomain) {
  // Filled by push_back because the elements of a braced initializer list are const and would be
  // copied, duplicating both subtrees.
  std::vector<JType> types;
  types.reserve(2);
  types.push_back(std::move(domain));
  types.push_back(std::move(codomain));
  return typeOf(JTypeTag::Pi, std::move(types));
}
JType JType::RatType() { return typeOf(JTypeTag::RatType); }
JType JType::TensorType(JType element) {
  std::vector<JType> types;
  types.push_back(std::move(element));
  return typeOf(JTypeTag::TensorType, std::move(types));
}
JType JType::DimensionType() { return typeOf(JTypeTag::DimensionType); }
JType JType::DimensionsType() { return typeOf(JTypeTag::DimensionsType); }
JType JType::DimensionIndexType() { return typeOf(JTypeTag::DimensionIndexType); }
JType JType::TypeVar(std::string name, std::vector<JExpr> args) {
  JType t = typeOf(JTypeTag::TypeVar);
  t.name = std::move(name);
  t.args = std::move(args);
  return t;
}

// Compares names literally, so types that differ just in the name of a variable are unequal.
bool operator==(const JType& a, const JType& b) {
  return a.tag == b.tag && a.types == b.types && a.name == b.name && a.args == b.args;
}

// ---- JBinder -------------------------------------------------------------------------------------

JBinder JBinder::Binder(syntax::Provenance provenance, std::string name, JType type) {
  return JBinder{std::move(provenance), std::move(name), std::move(type)};
}

bool operator==(const JBinder& a, const JBinder& b) {
  return a.provenance == b.provenance && a.name == b.name && a.type == b.type;
}

// ---- JExpr ---------------------------------------------------------------------------------------

JExpr JExpr::Lam(JBinder binder, JExpr body) {
  JExpr e;
  e.tag = JExprTag::Lam;
  // Held through a shared pointer to const, so copying a lambda shares its binder while the body
  // in operands is copied.
  e.binder = std::make_shared<const JBinder>(std::move(binder));
  e.operands.reserve(1);
  e.operands.push_back(std::move(body));
  return e;
}

JExpr JExpr::Var(std::string name, std::vector<JExpr> args) {
  JExpr e;
  e.tag = JExprTag::Var;
  e.name = std::move(name);
  e.operands = std::move(args);
  return e;
}

// Does not reduce or range-check the elements; the caller must supply them in lowest terms. GMP's
// rational equality expects canonical values, so 2/4 and 1/2 could otherwise compare as different.
JExpr JExpr::RatTensor(JRatTensor tensor) {
  JExpr e;
  e.tag = JExprTag::RatTensor;
  e.tensor = std::move(tensor);
  return e;
}

JExpr JExpr::operation(JExprTag tag, std::vector<JExpr> operands) {
  const JConstructorInfo& info = constructorInfo(tag);
  // Rejects tags with another layout whatever the count, as well as a wrong count. AddRatTensor
  // has arity 2, so three operands fail with "AddRatTensor given 3 operands", and Lam fails even
  // with one.
  if (info.fields != JFields::Operands || operands.size() != info.arity)
    platform::developerError(platform::text("JExpr::operation: " + std::string(info.name) + " given " +
                                                 std::to_string(operands.size()) + " operands"));
  JExpr e;
  e.tag = tag;
  e.operands = std::move(operands);
  return e;
}

namespace {
// Takes pointers because initializer list elements are const and could not be moved from. The
// pointees are the calling builder's own by-value parameters; they are left moved-from, so the
// same pointer must not be listed twice.
JExpr op(JExprTag tag, std::initializer_list<JExpr*> operands) {
  std::vector<JExpr> v;
  v.reserve(operands.size());
  for (JExpr* o : operands) v.push_back(std::move(*o));
  return JExpr::operation(tag, std::move(v));
}
}  // namespace

JExpr JExpr::NegRatTensor(JExpr a) { return op(JExprTag::NegRatTensor, {&a}); }
JExpr JExpr::AddRatTensor(JExpr a, JExpr b) { return op(JExprTag::AddRatTensor, {&a, &b}); }
JExpr JExpr::SubRatTensor(JExpr a, JExpr b) { return op(JExprTag::SubRatTensor, {&a, &b}); }
JExpr JExpr::MulRatTensor(JExpr a, JExpr b) { return op(JExprTag::MulRatTensor, {&a, &b}); }
JExpr JExpr::DivRatTensor(JExpr a, JExpr b) { return op(JExprTag::DivRatTensor, {&a, &b}); }
JExpr JExpr::MinRatTensor(JExpr a, JExpr b) { return op(JExprTag::MinRatTensor, {&a, &b}); }
JExpr JExpr::MaxRatTensor(JExpr a, JExpr b) { return op(JExprTag::MaxRatTensor, {&a, &b}); }
JExpr JExpr::ReduceAddRatTensor(JExpr a, JExpr b) { return op(JExprTag::ReduceAddRatTensor, {&a, &b}); }
JExpr JExpr::ReduceMulRatTensor(JExpr a, JExpr b) { return op(JExprTag::ReduceMulRatTensor, {&a, &b}); }
JExpr JExpr::ReduceMinRatTensor(JExpr a, JExpr b) { return op(JExprTag::ReduceMinRatTensor, {&a, &b}); }
JExpr JExpr::ReduceMaxRatTensor(JExpr a, JExpr b) { return op(JExprTag::ReduceMaxRatTensor, {&a, &b}); }
JExpr JExpr::SearchRatTensor(JExpr a, JExpr b, JExpr c, JExpr d) {
  return op(JExprTag::SearchRatTensor, {&a, &b, &c, &d});
}
JExpr JExpr::DimensionCons(JExpr head, JExpr tail) { return op(JExprTag::DimensionCons, {&head, &tail}); }
JExpr JExpr::DimensionLookup(JExpr t, JExpr i) { return op(JExprTag::DimensionLookup, {&t, &i}); }
JExpr JExpr::ConstTensor(JExpr value, JExpr dims) { return op(JExprTag::ConstTensor, {&value, &dims}); }

JExpr JExpr::Dimension(std::int64_t n) {
  JExpr e;
  e.tag = JExprTag::Dimension;
  e.integer = n;
  return e;
}
// Relies on the default tag of JExpr being DimensionNil; changing that default would change what
// this returns.
JExpr JExpr::DimensionNil() { return JExpr{}; }
JExpr JExpr::DimensionIndex(std::int64_t i) {
  JExpr e;
  e.tag = JExprTag::DimensionIndex;
  e.integer = i;
  return e;
}
// Accepts a list of any length, including an empty one, and so does not go through the arity check
// of operation.
JExpr JExpr::StackTensor(std::vector<JExpr> elements) {
  JExpr e;
  e.tag = JExprTag::StackTensor;
  e.operands = std::move(elements);
  return e;
}

bool operator==(const JExpr& a, const JExpr& b) {
  if (a.tag != b.tag || a.name != b.name || a.integer != b.integer || a.operands != b.operands) return false;
  // Binders are compared by content, not by pointer, so separately built lambdas can be equal. The
  // first test settles the case where just one is null, which lets the second dereference both.
  // Binder names count: lambdas that differ just by a renamed variable are unequal.
  if ((a.binder == nullptr) != (b.binder == nullptr) || (a.binder && !(*a.binder == *b.binder))) return false;
  return a.tensor == b.tensor;
}

// ---- JDecl, JProg --------------------------------------------------------------------------------

JDecl JDecl::DefFunction(syntax::Provenance provenance, std::string name, JType type, JExpr body) {
  return JDecl{std::move(provenance), std::move(name), std::move(type), std::move(body)};
}

JProg JProg::Main(std::vector<JDecl> decls) { return JProg{std::move(decls)}; }

// ---- Shown forms ---------------------------------------------------------------------------------

namespace {
namespace su = syntax::show;

// Elements are shown at the default precedence 0, unlike direct fields, which are shown at
// application precedence.
template <class T>
std::string showList(const std::vector<T>& items) {
  std::vector<std::string> shown;
  shown.reserve(items.size());
  for (const T& item : items) shown.push_back(show(item));
  return su::list(shown);
}
}  // namespace

std::string show(const JType& t, int prec) {
  const JConstructorInfo& info = constructorInfo(t.tag);
  std::vector<std::string> fields;
  // TypeVar is the one type constructor with a name and arguments; for the rest the loop prints
  // the subtrees, and runs zero times for constructors without fields.
  if (t.tag == JTypeTag::TypeVar) {
    fields = {su::quoted(t.name), showList(t.args)};
  } else {
    for (const JType& sub : t.types) fields.push_back(show(sub, su::appPrec));
  }
  return su::con(std::string(info.name), fields, prec);
}

std::string show(const JBinder& b, int prec) {
  return su::con("Binder", {syntax::showProvenance(b.provenance), su::quoted(b.name), show(b.type, su::appPrec)},
                   prec);
}

std::string show(const JExpr& e, int prec) {
  const JConstructorInfo& info = constructorInfo(e.tag);
  std::vector<std::string> fields;
  // Chosen by layout rather than by tag, so a new constructor with an existing layout needs a
  // table entry but no new case here.
  switch (info.fields) {
    case JFields::None: break;
    case JFields::Operands:
      for (const JExpr& o : e.operands) fields.push_back(show(o, su::appPrec));
      break;
    case JFields::NameArgs: fields = {su::quoted(e.name), showList(e.operands)}; break;
    case JFields::List: fields = {showList(e.operands)}; break;
    case JFields::Integer: fields = {su::integer(e.integer, su::appPrec)}; break;
    // Requires the tensor to be set, as the RatTensor builder does; a node given this tag by hand
    // without one must not be shown.
    case JFields::Tensor: fields = {syntax::showTensor(*e.tensor, su::appPrec)}; break;
    // Needs a non-null binder and at least one operand, the body; the Lam builder supplies both.
    case JFields::BinderBody: fields = {show(*e.binder, su::appPrec), show(e.operands.front(), su::appPrec)}; break;
  }
  return su::con(std::string(info.name), fields, prec);
}

// Found by argument-dependent lookup when GoogleTest prints a value, so these must stay in the
// namespace of the types they print.
void PrintTo(const JType& t, std::ostream* os) { *os << show(t); }
void PrintTo(const JBinder& b, std::ostream* os) { *os << show(b); }
void PrintTo(const JExpr& e, std::ostream* os) { *os << show(e); }

}  // namespace quorlan
