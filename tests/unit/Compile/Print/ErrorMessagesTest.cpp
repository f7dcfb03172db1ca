// The texts users read for every compile error: one table of (case, error, expected text), the
// expected texts written out by hand, then the frame around them (`details`, `logCompileError`,
// `errorInSubsystemMessage`) and the builders of the errors whose evidence comes from the
// linearity and polarity analyses.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Compile/CompileTestSupport.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Builders.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Prelude/VersionedFile.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using SV = Value<Builtin>;
using errors::StdValue;

// Expected texts take the address from the same constant as the messages, so a change of address
// needs no edit in the tables. Holding it as a std::string lets it be joined to string literals
// with +.
const std::string issues(githubIssuesAddress);

// The printed provenance of line n.
std::string P(std::int64_t n) { return s::provenanceText(prov(n)); }

// Runs the full path from an error to its text: details picks the form, pretty adds the "Error in
// ..." and "Fix: ..." parts, and the layout turns the document into a string. A row therefore
// fails if either the message or the frame around it changes.
std::string render(const CompileError& e) { return platform::layoutAsText(pretty(details(e))); }

// Errors hold their values through shared pointers to const, so a value built on the spot has to
// be moved to the heap before it can go into an error.
StdValue val(SV v) { return std::make_shared<const SV>(std::move(v)); }
SV typeV(s::BuiltinType t) { return SV::VBuiltin(Builtin{t}); }
SV natV() { return typeV(s::NatType{}); }
// Makes a user identifier but prints as the bare name, for example "ds". Messages that print an
// identifier itself show the module too, as in 'User.n', so the two forms are told apart in the
// expected texts.
SV freeV(const std::string& name) { return SV::VFreeVar(s::userIdentifier(name)); }
// An empty list of dimensions gives a tensor type of rank zero. The list-of-vectors row uses that
// as its element type so that the element adds nothing to the dimension count.
SV ratTensorV(std::vector<std::int64_t> dims) { return fromTypeValue(VRatTensorType{mkDims<SV>(dims)}); }

// Pairs a type as declared with its normal form. The messages quote the declared side and add
// "which reduces to" when the normal form reads differently, so a row that passes Nat for both
// gets one line and the row with T and Tensor Rat ds gets two. Dimensions are counted on the
// normal form.
errors::StdGluedExpr glued(E declared, SV normal) {
  return std::make_shared<const GluedExpr<Builtin>>(Glued(std::move(declared), std::move(normal)));
}
// The provenance matters only to rows that check which place an error points at; the others keep
// the default.
E natE(Provenance p = noProvenance) { return builtin(Builtin{s::BuiltinType{s::NatType{}}}, std::move(p)); }

DeclarationSite site(const std::string& name, std::int64_t line = 1) { return {ident(name), prov(line)}; }

errors::StdValueBinder valueBinder(std::optional<std::string> name, std::int64_t line) {
  return std::make_shared<const Binder<SV>>(
      Binder<SV>{prov(line), s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant, natV()});
}

// The order is innermost first: in {"y", "x"} level 0 is "x" and level 1 is "y". The expected
// texts below depend on this when they print bound variables.
NamedBoundCtx namesOf(std::vector<std::optional<Name>> ns) { return NamedBoundCtx::fromVector(ns); }

// Wraps a parse error with the file it came from. The expected texts get their locations from the
// provenance inside the parse error, or from the raw text itself, and not from this file entry.
errors::ParseError parseError(s::ParseError e) { return errors::ParseError{{{}, "spec.qlx"}, std::move(e)}; }

// A typing error whose explanation is fixed, to show that `details` passes it on unchanged.
class FixedTypingError final : public TypingErrorHolder {
 public:
  UserError typingErrorDetails() const override {
    return UserError{prov(4), platform::text("cannot use irrelevant variable 'x' in an relevant context"), std::nullopt};
  }
  std::string show(int) const override { return "FixedTypingError"; }
};

// One table entry. The name is printed when the comparison fails, so it should single out the
// case, including the variant being tested when one error kind has several rows.
struct Row {
  std::string name;
  CompileError error;
  std::string expected;
};

// Covers errors found before type checking is complete, plus one typing error that arrives with
// its explanation ready. Kinds with optional parts get several rows, since the presence of
// suggestions or of a matching record changes which sentences are printed.
std::vector<Row> frontEndRows() {
  // The second list pairs each wrong field with its likely spelling, the third holds missing
  // fields and the fourth surplus ones. This match has no missing fields, so the fix joins the
  // first and last parts directly with "and".
  RecordMatch misspelt{{}, {{field("yy"), field("yz")}}, {}, {field("w")}};
  // With each of the three parts filled, the fix lists the misspellings first, then the missing
  // fields, then the surplus ones, and puts "and" before the second and the third.
  RecordMatch everything{{}, {{field("yy"), field("yz")}}, {field("m")}, {field("w")}};
  // A candidate record with nothing to correct still prints its introduction, so the expected fix
  // stops right after "then " with a trailing space. Trimming that space would break the row.
  RecordMatch nothing{};
  // Empty suggestion lists drop the fix entirely. Shadowing is worded as "record fields" or
  // "declarations" depending on the kind of name passed. Of the requested declarations "q" and "r"
  // the message names just the first, so the order of that list is visible to the user.
  return {
      {"UnboundName with suggestions", errors::UnboundName{prov(1), "foo", {"food", "fob"}},
       "Error in " + P(1) + ": The name 'foo' is not in scope\nFix: Did you mean to use one of the following:\n  food\n  fob"},
      {"UnboundName without suggestions", errors::UnboundName{prov(1), "foo", {}},
       "Error in " + P(1) + ": The name 'foo' is not in scope"},
      {"UnboundRecordAccessor", errors::UnboundRecordAccessor{prov(1), "x", {"xs"}},
       "Error in " + P(1) + ": No record with field 'x' in scope\nFix: Did you mean to use one of the following:\n  xs"},
      {"DeclarationDeclarationShadowing of fields",
       errors::DeclarationDeclarationShadowing{prov(1), field("x"), ident("R")},
       "Error in " + P(1) + ": multiple record fields declared with the name 'x'\nFix: remove or rename the duplicate definitions"},
      {"DeclarationDeclarationShadowing of declarations",
       errors::DeclarationDeclarationShadowing{prov(1), Name("f"), ident("f")},
       "Error in " + P(1) + ": multiple declarations with the name 'f'\nFix: remove or rename the duplicate definitions"},
      {"DeclarationBoundShadowing", errors::DeclarationBoundShadowing{prov(1), "f"},
       "Error in " + P(1) +
           ": cannot re-use the name 'f' as a local variable because there is already a declaration with that "
           "name.\nFix: rename either the original declaration or this variable"},
      {"MissingRequestedDeclarations", errors::MissingRequestedDeclarations{{"q", "r"}},
       "Error in <no location>: Requested to compile the declaration 'q' but no declarations exist with that name in "
       "the specification.\nFix: check the spelling of the names and that the correct specification is being used."},
      {"UnmatchedRecord with misspellings and extra fields",
       errors::UnmatchedRecord{prov(1), {field("x")}, std::pair{ident("A"), misspelt}},
       "Error in " + P(1) +
           ": Unable to find a record declaration with matching fields.\nFix: it seems likely that the intension is to "
           "construct a 'A' record. If so, then fix the mispellings:\n  yy -> yz\nand remove the unneeded fields:\n  w"},
      {"UnmatchedRecord with every part", errors::UnmatchedRecord{prov(1), {field("x")}, std::pair{ident("A"), everything}},
       "Error in " + P(1) +
           ": Unable to find a record declaration with matching fields.\nFix: it seems likely that the intension is to "
           "construct a 'A' record. If so, then fix the mispellings:\n  yy -> yz\nand add the missing fields:\n  m\n"
           "and remove the unneeded fields:\n  w"},
      {"UnmatchedRecord with an empty match", errors::UnmatchedRecord{prov(1), {field("x")}, std::pair{ident("A"), nothing}},
       "Error in " + P(1) +
           ": Unable to find a record declaration with matching fields.\nFix: it seems likely that the intension is to "
           "construct a 'A' record. If so, then "},
      {"UnmatchedRecord without a candidate", errors::UnmatchedRecord{prov(1), {field("x"), field("y")}, std::nullopt},
       "Error in " + P(1) +
           ": Unable to find a record declaration with matching fields.\nFix: declare a record with the fields:\n  x\n  y"},
      {"TypingError", errors::TypingError{std::make_shared<const FixedTypingError>()},
       "Error in " + P(4) + ": cannot use irrelevant variable 'x' in an relevant context"},
  };
}

