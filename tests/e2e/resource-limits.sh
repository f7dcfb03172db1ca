#!/usr/bin/env bash
# Limits of the process: a property with more queries than the open-file limit, and a run with
# more networks than that limit, compile to the same folder as without the limit; a file-size
# limit ends the run with the ordinary write error, exit code 1, no index and no temporary file,
# whether the files are written on the background thread or, with the log on, on the main one.
. "$(dirname "$0")/lib.sh"

limit=32
classes=40
networks=40
# One network and one property whose queries (one per class) all belong to one position.
cat > classes.qlx <<QLX
@network
f : Tensor Rat [2] -> Tensor Rat [$classes]

@property
p : Bool
p = forall x . 0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1 => forall c . f x ! c >= 0
QLX
head -c 4096 /dev/zero > f.onnx
# One network and one property each.
: > networks.qlx
network_args=()
for ((i = 0; i < networks; i++)); do
  printf '@network\ng%d : Tensor Rat [1] -> Tensor Rat [1]\n\n' "$i" >> networks.qlx
  printf '@property\nq%d : Bool\nq%d = forall x . 0 <= x ! 0 <= 1 => g%d x ! 0 >= 0\n\n' "$i" "$i" "$i" >> networks.qlx
  head -c $((3000 + i)) /dev/zero > "g$i.onnx"
  network_args+=(-n "g$i:g$i.onnx")
done

# Compiles with the open-file limit lowered in a child shell; the folder must match the one
# compiled without it.
compile_limited() {
  local name=$1; shift
  run compile "$@" -t MarabouQueries -o "$name-free"
  expect_status 0
  ( ulimit -n "$limit" && exec "$quorlan" compile "$@" -t MarabouQueries -o "$name-limited" ) \
    >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?; err=$(cat "$scratch/stderr")
  expect_status 0
  diff -r "$name-free" "$name-limited" >/dev/null || fail "$name: the folders differ under ulimit -n $limit"
}

compile_limited queries -s classes.qlx -n f:f.onnx
[ "$(ls queries-limited | grep -c -- '-query')" -eq "$classes" ] || fail "expected $classes query files"
compile_limited networks -s networks.qlx "${network_args[@]}"
[ "$(ls networks-limited | grep -c -- '-query')" -eq "$networks" ] || fail "expected $networks query files"

# A file-size limit of 8 KB: the plan (megabytes) cannot be written. Standard error goes through a
# pipe, which the limit does not touch.
for logging in NoDetail MinDetail; do
  rm -rf small
  ( ( ulimit -f 8 && exec "$quorlan" compile -s classes.qlx -n f:f.onnx -t MarabouQueries -o small \
        --logging "$logging" ) 2>&1 >/dev/null | cat > "$scratch/stderr"
    exit "${PIPESTATUS[0]}" )
  status=$?; err=$(cat "$scratch/stderr")
  expect_status 1
  expect_err_has "Unable to write the verification plan to file 'small/p.qlx-plan'"
  expect_err_has "File too large"
  [ ! -e small/.qlx-cache-index ] || fail "an index was written under the file-size limit ($logging)"
  ! ls -a small | grep -q -- '.tmp-' || fail "temporary files were left ($logging): $(ls -a small)"
done
echo ok
