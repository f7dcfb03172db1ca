#!/usr/bin/python3
"""Runs the specifications of this folder through quorlan and the real Marabou verifier.

For every case of expected.tsv, in a fresh folder:
  1. `compile -t MarabouQueries` writes the case's queries; Marabou runs on each query file
     directly and must read it (exit 0, a result line) and answer as the table says;
  2. `verify -v Marabou -l <Marabou>` must reach the table's verdict for each position, both on
     the specification file (with a fresh -c folder) and on the folder that compile wrote;
  3. each counterexample or witness, read back from its IDX files, is evaluated through the ONNX
     network by the numpy evaluator below: it must violate (or satisfy) the property, within
     TOLERANCE;
  4. `validate` must accept the results of both runs, and report the network as altered after
     it is changed.
Marabou itself is built first by the peers' build script (a no-op once built).

One line per case with its verdicts and time; the run stops at the first mismatch, saying what
differed. Exit status 0 only when every case passed.
"""

import argparse
import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import time

try:
    import numpy as np
    import onnx
    from onnx import numpy_helper
except ImportError as error:
    sys.exit(f"FAIL: the Marabou integration test needs python3-numpy and python3-onnx ({error}); "
             f"run scripts/setup --test, or point QUORLAN_INTEGRATION_PYTHON at a python3 that has them "
             f"(this one is {sys.executable})")

HERE = os.path.dirname(os.path.abspath(__file__))

# Marabou works in double precision and prints 6 decimals: a witness counts when the margin of
# the property it must satisfy, evaluated here, is at least -TOLERANCE.
TOLERANCE = 1e-5

# Seconds before a single process counts as hung.
PROCESS_LIMIT = 300


class Mismatch(Exception):
    pass


# ---- Resources of each specification --------------------------------------------------------------

SPECS = {
    "relu3.qlx": {"networks": {"f": "relu3.onnx"}, "datasets": {}, "parameters": {}},
    "eliminate.qlx": {"networks": {"g": "twolayer.onnx"}, "datasets": {}, "parameters": {}},
    "robust.qlx": {"networks": {"classifier": "classifier.onnx"},
                   "datasets": {"images": "images.idx", "labels": "labels.idx"},
                   "parameters": {"epsilon": "0.1"}},
}

VERDICTS = {
    # verdict: (result file text, words of verify's result line)
    "verified": ("True", "proved no counterexample exists"),
    "falsified": ("False", "found a counterexample"),
    "witness": ("True", "found a witness"),
}


def resource_args(spec):
    resources = SPECS[spec]
    args = []
    for flag, table in (("-n", resources["networks"]), ("-d", resources["datasets"]),
                        ("-p", resources["parameters"])):
        for name, value in table.items():
            args += [flag, f"{name}:{value}"]
    return args


# ---- Independent evaluation ------------------------------------------------------------------------

def read_idx(path):
    """An IDX file as a float64 array (rank 0 for a scalar)."""
    with open(path, "rb") as source:
        data = source.read()
    if len(data) < 4 or data[0] != 0 or data[1] != 0:
        raise Mismatch(f"{path}: not an IDX file")
    types = {0x08: ">u1", 0x09: ">i1", 0x0B: ">i2", 0x0C: ">i4", 0x0D: ">f4", 0x0E: ">f8"}
    if data[2] not in types:
        raise Mismatch(f"{path}: unknown IDX type code {data[2]:#04x}")
    rank = data[3]
    shape = struct.unpack(">" + "I" * rank, data[4:4 + 4 * rank])
    elements = np.frombuffer(data[4 + 4 * rank:], dtype=types[data[2]])
    if elements.size != int(np.prod(shape)):
        raise Mismatch(f"{path}: {elements.size} elements for the shape {list(shape)}")
    return elements.astype(np.float64).reshape(shape)


class Network:
    """Evaluates an ONNX graph of MatMul, Add, Relu, Reshape and Identity nodes in float64."""

    def __init__(self, path):
        model = onnx.load(path)
        self.graph = model.graph
        self.constants = {t.name: numpy_helper.to_array(t).astype(np.float64)
                          for t in self.graph.initializer}
        self.input = self.graph.input[0].name
        self.output = self.graph.output[0].name

    def __call__(self, x):
        values = dict(self.constants)
        values[self.input] = np.asarray(x, dtype=np.float64)
        for node in self.graph.node:
            a = [values[name] for name in node.input]
            if node.op_type == "MatMul":
                result = a[0] @ a[1]
            elif node.op_type == "Add":
                result = a[0] + a[1]
            elif node.op_type == "Relu":
                result = np.maximum(a[0], 0)
            elif node.op_type == "Reshape":
                result = a[0].reshape(a[1].astype(np.int64))
            elif node.op_type == "Identity":
                result = a[0]
            else:
                raise Mismatch(f"the evaluator has no {node.op_type} node")
            values[node.output[0]] = result
        return values[self.output]


