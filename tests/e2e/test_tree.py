#!/usr/bin/env python3
"""zelk over directory trees: "**" file patterns with the other ways of
naming files (several patterns, /s, /all, a parameter file, absolute paths),
file kinds under dotted directory names, a directory it cannot list, and a
tree whose paths are longer than the system's path limit."""
import os
import shutil

import zelk_e2e
from zelk_e2e import ZelkCase, header

TREE = ["top.c", "top.h", "src/m.c", "src/m.h", "src/a/a.c", "src/a/b/deep.c", "src/inc/i.h",
        ".git/g.c", "src/.cache/c.c", "x.c/in.c", "src/Makefile", "Makefile"]


class Trees(ZelkCase):
    def setUp(self):
        super().setUp()
        for name in TREE:
            self.write(name, "x\n")
        os.symlink("src", os.path.join(self.dir, "linked"))

    def headers(self, *args):
        """The files a run shows, in order."""
        out, rc = self.zelk("x", *args, "/nl")
        shown = [l[5:-5].decode() for l in out.split(b"\n") if l.startswith(b"**** ")]
        self.assertEqual(rc, len(shown), args)
        return shown

    def test_ways_of_naming_a_tree(self):
        all_c = ["top.c", "src/m.c", "src/a/a.c", "src/a/b/deep.c", "x.c/in.c"]
        all_h = ["top.h", "src/m.h", "src/inc/i.h"]
        with open(os.path.join(self.dir, "params"), "w") as f:
            f.write("**/*.h src/**/Makefile\n")
        cases = [
            (["**/*.c"], all_c),
            # Every .c file of the tree, then every .h file.
            (["**/*.c", "**/*.h"], all_c + all_h),
            (["**/*.h", "src/*.c"], all_h + ["src/m.c"]),
            (["+params"], all_h + ["src/Makefile"]),
            (["**/Makefile"], ["Makefile", "src/Makefile"]),
            (["src/**/*.c"], ["src/m.c", "src/a/a.c", "src/a/b/deep.c"]),
            (["linked/**/*.h"], ["linked/m.h", "linked/inc/i.h"]),
            # "/s" goes one level down from the last pattern's directory (a
            # linked one too); a "**" pattern takes no part in it.
            (["*.c", "/s"], ["top.c", "linked/m.c", "src/m.c", "x.c/in.c"]),
            (["**/*.h", "/s"], all_h),
            (["*.h", "**/*.c", "/s"], ["top.h"] + all_c),
            (["**/*.c", "*.h", "/s"], all_c + ["top.h", "linked/m.h", "src/m.h"]),
            # /all: its nine patterns after the tree's.
            (["**/*.c", "/all"], all_c + ["top.h", "top.c"]),
        ]
        for args, shown in cases:
            self.assertEqual(self.headers(*args), shown, args)

    def test_absolute_tree_pattern_is_no_switch(self):
        base = self.dir
        self.assertEqual(self.headers(base + "/src/**/*.h"), [base + "/src/m.h", base + "/src/inc/i.h"])
        # Its directory is the text before the first "/**/"; a missing one
        # under an existing root entry is said to be missing.
        out, rc = self.zelk("x", base + "/nothing/**/*.h")
        self.assertEqual((out, rc), (b"", 0))
        self.assertEqual(self.last_stderr, b"zelk: " + base.encode() +
                         b"/nothing/: No such file or directory\nzelk: no files searched\n")

    def test_unlistable_directory_is_reported_and_skipped(self):
        os.chmod(os.path.join(self.dir, "src/a"), 0o311)
        os.chmod(self.dir, 0o755)
        user = zelk_e2e.NOBODY if os.geteuid() == 0 else None  # root lists every directory
        out, rc = self.zelk_as(user, "x", "**/*.c", "**/*.c", "/nl", "/nf")
        self.assertEqual(rc, 6)  # top.c, src/m.c, x.c/in.c twice
        self.assertEqual(self.last_stderr, b"zelk: src/a: Permission denied\n")

    def zelk_as(self, user, *args):
        import subprocess
        binary, run_as = zelk_e2e.ZELK, {}
        if user is not None:
            binary = zelk_e2e.zelk_for_others(self)
            run_as = {"user": user, "group": user, "extra_groups": []}
        proc = subprocess.run([binary] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=20, **run_as)
        self.last_stderr = proc.stderr
        return proc.stdout, proc.returncode


