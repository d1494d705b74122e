"""End-to-end runs against hostile or unlucky input: a mapped file cut short
while it is searched, regular files that read short, the output file among
the inputs, a listed file swapped for a FIFO or device, endless lines,
files that cannot be opened or read. Each row gives the command, what must
be on standard output and standard error, and the exit status."""
import functools
import os
import shutil
import signal
import subprocess
import sys
import termios
import time
import unittest

import zelk_e2e
from zelk_e2e import ZelkCase, header, line, sanitized

LINE = 64  # bytes of each line of the large fixture, LF included
LINES = 8 * 1024 * 1024 // LINE  # 8 MiB: many blocks read
# A first line longer than a line is held (2 MiB): a file that begins with
# it is mapped from there on, also where it is searched whole.
LONG_FIRST = b"." * (2 << 20) + b"\n"


def big_line(i):
    """Line i (from 0) of the large fixture: the first 16384 lines all hold
    'hit' (so the output fills the pipe at once), then one in 1000 and the
    last four."""
    word = "hit" if i < 16384 or i % 1000 == 0 or i >= LINES - 4 else "abc"
    text = "%s %08d " % (word, i)
    return (text + "." * (LINE - 1 - len(text)) + "\n").encode()


@functools.cache
def big_data():
    """The large fixture's bytes, made once."""
    return b"".join(big_line(i) for i in range(LINES))


def expected_text_run(data, cut, word=b"hit"):
    """zelk's output for `word /l2` in the first `cut` bytes of `data` as
    big.txt: each matching line and the line after it."""
    out, count, owed = [], 0, 0
    kept = data[:cut].split(b"\n")
    if kept and kept[-1] == b"":
        kept.pop()
    for number, text in enumerate(kept, 1):
        if word in text:
            if count == 0:
                out.append(header("big.txt"))
            count += 1
            owed = 2
        if owed:
            out.append(line(number, text))
            owed -= 1
    return b"".join(out), count