// Each row wraps a syntax-level error through parseError, so it goes through the same details call
// as the other compile errors. Rows come in pairs where an optional suggestion decides whether a
// fix is printed.
std::vector<Row> parseErrorRows() {
  using s::OrderOperator;
  std::string at = "Error in " + P(1) + ": ";
  // The raw error's text already begins with "Error in", so the expected text has that phrase
  // once. A second prefix would mean that the frame had been applied to text that is already
  // complete. For the other rows the annotation names, such as '@network', are printed from the
  // annotation objects and not from strings in the row.
  return {
      {"RawParseError", parseError(s::RawParseError{"Error in spec.qlx:1:1: unexpected ')'"}),
       "Error in spec.qlx:1:1: unexpected ')'"},
      {"MissingDefinitionOrAnnotation", parseError(s::MissingDefinitionOrAnnotation{prov(1), "f"}),
       at + "no definition provided for the declaration 'f'.\nFix: either provide a definition for 'f' or mark it as "
            "an external resource by adding an appropriate annotation, i.e. @network, @dataset or @parameter."},
      {"ConflictingDeclarationAnnotations",
       parseError(s::ConflictingDeclarationAnnotations{prov(1), "n", s::NetworkDef{}, s::DatasetDef{}}),
       at + "abstract declaration 'n' cannot simulataneously be annotated with both '@network' and '@dataset'.\nFix: "
            "remove one of annotations."},
      {"UnexpectedDefinition", parseError(s::UnexpectedDefinition{prov(1), "n", s::NetworkDef{}}),
       at + "The declaration 'n' should not have a definition as it has been marked with a '@network' annotation.\n"
            "Fix: either remove the definition for 'n' or remove the '@network' annotation."},
      {"MissingDefinition", parseError(s::MissingDefinition{prov(1), "p", s::AnnProperty}),
       at + "missing definition for @property 'p'.\nFix: add a definition for 'p' ."},
      {"UnattachedAnnotation", parseError(s::UnattachedAnnotation{prov(1), "@property"}),
       at + "unattached annotation '@property'\nFix: either attach the annotation to a declaration or remove it "
            "entirely"},
      {"FunctionNameMismatch", parseError(s::FunctionNameMismatch{prov(1), "f", "g"}),
       at + "mismatch in function declaration names: 'f' and 'g'.\nFix: ensure the function definition has the same "
            "name as the declaration it follows."},
      {"UnknownAnnotationOption with a suggestion",
       parseError(s::UnknownAnnotationOption{prov(1), "parameter", "infr", "infer"}),
       at + "unknown option 'infr' for 'parameter' annotation.\nFix: did you mean 'infer'?"},
      {"UnknownAnnotationOption without a suggestion",
       parseError(s::UnknownAnnotationOption{prov(1), "parameter", "colour", std::nullopt}),
       at + "unknown option 'colour' for 'parameter' annotation."},
      {"InvalidAnnotationOptionValue", parseError(s::InvalidAnnotationOptionValue{"infer", s::mkVar(prov(2), "maybe")}),
       "Error in " + P(2) + ": unable to parse the value 'maybe' for option 'infer'"},
      {"MissingAnnotationOption", parseError(s::MissingAnnotationOption{prov(1), "parameter", "infer"}),
       at + "the annotation 'parameter' is missing the option 'infer'\nFix: add a value for the option 'infer'"},
      {"DuplicateAnnotationOption", parseError(s::DuplicateAnnotationOption{prov(1), "parameter", "infer"}),
       at + "the annotation 'parameter' has multiple copies of the option 'infer'\nFix: remove all but one of the "
            "instances of 'infer'"},
      {"UnknownSymbol", parseError(s::UnknownSymbol{prov(1), "<=>"}),
       at + "Unknown symbol '<=>'\nFix: Please consult the documentation for a description of Quorlan syntax"},
      {"MissingVariableNames", parseError(s::MissingVariableNames{prov(1), "forall"}),
       at + "expected at least one variable name after 'forall'\nFix: add one or more names after 'forall'"},
      {"ChainedOrders",
       parseError(s::ChainedOrders{prov(1), OrderOperator{s::ComparisonOp::Le, false},
                                   OrderOperator{s::ComparisonOp::Ge, true}}),
       at + "cannot chain '<=' and '>=.'\nFix: split chained orders into a conjunction"},
  };
}

