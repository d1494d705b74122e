"""Shared pieces of the end-to-end tests: a temporary directory of fixtures
and a way to run the zelk binary in it and get its output and status."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ZELK = None  # path of the binary, taken from the command line


class ZelkCase(unittest.TestCase):
    """A test case with a fresh temporary directory as the working directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zelk-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data, mode=None):
        """Writes a fixture file; `data` is bytes or str."""
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(data, str):
            data = data.encode()
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def zelk(self, *args, timeout=20, stdin=subprocess.DEVNULL):
        """Runs zelk with `args` in the fixture directory; returns
        (stdout bytes, exit status). Standard output is a pipe, so the run
        is one without a terminal."""
        proc = subprocess.run([ZELK] + [a if isinstance(a, (str, bytes)) else str(a) for a in args],
                              cwd=self.dir, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout,
                              start_new_session=True)
        self.last_stderr = proc.stderr
        return proc.stdout, proc.returncode


NOBODY = 65534  # the user a root run drops to, where root would read anything
_copy_for_others = None


def reachable_by_others(path):
    """Whether a user who is neither the owner nor in the group can reach
    `path`: every directory above it (and it, when it is one) searchable by
    others."""
    path = os.path.abspath(path)
    while True:
        st = os.stat(path)
        if os.path.isdir(path) and not st.st_mode & 0o001:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def zelk_for_others(case):
    """The zelk binary where another user can run it: a copy in a fresh
    world-readable temporary directory, made once per test run, since the
    build tree may lie under a home of mode 700 (as /root is). Opens the
    case's fixture directory to others too. Skips `case` when either cannot
    be reached by another user."""
    global _copy_for_others
    os.chmod(case.dir, 0o755)
    if not reachable_by_others(case.dir):
        case.skipTest("the temporary directory %s cannot be reached by another user" % case.dir)
    if _copy_for_others is None:
        where = tempfile.mkdtemp(prefix="zelk-bin-")
        os.chmod(where, 0o755)
        _copy_for_others = os.path.join(where, "zelk")
        shutil.copy2(ZELK, _copy_for_others)
        os.chmod(_copy_for_others, 0o755)
        atexit.register(shutil.rmtree, where, ignore_errors=True)
    if not reachable_by_others(_copy_for_others):
        case.skipTest("a copy of zelk in %s cannot be reached by another user"
                      % os.path.dirname(_copy_for_others))
    return _copy_for_others


def header(path):
    return b"\n**** " + path.encode() + b" ****\n"


def line(number, text):
    if isinstance(text, str):
        text = text.encode()
    return b"%6d: " % number + text + b"\n"


def main():
    global ZELK
    if len(sys.argv) < 2:
        sys.exit("usage: test_*.py PATH-TO-ZELK [unittest args]")
    ZELK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
