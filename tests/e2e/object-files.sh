#!/usr/bin/env bash
# The object files of a specification and of the standard library: written by the first check,
# reused while the text is unchanged, rewritten when it changes or cannot be read, and left alone
# when the specification fails.
. "$(dirname "$0")/lib.sh"

cp "$root/examples/robustness/spec.qlx" .
store="$QUORLAN_PATH/libraries/std"

run check -s spec.qlx
expect_status 0
[ -z "$out$err" ] || fail "first check printed: $out$err"
[ -s spec.qlxo ] || fail "no spec.qlxo"
for f in .qlxlib std.qlx std.qlxo; do [ -f "$store/$f" ] || fail "no $store/$f"; done
[ "$(stat -c %s "$store/std.qlx")" -eq 2030 ] || fail "std.qlx is not 2030 bytes"

spec_id=$(identity spec.qlxo); std_id=$(identity "$store/std.qlxo")
run check -s spec.qlx --logging MinDetail
expect_status 0
expect_err_has "Loaded interface file for 'spec.qlx'"
expect_err_lacks "scope checking"
[ "$(identity spec.qlxo)" = "$spec_id" ] || fail "spec.qlxo touched by a warm run"
[ "$(identity "$store/std.qlxo")" = "$std_id" ] || fail "std.qlxo touched by a warm run"

# The listing reuses the object file too.
run list resources -s spec.qlx --logging MinDetail
expect_status 0
expect_err_has "Loaded interface file for 'spec.qlx'"
[ "$(identity spec.qlxo)" = "$spec_id" ] || fail "spec.qlxo touched by list"

# One changed character: the object file is outdated and rewritten.
sed -i 's/upper = 1}/upper = 2}/' spec.qlx
grep -q 'upper = 2}' spec.qlx || fail "the edit did not apply"
before=$(cat spec.qlxo | md5sum)
run check -s spec.qlx --logging MinDetail
expect_status 0
expect_err_has "Outdated interface file found for 'spec.qlx'"
[ "$(md5sum <spec.qlxo)" != "$before" ] || fail "outdated spec.qlxo not rewritten"

# An edit that breaks the specification fails and leaves the old object file as it was.
cp spec.qlxo good.qlxo
echo 'broken : Bool' >>spec.qlx
echo 'broken = missingName' >>spec.qlx
run check -s spec.qlx
expect_status 1
expect_err_has "The name 'missingName' is not in scope"
cmp -s spec.qlxo good.qlxo || fail "a failed check changed spec.qlxo"

# A truncated object file is logged, checked again and rewritten.
cp "$root/examples/robustness/spec.qlx" .
run check -s spec.qlx
expect_status 0
truncate -s 10 spec.qlxo
run check -s spec.qlx --logging MinDetail
expect_status 0
expect_err_has "Unable to restore interface file 'spec.qlx' as it was unreadable for the unexpected reason:"
expect_err_has "  too few bytes"
[ "$(stat -c %s spec.qlxo)" -gt 10 ] || fail "truncated spec.qlxo not rewritten"
run check -s spec.qlx --logging MinDetail
expect_err_has "Loaded interface file for 'spec.qlx'"
echo ok
