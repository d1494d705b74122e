"""End-to-end runs of the binary scan: which bytes match, the dump rows they
show, the switches that do and do not apply to binary files, and offsets of
large (sparse) files."""
import os
import random
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header


def row(offset, data, in_file=16):
    """One dump row as zelk writes it; `in_file` of the row's bytes belong to
    the file, the one after them shows as 00, the rest is blank."""
    text = [" "] * 75
    digits = "%07X" % offset
    text[0:len(digits)] = digits
    text[33] = "-"
    for c in range(min(16, in_file + 1)):
        b = data[c] if c < in_file else 0
        text[10 + 3 * c:12 + 3 * c] = "%02X" % b
        text[59 + c] = chr(b) if 32 <= b <= 127 else "."
    return ("".join(text) + "\n").encode("latin-1")


def reference_dump(name, data, alternatives):
    """What a search of `data` for `alternatives` must write and count:
    every byte tried against every alternative in order, the first that fits
    in the file wins; each match dumps the rows from its first byte's row to
    the row of the byte after it, rows written before left out."""
    out = b""
    matches = 0
    dumped_until = -1
    for at in range(len(data)):
        for alt in alternatives:
            if data.startswith(alt, at):
                break
        else:
            continue
        matches += 1
        if matches == 1:
            out += header(name)
        end = ((at + len(alt)) & ~15) + 16
        for start in range(max(at & ~15, dumped_until), end, 16):
            out += row(start, data[start:start + 16], min(16, len(data) - start))
        dumped_until = max(dumped_until, end)
    return out, matches


def filler(size, seed=1):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(ord("a"), ord("z") + 1) for _ in range(size))


ABCD = b"ABCDEFGHIJKLMNOP"


class DumpRows(ZelkCase):
    def test_single_row(self):
        self.write("ap.obj", ABCD)
        out, rc = self.zelk("C", "ap.obj")
        self.assertEqual(out, header("ap.obj") +
                         b"0000000   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n")
        self.assertEqual(rc, 1)

    def test_row_range_of_a_match(self):
        # (offset of a 4-byte match, rows dumped)
        cases = [(0x25, [0x20]), (0x2E, [0x20, 0x30]), (0x2C, [0x20, 0x30]), (0x20, [0x20])]
        for at, rows in cases:
            data = bytearray(filler(0x80))
            data[at:at + 4] = b"WXYZ"
            data = bytes(data)
            self.write("m.obj", data)
            out, rc = self.zelk("WXYZ", "m.obj")
            want = header("m.obj") + b"".join(row(r, data[r:r + 16]) for r in rows)
            self.assertEqual(out, want, hex(at))
            self.assertEqual(rc, 1)

    def test_rows_are_not_dumped_twice(self):
        data = bytearray(filler(0x80))
        for at in (0x2E, 0x3D, 0x42):  # rows 20+30, then 30+40, then 40
            data[at:at + 4] = b"WXYZ"
        data = bytes(data)
        self.write("m.obj", data)
        out, rc = self.zelk("WXYZ", "m.obj")
        self.assertEqual(out, header("m.obj") +
                         b"".join(row(r, data[r:r + 16]) for r in (0x20, 0x30, 0x40)))
        self.assertEqual(rc, 3)

    def test_row_past_the_end(self):
        # The byte after the file's last shows as 00, the rest stays blank.
        cases = [
            (ABCD + b"QRS", "RS", [row(0x10, b"QRS", 3)]),
            (ABCD + b"QRS", "PQ", [row(0, ABCD), row(0x10, b"QRS", 3)]),
            (ABCD, "OP", [row(0, ABCD), row(0x10, b"", 0)]),
            (ABCD[:7], "G", [row(0, ABCD[:7], 7)]),
        ]
        for data, pattern, rows in cases:
            self.write("e.obj", data)
            out, rc = self.zelk(pattern, "e.obj")
            self.assertEqual(out, header("e.obj") + b"".join(rows), pattern)
            self.assertEqual(rc, 1)
        self.assertEqual(row(0x10, b"QRS", 3),
                         b"0000010   51 52 53 00            -                         QRS.            \n")

    def test_character_column(self):
        data = bytes(range(256))
        self.write("all.obj", data)
        pattern = "|".join("\\x%02x" % r for r in range(0, 256, 16))
        out, rc = self.zelk(pattern, "all.obj")
        self.assertEqual(out, header("all.obj") +
                         b"".join(row(r, data[r:r + 16]) for r in range(0, 256, 16)))
        self.assertEqual(rc, 16)
        self.assertIn(b"  pqrstuvwxyz{|}~\x7f\n", out)
        self.assertIn(b"  ................\n", out)


