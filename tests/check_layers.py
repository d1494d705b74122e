"""Checks the includes of src/: each layer includes only itself and the
layers below it, and no two units include each other, directly or around
a longer loop. A unit is a header with its sources (foo.h, foo.cc and
foo_posix.cc are one unit).

Usage: check_layers.py SRC_DIR     checks the tree, exit 1 on a fault
       check_layers.py --self-test checks the checker on small made-up trees
"""
import os
import re
import sys
import tempfile

# From the bottom: a unit may include units of its own layer and below.
LAYERS = ["base", "search", "console", "files", "cli", "main"]

# Includes let through while they are being mended, each as (from unit,
# to unit); an entry that no longer occurs is reported.
ALLOWED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(rel, names):
    """The unit of a source path relative to src/ ("search/reader.cc" ->
    "search/reader"); `names` holds every relative path of the tree."""
    stem, ext = os.path.splitext(rel)
    if ext == ".cc" and stem + ".h" not in names and stem.endswith("_posix"):
        if stem[: -len("_posix")] + ".h" in names:
            return stem[: -len("_posix")]
    return stem


def layer_of(unit):
    top = unit.split("/")[0] if "/" in unit else "main"
    return LAYERS.index(top) if top in LAYERS else None


def read_tree(src):
    """{relative path: [included paths]} for every .h and .cc under `src`."""
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cc")):
                path = os.path.join(root, name)
                rel = os.path.relpath(path, src).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    files[rel] = INCLUDE.findall(f.read())
    return files


def cycles(edges):
    """The strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    nodes = sorted(set(edges) | {t for ts in edges.values() for t in ts})

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                found.append(sorted(comp))

    for v in nodes:
        if v not in index:
            visit(v)
    return found


def check(files, allowed):
    """The faults of a tree as lines of text, and the allowed includes that
    no longer occur."""
    faults, seen, edges = [], set(), {}
    names = set(files)
    for rel in sorted(files):
        unit = unit_of(rel, names)
        layer = layer_of(unit)
        if layer is None:
            faults.append(f"{rel}: in no layer ({', '.join(LAYERS[:-1])})")
            continue
        for inc in files[rel]:
            if inc not in names:
                faults.append(f"{rel}: includes {inc}, which is not under src/")
                continue
            to = unit_of(inc, names)
            if to == unit:
                continue
            if (unit, to) in allowed:
                seen.add((unit, to))
                continue
            edges.setdefault(unit, set()).add(to)
            to_layer = layer_of(to)
            if to_layer is not None and to_layer > layer:
                faults.append(f"{rel}: includes {inc}, a higher layer "
                              f"({LAYERS[layer]} -> {LAYERS[to_layer]})")
    for comp in cycles(edges):
        faults.append("include cycle: " + " <-> ".join(comp))
    return faults, sorted(set(allowed) - seen)


def self_test():
    """The checker on made-up trees: each case a tree, an allow-list and
    whether a fault is expected."""
    cases = [
        ("clean", {"base/a.h": "", "search/b.h": '#include "base/a.h"',
                   "search/b.cc": '#include "search/b.h"'}, set(), False),
        ("upward", {"base/a.h": '#include "search/b.h"', "search/b.h": ""},
         set(), True),
        ("upward from a source", {"search/b.h": "", "search/b.cc": '#include "cli/c.h"',
                                  "cli/c.h": ""}, set(), True),
        ("upward allowed", {"base/a.h": '#include "search/b.h"', "search/b.h": ""},
         {("base/a", "search/b")}, False),
        ("unit cycle through sources", {"console/m.h": "", "console/o.h": "",
                                        "console/m.cc": '#include "console/o.h"',
                                        "console/o.cc": '#include "console/m.h"'},
         set(), True),
        ("three-unit cycle", {"files/a.h": '#include "files/b.h"',
                              "files/b.h": '#include "files/c.h"',
                              "files/c.cc": '#include "files/a.h"'}, set(), True),
        ("posix source is its header's unit",
         {"console/t.h": "", "console/t_posix.cc": '#include "console/t.h"',
          "console/u.h": '#include "console/t.h"'}, set(), False),
        ("missing header", {"cli/a.cc": '#include "cli/none.h"'}, set(), True),
        ("folder of no layer", {"extra/a.h": ""}, set(), True),
        ("main on top", {"main.cc": '#include "cli/d.h"', "cli/d.h": ""}, set(), False),
    ]
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, tree, allowed, want_fault in cases:
            root = os.path.join(tmp, name.replace(" ", "_"))
            for rel, text in tree.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text + "\n")
            faults, _ = check(read_tree(root), allowed)
            if bool(faults) != want_fault:
                print(f"self-test {name!r}: faults {faults}, expected "
                      f"{'some' if want_fault else 'none'}")
                bad += 1
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    files = read_tree(sys.argv[1])
    faults, stale = check(files, ALLOWED)
    for entry in stale:
        print(f"note: allowed include {entry[0]} -> {entry[1]} no longer occurs; "
              "take it off ALLOWED")
    for f in faults:
        print(f)
    counts = {}
    for rel in files:
        layer = layer_of(unit_of(rel, set(files)))
        if layer is not None:
            counts[LAYERS[layer]] = counts.get(LAYERS[layer], 0) + 1
    print("files per layer: " + ", ".join(f"{l} {counts.get(l, 0)}" for l in LAYERS)
          + f"; {len(ALLOWED) - len(stale)} allowed includes left")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
