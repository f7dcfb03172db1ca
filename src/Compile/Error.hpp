#pragma once
// Compile errors: the one value type through which every pass reports a failure. A pass throws a
// `CompileError`; only the driver catches it and prints the top-level `QuorlanError` made from it.
//
// The alternatives keep their fields in the catalogue's order. Large or recursive payloads are
// held through shared pointers to constant values, so this header stays light.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Misc.hpp"
#include "Resource.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Module.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Parse/ParseError.hpp"
#include "Backend/LossFunction/Core.hpp"
#include "Backend/Prelude/Target.hpp"
#include "Data/Assertion.hpp"
#include "Syntax/Provenance.hpp"
#include "Verify/QueryFormat/Core.hpp"

namespace quorlan {

template <Vocabulary B>
class Value;
template <Vocabulary B>
struct GluedExpr;
struct IOError;
class CompileError;
class PolarityProvenance;

using platform::Doc;
using syntax::Name;

// ---- Shapes shared by several errors ------------------------------------------------------------

// A declaration (a resource or a property) and where it is declared.
struct DeclarationSite {
  Identifier identifier;
  Provenance provenance;
};

// A value inferred for an inferable parameter from a resource: the resource, its kind, the value.
struct InferredParameterValue {
  DeclarationSite site;
  ExternalResource resource;
  std::int64_t value = 0;
};

// How the fields of a record literal compare with those of one declared record.
struct RecordMatch {
  std::vector<FieldName> sharedFields;
  // (field as written, declared field it is taken for)
  std::vector<std::pair<FieldName, FieldName>> mispellings;
  std::vector<FieldName> missingFields;
  std::vector<FieldName> extraFields;
};

// ---- Top-level errors -----------------------------------------------------------------------------

struct UserError {
  Provenance provenance;
  Doc problem;
  std::optional<Doc> fix;
};

// An error reported by an outside component in its own words.
struct ExternalError {
  std::string text;
};

struct UError {
  UserError error;
};
struct EError {
  ExternalError error;
};
struct DError {
  Doc doc;
};

using QuorlanError = std::variant<UError, EError, DError>;

// "Fix: " followed by the document.
Doc fixText(const Doc& fix);

// The printed form: "Error in <provenance>: <problem>", then on a new line the fix text when there
// is a fix; an external error's text with its newlines as line breaks; a developer error's
// document. The result carries no annotations.
Doc pretty(const QuorlanError& error);

// The printer's default list form: the errors in brackets, separated by commas, aligned.
Doc prettyList(const std::vector<QuorlanError>& errors);

// ---- Typing errors ----------------------------------------------------------------------------------

// A typing error of some builtin vocabulary, boxed with what is needed to explain and display it
// once the vocabulary is no longer known statically. The box is written with the typing errors.
class TypingErrorHolder {
 public:
  virtual ~TypingErrorHolder() = default;
  // The user-facing explanation.
  virtual UserError typingErrorDetails() const = 0;
  // The debug display form, parenthesised at precedence 11 or more.
  virtual std::string show(int prec) const = 0;
};

// The context of a constraint of some builtin vocabulary, boxed so that an error can carry it
// without naming the vocabulary. The box is written with the constraint's solver.
class ConstraintContextHolder {
 public:
  virtual ~ConstraintContextHolder() = default;
  // Where the builtin application that created the constraint was written.
  virtual Provenance creationProvenance() const = 0;
  // The debug display form, parenthesised at precedence 11 or more.
  virtual std::string show(int prec) const = 0;
};

// ---- The alternatives -------------------------------------------------------------------------------

namespace errors {

using StdValue = std::shared_ptr<const Value<Builtin>>;
using StdGluedExpr = std::shared_ptr<const GluedExpr<Builtin>>;
using StdValueBinder = std::shared_ptr<const Binder<Value<Builtin>>>;

// 0: an internal invariant was violated.
struct DevError {
  Doc doc;
};
// 1: parsing or elaboration failed; the origin is the module path and the file path.
struct ParseError {
  std::pair<syntax::ModulePath, std::string> origin;
  syntax::ParseError error;
};
// 2: the similar names are the closest first.
struct UnboundName {
  Provenance provenance;
  Name name;
  std::vector<Name> suggestions;
};
// 3
struct UnboundRecordAccessor {
  Provenance provenance;
  Name name;
  std::vector<Name> suggestions;
};
// 4: a clashing record field or declaration name, and the declaration that already holds it.
struct DeclarationDeclarationShadowing {
  Provenance provenance;
  std::variant<FieldName, Name> clash;
  Identifier existing;
};
// 5
struct DeclarationBoundShadowing {
  Provenance provenance;
  Name name;
};
// 6: never empty.
struct MissingRequestedDeclarations {
  std::vector<Name> names;
};
// 7: the written fields in written order, and the closest declared record if any.
struct UnmatchedRecord {
  Provenance provenance;
  std::vector<FieldName> fields;
  std::optional<std::pair<Identifier, RecordMatch>> bestMatch;
};
// 8
struct TypingError {
  std::shared_ptr<const TypingErrorHolder> error;
};
// 9
struct ResourceNotProvided {
  DeclarationSite site;
  ExternalResource resource;
};
// 10
struct ResourceIOError {
  DeclarationSite site;
  ExternalResource resource;
  std::shared_ptr<const IOError> error;
};
// 11: the file's extension.
struct UnsupportedResourceFormat {
  DeclarationSite site;
  ExternalResource resource;
  std::string extension;
};
// 12: the file reader's message.
struct UnableToParseResource {
  DeclarationSite site;
  ExternalResource resource;
  std::string message;
};
// 13: the declared network type, the offending tensor type or dimension, the side.
struct NetworkTypeHasVariableSizeTensor {
  DeclarationSite site;
  StdGluedExpr networkType;
  StdValue offending;
  InputOrOutput side;
};
// 14: the inferable parameter used as a size.
struct NetworkTypeHasImplicitSizeTensor {
  DeclarationSite site;
  StdGluedExpr networkType;
  Identifier parameter;
  InputOrOutput side;
};
// 15
struct DatasetVariableSizeTensor {
  DeclarationSite site;
  StdGluedExpr datasetType;
  StdValue dimension;
};
// 16: the size the type gives, the size in the file, the position of the dimension.
struct DatasetDimensionSizeMismatch {
  DeclarationSite site;
  std::string filePath;
  std::int64_t expectedSize = 0;
  std::int64_t actualSize = 0;
  std::int64_t dimension = 0;
};
// 17: the dimensions found in the file.
struct DatasetDimensionsMismatch {
  DeclarationSite site;
  std::string filePath;
  StdGluedExpr datasetType;
  std::vector<std::int64_t> actualDims;
};
// 18: the expected element type and a document naming the one found.
struct DatasetTypeMismatch {
  DeclarationSite site;
  std::string filePath;
  StdGluedExpr datasetType;
  StdValue expectedElementType;
  Doc actualElementType;
};
// 19: the value found and the size of the index type.
struct DatasetInvalidIndex {
  DeclarationSite site;
  std::string filePath;
  std::int64_t value = 0;
  std::int64_t size = 0;
};
// 20
struct DatasetInvalidNat {
  DeclarationSite site;
  std::string filePath;
  std::int64_t value = 0;
};
// 21: the index size that is not a constant.
struct ParameterTypeVariableSizeIndex {
  DeclarationSite site;
  StdGluedExpr parameterType;
  StdValue size;
};
// 22
struct ParameterTypeInferableParameterIndex {
  DeclarationSite site;
  Identifier parameter;
};
// 23: the value given and the expected type.
struct ParameterValueUnparsable {
  DeclarationSite site;
  std::string value;
  syntax::BuiltinType expectedType;
};
// 24
struct ParameterValueInvalidIndex {
  DeclarationSite site;
  std::int64_t value = 0;
  std::int64_t size = 0;
};
// 25
struct ParameterValueInvalidNat {
  DeclarationSite site;
  std::int64_t value = 0;
};
// 26: two inferred values that disagree.
struct InferableParameterContradictory {
  Identifier parameter;
  InferredParameterValue first;
  InferredParameterValue second;
};
// 27
struct InferableParameterUninferrable {
  DeclarationSite site;
};
// 28
struct NoPropertiesFound {};
// A property that holds a vector whose elements cannot be compiled to tensors: the names of the
// bound context, the vector type and its element type.
struct HigherOrderVectors {
  DeclarationSite site;
  NamedBoundCtx names;
  StdValue vectorType;
  StdValue elementType;
};
// 30: the property and the name quantified more than once.
struct DuplicateQuantifierNames {
  DeclarationSite site;
  Name name;
};
// 32: the names of the bound variables in scope and the network applications found.
struct UnsupportedMultipleNetworkApplications {
  QueryFormatID queryFormat;
  DeclarationSite site;
  std::vector<Name> boundNames;
  std::vector<std::pair<Name, StdValue>> applications;
};
// 33: the quantified variable's binder and type.
struct VariableSizeTensorQuantification {
  DeclarationSite site;
  NamedBoundCtx names;
  StdValueBinder binder;
  StdValue type;
};
// 34: where the operation is and a document naming it.
struct UnsupportedLossOperation {
  DeclarationSite site;
  Provenance provenance;
  Doc operation;
};
// An expression of a property that cannot be compiled to tensors, in its bound context, and the
// operation inside it that cannot be lifted, in the operation's bound context.
struct UnsupportedHigherOrderTensorCode {
  DeclarationSite site;
  NamedBoundCtx expressionNames;
  StdValue expression;
  NamedBoundCtx operationNames;
  StdValue operation;
};
// A field of a differentiable logic that cannot be lifted to a tensor operation: the logic, the
// tensor field being compiled, its scalar source field with that field's evaluated definition, the
// names of the definition's parameters, and the sub-value at which the lifting failed.
struct UnableToLiftLogicFieldToTensors {
  DifferentiableLogicID logic;
  TensorDifferentiableLogicField tensorField;
  std::pair<BooleanDifferentiableLogicField, StdValue> scalarField;
  NamedBoundCtx names;
  StdValue failedAt;
};
// A quantified variable without a finite domain: its binder and, when some bounds are known, the
// variables that lack a bound with what each lacks (absent: no bound at all).
struct NoQuantifierDomainFound {
  DeclarationSite site;
  StdValueBinder binder;
  std::optional<std::vector<std::pair<Name, UnderConstrainedVariableStatus>>> missingBounds;
};
// Equality over a type variable, which the theorem prover's backend cannot translate.
struct UnsupportedPolymorphicEquality {
  ITP itp;
  Provenance provenance;
  Name typeVariable;
};
// An unused declaration kept in the program whose type still begins with a binder that
// monomorphisation would absorb: no use says what to specialise it to.
struct UnusedMonomorphisableDeclaration {
  Provenance provenance;
  Identifier identifier;
};
// 36
struct UnsupportedInequality {
  QueryFormatID queryFormat;
  DeclarationSite site;
};

// What is known of why a property cannot be compiled to queries. `Placeholder` is what the
// elimination raises deep inside a property, before anything points at the cause; the query
// compiler's driver always replaces it and it is never shown. `NotYetDiagnosed` names the kind of
// problem without pointing at the part of the property that causes it.
struct Placeholder {};
struct NotYetDiagnosed {};
// The re-check under the auxiliary type system that should have explained the problem failed itself.
struct RecheckFailure {
  std::shared_ptr<const CompileError> error;
};
// The outer quantifier, where it is written, and the chain that explains the inner quantifier of the
// other kind.
struct QuantifierAlternationEvidence {
  syntax::Quantifier outer = syntax::Quantifier::Forall;
  Provenance outerProvenance;
  std::shared_ptr<const PolarityProvenance> inner;
};
using AlternationExplanation = std::variant<Placeholder, NotYetDiagnosed, RecheckFailure, QuantifierAlternationEvidence>;
using NonLinearityExplanation = std::variant<Placeholder, NotYetDiagnosed, RecheckFailure>;

// A quantifier of one kind nested in a quantifier of the other kind.
struct UnsupportedAlternatingQuantifiers {
  QueryFormatID queryFormat;
  DeclarationSite site;
  AlternationExplanation explanation;
};
// A constraint that is not linear in the quantified variables.
struct UnsupportedNonLinearConstraint {
  QueryFormatID queryFormat;
  DeclarationSite site;
  NonLinearityExplanation explanation;
};
// A number of a query that the verifier could not read back, refused by the query format when
// the query was written. The format words the problem and the fix; they are shown as they are.
struct UnreadableQueryNumber {
  UserError error;
};
// A quantifier in the condition of an `if`: the context of the polarity constraint that found it,
// whose creation provenance is the conditional.
struct QuantifiedIfCondition {
  std::shared_ptr<const ConstraintContextHolder> context;
};

// A name that a theorem-prover module would print but the prover cannot read: the prover, where
// the name is declared or bound, the name, and why it is refused (a clause such as "it is a
// keyword").
struct UnusableProverName {
  ITP prover;
  Provenance provenance;
  std::string name;
  std::string reason;
};
// The module name, given or taken from the output file, that the prover cannot read.
struct UnusableProverModuleName {
  ITP prover;
  std::string name;
  std::string reason;
};
// Two declarations that a prover module would print under one name, in program order.
struct ProverNameClash {
  ITP prover;
  Provenance first;
  Provenance second;
  std::string name;
};
// A verification cache path, written into a prover module as a string, that is not valid UTF-8.
struct CachePathNotUTF8 {
  std::string path;
};

}  // namespace errors

class CompileError {
 public:
  using Variant =
      std::variant<errors::DevError, errors::ParseError, errors::UnboundName, errors::UnboundRecordAccessor,
                   errors::DeclarationDeclarationShadowing, errors::DeclarationBoundShadowing,
                   errors::MissingRequestedDeclarations, errors::UnmatchedRecord, errors::TypingError,
                   errors::ResourceNotProvided, errors::ResourceIOError, errors::UnsupportedResourceFormat,
                   errors::UnableToParseResource, errors::NetworkTypeHasVariableSizeTensor,
                   errors::NetworkTypeHasImplicitSizeTensor, errors::DatasetVariableSizeTensor,
                   errors::DatasetDimensionSizeMismatch, errors::DatasetDimensionsMismatch,
                   errors::DatasetTypeMismatch, errors::DatasetInvalidIndex, errors::DatasetInvalidNat,
                   errors::ParameterTypeVariableSizeIndex, errors::ParameterTypeInferableParameterIndex,
                   errors::ParameterValueUnparsable, errors::ParameterValueInvalidIndex,
                   errors::ParameterValueInvalidNat, errors::InferableParameterContradictory,
                   errors::InferableParameterUninferrable, errors::NoPropertiesFound, errors::HigherOrderVectors,
                   errors::DuplicateQuantifierNames, errors::UnsupportedMultipleNetworkApplications,
                   errors::VariableSizeTensorQuantification, errors::UnsupportedLossOperation,
                   errors::UnsupportedHigherOrderTensorCode,
                   errors::UnableToLiftLogicFieldToTensors,
                   errors::NoQuantifierDomainFound,
                   errors::UnsupportedPolymorphicEquality, errors::UnusedMonomorphisableDeclaration,
                   errors::UnsupportedInequality, errors::UnsupportedAlternatingQuantifiers,
                   errors::UnsupportedNonLinearConstraint, errors::UnreadableQueryNumber,
                   errors::QuantifiedIfCondition, errors::UnusableProverName,
                   errors::UnusableProverModuleName, errors::ProverNameClash, errors::CachePathNotUTF8>;

