#include "Compile/Type/Support/CheckerFixture.hpp"

// The checker over the dependent test vocabulary; the flat one's is in FlatCheckerInstances.cpp,
// so that the two compile side by side.
QUORLAN_TYPECHECK_DECLARE(, quorlan::test::TB)
