#!/usr/bin/env python3
"""zelk on a real terminal: the status line, pauses, keys, the paged help and
the terminal's modes after every way out. Each case runs the binary in a
pseudo-terminal of a private tmux server (an 80x25 pane running dash, which
leaves the terminal's modes to the program), types keys into it and reads the
screen and the modes back.

A search is kept going with a FIFO named on the command line: a feeder
thread holds it open, so the search waits on it (and its status line can be
read), or streams blocks of lines into it, so the search runs until a key
stops it.

Usage: test_terminal.py path/to/zelk
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import zelk_e2e

ZELK = os.path.realpath(sys.argv[1]) if len(sys.argv) > 1 else ""
# The tests' own build beside it, which reads the test seams (zelk_e2e.SEAMS);
# a pane has both, as ./zelk and ./zelk-seams.
SEAMS = zelk_e2e.seams_beside(ZELK)
# Longest wait for anything to show, in seconds: far above what a loaded
# two-CPU machine (or a sanitizer build) takes, as it is only ever reached
# when a case fails.
WAIT = 30.0
KEY_GAP = 0.25   # between keys: well above the program's Esc wait
PROMPT = "-- Pause --"
CONTINUE = "   -- Continue --"
RC = re.compile(r"rc=(\d+)$")


class Failure(Exception):
    pass


class Skipped(Exception):
    """A case that cannot run here (a tool missing): reported as skipped."""


def check(cond, what, screen=None):
    if not cond:
        raise Failure(what + ("\n--- screen ---\n" + "\n".join(screen) if screen else ""))


class Pane:
    """One tmux server with one pane running dash, 80x25 unless asked."""

    def __init__(self, tmp, columns=80, rows=25, shell="dash", sock="sock"):
        self.tmp = tmp
        self.rows = rows
        self.sock = os.path.join(tmp, sock)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": tmp,
            "PS1": "$ ",
            "TERM": "screen",
            "LANG": "C",
        }
        self.tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "t",
                  "env PS1='$ ' " + shell)
        self.tty = self.tmux("display", "-p", "-t", "t", "#{pane_tty}").strip()
        self.shell_pid = int(self.tmux("display", "-p", "-t", "t", "#{pane_pid}").strip())
        self.wait_for(lambda s: s[0].startswith("$"), "the shell's prompt")
        # Short command lines that never wrap: the binary and the files are
        # named relative to the case's directory.
        for name, binary in (("zelk", ZELK), ("zelk-seams", SEAMS)):
            if not os.path.lexists(os.path.join(tmp, name)):
                os.symlink(binary, os.path.join(tmp, name))
        self.type("cd %s && clear" % tmp)
        self.key("Enter")
        self.wait_for(lambda s: s[0] == "$" and s[1] == "", "a clear screen")
        self.modes_at_start = self.modes()

    def tmux(self, *args):
        r = subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", *args],
                           env=self.env, capture_output=True, text=True, timeout=WAIT)
        if r.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), r.stderr))
        return r.stdout

    def reopen(self, **kwargs):
        """This case's pane replaced by one made with other arguments."""
        self.close()
        fresh = Pane.__new__(Pane)
        fresh.__init__(self.tmp, sock=os.path.basename(self.sock) + "2", **kwargs)
        self.__dict__.update(fresh.__dict__)
        return self

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], env=self.env,
                       capture_output=True, timeout=WAIT)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def run(self, command):
        """Types a command line ending with its exit status shown as rc=N."""
        self.type(command + '; echo "rc=$?"')
        self.key("Enter")

    def clear_line_and_echo_rc(self):
        """After a command the shell gave up on: shows its status as rc=N."""
        self.type('echo "rc=$?"')
        self.key("Enter")

    def key(self, name):
        self.tmux("send-keys", "-t", "t", name)
        time.sleep(KEY_GAP)

    def screen(self):
        lines = self.tmux("capture-pane", "-p", "-t", "t").split("\n")
        lines = (lines + [""] * self.rows)[:self.rows]
        return lines

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))
        self.rows = rows
        end = time.monotonic() + WAIT
        while self.size() != (columns, rows):
            if time.monotonic() > end:
                raise Failure("the window never took %dx%d" % (columns, rows))
            time.sleep(0.05)

    def size(self):
        """The size the pane's terminal has now (what a program there reads)."""
        r = subprocess.run(["stty", "-F", self.tty, "size"], capture_output=True, text=True,
                           timeout=WAIT)
        h, w = r.stdout.split()
        return int(w), int(h)

    def cursor(self):
        x, y = self.tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(y), int(x)

    def wait_for(self, pred, what, timeout=WAIT):
        end = time.monotonic() + timeout
        while True:
            s = self.screen()
            if pred(s):
                return s
            if time.monotonic() > end:
                raise Failure("timed out waiting for " + what, s)
            time.sleep(0.05)

    def wait_rc(self, timeout=WAIT):
        s = self.wait_for(lambda s: any(RC.search(l) for l in s), "the command to end", timeout)
        rc = [RC.search(l) for l in s if RC.search(l)][-1]
        return int(rc.group(1)), s

    def stop_log(self, log, done=re.compile(rb"rc=\d+")):
        """Ends the pane's pipe into `log` (a pipe-pane to cat) once what it
        holds matches `done` (cat writes behind the screen), by default the
        status of the command run; the bytes logged."""
        end = time.monotonic() + WAIT
        while True:
            with open(log, "rb") as f:
                data = f.read()
            if done.search(data) or time.monotonic() > end:
                break
            time.sleep(0.05)
        self.tmux("pipe-pane", "-t", "t")
        return data

    def modes(self):
        r = subprocess.run(["stty", "-F", self.tty, "-g"], capture_output=True, text=True,
                           timeout=WAIT)
        return r.stdout.strip()

    def mode_flags(self):
        r = subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True, text=True,
                           timeout=WAIT)
        return set(r.stdout.replace(";", " ").split())

    def wait_modes(self, pred, what):
        end = time.monotonic() + WAIT
        while not pred(self.mode_flags()):
            if time.monotonic() > end:
                raise Failure("timed out waiting for the modes: " + what)
            time.sleep(0.05)

    def zelk_pid(self):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            for pid in self.children(self.shell_pid):
                try:
                    if os.readlink("/proc/%d/exe" % pid) in (ZELK, SEAMS):
                        return pid
                except OSError:
                    pass
            time.sleep(0.05)
        raise Failure("zelk never started")

    @staticmethod
    def children(pid):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    def expect_modes_restored(self, screen=None):
        check(self.modes() == self.modes_at_start, "terminal modes not restored", screen)

    def expect_search_mode(self):
        self.wait_modes(lambda f: "-icanon" in f and "-echo" in f, "-icanon -echo")
        f = self.mode_flags()
        check("isig" in f and "opost" in f, "signal keys or output processing turned off")