class CutWhileSearched(ZelkCase):
    """The file is cut from the test while zelk is held inside it: its
    output fills the pipe after the first lines, and it waits there until
    the test, having cut the file, reads on."""

    # Each cut is made with the file searched whole and in chunks of 256 KiB
    # on every thread (the test-only limits make it large enough to be), the
    # chunks ahead of the one shown searched before the cut.
    CHUNKED = ("", "split=1,split_bytes=262144")
    # A text file searched whole is read; with LONG_FIRST before its lines it
    # is mapped there too (the cut then lies as far into its lines).
    TEXT_WAYS = (("", b""), ("split=1,split_bytes=262144", b""), ("", LONG_FIRST))

    def run_cut(self, name, args, cut, limits="", first=b""):
        data = first + big_data()
        self.write(name, data)
        self.write("later.txt", "hit later\n")
        env = dict(os.environ, ZELK_TEST_LIMITS=limits)
        proc = subprocess.Popen([zelk_e2e.SEAMS] + args, cwd=self.dir, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
        first = os.read(proc.stdout.fileno(), 1)  # zelk is in the file now
        os.truncate(os.path.join(self.dir, name), cut)
        out, err = proc.communicate(timeout=60)
        return data, first + out, err, proc.returncode

    def test_text_file_ends_where_it_was_cut(self):
        rows = [
            ("page boundary", 5 * 1024 * 1024),
            ("inside a line", 5 * 1000 * 1000 + 37),
            ("after a line end", 70000 * LINE),
            ("inside the last page", LINES * LINE - 100),
            ("after a matching line in the last page", (LINES - 2) * LINE),
        ]
        for label, cut in rows:
            for limits, first in self.TEXT_WAYS:
                want, count = expected_text_run(first + big_data(), len(first) + cut)
                want += header("later.txt") + line(1, "hit later")  # no line after it
                with self.subTest(label, limits=limits, mapped_whole=bool(first)):
                    _, out, err, rc = self.run_cut("big.txt", ["hit", "big.txt", "later.txt", "/l2"],
                                                   len(first) + cut, limits, first)
                    self.assertEqual(err, b"")
                    self.assertEqual(rc, (count + 1) % 256)
                    self.assertEqual(out, want)

    def test_binary_file_matches_no_zero_past_the_cut(self):
        # "hit" then a NUL would match at the cut if the zeros read past it
        # were taken for the file's bytes.
        cut = 100000 * LINE + 3  # just after the "hit" of line 100000
        for limits in self.CHUNKED:
            with self.subTest(limits=limits):
                data, out, err, rc = self.run_cut("big.o", [r"hit\x00|hit 00", "big.o", "/nl"], cut,
                                                  limits)
                self.assertEqual(data[cut - 3:cut], b"hit")
                count = data[:cut].count(b"hit 00")
                self.assertEqual(err, b"")
                self.assertEqual(rc, count % 256)
                self.assertNotIn(b"68 69 74 00", out)


class CutBetweenMatchAndShow(ZelkCase):
    """The file is cut after a match is found and before its line is shown
    (ZELK_TEST_CUT, which only the tests' own build zelk-seams reads, cuts a
    mapped file at that offset once the search counts the matching line that
    begins there): only the lines wholly before the cut are shown and
    counted, and a file whose first shown line lies past it shows nothing,
    not even its header. On one thread, on
    eight (the line recorded by a worker and shown later), and in chunks of
    256 KiB, the cut in a later chunk. The file's first line (2 MiB) is
    longer than a line is held, so that the file is mapped on every path
    (a file read shows the lines it read before the cut)."""

    def test_cut_between_match_and_show(self):
        first = LONG_FIRST
        data = first + big_data()
        later = header("later.txt") + line(1, "hit later abc")
        rows = [
            # (label, word, cut)
            ("right after its second match", "hit", len(first) + 2 * LINE),
            ("first matching line past the cut", "abc", len(first) + 16384 * LINE),
            ("in a later chunk", "hit", len(first) + 100000 * LINE),
        ]
        for label, word, cut in rows:
            want, count = [], 0
            for number, text in enumerate(data[:cut].split(b"\n")[:-1], 1):
                if word.encode() in text:
                    want += [header("big.txt")] if count == 0 else []
                    want.append(line(number, text))
                    count += 1
            want = b"".join(want)
            for threads in ("1", "8"):
                for limits in CutWhileSearched.CHUNKED:
                    with self.subTest(label, threads=threads, limits=limits):
                        self.write("big.txt", data)
                        self.write("later.txt", "hit later abc\n")
                        env = dict(os.environ, ZELK_TEST_THREADS=threads, ZELK_TEST_LIMITS=limits,
                                   ZELK_TEST_CUT=str(cut))
                        proc = subprocess.run([zelk_e2e.SEAMS, word, "big.txt", "later.txt"],
                                              cwd=self.dir, stdin=subprocess.DEVNULL,
                                              capture_output=True, env=env, timeout=60)
                        self.assertEqual(os.path.getsize(os.path.join(self.dir, "big.txt")), cut)
                        self.assertNotIn(b"\x00", proc.stdout)
                        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                                         (want + later, b"", (count + 1) % 256))


