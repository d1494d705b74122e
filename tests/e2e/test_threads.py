"""Files searched ahead on other threads are shown exactly as a run on one
thread shows them: over random trees (hundreds of files, random matches,
text and binary files, large ones), with switches from the whole table, the
output and the exit status with every thread count from 2 to 16 are those of
the run with one thread, byte for byte. The runs are those of the tests' own
build, zelk-seams: the thread count is forced with ZELK_TEST_THREADS; the
engine's limits are made tiny with ZELK_TEST_LIMITS (a ring of four files,
eight record chunks, a worker line of 4 KiB, listings of a few KiB kept), so
that the ring wraps, the pool runs dry and workers give files back all the
time."""
import os
import random
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase

WORDS = ["alpha", "beta", "count", "x", "_count", "counter", "Count", "COUNT",
         "struct", "a", "if", "(", ")", "{", "};", ";", "/*", "*/", "//", "=",
         "needle", "needles", "\t", "  "]

SWITCH_TABLE = ["/g", "/w", "/w0", "/w1", "/w2", "/z", "/z0", "/z1", "/z2", "/v",
                "/v0", "/v1", "/v2", "/x", "/xc", "/xa", "/l3", "/l", "/l0};",
                "/l;{", "/l40", "/a1", "/a2", "/m", "/nl", "/nf", "/f", "/t4",
                "/b", "/nt", "/i0(", "/i1(", "/e1;", "/e2)", "/q", "/s", "/t2"]

PATTERNS = ["count", "needle", "x", "count|needle|struct", "COUNT", ";", "/*",
            "a|b|c|d|e|f|g|h|i|j", "alpha beta", "\\t", "struct"]


TINY_LIMITS = "ring=4,chunks=8,share_min=2,line=4096,kept_listings=3000"


def text_file(rng, lines, hot):
    out = []
    for _ in range(lines):
        n = rng.randrange(0, 12)
        words = [rng.choice(WORDS) if rng.random() < hot else "plain" for _ in range(n)]
        line = " ".join(words)
        r = rng.random()
        if r < 0.01:
            line += "\r"
        elif r < 0.012:
            line += "\0tail"
        out.append(line)
    data = "\n".join(out)
    if rng.random() < 0.5:
        data += "\n"
    if rng.random() < 0.02:
        data += "\x1aafter count"
    return data.encode("latin-1")


def binary_file(rng, size):
    data = bytearray(rng.randrange(256) for _ in range(size))
    for _ in range(rng.randrange(0, 6)):
        word = rng.choice([b"count", b"needle", b"x", b"struct"])
        at = rng.randrange(0, max(1, size - len(word)))
        data[at:at + len(word)] = word
    return bytes(data)


ROUNDS = 24          # random runs over the one tree
ROUNDS_PER_CASE = 2  # each case makes the tree and takes a few rounds


def random_runs():
    """The arguments of every round, drawn in turn from one generator."""
    rng = random.Random(7)
    # Names without wildcards too: found, missing, and a directory.
    specs = ["*.c", "*.h", "*.asm", "*.txt", "*.exe", "*.obj", "*.cpp", "*",
             "sub2/*.c", "sub2/deep/*", "f001.c", "sub1/large.c", "nosuch.c", "sub1",
             "sub2/f003.c"]
    runs = []
    for round_ in range(ROUNDS):
        pattern = rng.choice(PATTERNS)
        switches = rng.sample(SWITCH_TABLE, rng.randrange(0, 4))
        if round_ % 8 == 0:
            switches = [s for s in switches if s != "/q"]
        chosen = rng.sample(specs, rng.randrange(1, 4))
        runs.append([pattern] + chosen + switches)
    return runs


