#!/usr/bin/env python3
"""zelk on the terminal as Linux users have it: job control (Ctrl-Z, bg, fg,
a run started with &), the window's real size and its changes, a dumb
terminal, Ctrl-C in a shell loop, and the keys while a read of a FIFO waits.
Each case runs in a pane of a private tmux server (test_terminal.py's Pane)
and waits on what the screen shows; the terminal's modes are checked after
each way out.

Usage: test_terminal_linux.py path/to/zelk
"""

import os
import re
import signal
import subprocess
import sys
import time

import test_terminal as tt
from test_terminal import CONTINUE, PROMPT, WAIT, Feeder, check, row_of

ESC = b"\x1b"


def prompt_col(columns):
    """Where the pause prompt stands on a screen this wide."""
    return max(0, min(65, columns - 1 - 14))


def prompt_row(s, columns):
    at = prompt_col(columns)
    for i, l in enumerate(s):
        if l[at:at + len(PROMPT)] == PROMPT:
            return i
    return -1


def numbered(path, count, text="needle"):
    with open(path, "w") as f:
        f.write("".join("%s %d\n" % (text, i) for i in range(1, count + 1)))


def shell_echo_rc(p):
    """The status of the command the shell gave up on (SIGINT), as rc=N."""
    p.clear_line_and_echo_rc()
    return p.wait_rc()


# ---------------------------------------------------------------------------
# 1. Job control: bg then fg, and a run started in the background. These run
# under bash, whose fg sends no SIGCONT to a job that is running already
# (dash's always does): zelk must see for itself that it has the terminal.

BASH = "bash --norc --noprofile --noediting -i"

def case_bg_then_fg_at_a_pause(p, d):
    p = p.reopen(shell=BASH)
    numbered(os.path.join(d, "many.c"), 59)
    p.type("./zelk needle many.c /pp")
    p.key("Enter")
    p.wait_for(lambda s: s[24][65:76] == PROMPT, "the page pause")
    p.key("C-z")
    s = p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
    check(row_of(s, PROMPT) < 0, "prompt left while stopped", s)
    p.wait_modes(lambda f: "icanon" in f and "echo" in f, "restored while stopped")
    p.type("bg")
    p.key("Enter")
    time.sleep(0.3)
    check(p.modes() == p.modes_at_start, "modes taken while in the background")
    p.type("clear; fg")
    p.key("Enter")
    s = p.wait_for(lambda s: s[1][65:76] == PROMPT, "the prompt back after fg")
    p.expect_search_mode()
    p.key("x")
    s = p.wait_for(lambda s: s[24][65:76] == PROMPT, "the next page pause")
    check(s[0] == "    23: needle 23" and s[23] == "    46: needle 46", "the page after fg", s)
    p.key("Escape")
    s = p.wait_for(lambda s: s[-2:] == ["Found pattern in many.c", "$"], "the run to end")
    p.expect_modes_restored(s)


def case_bg_then_fg_during_a_run(p, d):
    p = p.reopen(shell=BASH)
    feed = Feeder(os.path.join(d, "w.c"))
    try:
        p.type("./zelk needle w.c")
        p.key("Enter")
        p.wait_for(lambda s: s[1] == "Search w.c ...", "the status line")
        p.key("C-z")
        s = p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
        check(row_of(s, "Search ") < 0, "status line left while stopped", s)
        p.type("bg")
        p.key("Enter")
        time.sleep(0.3)
        check(p.modes() == p.modes_at_start, "modes taken while in the background")
        check(row_of(p.screen(), "Search ") < 0, "status line drawn in the background")
        p.type("clear; fg")
        p.key("Enter")
        s = p.wait_for(lambda s: row_of(s, "Search w.c ...") == 1, "the status line after fg")
        p.expect_search_mode()
        p.key("Escape")
        s = p.wait_for(lambda s: row_of(s, "Terminated") >= 0 and s[-1] == "$" or
                       "$" in s[row_of(s, "Terminated") + 1:], "the run to end")
    finally:
        feed.finish()
    check(s[1:3] == ["", 'Terminated when zelking "w.c"'], "the ending after Esc", s)
    p.expect_modes_restored(s)


