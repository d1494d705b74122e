"""Every zelk command that README.md shows, run as written by bash on a
small fixture, with what it must find. A command added to the README
without a case here fails, and so does a case whose command left it."""
import os
import re
import subprocess
import tempfile
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")

# Lines of the README that show the form of a command, not a command to run.
NOT_EXAMPLES = {"zelk pattern filename {filenames} {switches}"}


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
            while shown and shown[-1] == "":
                shown.pop()
            examples[code[2:]] = "".join(s + "\n" for s in shown).encode()
        elif code == "zelk" or code.startswith("zelk "):
            examples.setdefault(re.sub(r"\s+#.*$", "", code), None)
    for code in re.findall(r"`(zelk(?: [^`]*)?)`", text):
        examples.setdefault(code, None)
    for form in NOT_EXAMPLES:
        examples.pop(form, None)
    return examples


def c_lines(*texts):
    return "".join(t + "\n" for t in texts)


MAIN_ARGC = {
    "main.c": c_lines("#include <stdio.h>", "int main (argc, argv)", "{", "}"),
    "old.c": c_lines("int main(argc, argv)", "int main (argc,argv)"),
}
MAIN_ARGC_OUT = header("main.c") + line(2, "int main (argc, argv)")

SAMPLES = {
    "~/sdk/samples/paint.c": c_lines(
        "void paint(HDC dc)",
        "{",
        "    TextOut(dc, 0, 0,",
        "            \"hello\", 5);",
        "    /* TextOut(dc, 1, 1, \"x\", 1); */",
        "    TextOutline(dc);",
        "    if (ok) TextOut(dc, 2, 2, \"y\", 1);",
        "}"),
    "~/sdk/samples/gdi/text.c": c_lines("int draw(void) {", "    return TextOut(dc, 0, 0, s, n);", "}"),
    "~/sdk/samples/gdi/deeper/far.c": c_lines("TextOut(dc);"),
    "~/sdk/samples/.hidden/x.c": c_lines("TextOut(dc);"),
    "~/sdk/samples/notes.txt": c_lines("TextOut(dc);"),
}


def samples_out(home):
    paint = home + "/sdk/samples/paint.c"
    text = home + "/sdk/samples/gdi/text.c"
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
    "zelk '\\t\\twhile' '*.*'": (
        {"loop.c": "\tfor (;;)\n\t\twhile (busy)\n\t\t\twait();\n\twhile (x)\n",
         "Makefile": "all:\n\t\twhile true\n",
         "notes.txt": "\t\twhile here\n"},
        header("Makefile") + line(2, " " * 16 + "while true")
        + header("loop.c") + line(2, " " * 8 + "while (busy)")
        + header("notes.txt") + line(1, " " * 16 + "while here"), 3),
    'zelk "for|while" \'*.c\'': (
        {"loop.c": c_lines("for (;;)", "  x++;", "while (y)", "for_each while")},
        header("loop.c") + line(1, "for (;;)") + line(3, "while (y)") + line(4, "for_each while"), 3),
    "zelk TextOut ~/sdk/samples/'*.c' /xc /w /pp '/l;{' /s": (SAMPLES, samples_out, 3),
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
    "zelk foo '*.c' /q || echo found": (SUBDIRS, b"found\n", 0),
    "zelk foo '*.c' | less": (SUBDIRS, header("a.c") + line(1, "foo();"), 0),
    "zelk foo mian.c": ({"main.c": c_lines("foo")}, b"", 0),
}


class ReadmeExamples(ZelkCase):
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

    def test_every_readme_command_has_a_case(self):
        examples = readme_examples()
        self.assertIn("zelk count main.c", examples)
        self.assertEqual(sorted(examples), sorted(CASES))

    def test_shown_output_is_the_output(self):
        for command, shown in readme_examples().items():
            if shown is None:
                continue
            with self.subTest(command=command):
                self.assertEqual(shown, CASES[command][1])

    def test_each_command_finds_what_the_readme_says(self):
        for command, (files, expected, status) in CASES.items():
            if expected is None:
                continue
            with self.subTest(command=command):
                out, err, rc, home = self.run_example(command, files)
                if callable(expected):
                    expected = expected(home)
                self.assertEqual(out, expected)
                self.assertEqual(rc, status)
                if command != "zelk foo mian.c":
                    self.assertEqual(err, b"")

    def test_help_screen(self):
        out, err, rc, _ = self.run_example("zelk", {})
        self.assertTrue(out.startswith(b"======= ZELK UTILITY Version 1.10"))
        self.assertIn(b"\n  -s       search one sub-directory\n", out)
        self.assertEqual(rc, 0)

    def test_absolute_path_is_searched(self):
        out, err, rc, _ = self.run_example("zelk size_t /usr/include/stdio.h", {})
        self.assertTrue(out.startswith(header("/usr/include/stdio.h")), out[:200])
        self.assertIn(b"size_t", out)
        self.assertGreater(rc, 0)
        self.assertEqual(err, b"")

    def test_misspelt_name_is_said_on_stderr(self):
        out, err, rc, _ = self.run_example("zelk foo mian.c", {"main.c": c_lines("foo")})
        self.assertEqual(out, b"")
        self.assertEqual(err, b"zelk: mian.c: No such file or directory\n")
        self.assertEqual(rc, 0)


if __name__ == "__main__":
    zelk_e2e.main()
