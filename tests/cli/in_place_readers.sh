#!/usr/bin/env bash
# A run that reads an environment changed in place (ENVCOPY off) records its output there, and that
# record is no definition: it neither refuses the run nor a writer beside it, and nothing is lost.
# - a reader stopped in its run (after it opened the environment) while a writer stores the
#   scenario s1: the reader ends with status 0 and its output is recorded beside s1;
# - a writer stopped in a run of its own while a reader runs and records its output: the writer's
#   scenario s2, defined after its run, is stored and the writer ends with status 0;
# - two readers and a writer in loops, bounded in rounds: every step ends with status 0 and the
#   environment holds every scenario the writer defined and every reader's output.
set -u
qor=$1
. "$(dirname "$0")/stopped_runs.sh"
. "$(dirname "$0")/isolated_work.sh"
command -v python3 > /dev/null || { echo "SKIP: python3 is needed to read the catalog"; exit 77; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
mkdir out

# A small book and a large one (the large one's runs last long enough to be stopped in), one
# project per reader, each into an output of its own.
cat > setup.qor <<'QOR'
libname lib 'lib';
data lib.small; length InstID $8; do i = 1 to 20; InstID = cats('S', i); qty = i; output; end; drop i; run;
data lib.large; length InstID $12; do i = 1 to 400000; InstID = cats('L', i); qty = 1; output; end; drop i; run;
data lib.mkt; x = 2; run;
proc zozu;
  environment new=desk 'lib';
  declare instvars=(qty) num var rfvars=(x) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata small file=lib.small type=Lin format=simple;
  instdata large file=lib.large type=Lin format=simple;
  sources smallsrc small;
  sources largesrc large;
  read smallsrc out=smallbook;
  read largesrc out=largebook;
  marketdata mkt file=lib.mkt type=current;
  scenario up x = 0.5 abs;
  project big portfolio=largebook analysis=(up) marketdata=mkt rundate='15MAR2021'd out=resbig outpath='out';
  project bigw portfolio=largebook analysis=(up) marketdata=mkt rundate='15MAR2021'd out=resw outpath='out';
  project r1 portfolio=smallbook analysis=(up) marketdata=mkt rundate='15MAR2021'd out=res1 outpath='out';
  project r2 portfolio=smallbook analysis=(up) marketdata=mkt rundate='15MAR2021'd out=res2 outpath='out';
  environment save;
run;
QOR
"$qor" --log setup.log setup.qor > /dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }

reader() {   # project
  printf '%s\n' "libname lib 'lib';" "proc zozu;" "  setoptions noenvcopy;" "  environment open=desk 'lib';" "  runproject $1;" "run;"
}
writer() {   # scenario, and a project run before it when one is named
  printf '%s\n' "libname lib 'lib';" "proc zozu;" "  setoptions noenvcopy;" "  environment open=desk 'lib';" ${2:+"  runproject $2;"} \
    "  scenario $1 x = 0.25 abs;" "run;"
}

# Whether the environment's catalog holds the entry $2 of member type $1.
has_entry() {
  python3 -c "import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute('SELECT 1 FROM entries WHERE upper(type) = ? AND upper(name) = ?', sys.argv[2:])
sys.exit(0 if rows.fetchone() else 1)" lib/desk.qor7bcat "$1" "$2"
}

# Starts `qor` on $1.qor in the background and stops it once its log says the environment is
# open in place (670/1020), at an instant it holds no lock on the catalog; 1 when it ended first
# (then the case cannot be made here and is skipped).
start_stopped() {
  "$qor" --msgids --log "$1.log" "$1.qor" > /dev/null 2>&1 &
  started=$!
  for _ in $(seq 1 3000); do
    grep -q "670/1020" "$1.log" 2>/dev/null && break
    kill -0 "$started" 2>/dev/null || break
    sleep 0.01
  done
  halt_outside_catalog_locks "$started" lib/desk.qor7bcat || { wait "$started"; return 1; }
  grep -q "598/1259\|598/4772" "$1.log" && { kill -CONT "$started"; wait "$started"; return 1; }
  grep -q "670/1020" "$1.log" || { kill -CONT "$started"; wait "$started"; return 1; }
  return 0
}

# Runs $1.qor, stopped once the environment is open, and $2.qor to its end meanwhile; then $1 goes
# on. Both must end with status 0. 1 when $1 could not be stopped in its run (the case is skipped).
beside() {
  start_stopped "$1" || { echo "SKIP: $1 was not stopped in its run"; return 1; }
  "$qor" --msgids --log "$2.log" "$2.qor" > /dev/null 2>&1 || { fail "$2 beside $1 ended non-zero"; grep ERROR "$2.log"; }
  kill -CONT "$started"; wait "$started"; status=$?
  [ "$status" = 0 ] || { fail "$1 ended with status $status after $2"; grep -E "ERROR|598/2719|598/3087" "$1.log"; }
  return 0
}

# 1. A reader stopped in its run while the writer stores s1.
reader big > r.qor
writer s1 > w1.qor
if beside r w1; then
  has_entry RISK9 RESBIG || fail "the reader's output resbig is not recorded"
  has_entry RISK4 S1 || fail "the writer's scenario s1 is not stored"
fi

# 2. A writer stopped in a run of its own while a reader runs: its scenario s2 is stored after.
writer s2 bigw > w2.qor
reader r1 > r1.qor
if beside w2 r1; then
  has_entry RISK4 S2 || fail "the writer's scenario s2 is lost"
  has_entry RISK9 RESW || fail "the writer's output resw is not recorded"
fi

# 3. Two readers and a writer at once, a bounded number of rounds each.
rounds=6
reader r1 > l1.qor
reader r2 > l2.qor
loop() {   # program, rounds, the writer's scenario prefix when it is the writer
  local bad=0
  for k in $(seq 1 "$2"); do
    [ -n "${3:-}" ] && writer "$3$k" > "$1.qor"
    "$qor" --msgids --log "$1.$k.log" "$1.qor" > /dev/null 2>&1 || { echo "FAIL $1 round $k"; grep -E "ERROR" "$1.$k.log"; bad=1; }
  done
  return $bad
}
loop l1 "$rounds" & p1=$!
loop l2 "$rounds" & p2=$!
loop lw "$rounds" ld & pw=$!
wait $p1 || fail "a run of the first reader ended non-zero"
wait $p2 || fail "a run of the second reader ended non-zero"
wait $pw || fail "a step of the writer ended non-zero"
for k in $(seq 1 "$rounds"); do
  has_entry RISK4 "LD$k" || fail "the writer's scenario ld$k is lost"
done
has_entry RISK9 RES1 && has_entry RISK9 RES2 || fail "a reader's output is not recorded"

[ "$failures" = 0 ] && echo "in-place readers: all cases passed"
exit $((failures > 0))
