#!/usr/bin/env python3
"""Times zelk against grep, ripgrep, ugrep and the silver searcher on the corpora
that corpus.py built, and prints one table.

Every run goes through a pipe into `cat > /dev/null` (GNU grep stops at its first
match when its output is /dev/null itself). The runs of one workload are
interleaved: each round runs every command once, in an order that rotates from
round to round, after one warm-up round that fills the page cache. The table
shows the median of the rounds. Before timing, each command is run once and its
lines (or matches) are counted; a peer that disagrees with GNU grep is marked and
left out of the goals, a zelk that disagrees is a failure of the run.

zelk's peak memory is the largest maximum resident set size of its timed runs,
taken from wait4() on zelk's own process (not the shell, not cat).
"""

import argparse
import json
import os
import re
import shlex
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUSAGE = os.path.join(HERE, "work", "rusage")

RARE = "pthread_barrierattr_setpshared"       # one line of pthread.h
MIXED_CASE = "Sched_GetAffinity"              # only found when case is ignored
WORD = "count"                                # mostly inside longer words
TEN = ["malloc", "calloc", "realloc", "strcpy", "strncpy",
       "memcpy", "memmove", "sprintf", "snprintf", "strlen"]
BINARY_LITERAL = "main"                       # no proper prefix is also a suffix
KERNEL_WORD = "EXPORT_SYMBOL_GPL"             # some 18,000 lines of the kernel


class Cmd:
    """One command of a workload.

    role: 'zelk' (the one measured), 'peer' (single-threaded peer, counts for the
    goal), 'peer-mt' (multi-threaded peer, shown only), 'floor', 'base' (zelk's
    own plain scan for W8), 'ref' (counted for the check only, not timed). count: how its result is counted in the check run:
    'lines' (newlines of the timed output), 'zelk-text' (lines of the same run
    with "/nf /nl"), 'zelk-binary' (the "/m" summary over the file and an empty
    second file), 'none'."""

    def __init__(self, label, argv, role, count="lines"):
        self.label, self.argv, self.role, self.count = label, argv, role, count
        self.times, self.rss_kb, self.found, self.note = [], [], None, ""


class Workload:
    def __init__(self, wid, title, cmds, file=None, reference=None):
        self.wid, self.title, self.cmds, self.file = wid, title, cmds, file
        self.reference = reference      # a count computed here, beside grep's
        self.runs = 0


def one_file_workloads(zelk, work, before=None, cpu=0):
    """The one-file set: zelk searches one large file in chunks on all its
    threads, rg on one thread whether it maps the file or reads it (both are
    timed, the faster one is the goal's). With `before` (an earlier zelk),
    the same rows under `taskset -c CPU` (`cpu`, 0 by default), zelk against
    that build."""
    big, dll, c_file = "big.h", "big.dll", "big.c"
    c_path = os.path.join(work, c_file)
    if not os.path.exists(c_path):
        os.link(os.path.join(work, big), c_path)  # the same bytes, of kind C for /x
    ten_e = [a for t in TEN for a in ("-e", t)]
    rows = [
        ("C1", f"rare literal '{RARE}', all threads", [RARE, big], ["-nF", RARE, big], "zelk-text"),
        ("C2", "common literal 'struct', all threads", ["struct", big], ["-nF", "struct", big], "zelk-text"),
        ("C3", f"whole word '{WORD}' (/w, -w), all threads", [WORD, big, "/w"], ["-nFw", WORD, big],
         "zelk-text"),
        ("C4", "ten alternatives, all threads", ["|".join(TEN), big], ["-nF"] + ten_e + [big], "zelk-text"),
        ("C5", f"every '{BINARY_LITERAL}' in the binary (/b scan), all threads", [BINARY_LITERAL, dll],
         ["-obaF", BINARY_LITERAL, dll], "zelk-binary"),
        # rg has no comment skipping: it finds more lines, and zelk's count
        # is not compared with it.
        ("C6", "'struct' skipping C comments (/x) in big.c, all threads", ["struct", c_file, "/x"],
         ["-nF", "struct", c_file], "none"),
    ]
    w = []
    for wid, title, zargs, rargs, count in rows:
        w.append(Workload(wid, title, [
            Cmd("zelk", [zelk] + zargs, "zelk", count),
            Cmd("rg", ["rg"] + rargs, "peer"),
            Cmd("rg --no-mmap", ["rg", "--no-mmap"] + rargs, "peer"),
        ], zargs[1]))
    if before:
        one = ["taskset", "-c", str(cpu)]
        for wid, title, zargs, _, count in rows:
            w.append(Workload("T" + wid[1:], title.replace("all threads", f"taskset -c {cpu}, zelk before"), [
                Cmd(f"zelk taskset -c {cpu}", one + [zelk] + zargs, "zelk", count),
                Cmd("zelk before", one + [before] + zargs, "base", count),
            ], zargs[1]))
    return w