// Covers the errors about networks, datasets and parameters supplied from outside the
// specification. The lambdas below build the families of rows that differ in a single number or
// phrase; the remaining texts are written in full.
std::vector<Row> resourceRows() {
  // The extreme values test the arithmetic inside the messages. An index range ends at size - 1,
  // which for this size is -9223372036854775809 and no longer fits in 64 signed bits.
  constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
  // Dimensions are printed counting from one, so the largest index has to print as
  // 9223372036854775808, one more than the type can hold. Plain signed addition would overflow
  // here.
  constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
  std::string at = "Error in " + P(1) + ": ";
  // The fix names the file as 'd.idx' while the errors carry "data/d.idx": the directory is
  // dropped in the fix but kept in the "when reading" sentence.
  std::string typeFix =
      "\nFix: change the type of 'd' in the specification or check that 'd.idx' is in the format you were expecting.";
  // Same shape as the type fix, but it speaks of dimensions. Size and rank mismatches end with
  // this one, and element mismatches with the other, so the two must not be swapped.
  std::string dimsFix =
      "\nFix: change the dimensions of 'd' in the specification or check that 'd.idx' is in the format you were "
      "expecting.";
  // The size 2 comes from the specification and 3 from the file. They differ so that an exchange
  // of the two would show up in the text. The index counts from zero.
  auto sizeMismatch = [&](std::int64_t index) {
    return errors::DatasetDimensionSizeMismatch{site("d"), "data/d.idx", 2, 3, index};
  };
  // The phrase is passed in because small positions are spelled out and larger ones are not: index
  // 0 gives "the first dimension", index 8 "the ninth dimension", and index 9 switches to
  // "dimension 10".
  auto sizeMismatchText = [&](const std::string& phrase) {
    return at + "Mismatch in the size of " + phrase +
           " of dataset 'd'.\nAccording to the specification it should be '2' but was actually found to be '3' when "
           "reading 'data/d.idx'." +
           dimsFix;
  };
  // The file's dimensions are the list {4}, whose length is what gets reported: one entry, so
  // "1-dimensional". The 4 itself never appears in the message. The declared side is a free
  // variable D, so the expected count has to come from the normal form.
  auto dimensions = [&](SV declared) {
    return errors::DatasetDimensionsMismatch{site("d"), "data/d.idx", glued(fv("D"), std::move(declared)), {4}};
  };
  // The count is text and not a number because it can be "?", printed when the number of
  // dimensions cannot be read off the type.
  auto dimensionsText = [&](const std::string& count) {
    return at + "Mismatch in the dimensions of dataset 'd'.\nAccording to the specification it should be " + count +
           "-dimensional but was actually found to be 1-dimensional when reading 'data/d.idx'." + dimsFix;
  };
  // The I/O error is shared by pointer and its text is expected on a line of its own, indented by
  // two, below the sentence that introduces it.
  auto io = std::make_shared<const IOError>(IOError{{}, "data/d.idx: No such file or directory"});
  InferredParameterValue first{site("d1", 2), ExternalResource::Dataset, 2};
  InferredParameterValue second{site("d2", 3), ExternalResource::Dataset, 3};
  // Worked counts for the dimension rows: a tensor over [2, 3] has 2; a list of vectors over a
  // rank-zero tensor has 1 + 1 + 0 = 2; Nat has 0; and a list whose tensor dimensions are the
  // variable ds gives "?", since an unknown part makes the whole count unknown. For an Index of
  // size 5 the valid range is printed as 0 to 4. A parameter has no file formats, so its list
  // prints as [].
  return {
      {"ResourceNotProvided network", errors::ResourceNotProvided{site("f"), ExternalResource::Network},
       at + "No file was provided for the network 'f'.\nFix: provide it via the command line using '--network "
            "f:FILEPATH'"},
      {"ResourceNotProvided dataset", errors::ResourceNotProvided{site("d"), ExternalResource::Dataset},
       at + "No file was provided for the dataset 'd'.\nFix: provide it via the command line using '--dataset "
            "d:FILEPATH'"},
      {"ResourceNotProvided parameter", errors::ResourceNotProvided{site("n"), ExternalResource::Parameter},
       at + "No value was provided for the parameter 'n'.\nFix: provide it via the command line using '--parameter "
            "n:VALUE'"},
      {"ResourceIOError", errors::ResourceIOError{site("d"), ExternalResource::Dataset, io},
       at + "The following exception occured when trying to read the file provided for dataset 'd':\n  data/d.idx: "
            "No such file or directory"},
      {"UnsupportedResourceFormat dataset", errors::UnsupportedResourceFormat{site("d"), ExternalResource::Dataset, ".csv"},
       at + "The '.csv' format of the file provided for the dataset 'd' is not currently supported by Quorlan.\nFix: "
            "use one of the supported formats [.idx] , or open an issue on Github (" +
           issues + ") to discuss adding support."},
      {"UnsupportedResourceFormat network", errors::UnsupportedResourceFormat{site("f"), ExternalResource::Network, ".pb"},
       at + "The '.pb' format of the file provided for the network 'f' is not currently supported by Quorlan.\nFix: "
            "use one of the supported formats [.onnx] , or open an issue on Github (" +
           issues + ") to discuss adding support."},
      {"UnsupportedResourceFormat parameter",
       errors::UnsupportedResourceFormat{site("n"), ExternalResource::Parameter, ".txt"},
       at + "The '.txt' format of the file provided for the parameter 'n' is not currently supported by Quorlan.\n"
            "Fix: use one of the supported formats [] , or open an issue on Github (" +
           issues + ") to discuss adding support."},
      {"UnableToParseResource network",
       errors::UnableToParseResource{site("f"), ExternalResource::Network, "nets/f.onnx"},
       at + "Unable to parse the file 'nets/f.onnx' provided for the network 'f'"},
      {"UnableToParseResource parameter", errors::UnableToParseResource{site("n"), ExternalResource::Parameter, "abc"},
       at + "Unable to parse the value 'abc' provided for the parameter 'n'"},
      {"NetworkTypeHasVariableSizeTensor points at the type",
       errors::NetworkTypeHasVariableSizeTensor{site("f"), glued(fv("T", prov(5)), fromTypeValue(VRatTensorType{freeV("ds")})), val(freeV("m")),
                                                InputOrOutput::Input},
       "Error in " + P(5) +
           ": The type of @network 'f':\n  T\nwhich reduces to:\n  Tensor Rat ds\nis not supported as the size of "
           "the input tensor 'm' is not a constant at compile time.\nFix: Only networks of the following types are "
           "allowed:\n  Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]\nwhere 'a_i' and 'b_i' are all "
           "constants at compile time. ensure that the size of the input tensor is constant."},
      {"NetworkTypeHasImplicitSizeTensor",
       errors::NetworkTypeHasImplicitSizeTensor{site("f"), glued(natE(prov(5)), natV()), ident("n"),
                                                InputOrOutput::Output},
       at + "The type of @network 'f':\n  Nat\nis not supported as the use of the inferable parameter 'User.n' in the "
            "type of network declarations is not currently supported.\nFix: instanstiate inferable parameter "
            "'User.n' to an explicit value"},
      {"DatasetVariableSizeTensor",
       errors::DatasetVariableSizeTensor{site("d"), glued(natE(), natV()), val(freeV("ds"))},
       at + "The type of @dataset 'd':\n  Nat\nis not supported as the dimension size\n  ds\nis not a constant.\n"
            "Fix: make sure the dimensions of the dataset are all constants."},
      {"DatasetDimensionSizeMismatch first", sizeMismatch(0), sizeMismatchText("the first dimension")},
      {"DatasetDimensionSizeMismatch ninth", sizeMismatch(8), sizeMismatchText("the ninth dimension")},
      {"DatasetDimensionSizeMismatch tenth", sizeMismatch(9), sizeMismatchText("dimension 10")},
      {"DatasetDimensionSizeMismatch largest index", sizeMismatch(int64Max),
       sizeMismatchText("dimension 9223372036854775808")},
      {"DatasetDimensionsMismatch tensor", dimensions(ratTensorV({2, 3})), dimensionsText("2")},
      {"DatasetDimensionsMismatch list of vectors",
       dimensions(fromTypeValue(VListType{fromTypeValue(VVectorType{ratTensorV({}), INatLiteral<SV>(3)})})),
       dimensionsText("2")},
      {"DatasetDimensionsMismatch scalar", dimensions(natV()), dimensionsText("0")},
      {"DatasetDimensionsMismatch dimensions not a literal list",
       dimensions(fromTypeValue(VListType{fromTypeValue(VRatTensorType{freeV("ds")})})), dimensionsText("?")},
      {"DatasetTypeMismatch",
       errors::DatasetTypeMismatch{site("d"), "data/d.idx", glued(natE(), natV()), val(natV()), platform::text("Rat")},
       at + "Mismatch in the type of elements of dataset 'd'.\nExpected elements of type 'Nat' but found elements of "
            "type 'Rat' when reading 'data/d.idx'." +
           typeFix},
      {"DatasetInvalidIndex", errors::DatasetInvalidIndex{site("d"), "data/d.idx", 7, 5},
       at + "Mismatch in the type of elements of dataset 'd'.\nExpected elements of type 'Index 5' (i.e. values "
            "between 0 and 4 inclusive) but found value '7' when reading 'data/d.idx'." +
           typeFix},
      {"DatasetInvalidIndex smallest size", errors::DatasetInvalidIndex{site("d"), "data/d.idx", 7, int64Min},
       at + "Mismatch in the type of elements of dataset 'd'.\nExpected elements of type 'Index "
            "-9223372036854775808' (i.e. values between 0 and -9223372036854775809 inclusive) but found value '7' "
            "when reading 'data/d.idx'." +
           typeFix},
      {"DatasetInvalidNat", errors::DatasetInvalidNat{site("d"), "data/d.idx", -1},
       at + "Mismatch in the type of elements of dataset 'd'.\nExpected elements of type 'Nat' but found value '-1' "
            "when reading 'data/d.idx'." +
           typeFix},
      {"ParameterTypeVariableSizeIndex",
       errors::ParameterTypeVariableSizeIndex{site("n"), glued(natE(), natV()), val(freeV("m"))},
       at + "The type of @parameter 'n':\n  Nat\nis not supported as the size 'm' for the Index type is not a "
            "constant.\nFix: make sure the dimensions of the indices are all constants."},
      {"ParameterTypeInferableParameterIndex", errors::ParameterTypeInferableParameterIndex{site("n"), ident("m")},
       at + "The use of an inferable parameter for the size of an Index in the type of parameter 'n' is not currently "
            "supported.\nFix: either replace the inferable parameter with a concrete value or open an issue on the "
            "Github tracker to request support."},
      {"ParameterValueUnparsable Index", errors::ParameterValueUnparsable{site("i"), "x", s::IndexType{}},
       at + "The value 'x' provided for parameter 'i' could not be parsed as an 'Index'.\nFix: either change the type "
            "of 'i' in the specification or change the value provided."},
      {"ParameterValueUnparsable Nat", errors::ParameterValueUnparsable{site("i"), "x", s::NatType{}},
       at + "The value 'x' provided for parameter 'i' could not be parsed as a 'Nat'.\nFix: either change the type of "
            "'i' in the specification or change the value provided."},
      {"ParameterValueInvalidIndex", errors::ParameterValueInvalidIndex{site("i"), 7, 5},
       at + "Mismatch in the type of parameter 'i'.\nExpected something of type 'Index 5' but was provided the value "
            "'7'.\nFix: either change the size of the index or ensure the value provided is in the range '0...4' "
            "(inclusive)."},
      {"ParameterValueInvalidNat", errors::ParameterValueInvalidNat{site("n"), -3},
       at + "Mismatch in the type of parameter 'n'.\nExpected something of type 'Nat' but was provided the value "
            "'-3'.\nFix: either change the type of 'n' or ensure the value provided is non-negative."},
      {"InferableParameterContradictory points at the second source",
       errors::InferableParameterContradictory{ident("n"), first, second},
       "Error in " + P(3) +
           ": Found contradictory values for inferable parameter 'User.n'.\nInferred the value '2' from dataset 'd1' "
           "but inferred the value '3' from dataset 'd2'.\nFix: make sure the provided resources are consistent with "
           "each other."},
      {"InferableParameterUninferrable", errors::InferableParameterUninferrable{site("n")},
       at + "Unable to infer the value of parameter 'n'.\nFix: For a parameter's value to be inferable, it must be "
            "used as the dimension of a dataset (networks will be supported later)."},
  };
}

