"""With standard output on /dev/null, zelk counts what it finds without
printing it: the exit status (the count of matches) and the messages are
those of the same run writing to a file, for each switch set, on one thread
and on many, and for files searched in chunks."""
import os
import subprocess
import tempfile
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase

SWITCH_SETS = [
    [], ["/w"], ["/g"], ["/xa"], ["/x"], ["/m"], ["/l3"], ["/l0};"], ["/nl", "/a1"],
    ["/v"], ["/z1"], ["/i0("], ["/e1;"], ["--status=grep"], ["--vimgrep"], ["/q"], ["/b"],
    ["/m", "/xa", "/w", "--status=grep"],
]

# (threads, test limits): one thread, many, and every file searched in
# small chunks.
RUNS = [(1, ""), (6, ""), (6, "split=1,split_bytes=300,split_ahead=4")]


def c_file(i):
    lines = []
    for k in range(40 + i * 7):
        if k % 9 == 0:
            lines.append("/* count in a comment %d */" % k)
        elif k % 5 == 0:
            lines.append("\tint counter%d = count(x);  // count" % k)
        elif k % 7 == 0:
            lines.append("struct count_%d {" % k)
            lines.append("};")
        else:
            lines.append("  plain line %d" % k)
    return "\n".join(lines) + "\n"


class DevNullCountsAsAFile(ZelkCase):
    def setUp(self):
        super().setUp()
        for i in range(12):
            self.write("src/f%02d.c" % i, c_file(i))
        self.write("src/big.h", c_file(60) * 8)
        self.write("src/blob.obj", (b"\0\x01count\xff" * 50 + b"counter\0") * 30)
        self.write("src/f.asm", "mov ax, count ; count\n" * 30)

    def run_to(self, out, args, threads, limits):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads), ZELK_TEST_LIMITS=limits)
        proc = subprocess.run([zelk_e2e.SEAMS] + args, cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                              timeout=60, start_new_session=True)
        return proc.returncode, proc.stderr

    def test_status_and_messages_as_with_a_file(self):
        specs = ["src/*.c", "src/*.h", "src/*.obj", "src/*.asm", "src/missing.c"]
        for pattern in ["count", "struct|count"]:
            for switches in SWITCH_SETS:
                args = [pattern] + specs + switches
                for threads, limits in RUNS:
                    with tempfile.TemporaryFile() as f:
                        want = self.run_to(f, args, threads, limits)
                        f.seek(0)
                        printed = f.read()
                    with open(os.devnull, "wb") as null:
                        got = self.run_to(null, args, threads, limits)
                    what = "%s, %d threads %s" % (args, threads, limits)
                    self.assertEqual(want, got, what)
                    if "/q" not in switches:
                        self.assertTrue(printed, what)  # the run found something


if __name__ == "__main__":
    zelk_e2e.main()