def workloads(zelk, manifest, work):
    big, dll = "big.h", "big.dll"
    floor = os.path.join(work, "floor")
    tree_files = open(os.path.join(work, "tree_files.txt")).read().split()
    rt, rb = str(manifest["rare_byte_text"]), str(manifest["rare_byte_binary"])
    ten_e = [a for t in TEN for a in ("-e", t)]

    def text_peers(grep_flags, rare_flags, extra_ag=True, pattern=None, eargs=None):
        pat = [pattern] if eargs is None else eargs
        cmds = [
            Cmd("grep -F" + grep_flags, ["grep", "-nF" + rare_flags] + pat + [big], "peer"),
            Cmd("rg -F" + grep_flags, ["rg", "-nF" + rare_flags] + pat + [big], "peer"),
            # ripgrep maps a large file by default; reading it is its other way.
            Cmd("rg --no-mmap -F" + grep_flags, ["rg", "--no-mmap", "-nF" + rare_flags] + pat + [big],
                "peer"),
            Cmd("ugrep -F" + grep_flags, ["ugrep", "-nF" + rare_flags] + pat + [big], "peer"),
        ]
        if extra_ag:
            # ag ignores case for an all-lower-case pattern unless told -s
            ag_flags = ["-Q"] + (["-" + rare_flags] if rare_flags else []) + ([] if rare_flags == "i" else ["-s"])
            cmds.append(Cmd("ag -Q" + ("" if rare_flags == "i" else "s") + grep_flags, ["ag"] + ag_flags + pat + [big], "peer"))
        cmds.append(Cmd("floor", [floor, big, rt], "floor", "none"))
        return cmds

    w = []
    w.append(Workload("W1", f"rare literal '{RARE}'", [
        Cmd("zelk", [zelk, RARE, big], "zelk", "zelk-text")] + text_peers("", "", pattern=RARE), big))
    w.append(Workload("W2", "common literal 'struct'", [
        Cmd("zelk", [zelk, "struct", big], "zelk", "zelk-text")] + text_peers("", "", pattern="struct"), big))
    w.append(Workload("W3", f"ignore case '{MIXED_CASE}' (/g, -i)", [
        Cmd("zelk /g", [zelk, MIXED_CASE, big, "/g"], "zelk", "zelk-text")]
        + text_peers(" -i", "i", pattern=MIXED_CASE), big))
    w.append(Workload("W4", f"whole word '{WORD}' (/w, -w)", [
        Cmd("zelk /w", [zelk, WORD, big, "/w"], "zelk", "zelk-text")]
        + text_peers(" -w", "w", pattern=WORD), big))
    w.append(Workload("W5", "ten alternatives (a|b|.., ten -e)", [
        Cmd("zelk a|..|j", [zelk, "|".join(TEN), big], "zelk", "zelk-text")]
        + text_peers(" -e x10", "", extra_ag=False, eargs=ten_e), big))
    w.append(Workload("W6", "rare literal over the tree", [
        Cmd("zelk FILES", [zelk, RARE] + tree_files, "zelk", "zelk-text"),
        Cmd("grep -rF", ["grep", "-rnF", RARE, "tree"], "peer"),
        Cmd("ugrep -rF -J1", ["ugrep", "-rnF", "-J1", RARE, "tree"], "peer"),
        Cmd("rg -F -j1", ["rg", "-uu", "-j1", "-nF", RARE, "tree"], "peer"),
        Cmd("rg -F (all threads)", ["rg", "-uu", "-nF", RARE, "tree"], "peer-mt"),
    ]))
    w.append(Workload("W7", f"every '{BINARY_LITERAL}' in the binary (/b scan)", [
        Cmd("zelk (.dll)", [zelk, BINARY_LITERAL, dll], "zelk", "zelk-binary"),
        Cmd("grep -obaF", ["grep", "-obaF", BINARY_LITERAL, dll], "peer"),
        Cmd("rg -obaF", ["rg", "-obaF", BINARY_LITERAL, dll], "peer"),
        Cmd("ugrep -obaF", ["ugrep", "-obaF", BINARY_LITERAL, dll], "peer"),
        Cmd("floor", [floor, dll, rb], "floor", "none"),
    ], dll, reference=("python bytes.count", count_literal(os.path.join(work, dll), BINARY_LITERAL))))
    w.append(Workload("W8", "comment skipping (/xc vs plain zelk)", [
        Cmd("zelk /xc", [zelk, RARE, big, "/xc"], "zelk", "zelk-text"),
        Cmd("zelk plain", [zelk, RARE, big], "base", "zelk-text"),
        Cmd("grep -F", ["grep", "-nF", RARE, big], "ref"),
        Cmd("floor", [floor, big, rt], "floor", "none"),
    ], big))
    kernel = json.load(open(os.path.join(work, "kernel.json"))).get("tree") \
        if os.path.exists(os.path.join(work, "kernel.json")) else None
    if kernel:
        # A real large tree walked with "**". rg gets -u: it would otherwise
        # skip the whole tree (bench/work/ is in the repository's .gitignore)
        # and the kernel's own ignored files; like zelk it still skips hidden
        # names. The walk rows run the same walks with patterns that match no
        # file: the cost of the walk alone, with one pattern and with two.
        k = kernel + "/"
        w.append(Workload("W9", f"kernel tree '{KERNEL_WORD}' in **/*.c **/*.h", [
            Cmd("zelk **/*.c **/*.h", [zelk, KERNEL_WORD, k + "**/*.c", k + "**/*.h"], "zelk", "zelk-text"),
            Cmd("grep -rF --include", ["grep", "-rnF", "--include=*.[ch]", KERNEL_WORD, kernel], "peer"),
            Cmd("rg -u -F -j1 -g", ["rg", "-u", "-j1", "-F", "-n", "-g", "*.[ch]", KERNEL_WORD, kernel], "peer"),
            Cmd("rg -u -F -g (all threads)", ["rg", "-u", "-F", "-n", "-g", "*.[ch]", KERNEL_WORD, kernel], "peer-mt"),
            Cmd("zelk walk, 2 patterns", [zelk, KERNEL_WORD, k + "**/*.c-", k + "**/*.h-"], "walk", "none"),
            Cmd("zelk walk, 1 pattern", [zelk, KERNEL_WORD, k + "**/*.c-"], "walk1", "none"),
        ]))
    long_line = make_long_line(work)
    for wid, switches in (("L1", ["/v1"]), ("L2", ["/i0x"]), ("L3", ["/e1;"])):
        w.append(Workload(wid, f"1 MB line, 100,000 candidates, {switches[0]} vs plain", [
            Cmd("zelk " + switches[0], [zelk, LONG_PATTERN, long_line] + switches, "zelk", "zelk-text"),
            Cmd("zelk plain", [zelk, LONG_PATTERN, long_line], "base", "zelk-text"),
        ], long_line, reference=("no candidate qualifies", 0)))
    # The status line names each file on the terminal while stdout goes to a
    # file: on a terminal of its own, against the same run piped (which
    # draws nothing), both under the same pseudo-terminal helper.
    ptyrun = os.path.join(work, "ptyrun")
    w.append(Workload("W10", "status line over the tree (tty vs piped)", [
        Cmd("zelk >/dev/null on a tty", [ptyrun, "-n", zelk, RARE] + tree_files, "zelk", "none"),
        Cmd("zelk piped", [ptyrun, zelk, RARE] + tree_files, "base", "none"),
    ]))
    # Start-up: 1,000 runs over a one-line file, one after another, as a
    # script or an editor's search runs them.
    with open(os.path.join(work, "tiny.h"), "w") as f:
        f.write("struct tiny;\n")
    loop = 'i=0; while [ $i -lt 1000 ]; do "$0" %s tiny.h; i=$((i+1)); done'
    w.append(Workload("W11", "start-up: 1,000 runs on a one-line file", [
        Cmd("zelk x1000", ["sh", "-c", loop % "struct", zelk], "zelk", "none"),
        Cmd("grep -F x1000", ["sh", "-c", loop % "-nF struct", "grep"], "peer", "none"),
    ]))
    return w


