#!/usr/bin/env python3
"""Colours and standard input on a real terminal (the tmux pane of
test_terminal.py): what reaches the terminal byte for byte, with and without
the things that turn colours off, the keys read from the terminal while
standard input is searched, and standard input that is the terminal itself,
typed a line at a time with echo and no key taken until it ends.

Usage: test_terminal_colors.py path/to/zelk
"""

import os
import sys
import time

import test_terminal as tt
from test_terminal import check

RED, MAGENTA, GREEN, END = "\x1b[01;31m", "\x1b[35m", "\x1b[32m", "\x1b[m"
COLORED = ("\r\n**** " + MAGENTA + "a.c" + END + " ****\r\n" +
           GREEN + "     2" + END + ": int " + RED + "foo" + END + " = x; .]0;t. " +
           RED + "foo" + END + "\r\n" + "     3: after\r\n")
PLAIN = "\r\n**** a.c ****\r\n     2: int foo = x; .]0;t. foo\r\n     3: after\r\n"


def raw_output(p, d, command):
    """Runs `command` in the pane; the bytes the terminal got from it (the
    echo of the command line and its status after it left out) and its
    status."""
    log = os.path.join(d, "pane%d.log" % time.monotonic_ns())
    p.tmux("pipe-pane", "-o", "-t", "t", "cat >> " + log)
    time.sleep(0.2)
    p.run("clear; " + command)
    rc, s = p.wait_rc()
    text = p.stop_log(log).decode("latin-1")
    # From the end of the clear's sequences to the status echo.
    start = max(text.rfind("\x1b[J") + 3, text.rfind("\x1b[3J") + 4, 0)
    end = text.rfind("rc=")
    return text[start:end], rc, s


def case_colors_on_the_terminal_and_what_turns_them_off(p, d):
    with open(os.path.join(d, "a.c"), "wb") as f:
        # An escape sequence in the file: shown as dots, then coloured.
        f.write(b"int x;\nint foo = x; \x1b]0;t\x07 foo\nafter\n")
    cases = [
        ("./zelk foo a.c /l2", COLORED),
        ("./zelk foo a.c /l2 --color=auto", COLORED),
        ("NO_COLOR=1 ./zelk foo a.c /l2", PLAIN),
        ("NO_COLOR= ./zelk foo a.c /l2", COLORED),  # empty counts as unset
        ("TERM=dumb ./zelk foo a.c /l2", PLAIN),
        ("TERM= ./zelk foo a.c /l2", PLAIN),
        ("./zelk foo a.c /l2 --color=never", PLAIN),
        ("NO_COLOR=1 ./zelk foo a.c /l2 --color=always", COLORED),
    ]
    # A pattern that begins inside a character: the line is made safe
    # whole, then coloured (U+0085, a C1 control, is two dots).
    with open(os.path.join(d, "c1.txt"), "wb") as f:
        f.write(b"a \xc2\x85foo\n")
    cases.append(("./zelk '\\x85foo' c1.txt /nf",
                  GREEN + "     1" + END + ": a ." + RED + ".foo" + END + "\r\n"))
    for command, want in cases:
        got, rc, s = raw_output(p, d, command)
        check(got == want and rc == 1, "%s gave %r (rc %d)" % (command, got, rc), s)
    # Into a pipe: no colour unless asked for, and every byte kept.
    got, rc, s = raw_output(p, d, "./zelk foo a.c /l2 | od -An -c | tr -s ' ' | tr -d '\\n'")
    check("033" in got and "033 [" not in got, "colour in a pipe, or a byte lost: %r" % got, s)
    got, rc, s = raw_output(p, d, "./zelk foo a.c --color=always | od -An -c | tr -d '\\n'")
    check("033   [   0   1   ;   3   1   m" in got, "no colour into a pipe with always: %r" % got, s)
    p.expect_modes_restored(s)


def case_keys_come_from_the_terminal_while_stdin_is_read(p, d):
    fifo = os.path.join(d, "in")
    feeder = tt.Feeder(fifo)
    try:
        p.run("./zelk foo < in")
        feeder.opened.wait(tt.WAIT)
        p.wait_for(lambda s: tt.row_of(s, "Search (standard input) ...") >= 0,
                   "the status line while the pipe waits")
        p.expect_search_mode()
        feeder.send(b"a foo\n")
        p.wait_for(lambda s: tt.row_of(s, "     1: a foo") >= 0, "the piped line")
        p.key("Escape")
        rc, s = p.wait_rc()
        check(rc == 1, "status %d after Esc" % rc, s)
        check(tt.row_of(s, "Found pattern in (standard input)") >= 0, "no ending", s)
        p.expect_modes_restored(s)
    finally:
        feeder.finish()


