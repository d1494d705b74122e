#!/usr/bin/env python3
"""Times zelk on one large source file against ripgrep, an earlier zelk and the
floors of reading and mapping, on one CPU and on all of them.

The file is bench/work/k400.c (the kernel's .c files in sorted path order,
joined, the first 400,000,000 bytes), or the one --file names. Rows:

  O1-O6  on one CPU (`taskset -c CPU` for every command): the rare literal,
         /g, 'struct', '/w size', ten alternatives (rg: --no-mmap and --mmap),
         the rare literal under /b (zelk against the earlier zelk only); the
         rare literal also against the floors: read() into 256 KiB blocks and
         memchr, and the whole file mapped and memchr;
  P1-P2  the same CPU, the rare literal (and under /b: P1b, P2b) over two
         copies of the file made in --scratch, dropped from the page cache
         and read back: a page at a time without read-ahead, which the cache
         then holds in small pages, and in large reads, held mostly in large
         pages (zelk maps a large file only then); the table's head says how
         each file is held;
  S1-S3  the same CPU, standard input: the file itself (`< FILE`) for the
         rare literal and 'struct', and a pipe from cat for the rare literal
         (against the read floor reading the same pipe);
  B1-B3  the same CPU, a file just below the size from which zelk searches
         one file on all its threads (made here, in --scratch): the rare
         literal, /g and 'struct';
  A1-A6  the O-rows without taskset (or on --cpus), zelk against rg, and the
         rare literal against the floors on one thread per CPU, each reading
         (pread into a block of its own) or mapping its share of the file;
  U1     start-up: 300 runs of `zelk struct tiny.h` (one line) in a loop.

Every command writes into a pipe to `cat > /dev/null`. The commands of a row
run in interleaved rounds whose order rotates, after one warm-up round; the
table shows medians and the round count. Before timing, zelk's output is
compared with the earlier zelk's (byte for byte) and the run fails when they
differ.

  python3 bench/one_file.py --zelk-before PATH [--zelk PATH] [--cpu N]
                            [--cpus LIST] [--runs N] [--only O1,A1]
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RARE = "mthca_alloc_cq_buf"        # two lines of the kernel's .c files
MIXED = "MTHCA_Alloc_CQ_Buf"       # found only when case is ignored
TEN = ["malloc", "calloc", "realloc", "strcpy", "strncpy",
       "memcpy", "memmove", "sprintf", "snprintf", "strlen"]
RARE_BYTE = "1"                    # the floors count a byte no source file holds
# zelk searches one file of this many bytes or more on all its threads.
SPLIT_FROM = 24 * 1024 * 1024
STARTS = 300                       # runs of the start-up row


class Cmd:
    def __init__(self, label, argv, role, stdin=None, shell=False):
        self.label, self.argv, self.role, self.stdin, self.shell = label, argv, role, stdin, shell
        self.times = []


class Row:
    def __init__(self, wid, title, cmds, goals):
        self.wid, self.title, self.cmds, self.goals = wid, title, cmds, goals
        self.runs = 0


def run(cmd, cwd, env, capture=False):
    """Runs cmd with its output piped into cat (or captured); returns
    (seconds, output bytes or None)."""
    stdin = open(cmd.stdin, "rb") if cmd.stdin else subprocess.DEVNULL
    try:
        if capture:
            p = subprocess.run(cmd.argv, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, shell=cmd.shell)
            return 0.0, p.stdout
        with open(os.devnull, "wb") as devnull:
            cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=devnull)
            t0 = time.perf_counter()
            p = subprocess.Popen(cmd.argv, cwd=cwd, env=env, stdin=stdin, stdout=cat.stdin,
                                 stderr=subprocess.DEVNULL, shell=cmd.shell)
            cat.stdin.close()
            p.wait()
            cat.wait()
            return time.perf_counter() - t0, None
    finally:
        if cmd.stdin:
            stdin.close()


def med_ms(c):
    return statistics.median(c.times) * 1000


def rows(zelk, before, floor, file, small, small_pages, large_pages, cpu, cpus, threads):
    one = ["taskset", "-c", str(cpu)]
    every = ["taskset", "-c", cpus] if cpus else []
    ten_e = [a for t in TEN for a in ("-e", t)]
    searches = [
        ("rare literal '%s'" % RARE, [RARE], ["-nF", RARE]),
        ("/g '%s' (rg -i)" % MIXED, [MIXED, "/g"], ["-nFi", MIXED]),
        ("common literal 'struct'", ["struct"], ["-nF", "struct"]),
        ("whole word 'size' (/w, rg -w)", ["size", "/w"], ["-nFw", "size"]),
        ("ten alternatives (a|..|j, ten -e)", ["|".join(TEN)], ["-nF"] + ten_e),
    ]
    peers_goal = ("best_rg", 1.0)
    out = []

    def zelk_pair(pre, zargs, target, stdin=None):
        return [Cmd("zelk", pre + [zelk] + zargs[:1] + target + zargs[1:], "zelk", stdin),
                Cmd("zelk before", pre + [before] + zargs[:1] + target + zargs[1:], "before", stdin)]

    def rg_pair(pre, rargs, target, stdin=None):
        return [Cmd("rg --no-mmap", pre + ["rg", "--no-mmap"] + rargs + target, "rg", stdin),
                Cmd("rg --mmap", pre + ["rg", "--mmap"] + rargs + target, "rg", stdin)]

    for i, (title, zargs, rargs) in enumerate(searches):
        cmds = zelk_pair(one, zargs, [file]) + rg_pair(one, rargs, [file])
        goals = [peers_goal, ("before", 1.05)]
        if i == 0:
            cmds += [Cmd("floor read", one + [floor, file, RARE_BYTE], "floor"),
                     Cmd("floor mmap", one + [floor, file, RARE_BYTE, "mmap"], "floor")]
            goals = [("rg --no-mmap", 0.9), ("floor read", 1.3), ("before", 1.05)]
        out.append(Row("O%d" % (i + 1), title + ", one CPU", cmds, goals))
    out.append(Row("O6", "rare literal under /b, one CPU", zelk_pair(one, [RARE, "/b"], [file]),
                   [("before", 1.05)]))
    # The same bytes held in small pages and in large ones, whichever way
    # the page cache holds the corpus itself.
    for wid, path, how in (("P1", small_pages, "small pages"),
                           ("P2", large_pages, "large pages")):
        out.append(Row(wid, "rare literal, %s, one CPU" % how,
                       zelk_pair(one, [RARE], [path]) + rg_pair(one, ["-nF", RARE], [path]) +
                       [Cmd("floor read", one + [floor, path, RARE_BYTE], "floor"),
                        Cmd("floor mmap", one + [floor, path, RARE_BYTE, "mmap"], "floor")],
                       [("rg --no-mmap", 0.9), ("floor read", 1.3), ("before", 1.05)]))
        out.append(Row(wid + "b", "rare literal under /b, %s, one CPU" % how,
                       zelk_pair(one, [RARE, "/b"], [path]), [("before", 1.05)]))

    out.append(Row("S1", "rare literal, standard input < file, one CPU",
                   zelk_pair(one, [RARE], [], file) + rg_pair(one, ["-nF", RARE], [], file),
                   [("rg --no-mmap", 0.9), ("before", 1.05)]))
    out.append(Row("S2", "'struct', standard input < file, one CPU",
                   zelk_pair(one, ["struct"], [], file) + rg_pair(one, ["-nF", "struct"], [], file),
                   [peers_goal, ("before", 1.05)]))
    # A pipe: cat and the search on the same CPU, as for every command here.
    pipe = "%s cat %s | %s" % (" ".join(one), file, " ".join(one))
    out.append(Row("S3", "rare literal, standard input a pipe from cat, one CPU", [
        Cmd("zelk", "%s %s %s" % (pipe, zelk, RARE), "zelk", shell=True),
        Cmd("zelk before", "%s %s %s" % (pipe, before, RARE), "before", shell=True),
        Cmd("rg", "%s rg -nF %s" % (pipe, RARE), "rg", shell=True),
        Cmd("floor read", "%s %s /dev/stdin %s" % (pipe, floor, RARE_BYTE), "floor", shell=True),
    ], [("rg", 0.9), ("floor read", 1.3), ("before", 1.05)]))

    for i, (title, zargs, rargs) in enumerate(searches[:3]):
        out.append(Row("B%d" % (i + 1), title + ", %d MB file, one CPU" % (os.path.getsize(small) // 10**6),
                       zelk_pair(one, zargs, [small]) + rg_pair(one, rargs, [small]),
                       [("rg --no-mmap", 0.9) if i == 0 else peers_goal, ("before", 1.05)]))

    for i, (title, zargs, rargs) in enumerate(searches):
        cmds = zelk_pair(every, zargs, [file]) + [
            Cmd("rg", every + ["rg"] + rargs + [file], "rg"),
            Cmd("rg --no-mmap", every + ["rg", "--no-mmap"] + rargs + [file], "rg")]
        goals = [("before", 1.05)]
        if i == 0:
            n = str(threads)
            cmds += [Cmd("floor read x%s" % n, every + [floor, file, RARE_BYTE, "read", n], "floor"),
                     Cmd("floor mmap x%s" % n, every + [floor, file, RARE_BYTE, "mmap", n], "floor")]
            goals.append(("best_floor", 1.5))
        out.append(Row("A%d" % (i + 1), title + ", all CPUs", cmds, goals))
    out.append(Row("A6", "rare literal under /b, all CPUs", zelk_pair(every, [RARE, "/b"], [file]),
                   [("before", 1.05)]))
    # Start-up: runs over a one-line file one after another, as a script
    # or an editor's search runs them.
    tiny = os.path.join(os.path.dirname(small), "tiny.h")
    with open(tiny, "w") as f:
        f.write("struct tiny;\n")
    loop = 'i=0; while [ $i -lt %d ]; do "$0" struct %s; i=$((i+1)); done' % (STARTS, tiny)
    out.append(Row("U1", "start-up: %d runs on a one-line file" % STARTS, [
        Cmd("zelk", ["sh", "-c", loop, zelk], "zelk"),
        Cmd("zelk before", ["sh", "-c", loop, before], "before")], [("before", 1.05)]))
    return out


def large_page_share(path):
    """How many of 32 places of the file (at multiples of 2 MiB) the page
    cache holds in large pages: a page 260 KiB on from one just read maps
    without a fault of its own (zelk's own test before it maps a file)."""
    import mmap
    size = os.path.getsize(path)
    spacing = size // 32 & ~((2 << 20) - 1)
    if spacing == 0:
        return 0
    with open(path, "rb") as f:
        m = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)
        cheap = 0
        for k in range(32):
            at = k * spacing
            m[at]
            t0 = time.perf_counter_ns()
            m[at + 260 * 1024]
            cheap += time.perf_counter_ns() - t0 < 1500
        m.close()
    return cheap


