// The evaluator and read-back instantiated for the test vocabulary's two tags.

#include "Compile/Type/Support/TestVocabulary.hpp"

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(, test::TB)
QUORLAN_NBE_DECLARE(, test::FlatTB)
QUORLAN_QUOTE_DECLARE(, test::TB, test::TB)
QUORLAN_QUOTE_DECLARE(, test::FlatTB, test::FlatTB)

}  // namespace quorlan
