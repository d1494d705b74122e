"""`cmake --install` of the build tree into a temporary prefix: the binary
lands in bin/ and runs, the man page in share/man/man1/ where man finds it."""
import filecmp
import os
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class Install(ZelkCase):
    def test_install_into_a_prefix(self):
        build = os.environ.get("ZELK_BUILD_DIR") or os.path.dirname(zelk_e2e.ZELK)
        cmake = os.environ.get("ZELK_CMAKE") or "cmake"
        prefix = os.path.join(self.dir, "prefix")
        proc = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode())

        binary = os.path.join(prefix, "bin", "zelk")
        page = os.path.join(prefix, "share", "man", "man1", "zelk.1")
        self.assertTrue(os.access(binary, os.X_OK), proc.stdout.decode())
        self.assertTrue(filecmp.cmp(page, os.path.join(ROOT, "doc", "zelk.1"), shallow=False))

        self.write("main.c", "int count = 0;\n")
        run = subprocess.run([binary, "count", "main.c"], cwd=self.dir, stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, timeout=20)
        self.assertEqual(run.stdout, b"\n**** main.c ****\n     1: int count = 0;\n")
        self.assertEqual(run.returncode, 1)

        # With the prefix's man directory on MANPATH, `man zelk` finds the page.
        env = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"))
        where = subprocess.run(["man", "-w", "zelk"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(where.stdout.decode().strip(), page, where.stderr.decode())


if __name__ == "__main__":
    zelk_e2e.main()