def copies(file, scratch):
    """Two copies of the file in `scratch`, each written, dropped from the
    page cache and read back: one a page at a time without read-ahead (the
    cache then holds it in small pages), one in large reads (held mostly in
    large pages when the system has them free)."""
    small = os.path.join(scratch, "small_pages.c")
    large = os.path.join(scratch, "large_pages.c")
    for path in (small, large):
        if not os.path.exists(path) or os.path.getsize(path) != os.path.getsize(file):
            with open(file, "rb") as src, open(path, "wb") as dst:
                while True:
                    block = src.read(8 << 20)
                    if not block:
                        break
                    dst.write(block)
                dst.flush()
                os.fsync(dst.fileno())
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        if path == small:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_RANDOM)
            for at in range(0, os.path.getsize(path), 4096):
                os.pread(fd, 1, at)
        else:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_SEQUENTIAL)
            while os.read(fd, 1 << 20):
                pass
        os.close(fd)
    return small, large


def check(row, cwd, env):
    """zelk's output against the earlier zelk's; a problem or None."""
    z = next(c for c in row.cmds if c.role == "zelk")
    b = next(c for c in row.cmds if c.role == "before")
    _, zo = run(z, cwd, env, capture=True)
    _, bo = run(b, cwd, env, capture=True)
    if zo != bo:
        return "%s: zelk's output (%d bytes, %s) differs from the earlier zelk's (%d bytes, %s)" % (
            row.wid, len(zo), hashlib.sha1(zo).hexdigest()[:10], len(bo), hashlib.sha1(bo).hexdigest()[:10])
    return None


