#!/usr/bin/env bash
# A property the query compiler cannot compile is explained after a re-check, which the log
# announces; the run fails with the explanation and writes no query.
. "$(dirname "$0")/lib.sh"

printf '@property\nalternating : Bool\nalternating = forall (x : Rat) . exists (y : Rat) . x <= y\n' >alt.qlx

run compile -s alt.qlx -t MarabouQueries -o out --logging MinDetail
expect_status 1
[ -z "$out" ] || fail "stdout not empty: $out"
expect_err_has "Switching to linearity type-checking mode for 'User.alternating'"
expect_err_has "which alternates with the outer 'forall' in alt.qlx:3:15-20"
[ -d out ] || fail "no output folder"
[ -z "$(ls -A out)" ] || fail "output folder not empty: $(ls -A out)"
echo "ok"