def box_margin(x, low, high):
    return float(np.min(np.minimum(x - low, high - x)))


# The margin of the formula that a case's witness must satisfy: the property itself for a
# witness, its negation for a counterexample (the premise holds and the conclusion fails).
# Arguments: the witness values by name, the case's networks by name, and its dataset arrays.
def relu3(check):
    def margin(values, networks, _datasets):
        x = values["x"]
        y = networks["f"](x)
        return min(box_margin(x, -1, 1), check(y))
    return margin


def eliminate(check):
    def margin(values, networks, _datasets):
        x, z = values["x"], float(values["z"])
        y = networks["g"](x)
        return min(box_margin(x, 0, 1), check(y, z))
    return margin


def robust(values, networks, datasets, k, epsilon=0.1):
    x = values["x"]
    image, label = datasets["images"][k], int(datasets["labels"][k])
    y = networks["classifier"](x)
    overtaken = max(y[c] - y[label] for c in range(10) if c != label)
    return min(float(np.min(epsilon - np.abs(x - image))), overtaken)


def robust_perturbed(values, networks, datasets, k, epsilon=0.1):
    pert = values["pert"]
    image, label = datasets["images"][k], int(datasets["labels"][k])
    x = image + pert
    y = networks["classifier"](x)
    overtaken = max(y[c] - y[label] for c in range(10) if c != label)
    return min(float(np.min(epsilon - np.abs(pert))), box_margin(x, 0, 1), overtaken)


CHECKS = {
    "sumBounded": relu3(lambda y: y[0] - 2.5),
    "sharpPeak": relu3(lambda y: min(y[1] - 0.75, 0.25 - y[0])),
    "eitherHigh": relu3(lambda y: max(y[0] - 3.5, y[1] - 0.9)),
    "bothBounded": relu3(lambda y: max(y[0] - 3.25, y[1] - 0.5)),
    "sumReached": eliminate(lambda y, z: min(-abs(z - (y[1] + y[0])), z - 1.25)),
    "betweenBounds": eliminate(lambda y, z: min(z - y[0], z - 0.25, y[1] - z, y[0] + 1 - 2 * z)),
    "robust!1": lambda values, networks, datasets: robust(values, networks, datasets, 1),
    "robustPerturbed!1": lambda values, networks, datasets: robust_perturbed(values, networks, datasets, 1),
}


# ---- Processes ----------------------------------------------------------------------------------------

def run(command, cwd, env=None, expect_exit=0):
    try:
        process = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                                 timeout=PROCESS_LIMIT)
    except subprocess.TimeoutExpired:
        raise Mismatch(f"no answer within {PROCESS_LIMIT} s: {' '.join(command)}")
    if expect_exit is not None and process.returncode != expect_exit:
        raise Mismatch(f"exit {process.returncode} (expected {expect_exit}) from {' '.join(command)}\n"
                       f"--- stdout\n{process.stdout}--- stderr\n{process.stderr}")
    return process


def build_marabou(script, peers, jobs):
    if not os.path.isfile(script):
        raise Mismatch(f"Marabou's build script is missing: {script} (set QUORLAN_PEERS_DIR when "
                       f"configuring to the folder holding build-marabou.sh)")
    env = dict(os.environ, PEERS=peers, JOBS=str(jobs))
    start = time.monotonic()
    process = subprocess.run(["bash", script], env=env, capture_output=True, text=True)
    if process.returncode != 0:
        raise Mismatch(f"building Marabou failed (exit {process.returncode}):\n"
                       f"--- stdout\n{process.stdout}--- stderr\n{process.stderr}")
    lines = process.stdout.strip().splitlines()
    executable = lines[-1] if lines else ""
    if not os.access(executable, os.X_OK):
        raise Mismatch(f"the build script's last line names no executable: {executable!r}\n"
                       f"--- stderr\n{process.stderr}")
    print(f"Marabou: {executable} ({time.monotonic() - start:.1f} s)", flush=True)
    return executable


def result_line(stdout):
    lines = [line for line in stdout.split("\n") if line in ("sat", "unsat", "Timeout")]
    return lines[0] if lines else None


