#!/usr/bin/env python3
"""What a real terminal keeps of a run: output written fast and then stopped
by Ctrl-C, or by Ctrl-Z and fg, loses no row (the terminal is set with
noflsh while zelk owns it), so a file header always stands above its lines;
and the status line as the run's progress when nothing is shown for a
while. Each case runs in a pane of a private tmux server (test_terminal.py's
Pane) keeping a long history, so that every row the run wrote can be read
back and lined up with what the same run writes to a file (its files are
FIFOs fed with numbered lines, so that is known row by row).

Usage: test_terminal_signals.py path/to/zelk [CASE...]
       test_terminal_signals.py --list
"""

import os
import re
import signal
import subprocess
import sys
import time

import test_terminal as tt
from test_terminal import RC, WAIT, Failure, check, row_of
from test_terminal_paging import Utf8Pane

HISTORY = 400000
HEADER = re.compile(r"^\*\*\*\* (.*) \*\*\*\*$")


class HistoryPane(Utf8Pane):
    """A pane whose history keeps every row of a long run."""

    def tmux(self, *args):
        if args and args[0] == "new-session":
            conf = os.path.join(self.tmp, "tmux.conf")
            with open(conf, "w") as f:
                f.write("set -g history-limit %d\n" % HISTORY)
            self.env["LANG"] = self.env["LC_ALL"] = "C.UTF-8"
            r = subprocess.run(["tmux", "-S", self.sock, "-f", conf, *args], env=self.env,
                               capture_output=True, text=True, timeout=WAIT)
            if r.returncode != 0:
                raise Failure("tmux %s: %s" % (" ".join(args), r.stderr))
            return r.stdout
        return super().tmux(*args)

    def history(self):
        """Every row since the pane was cleared, wrapped rows joined."""
        lines = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "t").split("\n")
        return [l.rstrip(" ") for l in lines]


class Streams:
    """FIFOs named on the command line, fed as fast as zelk takes them: the
    first ones a fixed number of lines each, the last one until the run
    ends. Every line names its file and its number, so what the run writes
    is known row by row."""

    def __init__(self, d, files=3, lines=2000):
        self.names = ["s%d.c" % i for i in range(1, files + 1)]
        self.lines = lines
        self.feeders = []
        for i, name in enumerate(self.names):
            last = i == files - 1
            self.feeders.append(StreamFeeder(os.path.join(d, name), name[:-2],
                                             None if last else lines))

    def command(self):
        return "./zelk needle " + " ".join(self.names)

    def expected(self, upto=400000):
        rows = []
        for name in self.names:
            rows += ["", "**** %s ****" % name]
            count = self.lines if name != self.names[-1] else upto
            rows += ["%6d: needle %s line %d" % (n, name[:-2], n) for n in range(1, count + 1)]
        return rows

    def finish(self):
        for f in self.feeders:
            f.finish()


class StreamFeeder(tt.Feeder):
    def __init__(self, path, stem, count):
        self.stem, self.count = stem, count
        super().__init__(path)

    def run(self):
        try:
            with open(self.path, "wb", buffering=0) as f:
                n = 0
                while not self.stop.is_set() and (self.count is None or n < self.count):
                    block = min(500, self.count - n) if self.count else 200
                    f.write(b"".join(b"needle %s line %d\n" % (self.stem.encode(), n + k)
                                     for k in range(1, block + 1)))
                    n += block
                    if self.count is None:
                        time.sleep(0.01)  # the history keeps it all
        except OSError:
            pass


def output_of(history, command):
    """The rows between the command's line and the first line of the ending
    that Esc or Ctrl-C writes ("Found pattern in ..."), without the blank
    row before that."""
    start = max(i for i, l in enumerate(history) if command in l) + 1
    end = start
    while end < len(history) and not history[end].startswith("Found pattern in "):
        end += 1
    check(end < len(history), "no ending after the stop", history[-30:])
    rows = history[start:end]
    if rows and rows[-1] == "":
        rows.pop()
    return rows, history[end]


def expect_prefix(rows, expected, what):
    """`rows` are the first rows of the redirected run, none lost, none out
    of order; and the last header above the end names the file whose lines
    stand under it."""
    check(len(rows) > 50, what + ": only %d rows shown before the stop" % len(rows))
    for i, (got, want) in enumerate(zip(rows, expected)):
        if got != want:
            raise Failure("%s: row %d is %r where the redirected run has %r (rows lost)"
                          % (what, i, got, want), rows[max(0, i - 8):i + 8])
    last = max(i for i, l in enumerate(rows) if HEADER.match(l))
    name = HEADER.match(rows[last]).group(1)
    stem = name[:-2]
    for l in rows[last + 1:]:
        check(l == "" or (" needle %s line " % stem) in l,
              what + ": %r under the header of %s" % (l, name), rows[last:])
    return name


