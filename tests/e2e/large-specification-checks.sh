#!/usr/bin/env bash
# The check-mode benchmark's specification keeps checking, cold and then warm.
. "$(dirname "$0")/lib.sh"

cp "$root/bench/data/large.qlx" .
run check -s large.qlx
expect_status 0
[ -z "$out$err" ] || fail "cold check printed: $out$err"
[ -s large.qlxo ] || fail "no large.qlxo"
run check -s large.qlx --logging MinDetail
expect_status 0
expect_err_has "Loaded interface file for 'large.qlx'"
echo ok