# ---- One case ---------------------------------------------------------------------------------------

def query_files(folder, position):
    """The query files of a position in query-number order."""
    prefix = position + "-query"
    numbered = []
    for name in os.listdir(folder):
        if name.startswith(prefix) and name.endswith(".txt") and name[len(prefix):-4].isdigit():
            numbered.append((int(name[len(prefix):-4]), name))
    return [name for _, name in sorted(numbered)]


def plan_networks(plan):
    """Query number -> the network file of its single meta-network entry, from a plan file."""
    found = {}

    def walk(value):
        if isinstance(value, dict):
            if "queryAddress" in value and "metaNetwork" in value:
                entries = value["metaNetwork"]
                if len(entries) != 1:
                    raise Mismatch(f"a Marabou query with {len(entries)} networks")
                found[value["queryAddress"][1]] = entries[0]["metaNetworkEntryInfo"]["networkFilepath"]
            for item in value.values():
                walk(item)
        elif isinstance(value, list):
            for item in value:
                walk(item)

    with open(plan) as source:
        walk(json.load(source))
    return found


def check_results(rows, process, results, case, networks, datasets):
    """verify's run has reached each position's verdict in the folder `results`, and its
    counterexamples and witnesses do what the verdict says."""
    verdict_lines = {}
    current = None
    for line in process.stdout.split("\n"):
        stripped = line.strip()
        if stripped.startswith(case) and "[" in stripped:
            current = stripped.split(" ")[0]
        elif stripped.startswith("result:") and current is not None:
            verdict_lines[current] = stripped
    where = os.path.basename(results)
    for row in rows:
        position, verdict = row["position"], row["verdict"]
        if verdict not in VERDICTS:
            raise Mismatch(f"expected.tsv: unknown verdict {verdict!r}")
        text, words = VERDICTS[verdict]
        result_file = os.path.join(results, position + ".qlx-result")
        if not os.path.isfile(result_file):
            raise Mismatch(f"{where}/{position}: no result file\n{process.stdout}{process.stderr}")
        with open(result_file) as source:
            found = source.read()
        if found != text:
            raise Mismatch(f"{where}/{position}: result {found!r}, expected {text!r} ({verdict})\n{process.stdout}")
        if words not in verdict_lines.get(position, ""):
            raise Mismatch(f"{where}/{position}: verify printed {verdict_lines.get(position)!r}, expected "
                           f"'Marabou {words}'")

        assignments = os.path.join(results, position + "-assignments")
        if verdict == "verified":
            if os.path.exists(assignments):
                raise Mismatch(f"{where}/{position}: verified, yet {assignments} exists")
            continue
        if not os.path.isdir(assignments):
            raise Mismatch(f"{where}/{position}: no witness folder {assignments}")
        values = {}
        for name in os.listdir(assignments):
            if not (name.startswith('"') and name.endswith('"')):
                raise Mismatch(f"{where}/{position}: unexpected witness file {name}")
            values[name[1:-1]] = read_idx(os.path.join(assignments, name))
        try:
            margin = CHECKS[position](values, networks, datasets)
        except KeyError as missing:
            raise Mismatch(f"{where}/{position}: the witness lacks {missing} (files: {sorted(values)})")
        if margin < -TOLERANCE:
            kind = "witness" if verdict == "witness" else "counterexample"
            raise Mismatch(f"{where}/{position}: the {kind} misses by {-margin:.3g} "
                           f"(values: { {k: v.tolist() for k, v in values.items()} })")