LONG_PATTERN = "("


def make_long_line(work):
    """One line of 1 MB: '(' and nine blanks, 100,000 times, then ';'. Under
    /v1 (no word character anywhere), /i0x (no 'x') and /e1; (the ';' at the
    end) every candidate is tried and none qualifies; without a switch the
    first one does."""
    name = "long_line.c"
    path = os.path.join(work, name)
    data = b"(" + b" " * 9
    data = data * 100000 + b";\n"
    if not os.path.exists(path) or os.path.getsize(path) != len(data):
        with open(path, "wb") as f:
            f.write(data)
    return name


def count_literal(path, literal):
    lit = literal.encode()
    assert not any(lit[:k] == lit[-k:] for k in range(1, len(lit))), "literal overlaps itself"
    total, tail = 0, b""
    with open(path, "rb") as f:
        while True:
            block = f.read(64 << 20)
            if not block:
                return total
            data = tail + block
            total += data.count(lit)
            # keep the last len-1 bytes, which cannot hold a whole match on their own
            tail = data[len(data) - (len(lit) - 1):]


# ---------------------------------------------------------------- running

def run_timed(argv, cwd, env, timeout):
    """Runs argv, started through the rusage helper, with its output piped into
    cat > /dev/null. Returns (seconds, maxrss_kb, exit status); the status is
    -n for signal n and None for a run stopped at the timeout."""
    rfd, wfd = os.pipe()
    with open(os.devnull, "wb") as devnull:
        cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=devnull)
        t0 = time.perf_counter()
        p = subprocess.Popen([RUSAGE, str(wfd)] + argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                             stdout=cat.stdin, stderr=subprocess.DEVNULL, pass_fds=(wfd,))
        cat.stdin.close()
        # a blocking wait: Popen.wait(timeout) polls with sleeps of up to 50 ms
        stopped = []
        timer = threading.Timer(timeout, lambda: (stopped.append(1), p.terminate()))
        timer.start()
        rc = p.wait()                   # the helper passes a SIGTERM on to the command
        cat.wait()
        timer.cancel()
        t1 = time.perf_counter()
    os.close(wfd)
    with os.fdopen(rfd) as f:
        fields = f.read().split()
    rss, sig = (int(fields[0]), int(fields[1])) if len(fields) == 2 else (0, 0)
    if stopped:
        return t1 - t0, rss, None
    return t1 - t0, rss, -sig if sig else rc