def fg_then_escape(p, name):
    """Brings the stopped or background run back, waits for its status line
    on the cleared screen and stops it with Esc; the screen once the shell's
    prompt is back."""
    p.type("clear; fg")
    p.key("Enter")
    p.wait_for(lambda s: row_of(s, "Search %s ..." % name) == 1, "the status line after fg")
    p.expect_search_mode()
    p.key("Escape")
    # The status line erased, the shell's prompt on its row.
    return p.wait_for(lambda s: s[1] == "$", "the run to end")


def expect_escape_ending(d, name):
    with open(os.path.join(d, "out.txt")) as f:
        check(f.read() == '\nTerminated when zelking "%s"\n' % name, "the ending after Esc")


def case_bg_then_fg_while_lines_stream(p, d):
    p = p.reopen(shell=BASH)
    # The search runs on in the background (no wait at all): after fg its
    # status line is back and Esc stops it.
    feed = Feeder(os.path.join(d, "s.c"), tt.stream_block())
    try:
        p.type("./zelk needle s.c > out.txt")
        p.key("Enter")
        p.wait_for(lambda s: s[1] == "Search s.c ...", "the status line")
        p.key("C-z")
        p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
        p.type("bg")
        p.key("Enter")
        time.sleep(0.3)
        check(p.modes() == p.modes_at_start, "modes taken while in the background")
        s = fg_then_escape(p, "s.c")
    finally:
        feed.finish()
    check(row_of(s, "^[") < 0, "Esc echoed", s)
    expect_escape_ending(d, "s.c")
    p.expect_modes_restored(s)


def case_started_in_the_background_then_fg(p, d):
    p = p.reopen(shell=BASH)
    feed = Feeder(os.path.join(d, "w.c"))
    try:
        p.type("./zelk needle w.c > out.txt &")
        p.key("Enter")
        feed.opened.wait(WAIT)
        time.sleep(0.3)
        check(p.modes() == p.modes_at_start, "a background job changed the modes")
        check(row_of(p.screen(), "Search") < 0, "a background job drew a status line")
        s = fg_then_escape(p, "w.c")
    finally:
        feed.finish()
    check(row_of(s, "Search") < 0, "status line left", s)
    expect_escape_ending(d, "w.c")
    p.expect_modes_restored(s)


def case_a_background_run_waits_for_no_key(p, d):
    # Output on the terminal and pauses asked for: in the background the run
    # neither pauses nor pages its help, and leaves the modes alone.
    numbered(os.path.join(d, "many.c"), 59)
    p.run("./zelk needle many.c /pp & wait $!")
    rc, s = p.wait_rc()
    check(rc == 59 and row_of(s, PROMPT) < 0, "a background run paused", s)
    p.run("clear; ./zelk & wait $!")
    rc, s = p.wait_rc()
    check(rc == 0 and row_of(s, "-- Continue") < 0 and row_of(s, "+file") >= 0,
          "a background help paged", s)
    p.expect_modes_restored(s)


# ---------------------------------------------------------------------------
# 2. The screen is the window's size.