def check_case(case, rows, quorlan, marabou, work):
    spec = rows[0]["spec"]
    folder = os.path.join(work, case)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    resources = SPECS[spec]
    for name in [spec, *resources["networks"].values(), *resources["datasets"].values()]:
        shutil.copy(os.path.join(HERE, name), folder)
    env = dict(os.environ, QUORLAN_PATH=os.path.join(folder, "home"))
    networks = {name: Network(os.path.join(folder, path)) for name, path in resources["networks"].items()}
    datasets = {name: read_idx(os.path.join(folder, path)) for name, path in resources["datasets"].items()}

    # 1. Every query file is read by Marabou, which answers as expected.
    run([quorlan, "compile", "-s", spec, "-t", "MarabouQueries", "-e", case, *resource_args(spec),
         "-o", "compiled"], folder, env)
    compiled = os.path.join(folder, "compiled")
    for row in rows:
        position = row["position"]
        files = query_files(compiled, position)
        expected = row["answers"].split(",")
        if len(files) != len(expected):
            raise Mismatch(f"{position}: {len(files)} query files, expected {len(expected)}")
        networks_of = plan_networks(os.path.join(compiled, position + ".qlx-plan"))
        answers = []
        for number, name in enumerate(files, start=1):
            network = networks_of.get(number)
            if network is None:
                raise Mismatch(f"{position}: the plan has no query {number}")
            process = run([marabou, network, os.path.join("compiled", name)], folder, env, expect_exit=None)
            answer = result_line(process.stdout)
            if process.returncode != 0 or answer is None:
                raise Mismatch(f"Marabou did not read {name} (exit {process.returncode}):\n"
                               f"{process.stdout[-2000:]}{process.stderr[-2000:]}")
            answers.append(answer)
        if answers != expected:
            raise Mismatch(f"{position}: Marabou answered {','.join(answers)} on the query files, "
                           f"expected {','.join(expected)}")

    # 2 to 4, on both roads: verifying the specification file into a fresh cache folder, and
    # verifying the folder that compile wrote.
    roads = {"verified": [quorlan, "verify", "-s", spec, "-y", case, *resource_args(spec), "-v", "Marabou",
                          "-l", marabou, "-c", "verified"],
             "compiled": [quorlan, "verify", "-s", "compiled", "-v", "Marabou", "-l", marabou]}
    for results, command in roads.items():
        process = run(command, folder, env)
        check_results(rows, process, os.path.join(folder, results), case, networks, datasets)

    # validate accepts the results, and rejects them once a network changed.
    status = "verified" if all(VERDICTS[row["verdict"]][0] == "True" for row in rows) else "unverified"
    for results in roads:
        process = run([quorlan, "validate", "-c", results], folder, env)
        if process.stdout != f"Status: {status}\n":
            raise Mismatch(f"validate -c {results} printed {process.stdout!r}, expected 'Status: {status}'")
    for name, path in resources["networks"].items():
        changed = onnx.load(os.path.join(folder, path))
        first = changed.graph.initializer[0]
        weights = numpy_helper.to_array(first).copy()
        weights.flat[0] += 1
        first.CopyFrom(numpy_helper.from_array(weights, first.name))
        onnx.save(changed, os.path.join(folder, path))
        for results in roads:
            process = run([quorlan, "validate", "-c", results], folder, env)
            if not process.stdout.startswith("Status: unknown") or f"{name} ({path})" not in process.stdout:
                raise Mismatch(f"validate -c {results} after changing {path} printed:\n{process.stdout}")

    return ", ".join(f"{row['position']} {row['verdict']}" for row in rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quorlan", required=True, help="the quorlan executable")
    parser.add_argument("--work", required=True, help="scratch folder, emptied first")
    parser.add_argument("--marabou", help="a built Marabou executable; otherwise it is built")
    parser.add_argument("--build-script", help="the peers' build-marabou.sh")
    parser.add_argument("--peers", help="folder the build script builds into (its PEERS)")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("QUORLAN_MARABOU_JOBS", "2")),
                        help="parallel jobs of Marabou's build (default 2)")
    parser.add_argument("cases", nargs="*", help="cases of expected.tsv to run (default: all)")
    options = parser.parse_args()

    started = time.monotonic()
    with open(os.path.join(HERE, "expected.tsv"), newline="") as source:
        table = [row for row in csv.DictReader(source, delimiter="\t")]
    cases = {}
    for row in table:
        cases.setdefault(row["case"], []).append(row)
    unknown = [case for case in options.cases if case not in cases]
    if unknown:
        print(f"FAIL: no such case: {', '.join(unknown)}")
        return 1
    selected = options.cases or list(cases)

    try:
        if options.marabou:
            marabou = os.path.abspath(options.marabou)
        else:
            if not options.build_script or not options.peers:
                raise Mismatch("give --marabou, or --build-script and --peers to build it")
            marabou = build_marabou(options.build_script, os.path.abspath(options.peers), options.jobs)
        quorlan = os.path.abspath(options.quorlan)
        work = os.path.abspath(options.work)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        for case in selected:
            case_start = time.monotonic()
            try:
                summary = check_case(case, cases[case], quorlan, marabou, work)
            except Mismatch as mismatch:
                print(f"FAIL {case}: {mismatch}", flush=True)
                return 1
            print(f"ok   {case:<14} {summary} ({time.monotonic() - case_start:.1f} s)", flush=True)
    except Mismatch as mismatch:
        print(f"FAIL: {mismatch}", flush=True)
        return 1
    print(f"{len(selected)} cases passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