def run_capture(argv, cwd, env, timeout):
    """Runs argv once; returns (newline count, last 4 KiB of output, status, stderr)."""
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    timer = threading.Timer(timeout, p.kill)
    timer.start()
    err = []
    reader = threading.Thread(target=lambda: err.append(p.stderr.read()))
    reader.start()
    lines, tail = 0, b""
    while True:
        chunk = p.stdout.read(1 << 20)
        if not chunk:
            break
        lines += chunk.count(b"\n")
        tail = (tail + chunk)[-4096:]
    p.wait()
    reader.join()
    timer.cancel()
    return lines, tail, p.returncode, (err[0] if err else b"").decode(errors="replace").strip()


def check_counts(wl, cwd, env, timeout, work):
    """Counts what every command finds; returns a list of problems with zelk."""
    problems = []
    for c in wl.cmds:
        if c.count == "none":
            continue
        argv = c.argv
        if c.count == "zelk-text":
            argv = argv + ["/nf", "/nl"]
        elif c.count == "zelk-binary":
            argv = argv + ["empty.dll", "/m"]
        lines, tail, rc, err = run_capture(argv, cwd, env, timeout)
        if rc is not None and rc < 0:
            c.note = f"killed by signal {-rc}"
        if c.count == "zelk-binary":
            m = re.search(rb"Zelk \d+ file\(s\), found (\d+) in", tail)
            c.found = int(m.group(1)) if m else 0
        else:
            c.found = lines
        if err and c.role in ("zelk", "base"):
            c.note = (c.note + " stderr: " + err.splitlines()[0][:60]).strip()
    # The reference: grep's count; on the one-file rows rg's, and on the
    # one-CPU rows the earlier zelk's.
    grep = (next((c for c in wl.cmds if c.label.startswith("grep")), None)
            or next((c for c in wl.cmds if c.label == "rg"), None)
            or next((c for c in wl.cmds if c.label == "zelk before"), None))
    ref = grep.found if grep else None
    if wl.reference:
        name, value = wl.reference
        if ref is not None and ref != value:
            problems.append(f"{wl.wid}: grep found {ref}, {name} counts {value}")
        ref = value
    for c in wl.cmds:
        if (c.found is None or ref is None or c.role == "zelk" and wl.wid == "W8"
                or c.role == "base" and wl.wid.startswith("L")):
            continue
        if c.found != ref:
            msg = f"{wl.wid}: {c.label} finds {c.found}, reference {ref}"
            if c.role in ("zelk", "base"):
                problems.append(msg)
                c.note = (c.note + " COUNT DIFFERS").strip()
            else:
                c.note = (c.note + f" finds {c.found}: not in goal").strip()
    return problems