class WhatMatches(ZelkCase):
    def test_matches_are_counted_per_byte(self):
        # (file bytes, pattern, alternatives as bytes, matches)
        cases = [
            (b"AAAA" + b"." * 28, "AA", [b"AA"], 3),
            (filler(40) + b"ABC" + filler(40, 2), "ABC|B", [b"ABC", b"B"], 2),
            (filler(40) + b"ABC" + filler(40, 2), "B|ABC", [b"B", b"ABC"], 2),
            (b"xxAB", "AB|ABC", [b"AB", b"ABC"], 1),
            # A match never runs past the file's last byte.
            (b"xxAB", "ABC", [b"ABC"], 0),
            (b"x" * 300, "x", [b"x"], 300),
            (b"", "x", [b"x"], 0),
        ]
        for data, pattern, alternatives, matches in cases:
            self.write("c.obj", data)
            out, rc = self.zelk(pattern, "c.obj")
            want, count = reference_dump("c.obj", data, alternatives)
            self.assertEqual(count, matches, pattern)
            self.assertEqual(out, want, pattern)
            self.assertEqual(rc, matches % 256, pattern)
        self.assertEqual(rc, 0)
        self.assertEqual(out, b"")  # an empty file: no header

    def test_matches_across_reads(self):
        # Matches placed across the 8 KiB and 256 KiB read sizes, and files
        # of exactly 8272 and 8193 bytes.
        long_alt = b"Q" + b"L" * 79
        alternatives = [long_alt, b"QRS", b"Z"]
        pattern = "Q" + "L" * 79 + "|QRS|Z"
        sizes_and_places = [
            (8272, [8192 - 79]),
            (8272, [8192 - 1]),
            (8193, [8193 - 80]),  # ends on the file's last byte
            (8192, [8192 - 80]),
            (600 * 1024, [8190, 16383, 262144 - 1, 524288 - 2]),
        ]
        for size, places in sizes_and_places:
            data = bytearray(filler(size))
            data[5] = ord("Z")
            if places[-1] + len(long_alt) < size - 3:
                data[size - 3:] = b"QRS"
            for at in places:
                data[at:at + len(long_alt)] = long_alt
            data = bytes(data)
            self.write("r.obj", data)
            out, rc = self.zelk(pattern, "r.obj")
            want, count = reference_dump("r.obj", data, alternatives)
            self.assertEqual(out, want, size)
            self.assertEqual(rc, count % 256, size)
            self.assertGreaterEqual(count, 1 + len(places), size)