def ended_by_ctrl_c(s):
    """The ending is written and the shell's prompt stands under it."""
    r = row_of(s, "Found pattern in ")
    return r >= 0 and "$" in [l.strip() for l in s[r + 1:]]


def wait_for_output(p, stem):
    """Waits until the run writes the lines of file `stem`."""
    p.wait_for(lambda s: sum(1 for l in s if " needle %s line " % stem in l) >= p.rows - 5,
               "the lines of %s streaming" % stem)


def case_ctrl_c_during_fast_output_loses_nothing(p, d):
    for attempt in range(2):
        streams = Streams(os.path.join(d))
        command = streams.command()
        try:
            p.type("clear")
            p.key("Enter")
            p.wait_for(lambda s: s[0] == "$" and s[1] == "", "a clear screen")
            p.type(command)
            p.key("Enter")
            p.zelk_pid()
            p.expect_search_mode()
            flags = p.mode_flags()
            check("noflsh" in flags, "the terminal is not set noflsh during the run: %s"
                  % " ".join(sorted(flags)))
            wait_for_output(p, "s3")
            p.key("C-c")
            # Ended by SIGINT: the shell drops the rest of the command line.
            p.wait_for(ended_by_ctrl_c, "the run to end by Ctrl-C")
        finally:
            streams.finish()
        p.clear_line_and_echo_rc()
        rc, _ = p.wait_rc()
        check(rc == 128 + signal.SIGINT, "rc %d after Ctrl-C" % rc)
        rows, ending = output_of(p.history(), command)
        name = expect_prefix(rows, streams.expected(), "Ctrl-C")
        check(ending == "Found pattern in " + name, "the ending names %r, the last header %s"
              % (ending, name))
        p.expect_modes_restored()
        p.tmux("clear-history", "-t", "t")
        for n in streams.names:
            os.unlink(os.path.join(d, n))


def case_ctrl_z_and_fg_during_fast_output_lose_nothing(p, d):
    streams = Streams(d)
    command = streams.command()
    expected = streams.expected()
    p.type("clear")
    p.key("Enter")
    p.wait_for(lambda s: s[0] == "$" and s[1] == "", "a clear screen")
    p.type(command)  # a job of its own, for the shell's fg
    p.key("Enter")
    p.zelk_pid()
    p.expect_search_mode()
    wait_for_output(p, "s3")
    p.key("C-z")
    p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
    p.wait_modes(lambda f: "icanon" in f and "echo" in f, "restored while stopped")
    check(p.modes() == p.modes_at_start, "modes while stopped differ from the shell's")
    p.type("fg")
    p.key("Enter")
    p.expect_search_mode()
    check("noflsh" in p.mode_flags(), "noflsh not set again after fg")
    wait_for_output(p, "s3")
    p.key("C-c")
    try:
        p.wait_for(ended_by_ctrl_c, "the run to end by Ctrl-C")
    finally:
        streams.finish()
    history = p.history()
    stop = max(i for i, l in enumerate(history) if "Stopped" in l)
    # What the shell wrote for the stop and for fg is no output of the run:
    # the rows before its "Stopped" line, and those after the line where fg
    # names the job again.
    before = history[:stop]
    while before and before[-1] == "":
        before.pop()
    again = next(i for i in range(stop + 1, len(history)) if history[i].startswith("./zelk "))
    joined = before + ["<stop>"] + history[again + 1:]
    rows, ending = output_of(joined, command)
    cut = rows.index("<stop>")
    first, second = rows[:cut], rows[cut + 1:]
    # The rows on both sides of the stop follow each other in the redirected
    # run (blank rows at the cut may have gone with the shell's lines).
    check(first == expected[:len(first)], "rows lost before the stop",
          [r for r, e in zip(first, expected) if r != e][:5])
    at = len(first)
    while at < len(expected) and expected[at] == "" and (not second or second[0] != ""):
        at += 1
    check(second and second == expected[at:at + len(second)], "rows lost at the stop",
          first[-5:] + ["--- after fg ---"] + second[:5] + ["--- expected ---"] +
          expected[at:at + 5])
    name = expect_prefix(first + expected[len(first):at] + second, expected, "Ctrl-Z")
    check(ending == "Found pattern in " + name, "the ending names %r, the last header %s"
          % (ending, name))
    p.clear_line_and_echo_rc()
    p.wait_rc()
    p.expect_modes_restored()


def status_lines_seen(p, pattern):
    """Watches the screen until the run's status is shown (at most 60 s):
    the names the status line gave (group 1 of `pattern`), in order, each
    change once, and when the first was seen (None for none)."""
    status = re.compile(pattern)
    names = []
    first_seen = None
    end = time.monotonic() + 60
    while time.monotonic() < end:
        s = p.screen()
        if any(RC.search(l) for l in s):
            break
        for l in s:
            m = status.match(l)
            if m:
                if first_seen is None:
                    first_seen = time.monotonic()
                if not names or names[-1] != m.group(1):
                    names.append(m.group(1))
        time.sleep(0.03)
    return names, first_seen


