"""End-to-end runs of the core text search: arguments, file selection, line
reading, comment skipping, output formats and the exit status."""
import fcntl
import os
import signal
import subprocess
import threading
import time
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line


def numbered(lines):
    return "".join(l + "\n" for l in lines)


class RoadOfOneLine(ZelkCase):
    def test_count_in_main_c(self):
        self.write("main.c", numbered(["a", "b", "c", "d", "e", "f", "int count = 0;", "g"]))
        out, rc = self.zelk("count", "*.c")
        self.assertEqual(out, b"\n**** main.c ****\n     7: int count = 0;\n")
        self.assertEqual(rc, 1)


class HelpAndRefusals(ZelkCase):
    def test_help_without_file_pattern(self):
        for args in ([], ["pattern"], ["/g", "x"]):
            out, rc = self.zelk(*args)
            lines = out.split(b"\n")
            self.assertEqual(len(lines), 61, args)  # 60 texts, each ended
            self.assertEqual(lines[-1], b"")
            self.assertTrue(lines[0].startswith(b"======= ZELK UTILITY Version 1.10"))
            self.assertEqual(lines[58], b"  +file    assign parameters in file")
            self.assertEqual(rc, 0)

    def test_all_without_pattern(self):
        out, rc = self.zelk("/all")
        self.assertEqual(out, b"\nPattern must be at least 1 digits!!\n")
        self.assertEqual(rc, 0)

    def test_pattern_beyond_limits_is_refused(self):
        self.write("a.c", "x\n")
        for pattern in ["|".join("a%d" % i for i in range(41)), "y" * 81]:
            out, rc = self.zelk(pattern, "a.c")
            self.assertEqual(out, b"")
            self.assertEqual(rc, 0)
            self.assertIn(b"refused", self.last_stderr)
        out, rc = self.zelk("|".join("x%d" % i for i in range(39)) + "|x", "a.c")
        self.assertEqual(rc, 1)


class ExitStatus(ZelkCase):
    def test_status_is_matches_modulo_256(self):
        self.write("many.txt", "hit\n" * 300)
        out, rc = self.zelk("hit", "many.txt")
        self.assertEqual(rc, 44)
        self.assertEqual(out.count(b"hit"), 300)

    def test_quiet_ends_at_first_match(self):
        self.write("a.c", "one\ntwo\n")
        self.write("b.c", "two\n")
        self.assertEqual(self.zelk("two", "*.c", "/q"), (b"", 1))
        self.assertEqual(self.zelk("two", "*.c", "/?", "/m"), (b"", 1))
        self.assertEqual(self.zelk("none", "*.c", "/q"), (b"", 0))


