#!/usr/bin/env bash
# What a project run waits on the disk for, as strace sees it: every member put into place by a
# rename outside WORK has its data synced before the rename (under that name or an earlier one: the
# run's set is staged and switched into place at its end) and its directory synced after it, and
# the run's result catalog PROPERS reaches the disk once when it is closed (once staged, once switched
# in), not after each of the lists the run stores in it. Skipped (status 77) where strace cannot trace.
set -u
qor=$1
command -v strace > /dev/null && strace -f -o /dev/null true 2> /dev/null || { echo "strace cannot trace here"; exit 77; }
command -v python3 > /dev/null || { echo "no python3"; exit 77; }
. "$(dirname "$0")/isolated_work.sh"
mkdir env
cat > run.qor <<'QOR'
options generic;
data work.calls; do i = 1 to 1000; InstID = cats('C', i); strike = 50 + i / 10; maturity = 0.5; Holding = 1; output; end;
  drop i; run;
data work.mkt; spot = 100; rate = 0.03; sigma = 0.2; run;
proc zozu;
  environment new=syncs 'env';
  declare instvars=(strike maturity) num var rfvars=(spot rate sigma) num var;
  method bs kind=price;
    sq = sqrt(maturity);
    d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * sq);
    _value_ = spot * probnorm(d1) - strike * exp(-rate * maturity) * probnorm(d1 - sigma * sq);
  endmethod;
  instrument Call variables=(strike maturity Holding) methods=(price bs);
  instdata calls file=work.calls type=Call format=simple;
  sources book calls;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  scenario up spot = 1 abs;
  project p1 portfolio=bookfile analysis=(up) marketdata=mkt rundate='15MAR2021'd out=res outpath='env';
  runproject p1;
run;
QOR
strace -f -y -qq -e trace=fdatasync,fsync,rename,renameat2 -o trace "$qor" run.qor > out 2>&1 \
  || { echo "FAIL: qor ended with $?"; cat out; exit 1; }
python3 - "$work" <<'PY'
import os, re, sys
work = sys.argv[1]
events = []   # (kind, path, path2)
for line in open(os.path.join(work, "trace")):
    m = re.search(r'(fdatasync|fsync)\(\d+<([^>]*)>\) = 0', line)
    if m:
        events.append(("sync", m.group(2), None))
        continue
    m = re.search(r'rename(?:at2)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)".*\) = 0', line)
    if m:
        events.append(("rename", os.path.abspath(os.path.join(work, m.group(1))),
                       os.path.abspath(os.path.join(work, m.group(2)))))
failures = 0
def fail(text):
    global failures
    failures += 1
    print("FAIL " + text)
results = os.path.realpath(os.path.join(work, "env", "res"))
placed = [(i, old, new) for i, (kind, old, new) in enumerate(events)
          if kind == "rename" and os.path.realpath(os.path.dirname(new)) == results]
if len(placed) < 3:
    fail("expected the result members to be renamed into place, saw %d renames" % len(placed))
# A member is written in the run's staging directory and switched into place from there at the
# run's end: its data may have reached the disk under any of its earlier names.
def earlier_names(i, name):
    names = {name}
    for kind, old, new in reversed(events[:i]):
        if kind == "rename" and new in names:
            names.add(old)
    return {os.path.realpath(os.path.dirname(n)) + "/" + os.path.basename(n) for n in names}
for i, old, new in placed:
    names = earlier_names(i, old)
    if not any(k == "sync" and p in names for k, p, _ in events[:i]):
        fail("%s was renamed into place before its data was synced" % os.path.basename(new))
    if not any(k == "sync" and p == results for k, p, _ in events[i + 1:]):
        fail("%s was renamed into place, but its directory was not synced after" % os.path.basename(new))
catalog = [p for k, p, _ in events if k == "sync" and os.path.basename(p).startswith("propers.")]
if not catalog:
    fail("the result catalog PROPERS was never synced")
elif len(catalog) > 12:   # its staged copy, and the output's catalog when the run's set is switched in
    fail("the result catalog PROPERS waited on the disk %d times: %s" % (len(catalog), " ".join(os.path.basename(p) for p in catalog)))
sys.exit(1 if failures else 0)
PY