def case_pages_follow_the_window(p, d):
    numbered(os.path.join(d, "many.c"), 120)
    for columns, rows in ((60, 20), (120, 40)):
        p.resize(columns, rows)
        p.run("clear; ./zelk needle many.c /pp")
        # The header's 2 rows count: the page pause follows line rows - 3,
        # the prompt on the last row.
        last = rows - 3
        s = p.wait_for(lambda s: prompt_row(s, columns) == rows - 1, "the page pause")
        check(s[rows - 2] == "%6d: needle %d" % (last, last), "%dx%d: first pause" %
              (columns, rows), s)
        check(s[0:2] == ["", "**** many.c ****"], "%dx%d: a row scrolled off" % (columns, rows), s)
        p.key("Space")
        # Every later page is rows - 1 lines long.
        nxt = last + rows - 1
        s = p.wait_for(lambda s: prompt_row(s, columns) == rows - 1 and
                       s[rows - 2] == "%6d: needle %d" % (nxt, nxt), "the next page pause")
        check(s[0] == "%6d: needle %d" % (last + 1, last + 1), "%dx%d: second page" %
              (columns, rows), s)
        p.key("Escape")
        rc, s = p.wait_rc()
        check(rc == nxt & 0xFF, "%dx%d: rc %d" % (columns, rows, rc), s)
        p.expect_modes_restored(s)


def case_fit_width_follows_the_window(p, d):
    long_line = "needle " + "".join(chr(ord("a") + i % 26) for i in range(150))
    with open(os.path.join(d, "l.c"), "w") as f:
        f.write(long_line + "\n")
    p.resize(60, 20)
    for switches, cut in (("/f", 51), ("/f /nl", 59)):
        p.run("clear; ./zelk needle l.c " + switches)
        rc, s = p.wait_rc()
        shown = ("     1: " if cut == 51 else "") + long_line[:cut]
        check(s[2] == shown and s[3] == "rc=1", switches + " on 60 columns", s)
        # Redirected output never depends on the window.
        p.run("clear; ./zelk needle l.c %s > out.txt" % switches)
        p.wait_rc()
        with open(os.path.join(d, "out.txt")) as f:
            lines = f.read().split("\n")
        want = ("     1: " if cut == 51 else "") + long_line[:79 if cut == 59 else 71]
        check(lines[2] == want, switches + " redirected: %r" % lines[2])
    p.expect_modes_restored(s)


def case_help_pages_by_the_window(p, d):
    p.resize(80, 20)
    p.run("clear; ./zelk")
    s = p.wait_for(lambda s: s[19] == CONTINUE, "the first help prompt")
    check(s[0].startswith("=======") and s[18] == "           SetTextColor|SetBitmapBits|SetRectRgn",
          "19 texts before the first prompt", s)
    p.key("Escape")
    rc, s = p.wait_rc()
    check(rc == 0, "rc", s)
    p.expect_modes_restored(s)


# ---------------------------------------------------------------------------
# 3. Resizing.

LONG = "a_rather_long_file_name_that_makes_the_status_line_wrap.c"


def case_narrowing_during_a_run_leaves_no_stale_rows(p, d):
    feed = Feeder(os.path.join(d, LONG))
    try:
        p.run("./zelk needle a_*")  # a short command line: the shell expands it
        p.wait_for(lambda s: s[1] == "Search %s ..." % LONG, "the status line")
        for columns in (50, 70, 40, 30, 60, 35):
            p.resize(columns, 25)
            # The status line is drawn again, cut to the new width.
            # (the terminal may scroll its lines while it re-wraps them)
            s = p.wait_for(lambda s: len([l for l in s if "Search" in l]) == 1 and
                           len(s[row_of(s, "Search a_rather")]) <= columns - 1 and
                           s[row_of(s, "Search a_rather") + 1:] == [""] * (24 - row_of(s, "Search")),
                           "the status line redrawn at %d columns" % columns)
        # Six quick ones, each taken before the last was drawn again.
        for columns in (70, 30, 75, 25, 65, 40):
            p.tmux("resize-window", "-t", "t", "-x", str(columns), "-y", "25")
        p.resize(40, 25)
        s = p.wait_for(lambda s: len([l for l in s if "Search" in l]) == 1 and
                       len(s[row_of(s, "Search a_rather")]) <= 39 and
                       s[row_of(s, "Search a_rather") + 1:] == [""] * (24 - row_of(s, "Search")),
                       "the status line redrawn after quick resizes")
        feed.send(b"needle\n")
        time.sleep(0.2)
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    r = row_of(s, "rc=")
    check(rc == 1 and row_of(s, "Search") < 0 and s[r - 1] == "     1: needle",
          "stale rows or a lost line after the resizes", s)
    p.expect_modes_restored(s)

    # Redirected: the status line is the only thing on its row, and after
    # the run the shell's line stands where it stood.
    feed = Feeder(os.path.join(d, "x" + LONG))
    os.unlink(os.path.join(d, LONG))
    try:
        p.resize(80, 25)
        p.run("clear; ./zelk needle xa_* > out.txt")
        p.wait_for(lambda s: s[0] == "Search x%s ..." % LONG, "the status line")
        p.resize(30, 25)
        p.wait_for(lambda s: row_of(s, "Search x") >= 0 and len(s[row_of(s, "Search x")]) <= 29 and
                   s[row_of(s, "Search x") + 1:] == [""] * (24 - row_of(s, "Search x")),
                   "the status line redrawn")
    finally:
        feed.finish()
    rc, s = p.wait_rc()
    r = row_of(s, "rc=")
    check(s[:r] == [""] * r and s[r + 1] == "$", "stale rows after a redirected run", s)
    p.expect_modes_restored(s)


