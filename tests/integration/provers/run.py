#!/usr/bin/python3
"""Compiles specifications to theorem-prover modules with quorlan and checks them with the real
prover, against test stand-ins for the support library.

For each prover and each case of CASES:
  1. `quorlan compile -t <Target> -s <spec> -o <work>/<prover>/<Case>.<ext>` (with `-c cache` where
     the case says) must succeed, unless the case expects quorlan to refuse the specification
     (`unsupported`: exit 1, its message holding a piece of text, no module written);
  2. the prover's stand-ins (the folder named after the prover, beside this script) are copied into
     the same folder;
  3. every module expected to be accepted is checked in one prover run; each module expected to be
     refused is checked alone, and the prover's message must hold the case's piece of text.

One line per case and prover. Any mismatch fails the run, an expected failure that now passes
included. A missing prover fails the run with a message naming the packages to install: it never
skips. Exit status 0 only when every case matched.

A prover plugs in as a subclass of Prover registered in PROVERS; a case names its expected
outcome for each prover it runs on.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))

# Seconds before a single process counts as hung.
PROCESS_LIMIT = 600


def ok():
    return ("ok", None, None)


def fails(limitation, *pieces):
    """Refused by the prover because of a kept limitation; one of `pieces` is part of its message."""
    return ("fails", limitation, pieces)


def unsupported(limitation, *pieces):
    """Refused by quorlan itself (exit 1, no module written) because the target cannot print a
    construct of the specification; one of `pieces` is part of its message."""
    return ("unsupported", limitation, pieces)


# The kept limitations of the Rocq modules (docs/language.md, "Rocq").
ZERO_ONE = fails("a whole rational 0 or 1 alone is read as the bottom or top element",
                 "has type \"Order.BLattice.sort", "has type \"Order.TBLattice.sort")
INDEX_LITERAL = fails("index literals are ring numerals, and nat is no ring before MathComp 2",
                      "has type \"GRing.Zmodule.sort")
RECORDS = unsupported("records are not supplied in the Rocq backend", "Records are not yet supplied")
VECTOR_INDEX = unsupported("vector indexing and foreach are not printed", "compilation of builtin '!'",
                           "compilation of builtin 'foreach'")
NARY = unsupported("tuple products are not printed", "compilation of builtin 'tupleForeachᵖ'")
LIST_QUANTIFIER = unsupported("list quantifiers in a boolean are not printed",
                              "Compilation of stdlib function 'forallInList'")

# Extra arguments that begin with EXPORT make a case exported from a verification cache: the
# arguments after it (resources and parameters) go to `quorlan compile -t MarabouQueries -o cache`,
# then `quorlan export -t <Target> -c cache` writes the module. Each `-n name:file` network gets a
# placeholder file: the compile run records its path and hash only.
EXPORT = "export"

# name, specification (from the repository root), extra compile arguments, outcome per prover.
CASES = [
    ("ExampleAdvisory", "examples/advisory/spec.qlx", [], {"Agda": ok(), "Rocq": RECORDS}),
    ("ExampleFairness", "examples/fairness/spec.qlx", [], {"Agda": ok(), "Rocq": NARY}),
    ("ExamplePricing", "examples/pricing/spec.qlx", [], {"Agda": ok(), "Rocq": VECTOR_INDEX}),
    ("ExampleRobustness", "examples/robustness/spec.qlx", [], {"Agda": ok(), "Rocq": RECORDS}),
    ("ItpConnectives", "tests/golden/itp-connectives/input/spec.qlx", [], {"Agda": ok(), "Rocq": INDEX_LITERAL}),
    ("ItpArithmetic", "tests/golden/itp-arithmetic/input/spec.qlx", [], {"Agda": ok(), "Rocq": ZERO_ONE}),
    ("ItpTensors", "tests/golden/itp-tensors/input/spec.qlx", [], {"Agda": ok(), "Rocq": VECTOR_INDEX}),
    ("ItpLists", "tests/golden/itp-lists/input/spec.qlx", [], {"Agda": ok(), "Rocq": LIST_QUANTIFIER}),
    ("ItpQuantifiers", "tests/golden/itp-quantifiers/input/spec.qlx", [], {"Agda": ok(), "Rocq": ZERO_ONE}),
    ("ItpDeclarations", "tests/golden/itp-declarations/input/spec.qlx", [], {"Agda": ok(), "Rocq": RECORDS}),
    ("Empty", "tests/integration/provers/specs/empty.qlx", [], {"Agda": ok(), "Rocq": ok()}),
    ("Cached", "tests/integration/provers/specs/cached.qlx", ["-c", "cache"], {"Agda": ok(), "Rocq": RECORDS}),
    ("Exported", "tests/integration/provers/specs/exported.qlx", [EXPORT, "-n", "f:f.onnx", "-p", "eps:2"],
     {"Agda": ok(), "Rocq": ok()}),
    ("RocqModule", "tests/golden/compile-rocq-module/input/spec.qlx", [], {"Rocq": ZERO_ONE}),
    ("RocqPrintable", "tests/integration/provers/specs/rocq-printable.qlx", [], {"Rocq": ok()}),
]


class Mismatch(Exception):
    pass


def run(command, cwd, env=None):
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=PROCESS_LIMIT,
                              stdin=subprocess.DEVNULL, env=env)
    except subprocess.TimeoutExpired:
        raise Mismatch(f"timed out after {PROCESS_LIMIT} s: {' '.join(command)}")


def tail(text, lines=15):
    return "\n".join(text.strip().splitlines()[-lines:])


class Prover:
    """One theorem prover: how quorlan is asked for its modules and how the prover checks them."""
    name = ""        # the compile target, and the folder of the stand-ins
    extension = ""   # of the module files
    packages = ""    # what to install when the prover is missing
    jobs = os.cpu_count() or 1  # prover processes at a time

    def prepare(self, folder):
        """Readies the stand-ins copied into the folder; returns (ready, output)."""
        return True, ""

    def missing(self):
        """Why the prover cannot run here, or None."""
        raise NotImplementedError

    def check_together(self, folder, modules):
        """Checks the modules in one run; returns (accepted, output)."""
        raise NotImplementedError

    def check_alone(self, folder, module):
        """Checks one module on its own; returns (accepted, output)."""
        raise NotImplementedError


class Agda(Prover):
    name = "Agda"
    extension = ".agda"
    packages = "agda-bin and agda-stdlib (Debian; scripts/setup --test installs them)"
    stdlib = "/usr/share/agda-stdlib"

    def missing(self):
        if shutil.which("agda") is None:
            return "no agda on PATH"
        if not os.path.isdir(self.stdlib):
            return f"no standard library at {self.stdlib}"
        return None

    def agda(self, folder, module):
        # --no-libraries: only the include paths count, not the user's library files.
        result = run(["agda", "--no-libraries", "-i", folder, "-i", self.stdlib,
                      os.path.join(folder, module + self.extension)], folder)
        return result.returncode == 0, result.stdout + result.stderr

    def check_together(self, folder, modules):
        with open(os.path.join(folder, "CheckAll.agda"), "w") as out:
            out.write("module CheckAll where\n\n")
            for module in modules:
                out.write(f"import {module}\n")
        return self.agda(folder, "CheckAll")

    def check_alone(self, folder, module):
        return self.agda(folder, module)


class Rocq(Prover):
    name = "Rocq"
    extension = ".v"
    packages = ("coq, libcoq-mathcomp-ssreflect and libcoq-mathcomp-algebra (Debian; scripts/setup --test "
                "installs them)")
    jobs = 2
    # The stand-ins, in dependency order.
    stand_ins = ["reals/reals", "quorlan/tensor", "quorlan/utils"]

    def missing(self):
        if shutil.which("coqc") is None:
            return "no coqc on PATH"
        where = run(["coqc", "-where"], HERE)
        algebra = os.path.join(where.stdout.strip(), "user-contrib", "mathcomp", "algebra")
        if where.returncode != 0 or not os.path.isdir(algebra):
            return "no MathComp algebra library"
        return None

    def coqc(self, folder, module):
        result = run(["coqc", "-Q", "quorlan", "quorlan", "-Q", "reals", "mathcomp.reals", module + self.extension],
                     folder)
        return result.returncode == 0, result.stdout + result.stderr

    def prepare(self, folder):
        for module in self.stand_ins:
            good, output = self.coqc(folder, module)
            if not good:
                return False, output
        return True, ""

    def check_together(self, folder, modules):
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            results = list(pool.map(lambda module: self.coqc(folder, module), modules))
        return all(good for good, _ in results), "\n".join(output for good, output in results if not good)

    def check_alone(self, folder, module):
        return self.coqc(folder, module)


PROVERS = {prover.name: prover for prover in [Agda(), Rocq()]}


def compile_case(quorlan, folder, prover, case):
    name, spec, extra, _ = case
    # A copy of the specification, so that its object file is written here, not in the sources.
    sources = os.path.join(folder, "specs", name)
    os.makedirs(sources, exist_ok=True)
    copy = shutil.copy(os.path.join(ROOT, spec), sources)
    module = os.path.join(folder, name + prover.extension)
    # A library store of the run's own, never the user's.
    env = dict(os.environ, QUORLAN_PATH=os.path.join(folder, "home"))
    if extra[:1] == [EXPORT]:
        result = export_case(quorlan, sources, prover, name, copy, extra[1:], module, env)
    else:
        command = [quorlan, "compile", "-t", prover.name, "-s", copy, "-o", module] + extra
        result = run(command, folder, env)
    kind, limitation, pieces = case[3][prover.name]
    if kind == "unsupported":
        if result.returncode != 1 or not any(piece in result.stderr for piece in pieces):
            raise Mismatch(f"{name}: expected quorlan to refuse it ({limitation}), got exit {result.returncode}:\n"
                           f"{tail(result.stderr)}")
        if os.path.exists(module):
            raise Mismatch(f"{name}: a refused module was written")
        print(f"ok   {prover.name} {name}: refused by quorlan as expected ({limitation})")
        return
    if result.returncode != 0:
        raise Mismatch(f"{name}: compile failed with exit {result.returncode}:\n{tail(result.stderr)}")


def export_case(quorlan, sources, prover, name, spec, resources, module, env):
    """Writes a verification cache beside the specification with a query target, then exports the
    prover module from it; returns the export's result. Run from the specification's folder, as the
    paths the cache index records are read relative to the current folder."""
    for flag, value in zip(resources, resources[1:]):
        if flag == "-n":
            with open(os.path.join(sources, value.split(":", 1)[1]), "w") as placeholder:
                placeholder.write("placeholder network: compile records only its path and hash\n")
    cache = run([quorlan, "compile", "-t", "MarabouQueries", "-s", os.path.basename(spec), "-o", "cache"]
                + resources, sources, env)
    if cache.returncode != 0:
        raise Mismatch(f"{name}: writing the cache failed with exit {cache.returncode}:\n{tail(cache.stderr)}")
    return run([quorlan, "export", "-t", prover.name, "-c", "cache", "-o", module, "-m", name], sources, env)


def run_prover(quorlan, work, prover, cases):
    problem = prover.missing()
    if problem:
        print(f"FAIL {prover.name}: {problem}; install {prover.packages}")
        return False
    folder = os.path.join(work, prover.name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, prover.name.lower()), folder)
    for case in cases:
        compile_case(quorlan, folder, prover, case)
    ready, output = prover.prepare(folder)
    if not ready:
        raise Mismatch(f"the stand-ins do not compile:\n{tail(output, 30)}")

    accepted = [case[0] for case in cases if case[3][prover.name][0] == "ok"]
    refused = [case for case in cases if case[3][prover.name][0] == "fails"]
    passed = True
    start = time.monotonic()
    workers = max(1, min(len(refused) + 1, prover.jobs))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        together = pool.submit(prover.check_together, folder, accepted) if accepted else None
        alone = {case[0]: pool.submit(prover.check_alone, folder, case[0]) for case in refused}
        if together:
            good, output = together.result()
            for name in accepted:
                print(f"{'ok  ' if good else 'FAIL'} {prover.name} {name}: expected ok")
            if not good:
                print(tail(output, 30))
                passed = False
        for name, _, _, outcomes in refused:
            _, limitation, pieces = outcomes[prover.name]
            good, output = alone[name].result()
            if good:
                print(f"FAIL {prover.name} {name}: expected to fail ({limitation}) but was accepted")
                passed = False
            elif not any(piece in output for piece in pieces):
                print(f"FAIL {prover.name} {name}: failed without any of {pieces}:\n{tail(output, 30)}")
                passed = False
            else:
                print(f"ok   {prover.name} {name}: fails as expected ({limitation})")
    print(f"{prover.name}: {time.monotonic() - start:.0f} s of checking")
    return passed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quorlan", required=True, help="the quorlan executable")
    parser.add_argument("--work", required=True, help="a folder for the modules (emptied per prover)")
    parser.add_argument("--prover", action="append", choices=sorted(PROVERS),
                        help="a prover to run (all by default)")
    parser.add_argument("cases", nargs="*", help="case names (all by default)")
    args = parser.parse_args()

    unknown = set(args.cases) - {case[0] for case in CASES}
    if unknown:
        sys.exit(f"unknown cases: {', '.join(sorted(unknown))}")
    quorlan = os.path.abspath(args.quorlan)
    os.makedirs(args.work, exist_ok=True)
    passed = True
    for name in args.prover or sorted(PROVERS):
        prover = PROVERS[name]
        cases = [case for case in CASES
                 if prover.name in case[3] and (not args.cases or case[0] in args.cases)]
        try:
            passed = run_prover(quorlan, os.path.abspath(args.work), prover, cases) and passed
        except Mismatch as error:
            print(f"FAIL {prover.name}: {error}")
            passed = False
    print("all cases matched" if passed else "FAILED")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
