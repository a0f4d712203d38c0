#!/usr/bin/env bash
# A reader never takes two runs' members as one result set. Run A (x = 1) leaves its set in out/res;
# run B (x = 2) into the same output is killed after its k-th rename of the switch that puts its
# set into place (the crash point results-switch:k), for every k its switch has. A reader through
# LIBNAME then reads SCEN and INSTVALS: both are B's (the reader finished B's switch first and says
# so), never A's SCEN beside B's INSTVALS. Each of the 40 positions is worth qty * x + 1 (qty 1 to
# 40), so the two runs' values tell the sets apart: INSTVALS sums to 820 x + 40, and so does SCEN's
# base case over all desks. An IMPORT of the output into another environment copies its set as
# a reader reads it: after each kill point, the copy holds B's set whole.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
command -v python3 > /dev/null || { echo "SKIP: python3 is needed to read the results"; exit 77; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
mkdir out

. "$(dirname "$0")/desk_book.sh"
desk_environment sw

run_with() {   # x
  cat > "run$1.qor" <<QOR
libname keep 'lib';
data work.lins; length InstID \$8 desk \$8; do i = 1 to 40; InstID = cats('L', i); desk = cats('D', mod(i, 3)); qty = i; output; end; drop i; run;
data keep.mkt; x = $1; y = 1; run;
proc zozu;
  environment open=sw 'lib';
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  project p1 portfolio=bookfile analysis=(up) crossclass=byDesk marketdata=(cur) rundate='15MAR2021'd
          out=res outpath='out' instvals allprice;
  runproject p1;
  environment save;
run;
QOR
}
run_with 1
run_with 2
read_program() {   # DIRECTORY
  printf '%s\n' "libname res '$1';" 'proc export data=res.scen outfile="scen.csv" dbms=csv replace; run;' \
    'proc export data=res.instvals outfile="instvals.csv" dbms=csv replace; run;'
}
read_program out/res > read.qor

# Which run's values a reader's files hold: "x=1", "x=2", or what they mix.
cat > which.py <<'PY'
import csv
qty = range(1, 41)
def run_of(total):
    for x in (1, 2):
        if abs(total - (sum(qty) * x + len(qty))) < 1e-6:
            return f"x={x}"
    return f"none ({total})"
instvals = list(csv.DictReader(open("instvals.csv")))
scen = [r for r in csv.DictReader(open("scen.csv")) if r["OutputVariable"].strip() == "P/L" and r["desk"].strip() == "+"]
print("instvals", run_of(sum(float(r["Value"]) for r in instvals)), "scen", run_of(float(scen[0]["BaseCaseValue"])))
PY

switched=0
for k in $(seq 1 12); do
  "$qor" --log a.log run1.qor > /dev/null 2>&1 || { fail "run A failed"; cat a.log; break; }
  QOR_CRASH_POINT="results-switch:$k" "$qor" --msgids --log "b$k.log" run2.qor > /dev/null 2>&1
  status=$?
  [ "$status" = 0 ] && break   # the switch has fewer renames than k
  [ "$status" = 137 ] || { fail "k=$k: run B ended with status $status, not by the crash point"; continue; }
  switched=$k
  "$qor" --msgids --log "r$k.log" read.qor > /dev/null 2>&1 || { fail "k=$k: the reader failed"; grep ERROR "r$k.log"; continue; }
  seen=$(python3 which.py)
  [ "$seen" = "instvals x=2 scen x=2" ] || fail "k=$k: the reader read $seen"
  grep -q "had begun to put into place when it was interrupted" "r$k.log" || fail "k=$k: the reader did not say it finished B's switch"
  [ -e out/res/.qor7ostage ] && fail "k=$k: the reader left the staging directory"
done
[ "$switched" -ge 2 ] || fail "run B's switch was killed at $switched renames only"

# The import of the output after each kill point: a copy of B's set, said as the reader says it.
for k in $(seq 1 "$switched"); do
  "$qor" --log a.log run1.qor > /dev/null 2>&1 || { fail "run A failed"; cat a.log; break; }
  QOR_CRASH_POINT="results-switch:$k" "$qor" --log "ib$k.log" run2.qor > /dev/null 2>&1
  [ "$?" = 137 ] || { fail "import k=$k: run B was not killed by the crash point"; continue; }
  mkdir "copy$k"
  printf '%s\n' "proc zozu;" "  environment new=t$k 'lib' outpath='copy$k';" "  path 'lib';" \
    "  import fromenv=sw outputs=(res);" "  environment save;" "run;" > import.qor
  "$qor" --log "i$k.log" import.qor > /dev/null 2>&1 || { fail "import k=$k failed"; grep ERROR "i$k.log"; continue; }
  tr '\n' ' ' < "i$k.log" | grep -q "had begun to put into place when it was interrupted, are *now all in place; the output res is" ||
    fail "import k=$k: the import did not say it finished B's switch"
  read_program "copy$k/res" > read_copy.qor
  "$qor" --log "rc$k.log" read_copy.qor > /dev/null 2>&1 || { fail "k=$k: the copy cannot be read"; grep ERROR "rc$k.log"; continue; }
  seen=$(python3 which.py)
  [ "$seen" = "instvals x=2 scen x=2" ] || fail "import k=$k: the copy holds $seen"
done

[ "$failures" = 0 ] && echo "switch readers: all cases passed ($switched kill points)"
exit $((failures > 0))
