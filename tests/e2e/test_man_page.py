"""The man page doc/zelk.1: it renders without a warning, and it has an entry
for every switch that zelk knows, taken from the help screen and from the
switch parser itself, so that a new switch without a man entry fails here."""
import os
import re
import subprocess
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAN_PAGE = os.path.join(ROOT, "doc", "zelk.1")
SWITCH_PARSER = os.path.join(ROOT, "src", "cli", "switches.cc")


def run(*command, **kw):
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    return subprocess.run(list(command), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, env=env, timeout=60, **kw)


def strip_fonts(text):
    """Roff text with its font changes gone: italic runs become "#", the
    stand-in for what the user types, and the escapes for - and \\ become
    those characters."""
    text = re.sub(r"\\fI(.*?)\\f[RP]", "#", text)
    text = re.sub(r"\\f[BRP]", "", text)
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def macro_text(roff_line):
    """The text of one roff line, with the font of each argument of the
    font macros (.B, .BI, .IR, ...) applied as strip_fonts does."""
    m = re.match(r"\.(B|I|BI|IB|BR|RB|IR|RI)\s+(.*)$", roff_line)
    if not m:
        return strip_fonts(roff_line)
    fonts, args = m.group(1), m.group(2)
    words = re.findall(r'"[^"]*"|\S+', args)
    out = []
    for i, word in enumerate(words):
        word = word.strip('"')
        font = fonts[i % len(fonts)]
        out.append("#" if font == "I" else strip_fonts(word))
    return "".join(out)


def man_switch_entries():
    """The switches the man page has an entry for: the tags of its .TP
    paragraphs, split at ", ", as "/w0" or "/l#" (# is a typed value)."""
    with open(MAN_PAGE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    entries = set()
    for i, roff in enumerate(lines[:-1]):
        if roff.strip() == ".TP":
            for tag in macro_text(lines[i + 1]).split(","):
                entries.add(tag.strip())
    return entries


def help_screen_switches(help_text):
    """The switches of the help screen, in the man page's form: "-w0/1/2"
    gives /w0, /w1 and /w2, "-l##" and "-l???" give "/l#", "+file" "+#",
    the long options as they stand ("--color=WHEN" gives "--color=#")."""
    switches = set()
    for row in help_text.split("\n"):
        if row.startswith("  --"):
            # The long options, one row of them: "--color=WHEN" is "--color=#".
            for word in re.findall(r"--\S+", row):
                switches.add(re.sub(r"=[A-Z]+$", "=#", word))
            continue
        m = re.match(r"  ([-+])(\S+)\s", row)
        if not m:
            continue
        sign, form = m.groups()
        if sign == "+":
            switches.add("+#")
            continue
        forms = [form]
        choice = re.match(r"([a-z]+)(\d)((?:/\d)+)$", form)
        if choice:
            letters = choice.group(1)
            forms = [letters + d for d in [choice.group(2)] + choice.group(3).split("/")[1:]]
        for f in forms:
            switches.add("/" + re.sub(r"[#?]+$", "#", f))
    return switches


def parser_letters():
    """The switch letters that the switch parser dispatches on."""
    with open(SWITCH_PARSER, encoding="utf-8") as f:
        source = f.read()
    return set(re.findall(r"case '(.)':", source)) - {"0", "1", "2"}


class ManPage(ZelkCase):
    def test_mandoc_lint_is_clean(self):
        proc = run("mandoc", "-Tlint", "-Wall", MAN_PAGE)
        self.assertEqual((proc.stdout + proc.stderr).decode(), "")
        self.assertEqual(proc.returncode, 0)

    def test_groff_gives_no_warning(self):
        proc = run("groff", "-man", "-ww", "-z", MAN_PAGE)
        self.assertEqual(proc.stderr.decode(), "")
        self.assertEqual(proc.returncode, 0)

    def test_man_renders_it(self):
        proc = run("man", "--warnings", "-l", MAN_PAGE)
        self.assertEqual(proc.stderr.decode(), "")
        self.assertEqual(proc.returncode, 0)
        page = proc.stdout.decode()
        for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PATTERNS", "FILE PATTERNS",
                        "PARAMETER FILES", "FILE KINDS", "COMMENTS", "KEYS", "EXIT STATUS",
                        "DIAGNOSTICS", "EXAMPLES"]:
            self.assertRegex(page, r"(?m)^" + heading + "$")

    def test_every_switch_of_the_help_screen_has_an_entry(self):
        out, rc = self.zelk()
        self.assertEqual(rc, 0)
        switches = help_screen_switches(out.decode())
        # The help screen lists 36 switch forms; a parse that finds far
        # fewer is a broken parse, not a covered page.
        self.assertGreater(len(switches), 30)
        self.assertEqual(sorted(switches - man_switch_entries()), [])

    def test_every_letter_of_the_switch_parser_has_an_entry(self):
        letters = parser_letters()
        self.assertGreater(len(letters), 15)
        heads = {entry[1:2].upper() for entry in man_switch_entries() if entry.startswith("/")}
        self.assertEqual(sorted(letters - heads), [])

    def test_switch_forms_are_read_as_meant(self):
        self.assertEqual(help_screen_switches("  -w0/1/2  x\n  -l0??    y\n  -t##     z\n  +file    p\n"),
                         {"/w0", "/w1", "/w2", "/l0#", "/t#", "+#"})
        self.assertEqual(help_screen_switches("  --help --color=WHEN  (man zelk)\n"),
                         {"--help", "--color=#"})
        self.assertEqual(macro_text(".BR /w0 \", \" /w1"), "/w0, /w1")
        self.assertEqual(macro_text(".BI /l0 text"), "/l0#")
        self.assertEqual(macro_text(".BI + paramfile"), "+#")


if __name__ == "__main__":
    zelk_e2e.main()