// Covers the errors raised while properties are turned into queries, loss functions or prover
// code. Many of them print values with bound variables, so the name context in a row is as much a
// part of the test as the value.
std::vector<Row> queryRows() {
  std::string at = "Error in " + P(1) + ": ";
  // Shared by the rows about missing domains. It starts with a line break, so the row with an
  // empty list of missing bounds, whose heading already ends in one, shows a blank line before the
  // fix.
  std::string domainFix = "\nFix: Add inequalities that restrict the value of the variable both below and above.";
  // Builds n variables v1 to vn whose statuses repeat with period three. The status says which
  // bound exists and the message says which is lacking: v2 is BoundedAbove and prints "no lower
  // bound", v3 is BoundedBelow and prints "no upper bound". For v7, (7 - 1) % 3 = 0, so it is
  // unconstrained again like v1.
  auto missing = [](int n) {
    std::vector<std::pair<Name, UnderConstrainedVariableStatus>> out;
    const UnderConstrainedVariableStatus statuses[] = {UnderConstrainedVariableStatus::Unconstrained,
                                                       UnderConstrainedVariableStatus::BoundedAbove,
                                                       UnderConstrainedVariableStatus::BoundedBelow};
    for (int i = 1; i <= n; ++i) {
      std::string name = "v";
      name += std::to_string(i);
      out.emplace_back(name, statuses[(i - 1) % 3]);
    }
    return out;
  };
  // An absent list and an empty list are different inputs. The absent one prints "has no bounds at
  // all", while the empty one prints the heading for missing bounds with no entries under it.
  auto domain = [&](std::optional<std::vector<std::pair<Name, UnderConstrainedVariableStatus>>> bounds) {
    return errors::NoQuantifierDomainFound{site("p"), valueBinder("x", 2), std::move(bounds)};
  };
  std::string domainAt = "Error in " + P(2) + ": The property 'User.p' cannot be compiled to tensor code as the variable 'x' ";
  // The first four entries are printed whether or not the list is shortened. Up to five variables
  // are shown in full; from six on, the first four and the last stay and the rest are counted: 6 -
  // 5 gives "1 more" and 7 - 5 gives "2 more".
  std::string v1to4 =
      "\n  v1 - no lower or upper bound\n  v2 - no lower bound\n  v3 - no upper bound\n  v4 - no lower or upper bound";
  // Several rows use two contexts or two levels to catch a mix-up. In the higher-order row both
  // values are level 0, yet one prints as "x" and the other as "z", because each is read in its
  // own context. In the lifting row level 1 of {"y", "x"} is "y". Some messages print the property
  // as 'p' and others as 'User.p', and the expected texts keep that difference.
  return {
      {"NoPropertiesFound", errors::NoPropertiesFound{},
       "Error in <no location>: No properties found in file.\nFix: an expression is labelled as a property by giving "
       "it type 'Bool' ."},
      {"HigherOrderVectors",
       errors::HigherOrderVectors{site("p"), {}, val(fromTypeValue(VVectorType{natV(), INatLiteral<SV>(3)})), val(natV())},
       at + "The property 'p' cannot be compiled to tensor code as it contains the vector type:\n   Vector Nat 3\n"
            "Vectors with elements of type 'Nat' cannot currently be compiled to loss functions"},
      {"DuplicateQuantifierNames", errors::DuplicateQuantifierNames{site("p"), "x"},
       at + "The property 'User.p' contains multiple quantified variables with the name 'x'.\nFix: change the "
            "specification so that all quantified variables have unique names"},
      {"UnsupportedMultipleNetworkApplications",
       errors::UnsupportedMultipleNetworkApplications{QueryFormatID::MarabouQueries, site("p"), {"y", "x"},
                                                      {{"f", val(SV::VBoundVar(Lv(0)))}, {"g", val(SV::VBoundVar(Lv(1)))}}},
       at + "The Marabou query format currently doesn't support properties that involve multiple network "
            "applications.\nThis property involves the following network applications:\n  f x\n  g y\nFix: this is "
            "on our road map to fix with VNNLib 2.0, but please open an issue on the Issue tracker with your "
            "use-case."},
      {"VariableSizeTensorQuantification points at the binder",
       errors::VariableSizeTensorQuantification{site("p"), namesOf({"ds"}), valueBinder("x", 2), val(SV::VBoundVar(Lv(0)))},
       "Error in " + P(2) +
           ": whilst compiling property 'User.p' found the quantified variable 'x' with dimensions ds. This is not "
           "supported during verification as the dimensions are not constant.\nFix: ensure that the dimensions of "
           "variable 'x' are known at compile time."},
      {"UnsupportedLossOperation", errors::UnsupportedLossOperation{site("p"), prov(2), platform::text("foo")},
       "Error in " + P(2) + ": Loss functions do not yet support compilation of 'foo' ."},
      {"UnsupportedHigherOrderTensorCode",
       errors::UnsupportedHigherOrderTensorCode{site("p"), namesOf({"x"}), val(SV::VBoundVar(Lv(0))), namesOf({"y", "z"}),
                                                val(SV::VBoundVar(Lv(0)))},
       at + "While compiling property 'User.p' found the following expression cannot be efficiently compiled to "
            "tensors:\n  x\nIn particular the operation that Quorlan doesn't know how to lift to tensors is:\n  z"},
      {"UnableToLiftLogicFieldToTensors",
       errors::UnableToLiftLogicFieldToTensors{DifferentiableLogicID::YagerLoss,
                                               TensorDifferentiableLogicField::PointwiseConjunction,
                                               {BooleanDifferentiableLogicField::Conjunction, val(freeV("f"))},
                                               namesOf({"y", "x"}), val(SV::VBoundVar(Lv(1)))},
       "Error in <no location>: While compiling the logic 'YagerLoss' unable to lift differentiable logic field\n"
       "  'Conjunction': f\nto a corresponding tensor operation. In particular, unable to lift\n  y"},
      {"NoQuantifierDomainFound without bounds", domain(std::nullopt),
       domainAt + "has no bounds at all on it's value." + domainFix},
      {"NoQuantifierDomainFound with no missing bounds", domain(missing(0)),
       domainAt + "is missing the following bounds:\n" + domainFix},
      {"NoQuantifierDomainFound with five missing bounds", domain(missing(5)),
       domainAt + "is missing the following bounds:" + v1to4 + "\n  v5 - no lower bound" + domainFix},
      {"NoQuantifierDomainFound with six missing bounds", domain(missing(6)),
       domainAt + "is missing the following bounds:" + v1to4 + "\n  ... 1 more ...\n  v6 - no upper bound" + domainFix},
      {"NoQuantifierDomainFound with seven missing bounds", domain(missing(7)),
       domainAt + "is missing the following bounds:" + v1to4 + "\n  ... 2 more ...\n  v7 - no lower or upper bound" +
           domainFix},
      {"NoQuantifierDomainFound of a binder without a name",
       errors::NoQuantifierDomainFound{site("p"), valueBinder(std::nullopt, 2), std::nullopt},
       "Error in " + P(2) +
           ": The property 'User.p' cannot be compiled to tensor code as the variable '' has no bounds at all on it's "
           "value." +
           domainFix},
      {"UnsupportedPolymorphicEquality", errors::UnsupportedPolymorphicEquality{ITP::Agda, prov(1), "A"},
       at + "The use of equality over the unknown type 'A' is not currently supported when compiling to Agda\nFix: "
            "try avoiding it, otherwise open an issue on the Quorlan issue tracker describing the use case."},
      {"UnsupportedInequality", errors::UnsupportedInequality{QueryFormatID::MarabouQueries, site("p")},
       at + "After compilation, property 'p' contains a `!=` which is not current supported by the Marabou query "
            "format. \nFix: This is a limitation of the current implementation rather than a fundamental problem. If "
            "you would like this to be fixed, please comment at '" +
           issues + " 74'."},
  };
}