class Switches(ZelkCase):
    def test_text_switches_do_not_apply(self):
        data = filler(40) + b"abc.ABC abc_" + filler(40, 3)
        self.write("s.obj", data)
        plain, rc = self.zelk("abc", "s.obj")
        want, count = reference_dump("s.obj", data, [b"abc"])
        self.assertEqual(plain, want)
        self.assertEqual(rc, 2)
        for switches in (["/w"], ["/w7"], ["/z"], ["/v"], ["/i0x"], ["/e0a"], ["/e1."],
                         ["/l3"], ["/l0zz"], ["/a2"], ["/x"], ["/t4"]):
            out, rc = self.zelk("abc", "s.obj", *switches)
            self.assertEqual(out, want, switches)
            self.assertEqual(rc, 2, switches)

    def test_ignore_case_folds_only_the_pattern(self):
        data = filler(40) + b"abc.ABC.aBc" + filler(40, 3)
        self.write("g.obj", data)
        out, rc = self.zelk("abc", "g.obj", "/g")
        self.assertEqual(out, reference_dump("g.obj", data, [b"ABC"])[0])
        self.assertEqual(rc, 1)

    def test_no_binary_files_are_read_under_nt(self):
        self.write("n.obj", b"xx needle xx")
        self.write("n.c", b"needle\n")
        out, rc = self.zelk("needle", "n.obj", "/nt")
        self.assertEqual((out, rc), (b"", 0))
        out, rc = self.zelk("needle", "n.*", "/nt")
        self.assertEqual((out, rc), (header("n.c") + b"     1: needle\n", 1))

    def test_every_file_is_binary_under_b(self):
        data = b"int main(void)\n{\n  return needle;\n}\n"
        self.write("t.c", data)
        out, rc = self.zelk("needle", "t.c", "/b")
        self.assertEqual(out, reference_dump("t.c", data, [b"needle"])[0])
        self.assertEqual(rc, 1)

    def test_quiet_ends_at_the_first_match(self):
        self.write("a.obj", b"needle needle")
        self.write("b.obj", b"needle")
        out, rc = self.zelk("needle", "*.obj", "/q")
        self.assertEqual((out, rc), (b"", 1))

    def test_no_file_names(self):
        self.write("f.obj", ABCD)
        out, rc = self.zelk("C", "f.obj", "/nf")
        self.assertEqual(out, row(0, ABCD))
        self.assertEqual(rc, 1)


class LargeFiles(ZelkCase):
    def sparse(self, name, size, places):
        """A sparse file of `size` bytes with `places` (offset, bytes);
        None when the file system cannot hold it."""
        path = os.path.join(self.dir, name)
        try:
            with open(path, "wb") as f:
                f.truncate(size)
                for at, data in places:
                    f.seek(at)
                    f.write(data)
            if os.stat(path).st_blocks * 512 > 64 * 1024 * 1024:
                return None  # not sparse: too costly to keep
        except OSError:
            return None
        return path

    def test_offsets_past_4_gib(self):
        size = (4 << 30) + (256 << 20)
        places = [(0x1000000A, b"NEEDLE"), (size - 0x25, b"NEEDLE")]
        if self.sparse("big.obj", size, places) is None:
            self.skipTest("file system cannot hold a sparse file of 4.25 GiB")
        at = size - 0x25
        want = (header("big.obj") +
                b"10000000  00 00 00 00 00 00 00 00-00 00 4E 45 45 44 4C 45  ..........NEEDLE\n" +
                row(0x10000010, bytes(16)) +
                ("%X" % (at & ~15)).encode() +
                b" 00 00 00 00 00 00 00 00-00 00 00 4E 45 45 44 4C  ...........NEEDL\n" +
                ("%X" % ((at & ~15) + 16)).encode() +
                b" 45 00 00 00 00 00 00 00-00 00 00 00 00 00 00 00  E...............\n")
        self.assertEqual(len("%X" % at), 9)
        # In chunks on every thread (mapped), and read on one thread.
        out, rc = self.zelk("NEEDLE", "big.obj", timeout=300)
        self.assertEqual(out, want)
        proc = subprocess.run([zelk_e2e.SEAMS, "NEEDLE", "big.obj"], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                              env=dict(os.environ, ZELK_TEST_THREADS="1"))
        self.assertEqual((proc.stdout, proc.returncode), (want, rc))
        self.assertEqual(rc, 2)


if __name__ == "__main__":
    zelk_e2e.main()