class OutputFormats(ZelkCase):
    def test_numbers_names_and_tabs(self):
        self.write("t.c", "\tx\nabc\tx\n")
        self.write("t.txt", "\tx\nabc\tx\n")
        cases = [
            (["x", "t.c"], header("t.c") + line(1, "    x") + line(2, "abc x")),
            (["x", "t.txt"], header("t.txt") + line(1, " " * 8 + "x") + line(2, "abc     x")),
            (["x", "t.c", "/t8"], header("t.c") + line(1, " " * 8 + "x") + line(2, "abc     x")),
            (["x", "t.c", "/t17"], header("t.c") + line(1, "    x") + line(2, "abc x")),
            (["x", "t.c", "/nl"], header("t.c") + b"    x\nabc x\n"),
            (["x", "t.c", "/nf"], line(1, "    x") + line(2, "abc x")),
            (["x", "t.c", "/nf", "/nl"], b"    x\nabc x\n"),
        ]
        for args, expected in cases:
            self.assertEqual(self.zelk(*args), (expected, 2), args)

    def test_fit_width(self):
        self.write("w.txt", "x" * 100 + "\n" + "\t" * 10 + "x\n")
        out, _ = self.zelk("x", "w.txt", "/f", "/nf")
        self.assertEqual(out, line(1, "x" * 71) + line(2, " " * 71))
        out, _ = self.zelk("x", "w.txt", "/f", "/nf", "/nl")
        self.assertEqual(out, b"x" * 79 + b"\n" + b" " * 79 + b"\n")
        out, _ = self.zelk("x", "w.txt", "/nf", "/nl")
        self.assertEqual(out, b"x" * 100 + b"\n" + b" " * 80 + b"x\n")
        # The cut falls just before a tab, and inside one.
        self.write("c.txt", "x" * 71 + "\tz\n" + "x" * 68 + "\tz\n")
        out, _ = self.zelk("x", "c.txt", "/f", "/nf")
        self.assertEqual(out, line(1, "x" * 71) + line(2, "x" * 68 + "   "))

    def test_fit_width_counts_columns(self):
        # Combining marks take no column and stay with their letter; wide
        # characters and emoji take two; a tab stops by columns. Whatever the
        # user's locale, the same bytes.
        acute, han, rocket = "\u0301", "\u4e2d", "\U0001f680"
        self.write("c.txt", "e" + acute * 2 + ("e" + acute) * 99 + "\n" +
                   "x" * 70 + han + "\n" + "e" * 69 + rocket + rocket + "\n" +
                   ("e" + acute) * 3 + "\tx\n")
        want = (line(1, "e" + acute * 2 + ("e" + acute) * 70) + line(2, "x" * 70) +
                line(3, "e" * 69 + rocket) + line(4, ("e" + acute) * 3 + "     x"))
        nl = ("e" + acute * 2 + ("e" + acute) * 78 + "\n").encode()
        for lang in ("C", "C.UTF-8", "POSIX"):
            with self.subTest(lang=lang):
                env = dict(os.environ, LANG=lang, LC_ALL=lang)
                proc = subprocess.run([zelk_e2e.ZELK, "e|x", "c.txt", "/f", "/nf"], cwd=self.dir,
                                      env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=20)
                self.assertEqual(proc.stdout, want)
                proc = subprocess.run([zelk_e2e.ZELK, "e", "c.txt", "/f", "/nf", "/nl"],
                                      cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=20)
                self.assertTrue(proc.stdout.startswith(nl), proc.stdout[:200])

    def test_case_folding_shows_the_line_as_read(self):
        self.write("g.c", "Hello World\nhello\nHELLO\nhelp\n")
        out, rc = self.zelk("hELLo", "g.c", "/g", "/nf")
        self.assertEqual(out, line(1, "Hello World") + line(2, "hello") + line(3, "HELLO"))
        self.assertEqual(rc, 3)
        self.assertEqual(self.zelk("hELLo", "g.c", "/nf")[1], 0)

    def test_info_lines(self):
        self.write("a.c", "x\nx\nx\n")
        self.write("b.c", "y\n")
        out, rc = self.zelk("x", "a.c", "b.c", "/m")
        self.assertEqual(out, header("a.c") + line(1, "x") + line(2, "x") + line(3, "x") +
                         b"\na.c: found 3\n\nZelk 2 file(s), found 3 in 1 file(s)\n")
        # One file searched: no summary; no match: none either.
        out, _ = self.zelk("x", "a.c", "/m")
        self.assertEqual(out, header("a.c") + line(1, "x") + line(2, "x") + line(3, "x") +
                         b"\na.c: found 3\n")
        self.assertEqual(self.zelk("zzz", "a.c", "b.c", "/m"), (b"", 0))


