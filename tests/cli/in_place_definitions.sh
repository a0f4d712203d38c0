#!/usr/bin/env bash
# An environment changed in place (ENVCOPY off) stores each definition with the variables it names,
# whatever ends the step:
# - a step that declares v1 and defines the scenario s1 on it, and ends without a save: a fresh
#   process runs s1 over one position worth notional * (base + v1) = 100 * (2 + 0.05) = 205, whose
#   value at v1 + 0.1 is 215: P/L 10;
# - a step defining 150 variables with one scenario each, killed at random instants, and run
#   under a file-size limit that it reaches: what a new process finds is whole (each stored
#   scenario with its variable; read from the catalog file itself) and the environment opens;
# - two writers: A opens the environment in place and, while it reads a large book, B defines
#   zb and sb on it; A's next write is refused (598/3087) and A ends with a non-zero status; the
#   environment keeps B's zb and sb, and nothing A defined after B's write.
set -u
qor=$1
. "$(dirname "$0")/stopped_runs.sh"
. "$(dirname "$0")/isolated_work.sh"
command -v python3 >/dev/null || { echo "SKIP: python3 is needed to read the catalog"; exit 77; }

# Each stored scenario SCNAnnn with its variable VARAnnn, read from the catalog's entries: the
# analyses (RISK4) and the packed variable entries (RISK13). Prints the stored counts.
cat > whole.py <<'PY'
import re, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT name, type, data FROM entries").fetchall()
scenarios = {n.upper() for n, t, _ in rows if t.upper() == "RISK4" and n.upper().startswith("SCNA")}
blob = b"".join(bytes(d) for _, t, d in rows if t.upper() == "RISK13").upper()
variables = {m.decode() for m in re.findall(rb"VARA\d{3}", blob)}
missing = sorted(s for s in scenarios if "VARA" + s[4:] not in variables)
print(len(scenarios), len(variables))
if missing:
    print("scenarios stored without their variables:", " ".join(missing))
    sys.exit(1)
PY

cat > create.qor <<'QOR'
proc zozu;
  environment new=desk 'lib';
  declare instvars=(notional) num var rfvars=(base) num var;
  environment save;
run;
QOR
"$qor" --log create.log create.qor >/dev/null 2>&1 || { echo "FAIL: the environment was not made"; cat create.log; exit 1; }
cp lib/desk.qor7bcat first.qor7bcat

# 1. No save: the next process finds v1 with s1 and runs it.
cat > nosave.qor <<'QOR'
proc zozu;
  setoptions noenvcopy;
  environment open=desk 'lib';
  declare rfvars=(v1) num var;
  scenario s1 v1 = 0.1 abs;
run;
QOR
cat > run.qor <<'QOR'
options generic nodate;
data work.pos; length InstID $8; InstID = 'P1'; notional = 100; run;
data work.mkt; base = 2; v1 = 0.05; run;
proc zozu;
  environment open=desk 'lib';
  method lin kind=price; _value_ = notional * (base + v1); endmethod;
  instrument Lin variables=(notional) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  project p portfolio=bookfile analysis=(s1) marketdata=mkt rundate='15MAR2021'd out=res outpath='lib';
  runproject p;
run;
libname res 'lib/res';
proc export data=res.scen outfile="scen.csv" dbms=csv replace; run;
QOR
"$qor" --msgids --log nosave.log nosave.qor >/dev/null 2>&1 || { echo "FAIL: the step without a save failed"; cat nosave.log; failures=$((failures + 1)); }
"$qor" --msgids --log run.log run.qor >/dev/null 2>&1 || { echo "FAIL: the fresh run of s1 failed"; cat run.log; failures=$((failures + 1)); }
grep -q "598/3002" run.log && { echo "FAIL: s1 was stored without v1"; failures=$((failures + 1)); }
python3 - <<'PY' || failures=$((failures + 1))
import csv, sys
rows = list(csv.DictReader(open("scen.csv")))
pl = [r for r in rows if r.get("OutputVariable", "").strip() == "P/L"]
expected = {"BaseCaseValue": 205.0, "Value": 215.0, "PL": 10.0}
if len(pl) != 1 or any(abs(float(pl[0][k]) - v) > 1e-9 for k, v in expected.items()):
    print("FAIL: s1 over 100 * (2 + v1) at v1 = 0.05 + 0.1 is not 205 -> 215 (P/L 10):", rows)
    sys.exit(1)
PY

