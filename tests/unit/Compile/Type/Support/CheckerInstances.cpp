#include "Compile/Type/Support/CheckerFixture.hpp"

QUORLAN_TYPECHECK_DECLARE(, quorlan::test::TB)
QUORLAN_TYPECHECK_DECLARE(, quorlan::test::FlatTB)