def case_resizing_during_a_pause(p, d):
    numbered(os.path.join(d, "many.c"), 59)
    p.run("./zelk needle many.c /pp")
    p.wait_for(lambda s: s[24][65:76] == PROMPT, "the page pause")
    # A terminal that re-wraps lines (tmux) may scroll the screen to wrap
    # the prompt's row: the prompt is drawn again on the cursor's row,
    # which still follows line 22.
    for columns in (60, 80, 50):
        p.resize(columns, 25)
        s = p.wait_for(lambda s: prompt_row(s, columns) >= 0 and
                       len([l for l in s if PROMPT in l]) == 1,
                       "the prompt where it belongs at %d columns" % columns)
        r = prompt_row(s, columns)
        check(s[r - 1] == "    22: needle 22" and s[r][:prompt_col(columns)].strip() == "" and
              p.cursor() == (r, prompt_col(columns) + len(PROMPT)),
              "the prompt's row at %d columns" % columns, s)
    p.key("x")
    s = p.wait_for(lambda s: prompt_row(s, 50) == 24 and s[23] == "    46: needle 46",
                   "the next page")
    # No blank row where the prompt stood: line 23 follows line 22.
    check(s[0] == "    23: needle 23", "a blank row in the listing", s)
    p.key("Escape")
    rc, s = p.wait_rc()
    check(rc == 46 and row_of(s, PROMPT) < 0, "rc %d" % rc, s)
    p.expect_modes_restored(s)


# ---------------------------------------------------------------------------
# 4. A dumb terminal gets no control sequences.

