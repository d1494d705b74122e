#!/usr/bin/env python3
"""Times zelk against ripgrep over whole source trees, where files are
searched on every CPU: the copy of /usr/include that corpus.py built
(bench/work/tree/) and the Linux kernel tree it unpacked from
/usr/src/linux-source-*.tar.* (bench/work/kernel/, its .c and .h files).

zelk walks the tree with "**" ('tree/**/*'; 'K/**/*.c' 'K/**/*.h'),
ripgrep with -uu (and -g '*.c' -g '*.h' on the kernel tree). Each workload runs twice: on
all CPUs (zelk against rg) and on one CPU (`taskset -c CPU` for both, CPU 0
unless --cpu says; zelk against rg -j1). Then the peak memory of zelk with
every line matching on the kernel's .c files, and a scaling table: zelk and
rg on 1, 2, 4, 8 and all CPUs (the first n of them, under taskset; rg -j n).
--cpus LIST (taskset's form, e.g. 4-14) takes those CPUs for "all CPUs" and
the scaling table instead of every CPU this may run on. Two rows write to
/dev/null itself (';' and 'struct' on the kernel tree, all CPUs), where no
pipe slows the output down.

The rounds are interleaved and the medians compared, as in bench.py, whose
helpers this uses; every zelk count is checked against GNU grep's.

  python3 bench/trees.py [--only inc,kernel] [--runs N] [--zelk PATH] [--cpu N] [--cpus LIST]
                         [--zelk-before PATH] [--no-scaling | --scaling-only]
"""

import argparse
import json
import os
import shlex
import statistics
import sys

import bench

RARE = {"inc": bench.RARE, "kernel": "sched_core_balance"}  # two lines of the kernel
MEMORY_LIMIT_MB = 24
# zelk against rg: the kernel tree on all CPUs, piped (K1a-K5a), at most
# this; every other row at most 1.0x.
KERNEL_PIPED_GOAL = 0.8
# Against an earlier zelk (--zelk-before): no slower beyond noise.
BEFORE_GOAL = 1.05


def goal_of(wid):
    return KERNEL_PIPED_GOAL if wid[0] == "K" and wid[1].isdigit() and wid.endswith("a") else 1.0


def kernel_root(work):
    """The kernel tree corpus.py unpacked (relative to work), or None."""
    try:
        with open(os.path.join(work, "kernel.json")) as f:
            tree = json.load(f).get("tree")
    except OSError:
        tree = None
    if tree and os.path.isdir(os.path.join(work, tree)):
        return tree
    return None


def tree_specs(name, root):
    return [root + "/**/*"] if name == "inc" else [root + "/**/*.c", root + "/**/*.h"]


def reference(root, globs, pargs):
    """GNU grep over the files a "**" walk searches: links to files are
    searched (grep -r passes them over), links to directories are not
    entered (grep -R would enter them)."""
    names = []
    for g in globs[1::2]:
        names += (["-o"] if names else []) + ["-name", g]
    find = ["find", root, "-xtype", "f"] + (["("] + names + [")"] if names else []) + ["-print0"]
    quoted = " ".join(shlex.quote(a) for a in find)
    grep = " ".join(shlex.quote(a) for a in ["grep", "-Hn"] + pargs)
    return bench.Cmd("grep", ["sh", "-c", f"{quoted} | xargs -0 {grep} --"], "ref")


def to_null(argv):
    """argv with its standard output /dev/null (the shell execs it: the
    process timed is the command's own)."""
    return ["sh", "-c", 'exec "$0" "$@" > /dev/null'] + argv


def cpu_list(text):
    """The CPUs of a taskset list ("4-14", "2,5-7"), in order."""
    cpus = []
    for part in text.split(","):
        lo, _, hi = part.strip().partition("-")
        cpus += range(int(lo), int(hi or lo) + 1)
    return cpus


def taskset(cpus):
    return ["taskset", "-c", ",".join(str(c) for c in cpus)]


