"""Installing zelk: `cmake --install` of the build tree into a temporary
prefix (the binary in bin/ and running, the man page compressed in
share/man/man1/ where man finds it), and the Debian package that
`cpack -G DEB` makes, listed, unpacked and run. The installed binary holds
none of the test seams that the tests' own build (zelk-seams) reads."""
import gzip
import os
import re
import shutil
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PAGE = os.path.join(ROOT, "doc", "zelk.1")


def build_dir():
    return os.environ.get("ZELK_BUILD_DIR") or os.path.dirname(zelk_e2e.ZELK)


def cmake_tool(name):
    """cmake or cpack: the one the build was configured with, if known."""
    cmake = os.environ.get("ZELK_CMAKE")
    if cmake:
        beside = os.path.join(os.path.dirname(cmake), name)
        if os.access(beside, os.X_OK):
            return beside
    return shutil.which(name) or name


# What only the tests' build may hold: the names of its seams, and the call
# with which it cuts a searched file short.
SEAM_NAMES = [b"ZELK_TEST_THREADS", b"ZELK_TEST_LIMITS", b"ZELK_TEST_CUT"]
CUTS = re.compile(r"^\s*U (f?truncate)(64)?@", re.M)


def cache_value(name):
    """A variable of the build's CMakeCache.txt, or None."""
    try:
        with open(os.path.join(build_dir(), "CMakeCache.txt")) as f:
            for entry in f:
                key, _, value = entry.rstrip("\n").partition("=")
                if key.split(":")[0] == name:
                    return value
    except OSError:
        pass
    return None


def hardened():
    """Whether the build has the hardening flags: an optimised build
    without sanitizers (the default)."""
    def on(name, default):
        value = cache_value(name)
        return default if value is None else value.upper() in ("ON", "1", "TRUE", "YES", "Y")
    return (on("ZELK_HARDENING", True) and not on("ZELK_SANITIZE", False)
            and not on("ZELK_TSAN", False) and cache_value("CMAKE_BUILD_TYPE") not in ("Debug", ""))