def time_workload(wl, cwd, env, runs, budget, timeout):
    order = [c for c in wl.cmds if c.role != "ref"]
    t0 = time.perf_counter()
    for c in order:                          # warm-up round, discarded
        run_timed(c.argv, cwd, env, timeout)
    warm = time.perf_counter() - t0
    wl.runs = max(3, min(runs, int(budget / max(warm, 1e-3))))
    for r in range(wl.runs):
        k = r % len(order)
        for c in order[k:] + order[:k]:
            secs, rss, rc = run_timed(c.argv, cwd, env, timeout)
            if rc is None:
                c.note = c.note if "TIMEOUT" in c.note else (c.note + " TIMEOUT").strip()
                secs = timeout
            elif rc < 0 and f"signal {-rc}" not in c.note:
                c.note = (c.note + f" signal {-rc}").strip()
            c.times.append(secs)
            c.rss_kb.append(rss)


def selftest(zelk, work, env, timeout):
    """Checks on two tiny files that zelk's output is counted the way the check
    runs count it; returns a list of problems."""
    text = os.path.join(work, "selftest.h")
    with open(text, "wb") as f:
        f.write(b"struct a\nb\nstruct struct\n\n\tx_struct;\nnone\n")      # 3 lines
    binary = os.path.join(work, "selftest.dll")
    with open(binary, "wb") as f:
        f.write(b"mainmain\0" * 3 + b"mai")                                  # 6 matches
    problems = []
    lines, _, _, _ = run_capture([zelk, "struct", "selftest.h", "/nf", "/nl"], work, env, timeout)
    if lines != 3:
        problems.append(f"selftest: zelk struct selftest.h /nf /nl wrote {lines} lines, want 3")
    _, tail, _, _ = run_capture([zelk, "main", "selftest.dll", "empty.dll", "/m"], work, env, timeout)
    m = re.search(rb"Zelk 2 file\(s\), found (\d+) in 1 file\(s\)", tail)
    if not m or int(m.group(1)) != 6:
        problems.append(f"selftest: zelk main selftest.dll empty.dll /m ends {tail[-60:]!r}, want found 6")
    return problems