class ThreadsMatchOneThread(ZelkCase):
    def make_tree(self, seed):
        rng = random.Random(seed)
        exts = [".c", ".h", ".asm", ".txt", ".exe", ".obj", ".cpp", ""]
        for d in ["", "sub1/", "sub2/", "sub2/deep/"]:
            for i in range(rng.randrange(60, 120)):
                ext = rng.choice(exts)
                name = "%sf%03d%s" % (d, i, ext)
                if ext in (".exe", ".obj"):
                    data = binary_file(rng, rng.randrange(0, 3000))
                else:
                    r = rng.random()
                    if r < 0.05:
                        data = b""
                    elif r < 0.08:
                        # Many matching lines: more than a record may hold.
                        data = b"count needle x;\n" * rng.randrange(20000, 90000)
                    elif r < 0.10:
                        # A line longer than a worker holds at tiny limits.
                        data = b"count\n" + b"plain " * rng.randrange(1500, 3000) + b"\nneedle x\n"
                    else:
                        data = text_file(rng, rng.randrange(1, 200), rng.random())
                self.write(name, data)
        # One file large enough to be left to the showing thread.
        self.write("sub1/large.c", (b"plain text here\n" * 300000) + b"count at the end\n")

    def run_with(self, threads, args, limits=None):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads))
        if limits:
            env["ZELK_TEST_LIMITS"] = limits
        proc = subprocess.run([zelk_e2e.SEAMS] + args, cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, start_new_session=True)
        return proc.stdout, proc.stderr, proc.returncode

    def check_rounds(self, first):
        """Rounds `first` on of the random runs, ROUNDS_PER_CASE of them,
        over the tree they share."""
        self.make_tree(20261220)
        for args in random_runs()[first:first + ROUNDS_PER_CASE]:
            want = self.run_with(1, args)
            runs = [(threads, None) for threads in range(2, 17)]
            runs += [(threads, TINY_LIMITS) for threads in (2, 5, 16)]
            for threads, limits in runs:
                got = self.run_with(threads, args, limits)
                what = "%s with %d threads%s" % (args, threads, ", tiny limits" if limits else "")
                self.assertEqual(want[2], got[2], "status: " + what)
                self.assertEqual(want[0], got[0], "output: " + what)
                self.assertEqual(want[1], got[1], "messages: " + what)

    def test_deep_trees_walked_in_order(self):
        # Directories whose names sort around the separator ("a", "a-b",
        # "a b", "a0"), hidden ones and links to directories (never entered),
        # one unreadable, typed steps after "**", and a chain of directories
        # whose paths pass the length from which files are opened through
        # their directory.
        rng = random.Random(99)
        names = ["a", "a-b", "a b", "a0", "a.b", "A", "_x", "inc", ".hid", "z"]

        def fill(d, depth):
            for i in range(rng.randrange(0, 4)):
                self.write(os.path.join(d, "f%d%s" % (i, rng.choice([".c", ".h"]))),
                           b"plain\n" + (b"needle here\n" if rng.random() < 0.5 else b""))
            if depth == 0:
                return
            for n in rng.sample(names, rng.randrange(0, 5)):
                sub = os.path.join(d, n)
                os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
                fill(sub, depth - 1)

        fill("t", 5)
        os.symlink("../t", os.path.join(self.dir, "t", "loop"))
        os.makedirs(os.path.join(self.dir, "t", "inc"), exist_ok=True)
        os.makedirs(os.path.join(self.dir, "t", "lnk"))
        os.symlink("../inc", os.path.join(self.dir, "t", "lnk", "inc"))
        os.makedirs(os.path.join(self.dir, "t", "shut"))
        self.write("t/shut/f.c", b"needle\n")
        os.chmod(os.path.join(self.dir, "t", "shut"), 0)
        os.makedirs(os.path.join(self.dir, "t", "z"), exist_ok=True)
        fd = os.open(os.path.join(self.dir, "t", "z"), os.O_RDONLY | os.O_DIRECTORY)
        for i in range(70):  # paths beyond PATH_MAX at the bottom
            name = ("d%02d" % i) * 20
            os.mkdir(name, dir_fd=fd)
            nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nfd
        for name, data in (("deep.c", b"needle at the bottom\n"), ("deep.h", b"needle\n")):
            with open(os.open(name, os.O_WRONLY | os.O_CREAT, dir_fd=fd), "wb") as f:
                f.write(data)
        os.close(fd)
        runs = [["needle", "t/**/*.c"], ["needle", "t/**/*.c", "t/**/*.h"],
                ["needle", "t/**/inc/*.h", "t/**/*.c", "/m"], ["needle", "t/**/a/**/*", "/nf"],
                ["here", "t/**/f1.c", "t/**/*.h", "/s"], ["needle", "t/**/*", "/q"]]
        try:
            for args in runs:
                want = self.run_with(1, args)
                if args[1] == "t/**/*.c":
                    self.assertIn(b"/deep.c ****\n     1: needle at the bottom", want[0])
                for threads in (2, 3, 8, 16):
                    self.assertEqual(want, self.run_with(threads, args),
                                     "%s with %d threads" % (args, threads))
        finally:
            os.chmod(os.path.join(self.dir, "t", "shut"), 0o755)

    def test_names_without_wildcards(self):
        # Many named files, some missing or directories: looked up ahead, in
        # parallel, yet counted and shown as one thread does.
        names = []
        for i in range(400):
            if i % 7 == 3:
                names.append("missing%03d.c" % i)
            elif i % 11 == 5:
                os.mkdir(os.path.join(self.dir, "d%03d.c" % i))
                names.append("d%03d.c" % i)
            else:
                self.write("n%03d.c" % i, b"plain\n" + (b"needle\n" if i % 3 else b""))
                names.append("n%03d.c" % i)
        want = self.run_with(1, ["needle"] + names + ["/m"])
        for threads in (2, 5, 16):
            self.assertEqual(want, self.run_with(threads, ["needle"] + names + ["/m"]), threads)

    def test_quiet_mode_ends_at_the_first_match_in_order(self):
        # The first match lies in the last file of the order; every other
        # file is searched ahead and has nothing.
        for i in range(300):
            self.write("a%03d.c" % i, b"plain\n" * 50)
        self.write("z.c", b"plain\nneedle\n")
        for threads in (1, 4, 16):
            out, _, rc = self.run_with(threads, ["needle", "*.c", "/q"])
            self.assertEqual((b"", 1), (out, rc), threads)
        self.write("m.c", b"needle\n")
        for threads in (1, 4, 16):
            out, _, rc = self.run_with(threads, ["needle", "*.c", "/q", "/m"])
            self.assertEqual((b"", 1), (out, rc), threads)

    def test_a_closed_pipe_ends_the_run(self):
        for i in range(200):
            self.write("f%03d.c" % i, b"needle\n" * 100)
        for threads in (1, 8):
            env = dict(os.environ, ZELK_TEST_THREADS=str(threads))
            proc = subprocess.run("%s needle '*.c' | head -3" % zelk_e2e.SEAMS, shell=True,
                                  cwd=self.dir, env=env, stdout=subprocess.PIPE, timeout=60)
            self.assertEqual(b"\n**** f000.c ****\n     1: needle\n", proc.stdout)


# The random rounds as cases of a few rounds each:
# test_every_thread_count_writes_what_one_thread_writes_1 and on.
for case in range(ROUNDS // ROUNDS_PER_CASE):
    setattr(ThreadsMatchOneThread,
            "test_every_thread_count_writes_what_one_thread_writes_%d" % (case + 1),
            lambda self, first=case * ROUNDS_PER_CASE: self.check_rounds(first))


if __name__ == "__main__":
    zelk_e2e.main()
