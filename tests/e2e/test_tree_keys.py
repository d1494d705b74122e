#!/usr/bin/env python3
"""Esc on a real terminal while zelk walks a large tree: the walk looks at
the keys while it lists directories and steps between them, so the run
ends at once, not when the walk is done. Runs in the pseudo-terminal of
test_terminal.py's tmux harness.

Usage: test_tree_keys.py path/to/zelk
"""

import os
import subprocess
import sys
import time

import test_terminal as tt

DIRS, FILES = 1000, 100   # 100,000 files
# The walks over the tree (one per pattern, the last finds a file) last at
# least this long on the machine at hand, so Esc always comes in time.
WALK_SECONDS = 30


def make_tree(d):
    root = os.path.join(d, "t")
    for i in range(DIRS):
        sub = os.path.join(root, "d%03d" % (i // 100), "e%02d" % (i % 100))
        os.makedirs(sub)
        for j in range(FILES):
            open(os.path.join(sub, "f%02d.txt" % j), "w").close()
    with open(os.path.join(root, "last.c"), "w") as f:
        f.write("needle\n")


def write_patterns(d, count):
    with open(os.path.join(d, "pats"), "w") as f:
        f.write("".join("t/**/*.n%d\n" % i for i in range(count - 1)) + "t/**/*.c\n")


def walk_time(d, count):
    """How long a run over `count` patterns takes here, without a terminal."""
    write_patterns(d, count)
    start = time.monotonic()
    subprocess.run([tt.ZELK, "needle", "+pats"], cwd=d, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=300)
    return time.monotonic() - start


def case_esc_stops_a_long_walk(p, d):
    make_tree(d)
    # The time a run takes to start and walk the tree once here (its
    # directories read), and the time of each walk more over the listings
    # kept: the patterns are as many as take WALK_SECONDS at that pace.
    one_walk = walk_time(d, 1)
    step = max((walk_time(d, 400) - one_walk) / 399, 1e-6)
    write_patterns(d, min(int(WALK_SECONDS / step) + 1, 2000000))
    p.run("./zelk needle +pats /m")
    p.expect_search_mode()   # the walk is under way
    time.sleep(0.3)
    t0 = time.monotonic()
    p.key("Escape")
    rc, s = p.wait_rc()
    took = time.monotonic() - t0 - tt.KEY_GAP
    # Stopped before the last pattern's walk: nothing found, nothing shown.
    tt.check(rc == 0 and tt.row_of(s, "last.c") < 0, "the walk went on after Esc", s)
    tt.check(took < 2.0 + 10 * one_walk,
             "the run ended %.2f s after Esc (a walk alone %.2f s)" % (took, one_walk), s)
    print("     (esc_stops_a_long_walk: ended %.0f ms after Esc, a walk alone %.0f ms)"
          % (took * 1000, one_walk * 1000))
    p.expect_modes_restored(s)


def main():
    return tt.run_cases([case_esc_stops_a_long_walk], "test_tree_keys.py")


if __name__ == "__main__":
    sys.exit(main())
