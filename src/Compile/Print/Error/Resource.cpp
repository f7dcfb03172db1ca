// The texts of the errors met while external resources (networks, datasets, parameters and
// inferable parameters) are supplied, read and checked against their declarations.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Fragments.hpp"
#include "Compile/Print/Error/Messages.hpp"
#include "Compile/Print/TypingError.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Prelude/VersionedFile.hpp"
#include "Resource/Integrity.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::error_text {

namespace {

using platform::Overloaded;

Doc kindDoc(ExternalResource kind) { return pretty(kind); }

// "dataset 'd'"
Doc resourceKindAndName(ExternalResource kind, const DeclarationSite& site) {
  return words({kindDoc(kind), prettyIdentName(site.identifier)});
}

// Everything other than a plain parameter counts as a file here. The placeholder in
// ResourceNotProvided's command-line hint makes the same split, and the two must agree or the hint
// would contradict the sentence above it.
Doc fileOrValue(ExternalResource kind) { return w(kind == ExternalResource::Parameter ? "value" : "file"); }

// The last component of a path: the file's name without its folders.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// "change the <what> of 'd' in the specification or check that 'd.idx' is in the format you were
// expecting."
Doc resourceFormatFix(std::string_view what, const DeclarationSite& site, const std::string& path) {
  // The folders are dropped here to keep the advice short: "data/d.idx" is shown as 'd.idx'. The
  // dataset errors that use this fix already print the full path in their problem text.
  return words({w("change the"), w(what), w("of"), prettyIdentName(site.identifier), w("in the specification"),
                w("or check that"), inQuotes(fileName(path)), w("is in the format you were expecting.")});
}

// Ends without a line break, so the advice specific to one error can follow as the next sentence.
Doc allowedNetworkTypes() {
  return w("Only networks of the following types are allowed:") + nl() +
         ind(w("Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]")) + nl() +
         w("where 'a_i' and 'b_i' are all constants at compile time.");
}

// The annotations are printed from empty sort objects instead of being written out as text, so the
// messages use the same spelling as the printer for declarations.
Doc networkAnnotation() { return syntax::prettyDefAbstractSort(syntax::NetworkDef{}); }
Doc datasetAnnotation() { return syntax::prettyDefAbstractSort(syntax::DatasetDef{}); }
Doc parameterAnnotation() { return syntax::prettyDefAbstractSort(syntax::ParameterDef{}); }

// These type names come from the syntax printer for the same reason, and serve inside larger
// phrases such as an index type followed by its size.
Doc indexDoc() { return syntax::prettyBuiltinType(syntax::IndexType{}); }
Doc natDoc() { return syntax::prettyBuiltinType(syntax::NatType{}); }

// Gives the opening shared by the complaints about a declared type. The callers carry on with "as
// ...", so what it returns has to read as an unfinished sentence.
Doc typeDescription(const Doc& annotation, const DeclarationSite& site, const errors::StdGluedExpr& type) {
  return unsupportedAnnotationTypeDescription(annotation, site.identifier, field(type, "declared type"));
}

// The ordinal words of 1 to 9.
Doc ordinal(std::int64_t n) {
  // This local array hides the words function within this body, so the function cannot be called
  // here to build a document.
  static const char* const words[] = {"first", "second", "third",   "fourth", "fifth",
                                      "sixth", "seventh", "eighth", "ninth"};
  // The check must come before the lookup, since 0 or 10 would index outside the nine entries.
  // Such a number is a mistake of the calling code and ends in a developer error.
  if (n < 1 || n > 9) platform::developerError(w("Cannot convert ordinal ") + decimal(n));
  // Ordinals start at 1 and the array at 0, so 1 reads entry 0, "first", and 9 reads entry 8,
  // "ninth".
  return w(words[n - 1]);
}

// "the first dimension" for the dimensions 1 to 9 (index 0 to 8), "dimension 10" beyond.
Doc dimensionPhrase(std::int64_t index) {
  // The index counts from 0 and the text from 1: index 0 gives "the first dimension" and index 8
  // "the ninth dimension". The test keeps ordinal within its range, so index 9 takes the numeric
  // form below and becomes "dimension 10".
  if (index >= 0 && index < 9) return words({w("the"), ordinal(index + 1), w("dimension")});
  return words({w("dimension"), decimal(index, 1)});
}

// The number of dimensions of a type: a tensor type's when its dimension list is a literal list,
// one more than the element type's for a list or vector type, none for other types; unknown
// (nothing) when a dimension list is not a literal list.
std::optional<std::int64_t> dimensionCount(const Value<Builtin>& type) {
  // Counts the list and vector layers removed so far. Each is one dimension, to be added to those
  // of the type found inside them.
  std::int64_t outer = 0;
  const Value<Builtin>* current = &type;
  TypeValue view = toTypeValue(*current);
  // Alternative 0 of the result is the list of dimension expressions, whose length is the answer
  // even if a single size is not a constant. In the other case the length is not known, which is
  // reported as nothing rather than 0, since 0 means a type without dimensions.
  auto literalLength = [](const Value<Builtin>& dims) -> std::optional<std::int64_t> {
    auto elements = getDimsExprs(dims);
    if (const auto* list = std::get_if<0>(&elements)) return static_cast<std::int64_t>(list->size());
    return std::nullopt;
  };
  while (true) {
    // The two layers of optional answer different questions. The outer one says whether the walk
    // has finished, the inner one whether the count is known. With a single layer, an unknown
    // dimension list would look like a reason to go on.
    std::optional<std::optional<std::int64_t>> result;
    const Value<Builtin>* next = nullptr;
    // Each branch sets either result or next, so exactly one of them is filled after the visit.
    // The generic branch catches the types not named above it; for those that are named, overload
    // resolution prefers the exact lambda.
    std::visit(Overloaded{
                   [&](const VBoolTensorType& t) { result = literalLength(t.dims); },
                   [&](const VNatTensorType& t) { result = literalLength(t.dims); },
                   [&](const VRatTensorType& t) { result = literalLength(t.dims); },
                   [&](const VIndexTensorType& t) { result = literalLength(t.dims); },
                   [&](const VListType& t) { next = &t.elemType; },
                   [&](const VVectorType& t) { next = &t.elemType; },
                   [&](const auto&) { result = std::optional<std::int64_t>(0); },
               },
               view);
    // Adds the removed layers to a known count and keeps an unknown one unknown. Two vector layers
    // around a tensor with the literal dimensions [2, 3] give 2 + 2 = 4, and one vector layer
    // around a type without dimensions gives 0 + 1 = 1.
    if (result) return *result ? std::optional<std::int64_t>(**result + outer) : std::nullopt;
    ++outer;
    // Safe to follow because result was empty, which means that a list or vector branch has set
    // next. That pointer leads to an element type reached through view, so view may be replaced
    // only once toTypeValue has read it, as the assignment below does.
    current = next;
    view = toTypeValue(*current);
  }
}

}  // namespace