class LineReading(ZelkCase):
    def run_lines(self, data, pattern="x"):
        self.write("f.txt", data)
        return self.zelk(pattern, "f.txt", "/nf")

    def test_line_rules(self):
        cases = [
            (b"x", line(1, "x")),                      # last line without LF
            (b"ax\r\nbx\r\n", line(1, "ax") + line(2, "bx")),
            (b"a\rx\n", line(1, "ax")),                 # CR inside a line vanishes
            (b"x\nabc\x1adef x\n", line(1, "x")),      # Ctrl-Z ends the file
            (b"ab\x00x\nx\n", line(2, "x")),           # NUL ends the line's text
            (b"x\x00zz\n", line(1, "x")),
            (b"\n\nx\n\n", line(3, "x")),
        ]
        for data, expected in cases:
            out, _ = self.run_lines(data)
            self.assertEqual(out, expected, data)

    def test_cr_joins_bytes_into_a_match(self):
        out, rc = self.run_lines(b"one\nab\rcd\nabcd\n", "bc")
        self.assertEqual(out, line(2, "abcd") + line(3, "abcd"))

    def test_ctrl_z_gives_an_empty_last_line(self):
        out, rc = self.run_lines(b"abc\n\x1adef\n", "abc")
        self.assertEqual(out, line(1, "abc"))
        out, _ = self.zelk("abc", "f.txt", "/nf", "/l3")
        self.assertEqual(out, line(1, "abc") + line(2, ""))

    def test_block_sizes_and_long_lines(self):
        # Files of exactly 8272 bytes and of multiples of the read block.
        for size in (8272, 8272 * 2, 256 * 1024, 512 * 1024):
            body = (b"y" * 99 + b"\n") * (size // 100)
            body = body[: size - 2] + b"x\n"
            out, rc = self.run_lines(body)
            self.assertEqual(rc, 1, size)
            self.assertEqual(out, line(body.count(b"\n"), body.split(b"\n")[-2]), size)
        # A line of a million bytes, found and shown whole.
        long_line = b"a" * 600000 + b"x" + b"b" * 400000
        out, rc = self.run_lines(b"first\n" + long_line + b"\nlast x\n")
        self.assertEqual(out, line(2, long_line) + line(3, "last x"))

    def test_match_across_a_block_boundary(self):
        block = 256 * 1024
        lead = b"z" * 60 + b"\n"
        for start in (block - 3, block, block - 1, 2 * block - 5):
            body = (lead * (start // len(lead) + 1))[:start]
            data = body + b"needle\n" + b"tail\n"
            out, rc = self.run_lines(data, "needle")
            text = body[body.rfind(b"\n") + 1:] + b"needle"
            self.assertEqual(out, line(body.count(b"\n") + 1, text), start)


class CommentSkipping(ZelkCase):
    def test_c_comments(self):
        cases = [
            ("a = 1; // x\n", b""),
            ("/* x */\n", b""),
            ("/* a */ x\n", line(1, "/* a */ x")),
            ("y /* a\nx */ x\n", line(2, "x */ x")),
            ("/*/ x\nx\n*/\n", b""),
            ("/* a **/ x\n", line(1, "/* a **/ x")),
            ("x = 1; /* start\nx\n", line(1, "x = 1; /* start") + line(2, "x")),
            ('s = "/*"; x\n', b""),
        ]
        for text, expected in cases:
            self.write("c.c", text)
            self.assertEqual(self.zelk("x", "c.c", "/x", "/nf")[0], expected, text)
        self.write("c.c", "// note\nx\n")
        self.assertEqual(self.zelk("//", "c.c", "/x", "/nf")[0], line(1, "// note"))

    def test_asm_comments(self):
        self.write("a.asm", "mov ax, x ; x\n; x\nnop\n")
        self.assertEqual(self.zelk("x", "a.asm", "/x", "/nf"), (line(1, "mov ax, x ; x"), 1))
        self.assertEqual(self.zelk(";", "a.asm", "/x", "/nf")[1], 2)

    def test_mode_by_kind(self):
        text = "// x\n; x\n"
        for name in ("k.c", "k.h", "k.asm"):
            self.write(name, text)
        cases = [
            ("/x", {"k.c": 1, "k.h": 2, "k.asm": 1}),
            ("/xc", {"k.c": 1, "k.h": 1, "k.asm": 1}),
            ("/xa", {"k.c": 1, "k.h": 1, "k.asm": 1}),
            ("/g", {"k.c": 2, "k.h": 2, "k.asm": 2}),
        ]
        for switch, counts in cases:
            for name, count in counts.items():
                self.assertEqual(self.zelk("x", name, switch)[1], count, (switch, name))
        # /xc skips C comments in k.h, /xa ASM comments: the other line stays.
        self.assertEqual(self.zelk("x", "k.h", "/xc", "/nf")[0], line(2, "; x"))
        self.assertEqual(self.zelk("x", "k.h", "/xa", "/nf")[0], line(1, "// x"))

    def test_comment_state_over_skipped_lines(self):
        # Many lines without the pattern between the comment's opening and
        # the lines that hold the pattern.
        filler = "int y;\n" * 5000
        text = "/* open\n" + filler + "x inside\n*/ x after\n" + filler + "// x\nx last\n"
        self.write("s.c", text)
        out, rc = self.zelk("x", "s.c", "/x", "/nf")
        self.assertEqual(out, line(5003, "*/ x after") + line(10005, "x last"))


class FileSelection(ZelkCase):
    def test_wildcards_and_names(self):
        self.write("main.c", "x\n")
        self.write("MAIN2.C", "x\n")
        self.write("Makefile", "x\n")
        self.write(".hidden.c", "x\n")
        os.mkfifo(os.path.join(self.dir, "pipe.c"))
        os.mkdir(os.path.join(self.dir, "dir.c"))
        out, rc = self.zelk("x", "*.c", "/nl")
        self.assertEqual(out, header("MAIN2.C") + b"x\n" + header("main.c") + b"x\n")
        out, rc = self.zelk("x", "*.*", "/nl")
        self.assertEqual(out, header("MAIN2.C") + b"x\n" + header("Makefile") + b"x\n" +
                         header("main.c") + b"x\n")
        self.assertEqual(self.zelk("x", ".hidden.c", "/nl"), (header(".hidden.c") + b"x\n", 1))
        self.assertEqual(self.zelk("x", "dir.c", "dir.c/", "nothing/*.c"), (b"", 0))

    def test_directory_part_kept_as_typed(self):
        self.write("src/a.c", "x\n")
        self.write("src/sub/b.c", "x\n")
        self.write("src/sub/deeper/c.c", "x\n")
        self.write("top.c", "x\n")
        out, rc = self.zelk("x", "src/*.C", "/nl")
        self.assertEqual(out, header("src/a.c") + b"x\n")
        out, rc = self.zelk("x", "./src/../src/*.c", "/nl")
        self.assertEqual(out, header("./src/../src/a.c") + b"x\n")
        # /s: one level under the last file pattern's directory only.
        out, rc = self.zelk("x", "top.c", "src/*.c", "/s", "/nl")
        self.assertEqual(out, header("top.c") + b"x\n" + header("src/a.c") + b"x\n" +
                         header("src/sub/top.c") * 0 + header("src/sub/b.c") + b"x\n")
        self.assertEqual(rc, 3)

    def test_all_kinds(self):
        for name in ("a.h", "b.DEF", "c.c", "d.cpp", "e.asm", "f.a", "g.lnk", "h.rc", "i.dlg",
                     "j.txt", "k.hpp"):
            self.write(name, "x\n")
        out, rc = self.zelk("x", "/all", "/nl", "/nf")
        self.assertEqual(rc, 9)
        out, rc = self.zelk("x", "j.txt", "/all", "/nl")
        self.assertEqual(rc, 10)
        self.assertTrue(out.startswith(header("j.txt")))

    def test_binary_kind_is_not_read_as_text(self):
        self.write("prog.exe", "x\n")
        self.assertEqual(self.zelk("x", "prog.exe", "/nt"), (b"", 0))

    def test_absolute_paths_are_not_switches(self):
        path = self.write("abs/a.c", "x\n")
        out, rc = self.zelk("x", path, "/nl")
        self.assertEqual(out, header(path) + b"x\n")
        out, rc = self.zelk("x", os.path.dirname(path) + "/*.c", "/nl")
        self.assertEqual(out, header(path) + b"x\n")


class BadInput(ZelkCase):
    def test_odd_arguments_never_crash(self):
        self.write("a.c", b"x\n\x80\xff\n")
        odd = [
            [""], ["", "a.c"], ["-"], ["/"], ["+"], ["-", "a.c"], ["/", "a.c"],
            ["x", "+"], ["x", "+missing", "a.c"], ["x", "a.c", "/" + "l" * 100000],
            ["y" * 100000, "a.c"], ["x", "a" * 100000], ["\x80\xff", "a.c"],
            ["x", "a.c", "/i"], ["x", "a.c", "/e"], ["x", "a.c", "/l0"], ["x", "a.c", "/t"],
            ["x", "no/such/dir/*.c"], ["x", "a.c/"],
        ]
        for args in odd:
            out, rc = self.zelk(*[a.encode("latin-1") for a in args])
            self.assertGreaterEqual(rc, 0, args)
            self.assertLess(rc, 128, args)
        self.assertEqual(self.zelk("\x80\xff".encode("latin-1"), "a.c", "/nf"), (line(2, b"\x80\xff"), 1))

    def test_unreadable_file_is_skipped(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        self.write("a.c", "x\n", mode=0)
        self.write("b.c", "x\n")
        self.assertEqual(self.zelk("x", "*.c", "/nl"), (header("b.c") + b"x\n", 1))

    def test_fifo_in_searched_directory_is_not_opened(self):
        self.write("b.c", "x\n")
        os.mkfifo(os.path.join(self.dir, "a.c"))
        self.assertEqual(self.zelk("x", "*.c", "/nl", timeout=5), (header("b.c") + b"x\n", 1))


class Pipes(ZelkCase):
    def test_a_pipe_is_searched_as_its_lines_come(self):
        # The pipe stays open: zelk must act on the line it holds now.
        proc = subprocess.Popen([zelk_e2e.ZELK, "x", "/dev/stdin", "/q"], cwd=self.dir,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                start_new_session=True)
        try:
            proc.stdin.write(b"a\nx\n")
            proc.stdin.flush()
            self.assertEqual(proc.wait(timeout=10), 1)
        finally:
            proc.kill()
            proc.stdin.close()
            proc.stdout.close()


class SharedStandardInput(ZelkCase):
    """Standard input is shared with the programs around zelk: it is read
    from where they left it, and as they left it (non-blocking too)."""

    def test_read_from_where_its_position_stands(self):
        filler = b"filler line\n" * 400000  # 4.8 MB: a file that large is mapped from its start
        for label, rest in (("small", b"second\n"), ("large", filler)):
            with self.subTest(label):
                path = self.write("pos.txt", b"first marker\n" + rest + b"last marker\n")
                fd = os.open(path, os.O_RDONLY)
                try:
                    os.lseek(fd, len(b"first marker\n"), os.SEEK_SET)  # as `read -r line` leaves it
                    for args in ([], ["-"]):
                        proc = subprocess.run([zelk_e2e.ZELK, "marker"] + args, cwd=self.dir,
                                              stdin=fd, capture_output=True, timeout=20)
                        os.lseek(fd, len(b"first marker\n"), os.SEEK_SET)
                        number = rest.count(b"\n") + 1
                        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                                         (header("(standard input)") + line(number, "last marker"),
                                          b"", 1), args)
                finally:
                    os.close(fd)

    def test_non_blocking_pipe_read_by_another_too(self):
        # Another reader takes what zelk waited for: zelk finds nothing to
        # read and waits again, to the pipe's end.
        r, w = os.pipe()
        fcntl.fcntl(r, fcntl.F_SETFL, fcntl.fcntl(r, fcntl.F_GETFL) | os.O_NONBLOCK)
        proc = subprocess.Popen([zelk_e2e.ZELK, "marker", "/nl", "/nf"], cwd=self.dir, stdin=r,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        done = threading.Event()

        def other_reader():
            while not done.is_set():
                try:
                    os.read(r, 65536)
                except BlockingIOError:
                    pass

        other = threading.Thread(target=other_reader)
        other.start()
        try:
            for i in range(300):
                os.write(w, b"marker %03d\n" % i)
                time.sleep(0.001)
        finally:
            os.close(w)
            done.set()
            other.join()
            os.close(r)
        out, err = proc.communicate(timeout=20)
        self.assertEqual(err, b"")
        self.assertEqual(proc.returncode, out.count(b"\n") % 256)


class StopEnding(ZelkCase):
    """Ctrl-C without a terminal still ends the run with its ending lines,
    then by SIGINT itself, so that a script running zelk stops too."""

    def interrupted_run(self, args, fifo, hold_writer=False):
        """SIGINT while zelk reads `fifo`; with `hold_writer` the writer stays
        attached until zelk has ended, so only the stop can end the read."""
        proc = subprocess.Popen([zelk_e2e.ZELK] + args, cwd=self.dir, stdout=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        writer = open(os.path.join(self.dir, fifo), "wb")  # waits for zelk to open it
        time.sleep(0.3)
        proc.send_signal(signal.SIGINT)
        try:
            if not hold_writer:
                time.sleep(0.2)
                writer.close()
            out, _ = proc.communicate(timeout=10)
        finally:
            proc.kill()
            writer.close()
        return out, proc.returncode

    def test_endings(self):
        self.write("a.c", "x\n")
        self.write("c.c", "x\n")
        os.mkfifo(os.path.join(self.dir, "p"))
        out, rc = self.interrupted_run(["x", "a.c", "p", "c.c", "/nl"], "p")
        self.assertEqual(out, header("a.c") + b"x\n" + b"\nFound pattern in a.c" +
                         b"\nTerminated when zelking \"p\"\n")
        self.assertEqual(rc, -signal.SIGINT)
        out, rc = self.interrupted_run(["x", "p", "c.c", "/nl"], "p")
        self.assertEqual(out, b"\nTerminated when zelking \"p\"\n")
        self.assertEqual(rc, -signal.SIGINT)

    def test_stop_while_reading_a_parameter_file(self):
        # The stop ends the read of a parameter file that stays silent; the
        # run then stops at its first file.
        self.write("a.c", "x\n")
        os.mkfifo(os.path.join(self.dir, "p"))
        out, rc = self.interrupted_run(["x", "a.c", "+p", "/nl"], "p", hold_writer=True)
        self.assertEqual(out, header("a.c") + b"x\n" + b"\nFound pattern in a.c\n")
        self.assertEqual(rc, -signal.SIGINT)


if __name__ == "__main__":
    zelk_e2e.main()