class Feeder(threading.Thread):
    """Holds a FIFO open for writing; streams blocks of lines when asked."""

    def __init__(self, path, block=b""):
        super().__init__(daemon=True)
        self.path = path
        self.block = block
        self.stop = threading.Event()
        self.to_write = []
        self.lock = threading.Lock()
        self.opened = threading.Event()
        os.mkfifo(path)
        self.start()

    def run(self):
        try:
            with open(self.path, "wb", buffering=0) as f:
                self.opened.set()
                while not self.stop.is_set():
                    self.write_sent(f)
                    if self.block:
                        f.write(self.block)
                    time.sleep(0.02)
                # What was sent before finish() is written however late
                # this thread got to run.
                self.write_sent(f)
        except (BrokenPipeError, OSError):
            pass

    def write_sent(self, f):
        with self.lock:
            pending, self.to_write = self.to_write, []
        for data in pending:
            f.write(data)

    def send(self, data):
        with self.lock:
            self.to_write.append(data)

    def finish(self):
        self.stop.set()
        try:  # unblocks an open that no reader ever met
            fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
            os.close(fd)
        except OSError:
            pass
        self.join(WAIT)


def stream_block(tag=None):
    """256 KiB of short lines; with a tag, one line of it reads 'needle <tag>'."""
    body = b"x\n" * (128 * 1024)
    if tag is None:
        return body
    return b"needle " + tag + b"\n" + body[: len(body) - len(tag) - 8]


def bytes_read(pid):
    """What process `pid` has read so far (0 once it is gone)."""
    try:
        with open("/proc/%d/io" % pid) as f:
            return int(re.search(r"^rchar: (\d+)$", f.read(), re.M).group(1))
    except OSError:
        return 0


def row_of(screen, text):
    for i, line in enumerate(screen):
        if text in line:
            return i
    return -1