UserError message(const errors::ResourceNotProvided& e) {
  bool parameter = e.resource == ExternalResource::Parameter;
  // Builds the option as it would be typed, for example "--dataset d:FILEPATH" for a dataset d. A
  // parameter is given directly on the command line and so shows VALUE instead. The parts are
  // joined with + so that no space slips in around the dashes or the colon.
  Doc option = w("--") + kindDoc(e.resource) + platform::space() + w(e.site.identifier.name) + w(":") +
               w(parameter ? "VALUE" : "FILEPATH");
  return userError(e.site.provenance,
                   words({w("No"), fileOrValue(e.resource), w("was provided for the"),
                          resourceKindAndName(e.resource, e.site) + w(".")}),
                   words({w("provide it via the command line using"), inQuotes(option)}));
}

// The text of the underlying exception is shown as it is, indented on its own line, so that it
// stands apart from the sentence that introduces it.
UserError message(const errors::ResourceIOError& e) {
  return userError(e.site.provenance,
                   words({w("The following exception occured when trying to read the file"), w("provided for"),
                          resourceKindAndName(e.resource, e.site) + w(":")}) +
                       nl() + ind(w(field(e.error, "exception").message)));
}

UserError message(const errors::UnsupportedResourceFormat& e) {
  // The extensions in brackets on one line, "[.idx]"; "[]" for none.
  std::vector<Doc> formats;
  // The list is asked for by kind of resource, so the fix names the formats that apply to this
  // resource and not those of other kinds.
  for (const std::string& f : supportedFileFormats(e.resource)) formats.push_back(w(f));
  Doc formatList = w("[") + commaSep(formats) + w("]");
  return userError(e.site.provenance,
                   words({w("The"), inQuotes(e.extension), w("format of the file provided"), w("for the"),
                          resourceKindAndName(e.resource, e.site), w("is not currently supported by Quorlan.")}),
                   words({w("use one of the supported formats"), formatList,
                          w(", or open an issue on Github (") + githubIssues() + w(") to discuss adding support.")}));
}

UserError message(const errors::UnableToParseResource& e) {
  return userError(e.site.provenance,
                   words({w("Unable to parse the"), fileOrValue(e.resource), inQuotes(e.message), w("provided for the"),
                          resourceKindAndName(e.resource, e.site)}));
}

UserError message(const errors::NetworkTypeHasVariableSizeTensor& e) {
  Doc side = pretty(e.side);
  // The position is that of the declared type, not of the declaration's name, because the size
  // that has to change is written in the type.
  return userError(provenanceOf(field(e.networkType, "declared type")),
                   words({typeDescription(networkAnnotation(), e.site, e.networkType), w("as the size of the"), side,
                          w("tensor"), inQuotes(printValue(e.offending, {})), w("is not a constant at compile time.")}),
                   words({allowedNetworkTypes(), w("ensure that the size of the"), side, w("tensor is constant.")}));
}

