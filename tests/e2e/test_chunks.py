"""A large file is searched in chunks on the search threads, and shown exactly
as a run on one thread shows it: with tiny chunks (the limits that
ZELK_TEST_LIMITS sets in the tests' own build, zelk-seams, make every file
"large"), over random files whose comments, display groups, long lines, CR,
NUL and Ctrl-Z cross the chunk ends, and binary files whose overlapping matches and dump rows do, the output, the
messages and the exit status with 2 to 16 threads are those of one thread,
byte for byte."""
import os
import random
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase

WORDS = ["count", "x", "counter", "Count", "struct", "a", "if", "(", ")", "{", "};",
         ";", "/*", "*/", "//", "/*x*/", "needle", "\t", "  ", "**/", "/*/"]

SWITCHES = ["/g", "/w", "/w1", "/z", "/v", "/v1", "/x", "/xc", "/xa", "/l3", "/l", "/l0};",
            "/l;{", "/l25", "/a1", "/a2", "/m", "/nl", "/nf", "/f", "/t4", "/b", "/i0(",
            "/e1;", "/q"]

PATTERNS = ["count", "needle", "x", "count|needle|struct", "COUNT", ";", "/*", "xx",
            "a|b|c|d|e|f|g|h|i|j", "\\t", "struct", "**"]


def text_file(rng, size):
    out, total = [], 0
    hot = rng.random()
    while total < size:
        r = rng.random()
        if r < 0.02:
            line = "x" * rng.randrange(300, 3000)  # longer than a chunk
        else:
            n = rng.randrange(0, 12)
            line = " ".join(rng.choice(WORDS) if rng.random() < hot else "plain"
                            for _ in range(n))
        r = rng.random()
        if r < 0.02:
            line += "\r"
        elif r < 0.03:
            line = "a\rb" + line
        elif r < 0.035:
            line += "\0count tail"
        elif r < 0.04:
            line = "/* open\n" * rng.randrange(1, 30) + line + " */"
        out.append(line)
        total += len(line) + 1
    data = "\n".join(out)
    if rng.random() < 0.5:
        data += "\n"
    if rng.random() < 0.2:
        data += "\r\r"
    if rng.random() < 0.15:
        at = rng.randrange(len(data) // 2, len(data) + 1)
        data = data[:at] + "\x1a" + data[at:] + "after count"
    return data.encode("latin-1")


def binary_file(rng, size):
    data = bytearray(rng.randrange(256) for _ in range(size))
    for _ in range(rng.randrange(0, 40)):
        word = rng.choice([b"count", b"needle", b"x", b"xxxx", b"struct", b"**"])
        at = rng.randrange(0, max(1, size - len(word)))
        data[at:at + len(word)] = word
    return bytes(data)


ROUNDS = 40          # random rounds, each of files and a command
ROUNDS_PER_CASE = 5


def random_rounds(upto):
    """The first `upto` rounds, drawn in turn from one generator: for each,
    the files it writes (name, bytes), its arguments, and the thread counts
    and limits of the runs compared with the run on one thread."""
    rng = random.Random(20261221)
    rounds = []
    for _ in range(upto):
        files = []
        for i in range(rng.randrange(2, 5)):
            ext = rng.choice([".c", ".h", ".asm", ".txt", ".exe", ".obj"])
            size = rng.randrange(1, 40000)
            data = binary_file(rng, size) if ext in (".exe", ".obj") else text_file(rng, size)
            files.append(("f%d%s" % (i, ext), data))
        pattern = rng.choice(PATTERNS)
        switches = rng.sample(SWITCHES, rng.randrange(0, 4))
        specs = ["*"] if rng.random() < 0.5 else rng.sample([n for n, _ in files], 1)
        runs = []
        for threads in sorted(rng.sample(range(2, 17), 3)):
            limits = "split=1,split_bytes=%d,split_ahead=%d" % (rng.choice([1, 16, 64, 300, 1000, 5000]),
                                                                rng.choice([2, 3, 8, 64]))
            runs.append((threads, limits))
        rounds.append((files, [pattern] + specs + switches, runs))
    return rounds


class ChunksMatchOneThread(ZelkCase):
    def run_with(self, threads, args, limits=""):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads), ZELK_TEST_LIMITS=limits)
        proc = subprocess.run([zelk_e2e.SEAMS] + args, cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, start_new_session=True)
        return proc.stdout, proc.stderr, proc.returncode

    def check_rounds(self, first):
        """Rounds `first` on, ROUNDS_PER_CASE of them, in one directory (a
        round's "*" finds the files an earlier one left too)."""
        for files, args, runs in random_rounds(first + ROUNDS_PER_CASE)[first:]:
            for name, data in files:
                self.write(name, data)
            want = self.run_with(1, args)
            for threads, limits in runs:
                got = self.run_with(threads, args, limits)
                what = "%s, %d threads, %s" % (args, threads, limits)
                self.assertEqual(want[2], got[2], "status: " + what)
                self.assertEqual(want[0], got[0], "output: " + what)
                self.assertEqual(want[1], got[1], "messages: " + what)


# The rounds as cases of a few rounds each:
# test_chunked_runs_write_what_one_thread_writes_1 and on.
for case in range(ROUNDS // ROUNDS_PER_CASE):
    setattr(ChunksMatchOneThread, "test_chunked_runs_write_what_one_thread_writes_%d" % (case + 1),
            lambda self, first=case * ROUNDS_PER_CASE: self.check_rounds(first))


if __name__ == "__main__":
    zelk_e2e.main()
