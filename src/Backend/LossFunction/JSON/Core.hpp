#pragma once
// JSON loss programs: the form a loss program takes before it is written as JSON for a
// machine-learning host. A program is a list of function declarations over a small tree language:
// variables are referred to by name (a name resolves to the innermost enclosing binder of that
// name), every loss operation has a constructor of its own over its explicit arguments, only
// declarations and lambda binders carry a provenance, and numbers are machine integers (the
// elements of a rational tensor are ratios whose parts fit in a signed 64-bit integer).
//
// Values are immutable trees; a tree owns its subtrees. Every constructor is a static function of
// the type taking its fields in field order. The constructors are described once, by tag, in
// `jTypeConstructors` and `jExprConstructors` (name and field layout), from which the shown forms
// and the JSON encoding are derived.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "Syntax/Provenance.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// A rational tensor of a JSON program; every element is in lowest terms with a positive
// denominator, both parts within the signed 64-bit range.
using JRatTensor = syntax::Tensor<mpq_class>;

// In constructor order.
enum class JTypeTag : std::uint8_t { Pi, RatType, TensorType, DimensionType, DimensionsType, DimensionIndexType, TypeVar };

// In constructor order.
enum class JExprTag : std::uint8_t {
  Lam,
  Var,
  RatTensor,
  NegRatTensor,
  AddRatTensor,
  SubRatTensor,
  MulRatTensor,
  DivRatTensor,
  MinRatTensor,
  MaxRatTensor,
  ReduceAddRatTensor,
  ReduceMulRatTensor,
  ReduceMinRatTensor,
  ReduceMaxRatTensor,
  SearchRatTensor,
  Dimension,
  DimensionNil,
  DimensionCons,
  DimensionIndex,
  DimensionLookup,
  ConstTensor,
  StackTensor,
};

// How a constructor's fields are laid out.
enum class JFields : std::uint8_t {
  None,       // no field
  Operands,   // a fixed number of subtrees (`arity`)
  NameArgs,   // a name and a list of arguments (`Var`, `TypeVar`)
  List,       // one list of subtrees (`StackTensor`)
  Integer,    // one 64-bit integer (`Dimension`, `DimensionIndex`)
  Tensor,     // one rational tensor (`RatTensor`)
  BinderBody, // a binder and a body (`Lam`)
};

struct JConstructorInfo {
  std::string_view name;
  JFields fields;
  std::uint8_t arity; // the number of subtrees for `Operands`, otherwise 0
};

// Indexed by the tag's position.
std::span<const JConstructorInfo> jTypeConstructors();
std::span<const JConstructorInfo> jExprConstructors();
const JConstructorInfo& constructorInfo(JTypeTag tag);
const JConstructorInfo& constructorInfo(JExprTag tag);

struct JExpr;
struct JBinder;

struct JType {
  JTypeTag tag = JTypeTag::RatType;
  std::vector<JType> types;  // `Pi`: domain, codomain; `TensorType`: element type
  std::string name;          // `TypeVar`
  std::vector<JExpr> args;   // `TypeVar`

  static JType Pi(JType domain, JType codomain);
  static JType RatType();
  static JType TensorType(JType element);
  static JType DimensionType();
  static JType DimensionsType();
  static JType DimensionIndexType();
  static JType TypeVar(std::string name, std::vector<JExpr> args);

  friend bool operator==(const JType& a, const JType& b);
};

struct JBinder {
  syntax::Provenance provenance;
  std::string name;
  JType type;

  static JBinder Binder(syntax::Provenance provenance, std::string name, JType type);

  friend bool operator==(const JBinder& a, const JBinder& b);
};

struct JExpr {
  JExprTag tag = JExprTag::DimensionNil;
  std::string name;                      // `Var`
  std::vector<JExpr> operands;           // operands, `Var` arguments, `StackTensor` elements, `Lam` body
  std::int64_t integer = 0;              // `Dimension`, `DimensionIndex`
  std::shared_ptr<const JBinder> binder; // `Lam`
  std::optional<JRatTensor> tensor;      // `RatTensor`

  static JExpr Lam(JBinder binder, JExpr body);
  static JExpr Var(std::string name, std::vector<JExpr> args);
  static JExpr RatTensor(JRatTensor tensor);
  static JExpr NegRatTensor(JExpr operand);
  // One of the constructors over a fixed number of operands (from `NegRatTensor` to
  // `SearchRatTensor`, `DimensionCons`, `DimensionLookup`, `ConstTensor`); a wrong number of
  // operands is a developer error.
  static JExpr operation(JExprTag tag, std::vector<JExpr> operands);
  static JExpr AddRatTensor(JExpr a, JExpr b);
  static JExpr SubRatTensor(JExpr a, JExpr b);
  static JExpr MulRatTensor(JExpr a, JExpr b);
  static JExpr DivRatTensor(JExpr a, JExpr b);
  static JExpr MinRatTensor(JExpr a, JExpr b);
  static JExpr MaxRatTensor(JExpr a, JExpr b);
  static JExpr ReduceAddRatTensor(JExpr a, JExpr b);
  static JExpr ReduceMulRatTensor(JExpr a, JExpr b);
  static JExpr ReduceMinRatTensor(JExpr a, JExpr b);
  static JExpr ReduceMaxRatTensor(JExpr a, JExpr b);
  static JExpr SearchRatTensor(JExpr a, JExpr b, JExpr c, JExpr d);
  static JExpr Dimension(std::int64_t n);
  static JExpr DimensionNil();
  static JExpr DimensionCons(JExpr head, JExpr tail);
  static JExpr DimensionIndex(std::int64_t i);
  static JExpr DimensionLookup(JExpr tensor, JExpr index);
  static JExpr ConstTensor(JExpr value, JExpr dims);
  static JExpr StackTensor(std::vector<JExpr> elements);

  friend bool operator==(const JExpr& a, const JExpr& b);
};

struct JDecl {
  syntax::Provenance provenance;
  std::string name;
  JType type;
  JExpr body;

  static JDecl DefFunction(syntax::Provenance provenance, std::string name, JType type, JExpr body);

  friend bool operator==(const JDecl& a, const JDecl& b) = default;
};

struct JProg {
  std::vector<JDecl> decls;

  static JProg Main(std::vector<JDecl> decls);

  friend bool operator==(const JProg& a, const JProg& b) = default;
};

// The debug forms: the constructor name, then each field at application precedence separated by
// one blank, in parentheses at precedence 11 or more; a provenance shows as nothing. For test
// failure output; the system prints none of them.
std::string show(const JType& t, int prec = 0);
std::string show(const JBinder& b, int prec = 0);
std::string show(const JExpr& e, int prec = 0);

// For test failure messages.
void PrintTo(const JType& t, std::ostream* os);
void PrintTo(const JBinder& b, std::ostream* os);
void PrintTo(const JExpr& e, std::ostream* os);

}  // namespace quorlan
