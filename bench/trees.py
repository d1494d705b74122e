#!/usr/bin/env python3
"""Times zelk against ripgrep over whole source trees, where files are
searched on every CPU: the copy of /usr/include that corpus.py built
(bench/work/tree/) and a Linux kernel tree unpacked from
/usr/src/linux-source-*.tar.* (bench/work/linux*/, its .c and .h files).

zelk is given the tree's files in a parameter file (+list, the files in
the order of a depth-first walk, each directory's files before its
sub-directories, by byte order of name); ripgrep walks the tree itself with
-uu (and -g '*.c' -g '*.h' on the kernel tree). Each workload runs twice: on
all CPUs (zelk against rg) and on one CPU (`taskset -c 0` for both; zelk
against rg -j1). Then the peak memory of zelk with every line matching on
the kernel's .c files, and a scaling table: zelk and rg on 1, 2, 4, 8 and all
CPUs (taskset -c 0-(n-1), rg -j n).

The rounds are interleaved and the medians compared, as in bench.py, whose
helpers this uses; every zelk count is checked against GNU grep's.

  python3 bench/trees.py [--only inc,kernel] [--runs N] [--zelk PATH]
"""

import argparse
import glob
import os
import statistics
import sys

import bench

RARE = {"inc": bench.RARE, "kernel": "sched_setaffinity_tracer"}
MEMORY_LIMIT_MB = 64


def walk_order(root, suffixes):
    """Files under root (relative to root's parent), depth first, each
    directory's files before its sub-directories, names in byte order; no
    symbolic links."""
    out = []

    def visit(d):
        try:
            names = sorted(os.listdir(d), key=os.fsencode)
        except OSError:
            return
        subdirs = []
        for n in names:
            p = os.path.join(d, n)
            if os.path.islink(p):
                continue
            if os.path.isdir(p):
                subdirs.append(p)
            elif os.path.isfile(p) and (not suffixes or n.endswith(suffixes)):
                out.append(p)
        for s in subdirs:
            visit(s)

    visit(root)
    return out


def file_list(work, name, root, suffixes):
    path = os.path.join(work, name + "_list.txt")
    if not os.path.exists(path):
        files = walk_order(root, suffixes)
        with open(path + ".tmp", "w") as f:
            f.write("\n".join(os.path.relpath(p, work) for p in files) + "\n")
        os.rename(path + ".tmp", path)
    return "+" + os.path.basename(path)


def kernel_root(work):
    for d in sorted(glob.glob(os.path.join(work, "linux*"))):
        if os.path.isfile(os.path.join(d, "Makefile")) and os.path.isdir(os.path.join(d, "kernel")):
            return d
    return None


def tree_workloads(zelk, work, only):
    trees = []
    if "inc" in only:
        trees.append(("inc", "tree", file_list(work, "inc", os.path.join(work, "tree"), ()), []))
    kroot = kernel_root(work)
    if "kernel" in only:
        if kroot is None:
            print("trees: no kernel tree under bench/work/linux*/ (unpack "
                  "/usr/src/linux-source-*.tar.* there); skipped", file=sys.stderr)
        else:
            rel = os.path.relpath(kroot, work)
            trees.append(("kernel", rel, file_list(work, "kernel", kroot, (".c", ".h")),
                          ["-g", "*.c", "-g", "*.h"]))
    ten_e = [a for t in bench.TEN for a in ("-e", t)]
    wls = []
    for name, root, plist, globs in trees:
        grep_inc = ["--include=*.c", "--include=*.h"] if globs else []
        jobs = [
            ("rare", [RARE[name]], ["-F", RARE[name]], []),
            ("struct", ["struct"], ["-F", "struct"], []),
            ("/w count", [bench.WORD, "/w"], ["-F", "-w", bench.WORD], []),
            ("/g " + bench.MIXED_CASE, [bench.MIXED_CASE, "/g"], ["-F", "-i", bench.MIXED_CASE], []),
            ("ten alternatives", ["|".join(bench.TEN)], ["-F"] + ten_e, []),
        ]
        for k, (title, zargs, pargs, _) in enumerate(jobs, 1):
            zcmd = [zelk, zargs[0], plist] + zargs[1:]
            grep = bench.Cmd("grep", ["grep", "-rn"] + grep_inc + pargs + [root], "ref")
            wid = "%s%d" % (name[0].upper(), k)
            wls.append(bench.Workload(wid + "a", f"{name}: {title}, all CPUs", [
                bench.Cmd("zelk", zcmd, "zelk", "zelk-text"),
                bench.Cmd("rg", ["rg", "-uu", "-n"] + globs + pargs + [root], "peer"),
                bench.Cmd("rg --sort path", ["rg", "-uu", "-n", "--sort", "path"] + globs + pargs + [root],
                          "peer-mt"),
                grep]))
            wls.append(bench.Workload(wid + "b", f"{name}: {title}, one CPU", [
                bench.Cmd("zelk taskset -c 0", ["taskset", "-c", "0"] + zcmd, "zelk", "zelk-text"),
                bench.Cmd("rg -j1 taskset -c 0",
                          ["taskset", "-c", "0", "rg", "-j1", "-uu", "-n"] + globs + pargs + [root], "peer"),
                grep]))
    if kroot is not None and "kernel" in only:
        rel = os.path.relpath(kroot, work)
        clist = file_list(work, "kernel_c", kroot, (".c",))
        wls.append(bench.Workload("KM", "kernel .c files, every line with ';' (memory)", [
            bench.Cmd("zelk", [zelk, ";", clist], "zelk", "zelk-text"),
            bench.Cmd("rg", ["rg", "-uu", "-n", "-g", "*.c", "-F", ";", rel], "peer-mt"),
            bench.Cmd("grep", ["grep", "-rn", "--include=*.c", "-F", ";", rel], "ref")]))
    return wls