// Uses EXPECT and not ASSERT, so one wrong text does not hide the rows after it. An exception
// thrown while rendering does end the test, and the remaining rows of that table are then not
// checked.
void checkRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(render(row.error), row.expected) << row.name;
}

// The tables are built by functions called inside the tests and not as global objects, so an
// exception while building one fails its own test instead of stopping the program before the tests
// start.
TEST(ErrorMessages, FrontEndScopeAndDeclarationErrors) { checkRows(frontEndRows()); }
TEST(ErrorMessages, ParseErrorsOfEveryKind) { checkRows(parseErrorRows()); }
TEST(ErrorMessages, ResourceErrors) { checkRows(resourceRows()); }
TEST(ErrorMessages, QueryCompilationLossAndProverErrors) { checkRows(queryRows()); }

TEST(ErrorMessages, DetailsFormsFollowTheKind) {
  // A document with a line break in it, so that it has some structure to preserve.
  Doc dev = platform::text("internal") + platform::hardline() + platform::text("detail");
  QuorlanError d = details(errors::DevError{dev});
  // This has to be an ASSERT: std::get on the wrong alternative would throw, and the failure would
  // then be reported as an exception instead of as a wrong form.
  ASSERT_TRUE(std::holds_alternative<DError>(d));
  // Compares the document nodes and not their printed text, so a different document that merely
  // looks the same would not pass.
  EXPECT_EQ(std::get<DError>(d).doc.node(), dev.node());

  // Raw parser output is already a finished message, so it takes a form of its own, without
  // provenance or fix. The two-line text checks that the line break also comes through unchanged.
  QuorlanError raw = details(parseError(s::RawParseError{"exactly this\ntext"}));
  ASSERT_TRUE(std::holds_alternative<EError>(raw));
  EXPECT_EQ(std::get<EError>(raw).error.text, "exactly this\ntext");

  // Having no location does not change the form: an error without provenance is still a user
  // error, and prints "<no location>" in the frame.
  EXPECT_TRUE(std::holds_alternative<UError>(details(parseError(s::UnknownSymbol{prov(1), "%"}))));
  EXPECT_TRUE(std::holds_alternative<UError>(details(errors::NoPropertiesFound{})));
}

