// A typing error over another vocabulary explains itself with its builtins converted to the
// standard vocabulary.

#include <gtest/gtest.h>

#include <string>

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Support/TestVocabulary.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace {

using namespace quorlan::typecheck;
using test::TB;
using test::TOp;

// Renders an index error built over the test vocabulary and expects the same sentence as for
// standard builtins, which shows that the conversion happens on the way to the text.
TEST(TypingErrorMessages, OtherVocabulariesAreConvertedBeforePrinting) {
  using TE = Expr<TB>;
  using TV = Value<TB>;
  Provenance where = syntax::mkProvenance({2, 1}, {2, 2}, syntax::mkOrigin({syntax::User{}}, "t.qlx"));
  // An empty bound context is enough because both values below are closed builtins.
  ConstraintContext<TB> ctx{ConstraintID{0}, where, BlockingStatus{}, BoundCtx<TE>()};
  // The literal 7 and TNat must come out as '7' and 'Nat', the spelling of the standard
  // vocabulary.
  TypingError<TB> error =
      FailedIndexConstraintUnknown<TB>{ctx, TV::VBuiltin(TB{TOp::TNatLit, 7}), TV::VBuiltin(TB{TOp::TNat})};
  EXPECT_EQ(platform::layoutAsText(pretty(details(toCompileError<TB>(std::move(error))))),
            "Error in " + syntax::provenanceText(where) + ": unable to determine if '7' is a valid index of size 'Nat'.");
}

}  // namespace
}  // namespace quorlan
