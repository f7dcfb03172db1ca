#!/usr/bin/env python3
"""Checks every JSON loss program of the repository with Python's own `json` reader.

    check.py SOURCE_DIR

Reads the expected standard output (minus its one final newline) and every `.json` file under
`expected/files/` of each golden case that compiles a loss program as JSON (`compile ... -j`), and
the fixtures beside this script. Each text must:

1. parse with no NaN or Infinity, no number with a fraction or exponent, and no repeated key;
2. be exactly what `json.dumps(value, indent=2, ensure_ascii=False)` writes for the value with every
   object's keys in descending order;
3. follow the grammar of loss programs: tagged objects, 64-bit integers, ratios in lowest terms
   with a positive denominator, dense tensors holding as many elements as their shape says;
4. be well scoped: every `Var` names an enclosing `Lam` binder, no binder name repeats along a
   path, and no `TypeVar` occurs.

A golden case that asks for JSON but yields none fails too. Standard library only.
"""

import json
import math
import pathlib
import sys

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
MAX_REPORTED = 20

# Deep programs nest two JSON levels per expression level.
sys.setrecursionlimit(100000)


class Bad(Exception):
    pass


def reject_constant(name):
    raise Bad("non-standard constant " + name)


def reject_float(text):
    raise Bad("number with a fraction or exponent: " + text)