def dynamic_symbols(binary):
    proc = subprocess.run(["nm", "-D", binary], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    return proc.stdout.decode() if proc.returncode == 0 else None


def man(*args, **kw):
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8", **kw)
    return subprocess.run(["man"] + list(args), env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)


class Install(ZelkCase):
    def check_runs(self, binary):
        self.write("main.c", "int count = 0;\n")
        run = subprocess.run([binary, "count", "main.c"], cwd=self.dir, stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, timeout=20)
        self.assertEqual((run.stdout, run.returncode), (header("main.c") + line(1, "int count = 0;"), 1))

    def check_no_seams(self, binary):
        """No ZELK_ name in the bytes of `binary` (what `strings` would
        find, and more), and no call that could cut a file short."""
        with open(binary, "rb") as f:
            data = f.read()
        self.assertNotIn(b"ZELK_", data)
        if shutil.which("strings"):
            found = subprocess.run(["strings", "-a", binary], stdout=subprocess.PIPE,
                                   timeout=60).stdout
            self.assertNotIn(b"ZELK_", found)
        symbols = dynamic_symbols(binary)
        if symbols is not None:
            self.assertEqual(CUTS.findall(symbols), [])

    def test_seams_only_in_the_tests_build(self):
        # The tests' build holds what check_no_seams looks for, so that the
        # check is seen to find it; the build's zelk holds none of it.
        with open(zelk_e2e.SEAMS, "rb") as f:
            data = f.read()
        for name in SEAM_NAMES:
            self.assertIn(name, data)
        symbols = dynamic_symbols(zelk_e2e.SEAMS)
        if symbols is not None:
            self.assertEqual([c[0] for c in CUTS.findall(symbols)], ["ftruncate"])
        self.check_no_seams(zelk_e2e.ZELK)

    def check_page(self, gz):
        with gzip.open(gz, "rb") as f, open(PAGE, "rb") as g:
            self.assertEqual(f.read(), g.read())
        proc = man("--warnings", "-l", gz)
        self.assertEqual(proc.stderr.decode(), "")
        self.assertEqual(proc.returncode, 0)
        self.assertRegex(proc.stdout.decode(), r"(?m)^NAME$")

    def test_install_into_a_prefix(self):
        prefix = os.path.join(self.dir, "prefix")
        proc = subprocess.run([cmake_tool("cmake"), "--install", build_dir(), "--prefix", prefix],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode())
        binary = os.path.join(prefix, "bin", "zelk")
        page = os.path.join(prefix, "share", "man", "man1", "zelk.1.gz")
        self.assertTrue(os.access(binary, os.X_OK), proc.stdout.decode())
        self.check_runs(binary)
        self.check_no_seams(binary)
        self.check_page(page)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "doc", "zelk", "copyright")))
        # With the prefix's man directory on MANPATH, `man zelk` finds the page.
        where = man("-w", "zelk", MANPATH=os.path.join(prefix, "share", "man"))
        self.assertEqual(where.stdout.decode().strip(), page, where.stderr.decode())

    def test_debian_package(self):
        if not shutil.which("dpkg-deb"):
            self.skipTest("dpkg-deb is not installed")
        out = os.path.join(self.dir, "out")
        proc = subprocess.run([cmake_tool("cpack"), "-G", "DEB", "-B", out,
                               "--config", os.path.join(build_dir(), "CPackConfig.cmake")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode())
        version = subprocess.run([zelk_e2e.ZELK, "--version"], stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL, timeout=20).stdout.decode().split()[1]
        arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE,
                              timeout=20).stdout.decode().strip()
        deb = os.path.join(out, "zelk_%s_%s.deb" % (version, arch))
        self.assertTrue(os.path.isfile(deb), os.listdir(out))

        listing = subprocess.run(["dpkg-deb", "-c", deb], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(listing.returncode, 0)
        files = {l.split()[-1]: l.split()[0] for l in listing.stdout.decode().splitlines()}
        self.assertEqual(files.get("./usr/bin/zelk"), "-rwxr-xr-x")
        self.assertEqual(files.get("./usr/share/man/man1/zelk.1.gz"), "-rw-r--r--")
        self.assertEqual(files.get("./usr/share/doc/zelk/copyright"), "-rw-r--r--")
        self.assertEqual(sorted(f for f, mode in files.items() if not mode.startswith("d")),
                         ["./usr/bin/zelk", "./usr/share/doc/zelk/changelog.gz",
                          "./usr/share/doc/zelk/copyright", "./usr/share/man/man1/zelk.1.gz"])
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture"],
                                stdout=subprocess.PIPE, timeout=60).stdout.decode()
        self.assertEqual(fields, "Package: zelk\nVersion: %s\nArchitecture: %s\n" % (version, arch))
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], stdout=subprocess.PIPE,
                                 timeout=60).stdout.decode()
        if shutil.which("dpkg-shlibdeps"):
            # The C library with the least version the binary needs.
            self.assertRegex(depends, r"^libc6 \(>= [0-9.]+\)")
        self.check_lintian(deb)

        root = os.path.join(self.dir, "root")
        self.assertEqual(subprocess.run(["dpkg-deb", "-x", deb, root], timeout=60).returncode, 0)
        self.check_runs(os.path.join(root, "usr", "bin", "zelk"))
        self.check_no_seams(os.path.join(root, "usr", "bin", "zelk"))
        self.check_page(os.path.join(root, "usr", "share", "man", "man1", "zelk.1.gz"))
        doc = os.path.join(root, "usr", "share", "doc", "zelk")
        with open(os.path.join(doc, "copyright")) as f:
            self.assertRegex(f.read(), r"(?m)^Copyright: .*zelk contributors$")
        # The changelog's last entry is this version's.
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith("zelk (%s) " % version))
        # Stripped, as Debian ships binaries: no symbol table.
        sections = subprocess.run(["readelf", "-S", os.path.join(root, "usr", "bin", "zelk")],
                                  stdout=subprocess.PIPE, timeout=60).stdout.decode()
        self.assertIn(".text", sections)
        self.assertNotIn(".symtab", sections)

    def check_lintian(self, deb):
        """Debian's own check of the package, where it is installed: no
        error and no warning, also among the pedantic ones; and on the
        release build, no hardening flag missing."""
        if not shutil.which("lintian"):
            return
        # Its caches go in the case's directory, removed with it.
        proc = subprocess.run(["lintian", "-I", "-E", "--pedantic", deb], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=600,
                              env=dict(os.environ, TMPDIR=self.dir))
        tags = proc.stdout.decode().splitlines()
        self.assertEqual([t for t in tags if t[:2] in ("E:", "W:")], [], "\n".join(tags))
        if hardened():
            self.assertEqual([t for t in tags if "hardening-no-" in t], [], "\n".join(tags))


if __name__ == "__main__":
    zelk_e2e.main()