# ---------------------------------------------------------------- report

def med_ms(c):
    return statistics.median(c.times) * 1000 if c.times else float("nan")


def report(wls, sizes, small_rss_kb, one_cpu_rss_kb):
    out = []
    hdr = (f"{'workload':<48} {'found':>8} {'zelk ms':>9} {'GB/s':>6} {'zelk MB':>8} "
           f"{'floor ms':>9} {'z/floor':>8}   {'peer':<21} {'ms':>8} {'z/peer':>7}  note")
    out.append(hdr)
    out.append("-" * len(hdr))
    goals = []
    for wl in wls:
        z = next(c for c in wl.cmds if c.role == "zelk")
        fl = next((c for c in wl.cmds if c.role == "floor"), None)
        zm = med_ms(z)
        size = sizes.get(wl.file) if wl.file else sizes.get("tree")
        if wl.wid == "W9":
            size = None
        gbs = f"{size / (zm / 1000) / 1e9:6.2f}" if size and zm > 0 else ""
        rss = f"{max(z.rss_kb) / 1024:8.1f}" if z.rss_kb else ""
        flm = f"{med_ms(fl):9.1f}" if fl else ""
        zf = f"{zm / med_ms(fl):7.2f}x" if fl else ""
        others = [c for c in wl.cmds if c.role in ("peer", "peer-mt", "base", "walk", "walk1")]
        first = True
        for c in others or [None]:
            left = (f"{wl.wid + ' ' + wl.title:<48.48} {z.found if z.found is not None else '-':>8} {zm:9.1f} "
                    f"{gbs:>6} {rss:>8} {flm:>9} {zf:>8}") if first else " " * 100
            if first and z.note:
                left += f"  [zelk: {z.note}]"
                out.append(left)
                left = " " * 100
            first = False
            if c is None:
                out.append(left)
                continue
            cm = med_ms(c)
            out.append(f"{left}   {c.label:<21.21} {cm:8.1f} {zm / cm:6.2f}x  {c.note}")
        single = [c for c in wl.cmds if c.role == "peer" and "not in goal" not in c.note]
        if wl.wid == "W8":
            base = next(c for c in wl.cmds if c.role == "base")
            goals.append((wl.wid, f"/xc costs {zm / med_ms(base):.2f}x the plain scan", zm / med_ms(base) <= 1.5, "<= 1.5x"))
        elif wl.wid.startswith("L"):
            base = next(c for c in wl.cmds if c.role == "base")
            r = zm / med_ms(base)
            goals.append((wl.wid, f"{z.label[5:]} on the long line costs {r:.2f}x the plain scan", r <= 10.0, "<= 10x"))
        elif wl.wid.startswith("C"):
            best = min((c for c in wl.cmds if c.role == "peer"), key=med_ms)
            r, want = zm / med_ms(best), (0.4 if wl.wid == "C1" else 0.7)
            goals.append((wl.wid, f"{r:.2f}x the faster of rg and rg --no-mmap ({best.label}, "
                          f"{med_ms(best):.1f} ms)", r <= want, f"<= {want}x"))
        elif wl.wid.startswith("T"):
            base = next(c for c in wl.cmds if c.role == "base")
            r = zm / med_ms(base)
            goals.append((wl.wid, f"on one CPU {r:.2f}x the zelk before", r <= 1.05, "<= 1.05x"))
        elif wl.wid == "W10":
            base = next(c for c in wl.cmds if c.role == "base")
            goals.append((wl.wid, f"the status line costs {zm / med_ms(base):.2f}x the piped run",
                          zm / med_ms(base) <= 1.1, "<= 1.1x"))
        elif single:
            best = min(single, key=med_ms)
            r = zm / med_ms(best)
            goals.append((wl.wid, f"{r:.2f}x the fastest single-threaded peer ({best.label}, {med_ms(best):.1f} ms)", r <= 1.0, "<= 1.0x"))
        if wl.wid == "W9":
            walk = next(c for c in wl.cmds if c.role == "walk")
            walk1 = next(c for c in wl.cmds if c.role == "walk1")
            goals.append(("W9", f"the walk is {med_ms(walk) / zm * 100:.0f}% of zelk's time "
                          f"({med_ms(walk):.1f} of {zm:.1f} ms); two patterns walk at "
                          f"{med_ms(walk) / med_ms(walk1):.2f}x one", med_ms(walk) / med_ms(walk1) <= 1.2,
                          "<= 1.2x"))
            goals.append(("W9", f"peak {max(z.rss_kb) / 1024:.1f} MB over the kernel tree",
                          max(z.rss_kb) < 32 * 1024, "< 32 MB"))
        if wl.wid == "W1" and fl:
            r = zm / med_ms(fl)
            goals.append(("W1", f"{r:.2f}x the read()+memchr floor ({med_ms(fl):.1f} ms)", r <= 2.0, "<= 2.0x"))
    rss_big = [max(c.rss_kb) for wl in wls if wl.file for c in wl.cmds
               if c.role in ("zelk", "base") and c.rss_kb]
    rss_tree = [max(c.rss_kb) for wl in wls if wl.wid == "W6" for c in wl.cmds if c.role == "zelk" and c.rss_kb]
    if one_cpu_rss_kb and small_rss_kb:
        # On one CPU the search holds what it holds for any file.
        grow = one_cpu_rss_kb - small_rss_kb
        tree = f", {rss_tree[0] / 1024:.1f} MB with the tree's files as arguments" if rss_tree else ""
        goals.append(("mem", f"peak {one_cpu_rss_kb / 1024:.1f} MB on big.h on one CPU, "
                      f"{small_rss_kb / 1024:.1f} MB on one header (+{grow / 1024:.1f} MB){tree}",
                      grow < 8 * 1024, "flat: < 8 MB growth"))
    if rss_big:
        # On every CPU a large file's chunks in flight are mapped (24 MiB of
        # it) and their records held (the 16 MiB pool at most).
        goals.append(("mem", f"peak {max(rss_big) / 1024:.1f} MB on the large files on every CPU",
                      max(rss_big) < 64 * 1024, "< 64 MB"))
    out.append("")
    out.append("goals:")
    for wid, text, ok, want in goals:
        out.append(f"  {wid:<4} {'met   ' if ok else 'MISSED'} {text}   (goal {want})")
    return "\n".join(out)


