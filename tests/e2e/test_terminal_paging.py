#!/usr/bin/env python3
"""Paging on a real terminal: /pp over a fixture made to hit every case that
takes more than one row or falls at a page's end (file headers, lines of
exactly the screen's width and of twice it plus one, tabs, UTF-8, wide
characters straddling the last column, emoji and combining marks, the blank lines of /a, lines of /l context, a hex dump), and
the help screen. Every page is captured in a pane of a private tmux server
(test_terminal.py's Pane) and lined up with the same run redirected to a
file: every row of that run must appear on some page, in order, so that no
row ever scrolled away unseen; and a page must be filled, so that no row is
counted twice.

Usage: test_terminal_paging.py path/to/zelk [CASE...]
       test_terminal_paging.py --list
"""

import ctypes
import os
import subprocess
import sys
import time

import test_terminal as tt
from test_terminal import CONTINUE, PROMPT, RC, WAIT, Failure, check

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

PATTERN = "needle"
SWITCHES = ["/pp", "/a1", "/l2"]
WIDTHS = (60, 80, 120)
HAN = "\u4e2d"  # a wide character: two columns
ROCKET, ALARM, CROSS = "\U0001f680", "\u23f0", "\u274c"  # emoji: two columns each


class Utf8Pane(tt.Pane):
    """A pane whose tmux takes the program's bytes as UTF-8."""

    def tmux(self, *args):
        self.env["LANG"] = "C.UTF-8"
        self.env["LC_ALL"] = "C.UTF-8"
        return super().tmux(*args)


def _c_wcwidth():
    """The C library's wcwidth() in the C.UTF-8 locale: the widths that
    zelk and the terminal (tmux under C.UTF-8) both take."""
    libc = ctypes.CDLL(None)
    libc.newlocale.restype = ctypes.c_void_p
    libc.newlocale.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p]
    libc.uselocale.restype = ctypes.c_void_p
    libc.uselocale.argtypes = [ctypes.c_void_p]
    libc.wcwidth.argtypes = [ctypes.c_uint32]
    loc = libc.newlocale(1 << 0, b"C.UTF-8", None)  # LC_CTYPE_MASK
    if loc:
        libc.uselocale(loc)
    return libc.wcwidth


WCWIDTH = _c_wcwidth()


def width_of(ch):
    """Columns of a character as zelk and the terminal count them: 0 for a
    combining mark, which joins the character before."""
    cp = ord(ch)
    if cp < 0x80:
        return 1
    w = WCWIDTH(cp)
    return w if w in (0, 2) else 1


def screen_rows(text, columns):
    """The rows that one line of output takes on a screen `columns` wide: a
    wide character that does not fit at a row's end goes to the next."""
    rows, row, col = [], "", 0
    for ch in text:
        w = width_of(ch)
        if w and col + w > columns:
            rows.append(row)
            row, col = "", 0
        row += ch
        col += w
    rows.append(row)
    return [r.rstrip(" ") for r in rows]