def tree_workloads(zelk, work, only, cpu=0, cpus=None, before=None):
    """`cpu`: the CPU of the one-CPU rows; `cpus`: those of the all-CPU
    rows (None: every CPU, unpinned); `before`: an earlier zelk, timed in
    the same rounds on the tree rows."""
    one = ["taskset", "-c", str(cpu)]
    every = taskset(cpus) if cpus else []
    trees = []
    if "inc" in only:
        trees.append(("inc", "tree", tree_specs("inc", "tree"), []))
    kroot = kernel_root(work)
    if "kernel" in only:
        if kroot is None:
            print("trees: no kernel tree (bench/run.sh unpacks it into bench/work/kernel/); "
                  "skipped", file=sys.stderr)
        else:
            trees.append(("kernel", kroot, tree_specs("kernel", kroot), ["-g", "*.c", "-g", "*.h"]))
    ten_e = [a for t in bench.TEN for a in ("-e", t)]
    wls = []
    for name, root, specs, globs in trees:
        jobs = [
            ("rare", [RARE[name]], ["-F", RARE[name]], []),
            ("struct", ["struct"], ["-F", "struct"], []),
            ("/w count", [bench.WORD, "/w"], ["-F", "-w", bench.WORD], []),
            ("/g " + bench.MIXED_CASE, [bench.MIXED_CASE, "/g"], ["-F", "-i", bench.MIXED_CASE], []),
            ("ten alternatives", ["|".join(bench.TEN)], ["-F"] + ten_e, []),
        ]
        for k, (title, zargs, pargs, _) in enumerate(jobs, 1):
            zcmd = [zelk, zargs[0]] + specs + zargs[1:]
            rg = ["rg", "-uu", "-n"] + globs + pargs + [root]
            grep = reference(root, globs, pargs)
            wid = "%s%d" % (name[0].upper(), k)
            bcmd = [before] + zcmd[1:] if before else None
            wls.append(bench.Workload(wid + "a", f"{name}: {title}, all CPUs", [
                bench.Cmd("zelk", every + zcmd, "zelk", "zelk-text"),
                bench.Cmd("rg", every + rg, "peer"),
                bench.Cmd("rg --sort path", every + rg[:3] + ["--sort", "path"] + rg[3:], "peer-mt"),
                grep] + ([bench.Cmd("zelk before", every + bcmd, "base", "zelk-text")] if before else [])))
            wls.append(bench.Workload(wid + "b", f"{name}: {title}, one CPU", [
                bench.Cmd(f"zelk taskset -c {cpu}", one + zcmd, "zelk", "zelk-text"),
                bench.Cmd(f"rg -j1 taskset -c {cpu}", one + rg[:1] + ["-j1"] + rg[1:], "peer"),
                grep] + ([bench.Cmd("zelk before", one + bcmd, "base", "zelk-text")] if before else [])))
    if kroot is not None and "kernel" in only:
        # Output to /dev/null itself, not through a pipe: what the showing
        # thread costs when nothing downstream slows it. Counted by the
        # piped rows; nothing to count here.
        specs = tree_specs("kernel", kroot)
        for wid, pattern in (("KNa", ";"), ("KSa", "struct")):
            wls.append(bench.Workload(wid, f"kernel: '{pattern}' to /dev/null, all CPUs", [
                bench.Cmd("zelk", every + to_null([zelk, pattern] + specs), "zelk", "none"),
                bench.Cmd("rg", every + to_null(["rg", "-uu", "-n", "-g", "*.c", "-g", "*.h", "-F",
                                                 pattern, kroot]), "peer", "none")]))
        wls.append(bench.Workload("KM", "kernel '**/*.c', every line with ';' (memory)", [
            bench.Cmd("zelk", every + [zelk, ";", kroot + "/**/*.c"], "zelk", "zelk-text"),
            bench.Cmd("rg", every + ["rg", "-uu", "-n", "-g", "*.c", "-F", ";", kroot], "peer-mt"),
            reference(kroot, ["-g", "*.c"], ["-F", ";"])]))
    return wls