def case_status_line_as_progress(p, d):
    # Many files that each take a few milliseconds (every word holds the
    # pattern, none is it): nothing is shown, and no file lasts long enough
    # for a status line of its own. The run is made about 3 s long.
    t = os.path.join(d, "t")
    os.makedirs(t)
    with open(os.path.join(t, "data"), "w") as f:
        f.write(("xcountx " * 12 + "\n") * 2000)
    probe = 40
    for i in range(probe):
        os.symlink("data", os.path.join(t, "s%05d.c" % i))
    env = dict(os.environ, ZELK_TEST_THREADS="1")
    start = time.monotonic()
    subprocess.run([tt.SEAMS, "count", "t/*.c", "/w"], cwd=d, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, env=env, timeout=60)
    per_file = max((time.monotonic() - start) / probe, 0.0005)
    count = max(probe, min(6000, int(3.0 / per_file)))
    for i in range(probe, count):
        os.symlink("data", os.path.join(t, "s%05d.c" % i))
    command = "ZELK_TEST_THREADS=1 ./zelk-seams count 't/*.c' /w"
    p.run("clear; " + command)
    p.zelk_pid()
    started = time.monotonic()
    names, first_seen = status_lines_seen(p, r"^Search (t/s\d+\.c) \.\.\.$")
    ended = time.monotonic()
    rc, s = p.wait_rc()
    check(rc == 0, "rc %d" % rc, s)
    check(first_seen is not None, "no status line during a run of %d files" % count, s)
    # Early in the run: within half a second, or its first quarter on a
    # machine slow enough to make the run longer than planned.
    check(first_seen - started <= max(0.5, (ended - started) / 4),
          "the status line came %.2f s after the run started, %.2f s before it ended"
          % (first_seen - started, ended - first_seen))
    check(len(names) >= 3, "the status line changed %d times: %r" % (len(names) - 1, names))
    check(names == sorted(names), "the status line went back: %r" % names)
    check(row_of(s, "Search ") < 0, "a status line left after the run", s)
    check(s[0].startswith("rc=0"), "the run left rows behind", s)
    p.expect_modes_restored(s)


def case_status_line_during_a_long_walk(p, d):
    # A "**" tree of empty directories between the first file that matches
    # and the last: the walk shows nothing for a while, and the status line
    # stands meanwhile, naming the last file shown. On threads and without.
    t = os.path.join(d, "t")
    os.makedirs(os.path.join(t, "zz"))
    for name in ("a.c", "zz/z.c"):
        with open(os.path.join(t, name), "w") as f:
            f.write("zzqq\n")

    def grow(tops):
        for a in range(tops):
            for b in range(40):
                for c in range(10):
                    os.makedirs(os.path.join(t, "d%03d" % a, "e%02d" % b, "f%02d" % c),
                                exist_ok=True)

    # The walk made about 0.8 s long (8000 to 120000 directories) by the
    # faster of the two runs below, timed once the tree is in the cache:
    # many times the status line's delay and the screen's watch. Each
    # directory costs more to make and remove than to walk, so the tree is
    # no larger than that.
    grow(20)
    per_top = None
    for binary, env in ((tt.ZELK, None), (tt.SEAMS, dict(os.environ, ZELK_TEST_THREADS="1"))):
        for _ in range(2):
            start = time.monotonic()
            subprocess.run([binary, "zzqq", "t/**/*.c"], cwd=d, stdin=subprocess.DEVNULL, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        took = max((time.monotonic() - start) / 20, 0.001)
        per_top = took if per_top is None else min(per_top, took)
    grow(max(20, min(300, int(0.8 / per_top))))
    for env in ("./zelk", "ZELK_TEST_THREADS=1 ./zelk-seams"):
        p.run("clear; %s zzqq 't/**/*.c'" % env)
        named = set(status_lines_seen(p, r"^Search (.*) \.\.\.$")[0])
        rc, s = p.wait_rc()
        check(rc == 2, "rc %d" % rc, s)  # the matches found
        check("t/a.c" in named, "%s: no status line naming t/a.c during the walk: %r" % (env, named), s)
        check(row_of(s, "**** t/zz/z.c ****") > row_of(s, "**** t/a.c ****") >= 0,
              "the files' headers", s)
        check(row_of(s, "Search ") < 0, "a status line left after the run", s)
        p.expect_modes_restored(s)


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    return tt.run_cases(CASES, "test_terminal_signals.py", prefix="zs", pane=HistoryPane)


if __name__ == "__main__":
    sys.exit(main())