  template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative&&>
  CompileError(Alternative&& alternative)  // NOLINT: every alternative is a compile error
      : value_(std::forward<Alternative>(alternative)) {}

  // Copying, moving and destroying the variant of every kind of error is costly to compile, so
  // these are compiled once, in Error.cpp, instead of in every file that handles an error.
  CompileError(const CompileError& other);
  CompileError(CompileError&& other) noexcept(std::is_nothrow_move_constructible_v<Variant>);
  CompileError& operator=(const CompileError& other);
  CompileError& operator=(CompileError&& other) noexcept(std::is_nothrow_move_assignable_v<Variant>);
  ~CompileError();

  const Variant& variant() const { return value_; }
  template <class Alternative>
  const Alternative* as() const {
    return std::get_if<Alternative>(&value_);
  }

 private:
  Variant value_;
};

// Raises `DevError` with the document through the compile-error channel.
[[noreturn]] void compilerDeveloperError(const Doc& doc);

// The constructor name of the error's kind, such as "UnboundName".
std::string compileErrorKindName(const CompileError& error);

// The debug display form: the constructor name and its fields in order (records with field names
// in braces), provenances as nothing; payloads only declared here show as their type name.
std::string show(const CompileError& error, int prec = 0);
std::string show(const RecordMatch& match, int prec = 0);
std::string show(const DeclarationSite& site, int prec = 0);

}  // namespace quorlan