def scaling(zelk, work, env, runs, timeout, only, cpus=None):
    """zelk and rg on 1, 2, 4, 8 and all CPUs (the first n of `cpus`, by
    default every CPU this may run on), interleaved; medians in ms."""
    cpus = cpus or sorted(os.sched_getaffinity(0))
    ncpu = len(cpus)
    counts = sorted({n for n in (1, 2, 4, 8, ncpu) if n <= ncpu})
    kroot = kernel_root(work)
    rows = []
    for name in only:
        if name == "kernel" and kroot is None:
            continue
        root = "tree" if name == "inc" else kroot
        globs = ["-g", "*.c", "-g", "*.h"] if name == "kernel" else []
        specs = tree_specs(name, root)
        for title, zargs, pargs in (("rare", [RARE[name]], ["-F", RARE[name]]),
                                    ("struct", ["struct"], ["-F", "struct"])):
            cmds = {}
            for n in counts:
                pin = taskset(cpus[:n])
                cmds[("zelk", n)] = pin + [zelk, zargs[0]] + specs + zargs[1:]
                cmds[("rg", n)] = pin + ["rg", "-j%d" % n, "-uu", "-n"] + globs + pargs + [root]
            times = {k: [] for k in cmds}
            keys = list(cmds)
            for k in keys:
                bench.run_timed(cmds[k], work, env, timeout)  # warm-up
            for r in range(runs):
                order = keys[r % len(keys):] + keys[:r % len(keys)]
                for k in order:
                    secs, _, _ = bench.run_timed(cmds[k], work, env, timeout)
                    times[k].append(secs * 1000)
            med = {k: statistics.median(v) for k, v in times.items()}
            rows.append((f"{name}: {title}", counts, med))
    out = ["", f"scaling (median ms; taskset -c on the first n of CPUs {','.join(map(str, cpus))}; rg -j n):"]
    for title, counts, med in rows:
        out.append(f"  {title:<20} " + "  ".join(f"{n:>3} CPUs: zelk {med[('zelk', n)]:7.1f} rg "
                                                   f"{med[('rg', n)]:7.1f} ({med[('zelk', n)] / med[('rg', n)]:.2f}x)"
                                                   for n in counts))
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelk", default=os.path.join(os.path.dirname(bench.HERE), "build-bench", "zelk"))
    ap.add_argument("--work", default=os.path.join(bench.HERE, "work"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--budget", type=float, default=15.0)
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--only", default="inc,kernel", help="trees: inc, kernel")
    ap.add_argument("--rows", default="", help="only these workloads, e.g. K1a,K4a")
    ap.add_argument("--no-scaling", action="store_true")
    ap.add_argument("--scaling-only", action="store_true", help="only the scaling table")
    ap.add_argument("--zelk-before", default="",
                    help="an earlier zelk, timed beside zelk on the tree rows (goal: at most 1.05x it)")
    ap.add_argument("--cpu", type=int, default=0, help="the CPU of the one-CPU rows (default 0)")
    ap.add_argument("--cpus", default="",
                    help="CPUs for the all-CPU rows and the scaling table, as taskset takes them "
                         "(e.g. 4-14; default every CPU)")
    args = ap.parse_args()

    zelk = os.path.abspath(args.zelk)
    work = os.path.abspath(args.work)
    bench.RUSAGE = os.path.join(work, "rusage")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "RIPGREP", "GREP", "UGREP", "ZELK")) and k != "LANG"}
    env["LC_ALL"] = "C"
    only = [s.strip() for s in args.only.split(",") if s.strip()]

    cpus = cpu_list(args.cpus) if args.cpus else None
    if args.scaling_only:
        print(scaling(zelk, work, env, max(3, args.runs // 2), args.timeout, only, cpus))
        return 0
    before = os.path.abspath(args.zelk_before) if args.zelk_before else None
    wls = tree_workloads(zelk, work, only, args.cpu, cpus, before)
    if args.rows:
        rows = {r.strip() for r in args.rows.split(",")}
        wls = [wl for wl in wls if wl.wid in rows]
    problems = []
    for wl in wls:
        print(f"{wl.wid}: checking counts ...", end="", flush=True)
        problems += bench.check_counts(wl, work, env, args.timeout, work)
        for c in wl.cmds:
            # rg passes over links to files, which a "**" walk searches: a
            # few lines less of the same work, still compared.
            if c.role in ("peer", "peer-mt") and c.note.endswith(": not in goal"):
                c.note = c.note[:-len(": not in goal")] + " (links to files not searched)"
        counts = ", ".join(f"{c.label} {c.found}" for c in wl.cmds if c.found is not None)
        print(f" {counts}; timing ...", end="", flush=True)
        bench.time_workload(wl, work, env, args.runs, args.budget, args.timeout)
        print(f" {wl.runs} rounds", flush=True)

    lines = [f"{'workload':<44} {'found':>9} {'zelk ms':>9} {'zelk MB':>8}   {'peer':<20} {'ms':>8} {'z/peer':>7}"]
    goals = []
    for wl in wls:
        z = next(c for c in wl.cmds if c.role == "zelk")
        zm = bench.med_ms(z)
        rss = max(z.rss_kb) / 1024 if z.rss_kb else float("nan")
        first = True
        for c in [c for c in wl.cmds if c.role in ("peer", "peer-mt", "base")]:
            found = "-" if z.found is None else z.found
            left = f"{wl.wid + ' ' + wl.title:<44.44} {found:>9} {zm:9.1f} {rss:8.1f}" if first else " " * 73
            first = False
            lines.append(f"{left}   {c.label:<20.20} {bench.med_ms(c):8.1f} {zm / bench.med_ms(c):6.2f}x  {c.note}")
            if c.role == "base":
                r = zm / bench.med_ms(c)
                goals.append((wl.wid, f"{r:.2f}x the zelk before ({bench.med_ms(c):.1f} ms)", r <= BEFORE_GOAL,
                              f"<= {BEFORE_GOAL}x"))
            if c.role == "peer" and "not in goal" not in c.note:
                r = zm / bench.med_ms(c)
                goal = goal_of(wl.wid)
                goals.append((wl.wid, f"{r:.2f}x {c.label} ({bench.med_ms(c):.1f} ms)", r <= goal,
                              f"<= {goal:.1f}x"))
        if wl.wid == "KM":
            goals.append(("KM", f"peak {rss:.1f} MB", rss <= MEMORY_LIMIT_MB, f"<= {MEMORY_LIMIT_MB} MB"))
    lines.append("")
    lines.append("goals:")
    for wid, text, ok, want in goals:
        lines.append(f"  {wid:<4} {'met   ' if ok else 'MISSED'} {text}   (goal {want})")
    if not args.no_scaling:
        lines.append(scaling(zelk, work, env, max(3, args.runs // 2), args.timeout, only, cpus))
    table = "\n".join(lines)
    print()
    print(f"zelk over trees: {len(cpus) if cpus else len(os.sched_getaffinity(0))} CPUs; LC_ALL=C; output | cat > /dev/null; "
          "median of interleaved rounds")
    print(table)
    for p in problems:
        print("  " + p)
    with open(os.path.join(work, "trees_results.txt"), "w") as f:
        f.write(table + "\n" + "".join("  " + p + "\n" for p in problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
