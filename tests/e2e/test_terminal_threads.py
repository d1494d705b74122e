#!/usr/bin/env python3
"""Keys and pauses on a real terminal while files are searched ahead on other
threads: the same key strokes give the same screens and exit status with one
thread and with many (the thread count forced with ZELK_TEST_THREADS, in
the tests' own build zelk-seams), and what a stopped run counts is what it showed. Uses
the tmux pane of test_terminal.py.

Usage: test_terminal_threads.py path/to/zelk
"""

import os
import re
import subprocess
import sys
import time

import test_terminal as tt
from test_terminal import PROMPT, check, row_of

THREADS = (1, 8)
SUMMARY = re.compile(r"Zelk (\d+) file\(s\), found (\d+) in (\d+) file\(s\)")


def many_files(d, files, lines):
    for i in range(files):
        with open(os.path.join(d, "f%03d.c" % i), "w") as f:
            f.write("".join("needle %d.%d\n" % (i, n) for n in range(1, lines + 1)))


def prompt_at(s):
    return any(l[65:76] == PROMPT for l in s)


def scripted(p, threads, command, steps, env=""):
    """Runs `command` with `threads` threads (and the variables `env` sets)
    and plays `steps`: each a key typed once a pause prompt is on screen.
    Returns the screens seen at each prompt, the last screen and the exit
    status."""
    p.run("clear; %sZELK_TEST_THREADS=%d ./zelk-seams %s" % (env, threads, command))
    seen = []
    for key in steps:
        s = p.wait_for(prompt_at, "a pause before " + key)
        seen.append(s)
        p.key(key)
        p.wait_for(lambda s2: s2 != s, "the screen to change after " + key)
    if steps and steps[-1] == "C-c":
        # zelk ends by SIGINT, and the shell drops the rest of the line.
        def ended(s):
            r = row_of(s, "Found pattern in")
            return r >= 0 and "$" in [l.strip() for l in s[r + 1:]]
        s = p.wait_for(ended, "the run to end by Ctrl-C")
        rc = None
    else:
        rc, s = p.wait_rc()
    p.expect_modes_restored(s)
    return seen, s, rc


def same_with_every_thread_count(p, d, command, steps, env=""):
    runs = [scripted(p, t, command, steps, env) for t in THREADS]
    for t, r in zip(THREADS[1:], runs[1:]):
        for k, (a, b) in enumerate(zip(runs[0][0], r[0])):
            check(a == b, "%s: screen at pause %d differs with %d threads" % (command, k + 1, t),
                  b + ["--- with one thread ---"] + a)
        check(r[1] == runs[0][1], "%s: last screen differs with %d threads" % (command, t),
              r[1] + ["--- with one thread ---"] + runs[0][1])
        check(r[2] == runs[0][2], "%s: status %s with %d threads, %s with one"
              % (command, r[2], t, runs[0][2]))
    return runs[0]


def case_page_pauses_space_backspace_escape(p, d):
    many_files(d, 40, 12)
    # Space goes on; Backspace skips the rest of a file and ends page
    # pausing; the run then goes to its end.
    _, s, rc = same_with_every_thread_count(p, d, "needle '*.c' /pp /m", ["Space", "BSpace"])
    m = SUMMARY.search(" ".join(s))
    check(m and m.group(1) == "40" and int(m.group(2)) % 256 == rc, "summary after Backspace", s)
    # Esc at the second page pause, which comes before f003.c's header (the
    # page is full with f002.c's found line), ends the run at the line
    # shown: nothing of f003.c is shown or counted.
    _, s, rc = same_with_every_thread_count(p, d, "needle '*.c' /pp /m", ["Space", "Escape"])
    check(row_of(s, "Found pattern in f002.c") >= 0 and
          row_of(s, 'Terminated when zelking "f003.c"') >= 0, "the ending after Esc", s)
    m = SUMMARY.search(" ".join(s))
    check(m and m.groups() == ("4", "36", "3") and rc == 36, "what Esc counted", s)


def case_pauses_at_matches(p, d):
    many_files(d, 30, 3)
    # /ps: a pause after every match; Backspace ends them and skips the
    # rest of the file.
    same_with_every_thread_count(p, d, "needle '*.c' /ps /m", ["x", "x", "BSpace"])
    # /p: one pause; Ctrl-C at it ends the run there.
    _, s, _ = same_with_every_thread_count(p, d, "needle '*.c' /p /m", ["C-c"])
    check(row_of(s, "Found pattern in f000.c") >= 0, "the ending after Ctrl-C", s)


def case_keys_while_output_streams_count_what_was_shown(p, d):
    # Much output: files are searched far ahead while the first ones are
    # shown. Space pauses, Backspace drops the rest of the file shown, Esc
    # ends the run; the summary and the status count exactly the lines that
    # reached the terminal, and the files whose header it shows.
    many_files(d, 400, 5000)
    log = os.path.join(d, "pane.log")
    p.tmux("pipe-pane", "-o", "-t", "t", "cat >> " + log)
    p.run("clear; ZELK_TEST_THREADS=8 ./zelk-seams needle '*.c' /m")
    p.wait_for(lambda s: row_of(s, ": needle ") >= 0, "the first lines shown")
    p.key("Space")
    s = p.wait_for(prompt_at, "the Space pause")
    p.key("x")
    p.wait_for(lambda s2: s2 != s, "output to go on")
    p.key("BSpace")
    time.sleep(0.3)
    p.key("Escape")
    rc, s = p.wait_rc()
    text = p.stop_log(log).decode("latin-1")
    text = re.sub(r"\x1b\[[0-9;]*m", "", text)  # the colours of a terminal
    shown = len(re.findall(r"\s+\d+: needle \d+\.\d+\r?\n", text))
    headers = re.findall(r"\*\*\*\* (f\d+\.c) \*\*\*\*", text)
    m = SUMMARY.search(text)
    check(m is not None, "no summary", s)
    files, found, with_matches = (int(g) for g in m.groups())
    check(found == shown and rc == found % 256, "found %d, shown %d, status %d" % (found, shown, rc), s)
    check(files == with_matches == len(headers) and len(headers) < 400,
          "files %d, with matches %d, headers %d" % (files, with_matches, len(headers)), s)
    # Backspace dropped the rest of one file: one file was shown in part.
    per_file = re.findall(r"\n(f\d+\.c): found (\d+)", text)
    check(any(int(n) < 5000 for _, n in per_file[:-1]), "no file was cut short by Backspace", s)
    p.expect_modes_restored(s)


