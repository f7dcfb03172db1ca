/*
 * Builds each expression from a leaf, made by wrapping a builtin with builtin<B>, and applications
 * that record whether an argument is explicit or implicit, relevant or irrelevant. Leaves that
 * depend on no caller value sit in function-local statics, one per vocabulary B, created on first
 * call and then copied out. That is the only shared state, and it is not changed after
 * initialisation. Literals and type classes carry a payload from the call and are built anew each
 * time.
 */
#pragma once
// Definitions of Data/DSL.hpp, for the .cpp that instantiates them for a vocabulary.

#include "Data/Code/DSLImpl.hpp"
#include "Data/DSL.hpp"

namespace quorlan::dsl {

namespace s = syntax;

// ---- Leaves -----------------------------------------------------------------------------------

template <BuiltinHasStandardTypes B>
DSLExpr<B> builtinType(const s::BuiltinType& t) {
  return builtin<B>(accessBuiltinType<B>().mkExpr(t));
}
template <BuiltinHasStandardData B>
DSLExpr<B> builtinConstructor(const s::BuiltinConstructor& c) {
  return builtin<B>(accessBuiltinConstructor<B>().mkExpr(c));
}
template <BuiltinHasStandardData B>
DSLExpr<B> builtinFunction(const s::BuiltinFunction& f) {
  return builtin<B>(accessBuiltinFunction<B>().mkExpr(f));
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> builtinTypeClass(const s::TypeClass& tc) {
  // Type classes come from a free function template instead of an accessor object with mkExpr, but
  // the builtin is likewise fetched before it is wrapped.
  return builtin<B>(mkBuiltinTypeClass<B>(tc));
}

// ---- Types ------------------------------------------------------------------------------------

template <BuiltinHasStandardTypes B>
DSLExpr<B> tUnit() {
  // Initialised by the first call for this B; the language makes concurrent first calls wait for
  // it. The other payload-free types below follow the same pattern.
  static const DSLExpr<B> shared = builtinType<B>(s::UnitType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tBool() {
  static const DSLExpr<B> shared = builtinType<B>(s::BoolType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tNat() {
  static const DSLExpr<B> shared = builtinType<B>(s::NatType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tDim() {
  // Goes through tNat, so the two share one static and cannot drift apart.
  return tNat<B>();
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tRat() {
  static const DSLExpr<B> shared = builtinType<B>(s::RatType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tListRaw() {
  static const DSLExpr<B> shared = builtinType<B>(s::ListType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tVectorRaw() {
  static const DSLExpr<B> shared = builtinType<B>(s::VectorType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tTensorRaw() {
  static const DSLExpr<B> shared = builtinType<B>(s::TensorType{});
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tList(const DSLExpr<B>& elem) {
  return explicitApp(tListRaw<B>(), {elem});
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tDims() {
  // The full application can be shared because its element type is fixed. Initialising it runs
  // tNat and tListRaw first, so their statics are ready whatever was called before.
  static const DSLExpr<B> shared = tList(tNat<B>());
  return shared;
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tIndex(const DSLExpr<B>& size) {
  // Only the unapplied Index is shared, since the size differs from call to call.
  static const DSLExpr<B> index = builtinType<B>(s::IndexType{});
  return explicitIrrelevantApp(index, {size});
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tVector(const DSLExpr<B>& elem, const DSLExpr<B>& size) {
  // The inner application supplies the first argument, so the element type has to be inside.
  // Putting both into one explicitApp would make the size relevant.
  return explicitIrrelevantApp(explicitApp(tVectorRaw<B>(), {elem}), {size});
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tTensor(const DSLExpr<B>& elem, const DSLExpr<B>& dims) {
  // The list braces hold one argument, the whole dimension list, and not one argument per
  // dimension.
  return explicitIrrelevantApp(explicitApp(tTensorRaw<B>(), {elem}), {dims});
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tBoolTensor(const DSLExpr<B>& dims) {
  return tTensor(tBool<B>(), dims);
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tNatTensor(const DSLExpr<B>& dims) {
  return tTensor(tNat<B>(), dims);
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> tRatTensor(const DSLExpr<B>& dims) {
  return tTensor(tRat<B>(), dims);
}

// ---- Binders ----------------------------------------------------------------------------------

template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllNat(NoDeduce<DSLBody<B>> body) {
  // B is written out because a C++ lambda passed as the body does not reveal it. The callback is
  // owned by this call and moved on.
  return forAll<B>("n", tNat<B>(), std::move(body));
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllIrrelevantNat(const Name& name, NoDeduce<DSLBody<B>> body) {
  return forAllIrrelevant<B>(name, tNat<B>(), std::move(body));
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> irrelImplNatLam(const Name& name, NoDeduce<DSLBody<B>> body) {
  // lamDim is this same binder with the name fixed to "d".
  return lam<B>(name, s::Implicit(false), s::Irrelevant, tNat<B>(), std::move(body));
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllDim(Relevance relevance, NoDeduce<DSLBody<B>> body) {
  // Uses the general pi because the relevance comes from the caller, which forAll and
  // forAllIrrelevant do not take.
  return pi<B>(Name("d"), s::Implicit(false), relevance, tNat<B>(), std::move(body));
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> lamDim(NoDeduce<DSLBody<B>> body) {
  return lam<B>("d", s::Implicit(false), s::Irrelevant, tNat<B>(), std::move(body));
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllDims(NoDeduce<DSLBody<B>> body) {
  return forAllIrrelevant<B>("ds", tDims<B>(), std::move(body));
}
template <BuiltinHasStandardTypes B>
DSLExpr<B> lamDims(NoDeduce<DSLBody<B>> body) {
  // Implicit and irrelevant like the binder of forAllDims, so a lambda made here lines up with a
  // type made there.
  return lam<B>("ds", s::Implicit(false), s::Irrelevant, tDims<B>(), std::move(body));
}
template <Vocabulary B>
DSLExpr<B> lamType(NoDeduce<DSLBody<B>> body) {
  // Explicit, unlike the lambdas above. type0 needs no standard builtin, which is why the plain
  // Vocabulary concept is enough.
  return lam<B>("t", s::Explicit, s::Irrelevant, type0<B>(), std::move(body));
}

// ---- Lists and literals -----------------------------------------------------------------------

template <BuiltinHasStandardData B>
DSLExpr<B> nil(const DSLExpr<B>& elemType) {
  // The constructor is shared across element types; only the application is made per call.
  static const DSLExpr<B> nilB = builtinConstructor<B>(s::Nil{});
  return implicitApp(nilB, {elemType});
}
template <BuiltinHasStandardData B>
DSLExpr<B> cons(const DSLExpr<B>& elemType, const DSLExpr<B>& head, const DSLExpr<B>& tail) {
  static const DSLExpr<B> consB = builtinConstructor<B>(s::Cons{});
  // The element type is the constructor's first argument and so is applied innermost. With Nat, 2
  // and dimNil this gives Cons {Nat} 2 (Nil {Nat}).
  return explicitApp(implicitApp(consB, {elemType}), {head, tail});
}
template <class B>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> dimNil() {
  static const DSLExpr<B> shared = nil(tNat<B>());
  return shared;
}
template <class B>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> dimCons(const DSLExpr<B>& head, const DSLExpr<B>& tail) {
  return cons(tNat<B>(), head, tail);
}
template <BuiltinHasStandardData B>
DSLExpr<B> natLit(std::int64_t n) {
  // Not held in a static: the leaf contains n, and a static would keep the first value for all
  // later calls.
  return builtinConstructor<B>(s::NatLiteral{n});
}
template <BuiltinHasStandardData B>
DSLExpr<B> dim(std::int64_t n) {
  return natLit<B>(n);
}
template <class B>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> singletonDim(std::int64_t n) {
  return dimCons(natLit<B>(n), dimNil<B>());
}
template <class B, class E>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> shapeOf(const s::Tensor<E>& tensor) {
  const s::TensorShape& shape = tensor.shape();
  // A tensor without dimensions skips the loop and yields this empty list.
  DSLExpr<B> out = dimNil<B>();
  // dimCons adds at the front, so the shape is read backwards. For shape [2, 3] the first step
  // gives 3 :: nil and the second 2 :: 3 :: nil; reading forwards would reverse the dimensions.
  for (auto it = shape.rbegin(); it != shape.rend(); ++it) out = dimCons(natLit<B>(*it), out);
  return out;
}
template <BuiltinHasStandardData B>
DSLExpr<B> boolLit(bool v) {
  // The empty TensorShape means no dimensions, hence a single entry, v.
  return builtinConstructor<B>(s::BoolTensorLiteral{s::ConstantTensor(s::TensorShape{}, v)});
}
template <BuiltinHasStandardData B>
DSLExpr<B> ratLit(const mpq_class& v) {
  // The entry type is named explicitly here, while in boolLit it is deduced from v.
  return builtinConstructor<B>(s::RatTensorLiteral{s::ConstantTensor<mpq_class>(s::TensorShape{}, v)});
}
template <BuiltinHasStandardData B>
DSLExpr<B> unitLit() {
  static const DSLExpr<B> shared = builtinConstructor<B>(s::UnitLiteral{});
  return shared;
}

// ---- Builtin-function applications ------------------------------------------------------------

template <BuiltinHasStandardData B>
DSLExpr<B> addNat(const DSLExpr<B>& x, const DSLExpr<B>& y) {
  // The domain is fixed inside the static, so addition over another domain needs a static of its
  // own.
  static const DSLExpr<B> add = builtinFunction<B>(s::Add{s::AddDomain::AddNat});
  return explicitApp(add, {x, y});
}
template <BuiltinHasStandardData B>
DSLExpr<B> ite(const DSLExpr<B>& type, const DSLExpr<B>& cond, const DSLExpr<B>& x, const DSLExpr<B>& y) {
  static const DSLExpr<B> ifB = builtinFunction<B>(s::If{});
  // The implicit type argument has to be applied before the three explicit ones.
  return explicitApp(implicitApp(ifB, {type}), {cond, x, y});
}
template <BuiltinHasStandardData B>
DSLExpr<B> constTensor(const DSLExpr<B>& elemType, const DSLExpr<B>& value, const DSLExpr<B>& dims) {
  static const DSLExpr<B> constB = builtinFunction<B>(s::ConstTensor{});
  return explicitApp(implicitApp(constB, {elemType}), {value, dims});
}
template <BuiltinHasStandardData B>
DSLExpr<B> iterate(const DSLExpr<B>& elemType, NoDeduce<DSLBody2<B>> stepBody, const DSLExpr<B>& count,
                   const DSLExpr<B>& start) {
  static const DSLExpr<B> iterateB = builtinFunction<B>(s::Iterate{});
  // The step is curried: a lambda over f whose body is a lambda over e. The captures are copies,
  // so the bodies remain valid if they are called after iterate has returned and its parameters
  // are gone.
  DSLExpr<B> step = explLam<B>("f", arrow(elemType, elemType), [elemType, stepBody](const DSLExpr<B>& f) {
    // f is copied in as well, and stepBody gets the outer variable first. At Nat, a stepBody that
    // applies f to addNat(e, one) gives λf. λe. f (e + 1).
    return explLam<B>("e", elemType, [stepBody, f](const DSLExpr<B>& e) { return stepBody(f, e); });
  });
  // The explicit order is step, count, start, matching `Iterate step n x0`.
  return explicitApp(implicitApp(iterateB, {elemType}), {step, count, start});
}

// ---- Type-class constraints -------------------------------------------------------------------

template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> typeClass(const s::TypeClass& tc, const std::vector<DSLExpr<B>>& args) {
  // The arguments are forwarded whole and in order. Their number is not compared with what the
  // class expects, so each builder below has to pass the right count.
  return explicitApp(builtinTypeClass<B>(tc), args);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> numOp2TypeClass(const s::TypeClass& tc, const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  // B has to be written out: it cannot be deduced from a braced list passed for a vector
  // parameter.
  return typeClass<B>(tc, {a, b, c});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasCompare(s::ComparisonOp op, const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  // The operator goes into the class payload and only the types into the list; the quantifier
  // builders below do the same.
  return typeClass<B>(s::HasCompare{op}, {a, b, c});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasQuantifier(s::Quantifier q, const DSLExpr<B>& a) {
  return typeClass<B>(s::HasQuantifier{q}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasQuantifierIn(s::Quantifier q, const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return typeClass<B>(s::HasQuantifierIn{q}, {a, b, c});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasAdd(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return numOp2TypeClass<B>(s::HasAdd{}, a, b, c);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasSub(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return numOp2TypeClass<B>(s::HasSub{}, a, b, c);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasMul(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return numOp2TypeClass<B>(s::HasMul{}, a, b, c);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasDiv(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return numOp2TypeClass<B>(s::HasDiv{}, a, b, c);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasNeg(const DSLExpr<B>& a, const DSLExpr<B>& b) {
  // Calls typeClass directly, because numOp2TypeClass insists on three types.
  return typeClass<B>(s::HasNeg{}, {a, b});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasAt(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return typeClass<B>(s::HasAt{}, {a, b, c});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasForeach(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return typeClass<B>(s::HasForeach{}, {a, b, c});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasMap(const DSLExpr<B>& a) {
  return typeClass<B>(s::HasMap{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasFold(const DSLExpr<B>& a) {
  return typeClass<B>(s::HasFold{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasNatLits(const DSLExpr<B>& a) {
  return typeClass<B>(s::HasNatLits{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasRatLits(const DSLExpr<B>& a) {
  return typeClass<B>(s::HasRatLits{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasVecLits(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c) {
  return typeClass<B>(s::HasVecLits{}, {a, b, c});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validParameterType(s::ParameterSort sort, const DSLExpr<B>& a) {
  // Both sort-specific wrappers end here, so the payload is assembled in one place.
  return typeClass<B>(s::ValidParameterType{sort}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validInferableParameterType(const DSLExpr<B>& a) {
  return validParameterType<B>(s::ParameterSort::Inferable, a);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validNonInferableParameterType(const DSLExpr<B>& a) {
  return validParameterType<B>(s::ParameterSort::NonInferable, a);
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validPropertyType(const DSLExpr<B>& a) {
  return typeClass<B>(s::ValidPropertyType{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validNetworkType(const DSLExpr<B>& a) {
  return typeClass<B>(s::ValidNetworkType{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validNetworkTensorType(const DSLExpr<B>& a) {
  return typeClass<B>(s::ValidNetworkTensorType{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validDatasetType(const DSLExpr<B>& a) {
  return typeClass<B>(s::ValidDatasetType{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validDatasetListElementType(const DSLExpr<B>& a) {
  // Distinct from ValidDatasetType and from the tensor variant below; the payload type alone
  // selects the class, so these look-alike bodies must not be mixed up.
  return typeClass<B>(s::ValidDatasetListElementType{}, {a});
}
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validDatasetTensorElementType(const DSLExpr<B>& a) {
  return typeClass<B>(s::ValidDatasetTensorElementType{}, {a});
}

}  // namespace quorlan::dsl