TEST(ErrorMessages, UnprintableFieldsAreDeveloperErrors) {
  // A declared type whose normal form is not a type cannot be counted.
  CompileError illTyped =
      errors::DatasetDimensionsMismatch{site("d"), "d.idx", glued(fv("D"), INatLiteral<SV>(3)), {1}};
  // The normal form here is the number 3, which is a value but not a type, so there are no
  // dimensions to count. That differs from a type with unknown dimensions, which prints "?". Only
  // a fragment of the text is searched for, so the rest of the wording may change freely.
  EXPECT_NE(developerErrorText([&] { details(illTyped); }).find("ill-typed type"), std::string::npos);
  // Lists that must not be empty, and missing payloads, name what is wrong.
  EXPECT_NE(developerErrorText([&] { details(errors::MissingRequestedDeclarations{{}}); }).find("MissingRequestedDeclarations"),
            std::string::npos);
  // The holder is a pointer, so a null one has to be noticed before its virtual typingErrorDetails
  // is called. The test asks for a developer error that names the typing error.
  EXPECT_NE(developerErrorText([&] { details(errors::TypingError{nullptr}); }).find("typing error"), std::string::npos);
}

// ---- The frame ---------------------------------------------------------------------------------------

TEST(ErrorFrame, ErrorInSubsystemMessageNestsTheErrorAndEndsWithALineBreak) {
  // The nested error has both a fix and a suggestion, so the indentation can be checked at each
  // depth. Its first line and its fix move in by two columns, and the suggestion, already indented
  // by two, ends up at four. The closing sentence returns to the left margin and is followed by a
  // line break.
  Doc message = errorInSubsystemMessage(platform::text("determine the decidability of the program for export to ITP"),
                                        errors::UnboundName{prov(1), "x", {"y"}});
  EXPECT_EQ(platform::layoutAsText(message),
            "Unfortunately while trying to determine the decidability of the program for export to ITP, the following "
            "error was encountered:\n  Error in " +
                P(1) + ": The name 'x' is not in scope\n  Fix: Did you mean to use one of the following:\n    y\n"
                       "Please report this as an issue on Github (" +
                issues + ")\n");
}

