#!/usr/bin/env bash
# Verifying into a folder again, and compiling over a verified folder: a position has a witness
# folder exactly when its result comes with a witness, and what an interrupted run left in the
# folder goes, but nothing that the program did not name.
. "$(dirname "$0")/lib.sh"

verifier=$(dirname "$quorlan")/test-verifier/testVerifier
[ -x "$verifier" ] || fail "no test verifier at $verifier"
cp -r "$root/examples/verify/." .
result() { cat "c/$1.qlx-result" 2>/dev/null || echo none; }

run verify -s spec.qlx -v TestVerifier -l "$verifier" -n f:affine.tnet -c c
expect_status 0
[ "$(result nonNegative)" = False ] && [ -f 'c/nonNegative-assignments/"x"' ] || fail "first run: $out"
[ "$(result reachesOne)" = True ] && [ -f 'c/reachesOne-assignments/"x"' ] || fail "first run: $out"

# The verifier now finds nothing: no witness stays beside the new results.
run verify -s c -v TestVerifier -l "$verifier" -a "--answer unsat"
expect_status 0
[ "$(result nonNegative)" = True ] && [ "$(result reachesOne)" = False ] || fail "second run: $out"
[ ! -e c/nonNegative-assignments ] && [ ! -e c/reachesOne-assignments ] || fail "witnesses left: $(ls -A c)"

# And finds them again.
run verify -s c -v TestVerifier -l "$verifier"
expect_status 0
[ -f 'c/nonNegative-assignments/"x"' ] && [ -f 'c/reachesOne-assignments/"x"' ] || fail "third run: $(ls -A c)"

# Compiling over the verified folder, which also holds what a killed run left (temporary files of a
# process that has ended) and things of the user's.
dead=$(sh -c 'echo $$')
stale=(".nonNegative.qlx-plan.tmp-$dead-0" "..qlx-cache-index.tmp-$dead-1" ".nonNegative-query1.txt.tmp-$dead-2"
       ".reachesOne.qlx-result.tmp-$dead-3")
for f in "${stale[@]}"; do touch "c/$f"; done
touch "c/.nonNegative.qlx-plan.tmp-$$-9" c/notes.txt "c/.notes.txt.tmp-$dead-0"
mkdir c/other-assignments && touch 'c/other-assignments/"x"'
echo mine > c/reachesOne-assignments/notes.txt
run compile -s spec.qlx -t VNNLibQueries -n f:affine.tnet -o c
expect_status 0
for f in "${stale[@]}" nonNegative.qlx-result reachesOne.qlx-result nonNegative-assignments; do
  [ ! -e "c/$f" ] || fail "c/$f left by compile"
done
for f in ".nonNegative.qlx-plan.tmp-$$-9" notes.txt ".notes.txt.tmp-$dead-0" 'other-assignments/"x"' \
         reachesOne-assignments/notes.txt; do
  [ -e "c/$f" ] || fail "c/$f removed by compile"
done
[ "$(ls -A c/reachesOne-assignments)" = notes.txt ] || fail "witness left: $(ls -A c/reachesOne-assignments)"
echo ok