def hyperfine(wl, cwd, runs):
    """Cross-checks one workload with hyperfine (its runs are not interleaved)."""
    cmds = []
    for c in wl.cmds:
        argv = c.argv
        if wl.wid == "W6" and c.role == "zelk":
            s = " ".join(shlex.quote(a) for a in argv[:2]) + " $(cat tree_files.txt)"
        else:
            s = " ".join(shlex.quote(a) for a in argv)
        cmds.append(s + " | cat > /dev/null")
    return subprocess.call(["hyperfine", "--shell=bash", "--warmup", "1", "--runs", str(runs),
                            "-i"] + [a for s, c in zip(cmds, wl.cmds) for a in ("-n", c.label, s)], cwd=cwd)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zelk", default=os.path.join(os.path.dirname(HERE), "build-bench", "zelk"))
    ap.add_argument("--work", default=os.path.join(HERE, "work"))
    ap.add_argument("--runs", type=int, default=7, help="timed rounds per workload (at most)")
    ap.add_argument("--budget", type=float, default=20.0,
                    help="seconds of timing per workload; slow workloads get fewer rounds (at least 3)")
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds before one run is killed")
    ap.add_argument("--only", default="", help="comma-separated workload ids, e.g. W1,W7")
    ap.add_argument("--hyperfine", action="store_true", help="time with hyperfine instead (not interleaved)")
    ap.add_argument("--zelk-before", default="",
                    help="an earlier zelk: the one-file rows are also run under taskset -c CPU against it")
    ap.add_argument("--cpu", type=int, default=0,
                    help="the CPU of the one-CPU runs (taskset -c CPU; default 0)")
    args = ap.parse_args()

    zelk = os.path.abspath(args.zelk)
    if not os.access(zelk, os.X_OK):
        print(f"bench: no zelk at {zelk} (build it, or pass --zelk PATH)", file=sys.stderr)
        return 2
    work = os.path.abspath(args.work)
    global RUSAGE
    RUSAGE = os.path.join(work, "rusage")
    with open(os.path.join(work, "corpus.json")) as f:
        manifest = json.load(f)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "RIPGREP", "GREP", "UGREP")) and k != "LANG"}
    env["LC_ALL"] = "C"

    before = os.path.abspath(args.zelk_before) if args.zelk_before else None
    wls = workloads(zelk, manifest, work) + one_file_workloads(zelk, work, before, args.cpu)
    if args.only:
        keep = {s.strip().upper() for s in args.only.split(",")}
        wls = [w for w in wls if w.wid in keep]
    sizes = {"big.h": manifest["big_text_bytes"], "big.c": manifest["big_text_bytes"],
             "big.dll": manifest["big_binary_bytes"],
             "tree": manifest["tree_bytes"],
             "long_line.c": os.path.getsize(os.path.join(work, "long_line.c"))}

    if args.hyperfine:
        for wl in wls:
            print(f"\n== {wl.wid} {wl.title}", flush=True)
            hyperfine(wl, work, args.runs)
        return 0

    problems = selftest(zelk, work, env, args.timeout)
    for p in problems:
        print(p, flush=True)
    started = time.perf_counter()
    for wl in wls:
        print(f"{wl.wid}: checking counts ...", end="", flush=True)
        problems += check_counts(wl, work, env, args.timeout, work)
        counts = ", ".join(f"{c.label} {c.found}" for c in wl.cmds if c.found is not None)
        print(f" {counts}; timing ...", end="", flush=True)
        time_workload(wl, work, env, args.runs, args.budget, args.timeout)
        print(f" {wl.runs} rounds", flush=True)
    _, small_rss, _ = run_timed([zelk, RARE, "tree/pthread.h"], work, env, args.timeout)
    _, one_cpu_rss, _ = run_timed(["taskset", "-c", str(args.cpu), zelk, RARE, "big.h"], work, env, args.timeout)

    table = report(wls, sizes, small_rss, one_cpu_rss)
    head = (f"zelk benchmark: {manifest['big_text_bytes'] / 1e6:.0f} MB text (big.h), "
            f"{manifest['big_binary_bytes'] / 1e6:.0f} MB binary (big.dll), tree of {manifest['tree_files']} files "
            f"({manifest['tree_bytes'] / 1e6:.0f} MB); LC_ALL=C, fixed strings, output | cat > /dev/null; "
            f"median of interleaved rounds; {os.cpu_count()} cores; {time.perf_counter() - started:.0f} s")
    print()
    print(head)
    print(table)
    if problems:
        print("\nzelk's counts differ:")
        for p in problems:
            print("  " + p)
    with open(os.path.join(work, "results.txt"), "w") as f:
        f.write(head + "\n" + table + "\n" + "".join("  " + p + "\n" for p in problems))
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump([{"id": wl.wid, "title": wl.title, "runs": wl.runs,
                    "commands": [{"label": c.label, "role": c.role, "found": c.found,
                                  "median_ms": med_ms(c), "times_ms": [t * 1000 for t in c.times],
                                  "max_rss_kb": max(c.rss_kb) if c.rss_kb else None, "note": c.note,
                                  "argv": c.argv if len(c.argv) < 50 else c.argv[:3] + ["..."]}
                                 for c in wl.cmds]} for wl in wls], f, indent=1)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
