#!/usr/bin/env python3
"""Output that cannot be written, bytes a terminal would act on, and a
directory the sub-directory pass cannot list: what zelk writes on standard
output and standard error, its status, and how soon it stops.

How many files a run opened is read from inotify (IN_OPEN events on the
fixture directory), so a run that goes on after its output is gone shows.

Usage: test_faults_output.py path/to/zelk
"""
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line

WRITE_ERROR_STATUS = 255
FULL = b"zelk: write error: No space left on device\n"

_libc = ctypes.CDLL(None, use_errno=True)
_IN_OPEN, _IN_Q_OVERFLOW = 0x20, 0x4000
_IN_NONBLOCK, _IN_CLOEXEC = os.O_NONBLOCK, 0o2000000


class OpenWatch:
    """The names of the files opened in one directory while it is watched."""

    def __init__(self, path):
        self.fd = _libc.inotify_init1(_IN_NONBLOCK | _IN_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, path.encode(), _IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def opened(self):
        names = set()
        while True:
            try:
                data = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                break
            at = 0
            while at < len(data):
                _, mask, _, n = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + n].rstrip(b"\0")
                if mask & _IN_Q_OVERFLOW:
                    names.add(b"(overflow)")
                elif name:
                    names.add(name)
                at += 16 + n
        os.close(self.fd)
        return names


class Faults(ZelkCase):
    def many_files(self, count=200, lines=200):
        """`count` files of `lines` matching lines each, about 13 KB of output
        per file at the default 200 lines."""
        text = "".join("x %s\n" % ("m" * 60) for _ in range(lines))
        for i in range(count):
            self.write("many/f%04d.c" % i, text)
        return os.path.join(self.dir, "many")

    def watch(self, path):
        try:
            return OpenWatch(path)
        except OSError as e:
            self.skipTest("no inotify: %s" % e)

    def run_sh(self, script, stdout=subprocess.PIPE, preexec_fn=None, threads=None, binary=None):
        """Runs a dash/sh script with $0 set to zelk (or `binary`); returns
        the process. `threads` forces zelk's thread count (in the tests'
        own build, zelk_e2e.SEAMS)."""
        env = dict(os.environ)
        if threads is not None:
            env["ZELK_TEST_THREADS"] = str(threads)
            binary = binary or zelk_e2e.SEAMS
        return subprocess.run(["sh", "-c", script, binary or zelk_e2e.ZELK], cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                              timeout=60, start_new_session=True, preexec_fn=preexec_fn)

    # -- a full device: the message once, the status, an early stop ---------

    def test_full_device(self):
        self.write("f.txt", "x1\nx2\n")
        self.write("f256.txt", "x\n" * 256)
        rows = [
            # (command, what it stands for)
            ('"$0" x f.txt > /dev/full', "a small output, failing at the last flush"),
            ('"$0" x f256.txt > /dev/full', "256 matches: the count would read as 0"),
            ('"$0" > /dev/full', "the help screen"),
            ('"$0" x f.txt /m /nf f256.txt > /dev/full', "the summary never written"),
        ]
        for script, what in rows:
            with self.subTest(what):
                p = self.run_sh(script)
                self.assertEqual(FULL, p.stderr, what)
                self.assertEqual(WRITE_ERROR_STATUS, p.returncode, what)

    def test_full_device_stops_the_run(self):
        # One file after another: the run stops within a few files.
        many = self.many_files()
        watch = self.watch(many)
        p = self.run_sh('"$0" x "many/*.c" > /dev/full', threads=1)
        opened = watch.opened()
        self.assertEqual(FULL, p.stderr)
        self.assertEqual(WRITE_ERROR_STATUS, p.returncode)
        self.assertLess(len(opened), 40, "files opened after the write failed")

    def test_full_device_stops_the_files_searched_ahead(self):
        # Files searched ahead on other threads are opened before the write
        # fails; the stop ends them at once, and the look-ahead is bounded
        # by the memory held for what they found (about 16 MiB: some 1,100
        # of these files), so most of a large tree is never opened.
        many = self.many_files(count=3000)
        watch = self.watch(many)
        p = self.run_sh('"$0" x "many/*.c" > /dev/full', threads=8)
        opened = watch.opened()
        self.assertEqual(FULL, p.stderr)
        self.assertEqual(WRITE_ERROR_STATUS, p.returncode)
        self.assertLess(len(opened), 1500, "files opened ahead without bound")

    # -- a pipe left non-blocking by whoever started zelk: waited on ---------

    def test_non_blocking_pipe_is_waited_on(self):
        # A full pipe makes a non-blocking write fail with EAGAIN; the reader
        # is only slow, so zelk waits for room as a blocking write would and
        # every line arrives.
        self.many_files(count=100)
        want = self.run_sh('"$0" x "many/*.c"', threads=1)
        r, w = os.pipe()
        os.set_blocking(w, False)
        env = dict(os.environ, ZELK_TEST_THREADS="1")
        proc = subprocess.Popen([zelk_e2e.SEAMS, "x", "many/*.c"], cwd=self.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=w, stderr=subprocess.PIPE)
        os.close(w)
        time.sleep(0.3)  # the pipe fills meanwhile
        got = b""
        with os.fdopen(r, "rb") as f:
            while True:
                chunk = f.read(4096)
                if not chunk:
                    break
                got += chunk
                time.sleep(0.0005)
        err = proc.stderr.read()
        proc.stderr.close()
        self.assertEqual(b"", err)
        self.assertEqual(want.returncode, proc.wait(timeout=60))
        self.assertEqual(want.stdout, got)

    # -- a closed pipe: silent ------------------------------------------------

    def test_closed_pipe_with_sigpipe_ignored(self):
        # About 130 KB of output per file: zelk widens its pipe to as much as
        # 1 MiB, and what fills it before the reader is gone is some ten files.
        many = self.many_files(lines=2000)
        watch = self.watch(many)
        # An ignored signal stays ignored in what the shell starts.
        p = self.run_sh("trap '' PIPE; { \"$0\" x 'many/*.c'; echo $? > rc.txt; } | head -1",
                        threads=1)
        opened = watch.opened()
        self.assertEqual(b"\n", p.stdout)
        self.assertEqual(b"", p.stderr)
        with open(os.path.join(self.dir, "rc.txt")) as f:
            self.assertEqual(WRITE_ERROR_STATUS, int(f.read()))
        self.assertLess(len(opened), 40, "files opened after the pipe closed")

    def test_closed_pipe_by_sigpipe(self):
        # Some 2.6 MB of output, more than the widened pipe holds: zelk is
        # still writing when head is gone.
        self.many_files(count=20, lines=2000)
        p = self.run_sh("{ \"$0\" x 'many/*.c'; echo $? > rc.txt; } | head -1")
        self.assertEqual(b"", p.stderr)
        with open(os.path.join(self.dir, "rc.txt")) as f:
            self.assertEqual(128 + signal.SIGPIPE, int(f.read()))

    # -- bytes a terminal would act on, redirected: kept exactly -------------

    def test_control_bytes_kept_when_redirected(self):
        text = b"a\x9b[31mZ b\xc2\x9b1mY \x1b[0m \xe2\x82\xac \x80\x7f\x01"
        name = b"n\x9bx.c"
        with open(os.path.join(self.dir.encode(), name), "wb") as f:
            f.write(text + b"\n")
        out, rc = self.zelk("Z", "n*.c")
        self.assertEqual(b"\n**** " + name + b" ****\n" + line(1, text), out)
        self.assertEqual(1, rc)
        with open(os.path.join(self.dir, "out.txt"), "wb") as f:
            subprocess.run([zelk_e2e.ZELK, "Z", "n*.c"], cwd=self.dir, stdout=f,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=20)
        with open(os.path.join(self.dir, "out.txt"), "rb") as f:
            self.assertEqual(out, f.read())

    # -- a directory "/s" cannot list -------------------------------------------

    def test_unlistable_directory_under_s(self):
        self.write("a/f.c", "x 1\n")
        self.write("b/f.c", "x 2\n")
        self.write("locked/f.c", "x 3\n")
        os.chmod(os.path.join(self.dir, "locked"), 0)
        preexec = None
        binary = None
        if os.geteuid() == 0:
            # root lists any directory: the run is made as nobody
            binary = zelk_e2e.zelk_for_others(self)
            nobody = zelk_e2e.NOBODY
            preexec = lambda: (os.setgroups([]), os.setgid(nobody), os.setuid(nobody))
        rows = [
            ('"$0" x "*.c" "*.h" /s', header("a/f.c") + line(1, "x 1") + header("b/f.c") + line(1, "x 2"),
             b"zelk: locked: Permission denied\n", 2),
            ('"$0" x "locked/*.c" /s', b"", b"zelk: locked: Permission denied\nzelk: no files searched\n", 0),
        ]
        for script, out, err, rc in rows:
            with self.subTest(script):
                p = self.run_sh(script, preexec_fn=preexec, binary=binary)
                self.assertEqual(out, p.stdout)
                self.assertEqual(err, p.stderr)
                self.assertEqual(rc, p.returncode)


