"""The Python package against the reader a Python user writes (header
fields with struct, numpy.fromfile at the block's offset, astype(float64),
the scaling for scaled codes). Prints each figure's ratio in one run, with
the core count: the machine may be shared and noisy, so ratios taken side
by side say more than times.

Usage: /tmp/venv/bin/python bench/python/bench_python.py [--samples N] [--work DIR]
(peak memory: the process's peak resident size, reset before each read).
"""

import argparse
import os
import struct
import sys
import tempfile
import threading
import time

import numpy

import quivload

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))
from qvr_bytes import native_case  # noqa: E402

TYPES = {1: "<i1", 2: "<i2", 4: "<f4", -2: "<u2"}


def naive_header(f):
    """A native version-2 header as a user parses it."""
    def counted():
        (n,) = struct.unpack("<i", f.read(4))
        return f.read(n)
    version, nchan, length, fmt = struct.unpack("<4i", f.read(16))
    domain = counted()
    incr, start = struct.unpack("<2f", f.read(8))
    comment = counted()
    stored = 1 if nchan > 64 else nchan
    names = [counted() for _ in range(stored)]
    mins = struct.unpack(f"<{stored}d", f.read(8 * stored))
    maxs = struct.unpack(f"<{stored}d", f.read(8 * stored))
    return dict(nchan=nchan, length=length, format=fmt, comment=comment, names=names, mins=mins, maxs=maxs,
                domain=domain, incr=incr, start=start, offset=f.tell())


def naive_read(path):
    with open(path, "rb") as f:
        h = naive_header(f)
    n = h["nchan"] * h["length"]
    x = numpy.fromfile(path, dtype=TYPES[h["format"]], count=n, offset=h["offset"]).astype(numpy.float64)
    x = x.reshape((h["length"], h["nchan"]), order="F")
    if h["format"] == -2:
        mins, maxs = numpy.array(h["mins"]), numpy.array(h["maxs"])
        x = x * ((maxs - mins) / 65535.0) + mins
    return x


def naive_raw(path):
    with open(path, "rb") as f:
        h = naive_header(f)
    return numpy.fromfile(path, dtype=TYPES[h["format"]], count=h["nchan"] * h["length"], offset=h["offset"])


def naive_index(path):
    count = 0
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        while f.tell() < size:
            h = naive_header(f)
            f.seek(h["length"] * h["nchan"] * abs(h["format"]), 1)
            count += 1
    return count


def naive_read_at(path, case):
    """One case of several, at the offset a struct walk finds it."""
    with open(path, "rb") as f:
        for _ in range(case.number):
            h = naive_header(f)
            f.seek(h["length"] * h["nchan"] * abs(h["format"]), 1)
    x = numpy.fromfile(path, dtype=TYPES[h["format"]], count=h["nchan"] * h["length"], offset=h["offset"])
    return x.astype(numpy.float64).reshape((h["length"], h["nchan"]), order="F")


REPEAT_LIMIT = 1_000

READERS = {
    "naive": naive_read,
    "naive_raw": naive_raw,
    "quivload": lambda p: quivload.open(p).case(1).read(),
    "quivload_raw": lambda p: quivload.open(p).case(1).read(dtype="raw"),
}


def same(a, b, what):
    """Both readers' values, equal to the bit: a bench of different values
    would measure nothing."""
    if a.shape != b.shape or not numpy.array_equal(a, b):
        raise SystemExit(f"{what}: the two readers differ")


def best_time(fn, repeat=3):
    repeat = min(repeat, REPEAT_LIMIT)
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def status_kib(field):
    with open("/proc/self/status") as f:
        return int(next(line for line in f if line.startswith(field + ":")).split()[1])


