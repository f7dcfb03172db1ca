#include "Compile/Type/Support/CheckerFixture.hpp"

// The checker over the flat test vocabulary.
QUORLAN_TYPECHECK_DECLARE(, quorlan::test::FlatTB)
