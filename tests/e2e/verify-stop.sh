#!/usr/bin/env bash
# Stopping verify with SIGTERM, SIGINT or SIGHUP while a verifier runs: the verifier and everything
# it started are gone when quorlan ends, quorlan ends by that same signal, and the position under
# way gets no result.
. "$(dirname "$0")/lib.sh"

command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 0; }
cp -r "$root/examples/verify/." .
run compile -s spec.qlx -t VNNLibQueries -n f:affine.tnet -o c
expect_status 0

# Verifiers that write their own number and that of a child ignoring every stop signal, then wait;
# the stubborn one ignores the stop signals itself too.
cat > slow-verifier <<'EOF'
#!/bin/sh
echo $$ >> "$PIDS"
(trap '' TERM INT HUP; exec sleep 300) &
echo $! >> "$PIDS"
wait
EOF
{ echo '#!/bin/sh'; echo "trap '' TERM INT HUP"; tail -n +2 slow-verifier; } > stubborn-verifier
chmod +x slow-verifier stubborn-verifier

python3 - "$quorlan" <<'EOF' || fail "a verifier run was not stopped as it should be"
import glob, os, signal, subprocess, sys, time

quorlan = sys.argv[1]

def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False

# A signal takes effect a little after it is sent: a process counts as left running only when it
# is still there a few seconds later.
def running(pid):
    deadline = time.time() + 5
    while alive(pid) and time.time() < deadline:
        time.sleep(0.02)
    return alive(pid)

def numbers(path):
    try:
        with open(path) as f:
            return f.read().split()
    except FileNotFoundError:
        return []

ok = True
for verifier, sig in [("slow-verifier", signal.SIGTERM), ("slow-verifier", signal.SIGINT),
                      ("slow-verifier", signal.SIGHUP), ("stubborn-verifier", signal.SIGTERM)]:
    case = f"{verifier} {sig.name}"
    pids = os.path.abspath(f"pids-{verifier}-{sig.name}")
    with open("stderr", "w") as err:
        quorlan_run = subprocess.Popen(
            [quorlan, "verify", "-s", "c", "-v", "TestVerifier", "-l", verifier],
            env=dict(os.environ, PIDS=pids), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.time() + 30
        while len(numbers(pids)) < 2 and time.time() < deadline and quorlan_run.poll() is None:
            time.sleep(0.02)
        started = numbers(pids)
        sent = time.time()
        quorlan_run.send_signal(sig)
        try:
            code = quorlan_run.wait(timeout=30)
        except subprocess.TimeoutExpired:
            quorlan_run.kill()
            code = quorlan_run.wait()
        took = time.time() - sent
    left = [pid for pid in started if running(pid)]
    for pid in left:
        os.kill(int(pid), signal.SIGKILL)
    results = glob.glob("c/*.qlx-result")
    problems = []
    if len(started) != 2:
        problems.append(f"the verifier did not start as expected: {started}")
    if code != -sig:
        problems.append(f"quorlan ended with {code}, not by the signal")
    if left:
        problems.append(f"still running: {left}")
    if results:
        problems.append(f"result files written: {results}")
    if took > 10:
        problems.append(f"quorlan took {took:.1f} s to stop")
    for problem in problems:
        print(f"FAILED: {case}: {problem}", file=sys.stderr)
        ok = False
sys.exit(0 if ok else 1)
EOF
echo ok