TEST(ErrorFrame, LogCompileErrorLogsAFailureOnceAndPassesItOn) {
  // Has no suggestions, which keeps the logged text to a single line. The block that uses it
  // throws this object by value, as a CompileError and not as the bare alternative, since that is
  // the type the handlers catch.
  CompileError unbound = errors::UnboundName{prov(1), "x", {}};
  {
    // The most detailed level is chosen on purpose: if success logged anything, it would be seen
    // here. The callable's result must come back unchanged.
    CapturingLogger logger(LoggingLevel::MaxDetail);
    EXPECT_EQ(logCompileError(logger, [] { return 7; }), 7);
    EXPECT_TRUE(logger.messages.empty());
  }
  {
    // The lowest level at which the error text is expected in the log. Together with the NoDetail
    // block below it fixes both sides of the threshold.
    CapturingLogger logger(LoggingLevel::MinDetail);
    // Written as try and catch instead of EXPECT_THROW because the caught error is inspected
    // afterwards to make sure that it is still the same kind.
    try {
      // The return type has to be spelled out to get an int, since a lambda that only throws would
      // be deduced to return void. The block at NoDetail leaves it off and so runs the void case
      // too.
      logCompileError(logger, [&]() -> int { throw unbound; });
      // FAIL records the failure and returns from the test without throwing, so the handler below
      // cannot mistake it for the expected error.
      FAIL() << "the error was swallowed";
    } catch (const CompileError& e) {
      EXPECT_EQ(compileErrorKindName(e), "UnboundName");
    }
    // Exactly one message is required: none would mean that the failure went unreported, and two
    // that it was logged again on the way out. The ASSERT also protects the next line, because
    // front() on an empty vector is undefined.
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages.front(), "Error in " + P(1) + ": The name 'x' is not in scope");
  }
  {
    // Below MinDetail the details are never built: printing this error would fail.
    CompileError unprintable =
        errors::DatasetDimensionsMismatch{site("d"), "d.idx", glued(fv("D"), INatLiteral<SV>(3)), {1}};
    CapturingLogger logger(LoggingLevel::NoDetail);
    // The original CompileError has to leave the call even though nothing is logged. The log level
    // controls the report and not whether the failure reaches the caller.
    EXPECT_THROW(logCompileError(logger, [&] { throw unprintable; }), CompileError);
    EXPECT_TRUE(logger.messages.empty());
  }
}

TEST(ErrorFrame, PrettyIdentNameQuotesTheNamePart) {
  // A library identifier prints without its module, just 'f'. This is the short form; messages
  // that print a whole identifier show the module as well, as in 'User.n'.
  EXPECT_EQ(platform::layoutAsText(prettyIdentName(s::stdlibIdentifier("f"))), "'f'");
  EXPECT_EQ(platform::layoutAsText(githubIssues()), issues);
}

// ---- Builders of later alternatives ------------------------------------------------------------------

std::string renderUser(const UserError& e) { return platform::layoutAsText(pretty(UError{e})); }

// Checks how the evidence for alternating quantifiers is told as numbered steps, from the inner
// quantifier outwards to the one it clashes with.
TEST(ErrorBuilders, AlternatingQuantifierChains) {
  // Ends with a line break because both endings start on a new line: the explanation, or the
  // report that the source could not be located.
  std::string head = "Error in " + P(1) +
                     ": The property 'p' contains alternating 'forall' and 'exists' quantifiers which is not supported "
                     "by the Marabou query format.\n";
  std::string fix = "\nFix: try simplifying the specification to avoid the alternating quantifiers.";
  // The evidence holds the outer quantifier, its place, and then a chain made of steps and the
  // place of the inner quantifier. The inner quantifier's kind is not stored, so the message has
  // to work it out from the outer one and the steps.
  struct Case {
    std::string name;
    QuantifierAlternation evidence;
    std::string steps;
  };
  // The second field is the position of the argument. It does not appear in the expected texts,
  // which mention only the function's name.
  s::FunctionPosition input = s::FunctionInput{"f", 0};
  std::vector<Case> cases = {
      {"through a negation",
       {s::Quantifier::Forall, prov(3), {{NegationStep{prov(4)}}, prov(5)}},
       "  1. the inner quantifier is the 'forall' located in " + P(5) +
           "\n  2. which is turned into an 'exists' by the 'not' in " + P(4) +
           "\n  3. which alternates with the outer 'forall' in " + P(3)},
      {"a quantifier alone",
       {s::Quantifier::Exists, prov(3), {{}, prov(5)}},
       "  1. the inner quantifier is the 'forall' located in " + P(5) +
           "\n  2. which alternates with the outer 'exists' in " + P(3)},
      {"an implication and a function keep or flip the quantifier",
       {s::Quantifier::Forall, prov(3), {{ImplicationLHSStep{prov(4)}, FunctionStep{prov(6), input}}, prov(5)}},
       "  1. the inner quantifier is the 'forall' located in " + P(5) +
           "\n  2. which is used as an input to the function 'f' in " + P(6) +
           "\n  3. which is turned into an 'exists' by being on the LHS of the '=>' in " + P(4) +
           "\n  4. which alternates with the outer 'forall' in " + P(3)},
      {"two negations",
       {s::Quantifier::Exists, prov(3), {{NegationStep{prov(4)}, NegationStep{prov(6)}}, prov(5)}},
       "  1. the inner quantifier is the 'forall' located in " + P(5) + "\n  2. which is turned into an 'exists' by the 'not' in " +
           P(6) + "\n  3. which is turned into a 'forall' by the 'not' in " + P(4) +
           "\n  4. which alternates with the outer 'exists' in " + P(3)},
  };
  // Not an ASSERT, so each chain is compared even if an earlier one differs. The name is attached
  // because the rendered texts look much alike.
  for (const Case& c : cases)
    EXPECT_EQ(renderUser(unsupportedAlternatingQuantifiersError(QueryFormatID::MarabouQueries, site("p"), c.evidence)),
              head + "In particular:\n" + c.steps + fix)
        << c.name;

  EXPECT_EQ(renderUser(unsupportedAlternatingQuantifiersError(QueryFormatID::MarabouQueries, site("p"),
                                                              CompileError(errors::UnboundName{prov(7), "q", {}}))),
            head + "\nUnfortunately while trying to locate the original source of the alternating quantifiers, the "
                   "following error was encountered:\n  Error in " +
                P(7) + ": The name 'q' is not in scope\nPlease report this as an issue on Github (" + issues + ")\n" + fix);
}