def large_files(d, mb=200, files=8):
    """a.c with one match, then big0.c, big1.c, ...: `mb` MB each (links to
    one file) that take a second or more under /w (a candidate that never
    qualifies in every word). Returns the seconds one of them takes alone."""
    with open(os.path.join(d, "a.c"), "w") as f:
        f.write("needle\n")
    line = b"xneedlex " * 20 + b"\n"
    block = line * 1000
    with open(os.path.join(d, "big0.c"), "wb") as f:
        for _ in range(mb * 1024 * 1024 // len(block)):
            f.write(block)
    for i in range(1, files):  # the same data under other names
        os.link(os.path.join(d, "big0.c"), os.path.join(d, "big%d.c" % i))
    # How long one file takes here on its own: a worker on a shared CPU
    # takes longer, and a run that waited for its workers would end that
    # much after Esc.
    start = time.monotonic()
    subprocess.run([tt.SEAMS, "needle", "big0.c", "/w"], cwd=d, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, ZELK_TEST_THREADS="1"),
                   timeout=300)
    return time.monotonic() - start


def escape_ends_at_once(p, one_file, shown, bound, status=1):
    """Sends Esc to the run on the pane and checks that it ends within
    `bound` seconds with `status`, `shown` (a.c's last match) on the
    screen."""
    pid = p.zelk_pid()
    time.sleep(0.3)  # the workers are inside the large files now
    p.tmux("send-keys", "-t", "t", "Escape")
    start = time.monotonic()
    while os.path.exists("/proc/%d/exe" % pid) and time.monotonic() - start < 20:
        time.sleep(0.001)
    took = time.monotonic() - start
    rc, s = p.wait_rc()
    print("     Esc to exit with workers inside large files: %.0f ms (a file alone %.0f ms)"
          % (took * 1000, one_file * 1000))
    check(row_of(s, shown) >= 0 and rc == status, "the ending after Esc", s)
    check(took < bound,
          "Esc took %.0f ms to end the run (a file alone %.0f ms)" % (took * 1000, one_file * 1000), s)
    p.expect_modes_restored(s)


def case_escape_reaches_workers_inside_large_files(p, d):
    # While the run pauses at the first file's match, every worker is deep
    # inside a large file. Esc ends the run at once: the workers stop where
    # they are, nobody waits for them. (The files are searched whole on the
    # workers, not in chunks.)
    one_file = large_files(d)
    p.run("clear; ZELK_TEST_THREADS=8 ZELK_TEST_LIMITS=split=1000000000000 "
          "./zelk-seams needle a.c 'big*.c' /w /p")
    p.wait_for(prompt_at, "the pause at a.c's match")
    escape_ends_at_once(p, one_file, "Found pattern in a.c", max(0.8, one_file / 2))


def case_escape_while_the_next_file_is_on_a_worker(p, d):
    # No pause: a.c's 2,000 matches are shown while the workers take the
    # large files, and then the showing thread waits for big0.c, which a
    # worker searches. Esc, seen while it waits, ends the run at once: the
    # showing thread searches no large file ahead meanwhile, where it would
    # not look at the keys (16 of them: some are left for it to take).
    # Files twice the size of the case above: what is left of a worker's
    # file after the 0.3 s before Esc is well above the bound, even on a
    # fast machine.
    one_file = large_files(d, mb=400, files=16)
    with open(os.path.join(d, "a.c"), "w") as f:
        f.write("needle\n" * 2000)
    p.run("clear; ZELK_TEST_THREADS=8 ZELK_TEST_LIMITS=split=1000000000000 "
          "./zelk-seams needle a.c 'big*.c' /w")
    p.wait_for(lambda s: row_of(s, "  2000: needle") >= 0, "a.c's matches shown")
    escape_ends_at_once(p, one_file, "  2000: needle", max(0.8, one_file / 2), 2000 % 256)


def case_one_file_in_chunks_pages_and_keys(p, d):
    # One file searched in chunks of 512 bytes (about 50 lines) while it is
    # shown: pauses, Space, Backspace (the rest of the file, every chunk
    # after the one shown, is dropped) and Esc (the run ends at the line
    # shown) act on the screen as with one thread.
    with open(os.path.join(d, "big.c"), "w") as f:
        f.write("".join(("needle %d\n" if n % 3 else "plain %d\n") % n for n in range(1, 4000)))
    env = "ZELK_TEST_LIMITS=split=1,split_bytes=512 "
    _, s, rc = same_with_every_thread_count(p, d, "needle big.c /pp /m", ["Space", "x", "BSpace"], env)
    check(row_of(s, "big.c: found") >= 0 and rc < 200, "the file cut short by Backspace", s)
    _, s, rc = same_with_every_thread_count(p, d, "needle big.c /pp", ["Space", "x", "Escape"], env)
    check(row_of(s, "Found pattern in big.c") >= 0, "the ending after Esc", s)


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    return tt.run_cases(CASES, "test_terminal_threads.py")


if __name__ == "__main__":
    sys.exit(main())