class KindsUnderDottedNames(ZelkCase):
    def test_kind_by_the_names_last_dot(self):
        # C comments are skipped in a C file under a dotted directory.
        self.write("proj-1.2/main.c", "/* x */\nx\n")
        out, rc = self.zelk("x", "proj-1.2/main.c", "/x", "/nl")
        self.assertEqual((out, rc), (header("proj-1.2/main.c") + b"x\n", 1))
        # An object file of a build tree is binary: the Ctrl-Z byte does not
        # end it, so the match after it is found and shown as a dump row.
        self.write("CMakeFiles/zelk.dir/main.cc.o", b"\x7fELF x\x1a\0x\0")
        out, rc = self.zelk("x", "**/*.o")
        self.assertEqual(rc, 2)
        self.assertTrue(out.startswith(header("CMakeFiles/zelk.dir/main.cc.o")))
        self.assertNotIn(b"\x1a", out)


class DeepTree(ZelkCase):
    def test_tree_deeper_than_the_path_limit(self):
        # 300 levels of 20-byte names: paths of about 6300 bytes.
        name = "d" * 20
        fd = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        for level in range(300):
            os.mkdir(name, dir_fd=fd)
            if level % 100 == 99:
                with open(os.open("f%d.c" % level, os.O_WRONLY | os.O_CREAT, dir_fd=fd), "w") as f:
                    f.write("x\n")
            nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nfd
        with open(os.open("bottom.c", os.O_WRONLY | os.O_CREAT, dir_fd=fd), "w") as f:
            f.write("x\n")
        os.close(fd)
        out, rc = self.zelk("x", "**/*.c", "/nl", "/m")
        shown = [l[5:-5] for l in out.split(b"\n") if l.startswith(b"**** ")]
        self.assertEqual(rc, 4, self.last_stderr)
        self.assertEqual(len(shown), 4)
        self.assertEqual(shown[-1], ("/".join([name] * 300) + "/bottom.c").encode())
        self.assertGreater(len(shown[-1]), os.pathconf(self.dir, "PC_PATH_MAX"))
        self.assertEqual(self.last_stderr, b"")
        self.assertTrue(out.endswith(b"\nZelk 4 file(s), found 4 in 4 file(s)\n"))


class DescriptorLimits(ZelkCase):
    """A tree deeper than a small descriptor limit lets the walk hold a
    directory for each level: it goes on by path and loses nothing."""

    def setUp(self):
        super().setUp()
        # 12 levels, each with a file of each kind and a side directory, so
        # the walk comes back to directories it let go of.
        level = ""
        for depth in range(12):
            level += "l%d/" % depth
            self.write(level + "a%d.c" % depth, "x\n")
            self.write(level + "b%d.h" % depth, "x\n")
            self.write(level + "side/s%d.c" % depth, "x\n")

    def limited(self, limit, cpus, *args):
        import resource
        import subprocess

        def confine():
            if limit:
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
            os.sched_setaffinity(0, cpus)

        proc = subprocess.run([zelk_e2e.ZELK, "x"] + list(args), cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=20,
                              start_new_session=True, preexec_fn=confine)
        return proc.stdout, proc.stderr, proc.returncode

    def test_every_file_is_found_at_any_limit_from_eight(self):
        if zelk_e2e.sanitized(zelk_e2e.ZELK):
            # Besides its own descriptors, the undefined-behaviour sanitizer
            # looks at an object's type through a pipe it makes, which a
            # process out of descriptors cannot: every virtual call made
            # where they ran short then looks like one on a broken object.
            self.skipTest("the sanitizer needs descriptors where this run has none left")
        every_cpu = os.sched_getaffinity(0)
        one_cpu = {min(every_cpu)}
        for args in (["**/*.c"], ["**/*.c", "**/*.h"], ["l0/**/side/*.c"],
                     ["l0/l1/**/*.h", "**/side/**/*.c", "/m"]):
            whole = self.limited(0, every_cpu, *args)
            self.assertEqual(whole[1], b"", args)
            self.assertGreater(whole[2], 10, args)
            for limit in (8, 10, 12):
                for cpus in (one_cpu, every_cpu):
                    self.assertEqual(self.limited(limit, cpus, *args), whole, (args, limit, cpus))

    def test_what_finds_no_room_to_open_is_said(self):
        # Standard input, output and error and the directory walked leave
        # no descriptor for a file (nor for the directory, should start-up
        # hold one more): what cannot be opened is said, never left out.
        if zelk_e2e.sanitized(zelk_e2e.ZELK):
            self.skipTest("the sanitizer needs more descriptors than the limit leaves")
        out, err, rc = self.limited(4, {min(os.sched_getaffinity(0))}, "l0/*.c")
        self.assertEqual((out, rc), (b"", 0))
        self.assertIn(err, [b"zelk: l0/a0.c: Too many open files\n",
                            b"zelk: l0/: Too many open files\nzelk: no files searched\n"])


if __name__ == "__main__":
    zelk_e2e.main()
