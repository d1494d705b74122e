"""End-to-end runs of what a text search displays: the lines owed after a
match as the scans, the display group and the line output see them together.

Usage: python3 test_display.py path/to/zelk
"""
import unittest

from zelk_e2e import ZelkCase, line, main


class OwedLines(ZelkCase):
    def test_groups_across_comments_and_file_ends(self):
        cases = [
            # Owed lines are shown also inside a comment; the pattern inside
            # the comment does not renew the group.
            ("c.c", ["x", "/x", "/l3"],
             "x\n/* x\nin */\nx\n",
             line(1, "x") + line(2, "/* x") + line(3, "in */") + line(4, "x")),
            # A group closed on the file's last line gets its blank lines,
            # one cut off by the end of the file gets none.
            ("a.txt", ["m", "/l2", "/a2"], "m\nx\nm\n", line(1, "m") + line(2, "x") +
             b"\n\n" + line(3, "m")),
            ("b.txt", ["m", "/l2", "/a1"], "a\nm\nz\n", line(2, "m") + line(3, "z") + b"\n"),
            # A stop string typed in lower case ends the group under /g only;
            # the owed lines keep their letter case.
            ("s.txt", ["start", "/g", "/l0end", "/a1"], "Start\n  x\n\tEnd\nafter\n",
             line(1, "Start") + line(2, "  x") + line(3, " " * 8 + "End") + b"\n"),
            ("s.txt", ["Start", "/l0end"], "Start\n  x\n\tEnd\nafter\n",
             line(1, "Start") + line(2, "  x") + line(3, " " * 8 + "End") + line(4, "after")),
        ]
        for name, args, text, expected in cases:
            self.write(name, text)
            out, _ = self.zelk(args[0], name, "/nf", *args[1:])
            self.assertEqual(out, expected, (name, args))


class ScanFaultsSeenInDisplay(ZelkCase):
    """Faults of the line scan (not of the display) that show in its output.
    Each case gives the output the line rules call for."""

    def test_nul_ends_a_skipped_line_before_its_comment_opens(self):
        # A NUL ends the line's text, so the '/*' after it opens no comment
        # and the 'x' of the next line counts; likewise a '*/' after a NUL
        # closes none. The exact scan (forced here by a second alternative
        # holding a NUL) agrees; the block search over lines without the
        # pattern follows the comment state past the NUL.
        self.write("open.c", b"a\x00/*\nx\n")
        self.write("close.c", b"/* a\nb\x00*/\nx\n")
        for pattern in ("x|Q\\0Q", "x"):
            self.assertEqual(self.zelk(pattern, "open.c", "/x", "/nf"), (line(2, "x"), 1),
                             pattern)
            self.assertEqual(self.zelk(pattern, "close.c", "/x", "/nf"), (b"", 0), pattern)

    def test_cr_after_the_last_lf_is_no_line(self):
        # CR bytes are dropped; after the last LF they leave nothing to
        # deliver, so no further (empty) line is owed and shown.
        self.write("f.txt", b"abc\n\r")
        self.assertEqual(self.zelk("abc", "f.txt", "/nf", "/l3"), (line(1, "abc"), 1))


if __name__ == "__main__":
    main()
