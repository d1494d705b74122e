"""Bracket classes in a file pattern's name part and a "**" that ends the
pattern: which files a run searches, in which order, on one thread and
searched ahead on many."""
import os
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase

FILES = ["a.c", "b.h", "c", "h", "o", "Q.C", "x.cc", "x.o", "x[1", "x1.txt", "x2.txt", "x9.txt",
         "xa.txt", "k/k.c", "k/sub/deep.h", "k/sub/z.o", "k/.hid/no.c", "k/.dot.c", "m/m.h"]


class Globs(ZelkCase):
    def setUp(self):
        super().setUp()
        for name in FILES:
            self.write(name, "x\n")

    def searched(self, *args, threads=1):
        """The files a run shows, by their headers."""
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads))
        proc = subprocess.run([zelk_e2e.SEAMS, "x"] + list(args) + ["/nl"], cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        names = [l[5:-5].decode() for l in proc.stdout.split(b"\n") if l.startswith(b"**** ")]
        self.assertEqual(proc.returncode, len(names) % 256)
        return names, proc.stderr

    def test_which_files_each_pattern_finds(self):
        rows = [
            (["*.[ch]"], ["Q.C", "a.c", "b.h"]),
            (["*.[CH]"], ["Q.C", "a.c", "b.h"]),
            (["[!ch]"], ["o"]),
            (["[^ch]"], ["o"]),
            (["[ch]"], ["c", "h"]),
            (["x[0-5].txt"], ["x1.txt", "x2.txt"]),
            (["x[!0-5].txt"], ["x9.txt", "xa.txt"]),
            (["x[0-9a].*"], ["x1.txt", "x2.txt", "x9.txt", "xa.txt"]),
            (["*.[!c]"], ["b.h", "x.o"]),
            # An unclosed "[" is a plain character: a plain name.
            (["x[1"], ["x[1"]),
            (["x[*"], ["x[1"]),
            # A trailing "**" is every file below, at any depth.
            (["k/**"], ["k/k.c", "k/sub/deep.h", "k/sub/z.o"]),
            (["k/**/*"], ["k/k.c", "k/sub/deep.h", "k/sub/z.o"]),
            (["**/*.[ch]"], ["Q.C", "a.c", "b.h", "k/k.c", "k/sub/deep.h", "m/m.h"]),
            # "/s" takes the classes into each sub-directory; a pattern with
            # "**" has reached every depth and takes no part in it.
            (["*.[ch]", "/s"], ["Q.C", "a.c", "b.h", "k/k.c", "m/m.h"]),
            (["k/**", "/s"], ["k/k.c", "k/sub/deep.h", "k/sub/z.o"]),
        ]
        for args, want in rows:
            for threads in (1, 8):
                with self.subTest(args=args, threads=threads):
                    self.assertEqual(self.searched(*args, threads=threads), (want, b""))

    def test_a_bare_double_star_is_the_whole_tree(self):
        names, err = self.searched("**")
        self.assertEqual(err, b"")
        self.assertEqual(names, [n for n in sorted(f for f in FILES if "/" not in f)] +
                         ["k/k.c", "k/sub/deep.h", "k/sub/z.o", "m/m.h"])


if __name__ == "__main__":
    zelk_e2e.main()
