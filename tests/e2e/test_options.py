"""The long options (--help, --version, --color, --vimgrep, --status),
standard input as the file searched, --vimgrep's lines and --status=grep's
exit status, on runs without a terminal; and vim reading --vimgrep's lines
into its quickfix list."""
import os
import re
import shutil
import subprocess
import tempfile

import zelk_e2e
from zelk_e2e import ZelkCase, header, line

RED, MAGENTA, GREEN, END = b"\x1b[01;31m", b"\x1b[35m", b"\x1b[32m", b"\x1b[m"


def colored_line(number, before, match, after=b""):
    return GREEN + b"%6d" % number + END + b": " + before + RED + match + END + after + b"\n"


class Fixture(ZelkCase):
    def setUp(self):
        super().setUp()
        self.write("a.c", "int x;\nint foo = foo;\n\tfoo();\nnext\n")
        self.write("dash.txt", "--help\n--foo\n--color=blue\n--HELP\nx-y\n")
        self.write("opts.cfg", "--vimgrep\n")

    def help_text(self):
        out, rc = self.zelk()
        self.assertEqual(rc, 0)
        self.assertEqual(len(out.split(b"\n")), 61)  # 60 texts, each ended
        return out

    def run_stdin(self, data, *args, env=None):
        """zelk with `data` piped to its standard input; (stdout, status)."""
        proc = subprocess.run([zelk_e2e.ZELK, *args], cwd=self.dir, input=data,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                              env=env, start_new_session=True)
        self.last_stderr = proc.stderr
        return proc.stdout, proc.returncode