def case_dumb_terminal(p, d):
    numbered(os.path.join(d, "many.c"), 30)
    feed = Feeder(os.path.join(d, "w.c"))
    raw = os.path.join(d, "raw.bin")
    try:
        p.tmux("pipe-pane", "-o", "-t", "t", "cat > %s" % raw)
        p.run("TERM=dumb ./zelk needle w.c")
        feed.opened.wait(WAIT)
        time.sleep(0.5)  # the search waits on w.c: no status line may come
        check(row_of(p.screen(), "Search") < 0, "a status line on a dumb terminal", p.screen())
        p.expect_search_mode()
        p.key("Escape")
        rc, s = p.wait_rc()
        check(rc == 0 and s[2:4] == ['Terminated when zelking "w.c"', "rc=0"], "Esc", s)
        # TERM empty or unset is the same.
        for env in ("TERM=", "env -u TERM"):
            fifo = Feeder(os.path.join(d, "w%d.c" % len(env)))
            try:
                p.run("%s ./zelk needle w%d.c" % (env, len(env)))
                fifo.opened.wait(WAIT)
                p.expect_search_mode()
                time.sleep(0.3)
                check(row_of(p.screen(), "Search") < 0, env + ": a status line", p.screen())
                p.key("Escape")
                rc, s = p.wait_rc()
                check(rc == 0 and row_of(s, 'zelking "w%d.c"' % len(env)) >= 0, env + ": Esc", s)
            finally:
                fifo.finish()

        # (no clear: it would write control sequences of its own)
        p.run("TERM=dumb ./zelk needle many.c /pp")
        s = p.wait_for(lambda s: row_of(s, PROMPT) >= 0, "the page pause")
        r = row_of(s, PROMPT)
        # The prompt's row and the cursor's row below it: 21 lines a page.
        check(s[r] == PROMPT and s[r - 1] == "    21: needle 21" and s[r + 1] == "",
              "the prompt not a line of its own", s)
        p.key("x")
        rc, s = p.wait_rc()
        r = max(i for i, l in enumerate(s) if l.startswith("rc="))
        check(rc == 30 and s[r - 1] == "    30: needle 30", "rc %d" % rc, s)

        p.run("TERM=dumb ./zelk")
        s = p.wait_for(lambda s: row_of(s, CONTINUE) >= 0, "the help prompt")
        p.key("Escape")
        rc, s = p.wait_rc()
    finally:
        feed.finish()
    # Everything up to the status after the help.
    data = p.stop_log(raw, re.compile(re.escape(CONTINUE.encode()) + rb"[\s\S]*rc=\d+"))
    check(ESC not in data, "control sequences reached a dumb terminal: %r" %
          data[max(0, data.find(ESC) - 40):data.find(ESC) + 20])
    check(b"\n" + PROMPT.encode() + b"\r\n" in data, "pause prompt as a plain line")
    check(CONTINUE.encode() + b" \r\n" in data, "help prompt as a plain line")
    p.expect_modes_restored(s)


# ---------------------------------------------------------------------------
# 5. Ctrl-C ends the run by SIGINT, so a shell loop stops too.

def case_ctrl_c_stops_a_shell_loop(p, d):
    feed = Feeder(os.path.join(d, "w.c"))
    try:
        # bash goes on with a loop when its child ends normally after SIGINT
        p.type("bash -c 'for i in 1 2 3; do ./zelk needle w.c; done; echo loop-went-on'")
        p.key("Enter")
        p.wait_for(lambda s: s[1] == "Search w.c ...", "the status line")
        p.key("C-c")
        s = p.wait_for(lambda s: row_of(s, "Terminated") >= 0 and
                       "$" in s[row_of(s, "Terminated"):], "the shell's prompt after one Ctrl-C")
    finally:
        feed.finish()
    time.sleep(0.3)
    s = p.screen()
    check("loop-went-on" not in s and row_of(s, "Search") < 0 and
          len([l for l in s if "Terminated" in l]) == 1, "the loop went on", s)
    rc, s = shell_echo_rc(p)
    check(rc == 128 + signal.SIGINT, "rc %d" % rc, s)
    p.expect_modes_restored(s)

    # Esc keeps the exit status: the loop goes on.
    numbered(os.path.join(d, "e.c"), 3)
    p.run("clear; sh -c 'for i in 1 2; do ./zelk needle e.c /p; done'")
    for i in range(2):
        s = p.wait_for(lambda s: row_of(s, PROMPT) >= 0 and
                       len([l for l in s if "Found pattern" in l]) == i, "the /p pause")
        p.key("Escape")
        p.wait_for(lambda s: len([l for l in s if "Found pattern" in l]) == i + 1, "the ending")
    rc, s = p.wait_rc()
    check(rc == 1 and len([l for l in s if "Found pattern" in l]) == 2, "Esc in a loop", s)
    p.expect_modes_restored(s)


# ---------------------------------------------------------------------------
# 6. The help's prompt and Ctrl-Z.