# 2. Killed at random instants, and under a file-size limit: whole or the previous version.
{
  echo "proc zozu;"
  echo "  setoptions noenvcopy;"
  echo "  environment open=desk 'lib';"
  for i in $(seq -w 1 150); do
    echo "  declare rfvars=(vara$i) num var;"
    echo "  scenario scna$i vara$i = 0.1 abs;"
  done
  echo "run;"
} > many.qor
start=$(date +%s%N)
"$qor" --log many_whole.log many.qor >/dev/null 2>&1 || { echo "FAIL: the 150 definitions failed"; cat many_whole.log; failures=$((failures + 1)); }
span_ms=$(( ($(date +%s%N) - start) / 1000000 ))
counts=$(python3 whole.py lib/desk.qor7bcat) || { echo "FAIL: $counts"; failures=$((failures + 1)); }
[ "$counts" = "150 150" ] || { echo "FAIL: a whole step stored $counts scenarios and variables"; failures=$((failures + 1)); }
killed=0
for round in 1 2 3 4 5 6 7 8; do
  cp first.qor7bcat lib/desk.qor7bcat; rm -f lib/desk.qor7bcat-wal lib/desk.qor7bcat-shm
  "$qor" --log many_killed.log many.qor >/dev/null 2>&1 &
  pid=$!
  delay_ms=$(( (span_ms * round) / 9 ))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2>/dev/null && killed=$((killed + 1))
  wait "$pid" 2>/dev/null
  printf '%s\n' "proc zozu;" "  environment open=desk 'lib';" "run;" > open.qor
  "$qor" --log open.log open.qor >/dev/null 2>&1 || { echo "FAIL: round $round: the environment does not open"; cat open.log; failures=$((failures + 1)); }
  counts=$(python3 whole.py lib/desk.qor7bcat) || { echo "FAIL: round $round: $counts"; failures=$((failures + 1)); }
done
[ "$killed" -gt 0 ] || echo "NOTE: no round was killed before it ended"
cp first.qor7bcat lib/desk.qor7bcat; rm -f lib/desk.qor7bcat-wal lib/desk.qor7bcat-shm
limit_kb=$(( $(stat -c %s lib/desk.qor7bcat) / 1024 + 48 ))
( ulimit -f "$limit_kb"; "$qor" --log many_limited.log many.qor >/dev/null 2>&1 ); limited=$?
[ "$limited" = 0 ] && { echo "FAIL: the step under a file-size limit of $limit_kb KB ended with status 0"; failures=$((failures + 1)); }
"$qor" --log open.log open.qor >/dev/null 2>&1 || { echo "FAIL: the environment does not open after the file-size limit"; cat open.log; failures=$((failures + 1)); }
counts=$(python3 whole.py lib/desk.qor7bcat) || { echo "FAIL: under the file-size limit: $counts"; failures=$((failures + 1)); }

# 3. Two writers: A loses the race, says so, and stores nothing after B's write.
cp first.qor7bcat lib/desk.qor7bcat; rm -f lib/desk.qor7bcat-wal lib/desk.qor7bcat-shm
cat > a.qor <<'QOR'
data work.book; length InstID $12; do i = 1 to 1500000; InstID = cats('P', i); qty = i; output; end; drop i; run;
proc zozu;
  setoptions noenvcopy;
  environment open=desk 'lib';
  declare rfvars=(za) num var instvars=(qty) num var;
  method lin kind=price; _value_ = qty; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata book file=work.book type=Lin format=simple;
  sources src book;
  read src out=bookfile;
  scenario sa za = 0.1 abs;
run;
QOR
printf '%s\n' "proc zozu;" "  setoptions noenvcopy;" "  environment open=desk 'lib';" \
  "  declare rfvars=(zb) num var;" "  scenario sb zb = 0.2 abs;" "run;" > b.qor
"$qor" --msgids --log a.log a.qor >/dev/null 2>&1 &
a=$!
for _ in $(seq 1 3000); do
  grep -q "598/2779" a.log 2>/dev/null && break
  kill -0 "$a" 2>/dev/null || break
  sleep 0.01
done
halt_outside_catalog_locks "$a" lib/desk.qor7bcat || { wait "$a"; echo "SKIP: A was not stopped while it read its book"; exit 77; }
if ! grep -q "598/2779" a.log || grep -q "598/1800" a.log; then
  kill -CONT "$a" 2>/dev/null; wait "$a"
  echo "SKIP: A was not stopped while it read its book"; exit 77
fi
"$qor" --msgids --log b.log b.qor >/dev/null 2>&1; b_status=$?
kill -CONT "$a"; wait "$a"; a_status=$?
[ "$b_status" = 0 ] || { echo "FAIL: B ended with status $b_status"; cat b.log; failures=$((failures + 1)); }
[ "$a_status" = 0 ] && { echo "FAIL: A wrote after B and ended with status 0"; cat a.log; failures=$((failures + 1)); }
grep -q "598/3087" a.log || { echo "FAIL: A was not told that another writer came in between"; cat a.log; failures=$((failures + 1)); }
python3 - <<'PY' || failures=$((failures + 1))
import sqlite3, sys
rows = sqlite3.connect("lib/desk.qor7bcat").execute("SELECT name, type, data FROM entries").fetchall()
names = {(n.upper(), t.upper()) for n, t, _ in rows}
blob = b"".join(bytes(d) for _, t, d in rows if t.upper() == "RISK13").upper()
faults = []
if ("SB", "RISK4") not in names or b"ZB" not in blob: faults.append("B's sb or zb is missing")
if ("SA", "RISK4") in names: faults.append("A's sa was stored after B's write")
if faults:
    print("FAIL:", "; ".join(faults)); sys.exit(1)
PY
exit $((failures > 0))
