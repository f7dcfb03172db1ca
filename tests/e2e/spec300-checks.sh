#!/usr/bin/env bash
# The check-mode benchmark's specification keeps checking, cold and then warm.
. "$(dirname "$0")/lib.sh"

cp "$root/bench/data/spec300.qlx" .
run check -s spec300.qlx
expect_status 0
[ -z "$out$err" ] || fail "cold check printed: $out$err"
[ -s spec300.qlxo ] || fail "no spec300.qlxo"
run check -s spec300.qlx --logging MinDetail
expect_status 0
expect_err_has "Loaded interface file for 'spec300.qlx'"
echo ok
