"""Shared pieces of the end-to-end tests: a temporary directory of fixtures
and a way to run the zelk binary in it and get its output and status."""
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