// Checks the explanation of non-linear constraints, in which each operand has a chain of its own
// that starts at the variable or network output it comes from.
TEST(ErrorBuilders, NonLinearityChains) {
  std::string head = "Error in " + P(1) +
                     ": The property 'p' contains a non-linear constraint which is not supported by the Marabou query "
                     "format.\n";
  std::string fix = "\nFix: try rewriting the specification to avoid the non-linearity.";
  // A chain is a list of steps and a source. With no steps, the explanation goes straight from the
  // source to the place of use in the operation.
  LinearityChain x{{}, QuantifiedVariableSource{prov(2), "x"}};
  LinearityChain y{{}, QuantifiedVariableSource{prov(3), "y"}};
  // Has the same source as y, so its case differs from the plain product by just one extra line
  // and a renumbered last step.
  LinearityChain yThroughF{{FunctionStep{prov(4), s::FunctionInput{"f", 0}}}, QuantifiedVariableSource{prov(3), "y"}};
  // Uses the other kind of source and the other function position, so one chain covers both
  // wordings: "the output of network" and "returned as an output of".
  LinearityChain out{{FunctionStep{prov(4), s::FunctionOutput{"g"}}}, NetworkOutputSource{prov(6), "net"}};
  // The left operand reads the same in both products, so its text is shared. It ends with a line
  // break because the word "and" follows on its own line.
  std::string xLines = "\n  1. the quantified variable 'x' introduced in " + P(2) +
                       "\n  2. which is used in the left hand side of the multiplication\n";
  // The evidence gives the kind, the place of the operation, one chain and an optional second
  // chain. Only products have the second chain, since the other kinds blame a single operand.
  struct Case {
    std::string name;
    NonLinearity evidence;
    std::string explanation;
  };
  // The kind decides two phrases at once: the operation named in the heading and the role in the
  // last step, such as "in the denominator of the division". Numbering starts again at 1 for the
  // second operand of a product.
  std::vector<Case> cases = {
      {"product of two variables",
       {NonLinearityKind::LinearTimesLinear, prov(1), x, y},
       "In particular the multiplication in " + P(1) + " involves" + xLines + "and\n  1. the quantified variable 'y' introduced in " +
           P(3) + "\n  2. which is used in the right hand side of the multiplication\n"},
      {"through a function input",
       {NonLinearityKind::LinearTimesLinear, prov(1), x, yThroughF},
       "In particular the multiplication in " + P(1) + " involves" + xLines + "and\n  1. the quantified variable 'y' introduced in " +
           P(3) + "\n  2. which is used as an input to the function 'f' in " + P(4) +
           "\n  3. which is used in the right hand side of the multiplication\n"},
      {"division by a network output",
       {NonLinearityKind::DivideByLinear, prov(1), out, std::nullopt},
       "In particular the division in " + P(1) + " involves\n  1. the output of network 'net' in " + P(6) +
           "\n  2. which is returned as an output of the function 'g' in " + P(4) +
           "\n  3. which is used in the denominator of the division\n"},
      {"power with a linear base",
       {NonLinearityKind::PowLinearBase, prov(1), x, std::nullopt},
       "In particular the power in " + P(1) + " involves\n  1. the quantified variable 'x' introduced in " + P(2) +
           "\n  2. which is used in the base of the power\n"},
      {"power with a linear exponent",
       {NonLinearityKind::PowLinearExponent, prov(1), x, std::nullopt},
       "In particular the power in " + P(1) + " involves\n  1. the quantified variable 'x' introduced in " + P(2) +
           "\n  2. which is used in the exponent of the power\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(renderUser(unsupportedNonLinearConstraintError(QueryFormatID::MarabouQueries, site("p"), c.evidence)),
              head + c.explanation + fix)
        << c.name;

  // Names the other query format, so the heading is written out here instead of using head, which
  // mentions Marabou. The nested error has a fix of its own, which must stay indented inside the
  // report while the outer fix follows at the left margin.
  EXPECT_EQ(renderUser(unsupportedNonLinearConstraintError(QueryFormatID::VNNLibQueries, site("p"),
                                                           CompileError(errors::NoPropertiesFound{}))),
            "Error in " + P(1) +
                ": The property 'p' contains a non-linear constraint which is not supported by the VNNLib query "
                "format.\n\nUnfortunately while trying to locate the original source of the non-linearity, the "
                "following error was encountered:\n  Error in <no location>: No properties found in file.\n  Fix: an "
                "expression is labelled as a property by giving it type 'Bool' .\nPlease report this as an issue on "
                "Github (" +
                issues + ")\n" + fix);
  // A product has to carry both chains. The type allows the second to be absent because the other
  // kinds leave it empty, so the builder has to check this itself.
  NonLinearity productWithoutRight{NonLinearityKind::LinearTimesLinear, prov(1), x, std::nullopt};
  // The error is expected to say which operand is missing, and not to print a half-finished
  // explanation.
  EXPECT_NE(developerErrorText([&] {
              unsupportedNonLinearConstraintError(QueryFormatID::MarabouQueries, site("p"), productWithoutRight);
            }).find("right operand"),
            std::string::npos);
}

TEST(ErrorBuilders, LossIfConditionAndMonomorphisationTexts) {
  // Calls the builder directly with a field name given as text, printed as it stands in lower
  // case. The table row for the same message passes a field constant instead, which prints as
  // 'Conjunction'.
  EXPECT_EQ(renderUser(unableToLiftLogicFieldToTensorsError(DifferentiableLogicID::DL2Loss, platform::text("conjunction"),
                                                            val(freeV("max")), namesOf({"x"}), val(SV::VBoundVar(Lv(0))))),
            "Error in <no location>: While compiling the logic 'DL2Loss' unable to lift differentiable logic field\n"
            "  'conjunction': max\nto a corresponding tensor operation. In particular, unable to lift\n  x");
  // Takes just a place, as the message does not depend on the property or on the condition. The
  // address stands in quotes here and is not followed by an issue number.
  EXPECT_EQ(renderUser(quantifiedIfConditionError(prov(2))),
            "Error in " + P(2) +
                ": cannot currently use quantifiers in `if` conditions.\nFix: This is a limitation of the current "
                "implementation rather than a fundamental problem. If you would like this to be fixed, please open an "
                "issue at '" +
                issues + "'");
  // Goes through render and not renderUser because this is an alternative of CompileError, so
  // details has to recognise it first.
  EXPECT_EQ(render(errors::UnusedMonomorphisableDeclaration{prov(2), ident("f")}),
            "Error in " + P(2) +
                ": Unable to compile declaration 'User.f' as it is both not used in any properties and the type is not "
                "precisely defined and therefore unable to decide whether or not it should be lifted to the "
                "type-level.\nFix: either remove the declaration, or add a type signature or use it in a property.");
}

// Tests the shared message on its own, as a document without location or fix. The caller supplies
// the words after "The", here "Agda backend", which allows it to serve provers as well as query
// formats.
TEST(ErrorBuilders, MultipleNetworkMessageKeepsTheApplicationOrder) {
  // "g" comes before "f" so that sorting by name would be noticed; the table row lists f and then
  // g and could not show it. The arguments are a bound variable, which needs the context to print
  // as "x", and a closed value, which does not.
  Doc d = multipleNetworkErrorMessages(platform::text("Agda backend"), {"x"},
                                       {{"g", val(SV::VBoundVar(Lv(0)))}, {"f", val(natV())}});
  EXPECT_EQ(platform::layoutAsText(d),
            "The Agda backend currently doesn't support properties that involve multiple network applications.\nThis "
            "property involves the following network applications:\n  g x\n  f Nat");
}

}  // namespace
}  // namespace quorlan
