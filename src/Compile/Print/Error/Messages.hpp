/*
 * Declares the overload set through which `details` explains the alternatives it has no case for.
 * Its generic lambda calls `message(e)`, and the static type of the alternative selects the
 * overload, so no runtime tag is involved. Declarations must be visible before that lambda,
 * because ordinary name lookup in a generic lambda happens where it is written. Developer, parse
 * and typing errors, unreadable query numbers and quantified `if` conditions are handled in
 * `details` itself and have no overload here.
 */
#pragma once
// The user error of each alternative of `CompileError` that `details` shows as a `UserError`,
// one overload per alternative, defined beside the other texts of its group.

#include "Compile/Error.hpp"

namespace quorlan::error_text {

// Front end, scope and declarations.
UserError message(const errors::UnboundName& e);
// Offers suggestions in the same way as the overload for `UnboundName`; only the problem sentence
// differs.
UserError message(const errors::UnboundRecordAccessor& e);
// Covers two declarations, or two record fields, that share a name. A local variable that reuses a
// declaration's name belongs to the next overload.
UserError message(const errors::DeclarationDeclarationShadowing& e);
UserError message(const errors::DeclarationBoundShadowing& e);
// Requires at least one name in the error: an empty list is a developer error.
UserError message(const errors::MissingRequestedDeclarations& e);
// The fix depends on `bestMatch`: with one it lists the changes that lead to that record, without
// one it asks for a new record declaration.
UserError message(const errors::UnmatchedRecord& e);

// Resources.
UserError message(const errors::ResourceNotProvided& e);
UserError message(const errors::ResourceIOError& e);
UserError message(const errors::UnsupportedResourceFormat& e);
UserError message(const errors::UnableToParseResource& e);
UserError message(const errors::NetworkTypeHasVariableSizeTensor& e);
UserError message(const errors::NetworkTypeHasImplicitSizeTensor& e);
UserError message(const errors::DatasetVariableSizeTensor& e);
UserError message(const errors::DatasetDimensionSizeMismatch& e);
UserError message(const errors::DatasetDimensionsMismatch& e);
UserError message(const errors::DatasetTypeMismatch& e);
UserError message(const errors::DatasetInvalidIndex& e);
UserError message(const errors::DatasetInvalidNat& e);
UserError message(const errors::ParameterTypeVariableSizeIndex& e);
UserError message(const errors::ParameterTypeInferableParameterIndex& e);
UserError message(const errors::ParameterValueUnparsable& e);
UserError message(const errors::ParameterValueInvalidIndex& e);
UserError message(const errors::ParameterValueInvalidNat& e);
UserError message(const errors::InferableParameterContradictory& e);
UserError message(const errors::InferableParameterUninferrable& e);

// Query compilation, loss functions, tensors and theorem provers.
UserError message(const errors::NoPropertiesFound& e);
UserError message(const errors::HigherOrderVectors& e);
UserError message(const errors::DuplicateQuantifierNames& e);
UserError message(const errors::UnsupportedMultipleNetworkApplications& e);
UserError message(const errors::VariableSizeTensorQuantification& e);
UserError message(const errors::UnsupportedLossOperation& e);
UserError message(const errors::UnsupportedHigherOrderTensorCode& e);
UserError message(const errors::UnableToLiftLogicFieldToTensors& e);
UserError message(const errors::NoQuantifierDomainFound& e);
UserError message(const errors::UnsupportedPolymorphicEquality& e);
UserError message(const errors::UnusedMonomorphisableDeclaration& e);
UserError message(const errors::UnsupportedInequality& e);
UserError message(const errors::UnsupportedAlternatingQuantifiers& e);
UserError message(const errors::UnsupportedNonLinearConstraint& e);
UserError message(const errors::UnusableProverName& e);
UserError message(const errors::UnusableProverModuleName& e);
UserError message(const errors::ProverNameClash& e);
UserError message(const errors::CachePathNotUTF8& e);

}  // namespace quorlan::error_text
