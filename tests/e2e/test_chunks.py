"""A large file is searched in chunks on the search threads, and shown exactly
as a run on one thread shows it: with tiny chunks (the test-only limits of
ZELK_TEST_LIMITS make every file "large"), over random files whose comments,
display groups, long lines, CR, NUL and Ctrl-Z cross the chunk ends, and
binary files whose overlapping matches and dump rows do, the output, the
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


class ChunksMatchOneThread(ZelkCase):
    def run_with(self, threads, args, limits=""):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads), ZELK_TEST_LIMITS=limits)
        proc = subprocess.run([zelk_e2e.ZELK] + args, cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, start_new_session=True)
        return proc.stdout, proc.stderr, proc.returncode

    def make_files(self, rng):
        names = []
        for i in range(rng.randrange(2, 5)):
            ext = rng.choice([".c", ".h", ".asm", ".txt", ".exe", ".obj"])
            name = "f%d%s" % (i, ext)
            size = rng.randrange(1, 40000)
            data = binary_file(rng, size) if ext in (".exe", ".obj") else text_file(rng, size)
            self.write(name, data)
            names.append(name)
        return names

    def test_chunked_runs_write_what_one_thread_writes(self):
        rng = random.Random(20261221)
        for round_ in range(40):
            names = self.make_files(rng)
            pattern = rng.choice(PATTERNS)
            switches = rng.sample(SWITCHES, rng.randrange(0, 4))
            specs = ["*"] if rng.random() < 0.5 else rng.sample(names, 1)
            args = [pattern] + specs + switches
            want = self.run_with(1, args)
            for threads in sorted(rng.sample(range(2, 17), 3)):
                limits = "split=1,split_bytes=%d,split_ahead=%d" % (rng.choice([1, 16, 64, 300, 1000, 5000]),
                                                        rng.choice([2, 3, 8, 64]))
                got = self.run_with(threads, args, limits)
                what = "%s, %d threads, %s" % (args, threads, limits)
                self.assertEqual(want[2], got[2], "status: " + what)
                self.assertEqual(want[0], got[0], "output: " + what)
                self.assertEqual(want[1], got[1], "messages: " + what)


if __name__ == "__main__":
    zelk_e2e.main()