def peak_kib(reader, path):
    """What one read adds to this process's peak resident memory: the peak
    is reset first (clear_refs 5), and what is resident then subtracted."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = status_kib("VmRSS")
    x = READERS[reader](path)
    del x
    return status_kib("VmHWM") - before


def write(path, cases):
    with open(path, "wb") as f:
        for c in cases:
            f.write(c)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--samples", type=int, default=100_000_000)
    ap.add_argument("--work", default=tempfile.gettempdir())
    ap.add_argument("--index-only", action="store_true", help="the index figure alone")
    ap.add_argument("--smoke", action="store_true",
                    help="tiny sizes, one timing each: checks that the readers agree, judges no time")
    args = ap.parse_args()
    global REPEAT_LIMIT
    if args.smoke:
        REPEAT_LIMIT = 1
    n = args.samples
    index_cases = 500 if args.smoke else 100_000
    small_reads = 2 if args.smoke else 200
    thread_samples = 4_000 if args.smoke else 1_000_000
    rows = []
    print(f"cores: {os.cpu_count()} (usable {len(os.sched_getaffinity(0))}); load average "
          f"{os.getloadavg()[0]:.1f}; case of {n} samples")

    rng = numpy.random.default_rng(1)
    written = []
    if not args.index_only:
        for fmt, name in ((2, "int16"), (4, "float32"), (-2, "scaled")):
            path = os.path.join(args.work, f"bench_{name}.qvr")
            data = (rng.integers(-30000, 30000, n).astype(TYPES[fmt]) if fmt != 4
                    else rng.normal(size=n).astype("<f4"))
            write(path, [native_case(data.tobytes(), nchan=4, length=n // 4, fmt=fmt, mins=[0, 1, 2, 3],
                                     maxs=[1, 2, 3, 4])])
            del data
            same(READERS["naive"](path), READERS["quivload"](path), name)
            if fmt == 2:
                same(READERS["naive_raw"](path), READERS["quivload_raw"](path).ravel(order="F"), "int16 raw")
            t_naive = best_time(lambda: READERS["naive"](path))
            t_ours = best_time(lambda: READERS["quivload"](path))
            m_naive, m_ours = peak_kib("naive", path), peak_kib("quivload", path)
            rows.append((f"{name}: time, quivload / naive (at most 0.2)", t_ours / t_naive))
            rows.append((f"{name}: peak memory, quivload / naive (at most 0.85)", m_ours / max(m_naive, 1)))
            if fmt == 2:
                t_raw = best_time(lambda: READERS["quivload_raw"](path))
                t_fromfile = best_time(lambda: READERS["naive_raw"](path))
                rows.append(("int16 raw: time, quivload / numpy.fromfile (at most 1)", t_raw / t_fromfile))
            os.remove(path)

        small = write(os.path.join(args.work, "bench_small.qvr"),
                      [native_case(rng.integers(-3, 3, 10_000), nchan=1, length=10_000, fmt=2)])
        t_naive = best_time(lambda: [READERS["naive"](small) for _ in range(small_reads)])
        t_ours = best_time(lambda: [READERS["quivload"](small) for _ in range(small_reads)])
        rows.append(("10,000 samples: time, quivload / naive (at most 1)", t_ours / t_naive))
        written.append(small)

    many = write(os.path.join(args.work, "bench_index.qvr"),
                 [native_case(numpy.arange(4), nchan=1, length=4, fmt=2, comment=f"case {k}", names=["a"])
                  for k in range(index_cases)])
    if not naive_index(many) == len(quivload.open(many)) == index_cases:
        raise SystemExit("the index: the two readers count different cases")
    t_naive = best_time(lambda: naive_index(many), 3)
    t_ours = best_time(lambda: quivload.open(many).comments, 10)
    rows.append(("index of 100,000 cases: naive / quivload (at least 30)", t_naive / t_ours))
    print(f"index of {index_cases} cases: naive {t_naive * 1e3:.1f} ms, quivload {t_ours * 1e3:.2f} ms")
    written.append(many)

    if not args.index_only:
        # Cases below the core's threading threshold, each read whole: one read
        # then runs on its caller's thread alone, so that what is measured is
        # how Python threads share one File (a larger read is spread over the
        # core's workers already, and eight of them at once share those).
        per_case = thread_samples
        threaded = write(os.path.join(args.work, "bench_threads.qvr"),
                         [native_case(rng.integers(-3000, 3000, per_case).astype("<i2").tobytes(), nchan=1,
                                      length=per_case, fmt=2) for _ in range(8)])
        f = quivload.open(threaded)
        cases = list(f)
        same(numpy.concatenate([c.read() for c in cases]),
             numpy.concatenate([naive_read_at(threaded, c) for c in cases]), "the threads' cases")
        # Throughput: the threads are started first and wait at a barrier, so
        # that what is timed is their reading, not the starting of eight
        # Python threads (about 0.4 ms each here, one after the other, which
        # was half of what four rounds took).
        rounds = 16

        def read_rounds(c):
            for _ in range(rounds):
                c.read()

        def one_thread():
            for c in cases:
                read_rounds(c)

        def eight_threads():
            starts, ends = [], []
            # The clock starts as the barrier opens, before any reader runs.
            go = threading.Barrier(len(cases) + 1, action=lambda: starts.append(time.perf_counter()))

            def reader(c):
                go.wait()
                read_rounds(c)
                ends.append(time.perf_counter())
            threads = [threading.Thread(target=reader, args=(c,)) for c in cases]
            for t in threads:
                t.start()
            go.wait()
            for t in threads:
                t.join()
            return max(ends) - starts[0]
        t_one = best_time(one_thread, 5)
        t_eight = min(eight_threads() for _ in range(min(5, REPEAT_LIMIT)))
        rows.append(("8 threads, 8 cases of one File: throughput / one thread's (at least 4)", t_one / t_eight))
        written.append(threaded)
    for p in written:
        os.remove(p)

    width = max(len(r[0]) for r in rows)
    if args.smoke:
        print("the readers agree (smoke run: no figure judged)")
        return
    for label, ratio in rows:
        print(f"{label:<{width}}  {ratio:7.3f}")


if __name__ == "__main__":
    main()
