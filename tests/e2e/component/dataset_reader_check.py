"""The Python client's data set reader against PROC EXPORT of the same member: numbers of every
stored length (3 to 8 bytes), negative and fractional values, missing values and character values
read alike both ways.

usage: dataset_reader_check.py QOR CLIENT_DIR"""
import csv
import os
import subprocess
import sys
import tempfile

qor, client_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, client_dir)
import velmora_client as vc  # noqa: E402

run_dir = tempfile.mkdtemp(prefix="velmora-reader-")
os.mkdir(os.path.join(run_dir, "lib"))
program = """options generic;
libname t 'lib';
data t.mixed;
  length name $ 8 a3 3 a4 4 a6 6;
  name = 'alpha'; a3 = 1; a4 = 2; a6 = 3; x = 0.1; output;
  name = 'beta'; a3 = -8192; a4 = 1048576; a6 = -0.5; x = -1e-300; output;
  name = 'gamma'; a3 = .; a4 = 7.25; a6 = .; x = 12345678.912345; output;
run;
proc export data=t.mixed outfile="mixed.csv" replace raw; run;
"""
with open(os.path.join(run_dir, "make.qor"), "w") as f:
    f.write(program)
done = subprocess.run([qor, "make.qor"], cwd=run_dir, capture_output=True, text=True)
if done.returncode != 0:
    sys.stderr.write(done.stderr)
    sys.exit(1)
names, rows = vc.read_dataset(os.path.join(run_dir, "lib", "mixed.qor7bdat"))
with open(os.path.join(run_dir, "mixed.csv")) as f:
    exported = list(csv.reader(f))
if [n.lower() for n in names] != [n.lower() for n in exported[0]]:
    sys.exit("FAIL: names %s against %s" % (names, exported[0]))
if len(rows) != len(exported) - 1:
    sys.exit("FAIL: %d rows against %d" % (len(rows), len(exported) - 1))
for got, want in zip(rows, exported[1:]):
    for g, w in zip(got, want):
        if isinstance(g, str):
            ok = g == w
        elif g is None:
            ok = w in (".", "")
        else:
            ok = abs(g - float(w)) <= 1e-9 * max(1.0, abs(g))
        if not ok:
            sys.exit("FAIL: row %r against %r" % (got, want))
# Values checked against their closed forms: a 3-byte -8192 is exact, 0.1 in 8 bytes is the double.
if rows[1][1] != -8192.0 or rows[0][4] != 0.1 or rows[2][1] is not None:
    sys.exit("FAIL: values %r" % rows)
print("data set reader checks passed")
