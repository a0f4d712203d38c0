"""What the numpy peers of bench_peer_numpy share: numpy kept to one thread, the timed runs of a
whole book, and the timed share of one of several processes, printed as "key value" lines.
Imported before numpy, so that its thread settings hold."""
import os
import time

# One thread: numpy's element-wise operations run on one anyway; this keeps any BLAS pool out.
for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
    os.environ[variable] = "1"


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


def time_share(price, go, repeats):
    """One of several processes: price() once, "ready", and once the file `go` exists price()
    `repeats` times between "began" and "ended" (the system's monotonic clock); the last sum."""
    values = price()
    print("ready", flush=True)
    while not os.path.exists(go):
        time.sleep(0.0002)
    began = time.clock_gettime(time.CLOCK_MONOTONIC)
    for _ in range(repeats):
        values = price()
    ended = time.clock_gettime(time.CLOCK_MONOTONIC)
    print("began", repr(began))
    print("ended", repr(ended))
    print("repeats", repeats)
    print("sum", repr(float(values.sum())))