def unique_keys(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise Bad("repeated key " + json.dumps(key))
        seen.add(key)
    return dict(pairs)


def parse(text):
    return json.loads(text, parse_constant=reject_constant, parse_float=reject_float, object_pairs_hook=unique_keys)


def keys_descending(value):
    if isinstance(value, dict):
        return {key: keys_descending(value[key]) for key in sorted(value, reverse=True)}
    if isinstance(value, list):
        return [keys_descending(item) for item in value]
    return value


# ---- Grammar and scope ------------------------------------------------------------------------

def fail(path, message):
    raise Bad(path + ": " + message)


def integer(v, path):
    if isinstance(v, bool) or not isinstance(v, int):
        fail(path, "expected an integer, found " + json.dumps(v)[:80])
    if not INT64_MIN <= v <= INT64_MAX:
        fail(path, "integer outside 64 bits: " + str(v))
    return v


def string(v, path):
    if not isinstance(v, str):
        fail(path, "expected a string, found " + json.dumps(v)[:80])
    return v


def array(v, path, length=None):
    if not isinstance(v, list):
        fail(path, "expected an array, found " + json.dumps(v)[:80])
    if length is not None and len(v) != length:
        fail(path, "expected %d elements, found %d" % (length, len(v)))
    return v


def tagged(v, path, tags):
    """The tag and the contents (None when absent) of a tagged object with one of the tags."""
    if not isinstance(v, dict):
        fail(path, "expected an object, found " + json.dumps(v)[:80])
    if "tag" not in v:
        fail(path, "object without a tag")
    tag = string(v["tag"], path + ".tag")
    if tag not in tags:
        fail(path, "unexpected tag " + json.dumps(tag))
    extra = set(v) - {"tag", "contents"}
    if extra:
        fail(path, "unexpected members " + ", ".join(sorted(extra)))
    return tag, v.get("contents")


def fields(tag, contents, path, count):
    """The contents of a constructor with `count` fields: none, one held directly, or an array."""
    if count == 0:
        if contents is not None:
            fail(path, tag + " has contents")
        return []
    if contents is None:
        fail(path, tag + " has no contents")
    if count == 1:
        return [contents]
    return array(contents, path + ".contents", count)


def provenance(v, path):
    tag, contents = tagged(v, path, {"Provenance"})
    for i, n in enumerate(array(contents, path + ".contents", 4)):
        integer(n, "%s[%d]" % (path, i))


def ratio(v, path):
    if not isinstance(v, dict) or set(v) != {"numerator", "denominator"}:
        fail(path, "expected a ratio, found " + json.dumps(v)[:80])
    n = integer(v["numerator"], path + ".numerator")
    d = integer(v["denominator"], path + ".denominator")
    if d <= 0:
        fail(path, "denominator not positive")
    if math.gcd(n, d) != 1:
        fail(path, "ratio %d/%d not in lowest terms" % (n, d))


def tensor(v, path):
    tag, contents = tagged(v, path, {"ConstantTensor", "Tensor"})
    shape, elements = array(contents, path + ".contents", 2)
    product = 1
    for i, d in enumerate(array(shape, path + ".shape")):
        if integer(d, "%s.shape[%d]" % (path, i)) < 0:
            fail(path, "negative dimension")
        product *= d
    if tag == "ConstantTensor":
        ratio(elements, path + ".element")
        return
    array(elements, path + ".elements")
    # The syntax library's empty tensor has the shape [] and no element.
    if len(elements) != product and not (shape == [] and elements == []):
        fail(path, "shape %s with %d elements" % (shape, len(elements)))
    for i, e in enumerate(elements):
        ratio(e, "%s.elements[%d]" % (path, i))


TYPE_FIELDS = {"Pi": 2, "RatType": 0, "TensorType": 1, "DimensionType": 0, "DimensionsType": 0,
               "DimensionIndexType": 0, "TypeVar": 2}

EXPR_FIELDS = {"Lam": 2, "Var": 2, "RatTensor": 1, "NegRatTensor": 1, "SearchRatTensor": 4, "Dimension": 1,
               "DimensionNil": 0, "DimensionCons": 2, "DimensionIndex": 1, "DimensionLookup": 2,
               "ConstTensor": 2, "StackTensor": 1}
for op in ("Add", "Sub", "Mul", "Div", "Min", "Max"):
    EXPR_FIELDS[op + "RatTensor"] = 2
for op in ("Add", "Mul", "Min", "Max"):
    EXPR_FIELDS["Reduce" + op + "RatTensor"] = 2


def jtype(v, path, scope):
    tag, contents = tagged(v, path, TYPE_FIELDS)
    parts = fields(tag, contents, path, TYPE_FIELDS[tag])
    if tag == "TypeVar":
        fail(path, "TypeVar in a loss program")
    for i, part in enumerate(parts):
        jtype(part, "%s/%s[%d]" % (path, tag, i), scope)


def binder(v, path, scope):
    tag, contents = tagged(v, path, {"Binder"})
    prov, name, btype = array(contents, path + ".contents", 3)
    provenance(prov, path + ".provenance")
    jtype(btype, path + ".type", scope)
    return string(name, path + ".name")


def jexpr(v, path, scope):
    """`scope` holds the binder names in scope; a name bound twice along a path fails."""
    tag, contents = tagged(v, path, EXPR_FIELDS)
    parts = fields(tag, contents, path, EXPR_FIELDS[tag])
    here = path + "/" + tag
    if tag == "Lam":
        name = binder(parts[0], here + ".binder", scope)
        if name in scope:
            fail(here, "binder name %s already bound by an enclosing binder" % json.dumps(name))
        scope.add(name)
        try:
            jexpr(parts[1], here + ".body", scope)
        finally:
            scope.remove(name)
    elif tag == "Var":
        name = string(parts[0], here + ".name")
        if name not in scope:
            fail(here, "variable %s has no enclosing binder" % json.dumps(name))
        for i, arg in enumerate(array(parts[1], here + ".args")):
            jexpr(arg, "%s.args[%d]" % (here, i), scope)
    elif tag == "RatTensor":
        tensor(parts[0], here)
    elif tag in ("Dimension", "DimensionIndex"):
        integer(parts[0], here)
    elif tag == "StackTensor":
        for i, item in enumerate(array(parts[0], here)):
            jexpr(item, "%s[%d]" % (here, i), scope)
    else:
        for i, part in enumerate(parts):
            jexpr(part, "%s[%d]" % (here, i), scope)


def program(v):
    tag, contents = tagged(v, "Main", {"Main"})
    for i, decl in enumerate(array(contents, "Main.contents")):
        path = "decl[%d]" % i
        dtag, dcontents = tagged(decl, path, {"DefFunction"})
        prov, name, dtype, body = array(dcontents, path + ".contents", 4)
        provenance(prov, path + ".provenance")
        path = "%s(%s)" % (path, string(name, path + ".name"))
        jtype(dtype, path + ".type", set())
        jexpr(body, path + ".body", set())


def check_text(text):
    value = parse(text)
    expected = json.dumps(keys_descending(value), indent=2, ensure_ascii=False)
    if text != expected:
        at = next((i for i, (a, b) in enumerate(zip(text, expected)) if a != b), min(len(text), len(expected)))
        line = text.count("\n", 0, at) + 1
        raise Bad("layout differs from Python's at line %d: %r" % (line, text[at:at + 40]))
    program(value)


# ---- Inputs -----------------------------------------------------------------------------------

def golden_args(case):
    files = [case / "args"] if (case / "args").is_file() else sorted(case.glob("args.*"))
    return [f.read_text(encoding="utf-8").splitlines() for f in files]


def asks_for_json(args):
    return bool(args) and args[0] == "compile" and ("-j" in args or "--json" in args)


def inputs(source):
    """(label, text) of every loss JSON; a JSON golden case without any yields an error label."""
    fixtures = sorted((source / "tests" / "loss-json").glob("*.json"))
    if not fixtures:
        yield "tests/loss-json: no fixture", None
    for f in fixtures:
        yield str(f.relative_to(source)), f.read_text(encoding="utf-8")
    for case in sorted((source / "tests" / "golden").iterdir()):
        steps = golden_args(case) if case.is_dir() else []
        if not any(asks_for_json(args) for args in steps):
            continue
        found = 0
        stdout = case / "expected" / "stdout"
        if stdout.is_file() and stdout.stat().st_size > 0:
            text = stdout.read_text(encoding="utf-8")
            label = str(stdout.relative_to(source))
            if not text.endswith("\n") or text.endswith("\n\n"):
                yield label + ": standard output does not end with exactly one newline", None
            else:
                yield label, text[:-1]
            found += 1
        files = case / "expected" / "files"
        for f in sorted(files.rglob("*.json")) if files.is_dir() else []:
            yield str(f.relative_to(source)), f.read_text(encoding="utf-8")
            found += 1
        if found == 0:
            yield str(case.relative_to(source)) + ": asks for JSON but yields none", None


def main(argv):
    if len(argv) != 2:
        print("usage: check.py SOURCE_DIR", file=sys.stderr)
        return 2
    source = pathlib.Path(argv[1]).resolve()
    checked, failures = 0, []
    for label, text in inputs(source):
        if text is None:
            failures.append(label)
            continue
        checked += 1
        try:
            check_text(text)
        except (Bad, ValueError, RecursionError) as e:
            failures.append("%s: %s" % (label, e))
    for failure in failures[:MAX_REPORTED]:
        print("FAILED " + failure)
    if len(failures) > MAX_REPORTED:
        print("... and %d more" % (len(failures) - MAX_REPORTED))
    print("%d loss JSON texts checked, %d failures" % (checked, len(failures)))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
