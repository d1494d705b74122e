"""Messages on standard error for what a run was asked to search and could
not: a directory named, a pattern whose directory is missing, a parameter
file that cannot be read, an absolute path with a typo, and a run that
searched no file at all. Standard output and the exit status stay as they
were without them, and each message stands in its place among the output,
on one thread and searched ahead on many."""
import os
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line

NOTHING = b"zelk: no files searched\n"


class Messages(ZelkCase):
    def setUp(self):
        super().setUp()
        self.write("a.txt", "foo a\n")
        self.write("b.txt", "foo b\n")
        self.write("k/k.c", "foo k\n")
        self.write("list.cfg", "foo\n")
        os.mkdir(os.path.join(self.dir, "src"))

    def run_zelk(self, args, threads, merged=False):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads))
        proc = subprocess.run([zelk_e2e.SEAMS] + list(args), cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT if merged else subprocess.PIPE, timeout=20)
        return proc.stdout, proc.stderr, proc.returncode

    def test_each_message(self):
        a = header("a.txt") + line(1, "foo a")
        b = header("b.txt") + line(1, "foo b")
        rows = [
            # A directory named is not searched, and says so.
            (["foo", "src", "a.txt"], a, b"zelk: src: Is a directory\n", 1),
            (["foo", "src/", "a.txt"], a, b"zelk: src/: Is a directory\n", 1),
            (["foo", "src"], b"", b"zelk: src: Is a directory\n" + NOTHING, 0),
            # A pattern's directory that does not exist, "**" or not.
            (["foo", "nosuch/*.c"], b"", b"zelk: nosuch/: No such file or directory\n" + NOTHING, 0),
            (["foo", "nosuch/**/*.c"], b"", b"zelk: nosuch/: No such file or directory\n" + NOTHING, 0),
            (["foo", "nosuch/**"], b"", b"zelk: nosuch/: No such file or directory\n" + NOTHING, 0),
            (["foo", "a.txt/*.c", "b.txt"], b, b"zelk: a.txt/: Not a directory\n", 1),
            (["foo", "a.txt", "nosuch/*.c", "nosuch/*.h", "b.txt"], a + b,
             b"zelk: nosuch/: No such file or directory\n", 2),
            # A parameter file that cannot be read; the run goes on.
            (["foo", "+nosuch.cfg", "a.txt"], a, b"zelk: nosuch.cfg: No such file or directory\n", 1),
            (["+nosuch.cfg", "foo", "a.txt"], a, b"zelk: nosuch.cfg: No such file or directory\n", 1),
            (["+src", "+list.cfg", "a.txt"], a, b"zelk: src: Is a directory\n", 1),
            (["foo", "+nosuch.cfg"], zelk_help(), b"zelk: nosuch.cfg: No such file or directory\n", 0),
            # Patterns that find no file at all; none given is the help.
            (["foo", "*.xyz"], b"", NOTHING, 0),
            (["foo", "*.xyz", "/s"], b"", NOTHING, 0),
            (["foo", "*.xyz", "*.txt"], a + b, b"", 2),
            (["foo", "empty/*"], b"", b"zelk: empty/: No such file or directory\n" + NOTHING, 0),
            (["foo"], zelk_help(), b"", 0),
            # An absolute path whose first step exists is a path, typo or
            # not; switches beginning with "/" stay switches.
            (["size_t", "/usr/incldue/stdio.h"], b"",
             b"zelk: /usr/incldue/stdio.h: No such file or directory\n" + NOTHING, 0),
            (["foo", "a.txt", "/e1/", "/l0*/", "/s"], a, b"", 1),
        ]
        for args, out, err, rc in rows:
            for threads in (1, 8):
                with self.subTest(args=args, threads=threads):
                    self.assertEqual(self.run_zelk(args, threads), (out, err, rc))

    def test_messages_stand_in_their_place(self):
        # Standard error into the same pipe as the output: each message
        # comes between the files before and after it.
        a = header("a.txt") + line(1, "foo a")
        b = header("b.txt") + line(1, "foo b")
        k = header("k/k.c") + line(1, "foo k")
        rows = [
            (["foo", "a.txt", "nosuch/*.c", "src", "b.txt"],
             a + b"zelk: nosuch/: No such file or directory\nzelk: src: Is a directory\n" + b, 2),
            (["foo", "*.txt", "none/**/*.c", "k/**", "mian.c", "/m"],
             a + b"\na.txt: found 1\n" + b + b"\nb.txt: found 1\n" +
             b"zelk: none/: No such file or directory\n" + k + b"\nk/k.c: found 1\n" +
             b"zelk: mian.c: No such file or directory\n" + b"\nZelk 3 file(s), found 3 in 3 file(s)\n", 3),
            (["foo", "*.xyz", "nosuch/*.c"], b"zelk: nosuch/: No such file or directory\n" + NOTHING, 0),
        ]
        for args, out, rc in rows:
            for threads in (1, 8):
                with self.subTest(args=args, threads=threads):
                    self.assertEqual(self.run_zelk(args, threads, merged=True), (out, None, rc))


def zelk_help():
    proc = subprocess.run([zelk_e2e.ZELK], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          timeout=20)
    return proc.stdout


if __name__ == "__main__":
    zelk_e2e.main()
