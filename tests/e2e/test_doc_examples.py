"""Every zelk command that README.md and the man page doc/zelk.1 show, run
as written by bash on a small fixture, with what it must find. A command
added to either without a case here fails, and so does a case whose
command left both."""
import os
import re
import subprocess
import tempfile
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
README = os.path.join(ROOT, "README.md")
MAN_PAGE = os.path.join(ROOT, "doc", "zelk.1")

# Lines of the README that show the form of a command, not a command to run.
NOT_EXAMPLES = {"zelk pattern filename {filenames} {switches}"}


def add_shown(examples, command, shown):
    """Records a "$ command" with the output lines shown under it."""
    while shown and shown[-1] == "":
        shown.pop()
    examples[command] = "".join(s + "\n" for s in shown).encode()


def readme_examples():
    """The commands of the README: the code lines that begin with "zelk" (a
    trailing "# remark" dropped), the "$ zelk" lines with the output shown
    under them, and the inline code that begins with "zelk". Returns a dict
    from command to the output the README shows, or None."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    examples = {}
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        raw = lines[i]
        i += 1
        if not raw.startswith("    "):
            continue
        code = raw[4:]
        if code.startswith("$ zelk"):
            shown = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
                if lines[i].startswith("    $ "):
                    break
                shown.append(lines[i][4:])
                i += 1
            add_shown(examples, code[2:], shown)
        elif code == "zelk" or code.startswith("zelk "):
            examples.setdefault(re.sub(r"\s+#.*$", "", code), None)
    for code in re.findall(r"`(zelk(?: [^`]*)?)`", text):
        examples.setdefault(code, None)
    for form in NOT_EXAMPLES:
        examples.pop(form, None)
    return examples


def unroff(text):
    """Roff text as the reader sees it, for the escapes the page uses."""
    for escape, char in (("\\(aq", "'"), ("\\(dq", '"'), ("\\(ti", "~"), ("\\-", "-"),
                         ("\\&", ""), ("\\e", "\\")):
        text = text.replace(escape, char)
    return re.sub(r"\\f[BIRP]", "", text)


def man_examples():
    """The commands of the man page: the lines of its .EX blocks that begin
    with "zelk" or "$ zelk" (the latter with the output under it), and the
    arguments of its font macros that begin with "zelk ". Returns a dict as
    readme_examples does."""
    with open(MAN_PAGE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples = {}
    i = 0
    while i < len(lines):
        roff = lines[i]
        i += 1
        if roff == ".EX":
            block = []
            while i < len(lines) and lines[i] != ".EE":
                block.append(unroff(lines[i]))
                i += 1
            j = 0
            while j < len(block):
                code = block[j]
                j += 1
                if code.startswith("$ zelk"):
                    shown = []
                    while j < len(block) and not block[j].startswith("$ "):
                        shown.append(block[j])
                        j += 1
                    add_shown(examples, code[2:], shown)
                elif code.startswith("zelk "):
                    examples.setdefault(code, None)
            continue
        m = re.match(r"\.(B|BR|RB|BI|IB|IR|RI|I)\s+(.*)$", roff)
        if not m:
            continue
        args = m.group(2)
        pieces = [args] if m.group(1) in ("B", "I") and not args.startswith('"') else \
            [a.strip('"') for a in re.findall(r'"[^"]*"|\S+', args)]
        for piece in pieces:
            piece = unroff(piece)
            if piece.startswith("zelk "):
                examples.setdefault(piece, None)
    return examples


def expand_tabs(text, size):
    out = ""
    for ch in text:
        if ch == "\t":
            out += " " * (size - len(out) % size)
        else:
            out += ch
    return out


def lines_of(files, *wanted, numbers=True, tab=None, cut=None):
    """The output of a plain run over `files` that shows the given lines:
    `wanted` holds pairs (file name, list of line numbers)."""
    out = b""
    for name, numbers_wanted in wanted:
        text = files[name].split("\n")
        size = tab or (4 if name.endswith(".c") else 8)
        out += header(name)
        for n in numbers_wanted:
            shown = expand_tabs(text[n - 1], size)
            if cut:
                shown = shown[:cut]
            out += line(n, shown) if numbers else shown.encode() + b"\n"
    return out


def c_lines(*texts):
    return "".join(t + "\n" for t in texts)


MAIN_ARGC = {
    "main.c": c_lines("#include <stdio.h>", "int main (argc, argv)", "{", "}"),
    "old.c": c_lines("int main(argc, argv)", "int main (argc,argv)"),
}
MAIN_ARGC_OUT = header("main.c") + line(2, "int main (argc, argv)")

SAMPLES = {
    "~/sdk30/samples/paint.c": c_lines(
        "void paint(HDC dc)",
        "{",
        "    TextOut(dc, 0, 0,",
        "            \"hello\", 5);",
        "    /* TextOut(dc, 1, 1, \"x\", 1); */",
        "    TextOutline(dc);",
        "    if (ok) TextOut(dc, 2, 2, \"y\", 1);",
        "}"),
    "~/sdk30/samples/gdi/text.c": c_lines("int draw(void) {", "    return TextOut(dc, 0, 0, s, n);", "}"),
    "~/sdk30/samples/gdi/deeper/far.c": c_lines("TextOut(dc);"),
    "~/sdk30/samples/.hidden/x.c": c_lines("TextOut(dc);"),
    "~/sdk30/samples/notes.txt": c_lines("TextOut(dc);"),
}


def samples_out(home):
    paint = home + "/sdk30/samples/paint.c"
    text = home + "/sdk30/samples/gdi/text.c"
    return (header(paint) + line(3, "    TextOut(dc, 0, 0,") + line(4, "            \"hello\", 5);")
            + line(7, "    if (ok) TextOut(dc, 2, 2, \"y\", 1);")
            + header(text) + line(2, "    return TextOut(dc, 0, 0, s, n);"))


CLOCK = {
    "clock.c": c_lines(
        "static void ShowTime(HWND hwnd);",
        "",
        "static void ShowTime(HWND hwnd)",
        "{",
        "    t = showtime_cb;",
        "}",
        "void OnTimer(void) { ShowTime(hwnd); }",
        "handler = ShowTime;",
        "// ShowTime(hwnd) draws the clock",
        "void showtime(int x)"),
}

OBJECTS = {
    "objects.h": c_lines(
        "class BCObject;",
        "class BCObject : public Base",
        "{",
        "  public:",
        "    BCObject();",
        "    int id;",
        "};",
        "class BCObjectList",
        "{",
        "};",
        "class Derived : public BCObject"),
    "objects.cpp": c_lines("class BCObject"),
}

CFG = {
    "zelk.cfg": c_lines("SetTextColor|SetBitmapBits|SetRectRgn", "/w /xc", "/g"),
    "gdi.c": c_lines(
        "SetTextColor(dc, red);",
        "// settextcolor in a comment",
        "setrectrgn(r, 0, 0, 1, 1);",
        "SetBitmapBitsEx(b);"),
    "gdi.h": c_lines("SetTextColor(dc, red);"),
}

TREE = {
    "a.c": c_lines("spin_lock(&l);"),
    "kernel/sched.c": c_lines("", "spin_lock(&rq->lock);"),
    "kernel/sched.h": c_lines("spin_lock(&rq->lock);"),
    "kernel/locking/spin.c": c_lines("void spin_lock(spinlock_t *l)"),
    ".git/hooks/x.c": c_lines("spin_lock"),
}

SUBDIRS = {
    "a.c": c_lines("foo();"),
    "sub/b.c": c_lines("x", "foo = 1;"),
    "sub/deeper/c.c": c_lines("foo"),
    "sub/b.h": c_lines("foo"),
}

DEMO_C = c_lines(
    "#include <stdio.h>",
    "#include \"demo.h\"",
    "",
    "int count = 0;  /* printf in a comment */",
    "",
    "static void ShowTime(int t);",
    "",
    "static void ShowTime(int t)",
    "{",
    "    hwnd = CreateWindow(t);",
    "    x = malloc(4);",
    "    if (count == 2) f(count);",
    "    spin_lock(&l);",
    "    unlock(); locked = 1;",
    "    printf(\"%d\", count);",
    "    for (;;) {",
    "        break;",
    "    } else {",
    "    }",
    "}",
    "int\tmain(void)",
    "{",
    "\treturn 0;",
    "}",
    "// TODO: more",
    "int counter, account;",
    "/* main: " + "x" * 100 + " */")
DEMO = {
    "demo.c": DEMO_C,
    "demo.h": c_lines(
        "#ifndef DEMO_H",
        "#define DEMO_H",
        "int printf(const char *f, ...); /* printf */",
        "  #define X 1",
        "#endif",
        "#endif // DEMO_H",
        "struct stat {",
        "    int st_size;",
        "};"),
    "boot.inc": c_lines("; mov in a comment", "    mov ax, bx ; mov"),
    "demo.o": "\x7fELF\x00\x00main\x00",
}
MAIN_LINES = [21, 27]


def demo(*wanted, **kw):
    return lines_of(DEMO, *wanted, **kw)


# command: (fixture files, expected standard output or a function of the
# home directory giving it, expected status). A fixture path beginning with
# "~/" lies in the run's home directory. None as the output: checked by
# the command's own case below.
CASES = {
    'zelk "main (argc, " \'*.c\'': (MAIN_ARGC, MAIN_ARGC_OUT, 1),
    "zelk 'main\\b(argc,\\b' '*.c'": (MAIN_ARGC, MAIN_ARGC_OUT, 1),
    "zelk '\\-g' zelk.c": (
        {"zelk.c": c_lines('if (!strcmp(arg, "-g"))', "    fold = 1;  /* g */")},
        header("zelk.c") + line(1, 'if (!strcmp(arg, "-g"))'), 1),
    "zelk '\\t\\twhile' '*'": (
        {"loop.c": "\tfor (;;)\n\t\twhile (busy)\n\t\t\twait();\n\twhile (x)\n",
         "Makefile": "all:\n\t\twhile true\n",
         "notes.txt": "\t\twhile here\n"},
        header("Makefile") + line(2, " " * 16 + "while true")
        + header("loop.c") + line(2, " " * 8 + "while (busy)")
        + header("notes.txt") + line(1, " " * 16 + "while here"), 3),
    'zelk "for|while" \'*.c\'': (
        {"loop.c": c_lines("for (;;)", "  x++;", "while (y)", "for_each while")},
        header("loop.c") + line(1, "for (;;)") + line(3, "while (y)") + line(4, "for_each while"), 3),
    "zelk TextOut ~/sdk30/samples/'*.c' /xc /w /pp '/l;{' /s": (SAMPLES, samples_out, 3),
    # The classes derived from BCObject: "class" and ":" before the name.
    "zelk BCObject '*.h*' /g /w /xc /i0: '/e1;()' /i0class": (
        OBJECTS, header("objects.h") + line(11, "class Derived : public BCObject"), 1),
    "zelk ShowTime '*.c' /g /w /xc /e0= '/e1;' '/i1('": (
        CLOCK, header("clock.c") + line(3, "static void ShowTime(HWND hwnd)")
        + line(10, "void showtime(int x)"), 2),
    "zelk BCObject '*.h*' /g /w /xc /e0: '/e1;()' /i0class /l333 '/l0};'": (
        OBJECTS, header("objects.h") + line(2, "class BCObject : public Base") + line(3, "{")
        + line(4, "  public:") + line(5, "    BCObject();") + line(6, "    int id;") + line(7, "};"),
        1),
    # "*.c*" also names zelk.cfg itself, whose first line holds the names.
    "zelk +zelk.cfg '*.c*'": (
        CFG, header("gdi.c") + line(1, "SetTextColor(dc, red);") + line(3, "setrectrgn(r, 0, 0, 1, 1);")
        + header("zelk.cfg") + line(1, "SetTextColor|SetBitmapBits|SetRectRgn"), 3),
    "zelk spin_lock '**/*.c'": (
        TREE, header("a.c") + line(1, "spin_lock(&l);")
        + header("kernel/sched.c") + line(2, "spin_lock(&rq->lock);")
        + header("kernel/locking/spin.c") + line(1, "void spin_lock(spinlock_t *l)"), 3),
    "zelk count main.c": (
        {"main.c": c_lines("#include <stdio.h>", "", "int main(void)", "{", "    /* how many */",
                           "", "int count = 0;", "}")},
        header("main.c") + line(7, "int count = 0;"), 1),
    "zelk": ({}, None, 0),
    "zelk foo '*.c' /s": (
        SUBDIRS, header("a.c") + line(1, "foo();") + header("sub/b.c") + line(2, "foo = 1;"), 2),
    "zelk foo .bashrc": ({".bashrc": c_lines("alias ls='ls -F'", "alias foo=bar")},
                         header(".bashrc") + line(2, "alias foo=bar"), 1),
    "zelk size_t /usr/include/stdio.h": ({}, None, None),
    "zelk GLIBC_2.2.5 /lib/x86_64-linux-gnu/libc.so.6": ({}, None, None),
    "zelk foo '*.c' /q || echo found": (SUBDIRS, b"found\n", 0),
    "zelk foo '*.c' | less": (SUBDIRS, header("a.c") + line(1, "foo();"), 0),
    "zelk foo mian.c": ({"main.c": c_lines("foo")}, b"", 0),
    "zelk foo src": ({"src/a.c": c_lines("foo")}, b"", 0),
    "zelk foo 'nosuch/*.c'": ({"a.c": c_lines("foo")}, b"", 0),
    "zelk size_t /usr/incldue/stdio.h": ({}, b"", 0),
    "zelk 'for|while' '*.c'": (
        {"loop.c": c_lines("for (;;)", "  x++;", "while (y)")},
        header("loop.c") + line(1, "for (;;)") + line(3, "while (y)"), 2),
    "zelk 'for|while' '*.c' | less": (
        {"loop.c": c_lines("for (;;)", "  x++;", "while (y)")},
        header("loop.c") + line(1, "for (;;)") + line(3, "while (y)"), 0),
    "zelk -define '*.c'": ({"build.c": c_lines("cc -define x", "define")},
                           header("build.c") + line(1, "cc -define x"), 1),
    "zelk strcpy '**/*.c' '**/*.h' /q || echo \"strcpy is used\"": (
        {"src/a/x.c": c_lines("strcpy(d, s);"), "y.c": c_lines("memcpy")}, b"strcpy is used\n", 0),
    "zelk size_t /usr/include/'*.h'": ({}, None, None),
    "zelk foo '*.txt' > out.txt": ({}, None, None),
    "zelk GLIBC_ /usr/bin/ls /b": ({}, None, None),
    "zelk --help": ({}, None, None),
    "zelk --version": ({}, b"zelk 1.10\n", 0),
    "zelk /all": ({}, b"\nPattern must be at least 1 digits!!\n", 0),
    "zelk foo < notes.txt": ({"notes.txt": c_lines("a", "food")},
                             header("(standard input)") + line(2, "food"), 1),
    # One example for each switch, on one small C tree.
    "zelk createwindow '*.c' /g": (DEMO, demo(("demo.c", [10])), 1),
    "zelk count '*.c' /w": (DEMO, demo(("demo.c", [4, 12, 15])), 3),
    "zelk lock '*.c' /w2": (DEMO, demo(("demo.c", [13, 14])), 2),
    "zelk '#endif' '*.h' /z": (DEMO, demo(("demo.h", [5])), 1),
    "zelk '#define' '*.h' /z0": (DEMO, demo(("demo.h", [2])), 1),
    "zelk break '*.c' /v": (DEMO, demo(("demo.c", [17])), 1),
    "zelk else '*.c' /v0": (DEMO, demo(("demo.c", [18])), 1),
    "zelk count '*.c' '/i0('": (DEMO, demo(("demo.c", [12, 15])), 2),
    "zelk malloc '*.c' /i1=": (DEMO, demo(("demo.c", [11])), 1),
    "zelk ShowTime '*.c' '/i2('": (DEMO, demo(("demo.c", [6, 8])), 2),
    "zelk count '*.c' /e0=": (DEMO, demo(("demo.c", [4, 12, 15, 26])), 4),
    "zelk ShowTime '*.c' '/e1;'": (DEMO, demo(("demo.c", [8])), 1),
    "zelk count '*.c' /e2=": (DEMO, demo(("demo.c", [12, 15, 26])), 3),
    "zelk printf '*.c' /x": (DEMO, demo(("demo.c", [15])), 1),
    "zelk printf '*.h' /xc": (DEMO, demo(("demo.h", [3])), 1),
    "zelk mov '*.inc' /xa": (DEMO, demo(("boot.inc", [2])), 1),
    "zelk 'struct stat' '*.h' /w '/l0};'": (DEMO, demo(("demo.h", [7, 8, 9])), 1),
    "zelk printf '*.c' '/l;'": (
        {"log.c": c_lines('printf("%s %s\\n",', "       a, b);", "puts(s);")},
        header("log.c") + line(1, 'printf("%s %s\\n",') + line(2, "       a, b);"), 1),
    "zelk main '*.c' /l5": (DEMO, demo(("demo.c", [21, 22, 23, 24, 25, 27])), 2),
    "zelk main '*.c' /ps /l5": (DEMO, demo(("demo.c", [21, 22, 23, 24, 25, 27])), 2),
    "zelk main '*.c' /l3 /a1": (
        DEMO, demo(("demo.c", [21, 22, 23])) + b"\n" + line(27, DEMO_C.split("\n")[26]), 2),
    "zelk main '*.c' /t8": (DEMO, demo(("demo.c", MAIN_LINES), tab=8), 2),
    "zelk main '*.c' /f": (DEMO, demo(("demo.c", MAIN_LINES), cut=71), 2),
    "zelk main '*.c' /p": (DEMO, demo(("demo.c", MAIN_LINES)), 2),
    "zelk include '*.c' /pp": (DEMO, demo(("demo.c", [1, 2])), 2),
    "zelk '#include' '*.c' /nl": (DEMO, demo(("demo.c", [1, 2]), numbers=False), 2),
    "zelk '#include' '*.c' /nl /nf | sort | uniq -c": (
        DEMO, b'      1 #include "demo.h"\n      1 #include <stdio.h>\n', 0),
    "zelk TODO '*.c' /m": (DEMO, demo(("demo.c", [25])) + b"\ndemo.c: found 1\n", 1),
    "zelk main '*.*' /nt": (DEMO, demo(("demo.c", MAIN_LINES)), 2),
    "zelk WM_PAINT /all /s": (
        {"win.c": c_lines("case WM_PAINT:"), "res/app.rc": c_lines("", "WM_PAINT"),
         "notes.txt": c_lines("WM_PAINT"), "res/deeper/x.c": c_lines("WM_PAINT")},
        header("win.c") + line(1, "case WM_PAINT:") + header("res/app.rc") + line(2, "WM_PAINT"), 2),
}


# What the commands that name something missing say on standard error.
NOTHING = b"zelk: no files searched\n"
STDERR = {
    "zelk foo mian.c": b"zelk: mian.c: No such file or directory\n" + NOTHING,
    "zelk foo src": b"zelk: src: Is a directory\n" + NOTHING,
    "zelk foo 'nosuch/*.c'": b"zelk: nosuch/: No such file or directory\n" + NOTHING,
    "zelk size_t /usr/incldue/stdio.h": b"zelk: /usr/incldue/stdio.h: No such file or directory\n" + NOTHING,
}


class DocumentedExamples(ZelkCase):
    def run_example(self, command, files):
        """Runs `command` with bash in a fresh work directory holding
        `files`; returns (stdout, stderr, status, home directory)."""
        run_dir = tempfile.mkdtemp(dir=self.dir)
        home = os.path.join(run_dir, "home")
        work = os.path.join(run_dir, "work")
        os.makedirs(home)
        os.makedirs(work)
        for name, data in files.items():
            base = home if name.startswith("~/") else work
            path = os.path.join(base, name[2:] if name.startswith("~/") else name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data.encode())
        env = dict(os.environ, HOME=home, LC_ALL="C",
                   PATH=os.path.dirname(zelk_e2e.ZELK) + os.pathsep + os.environ.get("PATH", ""))
        proc = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              start_new_session=True)
        return proc.stdout, proc.stderr, proc.returncode, home

    def test_every_documented_command_has_a_case(self):
        readme = readme_examples()
        man = man_examples()
        self.assertIn("zelk count main.c", readme)
        self.assertIn("zelk count main.c", man)
        self.assertIn("zelk count '*.c' /w", man)
        self.assertEqual(sorted(set(readme) | set(man)), sorted(CASES))

    def test_shown_output_is_the_output(self):
        for command, shown in list(readme_examples().items()) + list(man_examples().items()):
            if shown is None:
                continue
            with self.subTest(command=command):
                self.assertEqual(shown, CASES[command][1])

    def test_each_command_finds_what_the_docs_say(self):
        for command, (files, expected, status) in CASES.items():
            if expected is None:
                continue
            with self.subTest(command=command):
                out, err, rc, home = self.run_example(command, files)
                if callable(expected):
                    expected = expected(home)
                self.assertEqual(out, expected)
                self.assertEqual(rc, status)
                self.assertEqual(err, STDERR.get(command, b""))

    def test_help_screen(self):
        out, err, rc, _ = self.run_example("zelk", {})
        self.assertTrue(out.startswith(b"======= ZELK UTILITY Version 1.10"))
        self.assertIn(b"\n  -s       search one sub-directory ('**/' for a whole tree)\n", out)
        self.assertEqual(rc, 0)

    def test_readme_examples_are_the_help_screens(self):
        # The code block after the README's "Examples, as the help screen
        # shows them" is the help screen's rows 5 to 17, as they stand.
        with open(README, encoding="utf-8") as f:
            text = f.read()
        after = text.split("Examples, as the help screen shows them", 1)[1]
        block = after.split("\n\n", 2)[1]
        shown = [l[4:] for l in block.split("\n")]
        out, _, rc, _ = self.run_example("zelk --help", {})
        self.assertEqual(shown, out.decode().split("\n")[4:17])
        self.assertEqual(rc, 0)

    def test_absolute_path_is_searched(self):
        out, err, rc, _ = self.run_example("zelk size_t /usr/include/stdio.h", {})
        self.assertTrue(out.startswith(header("/usr/include/stdio.h")), out[:200])
        self.assertIn(b"size_t", out)
        self.assertGreater(rc, 0)
        self.assertEqual(err, b"")

    def test_absolute_pattern_is_searched(self):
        out, err, rc, _ = self.run_example("zelk size_t /usr/include/'*.h'", {})
        self.assertIn(header("/usr/include/stdio.h"), out)
        self.assertNotIn(b"**** /usr/include/sys/", out)
        self.assertEqual(err, b"")

    def test_binary_file_by_absolute_path(self):
        # Under /b, and without it for a library known by its first bytes.
        libc = "/lib/x86_64-linux-gnu/libc.so.6"
        for command, name in (("zelk GLIBC_ /usr/bin/ls /b", "/usr/bin/ls"),
                              ("zelk GLIBC_2.2.5 " + libc, libc)):
            if not os.path.exists(name):
                continue
            with self.subTest(command=command):
                out, err, rc, _ = self.run_example(command, {})
                self.assertTrue(out.startswith(header(name)), out[:200])
                rows = out.split(b"\n")[3:-1]
                self.assertTrue(rows)
                for row in rows:
                    self.assertRegex(row, rb"^[0-9A-F]{7,8}  ")
                self.assertIn(b"GLIBC", b"".join(row[59:] for row in rows))
                self.assertEqual(err, b"")

    def test_output_file_is_not_searched(self):
        out, err, rc, home = self.run_example("zelk foo '*.txt' > out.txt",
                                              {"a.txt": c_lines("foo"), "out.txt": c_lines("foo")})
        with open(os.path.join(os.path.dirname(home), "work", "out.txt"), "rb") as f:
            written = f.read()
        self.assertEqual(written, header("a.txt") + line(1, "foo"))
        self.assertEqual(err, b"zelk: out.txt: input file is also the output\n")

    def test_misspelt_name_is_said_on_stderr(self):
        out, err, rc, _ = self.run_example("zelk foo mian.c", {"main.c": c_lines("foo")})
        self.assertEqual(out, b"")
        self.assertEqual(err, STDERR["zelk foo mian.c"])
        self.assertEqual(rc, 0)


if __name__ == "__main__":
    zelk_e2e.main()
