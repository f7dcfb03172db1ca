// The explanation of the test vocabulary's typing errors, instantiated once for every executable
// that checks in the test vocabulary.

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Support/TestVocabulary.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {

template UserError typecheck::typingErrorDetails<test::TB>(const typecheck::TypingError<test::TB>&);
// The flat tag's failures are explained like the dependent tag's.
template UserError typecheck::typingErrorDetails<test::FlatTB>(const typecheck::TypingError<test::FlatTB>&);

}  // namespace quorlan
