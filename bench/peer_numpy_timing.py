"""What the numpy peers of the benchmarks share: numpy kept to one thread, the timed runs of a
whole book, the timed share of one of several processes, and the start signal those processes
wait for, printed as "key value" lines. Imported before numpy, so that its thread settings hold."""
import os
import time

# One thread: numpy's element-wise operations run on one anyway; this keeps any BLAS pool out.
for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
    os.environ[variable] = "1"


def now():
    """The system's monotonic clock, the one the benchmarks read on their side."""
    return time.clock_gettime(time.CLOCK_MONOTONIC)


def time_book(book, repeats, count, samples, version):
    """book() after a warm-up, `repeats` times: prints the best wall and processor seconds, the
    valuations (`count`), their sum and the values at `samples` ((i, j) pairs); the last values."""
    values = book()
    best = best_cpu = float("inf")
    for _ in range(repeats):
        t0, c0 = time.perf_counter(), time.thread_time()
        values = book()
        best = min(best, time.perf_counter() - t0)
        best_cpu = min(best_cpu, time.thread_time() - c0)
    print("seconds", repr(best))
    print("cpu_seconds", repr(best_cpu))
    print("valuations", count)
    print("per_second", repr(count / best))
    print("sum", repr(float(values.sum())))
    for i, j in samples:
        print("sample", i, j, repr(float(values[i, j])))
    print("numpy", version)
    return values


def wait_for_start(go):
    """One of several processes, set up: "ready", then back once the file `go` exists (the
    benchmark makes it once every process is ready)."""
    print("ready", flush=True)
    while not os.path.exists(go):
        time.sleep(0.0002)


def share_of_file(path, k, n):
    """(first, count): the data rows of the CSV file `path` (a header line first) that share k
    of n takes."""
    with open(path) as f:
        rows = sum(1 for _ in f) - 1
    return k * rows // n, (k + 1) * rows // n - k * rows // n


def time_run(run, go=None):
    """A whole run of a peer, from after the imports to its written result: run() between
    "began" and "ended" (the system's monotonic clock), with "seconds" and the process's
    "cpu_seconds" over the same span. One of several processes (`go` given) waits for the file
    `go` first."""
    if go is not None:
        wait_for_start(go)
    began, cpu = now(), time.process_time()
    run()
    ended = now()
    print("seconds", repr(ended - began))
    print("began", repr(began))
    print("ended", repr(ended))
    print("cpu_seconds", repr(time.process_time() - cpu))


def time_share(price, go, repeats):
    """One of several processes: price() once, "ready", and once the file `go` exists price()
    `repeats` times between "began" and "ended" (the system's monotonic clock); the last sum."""
    values = price()
    wait_for_start(go)
    began = now()
    for _ in range(repeats):
        values = price()
    ended = now()
    print("began", repr(began))
    print("ended", repr(ended))
    print("repeats", repeats)
    print("sum", repr(float(values.sum())))
