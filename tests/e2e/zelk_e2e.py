"""Shared pieces of the end-to-end tests: a temporary directory of fixtures
and a way to run the zelk binary in it and get its output and status."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ZELK = None  # path of the binary, taken from the command line
# The tests' own build of it, beside it: the same program, which also reads
# the test seams from its environment (ZELK_TEST_THREADS, ZELK_TEST_LIMITS,
# ZELK_TEST_CUT). The cases that set one run it; zelk itself reads none.
SEAMS = None
# The exit status of a script whose case skipped itself (ctest reports it
# as skipped).
SKIPPED = 77


def seams_beside(binary):
    """The path of zelk-seams in the directory of the zelk `binary`."""
    return os.path.join(os.path.dirname(binary), "zelk-seams")


def runs_installed_zelk(args):
    """Whether a command runs zelk itself (not zelk-seams): an argument
    whose name is "zelk", or a shell line that names it."""
    if isinstance(args, (str, bytes)):
        text = args if isinstance(args, str) else args.decode(errors="replace")
        return re.search(r"(?:^|[\s/])zelk(?=\s|$)", text) is not None
    return any(isinstance(a, str) and os.path.basename(a) == "zelk" for a in args)


class _SeamGuard(subprocess.Popen):
    """Every process a test starts: one given a seam's variable that runs
    zelk itself, which reads none, would test nothing, and fails at once."""

    def __init__(self, args, *rest, **kw):
        env = kw.get("env")
        if env and any(k.startswith("ZELK_TEST_") for k in env) and runs_installed_zelk(args):
            raise AssertionError("a test seam set for zelk, which reads none: run zelk_e2e.SEAMS")
        super().__init__(args, *rest, **kw)


subprocess.Popen = _SeamGuard


class ZelkCase(unittest.TestCase):
    """A test case with a fresh temporary directory as the working directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zelk-e2e-")

    def tearDown(self):
        remove_tree(self.dir)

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


def sanitized(binary):
    """True for a build with the address or thread sanitizer, which
    reserves more address space than any memory limit leaves, and needs
    descriptors of its own."""
    with open(binary, "rb") as f:
        data = f.read()
    return b"__asan_init" in data or b"__tsan_init" in data


def remove_tree(top):
    """Removes the directory `top` and all below it, also the directories a
    case made unreadable or unsearchable (mode 000, 0311): each is opened to
    its owner first, as a user who is not root must before removing what
    is in it."""
    def open_up(path):
        try:
            os.chmod(path, 0o700)
            entries = list(os.scandir(path))
        except OSError:
            return
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                open_up(entry.path)

    open_up(top)
    shutil.rmtree(top, ignore_errors=True)


def memory_dir():
    """/dev/shm when it is a writable memory file system with room to
    spare, else None (the default temporary directory). Trees of many
    directories or files are made and removed there many times faster than
    on a disk, whose journal makes each removal wait."""
    try:
        with open("/proc/mounts") as f:
            if not any(l.split()[1:3] == ["/dev/shm", "tmpfs"] for l in f):
                return None
        st = os.statvfs("/dev/shm")
    except OSError:
        return None
    roomy = st.f_bavail * st.f_frsize >= 2 << 30 and st.f_favail >= 1000000
    return "/dev/shm" if roomy and os.access("/dev/shm", os.W_OK | os.X_OK) else None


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


def cases_to_run(names, script):
    """What the command line asks of a script whose cases are `names`:
    "--list" in place of the binary prints the names; else the binary comes
    first, then the cases to run (all when none is named), where a name
    that is no case is a failure. Returns (binary, names to run), or the
    script's exit status when there is nothing to run."""
    if len(sys.argv) > 1 and sys.argv[1] == "--list":
        print("\n".join(names))
        return 0
    if len(sys.argv) < 2:
        print("usage: %s PATH-TO-ZELK [CASE...] | --list" % script)
        return 2
    only = sys.argv[2:]
    unknown = [n for n in only if n not in names]
    if unknown:
        print("FAIL no such case: " + " ".join(unknown))
        return 1
    return os.path.abspath(sys.argv[1]), only or list(names)


def test_methods(names):
    """The test methods of the test classes among `names` (a module's
    globals) by case name (the method's name without "test_")."""
    found = {}
    for obj in list(names.values()):
        if isinstance(obj, type) and issubclass(obj, unittest.TestCase):
            for method in unittest.defaultTestLoader.getTestCaseNames(obj):
                name = method[len("test_"):] if method.startswith("test_") else method
                if name in found:
                    sys.exit("two test methods named %s" % method)
                found[name] = obj(method)
    return found


def main():
    """Runs the calling script's test methods as cases (see cases_to_run)."""
    global ZELK, SEAMS
    script = sys._getframe(1).f_globals
    cases = test_methods(script)
    picked = cases_to_run(sorted(cases), os.path.basename(script["__file__"]))
    if isinstance(picked, int):
        sys.exit(picked)
    ZELK, names = picked
    SEAMS = seams_beside(ZELK)
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(cases[n] for n in names))
    if not result.wasSuccessful():
        sys.exit(1)
    # Every case asked for skipped itself: not a pass.
    sys.exit(SKIPPED if len(result.skipped) == result.testsRun else 0)