UserError message(const errors::NetworkTypeHasImplicitSizeTensor& e) {
  Doc parameter = inQuotes(syntax::prettyIdentifier(e.parameter));
  return userError(e.site.provenance,
                   words({typeDescription(networkAnnotation(), e.site, e.networkType),
                          w("as the use of the inferable parameter"), parameter,
                          w("in the type of network declarations is not currently supported.")}),
                   words({w("instanstiate inferable parameter"), parameter, w("to an explicit value")}));
}

// The dimension is printed without any bound names, so it must make sense outside a binder. It
// gets a line of its own because it can be a long expression.
UserError message(const errors::DatasetVariableSizeTensor& e) {
  return userError(e.site.provenance,
                   words({typeDescription(datasetAnnotation(), e.site, e.datasetType), w("as the dimension size")}) +
                       nl() + ind(printValue(e.dimension, {})) + nl() + w("is not a constant."),
                   w("make sure the dimensions of the dataset are all constants."));
}

// For a dataset in which one dimension has the wrong size; a wrong number of dimensions is the
// next error. The dimension counts from 0, so 1 with the expected size 10 and the actual size 12
// reads as the second dimension, '10' in the specification and '12' in the file.
UserError message(const errors::DatasetDimensionSizeMismatch& e) {
  return userError(
      e.site.provenance,
      words({w("Mismatch in the size of"), dimensionPhrase(e.dimension), w("of"), w("dataset"),
             prettyIdentName(e.site.identifier) + w(".")}) +
          nl() +
          words({w("According to the specification it should be"), inQuotes(decimal(e.expectedSize)),
                 w("but was actually found to be"), inQuotes(decimal(e.actualSize)), w("when reading"),
                 inQuotes(e.filePath) + w(".")}),
      resourceFormatFix("dimensions", e.site, e.filePath));
}

UserError message(const errors::DatasetDimensionsMismatch& e) {
  // The count is taken from the normalised type, since dimensionCount recognises evaluated type
  // values. It can come back empty when the dimension list is not written out.
  std::optional<std::int64_t> expected = dimensionCount(field(e.datasetType, "declared type").normalised);
  // An unknown count is shown as "?", giving "?-dimensional", so the error can still report what
  // the file holds instead of failing while it is being printed.
  Doc count = expected ? decimal(*expected) : w("?");
  return userError(e.site.provenance,
                   words({w("Mismatch in the dimensions of"), w("dataset"), prettyIdentName(e.site.identifier) + w(".")}) +
                       nl() +
                       words({w("According to the specification it should be"), count + w("-dimensional"),
                              w("but was actually found to be"),
                              decimal(static_cast<std::int64_t>(e.actualDims.size())) + w("-dimensional"),
                              w("when reading"), inQuotes(e.filePath) + w(".")}),
                   resourceFormatFix("dimensions", e.site, e.filePath));
}

// The expected type is a value and is printed without bound names, whereas the type found in the
// file arrives ready to be quoted.
UserError message(const errors::DatasetTypeMismatch& e) {
  return userError(e.site.provenance,
                   words({w("Mismatch in the type of elements of"), w("dataset"),
                          prettyIdentName(e.site.identifier) + w(".")}) +
                       nl() +
                       words({w("Expected elements of type"), inQuotes(printValue(e.expectedElementType, {})),
                              w("but found elements of type"), inQuotes(e.actualElementType), w("when reading"),
                              inQuotes(e.filePath) + w(".")}),
                   resourceFormatFix("type", e.site, e.filePath));
}

// The upper limit shown is one less than the size, because an index type of size n holds 0 to n -
// 1. For size 10 the text reads "values between 0 and 9 inclusive", and the value 10 would be
// reported here. The brackets are joined with + to avoid spaces inside them.
UserError message(const errors::DatasetInvalidIndex& e) {
  return userError(
      e.site.provenance,
      words({w("Mismatch in the type of elements of"), w("dataset"), prettyIdentName(e.site.identifier) + w(".")}) +
          nl() +
          words({w("Expected elements of type"), inQuotes(words({indexDoc(), decimal(e.size)})),
                 w("(") + words({w("i.e. values between 0 and"), decimal(e.size, -1), w("inclusive")}) + w(")"),
                 w("but found value"), inQuotes(decimal(e.value)), w("when reading"), inQuotes(e.filePath) + w(".")}),
      resourceFormatFix("type", e.site, e.filePath));
}