def case_help_prompt_and_ctrl_z(p, d):
    p.type("./zelk")
    p.key("Enter")
    p.wait_for(lambda s: s[24] == CONTINUE, "the first help prompt")
    p.key("C-z")
    s = p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
    check(row_of(s, "-- Continue --") < 0, "prompt left while stopped", s)
    p.wait_modes(lambda f: "icanon" in f and "echo" in f, "restored while stopped")
    p.type("clear; fg")
    p.key("Enter")
    s = p.wait_for(lambda s: s[1] == CONTINUE, "the prompt back after fg")
    check(p.cursor() == (1, len(CONTINUE) + 1), "cursor not after the prompt", s)
    p.expect_search_mode()
    p.key("Space")
    # Text 25 stands where the prompt stood.
    s = p.wait_for(lambda s: row_of(s, "-t##") >= 0 and s[24] == CONTINUE, "the second page")
    check(s[1].startswith("  -w0/1/2") and row_of(s, "-- Continue") == 24,
          "the page after fg", s)
    p.key("Escape")
    s = p.wait_for(lambda s: s[-2:] == ["", "$"], "the help to end")
    rc, s = shell_echo_rc(p)
    check(rc == 0, "rc", s)
    p.expect_modes_restored(s)


# ---------------------------------------------------------------------------
# 8. The keys while a read of a FIFO waits.

def case_keys_while_a_fifo_has_no_writer(p, d):
    fifo = os.path.join(d, "nw.c")
    os.mkfifo(fifo)
    for keys, ending, rc_wanted in ((["Escape"], 'Terminated when zelking "nw.c"', 0),
                                    (["Space", "x", "BSpace"], None, 0)):
        p.run("clear; ./zelk needle nw.c")
        p.wait_for(lambda s: s[0] == "Search nw.c ...", "the status line while it waits")
        p.expect_search_mode()
        for key in keys:
            p.key(key)
            if key == "Space":
                p.wait_for(lambda s: s[0][65:76] == PROMPT, "a pause while it waits")
            if key == "x":
                p.wait_for(lambda s: PROMPT not in s[0], "the pause to end")
        rc, s = p.wait_rc()
        r = row_of(s, "rc=")
        check(rc == rc_wanted and row_of(s, "Search") < 0, "+".join(keys) + ": rc %d" % rc, s)
        if ending:
            check(s[r - 1] == ending, "the ending", s)
        else:
            check(row_of(s, "Terminated") < 0, "Backspace ended the run", s)
        p.expect_modes_restored(s)

    # Ctrl-Z and fg while it waits: the status line comes back at once.
    p.type("clear; ./zelk needle nw.c")
    p.key("Enter")
    p.wait_for(lambda s: s[0] == "Search nw.c ...", "the status line")
    p.key("C-z")
    p.wait_for(lambda s: row_of(s, "Stopped") >= 0, "the job to stop")
    p.type("clear; fg")
    p.key("Enter")
    p.wait_for(lambda s: s[1] == "Search nw.c ...", "the status line after fg")
    p.expect_search_mode()
    p.key("Escape")
    s = p.wait_for(lambda s: row_of(s, "Terminated") >= 0 and s[-1] == "$" or
                   "$" in s[row_of(s, "Terminated") + 1:], "the run to end")
    p.expect_modes_restored(s)

    # A writer that comes later is read as usual.
    p.run("clear; ./zelk needle nw.c")
    p.wait_for(lambda s: s[0] == "Search nw.c ...", "the status line")
    with open(fifo, "wb", buffering=0) as f:
        f.write(b"a needle\n")
    rc, s = p.wait_rc()
    check(rc == 1 and s[1:3] == ["**** nw.c ****", "     1: a needle"], "the late writer", s)
    p.expect_modes_restored(s)


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    return tt.run_cases(CASES, "test_terminal_linux.py", prefix="zl")


if __name__ == "__main__":
    sys.exit(main())
