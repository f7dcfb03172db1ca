#!/usr/bin/env bash
# A run that exhausts its address space (a lowered `ulimit -v`, the RLIMIT_AS of the child) ends in
# every mode with one line "out of memory while <step>" and exit 1: never an abort, a crash or a
# bare std::bad_alloc. Several limits, so that memory runs out at different points of the run.
. "$(dirname "$0")/lib.sh"

# List literals of 20,000 and 80,000 rationals (fixed text): checking them needs far more than the
# limits below leave once the executable has started.
rationals() {
  awk -v n="$1" 'BEGIN { printf "l : List Rat\nl = ["; for (i = 0; i < n; i++) printf "%s%d.%d", (i ? ", " : ""), (i * 7919) % 1000, (i * 104729) % 1000; print "]" }'
}
rationals 20000 > big.qlx
rationals 80000 > bigger.qlx
# The standard library is installed with no limit, so that the limited runs reach the specification.
cp "$root/examples/pricing/spec.qlx" pricing.qlx
run check -s pricing.qlx
expect_status 0

limited() {
  local kb=$1; shift
  (ulimit -v "$kb" && exec "$quorlan" "$@") >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?
  out=$(cat "$scratch/stdout"); err=$(cat "$scratch/stderr")
}

# Memory runs out while a list is scope checked (the shorter, 140 MB) or type checked (the longer,
# 190 MB). Its object file is written in pieces of about a megabyte, so writing it takes no more
# than checking did.
for limit in "140000 check -s big.qlx" "190000 check -s bigger.qlx" "140000 list -s big.qlx properties" \
             "140000 compile -s big.qlx -t MarabouQueries -o out"; do
  rm -f big.qlxo bigger.qlxo
  # shellcheck disable=SC2086
  limited $limit
  [ "$status" -eq 1 ] || fail "$limit: exit $status, expected 1 (stderr: $err)"
  [ "$(wc -l < "$scratch/stderr")" -eq 1 ] || fail "$limit: not one line: $err"
  grep -qE '^out of memory while [a-z]' "$scratch/stderr" || fail "$limit: $err"
done
# GMP's allocations fail the same way: a power computed exactly, whose 14 MB result does not fit
# in what the limit leaves, ends with the one line too (GMP cannot be unwound through, so the run
# ends where the allocation failed).
printf '@property\np : Bool\np = pow 3.5 40000000 >= 0.0\n' > power.qlx
for limit in "140000 compile -s power.qlx -t MarabouQueries -o power-out"; do
  # shellcheck disable=SC2086
  limited $limit
  [ "$status" -eq 1 ] || fail "$limit: exit $status, expected 1 (stderr: $err)"
  [ "$(wc -l < "$scratch/stderr")" -eq 1 ] || fail "$limit: not one line: $err"
  grep -qE '^out of memory while [a-z]' "$scratch/stderr" || fail "$limit: $err"
done

# The self-contained executable (no program interpreter) starts within 50 MB of address space: its
# image must leave room to run at all, or the kernel kills it before its first instruction.
if command -v readelf >/dev/null && ! readelf -lW "$quorlan" | grep -q INTERP; then
  limited 50000 --version
  [ "$status" -eq 0 ] || fail "--version under 50 MB: exit $status (stderr: $err)"
  [ -n "$out" ] || fail "--version under 50 MB printed nothing"
fi
echo ok
