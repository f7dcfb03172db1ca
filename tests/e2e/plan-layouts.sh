#!/usr/bin/env bash
# Plans write once what their queries share (reconstruction steps, names, mappings); a folder whose
# plans hold every query's parts in place, as plans were written before, verifies and validates the
# same and rebuilds the same witnesses.
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 0; }

verifier=$(dirname "$quorlan")/test-verifier/testVerifier
[ -x "$verifier" ] || fail "no test verifier at $verifier"
cp -r "$root/examples/small-robustness/." .
# The robustness property over a perturbation of each image: every query rebuilds the perturbation
# from the network's input with the same step.
sed -i 's/^robust = .*/robust = foreach k . forall pert . (forall i j . - epsilon <= pert ! i ! j <= epsilon) => advises (images ! k + pert) (labels ! k)/' spec.qlx
grep -q 'forall pert' spec.qlx || fail "the specification was not rewritten"

run compile -s spec.qlx -t VNNLibQueries -n classifier:classifier.tnet -d images:images.idx -d labels:labels.idx \
  -p epsilon:0.1 -o shared
expect_status 0
grep -q '"shared"' 'shared/robust!1.qlx-plan' || fail "nothing shared in the plan"

# The same folder with every shared part put back in place, the layout of earlier plans.
cp -r shared inline
python3 - inline/*.qlx-plan <<'PY' || fail "could not rewrite the plans"
import json, sys
for path in sys.argv[1:]:
    with open(path) as f:
        plan = json.load(f)
    shared = plan.pop("shared", {})
    def walk(value):
        if isinstance(value, dict):
            for key, inner in value.items():
                if key == "reconstructionSteps":
                    value[key] = [shared[key][s] if isinstance(s, int) else s for s in inner]
                elif key in ("quorlanVariableCtx", "queryVariableMapping") and isinstance(inner, int):
                    value[key] = shared[key][inner]
                else:
                    walk(inner)
        elif isinstance(value, list):
            for inner in value:
                walk(inner)
    walk(plan)
    with open(path, "w") as f:
        json.dump(plan, f, indent=2)
PY
! grep -q '"shared"' inline/*.qlx-plan || fail "shared parts left in the rewritten plans"
[ "$(cat shared/*.qlx-plan | wc -c)" -lt "$(cat inline/*.qlx-plan | wc -c)" ] || fail "sharing made the plans no smaller"

for folder in shared inline; do
  run verify -s $folder -v TestVerifier -l "$verifier"
  expect_status 0
  echo "$out" > "$folder.out"
  [ -f "$folder/robust!1-assignments/\"pert\"" ] || fail "$folder: no witness: $(ls -A $folder)"
  run validate -c $folder
  expect_status 0
  echo "$out" > "$folder.validate"
done
diff -r -x '*.qlx-plan' shared inline || fail "the two layouts verify differently"
diff <(sed 's/shared/FOLDER/g' shared.out) <(sed 's/inline/FOLDER/g' inline.out) || fail "the runs report differently"
diff <(sed 's/shared/FOLDER/g' shared.validate) <(sed 's/inline/FOLDER/g' inline.validate) || fail "validate differs"
echo ok