class LongOptions(Fixture):
    def test_each_option_anywhere_on_the_line(self):
        help_text = self.help_text()
        plain = header("a.c") + line(2, "int foo = foo;") + line(3, "    foo();")
        vim = b"a.c:2:5:int foo = foo;\na.c:3:2:\tfoo();\n"
        colored = (b"\n**** " + MAGENTA + b"a.c" + END + b" ****\n" +
                   colored_line(2, b"int ", b"foo", b" = " + RED + b"foo" + END + b";") +
                   colored_line(3, b"    ", b"foo", b"();"))
        cases = [
            (["--help"], help_text, 0),
            (["foo", "a.c", "--help"], help_text, 0),
            (["--help", "foo", "a.c", "--version"], help_text, 0),
            (["--version"], b"zelk 1.10\n", 0),
            (["foo", "--version", "a.c"], b"zelk 1.10\n", 0),
            (["--vimgrep", "foo", "a.c"], vim, 2),
            (["foo", "a.c", "--vimgrep"], vim, 2),
            (["foo", "+opts.cfg", "a.c"], vim, 2),  # from a parameter file too
            (["foo", "a.c", "--color=never"], plain, 2),
            (["foo", "a.c", "--color=auto"], plain, 2),  # a pipe: no colour
            (["foo", "--color=always", "a.c"], colored, 2),
            (["foo", "--colour=always", "a.c"], colored, 2),
            (["foo", "a.c", "--color=always", "--color=never"], plain, 2),  # the last one holds
            (["foo", "a.c", "--status=count"], plain, 2),
            (["foo", "a.c", "--status=grep"], plain, 0),
            # Not one of the options: the switch rules, so the pattern.
            (["--foo", "dash.txt"], header("dash.txt") + line(2, "--foo"), 1),
            (["\\-\\-help", "dash.txt"], header("dash.txt") + line(1, "--help"), 1),
            (["--color=blue", "dash.txt"], header("dash.txt") + line(3, "--color=blue"), 1),
            (["--HELP", "dash.txt"], header("dash.txt") + line(4, "--HELP"), 1),
            # After the pattern such an argument is an unknown switch: ignored.
            (["foo", "--nosuch", "a.c"], plain, 2),
        ]
        for args, want, status in cases:
            with self.subTest(args=args):
                out, rc = self.zelk(*args)
                self.assertEqual(out, want)
                self.assertEqual(rc, status)
                self.assertEqual(self.last_stderr, b"")

    def test_colors_leave_context_lines_and_dumps_alone(self):
        self.write("bin.o", b"\x7fELF\x00foo\x00")
        self.write("t.txt", "A\tfoo FOO\nafter\n")
        self.write("cut.txt", "x" * 77 + "foo\n")
        self.write("x.c", "foo /* foo */ foobar foo // foo\n")
        cases = [
            # A line shown after a match has no colour at all.
            (["foo", "a.c", "/l3", "--color=always"],
             b"\n**** " + MAGENTA + b"a.c" + END + b" ****\n" +
             colored_line(2, b"int ", b"foo", b" = " + RED + b"foo" + END + b";") +
             colored_line(3, b"    ", b"foo", b"();") + line(4, "next")),
            # Tabs expanded around a coloured match, /g keeps the letters.
            (["foo", "t.txt", "/g", "/t4", "--color=always"],
             b"\n**** " + MAGENTA + b"t.txt" + END + b" ****\n" +
             colored_line(1, b"A   ", b"foo", b" " + RED + b"FOO" + END)),
            # /f cuts inside a match: the colour ends with the cut.
            (["foo", "cut.txt", "/f", "/nl", "/nf", "--color=always"],
             b"x" * 77 + RED + b"fo" + END + b"\n"),
            # Under /x an occurrence in a comment is none, after the first
            # match too; a word test holds for each one.
            (["foo", "x.c", "/x", "/w", "/nl", "/nf", "--color=always"],
             RED + b"foo" + END + b" /* foo */ foobar " + RED + b"foo" + END + b" // foo\n"),
            # A dump row carries no colour; the header's name does.
            (["foo", "bin.o", "--color=always"],
             b"\n**** " + MAGENTA + b"bin.o" + END + b" ****\n"),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                out, rc = self.zelk(*args)
                if args[1] == "bin.o":
                    self.assertTrue(out.startswith(want), out)
                    self.assertEqual(out.count(b"\x1b"), 2, out)
                else:
                    self.assertEqual(out, want)
        # Without /g only the occurrence in the case typed is one.
        out, _ = self.zelk("foo", "t.txt", "/nl", "/nf", "--color=always")
        self.assertEqual(out, b"A       " + RED + b"foo" + END + b" FOO\n")


class StandardInput(Fixture):
    def test_pipe_file_dash_and_no_input(self):
        data = b"one\ntwo foo\n"
        piped = header("(standard input)") + line(2, "two foo")
        in_a_c = header("a.c") + line(2, "int foo = foo;") + line(3, "    foo();")
        cases = [
            (["foo"], piped, 1),
            (["foo", "-", "a.c"], piped + in_a_c, 3),
            (["foo", "a.c", "-"], in_a_c + piped, 3),
            (["foo", "/m"], piped + b"\n(standard input): found 1\n", 1),
            (["foo", "--vimgrep"], b"(standard input):2:5:two foo\n", 1),
            (["foo", "/q"], b"", 1),
            # A "-" before any pattern is the pattern; standard input is
            # then not read.
            (["-", "dash.txt"], header("dash.txt") + b"".join(
                line(n, t) for n, t in [(1, "--help"), (2, "--foo"), (3, "--color=blue"),
                                        (4, "--HELP"), (5, "x-y")]), 5),
        ]
        for args, want, status in cases:
            with self.subTest(args=args):
                out, rc = self.run_stdin(data, *args)
                self.assertEqual(out, want)
                self.assertEqual(rc, status)
                self.assertEqual(self.last_stderr, b"")

    def test_a_regular_file_is_read_from_where_it_stands(self):
        path = self.write("in.txt", "skip foo\nfoo two\n")
        with open(path, "rb") as f:
            out, rc = self.zelk("foo", stdin=f)
        self.assertEqual(out, header("(standard input)") + line(1, "skip foo") + line(2, "foo two"))
        self.assertEqual(rc, 2)
        with open(path, "rb") as f:
            f.seek(9)  # a script that read the first line itself
            out, rc = self.zelk("foo", stdin=f)
        self.assertEqual(out, header("(standard input)") + line(1, "foo two"))

    def test_help_without_input_of_its_own(self):
        help_text = self.help_text()
        for stdin in ("devnull", "closed"):
            with self.subTest(stdin=stdin):
                if stdin == "devnull":
                    out, rc = self.zelk("foo")
                else:
                    proc = subprocess.run([zelk_e2e.ZELK, "foo"], cwd=self.dir,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          timeout=20, preexec_fn=lambda: os.close(0))
                    out, rc = proc.stdout, proc.returncode
                self.assertEqual(out, help_text)
                self.assertEqual(rc, 0)
        # A pattern that compiles to nothing is no pattern: the help.
        out, rc = self.run_stdin(b"foo\n", "")
        self.assertEqual(out, help_text)

    def test_messages_name_standard_input(self):
        proc = subprocess.run([zelk_e2e.ZELK, "foo", "-"], cwd=self.dir, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=20, preexec_fn=lambda: os.close(0))
        self.assertEqual(proc.stderr, b"zelk: (standard input): Bad file descriptor\n")
        self.assertEqual(proc.stdout, b"")
        # Closed, with files searched before it on other threads: none of
        # them is ever taken for standard input.
        self.write("b.c", "foo\n")
        env = dict(os.environ, ZELK_TEST_THREADS="4")
        proc = subprocess.run([zelk_e2e.SEAMS, "foo", "*.c", "-"], cwd=self.dir, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                              preexec_fn=lambda: os.close(0))
        self.assertEqual(proc.stderr, b"zelk: (standard input): Bad file descriptor\n")
        self.assertEqual(proc.stdout, header("a.c") + line(2, "int foo = foo;") + line(3, "    foo();") +
                         header("b.c") + line(1, "foo"))
        out_path = self.write("out.txt", "foo\n")
        with open(out_path, "rb") as inp, open(out_path, "ab") as out:
            proc = subprocess.run([zelk_e2e.ZELK, "foo"], cwd=self.dir, stdin=inp, stdout=out,
                                  stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(proc.stderr, b"zelk: (standard input): input file is also the output\n")
        self.assertEqual(proc.returncode, 0)


class Vimgrep(Fixture):
    def test_lines_for_an_editor(self):
        self.write("bin.o", b"\x7fELF\x00foo\x00foo")
        self.write("w.c", "foobar foo\r\nctx 1\nctx 2\n\tfoo\tlong " + "x" * 100 + "\n")
        cases = [
            (["foo", "w.c", "/w"], b"w.c:1:8:foobar foo\nw.c:4:2:\tfoo\tlong " + b"x" * 100 + b"\n", 2),
            # Lines shown after a match; /f, /a, /m and /nl change nothing.
            (["foo", "w.c", "/w", "/l3", "/f", "/a1", "/m", "/nl"],
             b"w.c:1:8:foobar foo\nw.c-2-ctx 1\nw.c-3-ctx 2\nw.c:4:2:\tfoo\tlong " + b"x" * 100 + b"\n", 2),
            (["foo", "bin.o", "w.c", "/w"],
             b"bin.o:0:0:binary file matches (2)\nw.c:1:8:foobar foo\nw.c:4:2:\tfoo\tlong " +
             b"x" * 100 + b"\n", 4),
            (["foo", "bin.o", "/nt"], b"", 0),
            (["nothing", "w.c", "bin.o", "/m"], b"", 0),
        ]
        for args, want, status in cases:
            for threads in ("1", "4"):
                with self.subTest(args=args, threads=threads):
                    env = dict(os.environ, ZELK_TEST_THREADS=threads)
                    proc = subprocess.run([zelk_e2e.SEAMS, "--vimgrep", *args], cwd=self.dir,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, env=env, timeout=20)
                    self.assertEqual(proc.stdout, want)
                    self.assertEqual(proc.returncode, status)

    def test_colored_on_request(self):
        out, _ = self.zelk("--vimgrep", "--color=always", "foo", "a.c", "/l2")
        self.assertEqual(out, MAGENTA + b"a.c" + END + b":" + GREEN + b"2" + END + b":5:int " + RED +
                         b"foo" + END + b" = " + RED + b"foo" + END + b";\n" + MAGENTA + b"a.c" + END +
                         b":" + GREEN + b"3" + END + b":2:\t" + RED + b"foo" + END + b"();\n" +
                         b"a.c-4-next\n")

    def test_vim_quickfix(self):
        vim = shutil.which("vim")
        if not vim:
            self.skipTest("vim is not installed")
        self.write("src/a.c", "int x;\nint foo(void);\n")
        self.write("src/sub/b.c", "/* c */\n\tcall foo();\n")
        self.write("top.c", "foo top\n")
        bindir = os.path.dirname(zelk_e2e.ZELK)
        result = os.path.join(self.dir, "qf.txt")
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
                   SHELL="/bin/sh", HOME=self.dir)
        commands = [
            r"set grepprg=zelk\ --vimgrep\ $*",
            "set grepformat^=%f:%l:%c:%m",
            "silent grep foo '**/*.c'",
            "let g:rows = map(getqflist(), {i, e -> join([bufname(e.bufnr), e.lnum, e.col, e.valid, e.text], '|')})",
            "cc 4",
            "call add(g:rows, expand('%') . ':' . line('.') . ':' . col('.'))",
            "call writefile(g:rows, '%s')" % result,
            "qa!",
        ]
        args = [vim, "-Nu", "NONE", "-i", "NONE", "-es"]
        for c in commands:
            args += ["-c", c]
        subprocess.run(args, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        with open(result) as f:
            rows = f.read().split("\n")
        self.assertEqual(rows[:6], ["a.c|2|5|1|int foo = foo;", "a.c|3|2|1|\tfoo();",
                                    "top.c|1|1|1|foo top", "src/a.c|2|5|1|int foo(void);",
                                    "src/sub/b.c|2|7|1|\tcall foo();", "src/a.c:2:5"])


class HelpExamples(Fixture):
    def test_examples_are_bash_commands(self):
        """Texts 5 to 17 of the help screen pasted into bash whole, remarks
        and all: no syntax error, and each runs zelk and nothing else (a
        remark is a comment, never a command of its own)."""
        texts = self.help_text().decode().split("\n")[4:17]
        self.write("zelk.cfg", "SetTextColor|SetBitmapBits|SetRectRgn\n/w /xc\n/g\n")
        bindir = os.path.dirname(zelk_e2e.ZELK)
        env = dict(os.environ, HOME=self.dir, PATH=bindir)
        for text in texts:
            with self.subTest(text=text):
                syntax = subprocess.run(["bash", "-n", "-c", text], stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, timeout=20)
                self.assertEqual((syntax.returncode, syntax.stderr), (0, b""))
                run = subprocess.run([shutil.which("bash"), "-c", text + "\necho ran"], cwd=self.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, timeout=20)
                self.assertNotIn(b"syntax error", run.stderr)
                self.assertNotIn(b"command not found", run.stderr)
                self.assertTrue(run.stdout.endswith(b"ran\n"))


class GrepStatus(Fixture):
    def test_zero_one_two(self):
        self.write("big.txt", "|".join("a%d" % i for i in range(41)) + "\n")
        cases = [
            (["foo", "a.c"], 0, b""),
            (["nothing", "a.c"], 1, b""),
            (["foo", "a.c", "/q"], 0, b""),
            (["nothing", "a.c", "/q"], 1, b""),
            # A message was written: 2, even with matches.
            (["foo", "a.c", "mian.c"], 2, b"zelk: mian.c: No such file or directory\n"),
            (["nothing", "mian.c"], 2,
             b"zelk: mian.c: No such file or directory\nzelk: no files searched\n"),
            (["|".join("a%d" % i for i in range(41)), "a.c"], 2,
             b"zelk: pattern refused: at most 40 alternatives of at most 80 bytes each\n"),
            (["/all"], 2, b""),  # no argument compiled to a pattern
            ([], 0, b""),  # the help screen
        ]
        for args, status, err in cases:
            for how in ("--status=grep", None):
                with self.subTest(args=args, how=how):
                    out, rc = self.zelk(*(args + [how] if how else args))
                    if how:
                        self.assertEqual(rc, status)
                    self.assertEqual(self.last_stderr, err)
        # Without it the count stands: 2 matches, and 0 for the refusals.
        self.assertEqual(self.zelk("foo", "a.c", "mian.c")[1], 2)
        self.assertEqual(self.zelk("/all")[1], 0)

    def test_write_error(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        for how, status in (("--status=grep", 2), ("--status=count", 255)):
            with open("/dev/full", "wb") as full:
                proc = subprocess.run([zelk_e2e.ZELK, "foo", "a.c", how], cwd=self.dir,
                                      stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE,
                                      timeout=20)
            self.assertEqual(proc.returncode, status)
            self.assertEqual(proc.stderr, b"zelk: write error: No space left on device\n")


if __name__ == "__main__":
    zelk_e2e.main()