def scaling(zelk, work, env, runs, timeout, only):
    """zelk and rg on 1, 2, 4, 8 and all CPUs, interleaved; medians in ms."""
    ncpu = len(os.sched_getaffinity(0))
    counts = sorted({n for n in (1, 2, 4, 8, ncpu) if n <= ncpu})
    kroot = kernel_root(work)
    rows = []
    for name in only:
        if name == "kernel" and kroot is None:
            continue
        root = "tree" if name == "inc" else os.path.relpath(kroot, work)
        globs = ["-g", "*.c", "-g", "*.h"] if name == "kernel" else []
        plist = "+" + name + "_list.txt"
        for title, zargs, pargs in (("rare", [RARE[name]], ["-F", RARE[name]]),
                                    ("struct", ["struct"], ["-F", "struct"])):
            cmds = {}
            for n in counts:
                cpus = ["taskset", "-c", "0-%d" % (n - 1)]
                cmds[("zelk", n)] = cpus + [zelk, zargs[0], plist] + zargs[1:]
                cmds[("rg", n)] = cpus + ["rg", "-j%d" % n, "-uu", "-n"] + globs + pargs + [root]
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
    out = ["", "scaling (median ms; taskset -c 0-(n-1); rg -j n):"]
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
    ap.add_argument("--no-scaling", action="store_true")
    args = ap.parse_args()

    zelk = os.path.abspath(args.zelk)
    work = os.path.abspath(args.work)
    bench.RUSAGE = os.path.join(work, "rusage")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "RIPGREP", "GREP", "UGREP", "ZELK")) and k != "LANG"}
    env["LC_ALL"] = "C"
    only = [s.strip() for s in args.only.split(",") if s.strip()]

    wls = tree_workloads(zelk, work, only)
    problems = []
    for wl in wls:
        print(f"{wl.wid}: checking counts ...", end="", flush=True)
        problems += bench.check_counts(wl, work, env, args.timeout, work)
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
        for c in [c for c in wl.cmds if c.role in ("peer", "peer-mt")]:
            left = f"{wl.wid + ' ' + wl.title:<44.44} {z.found:>9} {zm:9.1f} {rss:8.1f}" if first else " " * 73
            first = False
            lines.append(f"{left}   {c.label:<20.20} {bench.med_ms(c):8.1f} {zm / bench.med_ms(c):6.2f}x  {c.note}")
            if c.role == "peer" and "not in goal" not in c.note:
                r = zm / bench.med_ms(c)
                goals.append((wl.wid, f"{r:.2f}x {c.label} ({bench.med_ms(c):.1f} ms)", r <= 1.0, "<= 1.0x"))
        if wl.wid == "KM":
            goals.append(("KM", f"peak {rss:.1f} MB", rss <= MEMORY_LIMIT_MB, f"<= {MEMORY_LIMIT_MB} MB"))
    lines.append("")
    lines.append("goals:")
    for wid, text, ok, want in goals:
        lines.append(f"  {wid:<4} {'met   ' if ok else 'MISSED'} {text}   (goal {want})")
    if not args.no_scaling:
        lines.append(scaling(zelk, work, env, max(3, args.runs // 2), args.timeout, only))
    table = "\n".join(lines)
    print()
    print(f"zelk over trees: {len(os.sched_getaffinity(0))} CPUs; LC_ALL=C; output | cat > /dev/null; "
          "median of interleaved rounds")
    print(table)
    for p in problems:
        print("  " + p)
    with open(os.path.join(work, "trees_results.txt"), "w") as f:
        f.write(table + "\n" + "".join("  " + p + "\n" for p in problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
