#!/usr/bin/env bash
# The model editor prints an ESTIMATE in table 5 with its delta-method standard error and a TEST in
# table 4 with its Wald statistic and degrees of freedom, each in its own table only, checked against
# numpy's least squares: r = a + b*x on 40 rows, ESTIMATE a/(1-b) (the long-run level), TEST b = 0.5.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
# A python3 with numpy: the one on the path, or the system's.
py=
for candidate in python3 /usr/bin/python3; do
  "$candidate" -c 'import numpy' 2> /dev/null && { py=$candidate; break; }
done
[ -n "$py" ] || { echo "SKIP: no python3 with numpy"; exit 77; }

cat > estimate.qor <<'QOR'
libname mlib 'lib';
data work.hist;
   do t = 1 to 40; x = t / 10; r = 1 + 0.5 * x + (mod(7 * t, 5) - 2) / 100; output; end;
   keep x r;
run;
proc mdle lib=mlib cat=models model=rates;
   text;
      r = a + b*x;
      estimate 'longrun' a/(1-b);
      test 'half' b = 0.5;
   endtext;
   vardef endo=(r) exog=(x) parm=(a 0 b 0);
   moddata data=work.hist;
   fit;
   tests;
   estimate;
   cancel;
run;
QOR
"$qor" --log estimate.log --print estimate.lst estimate.qor > /dev/null 2>&1 ||
  { echo "FAIL: the fit ended with status $?"; cat estimate.log; exit 1; }

"$py" - estimate.lst <<'PY'
import re, sys
import numpy as np

t = np.arange(1, 41)
x = t / 10
r = 1 + 0.5 * x + ((7 * t) % 5 - 2) / 100
X = np.column_stack([np.ones_like(x), x])
beta, *_ = np.linalg.lstsq(X, r, rcond=None)
resid = r - X @ beta
covb = resid @ resid / (len(r) - 2) * np.linalg.inv(X.T @ X)
a, b = beta
g = np.array([1 / (1 - b), a / (1 - b) ** 2])
want_estimate, want_error = a / (1 - b), np.sqrt(g @ covb @ g)
want_wald = (b - 0.5) ** 2 / covb[1, 1]

lines = open(sys.argv[1]).read().splitlines()
def table(n):
    start = next(i for i, l in enumerate(lines) if l.startswith("Table %d" % n))
    rows = []
    for l in lines[start + 1:]:
        if l.startswith("Table "):
            break
        rows.append(l)
    return rows
def row(rows, label):
    found = [l for l in rows if l.split() and l.split()[0] == label]
    return [float(v) for v in found[0].split()[1:]] if found else None

failures = []
tests, estimates = table(4), table(5)
if row(tests, "longrun") is not None:
    failures.append("the ESTIMATE is in the tests table")
if row(estimates, "half") is not None:
    failures.append("the TEST is in the estimates table")
longrun, half = row(estimates, "longrun"), row(tests, "half")
if longrun is None:
    failures.append("table 5 has no row longrun:\n" + "\n".join(estimates))
else:
    if not np.isclose(longrun[0], want_estimate, rtol=1e-10):
        failures.append("estimate %r, not %r" % (longrun[0], want_estimate))
    if not np.isclose(longrun[1], want_error, rtol=1e-8):
        failures.append("standard error %r, not the delta method's %r" % (longrun[1], want_error))
if half is None:
    failures.append("table 4 has no row half:\n" + "\n".join(tests))
else:
    if not np.isclose(half[0], want_wald, rtol=1e-8):
        failures.append("Wald %r, not %r" % (half[0], want_wald))
    if half[1] != 1:
        failures.append("degrees of freedom %r, not 1" % half[1])
for f in failures:
    print("FAIL", f)
if not failures:
    print("estimate table: all checks passed")
sys.exit(1 if failures else 0)
PY