class BadInput(ZelkCase):
    def setUp(self):
        super().setUp()
        self.write("a.txt", "foo a\n")
        self.write("b.txt", "foo b\n")
        os.mkdir(os.path.join(self.dir, "sub"))

    def check(self, args, out, err, rc, **kw):
        got, status = self.zelk(*args, **kw)
        self.assertEqual((got, self.last_stderr, status), (out, err, rc), args)

    def test_missing_directory_or_failing_names(self):
        a = header("a.txt") + line(1, "foo a")
        b = header("b.txt") + line(1, "foo b")
        rows = [
            # a named file that is not there: said, not counted
            (["foo", "a.txt", "mian.c", "b.txt", "/m"],
             a + b"\na.txt: found 1\n" + b + b"\nb.txt: found 1\n"
             + b"\nZelk 2 file(s), found 2 in 2 file(s)\n",
             b"zelk: mian.c: No such file or directory\n", 2),
            (["foo", "a.txt/x.c"], b"",
             b"zelk: a.txt/x.c: Not a directory\nzelk: no files searched\n", 0),
            # a directory named: said, not counted; a name that a
            # sub-directory lacks, or that is a directory there: silence
            (["foo", "sub", "a.txt"], a, b"zelk: sub: Is a directory\n", 1),
            (["foo", "a.txt", "/s"], a, b"", 1),
            (["foo", "sub", "/s"], b"", b"zelk: sub: Is a directory\nzelk: no files searched\n", 0),
            # a read that fails
            (["foo", "/proc/self/mem", "a.txt"], a,
             b"zelk: /proc/self/mem: Input/output error\n", 1),
        ]
        for args, out, err, rc in rows:
            with self.subTest(args=args):
                self.check(args, out, err, rc)

    def test_regular_file_that_reads_short(self):
        # /proc files give one record per read and have the size 0.
        want = subprocess.run(["grep", "-c", "processor", "/proc/cpuinfo"],
                              stdout=subprocess.PIPE).stdout.strip()
        out, rc = self.zelk("processor", "/proc/cpuinfo", "/nf", "/nl")
        self.assertEqual(str(len(out.splitlines())).encode(), want)
        self.assertEqual(self.last_stderr, b"")
        with open("/proc/cpuinfo", "rb") as f:
            count = f.read().count(b"processor")
        out, rc = self.zelk("processor", "/proc/cpuinfo", "/b")
        self.assertEqual(rc, count % 256)

    def test_output_file_is_not_searched(self):
        for spec in ("*.txt", "out.txt"):
            with self.subTest(spec=spec):
                path = os.path.join(self.dir, "out.txt")
                with open(path, "wb") as f:
                    f.write(b"foo out\n")
                with open(path, "ab") as f:
                    proc = subprocess.run([zelk_e2e.ZELK, "foo", spec], cwd=self.dir, stdout=f,
                                          stderr=subprocess.PIPE, timeout=20)
                with open(path, "rb") as f:
                    got = f.read()
                want = b"foo out\n" + (header("a.txt") + line(1, "foo a") + header("b.txt")
                                       + line(1, "foo b") if spec == "*.txt" else b"")
                self.assertEqual(got, want)
                self.assertEqual(proc.stderr, b"zelk: out.txt: input file is also the output\n")
                self.assertEqual(proc.returncode, 2 if spec == "*.txt" else 0)

    def test_listed_file_swapped_for_fifo_or_device(self):
        # zelk lists the directory, then waits in a.txt on its full output
        # pipe while b.txt becomes a FIFO and c.txt a link to /dev/zero.
        # zelk widens its pipe to the most the system allows: a.txt's lines
        # fill it four times over.
        with open("/proc/sys/fs/pipe-max-size") as f:
            lines = max(20000, 4 * int(f.read()) // 52)
        self.write("a.txt", "".join("foo %06d %s\n" % (i, "." * 40) for i in range(lines)))
        self.write("c.txt", "foo c\n")
        self.write("d.txt", "foo d\n")
        # One file after another: files searched ahead on other threads would
        # be read before the swap.
        proc = subprocess.Popen([zelk_e2e.SEAMS, "foo", "*.txt", "/nl"], cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL,
                                env=dict(os.environ, ZELK_TEST_THREADS="1"))
        first = os.read(proc.stdout.fileno(), 1)
        os.unlink(os.path.join(self.dir, "b.txt"))
        os.mkfifo(os.path.join(self.dir, "b.txt"))
        os.unlink(os.path.join(self.dir, "c.txt"))
        os.symlink("/dev/zero", os.path.join(self.dir, "c.txt"))
        out, err = proc.communicate(timeout=20)
        out = first + out
        self.assertEqual(err, b"")
        self.assertEqual(proc.returncode, (lines + 1) % 256)
        self.assertTrue(out.endswith(b"foo %06d " % (lines - 1) + b"." * 40
                                     + b"\n\n**** d.txt ****\nfoo d\n"))

    def test_named_pipes_and_stdin_are_still_searched(self):
        proc = subprocess.run([zelk_e2e.ZELK, "foo", "/dev/stdin"], input=b"x\nfoo in\n",
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                         (header("/dev/stdin") + line(2, "foo in"), b"", 1))
        fifo = os.path.join(self.dir, "f.txt")
        os.mkfifo(fifo)
        proc = subprocess.Popen([zelk_e2e.ZELK, "foo", "f.txt"], cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with open(fifo, "wb") as w:
            w.write(b"foo fifo\n")
        out, err = proc.communicate(timeout=20)
        self.assertEqual((out, err, proc.returncode), (header("f.txt") + line(1, "foo fifo"), b"", 1))

    def check_endless_line(self, args, out):
        rows = [("cap", None)]
        if not sanitized(zelk_e2e.ZELK):
            rows.append(("memory limit", "ulimit -v 150000; "))
        for label, limit in rows:
            with self.subTest(label, args=args):
                cmd = (limit or "") + 'exec "$0" "$@"'
                proc = subprocess.run(["sh", "-c", cmd, zelk_e2e.ZELK] + args, cwd=self.dir,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=120)
                self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                                 (out, b"zelk: /dev/zero: line too long\n", 1))

    def test_endless_line(self):
        self.check_endless_line(["foo", "/dev/zero", "a.txt"], header("a.txt") + line(1, "foo a"))

    def test_endless_line_in_a_parameter_file(self):
        # The arguments before the long line are taken (here "/nl"), then
        # the run goes on.
        self.write("p.txt", "/nl\n")
        self.check_endless_line(["foo", "+p.txt", "+/dev/zero", "a.txt"], header("a.txt") + b"foo a\n")

    def test_parameter_file_of_many_short_tokens(self):
        # 24 MB of switches: taken one by one as they are read, within a
        # memory limit far below what a list of them all would need.
        if sanitized(zelk_e2e.ZELK):
            self.skipTest("the sanitizer reserves more than the limit leaves")
        with open(os.path.join(self.dir, "many.txt"), "wb") as f:
            f.write(b"/w " * (8 * 1024 * 1024) + b"\n/nl\n")
        proc = subprocess.run(["sh", "-c", 'ulimit -v 150000; exec "$0" "$@"', zelk_e2e.ZELK,
                               "foo", "+many.txt", "a.txt"], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                         (header("a.txt") + b"foo a\n", b"", 1))

    def test_threads_that_cannot_start(self):
        # Far more threads than the address space leaves stacks for: those
        # that start do the work, and the output is that of one thread.
        if sanitized(zelk_e2e.ZELK):
            self.skipTest("the sanitizer reserves more than the limit leaves")
        for i in range(40):
            self.write("t%02d.txt" % i, "foo %d\n" % i)
        want = b"".join(header("t%02d.txt" % i) + line(1, "foo %d" % i) for i in range(40))
        for threads in ("1", "2", "64", "256"):
            with self.subTest(threads=threads):
                env = dict(os.environ, ZELK_TEST_THREADS=threads)
                proc = subprocess.run(["sh", "-c", 'ulimit -v 150000; exec "$0" "$@"', zelk_e2e.SEAMS,
                                       "foo", "t*.txt"], cwd=self.dir, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((proc.stdout, proc.stderr, proc.returncode), (want, b"", 40))

    def test_unreadable_files(self):
        self.write("c.txt", "foo c\n", mode=0)
        run_as = {}
        binary = zelk_e2e.ZELK
        if os.geteuid() == 0:  # root reads anything: the run is made as nobody
            binary = zelk_e2e.zelk_for_others(self)
            run_as = {"user": zelk_e2e.NOBODY, "group": zelk_e2e.NOBODY, "extra_groups": []}
        for spec in ("*.txt", "c.txt"):
            with self.subTest(spec=spec):
                proc = subprocess.run([binary, "foo", spec], cwd=self.dir,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                                      **run_as)
                want = (header("a.txt") + line(1, "foo a") + header("b.txt") + line(1, "foo b")
                        if spec == "*.txt" else b"")
                self.assertEqual((proc.stdout, proc.stderr, proc.returncode),
                                 (want, b"zelk: c.txt: Permission denied\n", 2 if want else 0))


class ShortOfRoom(ZelkCase):
    """Memory or descriptors run short while files are searched on other
    threads: the engine does less (fewer files ahead, files given back to
    the showing thread, the walk in step with it), and the run writes
    exactly what the run on one thread writes under the same limit, with
    no message a run on one thread would not give and no abort."""

    def make_tree(self):
        # Deep enough for the walk to hold most descriptors a low limit
        # leaves, wide enough for every worker to hold one.
        for d in ["", "a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/c/d/e/", "a/b/x/", "f/", "f/g/"]:
            for i in range(60):
                body = "plain\n" * (i % 7) + ("spin_lock here\n" if i % 3 == 0 else "x\n")
                self.write("%sf%02d.c" % (d, i), body * 20)

    def run_limited(self, limit, threads, args, cwd):
        env = dict(os.environ, ZELK_TEST_THREADS=str(threads))
        proc = subprocess.run(["sh", "-c", limit + '; exec "$0" "$@"', zelk_e2e.SEAMS] + args,
                              cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        return proc.stdout, proc.stderr, proc.returncode

    def test_short_of_room_writes_what_one_thread_writes(self):
        self.make_tree()
        rows = []
        # The sanitizers need descriptors and address space of their own
        # (a pipe to look at memory with, large reservations).
        if not sanitized(zelk_e2e.ZELK):
            rows += [("descriptors %d" % n, "ulimit -n %d" % n, ["spin_lock", "**/*.c"], self.dir)
                     for n in (12, 16, 24)]
            # A tree large enough that every thread takes memory: /usr/include
            # when there is one.
            tree = "/usr/include" if os.path.isdir("/usr/include/linux") else self.dir
            spec = "**/*.h" if tree == "/usr/include" else "**/*.c"
            rows += [("memory %d MB" % mb, "ulimit -v %d" % (mb * 1000), ["struct", spec], tree)
                     for mb in (150, 400)]
        for label, limit, args, cwd in rows:
            with self.subTest(label):
                want = self.run_limited(limit, 1, args, cwd)
                self.assertNotIn(b"terminate", want[1])
                for threads in (4, 16):
                    for _ in range(3):
                        got = self.run_limited(limit, threads, args, cwd)
                        self.assertEqual(want[2], got[2], "%s, %d threads: status" % (label, threads))
                        self.assertEqual(want[1], got[1], "%s, %d threads: messages" % (label, threads))
                        self.assertEqual(want[0], got[0], "%s, %d threads: output" % (label, threads))


class SmallStack(ZelkCase):
    """A small stack limit (`ulimit -s`) is the stack a thread started the
    usual way gets, and the main thread's: the run still writes what it
    writes without one, on one CPU and on all."""

    def test_a_small_stack_limit_changes_nothing(self):
        if sanitized(zelk_e2e.ZELK):
            self.skipTest("the sanitizer's own frames need a larger stack")
        import resource
        for d in ["", "a/", "a/b/", "a/b/c/", "f/"]:
            for i in range(40):
                self.write("%sf%02d.c" % (d, i), ("x\n" * i + "spin_lock here\n") * 20)
        self.write("long.h", b"spin_lock " + b"y" * 300000 + b"\n")
        self.write("names", "".join("a/f%02d.c\n" % i for i in range(40)))
        every_cpu = os.sched_getaffinity(0)

        def run(stack_kb, cpus, args):
            def confine():
                if stack_kb:
                    resource.setrlimit(resource.RLIMIT_STACK, (stack_kb * 1024, stack_kb * 1024))
                os.sched_setaffinity(0, cpus)
            proc = subprocess.run([zelk_e2e.ZELK] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60, preexec_fn=confine)
            return proc.stdout, proc.stderr, proc.returncode

        for args in (["spin_lock", "**/*.c", "*.h"], ["spin_lock", "+names", "/g"]):
            whole = run(0, every_cpu, args)
            self.assertEqual(whole[1], b"", args)
            # Below about 20 KB the system's program loader itself fails
            # now and then (/bin/true too), before zelk runs.
            for stack_kb in (20, 32):
                for cpus in ({min(every_cpu)}, every_cpu):
                    self.assertEqual(run(stack_kb, cpus, args), whole, (args, stack_kb, cpus))


class FatalSignals(ZelkCase):
    """A fault or abort while the terminal's modes are changed: the modes
    are put back, and zelk dies by the signal."""

    def test_terminal_restored_then_death_by_signal(self):
        with open(zelk_e2e.ZELK, "rb") as f:
            if b"__tsan_init" in f.read():
                self.skipTest("ThreadSanitizer's own handlers end the run with a status")
        fifo = os.path.join(self.dir, "wait.txt")
        os.mkfifo(fifo)
        for sig in (signal.SIGABRT, signal.SIGSEGV, signal.SIGFPE, signal.SIGBUS):
            with self.subTest(sig=sig.name):
                pid, master = os.forkpty()
                if pid == 0:
                    os.chdir(self.dir)
                    os.environ["TERM"] = "xterm"
                    os.execv(zelk_e2e.ZELK, [zelk_e2e.ZELK, "foo", "wait.txt"])
                try:
                    # zelk waits for a writer of the FIFO, with the
                    # terminal's modes set once it has started.
                    deadline = time.time() + 10
                    while termios.tcgetattr(master)[3] & termios.ICANON:
                        self.assertLess(time.time(), deadline)
                        time.sleep(0.01)
                    os.kill(pid, sig)
                    _, status = os.waitpid(pid, 0)
                    self.assertTrue(os.WIFSIGNALED(status))
                    # A sanitizer's own handler reports a fault, then aborts.
                    if not sanitized(zelk_e2e.ZELK) or sig == signal.SIGABRT:
                        self.assertEqual(os.WTERMSIG(status), sig)
                    lflag = termios.tcgetattr(master)[3]
                    self.assertEqual(lflag & (termios.ICANON | termios.ECHO),
                                     termios.ICANON | termios.ECHO)
                finally:
                    os.close(master)


if __name__ == "__main__":
    zelk_e2e.main()
