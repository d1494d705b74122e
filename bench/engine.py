#!/usr/bin/env python3
"""The search-ahead engine's rows over the kernel tree (bench/work/kernel/,
its .c and .h files), zelk against rg -uu, in interleaved rounds, medians:

  KS, KN  'struct' and ';' with standard output /dev/null itself, all CPUs:
          time and context switches (voluntary plus involuntary, from the
          child's own rusage); goal 0.8x rg and no more switches than rg.
  KL      the rare literal while busy loops run pinned on half of the CPUs
          both tools run on; goal 0.85x rg.
  KM8     peak memory with '**/*.c' '**/*.h' over 1, 2, 4 and 8 hard-linked
          copies of the tree (made with cp -al under --copies, once);
          goal 16 MB on 8 copies.
  KC      the rare literal on a cold page cache (dropped before every run,
          where /proc/sys/vm/drop_caches is writable; the row says so and is
          left out where it is not), against rg and against a floor this
          bench builds (bench/readers.c): 64 threads that open, read and
          close the same files; goals 0.7x rg and 1.1x the floor. Dropping
          the cache slows every other program on the machine for a moment.

  python3 bench/engine.py [--zelk PATH] [--runs N] [--cpus LIST]
                          [--rows KS,KN,KL,KM8,KC] [--copies DIR] [--cold-runs N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

import bench
import trees

RARE = trees.RARE["kernel"]


def run(argv, cwd, env, out=subprocess.DEVNULL):
    """Runs argv; (seconds, maxrss KiB, context switches) of the child (its
    peak is at least this process's own size: see KM8)."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                         stderr=subprocess.DEVNULL)
    _, _, ru = os.wait4(p.pid, 0)
    secs = time.perf_counter() - t0
    p.returncode = 0
    return secs, ru.ru_maxrss, ru.ru_nvcsw + ru.ru_nivcsw


def rounds(cmds, cwd, env, runs, before=None):
    """Interleaved rounds over {label: argv}, after a warm-up round (none
    when `before` is given: it is called before every run instead).
    {label: (median ms, median switches, max rss KiB)}."""
    got = {k: [] for k in cmds}
    keys = list(cmds)
    if before is None:
        for k in keys:
            run(cmds[k], cwd, env)
    for r in range(runs):
        for k in keys[r % len(keys):] + keys[:r % len(keys)]:
            if before:
                before()
            got[k].append(run(cmds[k], cwd, env))
    return {k: (statistics.median(t for t, _, _ in v) * 1000,
                statistics.median(c for _, _, c in v), max(m for _, m, _ in v))
            for k, v in got.items()}


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def can_drop_caches():
    try:
        with open("/proc/sys/vm/drop_caches", "w"):
            return True
    except OSError:
        return False


def busy_loops(cpus):
    return [subprocess.Popen(["taskset", "-c", str(c), "sh", "-c", "while :; do :; done"])
            for c in cpus]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelk", default=os.path.join(os.path.dirname(bench.HERE), "build-bench", "zelk"))
    ap.add_argument("--work", default=os.path.join(bench.HERE, "work"))
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--cold-runs", type=int, default=5)
    ap.add_argument("--cpus", default="", help="CPUs both tools run on (taskset's form)")
    ap.add_argument("--rows", default="KS,KN,KL,KM8,KC")
    ap.add_argument("--copies", default="", help="where the kernel copies for KM8 are made")
    args = ap.parse_args()
    zelk = os.path.abspath(args.zelk)
    work = os.path.abspath(args.work)
    bench.RUSAGE = os.path.join(work, "rusage")
    rows = {r.strip() for r in args.rows.split(",")}
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "RIPGREP", "GREP", "UGREP", "ZELK")) and k != "LANG"}
    env["LC_ALL"] = "C"
    kroot = trees.kernel_root(work)
    if kroot is None:
        print("engine: no kernel tree under bench/work (bench/run.sh unpacks it)", file=sys.stderr)
        return 1
    cpus = trees.cpu_list(args.cpus) if args.cpus else sorted(os.sched_getaffinity(0))
    pin = trees.taskset(cpus)
    specs = trees.tree_specs("kernel", kroot)
    rg = ["rg", "-uu", "-n", "-g", "*.c", "-g", "*.h", "-F"]
    lines, goals = [], []

    def row(wid, title, med, zkey="zelk", pkey="rg", goal=None, switches=False):
        z, p = med[zkey], med[pkey]
        ratio = z[0] / p[0]
        lines.append(f"{wid:<5} {title:<48} zelk {z[0]:8.1f} ms  {pkey} {p[0]:8.1f} ms  "
                     f"{ratio:5.2f}x  switches zelk {z[1]:7.0f} {pkey} {p[1]:7.0f}")
        if goal is not None:
            goals.append((wid, f"{ratio:.2f}x {pkey}", ratio <= goal, f"<= {goal}x"))
        if switches:
            goals.append((wid + " csw", f"{z[1]:.0f} against {p[1]:.0f}", z[1] <= p[1], "<= rg's"))

    for wid, pattern in (("KS", "struct"), ("KN", ";")):
        if wid not in rows:
            continue
        med = rounds({"zelk": pin + [zelk, pattern] + specs, "rg": pin + rg + [pattern, kroot]},
                     work, env, args.runs)
        row(wid, f"'{pattern}' to /dev/null, {len(cpus)} CPUs", med, goal=0.8, switches=True)

    if "KL" in rows:
        loops = busy_loops(cpus[: len(cpus) // 2])
        try:
            med = rounds({"zelk": pin + [zelk, RARE] + specs, "rg": pin + rg + [RARE, kroot]},
                         work, env, args.runs)
        finally:
            for p in loops:
                p.kill()
                p.wait()
        row("KL", f"rare literal, busy loops on {len(cpus) // 2} of {len(cpus)} CPUs", med, goal=0.85)

    if "KM8" in rows:
        copies = os.path.abspath(args.copies or os.path.join(bench.HERE, "work-copies"))
        out = []
        for n in (1, 2, 4, 8):
            d = os.path.join(copies, "n%d" % n)
            for i in range(1, n + 1):
                k = os.path.join(d, "k%d" % i)
                if not os.path.isdir(k):
                    os.makedirs(d, exist_ok=True)
                    subprocess.run(["cp", "-al", os.path.join(work, kroot), k], check=True)
            # Through the rusage starter: a child forked from here would
            # carry this process's own size into its peak.
            peak = {}
            for label, argv in (("zelk", pin + [zelk, RARE, d + "/**/*.c", d + "/**/*.h"]),
                                ("rg", pin + rg + [RARE, d])):
                peak[label] = max(bench.run_timed(argv, work, env, 300)[1] for _ in range(3))
            out.append((n, peak["zelk"] / 1024, peak["rg"] / 1024))
        lines.append("KM8   peak MB, '**/*.c' '**/*.h' on n copies: " +
                     "  ".join(f"{n}: zelk {z:.1f} rg {r:.1f}" for n, z, r in out))
        z8 = out[-1][1]
        goals.append(("KM8", f"{z8:.1f} MB on 8 copies", z8 <= 16, "<= 16 MB"))

    if "KC" in rows:
        if not can_drop_caches():
            lines.append("KC    cold cache: /proc/sys/vm/drop_caches is not writable here; row left out")
        else:
            listing = os.path.join(work, "kernel_ch_files.txt")
            found = subprocess.run(["find", kroot, "-type", "f", "(", "-name", "*.c", "-o", "-name",
                                    "*.h", ")"], cwd=work, stdout=subprocess.PIPE, text=True,
                                   check=True).stdout
            with open(listing, "w") as f:
                f.write(found)
            readers = os.path.join(work, "readers")
            subprocess.run(["gcc", "-O2", "-pthread", "-o", readers,
                            os.path.join(bench.HERE, "readers.c")], check=True)
            med = rounds({"zelk": pin + [zelk, RARE] + specs, "rg": pin + rg + [RARE, kroot],
                          "floor": pin + [readers, "64", listing]},
                         work, env, args.cold_runs, before=drop_caches)
            row("KC", f"rare literal, cold cache, {len(cpus)} CPUs", med, goal=0.7)
            row("KC", "  against 64 readers' open/read/close", med, pkey="floor", goal=1.1)

    print(f"zelk's engine rows: CPUs {','.join(map(str, cpus))}; {args.runs} interleaved rounds "
          f"({args.cold_runs} cold); medians")
    print("\n".join(lines))
    print("goals:")
    for wid, text, ok, want in goals:
        print(f"  {wid:<8} {'met   ' if ok else 'MISSED'} {text}   (goal {want})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
