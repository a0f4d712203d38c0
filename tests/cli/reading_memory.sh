#!/usr/bin/env bash
# What reading a large data set costs in memory, as the peak resident size of a qor process
# against the same process running a program that reads nothing: a DATA step passing over
# 64 MB of observations, and a PROC SQL join of a ten-row data set with those observations by
# value, each hold a few MiB, not the data set. The DATA step runs on the methods interpreter, so that the
# native tier's compile, the same for any size, is not counted.
set -u
qor=$1
command -v python3 > /dev/null || { echo "no python3"; exit 77; }
. "$(dirname "$0")/isolated_work.sh"
export QOR_METHODS_TIER=vm
cat > make.qor <<'QOR'
libname lib 'lib';
data lib.big; do i = 1 to 800000; x1 = i; x2 = mod(i, 1000); x3 = i; x4 = i; x5 = i; x6 = i; x7 = i; x8 = i;
  x9 = i; output; end; run;
data lib.small; do k = 0 to 9; v = k; output; end; run;
QOR
"$qor" make.qor > make.log 2>&1 || { echo "FAIL: the data sets were not made"; cat make.log; exit 1; }
printf "libname lib 'lib';\ndata _null_; x = 1; run;\n" > idle.qor
printf "libname lib 'lib';\ndata lib.total; set lib.big end=last; s + x1; if last then output; keep s; run;\n" > read.qor
printf "libname lib 'lib';\nproc sql;\n  create table lib.joined as select b.x1, s.v from lib.small s, lib.big b where b.x2 = s.v;\nquit;\n" > join.qor
python3 - "$qor" <<'PY'
import os, subprocess, sys
qor = sys.argv[1]
def peak(program, env=None):
    with open(program + ".log", "w") as log:
        child = subprocess.Popen([qor, program], stdout=log, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        print("FAIL %s ended with status %d:" % (program, status))
        print(open(program + ".log").read())
        sys.exit(1)
    return usage.ru_maxrss / 1024.0
idle = min(peak("idle.qor") for _ in range(2))
failures = 0
# The data set is 72 MB. The join looks up the ten rows and reads the large data set once: a
# lookup of the large one would keep eight bytes an observation (6 MB).
for program, limit in (("read.qor", 8), ("join.qor", 5)):
    grown = min(peak(program) for _ in range(2)) - idle
    if grown > limit:
        print("FAIL %s: %.1f MiB over a process that reads nothing (at most %d)" % (program, grown, limit))
        failures += 1
# Under the default tier the DATA step's few steps a row stay on the interpreter (machine code
# would not pay for its compile within these rows), so it costs what it costs there. No cache of
# machine code: a process's first run.
default_tier = {k: v for k, v in os.environ.items() if k != "QOR_METHODS_TIER"}
default_tier["QOR_METHODS_CACHE"] = "off"
grown = min(peak("read.qor", default_tier) for _ in range(2)) - idle
if grown > 8:
    print("FAIL read.qor under the default tier: %.1f MiB over a process that reads nothing (at most 8)" % grown)
    failures += 1
log = open("join.qor.log").read()
if "8000 observations" not in log:
    print("FAIL join.qor: not the 8,000 rows expected:\n" + log)
    failures += 1
sys.exit(1 if failures else 0)
PY