def make_fixture(d):
    """Files under d/t/ that, searched with SWITCHES, give every kind of row
    at each of WIDTHS; the command line that searches them."""
    t = os.path.join(d, "t")
    os.makedirs(t)
    lines = []
    for w in WIDTHS:
        # "%6d: " takes 8 columns.
        lines.append(PATTERN + " " + "x" * (w - 8 - 7))               # exactly the width
        lines.append(PATTERN + " " + "y" * (2 * w + 1 - 8 - 7))       # twice it plus one
        pad = (w - 8 - 7) % 2
        lines.append(PATTERN + " " + "z" * pad + HAN * ((w - 8 - 7) // 2))  # wide, exactly
        lines.append("context after the wide line of width %d" % w)
    for w in WIDTHS:
        # A wide character that would start in the last column: the terminal
        # wraps before it and leaves that cell blank.
        lines.append((PATTERN + " straddle").ljust(w - 9, "a") + HAN + "b" * (w - 2) + "Z")
    # Emoji of two columns, and letters with combining marks of none.
    lines.append(PATTERN + " rocket " + ROCKET * 70)
    lines.append(PATTERN + " alarm " + ALARM * 45 + " and " + CROSS * 20)
    lines.append("context after the emoji " + ROCKET * 40)
    lines += [PATTERN + "\tafter a tab\tand\tmore", "x\tcontext with a tab",
              PATTERN + " caf\u00e9 na\u00efve \u00fcber " + HAN * 3,
              PATTERN + " " + "\u00e9" * 60 + " two-byte letters, one column each"]
    with open(os.path.join(t, "a.c"), "w", encoding="utf-8") as f:
        f.write("".join(l + "\n" for l in lines))
    # Files of one to six matches, so that headers fall on every row.
    for i in range(1, 19):
        with open(os.path.join(t, "f%02d.c" % i), "w") as f:
            for n in range(1, i % 6 + 2):
                f.write("%s %d of file %d\nplain line %d\n" % (PATTERN, n, i, n))
            # A long line: two to four rows, whatever the width.
            f.write("%s long %s\n" % (PATTERN, "w" * (130 + (i * 53) % 240)))
    # A binary file: its matches are shown as dump rows of 76 columns.
    data = bytearray(b"\x01\x02abc" * 40)
    for at in (7, 70, 150):
        data[at:at + len(PATTERN)] = PATTERN.encode()
    with open(os.path.join(t, "m.dll"), "wb") as f:
        f.write(bytes(data))
    # Combining marks take no column: lines of accented letters, each made
    # of a letter and its marks, in rows that a count of a column for each
    # mark would page too soon.
    with open(os.path.join(t, "n.c"), "w", encoding="utf-8") as f:
        for i in range(12):
            f.write("%s accents %d %s a\u0300\u0323 end\n" % (PATTERN, i, "e\u0301" * (40 + 9 * i)))
        f.write(PATTERN + " " + "\u00e9" * 7 + "\te\u0301e\u0301\ttab stops after marks\n")
    for i in range(19, 25):
        with open(os.path.join(t, "z%02d.c" % i), "w") as f:
            f.write("%s in z%d\n" % (PATTERN, i))
    return ["./zelk", PATTERN, "t/*.*"] + SWITCHES


def redirected(d, argv):
    """The run's output as a file gets it, one text per line."""
    r = subprocess.run([tt.ZELK] + argv[1:], cwd=d, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT,
                       start_new_session=True)
    text = r.stdout.decode("utf-8")
    check(text.endswith("\n"), "redirected output does not end with a line end")
    return text[:-1].split("\n")


def quoted(argv):
    return " ".join("'%s'" % a if "*" in a else a for a in argv)


def prompt_col(columns):
    return max(0, min(65, columns - 1 - 14))


class Pages:
    """Pages through one run, capturing each page; `plain`: the prompts are
    lines of their own (TERM=dumb)."""

    def __init__(self, p, columns, rows, plain=False, help_screen=False, joined=False):
        self.p, self.columns, self.rows = p, columns, rows
        self.plain, self.help, self.joined = plain, help_screen, joined
        self.pages = []     # (rows of output on the page, whether the run ended)
        self.last = None

    def capture(self):
        args = ["capture-pane", "-p", "-t", "t"] + (["-J"] if self.joined else [])
        lines = self.p.tmux(*args).split("\n")
        if not self.joined:
            lines = (lines + [""] * self.rows)[:self.rows]
        return [l.rstrip(" ") for l in lines]

    def prompt_shown(self, s):
        """The rows of output above the prompt when a prompt waits, else None."""
        row, col = self.p.cursor()
        if self.joined:
            # Rows joined into lines: the prompt is the last non-empty line.
            while s and s[-1] == "":
                s = s[:-1]
            if not s:
                return None
            last = s[-1]
            if self.help:
                return s[:-1] if last == CONTINUE else None
            if self.plain:
                return s[:-1] if last == PROMPT else None
            return s[:-1] if last.strip() == PROMPT and last.startswith(" ") else None
        if row >= len(s):
            return None
        if self.help:
            return s[:row] if s[row] == CONTINUE and col == len(CONTINUE) + 1 else None
        if self.plain:
            return s[:row - 1] if row > 0 and s[row - 1] == PROMPT and s[row] == "" else None
        at = prompt_col(self.columns)
        if s[row][at:at + len(PROMPT)] == PROMPT and s[row][:at].strip() == "":
            return s[:row]
        return None

    def ended(self, s):
        for i, l in enumerate(s):
            if RC.search(l):
                return s[:i], int(RC.search(l).group(1))
        return None

    def wait_page(self):
        end = time.monotonic() + WAIT
        while True:
            s = self.capture()
            if s != self.last:
                done = self.ended(s)
                if done:
                    self.last = s
                    self.pages.append((done[0], True))
                    return done[1]
                above = self.prompt_shown(s)
                if above is not None:
                    self.last = s
                    self.pages.append((above, False))
                    return None
            if time.monotonic() > end:
                raise Failure("timed out waiting for a page or the end", s)
            time.sleep(0.05)

    def through(self, key="Space", on_page=None):
        """Every page to the end, `key` at each prompt; the exit status."""
        n = 0
        while True:
            rc = self.wait_page()
            if rc is not None:
                return rc
            n += 1
            check(n < 200, "no end to the pages")
            if on_page:
                on_page(n)
            self.p.key(key)


def line_up(expected, pages, page_rows=None, items=None):
    """Checks that `expected` appears page after page, in order, each page
    going on where the last stopped and ending its rows with new ones. With
    `page_rows` and `items` (the rows each text of the output takes, by the
    row it starts at): each page but the last ends between two texts, and
    the text after it would not have fitted on it. Returns where each page
    but the last ended, in rows of `expected`."""
    at = 0
    breaks = []
    for k, (shown, final) in enumerate(pages):
        best = (0, 0)  # (new rows, where they start)
        for i in range(len(shown)):
            n = 0
            while at + n < len(expected) and i + n < len(shown) and shown[i + n] == expected[at + n]:
                n += 1
            if n > best[0] and i + n == len(shown):
                best = (n, i)
        n, start = best
        what = "page %d of %d" % (k + 1, len(pages))
        check(n > 0 or (final and at == len(expected)),
              "%s shows nothing that follows row %d of the redirected run (%r)"
              % (what, at, expected[at] if at < len(expected) else None),
              shown + ["--- expected from there ---"] + expected[at:at + 10])
        at += n
        if not final:
            breaks.append(at)
            if page_rows is not None:
                check(at in items, "%s ends inside a text of several rows" % what, shown)
                # A header goes to the next page with the first row under it.
                header = at + 1 < len(expected) and expected[at + 1].startswith("**** ")
                need = items[at] + (1 if header else 0)
                check(n + need > page_rows,
                      "%s holds %d new rows of %d, and the next text takes %d"
                      % (what, n, page_rows, need), shown)
    check(at == len(expected), "rows %d and on of the redirected run never shown: %r"
          % (at, expected[at:at + 5]))
    return breaks


def expected_rows(lines, columns):
    rows = []
    for l in lines:
        rows += screen_rows(l, columns)
    return rows


def items_of(lines, columns):
    """The rows each text takes, by the row it starts at: a file header (its
    empty row and its name) is one text."""
    items, at, i = {}, 0, 0
    lines = lines + ["-"]  # a last row that no header follows
    while i < len(lines) - 1:
        n = len(screen_rows(lines[i], columns))
        if lines[i] == "" and i + 1 < len(lines) and lines[i + 1].startswith("**** "):
            n += len(screen_rows(lines[i + 1], columns))
            i += 1
        items[at] = n
        at += n
        i += 1
    return items


def page_run(p, d, columns, rows, plain=False):
    argv = make_fixture(d)
    lines = redirected(d, argv)
    check(any(l.startswith("0000") for l in lines), "the fixture has no dump rows")
    if (columns, rows) != (80, 25):
        p.resize(columns, rows)
    p.run("clear; " + ("TERM=dumb " if plain else "") + quoted(argv))
    pages = Pages(p, columns, rows, plain=plain)
    rc = pages.through()
    check(len(pages.pages) >= 3, "only %d pages" % len(pages.pages))
    rows_of = expected_rows(lines, columns)
    items = items_of(lines, columns)
    breaks = line_up(rows_of, pages.pages, rows - (2 if plain else 1), items)
    # The pauses fell before a header and before a line of several rows at
    # least once: the cases the fixture is made for.
    check(any(rows_of[b] == "" and rows_of[b + 1].startswith("**** ") for b in breaks),
          "no pause before a header")
    check(any(items[b] > 1 and rows_of[b] != "" for b in breaks),
          "no pause before a line of several rows")
    r = subprocess.run([tt.ZELK] + argv[1:], cwd=d, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, timeout=WAIT, start_new_session=True)
    check(rc == r.returncode, "status %d, redirected %d" % (rc, r.returncode))
    p.expect_modes_restored()


def case_pages_80x24(p, d):
    page_run(p, d, 80, 24)


def case_pages_60x20(p, d):
    page_run(p, d, 60, 20)


def case_pages_120x40(p, d):
    page_run(p, d, 120, 40)


def case_pages_dumb_terminal(p, d):
    page_run(p, d, 80, 24, plain=True)


def case_pages_with_a_resize_between(p, d):
    argv = make_fixture(d)
    lines = redirected(d, argv)
    p.resize(80, 24)
    p.run("clear; " + quoted(argv))
    pages = Pages(p, 80, 24, joined=True)
    sizes = {1: (60, 20), 3: (120, 40)}

    def resize(n):
        if n in sizes:
            w, h = sizes[n]
            p.resize(w, h)
            pages.columns, pages.rows = w, h
            # The prompt is drawn again at its place on the new width, on
            # the cursor's row, with no row left under it.
            at = prompt_col(w)

            def redrawn(s):
                row, col = p.cursor()
                return (row < len(s) and s[row][at:at + len(PROMPT)] == PROMPT and
                        s[row][:at].strip() == "" and col == at + len(PROMPT))
            s = p.wait_for(redrawn, "the prompt drawn again at column %d of %dx%d" % (at, w, h))
            row, _ = p.cursor()
            check(row == h - 1, "the prompt not on the screen's last row", s)

    rc = pages.through(on_page=resize)
    check(len(pages.pages) >= 4, "only %d pages" % len(pages.pages))
    line_up(lines, pages.pages)
    p.expect_modes_restored()


def case_status_line_of_wide_characters_narrowed(p, d):
    # A path of wide characters: the status line is cut by columns, never
    # inside a character, and drawn again so when the window narrows, with
    # no row of it left over.
    name = HAN * 45 + ".c"
    feed = tt.Feeder(os.path.join(d, name))
    try:
        p.run("./zelk needle *.c")

        seen = [79]  # the columns of the status line drawn last

        def status_cut_to(columns):
            # Cut at the end to the width less one, at a character's edge.
            least = min(seen[0], columns - 2)

            def shown(s):
                rows = [i for i, l in enumerate(s) if l.startswith("Search ")]
                if len(rows) != 1 or s[rows[0] + 1:] != [""] * (len(s) - rows[0] - 1):
                    return False
                text = s[rows[0]]
                width = sum(width_of(ch) for ch in text)
                if not (text.startswith("Search ...") and "\ufffd" not in text and
                        least <= width <= columns - 1):
                    return False
                seen[0] = width
                return True
            return shown

        s = p.wait_for(status_cut_to(80), "the status line cut to 79 columns")
        check(s[1].endswith(HAN + ".c ..."), "the path not cut from its left", s)
        for columns in (50, 31, 64, 40):
            p.resize(columns, 25)
            p.wait_for(status_cut_to(columns), "the status line drawn again at %d columns" % columns)
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    check(rc == 1 and not any(l.startswith("Search ") for l in s), "a status line left", s)
    p.expect_modes_restored(s)


# The help screen: its texts as a file gets them, paged by rows.

def help_run(p, d, columns, rows, resize_to=None):
    r = subprocess.run([tt.ZELK], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       timeout=WAIT, start_new_session=True)
    lines = r.stdout.decode()[:-1].split("\n")
    if (columns, rows) != (80, 25):
        p.resize(columns, rows)
    p.run("clear; ./zelk")
    pages = Pages(p, columns, rows, help_screen=True, joined=resize_to is not None)

    def resize(n):
        if resize_to and n == 1:
            p.resize(*resize_to)
            pages.columns, pages.rows = resize_to
            p.wait_for(lambda s: p.cursor()[0] < len(s) and
                       s[p.cursor()[0]].rstrip() == CONTINUE, "the prompt after the resize")

    rc = pages.through(on_page=resize)
    check(rc == 0, "help: status %d" % rc)
    if resize_to:
        # The rest is paged by the new size: more than one page of it.
        w, h = resize_to
        rest_rows = sum(len(screen_rows(l, w)) for l in lines) - (rows - 1)
        check(rest_rows < h or len(pages.pages) >= 3,
              "no pause after the resize (%d pages)" % len(pages.pages))
        line_up(lines, pages.pages)
    else:
        check(len(pages.pages) >= 3, "only %d pages" % len(pages.pages))
        line_up(expected_rows(lines, columns), pages.pages, rows - 1, items_of(lines, columns))
    p.expect_modes_restored()


def case_help_60x20(p, d):
    help_run(p, d, 60, 20)


def case_help_80x24(p, d):
    help_run(p, d, 80, 24)


def case_help_resized_at_its_prompt(p, d):
    help_run(p, d, 120, 40, resize_to=(60, 20))


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    return tt.run_cases(CASES, "test_terminal_paging.py", prefix="zp", pane=Utf8Pane)


if __name__ == "__main__":
    sys.exit(main())
