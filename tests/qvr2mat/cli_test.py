"""qvr2mat as a process: a full disk (a file-size limit, and a small tmpfs
where the tests run as root), interrupts in the middle of a conversion,
the progress line on a terminal and nowhere else, and files and cases
beyond 4 GiB (sparse input files; the output streamed into a checker),
with the program's peak memory.

Usage: cli_test.py QVR2MAT STREAM_CHECK PEAK_KIB [unittest arguments]
PEAK_KIB is the most resident memory qvr2mat may take, 0 for a build
whose figure says nothing of the program's own (the sanitizers' shadow
memory and quarantine)."""
import os
import pty
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

QVR2MAT = STREAM_CHECK = None
PEAK_KIB = 0
MIB = 1 << 20
GIB = 1 << 30


def native_header(fmt, nchan, length, comment, names=None):
    """A version-2 header, little-endian, field by field."""
    def counted(text):
        return struct.pack("<i", len(text)) + text
    stored = 1 if nchan > 64 else nchan
    names = names or [b"c%d" % c for c in range(stored)]
    b = struct.pack("<iiii", 2, nchan, length, fmt) + counted(b"time") + struct.pack("<ff", 0.5, -1.0)
    b += counted(comment) + b"".join(counted(n) for n in names)
    return b + struct.pack("<%dd" % stored, *[-1.0] * stored) + struct.pack("<%dd" % stored, *[1.0] * stored)


def write_case_file(path, cases):
    """cases: (header bytes, data bytes or a count of bytes left as a hole)."""
    with open(path, "wb") as f:
        for header, data in cases:
            f.write(header)
            if isinstance(data, int):
                f.seek(data, os.SEEK_CUR)
                f.truncate()
            else:
                f.write(data)
    return path


def sample_bytes(n):
    return bytes((i * 37 + 11) % 256 for i in range(n))


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, **options):
    return subprocess.run([QVR2MAT] + args, capture_output=True, **options)