// Follows the layout of the invalid index error but gives no range, as the natural numbers have no
// upper limit to state.
UserError message(const errors::DatasetInvalidNat& e) {
  return userError(
      e.site.provenance,
      words({w("Mismatch in the type of elements of"), w("dataset"), prettyIdentName(e.site.identifier) + w(".")}) +
          nl() +
          words({w("Expected elements of type"), inQuotes(natDoc()), w("but found value"), inQuotes(decimal(e.value)),
                 w("when reading"), inQuotes(e.filePath) + w(".")}),
      resourceFormatFix("type", e.site, e.filePath));
}

// Concerns the size inside an index type, not the value supplied for the parameter. The size is
// printed without bound names because it belongs to a top-level declaration.
UserError message(const errors::ParameterTypeVariableSizeIndex& e) {
  return userError(e.site.provenance,
                   words({typeDescription(parameterAnnotation(), e.site, e.parameterType), w("as the size"),
                          inQuotes(printValue(e.size, {})), w("for the"), indexDoc(), w("type is not a constant.")}),
                   w("make sure the dimensions of the indices are all constants."));
}

UserError message(const errors::ParameterTypeInferableParameterIndex& e) {
  return userError(e.site.provenance,
                   words({w("The use of an inferable parameter for the size of an"), indexDoc(), w("in the type of"),
                          w("parameter"), prettyIdentName(e.site.identifier), w("is not currently supported.")}),
                   words({w("either replace the inferable parameter with a concrete value or"),
                          w("open an issue on the Github tracker to request support.")}));
}

UserError message(const errors::ParameterValueUnparsable& e) {
  // The flag serves the article alone: the index type is the one that takes "an" in the sentence,
  // and the other expected types take "a".
  bool index = std::holds_alternative<syntax::IndexType>(e.expectedType);
  Doc name = prettyIdentName(e.site.identifier);
  return userError(e.site.provenance,
                   words({w("The value"), inQuotes(e.value), w("provided for"), w("parameter"), name,
                          w("could not be parsed as"), w(index ? "an" : "a"),
                          inQuotes(syntax::prettyBuiltinType(e.expectedType)) + w(".")}),
                   words({w("either change the type of"), name, w("in the specification or change the value provided.")}));
}

// The value was read as a number but does not fit the type, unlike in the unparsable case above.
// For size 5 the fix gives the range '0...4', with the upper end worked out as the size minus one.
UserError message(const errors::ParameterValueInvalidIndex& e) {
  return userError(
      e.site.provenance,
      words({w("Mismatch in the type of"), w("parameter"), prettyIdentName(e.site.identifier) + w(".")}) + nl() +
          words({w("Expected something of type"), inQuotes(words({indexDoc(), decimal(e.size)})),
                 w("but was provided the value"), inQuotes(decimal(e.value)) + w(".")}),
      words({w("either change the size of the index or ensure the value"), w("provided is in the range"),
             inQuotes(w("0...") + decimal(e.size, -1)), w("(inclusive).")}));
}

// The name is built once because it occurs in the problem and again in the fix, which offers to
// change either the type or the value.
UserError message(const errors::ParameterValueInvalidNat& e) {
  Doc name = prettyIdentName(e.site.identifier);
  return userError(e.site.provenance,
                   words({w("Mismatch in the type of"), w("parameter"), name + w(".")}) + nl() +
                       words({w("Expected something of type"), inQuotes(natDoc()), w("but was provided the value"),
                              inQuotes(decimal(e.value)) + w(".")}),
                   words({w("either change the type of"), name, w("or ensure the value provided is non-negative.")}));
}

// The error is placed at the second resource, the one whose value disagreed with the value already
// inferred. Both are named by kind and identifier, since the two can be of different kinds. If the
// first gave 10 and the second 12, both numbers appear, each next to its resource.
UserError message(const errors::InferableParameterContradictory& e) {
  return userError(
      e.second.site.provenance,
      words({w("Found contradictory values for inferable parameter"),
             inQuotes(syntax::prettyIdentifier(e.parameter)) + w(".")}) +
          nl() +
          words({w("Inferred the value"), inQuotes(decimal(e.first.value)), w("from"),
                 resourceKindAndName(e.first.resource, e.first.site), w("but inferred the value"),
                 inQuotes(decimal(e.second.value)), w("from"),
                 resourceKindAndName(e.second.resource, e.second.site) + w(".")}),
      w("make sure the provided resources are consistent with each other."));
}

// The position is the parameter's own declaration, as there is no resource to blame when nothing
// supplied a value. The fix explains which use makes a value inferable.
UserError message(const errors::InferableParameterUninferrable& e) {
  return userError(e.site.provenance,
                   words({w("Unable to infer the value of"), w("parameter"), prettyIdentName(e.site.identifier) + w(".")}),
                   words({w("For a parameter's value to be inferable, it must"), w("be used as the dimension of a dataset"),
                          w("(networks will be supported later).")}));
}

}  // namespace quorlan::error_text