class OnATerminal(unittest.TestCase):
    """zelk's output on a real terminal: a tmux pane of 80x25 running dash."""

    def setUp(self):
        if not shutil.which("tmux") or not shutil.which("dash"):
            self.skipTest("tmux or dash not installed")
        self.dir = tempfile.mkdtemp(prefix="zf")
        self.sock = os.path.join(self.dir, "sock")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
                    "TERM": "screen", "LANG": "C"}
        os.symlink(zelk_e2e.ZELK, os.path.join(self.dir, "zelk"))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "t",
                  "cd %s && env PS1='$ ' dash" % self.dir)
        self.wait_for(lambda s: s[0].startswith("$"), "the prompt")

    def tearDown(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], env=self.env,
                       capture_output=True, timeout=10)
        zelk_e2e.remove_tree(self.dir)

    def tmux(self, *args):
        r = subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", *args], env=self.env,
                           capture_output=True, timeout=10)
        self.assertEqual(0, r.returncode, r.stderr)
        return r.stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").decode("latin-1").split("\n")

    def wait_for(self, pred, what):
        end = time.monotonic() + 10
        while True:
            s = self.screen()
            if pred(s):
                return s
            if time.monotonic() > end:
                self.fail("timed out waiting for %s:\n%s" % (what, "\n".join(s)))
            time.sleep(0.05)

    def test_control_bytes_shown_as_dots(self):
        with open(os.path.join(self.dir.encode(), b"n\x9bx.c"), "wb") as f:
            f.write(b"a\x9b[31mZ b\xc2\x9b1mY \x1b[0m \x80\x7f\x01 end\n")
        self.tmux("send-keys", "-t", "t", "-l", "clear; ./zelk Z 'n*.c'; echo \"rc=$?\"")
        self.tmux("send-keys", "-t", "t", "Enter")
        s = self.wait_for(lambda s: any(re.match(r"rc=\d+$", l) for l in s), "the run to end")
        self.assertIn("**** n.x.c ****", s)
        self.assertIn("     1: a.[31mZ b..1mY .[0m ... end", s)
        self.assertIn("rc=1", s)


if __name__ == "__main__":
    zelk_e2e.main()
