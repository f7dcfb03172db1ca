# Shared by the end-to-end scenarios: a fresh working folder and library store, the executable
# run inside it, and checks that stop the scenario with a message.
set -uo pipefail

quorlan=${1:?usage: $0 PATH-TO-QUORLAN}
quorlan=$(cd "$(dirname "$quorlan")" && pwd)/$(basename "$quorlan")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QUORLAN_PATH="$scratch/home" HOME="$scratch/user"
mkdir -p "$scratch/work" "$HOME"
cd "$scratch/work"

fail() { echo "FAILED: $*" >&2; exit 1; }

# Runs the executable; its exit code in $status, its streams in $out and $err.
run() {
  "$quorlan" "$@" >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?
  out=$(cat "$scratch/stdout"); err=$(cat "$scratch/stderr")
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit $status, expected $1 (stderr: $err)"; }
expect_err_has() { grep -qF -- "$1" "$scratch/stderr" || fail "stderr lacks '$1': $err"; }
expect_err_lacks() { ! grep -qiF -- "$1" "$scratch/stderr" || fail "stderr has '$1': $err"; }
# Inode and modification time, to tell a file left alone from one rewritten.
identity() { stat -c '%i %y' "$1"; }