# ---------------------------------------------------------------------------
# Cases. Each gets a fresh pane whose shell stands in a fresh directory `d`,
# with the screen cleared: the command line is row 0.

def case_status_line_then_header(p, d):
    feed = Feeder(os.path.join(d, "slow.c"))
    try:
        p.run("./zelk needle slow.c")
        s = p.wait_for(lambda s: s[1] == "Search slow.c ...", "the status line")
        check(p.cursor() == (1, len("Search slow.c ... ")), "cursor not after the status line", s)
        p.expect_search_mode()
        feed.send(b"a needle here\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(rc == 1, "rc %d" % rc, s)
    # The header's empty line was written over the status line.
    check(s[1:5] == ["", "**** slow.c ****", "     1: a needle here", "rc=1"],
          "header not where the status line stood", s)
    p.expect_modes_restored(s)


def case_status_line_in_the_silences_after_a_match(p, d):
    # A file that has matched: the status line comes back once nothing new
    # has shown for a while (a pipe that keeps zelk waiting, a large file's
    # rest that matches nothing), and goes before the next line.
    feed = Feeder(os.path.join(d, "slow.c"))
    try:
        p.run("./zelk needle slow.c")
        p.wait_for(lambda s: s[1] == "Search slow.c ...", "the status line")
        feed.send(b"a needle here\n")
        s = p.wait_for(lambda s: s[3] == "     1: a needle here" and s[4] == "Search slow.c ...",
                       "the status line again under the first line")
        check(p.cursor() == (4, len("Search slow.c ... ")), "cursor not after the status line", s)
        feed.send(b"a needle again\n")
        s = p.wait_for(lambda s: s[4] == "     2: a needle again", "the second line")
        check(s[4] == "     2: a needle again" and row_of(s, "Search") in (-1, 5),
              "the status line not cleared for the line", s)
        p.wait_for(lambda s: s[5] == "Search slow.c ...", "the status line after the second line")
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(rc == 2 and s[3:6] == ["     1: a needle here", "     2: a needle again", "rc=2"],
          "rc %d, or the lines not where the status line stood" % rc, s)
    # A large file that matches only on its first line, searched on one CPU.
    with open(os.path.join(d, "big.c"), "w") as f:
        f.write("e\n")
        f.write(("e" * 99 + "\n") * 400000)
    p.run("clear; " + ("taskset -c 0 " if shutil.which("taskset") else "") + "./zelk /z e big.c")
    p.wait_for(lambda s: s[1:3] == ["**** big.c ****", "     1: e"] and s[3] == "Search big.c ...",
               "the status line while the rest of the file is searched")
    rc, s = p.wait_rc()
    check(rc == 1 and s[1:4] == ["**** big.c ****", "     1: e", "rc=1"] and
          row_of(s, "Search") < 0, "the status line left at the end", s)
    p.expect_modes_restored(s)


def case_status_line_when_redirected(p, d):
    # Each file's status line replaces the last one on the same row; the
    # file gets every byte of a line, control bytes included.
    first = Feeder(os.path.join(d, "a_long_file_name.c"))
    second = Feeder(os.path.join(d, "b.c"))
    try:
        p.run("./zelk needle a_long_file_name.c b.c > out.txt")
        p.wait_for(lambda s: s[1] == "Search a_long_file_name.c ...", "the status line")
        p.expect_search_mode()
        first.send(b"needle \x1b[2J\x07\n")
        time.sleep(0.2)
        first.finish()
        s = p.wait_for(lambda s: "b.c" in s[1], "the second file's status line")
        check(s[1] == "Search b.c ..." and s[2] == "", "status line not replaced", s)
        check(p.cursor() == (1, len("Search b.c ... ")), "cursor not after the status line", s)
    finally:
        first.finish()
        second.finish()
    rc, s = p.wait_rc()
    check(rc == 1 and s[1] == "rc=1", "status line not erased at the end", s)
    with open(os.path.join(d, "out.txt"), "rb") as f:
        check(f.read() == b"\n**** a_long_file_name.c ****\n     1: needle \x1b[2J\x07\n",
              "output file")
    p.expect_modes_restored(s)


def case_control_bytes_in_a_name(p, d):
    feed = Feeder(os.path.join(d, "a\x1b[7mb\x07.c"))
    try:
        p.run("./zelk needle a*.c")  # the shell expands the name
        p.wait_for(lambda s: s[1] == "Search a.[7mb..c ...", "'.' for control bytes")
        feed.send(b"needle \x1b[1;1H\x1b]0;x\x07\x7f\xc2\x9b!\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(s[2] == "**** a.[7mb..c ****", "header shows control bytes", s)
    check(s[3] == "     1: needle .[1;1H.]0;x....!", "line shows control bytes", s)
    p.expect_modes_restored(s)


def case_space_pauses_other_keys_continue_backspace_skips(p, d):
    counter = [0]

    class Counting(Feeder):
        def run(self):
            try:
                with open(self.path, "wb", buffering=0) as f:
                    while not self.stop.is_set():
                        counter[0] += 1
                        f.write(stream_block(b"%d" % counter[0]))
                        time.sleep(0.05)
            except OSError:
                pass

    feed = Counting(os.path.join(d, "stream.c"))
    try:
        p.run("./zelk needle stream.c /nl")
        p.wait_for(lambda s: row_of(s, "needle 3") >= 0, "matches streaming")
        p.expect_search_mode()
        p.key("Space")
        s = p.wait_for(lambda s: any(l[65:76] == PROMPT for l in s), "the pause prompt")
        row = [i for i, l in enumerate(s) if l[65:76] == PROMPT][0]
        check(p.cursor()[0] == row, "prompt not on the cursor's row", s)
        time.sleep(0.5)
        check(p.screen() == s, "output went on during a pause", s)
        p.key("x")
        s = p.wait_for(lambda s: all(PROMPT not in l for l in s), "the prompt to go")
        p.wait_for(lambda s2: s2 != s, "output to go on")
        p.key("Up")  # cursor and function keys are "some other key"
        p.key("F5")
        s = p.screen()
        p.wait_for(lambda s2: s2 != s, "output to go on after cursor keys")
        p.key("BSpace")  # skips the rest of the only file: the run ends
        rc, s = p.wait_rc()
    finally:
        feed.finish()
    check(rc > 0 and row_of(s, "Terminated") < 0, "Backspace did not just skip the file", s)
    p.expect_modes_restored(s)


def case_stop_keys_end_the_run(p, d):
    ending = '\nTerminated when zelking "s.c"\n'
    # With output redirected the keys still act, but Space never pauses;
    # Backspace skips the only file, so the run ends without an ending.
    for keys, redirect, expected in ((["Escape"], "", ending), (["C-c"], "", ending),
                                     (["Escape"], " > out.txt", ending),
                                     (["C-c"], " > out.txt", ending),
                                     (["Space", "BSpace"], " > out.txt", "")):
        feed = Feeder(os.path.join(d, "s.c"), stream_block())
        what = "+".join(keys) + redirect
        try:
            p.run("clear; ./zelk needle s.c" + redirect)
            p.wait_for(lambda s: s[0] == "Search s.c ...", "the status line")
            p.expect_search_mode()
            for key in keys:
                p.key(key)
                if key == "Space":
                    time.sleep(0.3)
                    check(row_of(p.screen(), PROMPT) < 0, what + ": paused", p.screen())
            if "C-c" in keys:
                # Ended by SIGINT: the shell drops the rest of the line, and
                # the status says so.
                s = p.wait_for(lambda s: "$" in s, "the shell's prompt")
                p.clear_line_and_echo_rc()
                rc, s = p.wait_rc()
                # (the shell writes a line end of its own after SIGINT)
                before = s[:row_of(s, "$ ")]
                while before and before[-1] == "":
                    before.pop()
                # the rest is checked as after Esc, with its rc=0 line
                s = before + ["rc=0"]
            else:
                rc, s = p.wait_rc()
        finally:
            feed.finish()
            os.unlink(os.path.join(d, "s.c"))
        check(rc == (128 + signal.SIGINT if "C-c" in keys else 0), what + ": rc %d" % rc, s)
        if redirect:
            check(s[0] == "rc=0", what + ": status line left", s)
            with open(os.path.join(d, "out.txt")) as f:
                check(f.read() == expected, what + ": the ending")
        else:
            check(s[0:3] == expected.split("\n")[:2] + ["rc=0"], what + ": the ending", s)
        p.expect_modes_restored(s)


def case_pauses_at_match_and_page(p, d):
    with open(os.path.join(d, "one.c"), "w") as f:
        f.write("".join("needle %d\n" % i for i in range(1, 6)))
    p.run("./zelk needle one.c /p")
    s = p.wait_for(lambda s: s[3] == "     1: needle 1" and s[4][65:76] == PROMPT,
                   "the /p pause after the first match")
    check(s[4][:65].strip() == "" and s[5] == "", "went on before the key", s)
    p.expect_search_mode()
    p.key("Escape")
    rc, s = p.wait_rc()
    check(rc == 1 and s[4:7] == ["", "Found pattern in one.c", "rc=1"],
          "the ending after Esc at a pause", s)
    p.expect_modes_restored(s)

    with open(os.path.join(d, "many.c"), "w") as f:
        f.write("".join("needle %d\n" % i for i in range(1, 60)))
    p.run("clear; ./zelk needle many.c /pp")
    # The header counts 2 rows: the first page pause follows line 22.
    s = p.wait_for(lambda s: s[24][65:76] == PROMPT, "the page pause")
    check(s[23] == "    22: needle 22", "first page pause not after line 22", s)
    p.key("Space")
    s = p.wait_for(lambda s: s[24][65:76] == PROMPT and s[23] == "    46: needle 46",
                   "the next page pause 24 rows later")
    p.key("BSpace")  # skips the file and ends page pausing
    rc, s = p.wait_rc()
    check(rc == 46 and row_of(s, PROMPT) < 0, "Backspace at a page pause", s)
    p.expect_modes_restored(s)


def case_file_cut_at_a_page_pause(p, d):
    # The 22nd match takes two rows where one is left: the page pause comes
    # before it is written. The file is cut at that line's start while zelk
    # waits there. Mapped (its first line, 2 MiB, is longer than a line is
    # held): after the key nothing of the line is shown. Read: the line was
    # read before the cut and is shown, and nothing after what was read.
    lines = ["needle %d" % i for i in range(1, 22)] + ["needle 22 " + "w" * 100]
    head = "".join(l + "\n" for l in lines)
    path = os.path.join(d, "big.c")
    for first, shown in (("." * (2 << 20) + "\n", False), ("", True)):
        with open(path, "w") as f:
            f.write(first + head + ("." * 63 + "\n") * 80000 + "needle last\n")
        cut = len(first) + len(head) - len(lines[-1]) - 1
        n = 1 if first else 0  # the long line's number
        p.run("clear; ./zelk needle big.c /pp")
        s = p.wait_for(lambda s: row_of(s, PROMPT) >= 0, "the page pause before line 22")
        check(row_of(s, "%6d: needle 21" % (21 + n)) >= 0 and row_of(s, "needle 22") < 0,
              "not paused before line 22", s)
        os.truncate(path, cut)
        p.key("Space")
        rc, s = p.wait_rc()
        check(rc == 21 + shown and (row_of(s, "%6d: needle 22" % (22 + n)) >= 0) == shown
              and row_of(s, "needle last") < 0,
              "after the pause, a line past the cut shown (mapped) or a line read not shown", s)
        p.expect_modes_restored(s)


def case_pause_at_each_match_until_backspace(p, d):
    with open(os.path.join(d, "p1.c"), "w") as f:
        f.write("needle a\nfoo\nneedle b\nneedle c\n")
    with open(os.path.join(d, "p2.c"), "w") as f:
        f.write("".join("needle %d\n" % i for i in range(1, 31)))
    p.run("./zelk needle p1.c p2.c /ps /pp /m")
    s = p.wait_for(lambda s: s[4][65:76] == PROMPT, "the pause after the first match")
    check(s[3] == "     1: needle a" and s[4][:65].strip() == "", "first /ps pause", s)
    check(p.cursor() == (4, 76), "cursor not after the prompt", s)
    p.key("x")
    # The prompt's cells were blanked and the cursor put back at column 0:
    # the next line stands alone on the prompt's row.
    s = p.wait_for(lambda s: s[5][65:76] == PROMPT, "the pause after the second match")
    check(s[4] == "     3: needle b", "prompt left or cursor not put back", s)
    # Backspace skips the rest of p1.c and ends the pauses at matches; the
    # page pauses go on, counted from this pause.
    p.key("BSpace")
    # The page holds p1.c's found line (2 rows), p2.c's header and 20 lines.
    s = p.wait_for(lambda s: s[24][65:76] == PROMPT, "the page pause in p2.c")
    check(s[0:2] == ["", "p1.c: found 2"] and s[23] == "    20: needle 20",
          "page pause not after the found line and 20 lines of p2.c", s)
    p.key("Escape")
    rc, s = p.wait_rc()
    tail = ["    20: needle 20", "", "p2.c: found 20", "", "Found pattern in p2.c", "",
            "Zelk 2 file(s), found 22 in 2 file(s)", "rc=22"]
    r = row_of(s, "rc=")
    check(rc == 22 and s[r - 7:r + 1] == tail, "the ending and summary after Esc", s)
    p.expect_modes_restored(s)


def case_space_keeps_the_page_count(p, d):
    # The reader takes a FIFO in big blocks: the first block's lines are
    # shown, then the search waits for more while Space is typed.
    filler = b"x\n" * (160 * 1024)
    feed = Feeder(os.path.join(d, "f.c"))
    try:
        p.run("./zelk needle f.c /pp /nl")
        feed.send(b"".join(b"needle %d\n" % i for i in range(1, 11)) + filler)
        p.wait_for(lambda s: s[12] == "needle 10", "the first block's lines")
        p.expect_search_mode()
        p.key("Space")
        feed.send(b"".join(b"needle %d\n" % i for i in range(11, 41)) + filler)
        s = p.wait_for(lambda s: s[13][65:76] == PROMPT, "the Space pause")
        check(s[14:] == [""] * 11, "went on during the Space pause", s)
        p.key("x")
        # 2 header rows and 22 lines fill the page whatever Space did.
        s = p.wait_for(lambda s: s[24][65:76] == PROMPT, "the page pause")
        check(s[23] == "needle 22", "the Space pause restarted the page count", s)
        p.key("Escape")
        rc, s = p.wait_rc()
    finally:
        feed.finish()
    r = row_of(s, "rc=")
    check(rc == 22 and s[r - 3:r] == ["needle 22", "", "Found pattern in f.c"],
          "the ending after Esc at the page pause", s)
    p.expect_modes_restored(s)


def case_help_is_paged(p, d):
    p.run("./zelk")
    s = p.wait_for(lambda s: s[24] == CONTINUE, "the first help prompt")
    check(s[0].startswith("=======") and s[1] == "", "the help's first page", s)
    p.expect_search_mode()
    p.key("Space")
    s = p.wait_for(lambda s: s[24] == CONTINUE and row_of(s, "-t##") >= 0, "the second prompt")
    check(s[23].startswith("  -t##"), "text 48 before the second prompt", s)
    check(row_of(s, "-- Continue") == 24, "first prompt not overwritten", s)
    p.key("Escape")
    rc, s = p.wait_rc()
    r = row_of(s, "  -t##")
    check(rc == 0 and r > 0 and s[r + 1:r + 3] == ["", "rc=0"],
          "Esc at the help prompt: the prompt blanked, one line end", s)
    p.expect_modes_restored(s)

    p.run("clear; ./zelk")
    s = p.wait_for(lambda s: s[24] == CONTINUE, "the first help prompt")
    p.key("C-c")
    # Ended by SIGINT, as every Ctrl-C: the shell drops the rest of the line.
    s = p.wait_for(lambda s: s[-1].startswith("$") or s[-2].startswith("$"), "the shell's prompt")
    p.clear_line_and_echo_rc()
    rc, s = p.wait_rc()
    r = row_of(s, "  -g ")
    check(rc == 128 + signal.SIGINT and r > 0 and s[r + 1] == "",
          "Ctrl-C at the help prompt: the prompt blanked, one line end, SIGINT", s)
    p.expect_modes_restored(s)


def case_pipe_leaves_the_terminal_alone(p, d):
    feed = Feeder(os.path.join(d, "s.c"), stream_block(b"x"))
    out = os.path.join(d, "out.txt")
    try:
        p.run("./zelk needle s.c | (trap '' INT; cat > out.txt)")
        # zelk is past its start once it has read some of the stream (what
        # it finds stays in its output buffer until the end).
        pid = p.zelk_pid()
        end = time.monotonic() + WAIT
        while bytes_read(pid) < 4 * len(feed.block) and time.monotonic() < end:
            time.sleep(0.05)
        time.sleep(0.5)  # many times the wait before a status line is drawn
        check(p.modes() == p.modes_at_start, "modes changed with a pipe")
        check(row_of(p.screen(), "Search") < 0, "status line drawn with a pipe")
        p.key("C-c")  # Ctrl-C still ends the run, with its ending lines
        rc, s = p.wait_rc()
    finally:
        feed.finish()
    with open(out, "rb") as f:
        text = f.read()
    check(text.endswith(b"\nFound pattern in s.c\n"), "ending after Ctrl-C: %r" % text[-120:])
    p.expect_modes_restored(s)

    with open(os.path.join(d, "big.c"), "w") as f:
        f.write("needle\n" * 50000)
    p.run("clear; ./zelk needle big.c | head -1")
    rc, s = p.wait_rc()
    check(s[0:2] == ["", "rc=0"], "| head -1", s)
    p.expect_modes_restored(s)


def case_signals_restore_the_terminal(p, d):
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        feed = Feeder(os.path.join(d, "w%d.c" % sig))
        try:
            p.run("clear; ulimit -c 0; ./zelk needle w%d.c > /dev/null" % sig)
            p.wait_for(lambda s: s[0] == "Search w%d.c ..." % sig, "the status line")
            p.expect_search_mode()
            os.kill(p.zelk_pid(), sig)
            rc, s = p.wait_rc()
        finally:
            feed.finish()
        check(rc == 128 + sig, "%s: rc %d" % (sig.name, rc), s)
        check(row_of(s, "Search ") < 0, sig.name + ": status line left", s)
        p.expect_modes_restored(s)


def case_ctrl_z_and_fg(p, d):
    feed = Feeder(os.path.join(d, "w.c"))
    try:
        p.type("./zelk needle w.c")
        p.key("Enter")
        p.wait_for(lambda s: s[1] == "Search w.c ...", "the status line")
        p.expect_search_mode()
        p.key("C-z")
        s = p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
        check(row_of(s, "Search ") < 0, "status line left while stopped", s)
        p.wait_modes(lambda f: "icanon" in f and "echo" in f, "restored while stopped")
        p.type("fg")
        p.key("Enter")
        p.expect_search_mode()
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    s = p.wait_for(lambda s: s[-1] == "" and row_of(s, "     1: needle") >= 0 and
                   s[row_of(s, "     1: needle") + 1] == "$", "the run to end")
    p.expect_modes_restored(s)

    # Stopped at a pause: the prompt goes with the stop and comes back on fg.
    with open(os.path.join(d, "many.c"), "w") as f:
        f.write("".join("needle %d\n" % i for i in range(1, 60)))
    p.type("clear; ./zelk needle many.c /pp")
    p.key("Enter")
    p.wait_for(lambda s: s[24][65:76] == PROMPT, "the page pause")
    p.key("C-z")
    s = p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
    check(row_of(s, PROMPT) < 0, "prompt left while stopped", s)
    p.wait_modes(lambda f: "icanon" in f and "echo" in f, "restored while stopped")
    p.type("clear; fg")
    p.key("Enter")
    s = p.wait_for(lambda s: s[1][65:76] == PROMPT, "the prompt back after fg")
    check(s[0].startswith("./zelk") and p.cursor() == (1, 76), "prompt not at the cursor's row", s)
    p.expect_search_mode()
    p.key("x")
    s = p.wait_for(lambda s: s[24][65:76] == PROMPT, "the next page pause")
    check(s[0] == "    23: needle 23" and s[23] == "    46: needle 46", "the page after fg", s)
    p.key("Escape")
    s = p.wait_for(lambda s: s[-2:] == ["Found pattern in many.c", "$"], "the run to end")
    p.expect_modes_restored(s)


def case_background_job_leaves_the_terminal_alone(p, d):
    # With tostop any write to the terminal, and any change of its modes,
    # would stop the job.
    subprocess.run(["stty", "-F", p.tty, "tostop"], check=True, timeout=WAIT)
    modes = p.modes()
    feed = Feeder(os.path.join(d, "w.c"))
    try:
        p.type("./zelk needle w.c > out.txt &")
        p.key("Enter")
        feed.opened.wait(WAIT)
        time.sleep(0.3)
        check(p.modes() == modes, "a background job changed the modes")
        check(row_of(p.screen(), "Search") < 0, "a background job drew a status line")
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    p.run("wait $!")
    rc, s = p.wait_rc()
    check(rc == 1 and row_of(s, "Stopped") < 0, "background job", s)
    check(p.modes() == modes, "modes changed by the background job", s)
    subprocess.run(["stty", "-F", p.tty, "-tostop"], check=True, timeout=WAIT)
    p.expect_modes_restored(s)


def case_quiet_and_redirected_pauses(p, d):
    with open(os.path.join(d, "q.c"), "w") as f:
        f.write("needle\n" * 30)
    p.run("./zelk needle q.c /q")
    rc, s = p.wait_rc()
    check(rc == 1 and s[1] == "rc=1", "/q", s)
    p.expect_modes_restored(s)
    p.run("clear; ./zelk needle q.c /p /ps /pp > out.txt")
    rc, s = p.wait_rc()  # bounded: a redirected run never pauses
    check(rc == 30 and s[0] == "rc=30", "pauses with redirected output", s)
    p.expect_modes_restored(s)


def case_keyboard_looked_at_seldom(p, d):
    if not shutil.which("strace"):
        raise Skipped("strace is not installed")
    lines = 2000000
    with open(os.path.join(d, "big.c"), "w") as f:
        # Every other line matches, so that the scan goes line by line.
        f.write("needle\nx\n" * (lines // 2))
    # Every thread traced; with a seccomp filter only the traced calls stop
    # the process (a strace that cannot set one stops at every call).
    p.run("strace -f -y --seccomp-bpf -o trace.txt -e trace=openat,read,poll"
          " ./zelk needle big.c > /dev/null")
    # Under ptrace on a slow machine the run may take many times what it
    # takes here: the wait is for its end, however long.
    rc, s = p.wait_rc(timeout=max(WAIT, 240))
    with open(os.path.join(d, "trace.txt")) as f:
        # With -f each line starts with the pid of its thread; with -y a
        # descriptor is followed by its path, as in 3</dev/tty>.
        trace = [re.sub(r"^\d+ +", "", l) for l in f.read().splitlines()]
    opens = [l for l in trace if l.startswith("openat(") and '"/dev/tty"' in l]
    check(len(opens) == 1 and any(re.search(r"= \d+</dev/tty>$", l) for l in trace),
          "/dev/tty not opened once: %r" % opens[:3])
    looks = [l for l in trace if re.match(r"(read\(|poll\(\[\{fd=)\d+</dev/tty>", l)]
    # Bounded by time (a look every millisecond or so), never by lines: a
    # look per match would be a million, per line two, and a run slow
    # enough to make a tenth of that by time would take minutes.
    check(len(looks) < lines // 10, "%d looks at the keyboard for %d lines" % (len(looks), lines))
    p.expect_modes_restored(s)


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def run_cases(cases, script, prefix="zt", pane=None):
    """Runs each case on a fresh pane (a `pane`, by default a Pane) and
    temporary directory, or those the command line names (see
    zelk_e2e.cases_to_run). The script's exit status."""
    names = [c.__name__[5:] for c in cases]
    picked = zelk_e2e.cases_to_run(names, script)
    if isinstance(picked, int):
        return picked
    only = picked[1]
    if not shutil.which("tmux") or not shutil.which("dash"):
        print("SKIP: tmux or dash not installed")
        return zelk_e2e.SKIPPED
    make_pane = pane or Pane
    failed = skipped = 0
    for case in cases:
        if case.__name__[5:] not in only:
            continue
        # Cases make FIFOs, small trees and files of a few MiB, never a
        # file larger than memory.
        tmp = tempfile.mkdtemp(prefix=prefix, dir=zelk_e2e.memory_dir())
        p = None
        try:
            p = make_pane(tmp)
            case(p, tmp)
            print("ok   %s" % case.__name__[5:])
        except Failure as e:
            failed += 1
            print("FAIL %s: %s" % (case.__name__[5:], e))
        except Skipped as e:
            skipped += 1
            print("SKIP %s: %s" % (case.__name__[5:], e))
        finally:
            if p:
                p.close()
            zelk_e2e.remove_tree(tmp)
    print("%d of %d failed" % (failed, len(only)) if failed else
          "all skipped" if skipped == len(only) else "all passed")
    return 1 if failed else zelk_e2e.SKIPPED if skipped == len(only) else 0


def main():
    return run_cases(CASES, "test_terminal.py")


if __name__ == "__main__":
    sys.exit(main())
