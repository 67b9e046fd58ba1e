"""qvr2mat as a process: a full disk (a file-size limit, and a small tmpfs
where the tests run as root), interrupts and kills in the middle of a
conversion (with files without a name, and with named temporaries where a
file system refuses those), the progress line and the interrupt's report on
a terminal and nowhere else, and files and cases beyond 4 GiB (sparse input
files; the output streamed into a checker), with the program's peak memory.

Usage: cli_test.py QVR2MAT STREAM_CHECK PEAK_KIB [unittest arguments]
PEAK_KIB is the most resident memory qvr2mat may take, 0 for a build
whose figure says nothing of the program's own (the sanitizers' shadow
memory and quarantine). QVR2MAT_REFUSE_UNNAMED in the environment names the
library that, preloaded, makes qvr2mat's O_TMPFILE opens fail."""
import errno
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
from proc_environ import environ_holding  # noqa: E402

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

    def test_the_output_is_the_same_on_any_number_of_threads(self):
        # A case large enough that every worker takes a share of each window.
        source = self.medium_file()
        outputs = []
        for threads in ("1", "3", "8"):
            out = self.path(f"t{threads}.mat")
            done = run(["-q", "--threads", threads, "-o", out, source])
            self.assertEqual(done.returncode, 0, done.stderr)
            outputs.append(contents(out))
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(outputs[0], outputs[2])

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

    def test_split_resumed_with_no_clobber_after_a_full_disk(self):
        # Case 3 takes 2 MiB out, more than the 1 MiB limit: the run stops there.
        lengths = [4096, 4096, 1 << 18, 4096]
        source = write_case_file(self.path("r.qvr"), [
            (native_header(2, 1, n, b"case"), sample_bytes(2 * n)) for n in lengths])
        r = run(["-q", "--split", source], preexec_fn=limit_file_size(MIB))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"qvr2mat: {self.path('r-3.mat')}: cannot write: File too large\n")
        self.assertEqual(self.listing(), ["r-1.mat", "r-2.mat", "r-index.mat", "r.qvr"])
        first = contents(self.path("r-1.mat"))

        # Without -n or -f: one line for all that exist, and the rest written.
        r = run(["-q", "--split", "--cases", "1-3", source])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(),
                         f"qvr2mat: {self.path('r')}-*.mat: 3 outputs already exist, {self.path('r-index.mat')} "
                         "the first: not written (-f overwrites them, -n keeps them)\n")
        self.assertEqual(self.listing(), ["r-1.mat", "r-2.mat", "r-3.mat", "r-index.mat", "r.qvr"])

        r = run(["-q", "--split", "-n", source])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.decode(), f"qvr2mat: {self.path('r')}-*.mat: 4 outputs already there kept (-n)\n")
        self.assertEqual(self.listing(), ["r-1.mat", "r-2.mat", "r-3.mat", "r-4.mat", "r-index.mat", "r.qvr"])
        self.assertEqual(contents(self.path("r-1.mat")), first)
        fresh = self.path("fresh")
        os.mkdir(fresh)
        self.assertEqual(run(["-q", "--split", "-d", fresh, source]).returncode, 0)
        for leaf in ["r-1.mat", "r-2.mat", "r-3.mat", "r-4.mat", "r-index.mat"]:
            self.assertEqual(contents(self.path(leaf)), contents(os.path.join(fresh, leaf)), leaf)

    # ---- standard input ----------------------------------------------------------

    def test_standard_input_from_a_pipe(self):
        source = self.medium_file()
        self.assertEqual(run(["-q", source]).returncode, 0)
        r = run(["-q", "-o", self.path("piped.mat"), "-"], input=contents(source))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(contents(self.path("piped.mat")), contents(self.path("m.mat")))
        self.assertEqual(self.listing(), ["m.mat", "m.qvr", "piped.mat"], "no copy of the stream left")
        # A listing reads the pipe once, forward.
        r = run(["--list", "-"], input=contents(source))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), "Case\tNChan\tLength\tComment \n   1\t    1\t1048576;\tmedium\n")
        # The file standard input comes from is never an output.
        with open(source, "rb") as f:
            r = run(["-q", "-f", "-o", source, "-"], stdin=f)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode(), f"qvr2mat: {source}: is the input file: it is never overwritten\n")
        for stream, reason in ((b"", "it is empty"), (b"QV", "its 2 bytes are too few for a header")):
            r = run(["--list", "-"], input=stream)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr.decode(), f"qvr2mat: standard input: not a QVR file: {reason}\n")

    # ---- memory -------------------------------------------------------------------

    def test_out_of_memory_is_a_failure_like_any_other(self):
        if not PEAK_KIB:
            self.skipTest("the sanitizers reserve more address space than any limit here leaves")
        # Four windows of samples: converted on threads, written by the writer thread.
        source = write_case_file(self.path("m.qvr"), [(native_header(2, 2, 1 << 21, b"windows"), 1 << 23)])
        out = self.path("m.mat")
        # From too little for the threads to too little for the windows; a
        # build that fits in the most converts the file.
        for limit_kib in (30000, 40000, 60000):
            with self.subTest(limit_kib=limit_kib):
                def limit():
                    resource.setrlimit(resource.RLIMIT_AS, (limit_kib << 10, limit_kib << 10))
                r = run(["-q", "-f", source], preexec_fn=limit)
                self.assertIn(r.returncode, (0, 1), r.stderr)
                if r.returncode == 1:
                    self.assertEqual(r.stderr.decode(), f"qvr2mat: {source}: not converted: out of memory\n")
                    self.assertEqual(self.listing(), ["m.qvr"])
                else:
                    self.assertEqual(self.listing(), ["m.mat", "m.qvr"])
                    os.unlink(out)

    # ---- what is lost, and the status that says so ----------------------------

    def test_losses_end_with_status_1(self):
        sound = (native_header(2, 1, 2, b"ok"), struct.pack("<hh", 5, -6))
        rows = [
            # name, cases, options, status, message after "qvr2mat: FILE: ", outputs
            ("not_qvr", [(b"\x89PNG\r\n\x1a\n" + b"p" * 40, b"")], [], 1,
             "not a QVR file: its first header is refused (Warning: Bad QVR version number)", []),
            ("empty", [(b"", b"")], [], 1, "not a QVR file: it is empty", []),
            ("header_cut_in_the_middle", [sound, sound, (native_header(2, 1, 2, b"cut")[:30], b"")], [], 1,
             "case 3: the headers end here (Warning: QVR header cut short): nothing after case 2 is read", ["f.mat"]),
            ("short_case", [sound, (native_header(2, 1, 1200, b"short"), sample_bytes(502))], [], 1,
             "case 2: the data block is cut short: the file holds 251 of its 1200 stored values", ["f.mat"]),
            ("no_samples", [sound, (native_header(2, 1, 0, b"none"), b""), sound], [], 1,
             "case 2: not converted: the case has no samples (ERROR: Reading data.)", ["f.mat"]),
            ("no_samples_strict", [sound, (native_header(2, 1, 0, b"none"), b""), sound], ["--strict"], 1,
             "case 2: not converted: the case has no samples (ERROR: Reading data.)", []),
            ("no_samples_split", [sound, (native_header(2, 1, 0, b"none"), b""), sound], ["--split"], 1,
             "case 2: not converted: the case has no samples (ERROR: Reading data.)",
             ["f-1.mat", "f-3.mat", "f-index.mat"]),
        ]
        for name, cases, options, status, message, outputs in rows:
            with self.subTest(name):
                folder = self.path(name)
                os.mkdir(folder)
                source = write_case_file(os.path.join(folder, "f.qvr"), cases)
                r = run(["-q"] + options + [source])
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stderr.decode().split("\n")[0], f"qvr2mat: {source}: {message}")
                self.assertEqual(sorted(os.listdir(folder)), sorted(outputs + ["f.qvr"]))

    # ---- the faults of an input, in the core's words -------------------------

    def test_faults_of_an_input_in_the_cores_words(self):
        sound = native_header(2, 1, 2, b"ok") + struct.pack("<hh", 5, -6)
        picture = b"\x89PNG\r\n\x1a\n" + b"p" * 40
        # Root reads a file of no permissions: the run drops its privileges.
        as_root = os.geteuid() == 0

        def drop_privileges():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)

        def fifo(path):
            os.mkfifo(path)
            return path

        def locked(path):
            with open(path, "wb") as f:
                f.write(sound)
            os.chmod(path, 0)
            return path

        def holding(data):
            def make(path):
                with open(path, "wb") as f:
                    f.write(data)
                return path
            return make

        not_regular = "not read: it is not a regular file (a FIFO, a device or a socket)"
        rows = [
            # name, makes the input from a path, what a conversion says, what a listing says
            ("missing", lambda path: path, "cannot be opened: No such file or directory", None),
            ("no_permission", locked, "cannot be opened: Permission denied", None),
            ("folder", lambda path: os.mkdir(path) or path, "cannot be opened: Is a directory", None),
            ("fifo", fifo, not_regular, None),
            ("device", lambda path: "/dev/zero", not_regular, None),
            ("empty", holding(b""), "not a QVR file: it is empty", None),
            ("png", holding(picture), "not a QVR file: its first header is refused (Warning: Bad QVR version number)",
             None),
            ("header_cut_in_the_middle", holding(sound + native_header(2, 1, 2, b"cut")[:30]),
             "case 2: the headers end here (Warning: QVR header cut short): nothing after case 1 is read", None),
            ("block_cut_short", holding(native_header(2, 1, 4, b"short") + struct.pack("<hh", 7, 8)),
             "case 1: the data block is cut short: the file holds 2 of its 4 stored values", ""),
            ("block_missing", holding(native_header(4, 2, 8, b"none")),
             "case 1: not converted: the data block is missing: the file holds none of its 16 stored values "
             "(ERROR: Reading data.)", ""),
        ]
        os.chmod(self.dir, 0o755)  # for the process without privileges
        for name, make, converted, listed in rows:
            for mode in ("convert", "list"):
                with self.subTest(name, mode=mode):
                    folder = self.path(f"{name}-{mode}")
                    os.mkdir(folder, 0o755)
                    source = make(os.path.join(folder, "f.qvr"))
                    expected = converted if mode == "convert" or listed is None else listed
                    args = ["-q", "-o", "-"] if mode == "convert" else ["--list"]
                    started = time.monotonic()
                    r = run(args + [source], timeout=30,
                            preexec_fn=drop_privileges if name == "no_permission" and as_root else None)
                    self.assertLess(time.monotonic() - started, 1.0, "refused at once, without waiting for a writer")
                    # What became of the output follows, and is not the input's fault.
                    faults = [line for line in r.stderr.decode().splitlines()
                              if not line.startswith("qvr2mat: standard output: ")]
                    self.assertEqual(faults, [f"qvr2mat: {source}: {expected}"] if expected else [])
                    self.assertEqual(r.returncode, 1 if expected else 0, r.stderr)

    def test_file_of_no_size_that_holds_bytes(self):
        """A file that the system counts as 0 bytes and that holds some, as
        /proc's do, is read for what it holds: here a process's environment,
        whose strings are the bytes of a QVR file."""
        data = native_header(2, 2, 3, b"from /proc") + struct.pack("<6h", 5, -6, 7, 8, -9, 10)
        with environ_holding(data) as environ:
            self.assertEqual(contents(environ), data + b"\0")
            self.assertEqual(os.stat(environ).st_size, 0)
            with open(self.path("same.qvr"), "wb") as f:
                f.write(data + b"\0")
            for args in (["-q", "-o", "-"], ["--list"], ["--list", "-v"], ["-q", "-o", "-", "--type", "stored"]):
                with self.subTest(args=args):
                    r = run(args + [environ])
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(r.stderr, b"")
                    self.assertEqual(r.stdout, run(args + [self.path("same.qvr")]).stdout)
            r = run(["-q", "-o", self.path("p.mat"), environ])
            self.assertEqual(r.returncode, 0, r.stderr)
            # x1 holds the six values as doubles, after its 20-byte header and name.
            x = contents(self.path("p.mat")).split(b"x1\0", 1)[1][:48]
            self.assertEqual(struct.unpack("<6d", x), (5.0, -6.0, 7.0, 8.0, -9.0, 10.0))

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

    def writing(self, p, source):
        """Whether p has a file open in the test's folder beside its input: a
        named temporary, or a file without a name ("/dir/#123 (deleted)")."""
        folder = os.path.realpath(self.dir) + "/"
        fds = f"/proc/{p.pid}/fd"
        try:
            targets = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
        except OSError:  # ended, or a descriptor closed while listed
            return False
        return any(t.startswith(folder) and t != os.path.realpath(source) for t in targets)

    def interrupt(self, signal_number, extra, env=None):
        """Starts a conversion into a file (2 GiB from a 256 MiB hole: some
        seconds of writing), signals it once it writes its output, and gives
        its exit status, standard error and the folder as it was then."""
        source = write_case_file(self.path("long.qvr"), [(native_header(1, 1, 1 << 28, b"long"), 1 << 28)])
        p = subprocess.Popen([QVR2MAT, "-q"] + extra + [source], stderr=subprocess.PIPE, env=env)
        deadline = time.monotonic() + 30
        while not self.writing(p, source) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        self.assertIsNone(p.poll(), "the conversion ended before it could be interrupted")
        time.sleep(0.05)  # well inside the writing of the samples
        seen = self.listing()
        p.send_signal(signal_number)
        _, err = p.communicate(timeout=30)
        return p.returncode, err, seen

    def test_interrupt_leaves_no_output(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            status, err, _ = self.interrupt(signal_number, [])
            self.assertEqual(status, -signal_number, err)
            self.assertEqual(self.listing(), ["long.qvr"], f"after {signal.Signals(signal_number).name}")
            self.assertEqual(err, b"", "the report is for a terminal only")

    def test_interrupt_keeps_an_existing_output(self):
        with open(self.path("long.mat"), "wb") as f:
            f.write(b"old")
        status, _, _ = self.interrupt(signal.SIGINT, ["-f"])
        self.assertEqual(status, -signal.SIGINT)
        self.assertEqual(self.listing(), ["long.mat", "long.qvr"])
        self.assertEqual(contents(self.path("long.mat")), b"old")

    def test_kill_leaves_no_file(self):
        try:
            os.close(os.open(self.dir, os.O_TMPFILE | os.O_WRONLY, 0o600))
        except OSError as e:
            self.skipTest(f"the file system of {self.dir} makes no files without a name (O_TMPFILE: {e.strerror})")
        # extra options, an output there before, what the folder holds after
        rows = (([], None, ["long.qvr"]),
                (["-f"], b"old", ["long.mat", "long.qvr"]),
                (["--split"], None, ["long-index.mat", "long.qvr"]))  # the index is written before the case
        for extra, before, after in rows:
            with self.subTest(extra=extra):
                for leaf in self.listing():
                    os.unlink(self.path(leaf))
                if before is not None:
                    with open(self.path("long.mat"), "wb") as f:
                        f.write(before)
                status, err, seen = self.interrupt(signal.SIGKILL, extra)
                self.assertEqual(status, -signal.SIGKILL, err)
                self.assertEqual(self.listing(), after)
                self.assertEqual(seen, after, "no name while the output is written")
                if before is not None:
                    self.assertEqual(contents(self.path("long.mat")), before)

    def test_named_temporaries_where_unnamed_refused(self):
        library = os.environ.get("QVR2MAT_REFUSE_UNNAMED")
        if not library:
            self.skipTest("QVR2MAT_REFUSE_UNNAMED names no library")
        # Preloaded, the library comes before the sanitizers' runtime.
        asan = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
        for refusal in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL):
            with self.subTest(refusal=errno.errorcode[refusal]):
                env = dict(os.environ, LD_PRELOAD=library, QVR2MAT_UNNAMED_REFUSAL=str(refusal), ASAN_OPTIONS=asan)
                status, err, seen = self.interrupt(signal.SIGINT, [], env)
                self.assertEqual(status, -signal.SIGINT, err)
                self.assertEqual(len(seen), 2, seen)
                self.assertRegex(seen[0], r"^\.long\.mat\.[A-Za-z0-9]{6}$")
                self.assertEqual(self.listing(), ["long.qvr"])
        # A run that ends puts the named temporary in place.
        r = run(["-q", self.medium_file()], env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.listing(), ["long.qvr", "m.mat", "m.qvr"])

    def on_terminal(self, args, ready):
        """Runs qvr2mat with standard error on a pseudo-terminal, sends it
        SIGINT once ready(what the terminal got) holds, and gives the exit
        status and all the terminal got."""
        master, slave = pty.openpty()
        p = subprocess.Popen([QVR2MAT] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        text = b""
        signalled = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not signalled and p.poll() is None and ready(text.decode()):
                p.send_signal(signal.SIGINT)
                signalled = True
            readable, _, _ = select.select([master], [], [], 0.02)
            if not readable:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:  # every writer of the terminal is gone
                break
            if not chunk:
                break
            text += chunk
        if p.poll() is None:
            p.kill()
        p.wait(timeout=30)
        os.close(master)
        self.assertTrue(signalled, "the conversion ended before it could be interrupted")
        return p.returncode, text.decode()

    def test_interrupt_said_on_a_terminal(self):
        # One output: interrupted once the progress line shows (after a second).
        long = write_case_file(self.path("long.qvr"), [(native_header(1, 1, 1 << 29, b"long"), 1 << 29)])
        status, text = self.on_terminal([long], lambda text: " cases, " in text)
        self.assertEqual(status, -signal.SIGINT, text)
        shown = re.findall(r"\r(qvr2mat: [^\r]* cases, [^\r]*)", text)
        self.assertTrue(shown, repr(text))
        cleared = re.fullmatch(r"(?s).*\r( +)\rqvr2mat: interrupted: (.*) not written\r\n", text)
        self.assertTrue(cleared, repr(text))
        self.assertGreaterEqual(len(cleared.group(1)), len(shown[-1].rstrip()))
        self.assertEqual(cleared.group(2), self.path("long.mat"))
        self.assertEqual(self.listing(), ["long.qvr"])
        os.unlink(long)

        # One file per case: interrupted after some are written; the report
        # says which, as the folder does.
        many = write_case_file(self.path("s.qvr"),
                               [(native_header(1, 1, 1 << 23, b"c%d" % k), 1 << 23) for k in range(64)])
        status, text = self.on_terminal(["--split", many],
                                        lambda text: " cases, " in text and len(self.listing()) >= 4)
        self.assertEqual(status, -signal.SIGINT, text)
        said = re.fullmatch(r"(?s).*\r +\rqvr2mat: interrupted: (\d+) outputs written, the last (\S+); "
                            r"(\S+) and any after it not written\r\n", text)
        self.assertTrue(said, repr(text))
        written = int(said.group(1))
        cases = [f"s-{k:02d}.mat" for k in range(1, written)]
        self.assertEqual(self.listing(), sorted(["s.qvr", "s-index.mat"] + cases))
        self.assertEqual(said.group(2), self.path(cases[-1]))
        self.assertEqual(said.group(3), self.path(f"s-{written:02d}.mat"))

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
        self.assertEqual(r.stdout.decode(),
                         "Case\tNChan\tLength\tComment \n"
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