def limit_file_size(limit):
    def apply():
        # Ignored, SIGXFSZ lets the write fail with EFBIG instead of ending the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qvr2mat-cli-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, leaf):
        return os.path.join(self.dir, leaf)

    def listing(self):
        return sorted(os.listdir(self.dir))

    def medium_file(self):
        """One case of 1 Mi int16 samples: 2 MiB in, 8 MiB out."""
        return write_case_file(self.path("m.qvr"), [(native_header(2, 1, 1 << 20, b"medium"), sample_bytes(2 * MIB))])

    def big_file(self, name="big.qvr"):
        """A format-4 case whose 4.25 GiB block is a hole, then a small case."""
        length = (1 << 28) + (1 << 24)
        return write_case_file(self.path(name), [
            (native_header(4, 4, length, b"beyond 4 GiB"), 16 * length),
            (native_header(2, 2, 5000, b"last"), sample_bytes(20000)),
        ])

    # ---- a full disk ----------------------------------------------------------

    def test_disk_full_by_file_size_limit(self):
        source = self.medium_file()
        out = self.path("m.mat")
        r = run(["-q", source], preexec_fn=limit_file_size(MIB))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.decode(), f"qvr2mat: {out}: cannot write: File too large\n")
        self.assertEqual(self.listing(), ["m.qvr"], "no output and no temporary")

        # An existing output stays as it was.
        with open(out, "wb") as f:
            f.write(b"old")
        r = run(["-q", "-f", source], preexec_fn=limit_file_size(MIB))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(contents(out), b"old")
        self.assertEqual(self.listing(), ["m.mat", "m.qvr"])

        # One file per case: the index fits, the case does not.
        r = run(["-q", "--split", source], preexec_fn=limit_file_size(MIB))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"qvr2mat: {self.path('m-1.mat')}: cannot write: File too large\n")
        self.assertEqual(self.listing(), ["m-index.mat", "m.mat", "m.qvr"])

        # Standard output cannot be taken back, but the status says it failed.
        with open(self.path("stdout.mat"), "wb") as sink:
            r = subprocess.run([QVR2MAT, "-q", "-o", "-", source], stdout=sink, stderr=subprocess.PIPE,
                               preexec_fn=limit_file_size(MIB))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), "qvr2mat: standard output: cannot write: File too large\n")

    def test_disk_full_on_a_small_tmpfs(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        mount = self.path("small")
        os.mkdir(mount)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mount],
                          capture_output=True).returncode != 0:
            self.skipTest("tmpfs cannot be mounted here")
        try:
            out = os.path.join(mount, "m.mat")
            r = run(["-q", "-o", out, self.medium_file()])
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr.decode(), f"qvr2mat: {out}: cannot write: No space left on device\n")
            self.assertEqual(os.listdir(mount), [])
        finally:
            subprocess.run(["umount", mount])

    # ---- interrupts ------------------------------------------------------------

    def interrupt(self, signal_number, extra):
        """Starts a conversion into a file (2 GiB from a 256 MiB hole: some
        seconds of writing), signals it once its temporary exists, and gives
        its exit status."""
        source = write_case_file(self.path("long.qvr"), [(native_header(1, 1, 1 << 28, b"long"), 1 << 28)])
        before = set(self.listing())
        p = subprocess.Popen([QVR2MAT, "-q"] + extra + [source], stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while not set(self.listing()) - before and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        self.assertIsNone(p.poll(), "the conversion ended before it could be interrupted")
        time.sleep(0.05)  # well inside the writing of the samples
        p.send_signal(signal_number)
        _, err = p.communicate(timeout=30)
        return p.returncode, err

    def test_interrupt_leaves_no_output(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            status, err = self.interrupt(signal_number, [])
            self.assertEqual(status, -signal_number, err)
            self.assertEqual(self.listing(), ["long.qvr"], f"after {signal.Signals(signal_number).name}")

    def test_interrupt_keeps_an_existing_output(self):
        with open(self.path("long.mat"), "wb") as f:
            f.write(b"old")
        status, _ = self.interrupt(signal.SIGINT, ["-f"])
        self.assertEqual(status, -signal.SIGINT)
        self.assertEqual(self.listing(), ["long.mat", "long.qvr"])
        self.assertEqual(contents(self.path("long.mat")), b"old")

    # ---- progress ----------------------------------------------------------------

    def slow_conversion(self, extra, stderr_on_terminal):
        """A conversion to standard output that the test reads slowly, so
        that it lasts about two seconds on any machine. Gives what reached
        standard error."""
        source = write_case_file(self.path("p.qvr"), [(native_header(2, 2, 8 * MIB, b"paced"), 32 * MIB)])
        if stderr_on_terminal:
            master, slave = pty.openpty()
            err_target = slave
        else:
            err_target = subprocess.PIPE
        p = subprocess.Popen([QVR2MAT, "-o", "-"] + extra + [source], stdout=subprocess.PIPE, stderr=err_target)
        if stderr_on_terminal:
            os.close(slave)
        total = 0
        start = time.monotonic()
        while True:
            chunk = p.stdout.read1(MIB)
            if not chunk:
                break
            total += len(chunk)
            # 128 MiB at about 64 MiB a second.
            ahead = total / (64 * MIB) - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
        p.wait(timeout=60)
        p.stdout.close()
        self.assertEqual(p.returncode, 0)
        self.assertGreater(total, 128 * MIB)
        if not stderr_on_terminal:
            err = p.stderr.read().decode()
            p.stderr.close()
            return err
        text = b""
        while True:
            ready, _, _ = select.select([master], [], [], 1)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            text += chunk
        os.close(master)
        return text.decode()

    def test_progress_on_a_terminal(self):
        err = self.slow_conversion([], True)
        source = self.path("p.qvr")
        lines = re.findall(r"\rqvr2mat: ([^:]+): (\d+) of 1 cases, ([\d.]+ [KMG]?i?B) of 32\.00 MiB of input read, "
                           r"[\d.]+ [KMG]?i?B/s *", err)
        self.assertGreater(len(lines), 1, repr(err))
        self.assertTrue(all(name == source for name, _, _ in lines), repr(err))
        # The line is cleared at the end, and nothing else was printed.
        self.assertTrue(re.fullmatch(r"(\r[^\r\n]*)+\r *\r", err), repr(err))

    def test_no_progress_when_quiet_or_not_a_terminal(self):
        self.assertEqual(self.slow_conversion(["-q"], True), "")
        self.assertEqual(self.slow_conversion([], False), "")

    # ---- beyond 4 GiB ----------------------------------------------------------

    def stream_summary(self, args):
        """qvr2mat ... -o - into the stream checker: the checker's lines and
        qvr2mat's peak resident size in KiB."""
        q = subprocess.Popen([QVR2MAT, "-q", "-o", "-"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        c = subprocess.Popen([STREAM_CHECK], stdin=q.stdout, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        q.stdout.close()
        _, status, usage = os.wait4(q.pid, 0)
        q.returncode = os.waitstatus_to_exitcode(status)
        out, check_err = c.communicate(timeout=600)
        err = q.stderr.read()
        q.stderr.close()
        self.assertEqual(q.returncode, 0, err)
        self.assertEqual(c.returncode, 0, check_err)
        return out.decode().splitlines(), usage.ru_maxrss

    def test_case_beyond_4_gib(self):
        big = self.big_file()
        lone = write_case_file(self.path("lone.qvr"), [(native_header(2, 2, 5000, b"last"), sample_bytes(20000))])
        self.assertGreater(os.path.getsize(big), 4 * GIB)
        lines, peak_kib = self.stream_summary([big])
        fields = {line.split()[0]: line.split()[1:] for line in lines}
        self.assertEqual([line.split()[0] for line in lines],
                         ["ncases", "comments"] + [v + k for k in "12" for v in ("x", "c", "i", "dn", "cn", "ds")])
        # 285212672 x 4 doubles, 8.5 GiB, all zero: the block is a hole.
        self.assertEqual(fields["x1"][:4], ["0", "285212672", "4", "0"])
        lone_lines, _ = self.stream_summary([lone])
        lone_fields = {line.split()[0]: line.split()[1:] for line in lone_lines}
        for v in ("x", "c", "i", "dn", "cn", "ds"):
            self.assertEqual(fields[v + "2"], lone_fields[v + "1"], v)
        if PEAK_KIB:
            self.assertLess(peak_kib, PEAK_KIB, "peak resident memory")

    def test_file_beyond_4_gib(self):
        big = self.big_file()
        r = run(["--list", big])
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout.decode(), "Case\tNChan\tLength\tComment \n"
                                             "   1\t    4\t285212672;\tbeyond 4 GiB\n"
                                             "   2\t    2\t  5000;\tlast\n")
        r = run(["-q", "--split", "--cases", "2", big])
        self.assertEqual(r.returncode, 0, r.stderr)
        lone = write_case_file(self.path("lone.qvr"), [(native_header(2, 2, 5000, b"last"), sample_bytes(20000))])
        r = run(["-q", "--split", lone])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(contents(self.path("big-2.mat")), contents(self.path("lone-1.mat")))


if __name__ == "__main__":
    QVR2MAT, STREAM_CHECK, PEAK_KIB = sys.argv[1], sys.argv[2], int(sys.argv[3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
