"""File kinds on Linux: the C++ extensions are of the C kind, headers and
GNU assembler sources stay of kind other, and a file whose first bytes are
a binary format's signature is searched byte by byte whatever its name;
other content keeps its kind, NUL bytes or not. Each case runs on one
thread and searched ahead on many, with the same output."""
import os
import subprocess
import unittest

import zelk_e2e
from test_binary import reference_dump
from zelk_e2e import ZelkCase, header, line

ELF = b"\x7fELF\x02\x01\x01" + b"\0" * 9 + b"GLIBC_2.2.5\0\x1a" + b"x" * 40 + b"\0GLIBC_2.2.5\0"
AR = b"!<arch>\nx.o/            0           0     0     644     12        `\n" + b"\x1aGLIBC_2.2.5\n"
GZIP = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + b"\x1a\xffGLIBC_2.2.5 tail"
C_SOURCE = b"\ty = 1; // x\n/* x */\n\tif (x)\n"


class Kinds(ZelkCase):
    def run_threads(self, threads, *args):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads))
        proc = subprocess.run([zelk_e2e.SEAMS] + list(args), cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        return proc.stdout, proc.stderr, proc.returncode

    def check(self, args, out, rc):
        # A wildcard lets the files be searched ahead; one named is not.
        for threads in (1, 8):
            with self.subTest(args=args, threads=threads):
                self.assertEqual(self.run_threads(threads, *args), (out, b"", rc))

    def test_c_kinds_skip_comments_and_take_tab_size_4(self):
        want = lambda name: header(name) + line(3, "    if (x)")
        for name in ("m.cc", "m.cxx", "m.c++", "M.CC", "m.C++"):
            self.write(name, C_SOURCE)
            self.check(("x", name, "/x"), want(name), 1)
            self.check(("x", name[:2] + "*", "/x"), want(name), 1)
            os.remove(os.path.join(self.dir, name))

    def test_headers_and_gnu_assembler_stay_other(self):
        # Nothing skipped under /x, tabs of 8; /xc still skips C comments.
        self.write("m.hpp", C_SOURCE)
        self.check(("x", "m.hpp", "/x"), header("m.hpp") + line(1, " " * 8 + "y = 1; // x") +
                   line(2, "/* x */") + line(3, " " * 8 + "if (x)"), 3)
        self.check(("x", "*.hpp", "/xc"), header("m.hpp") + line(3, " " * 8 + "if (x)"), 1)
        # A ";" is no comment in a GNU assembler file (it is in kind ASM).
        for name in ("start.S", "start.s"):
            self.write(name, "; x\n\tmov x, %eax # x\n")
            self.check(("x", name, "/x"), header(name) + line(1, "; x") +
                       line(2, " " * 8 + "mov x, %eax # x"), 2)
            os.remove(os.path.join(self.dir, name))
        self.write("boot.asm", "; x\nmov x ; x\n")
        self.check(("x", "boot.asm", "/x"), header("boot.asm") + line(2, "mov x ; x"), 1)

    def test_binary_by_signature_is_dumped_and_skipped_under_nt(self):
        # (name, bytes): no extension, a static library named as assembler,
        # a gzip file named as text; the Ctrl-Z in each ends nothing.
        cases = [("libc.so.6", ELF), ("prog", ELF), ("libx.a", AR), ("notes.txt", GZIP),
                 ("pic.c", b"\x89PNG\r\n\x1a\n\0GLIBC_2.2.5"), ("db.h", b"SQLite format 3\0GLIBC_2.2.5")]
        for name, data in cases:
            self.write(name, data)
            out, count = reference_dump(name, data, [b"GLIBC_2.2.5"])
            self.assertGreater(count, 0)
            self.check(("GLIBC_2.2.5", name), out, count)
            self.check(("GLIBC_2.2.5", name, "/x", "/w"), out, count)
            self.check(("GLIBC_2.2.5", name, "/nt"), b"", 0)
            # No "found" line under /m for a binary file.
            self.check(("GLIBC_2.2.5", name + "*", "/m"), out, count)
            os.remove(os.path.join(self.dir, name))

    def test_whole_tree_mixes_kinds(self):
        self.write("a.c", "GLIBC_2.2.5 in C\n")
        self.write("lib/libc.so.6", ELF)
        self.write("lib/libx.a", AR)
        self.write("z.txt", GZIP)
        want = header("a.c") + line(1, "GLIBC_2.2.5 in C")
        for name, data in (("z.txt", GZIP), ("lib/libc.so.6", ELF), ("lib/libx.a", AR)):
            want += reference_dump(name, data, [b"GLIBC_2.2.5"])[0]
        self.check(("GLIBC_2.2.5", "**/*"), want, 1 + 2 + 1 + 1)
        self.check(("GLIBC_2.2.5", "**/*", "/nt"), header("a.c") + line(1, "GLIBC_2.2.5 in C"), 1)

    def test_large_file_read_through_its_mapping(self):
        # Searched as a binary file by extension is.
        data = ELF + b"\0" * (5 << 20) + b"\x1aGLIBC_2.2.5\0"
        self.write("big.txt", data)
        self.write("big.o", data)
        out, err, rc = self.run_threads(1, "GLIBC_2.2.5", "big.o")
        self.assertEqual((err, rc), (b"", 3))
        self.check(("GLIBC_2.2.5", "big.txt"), out.replace(b"big.o", b"big.txt"), 3)

    def test_other_content_keeps_its_kind(self):
        # NUL bytes make no binary file: the line is cut at its NUL as ever,
        # and a Ctrl-Z ends it.
        self.write("data.txt", b"x\0after\nsecond x\n\x1ax hidden\n")
        self.check(("x", "data.txt"), header("data.txt") + line(1, "x") + line(2, "second x"), 2)
        # The start of a signature, or one not at the start, is nothing.
        for data in (b"\x7fEL", b"\x7fEL\n x\n", b" \x7fELF x\n", b"PK\x05\x06 x\n", b"\x1f"):
            self.write("s.c", data)
            rc = 0 if b"x" not in data else 1
            out = self.run_threads(1, "x", "s.c", "/nl")
            self.assertEqual(out[2], rc, data)
            self.assertFalse(out[0].startswith(header("s.c") + b"0000000"), data)

    def test_pipe_on_a_named_fifo_is_sniffed_across_reads(self):
        # The signature comes in two writes: it is still seen.
        fifo = os.path.join(self.dir, "f.fifo")
        os.mkfifo(fifo)
        proc = subprocess.Popen([zelk_e2e.ZELK, "GLIBC", "f.fifo"], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        with open(fifo, "wb", buffering=0) as w:
            w.write(b"\x7fE")
            import time
            time.sleep(0.2)
            w.write(b"LF\0GLIBC\x1a\n")
        out, _ = proc.communicate(timeout=20)
        self.assertEqual(out, reference_dump("f.fifo", b"\x7fELF\0GLIBC\x1a\n", [b"GLIBC"])[0])
        self.assertEqual(proc.returncode, 1)


if __name__ == "__main__":
    zelk_e2e.main()
