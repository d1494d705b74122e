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
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ZELK = os.path.realpath(sys.argv[1]) if len(sys.argv) > 1 else ""
WAIT = 10.0      # longest wait for anything to show, in seconds
KEY_GAP = 0.25   # between keys: well above the program's Esc wait
PROMPT = "-- Pause --"
CONTINUE = "   -- Continue --"


class Failure(Exception):
    pass


def check(cond, what, screen=None):
    if not cond:
        raise Failure(what + ("\n--- screen ---\n" + "\n".join(screen) if screen else ""))


class Pane:
    """One tmux server with one 80x25 pane running dash."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.sock = os.path.join(tmp, "sock")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": tmp,
            "PS1": "$ ",
            "TERM": "screen",
            "LANG": "C",
        }
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "t", "dash")
        self.tty = self.tmux("display", "-p", "-t", "t", "#{pane_tty}").strip()
        self.shell_pid = int(self.tmux("display", "-p", "-t", "t", "#{pane_pid}").strip())
        self.wait_for(lambda s: s[0].startswith("$"), "the shell's prompt")
        self.modes_at_start = self.modes()

    def tmux(self, *args):
        r = subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", *args],
                           env=self.env, capture_output=True, text=True, timeout=WAIT)
        if r.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), r.stderr))
        return r.stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], env=self.env,
                       capture_output=True, timeout=WAIT)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def run(self, command):
        """Types a command line ending with its exit status shown as rc=N."""
        self.type(command + '; echo "rc=$?"')
        self.key("Enter")

    def key(self, name):
        self.tmux("send-keys", "-t", "t", name)
        time.sleep(KEY_GAP)

    def screen(self):
        lines = self.tmux("capture-pane", "-p", "-t", "t").split("\n")
        lines = (lines + [""] * 25)[:25]
        return lines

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

    def wait_rc(self):
        s = self.wait_for(lambda s: any(l.startswith("rc=") for l in s), "the command to end")
        rc = [l for l in s if l.startswith("rc=")][-1]
        return int(rc[3:]), s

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
                    if os.readlink("/proc/%d/exe" % pid) == ZELK:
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
                    with self.lock:
                        pending, self.to_write = self.to_write, []
                    for data in pending:
                        f.write(data)
                    if self.block:
                        f.write(self.block)
                    time.sleep(0.02)
        except (BrokenPipeError, OSError):
            pass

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


def row_of(screen, text):
    for i, line in enumerate(screen):
        if text in line:
            return i
    return -1


# ---------------------------------------------------------------------------
# Cases. Each gets a fresh pane and a fresh directory.

def case_status_line_then_header(p, d):
    fifo = os.path.join(d, "slow.c")
    feed = Feeder(fifo)
    try:
        p.run("%s needle %s" % (ZELK, fifo))
        status = "Search %s ... " % fifo
        s = p.wait_for(lambda s: s[1] == status.rstrip(), "the status line")
        check(p.cursor() == (1, len(status)), "cursor not after the status line", s)
        p.expect_search_mode()
        feed.send(b"a needle here\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(rc == 1, "rc %d" % rc, s)
    # The header's empty line was written over the status line.
    check(s[1] == "" and s[2] == "**** %s ****" % fifo and s[3] == "     1: a needle here",
          "header not where the status line stood", s)
    check(row_of(s, "Search ") < 0, "status line left on screen", s)
    p.expect_modes_restored(s)


def case_status_line_when_redirected(p, d):
    fifo = os.path.join(d, "slow.c")
    out = os.path.join(d, "out.txt")
    feed = Feeder(fifo)
    try:
        p.run("%s needle %s > %s" % (ZELK, fifo, out))
        p.wait_for(lambda s: s[1] == "Search %s ..." % fifo, "the status line")
        p.expect_search_mode()
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(rc == 1 and s[1] == "rc=1", "status line not erased at the end", s)
    with open(out, "rb") as f:
        check(f.read() == ("\n**** %s ****\n     1: needle\n" % fifo).encode(), "output file")
    p.expect_modes_restored(s)


def case_control_bytes_in_a_name(p, d):
    fifo = os.path.join(d, "a\x1b[7mb\x07.c")
    feed = Feeder(fifo)
    try:
        p.run("%s needle %s/a*.c" % (ZELK, d))
        shown = "Search %s/a.[7mb..c ..." % d
        p.wait_for(lambda s: s[1] == shown, "the status line with '.' for control bytes")
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(s[2] == "**** %s/a.[7mb..c ****" % d, "header shows control bytes", s)
    p.expect_modes_restored(s)


def case_space_pauses_other_keys_continue_backspace_skips(p, d):
    fifo = os.path.join(d, "stream.c")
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

    feed = Counting(fifo)
    try:
        p.run("%s needle %s /nl" % (ZELK, fifo))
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
        p.key("Up")  # a cursor key is some other key: the search goes on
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
    for key in ("Escape", "C-c"):
        fifo = os.path.join(d, "stream-%s.c" % key)
        feed = Feeder(fifo, stream_block())
        try:
            p.run("clear; %s needle %s" % (ZELK, fifo))
            p.wait_for(lambda s: row_of(s, "Search ") >= 0, "the status line")
            p.expect_search_mode()
            p.key(key)
            rc, s = p.wait_rc()
        finally:
            feed.finish()
        check(row_of(s, 'Terminated when zelking "%s"' % fifo) >= 0, key + ": no ending", s)
        check(rc == 0 and row_of(s, "Search ") < 0, key + ": rc or status line", s)
        p.expect_modes_restored(s)


def case_pauses_at_match_and_page(p, d):
    one = os.path.join(d, "one.c")
    with open(one, "w") as f:
        f.write("".join("needle %d\n" % i for i in range(1, 6)))
    p.run("%s needle %s /p" % (ZELK, one))
    s = p.wait_for(lambda s: s[3] == "     1: needle 1" and s[4][65:76] == PROMPT,
                   "the /p pause after the first match")
    check(s[5] == "", "went on before the key", s)
    p.expect_search_mode()
    p.key("Escape")
    rc, s = p.wait_rc()
    check(rc == 1 and s[5] == "Found pattern in %s" % one and s[6] == "rc=1",
          "the ending after Esc at a pause", s)
    p.expect_modes_restored(s)

    many = os.path.join(d, "many.c")
    with open(many, "w") as f:
        f.write("".join("needle %d\n" % i for i in range(1, 60)))
    p.run("clear; %s needle %s /pp" % (ZELK, many))
    # The header counts 2 rows: the first page pause follows line 22.
    s = p.wait_for(lambda s: any(l[65:76] == PROMPT for l in s), "the page pause")
    numbered = [l for l in s if l.startswith("    ")]
    check(numbered[-1].startswith("    22: needle 22"), "first page pause not after line 22", s)
    p.key("BSpace")  # skips the file and ends page pausing
    rc, s = p.wait_rc()
    check(rc == 22 and row_of(s, PROMPT) < 0, "Backspace at a page pause", s)
    p.expect_modes_restored(s)


def case_help_is_paged(p, d):
    p.run(ZELK)
    s = p.wait_for(lambda s: s[24] == CONTINUE, "the first help prompt")
    check(s[0].startswith("=======") and s[1] == "", "the help's first page", s)
    p.expect_search_mode()
    p.key("Space")
    s = p.wait_for(lambda s: s[24] == CONTINUE and row_of(s, "-t##") >= 0, "the second prompt")
    check(s[23].startswith("  -t##"), "text 48 before the second prompt", s)
    check(row_of(s, "-- Continue") == 24, "first prompt not overwritten", s)
    p.key("Escape")
    rc, s = p.wait_rc()
    check(rc == 0 and row_of(s, "  -t##") >= 0 and row_of(s, "  -a##") < 0,
          "Esc at the help prompt", s)
    check(row_of(s, "Continue") < 0, "prompt left on screen", s)
    p.expect_modes_restored(s)


def case_pipe_leaves_the_terminal_alone(p, d):
    fifo = os.path.join(d, "stream.c")
    out = os.path.join(d, "out.txt")
    feed = Feeder(fifo, stream_block(b"x"))
    try:
        p.run("%s needle %s | (trap '' INT; cat > %s)" % (ZELK, fifo, out))
        end = time.monotonic() + WAIT
        while (not os.path.exists(out) or os.path.getsize(out) == 0) and time.monotonic() < end:
            time.sleep(0.05)
        check(p.modes() == p.modes_at_start, "modes changed with a pipe")
        check(row_of(p.screen(), "Search") < 0, "status line drawn with a pipe")
        p.key("C-c")  # Ctrl-C still ends the run, with its ending lines
        rc, s = p.wait_rc()
    finally:
        feed.finish()
    with open(out, "rb") as f:
        text = f.read()
    check(text.endswith(('\nFound pattern in %s\n' % fifo).encode()),
          "ending after Ctrl-C: %r" % text[-120:])
    p.expect_modes_restored(s)

    big = os.path.join(d, "big.c")
    with open(big, "w") as f:
        f.write("needle\n" * 50000)
    p.run("clear; %s needle %s | head -1" % (ZELK, big))
    rc, s = p.wait_rc()
    check(s[1] == "" and s[2] == "rc=0", "| head -1", s)
    p.expect_modes_restored(s)


def case_signals_restore_the_terminal(p, d):
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        fifo = os.path.join(d, "wait-%d.c" % sig)
        feed = Feeder(fifo)
        try:
            p.run("clear; ulimit -c 0; %s needle %s > /dev/null" % (ZELK, fifo))
            p.wait_for(lambda s: row_of(s, "Search ") >= 0, "the status line")
            p.expect_search_mode()
            os.kill(p.zelk_pid(), sig)
            rc, s = p.wait_rc()
        finally:
            feed.finish()
        check(rc == 128 + sig, "%s: rc %d" % (sig.name, rc), s)
        check(row_of(s, "Search ") < 0, sig.name + ": status line left", s)
        p.expect_modes_restored(s)


def case_ctrl_z_and_fg(p, d):
    fifo = os.path.join(d, "wait.c")
    feed = Feeder(fifo)
    try:
        p.run("%s needle %s" % (ZELK, fifo))
        p.wait_for(lambda s: row_of(s, "Search ") >= 0, "the status line")
        p.expect_search_mode()
        p.key("C-z")
        p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
        p.wait_modes(lambda f: "icanon" in f and "echo" in f, "restored while stopped")
        p.type("fg")
        p.key("Enter")
        p.expect_search_mode()
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(rc == 1, "rc after fg", s)
    p.expect_modes_restored(s)


def case_background_job_leaves_the_terminal_alone(p, d):
    fifo = os.path.join(d, "wait.c")
    out = os.path.join(d, "out.txt")
    feed = Feeder(fifo)
    try:
        p.type("%s needle %s > %s &" % (ZELK, fifo, out))
        p.key("Enter")
        feed.opened.wait(WAIT)
        time.sleep(0.3)
        check(p.modes() == p.modes_at_start, "a background job changed the modes")
        check(row_of(p.screen(), "Search") < 0, "a background job drew a status line")
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    p.run("wait $!")
    rc, s = p.wait_rc()
    check(rc == 1 and row_of(s, "Stopped") < 0, "background job", s)
    p.expect_modes_restored(s)


def case_quiet_and_redirected_pauses(p, d):
    src = os.path.join(d, "q.c")
    with open(src, "w") as f:
        f.write("needle\n" * 30)
    p.run("%s needle %s /q" % (ZELK, src))
    rc, s = p.wait_rc()
    check(rc == 1 and s[1] == "rc=1", "/q", s)
    p.expect_modes_restored(s)
    p.run("clear; %s needle %s /p /ps /pp > %s/out.txt" % (ZELK, src, d))
    rc, s = p.wait_rc()  # bounded: a redirected run never pauses
    check(rc == 30 and s[1] == "rc=30", "pauses with redirected output", s)
    p.expect_modes_restored(s)


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    if not ZELK:
        print("usage: test_terminal.py path/to/zelk")
        return 2
    if not shutil.which("tmux") or not shutil.which("dash"):
        print("SKIP: tmux or dash not installed")
        return 0
    only = sys.argv[2:]
    failed = 0
    for case in CASES:
        if only and case.__name__[5:] not in only:
            continue
        tmp = tempfile.mkdtemp(prefix="zelk-term-")
        p = None
        try:
            p = Pane(tmp)
            case(p, tmp)
            print("ok   %s" % case.__name__[5:])
        except Failure as e:
            failed += 1
            print("FAIL %s: %s" % (case.__name__[5:], e))
        finally:
            if p:
                p.close()
            shutil.rmtree(tmp, ignore_errors=True)
    print("%d of %d failed" % (failed, len(CASES)) if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