def time_row(row, cwd, env, runs):
    for c in row.cmds:   # warm-up
        run(c, cwd, env)
    row.runs = runs
    for r in range(runs):
        k = r % len(row.cmds)
        for c in row.cmds[k:] + row.cmds[:k]:
            c.times.append(run(c, cwd, env)[0])


def goal_lines(row):
    z = med_ms(next(c for c in row.cmds if c.role == "zelk"))
    lines = []
    for name, want in row.goals:
        if name == "best_rg":
            ref = min((c for c in row.cmds if c.role == "rg"), key=med_ms)
        elif name == "best_floor":
            ref = min((c for c in row.cmds if c.role == "floor"), key=med_ms)
        elif name == "before":
            ref = next(c for c in row.cmds if c.role == "before")
        else:
            ref = next(c for c in row.cmds if c.label == name)
        r = z / med_ms(ref)
        lines.append("  %-3s %s %.2fx %s (%.1f ms)   (goal <= %.2fx)" % (
            row.wid, "met   " if r <= want else "MISSED", r, ref.label, med_ms(ref), want))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelk", default=os.path.join(os.path.dirname(HERE), "build-bench", "zelk"))
    ap.add_argument("--zelk-before", required=True, help="the earlier zelk")
    ap.add_argument("--work", default=os.path.join(HERE, "work"))
    ap.add_argument("--file", default="k400.c", help="the large file, relative to --work")
    ap.add_argument("--scratch", default=os.path.join(os.path.dirname(HERE), "build-bench", "one_file"),
                    help="where the floor and the file below the chunking size are made")
    ap.add_argument("--cpu", type=int, default=3, help="the CPU of the one-CPU rows")
    ap.add_argument("--cpus", default="", help="taskset's list for the all-CPU rows (default: every CPU)")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--only", default="")
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    floor = os.path.join(scratch, "floor")
    subprocess.check_call(["gcc", "-O2", "-Wall", "-Wextra", "-pthread", "-o", floor,
                           os.path.join(HERE, "floor.c")])
    file = os.path.join(work, args.file)
    if not os.path.exists(file):
        print("one_file: no %s (bench/work/k400.c is made with the corpora)" % file, file=sys.stderr)
        return 2
    # Just below the chunking size, cut at a line's end.
    small = os.path.join(scratch, "below_split.c")
    with open(file, "rb") as f:
        head = f.read(SPLIT_FROM - 64 * 1024)
    head = head[:head.rfind(b"\n") + 1]
    if not os.path.exists(small) or os.path.getsize(small) != len(head):
        with open(small, "wb") as f:
            f.write(head)
    if args.cpus:
        threads = int(subprocess.check_output(["taskset", "-c", args.cpus, "nproc"]))
    else:
        threads = len(os.sched_getaffinity(0))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "RIPGREP")) and k != "LANG"}
    env["LC_ALL"] = "C"

    small_pages, large_pages = copies(file, scratch)
    all_rows = rows(os.path.abspath(args.zelk), os.path.abspath(args.zelk_before), floor, file, small,
                    small_pages, large_pages, args.cpu, args.cpus, threads)
    shares = {path: large_page_share(path) for path in (file, small_pages, large_pages)}
    if args.only:
        keep = {s.strip().upper() for s in args.only.split(",")}
        all_rows = [r for r in all_rows if r.wid.upper() in keep]
    problems = []
    started = time.perf_counter()
    for row in all_rows:
        print("%s: checking ..." % row.wid, end="", flush=True)
        p = check(row, work, env)
        if p:
            problems.append(p)
        print(" timing ...", end="", flush=True)
        time_row(row, work, env, args.runs)
        print(" %d rounds" % row.runs, flush=True)

    print("\none large file (%s, %.0f MB; below the chunking size %.1f MB); one CPU: %d; all CPUs: %s "
          "(%d); medians of %d interleaved rounds; %.0f s" % (
              os.path.basename(file), os.path.getsize(file) / 1e6, os.path.getsize(small) / 1e6,
              args.cpu, args.cpus or "every CPU", threads, args.runs, time.perf_counter() - started))
    print("held in large pages at the start, of 32 places: " +
          ", ".join("%s %d" % (os.path.basename(p), n) for p, n in shares.items()))
    print("%-58s %-18s %9s %8s" % ("row", "command", "ms", "z/this"))
    goals = []
    for row in all_rows:
        z = med_ms(next(c for c in row.cmds if c.role == "zelk"))
        for k, c in enumerate(row.cmds):
            print("%-58.58s %-18.18s %9.1f %7.2fx" % (
                (row.wid + " " + row.title) if k == 0 else "", c.label, med_ms(c), z / med_ms(c)))
        goals += goal_lines(row)
    print("\ngoals:")
    print("\n".join(goals))
    if problems:
        print("\nzelk's output differs:")
        print("\n".join("  " + p for p in problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