def case_vimgrep_on_the_terminal_draws_nothing_and_never_pauses(p, d):
    fifo = os.path.join(d, "in")
    feeder = tt.Feeder(fifo)
    try:
        p.run("./zelk --vimgrep --color=never foo - /pp < in")
        feeder.opened.wait(tt.WAIT)
        p.expect_search_mode()
        feeder.send(b"".join(b"foo %d\n" % n for n in range(60)))
        s = p.wait_for(lambda s: tt.row_of(s, "(standard input):60:1:foo 59") >= 0, "the lines")
        p.key("Space")
        time.sleep(0.5)
        s = p.screen()
        check(tt.row_of(s, "Search") < 0 and tt.row_of(s, tt.PROMPT) < 0,
              "a status line or a pause under --vimgrep", s)
        p.key("Escape")
        rc, s = p.wait_rc()
        check(rc == 60 and tt.row_of(s, "Found pattern") < 0, "status %d, or ending lines" % rc, s)
        p.expect_modes_restored(s)
    finally:
        feeder.finish()


def typing_mode(flags):
    return "icanon" in flags and "echo" in flags


def case_terminal_as_stdin_is_typed_then_keys_act_again(p, d):
    # "-" names standard input, the terminal itself: it is typed a line at
    # a time with echo, Esc and Space are text, and more than a page comes
    # without a pause under /pp; after Ctrl-D the next file is searched with
    # the keys and pauses back.
    with open(os.path.join(d, "after.c"), "w") as f:
        f.write("".join("foo after %d\n" % n for n in range(1, 81)))
    p.run("./zelk foo - after.c /pp")
    p.wait_modes(typing_mode, "the terminal a line at a time with echo")
    typed = 14
    for n in range(1, typed + 1):
        p.type("foo typed %d" % n)
        if n == typed:
            p.key("Escape")
            p.key("Space")
            p.type("x")
        p.key("Enter")
    # The last line echoed as typed (Esc as ^[), then found, its Esc shown
    # as a dot.
    s = p.wait_for(lambda s: tt.row_of(s, "    14: foo typed 14. x") >= 0, "the last typed line found")
    check(0 <= tt.row_of(s, "foo typed 14^[ x") < tt.row_of(s, "    14: foo typed 14. x"),
          "the typed line not echoed before its match", s)
    check(tt.row_of(s, tt.PROMPT) < 0 and tt.row_of(s, "Search ") < 0,
          "a pause or a status line while the terminal is typed", s)
    check(typing_mode(p.mode_flags()), "the typing mode lost", s)
    p.key("C-d")
    s = p.wait_for(lambda s: tt.row_of(s, tt.PROMPT) >= 0, "the page pause in after.c")
    check(tt.row_of(s, "**** after.c ****") >= 0, "after.c not shown at the pause", s)
    p.expect_search_mode()
    p.key("Escape")
    rc, s = p.wait_rc()
    # The typed matches and the page of after.c's shown before Esc.
    check(tt.row_of(s, "Found pattern in after.c") >= 0 and typed < rc < typed + 80,
          "Esc in after.c: rc %d" % rc, s)
    p.expect_modes_restored(s)

    # Ctrl-C while the terminal is typed ends the run by SIGINT.
    p.run("clear; ./zelk foo - after.c")
    p.wait_modes(typing_mode, "the typing mode again")
    p.type("a foo")
    p.key("Enter")
    p.wait_for(lambda s: tt.row_of(s, "     1: a foo") >= 0, "the typed line found")
    p.key("C-c")
    # Ended by SIGINT: the shell drops the rest of the line.
    s = p.wait_for(lambda s: tt.row_of(s, "Found pattern in (standard input)") >= 0 and
                   any(l.startswith("$") for l in s[3:]), "the shell's prompt")
    p.clear_line_and_echo_rc()
    rc, s = p.wait_rc()
    check(rc == 128 + 2 and tt.row_of(s, "after.c") < 0, "rc %d after Ctrl-C" % rc, s)
    p.expect_modes_restored(s)


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    return tt.run_cases(CASES, "test_terminal_colors.py", prefix="zc")


if __name__ == "__main__":
    sys.exit(main())
