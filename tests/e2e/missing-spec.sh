#!/usr/bin/env bash
# A missing specification is reported after the standard library is loaded, whose object file is
# still written.
. "$(dirname "$0")/lib.sh"

run check -s missing.qlx --logging MinDetail
expect_status 1
[ -z "$out" ] || fail "stdout: $out"
expect_err_has "Loading library 'std'"
expect_err_has "Error occured while reading specification 'missing.qlx':"
load=$(grep -n "Loading library 'std'" "$scratch/stderr" | head -1 | cut -d: -f1)
report=$(grep -n "Error occured while reading" "$scratch/stderr" | cut -d: -f1)
[ "$load" -lt "$report" ] || fail "the read error came before the library was loaded"
[ -f "$QUORLAN_PATH/libraries/std/std.qlxo" ] || fail "no std.qlxo"
echo ok
