#!/usr/bin/env bash
# A RUNPROJECT step whose AUTOSAVE cannot save the environment (another process holds its save lock
# past the wait: the test stops the step once it holds the environment and holds the lock with
# flock(1), so the refusal does not depend on which of two processes saves first) ends
# with status 1, and its last lines say that the project's results were written, to which library,
# and that the save was refused; the results are on disk. A step without a project run says only
# that the save failed.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
command -v flock > /dev/null || { echo "SKIP: no flock"; exit 77; }

cat > create.qor <<'QOR'
libname lib 'lib';
data lib.pos; length InstID $8; InstID = 'P1'; qty = 2; output; InstID = 'P2'; qty = 3; output; run;
data lib.mkt; x1 = 5; run;
proc zozu;
  environment new=desk 'lib' autosave;
  declare instvars=(qty) num var rfvars=(x1) num var;
  method lin kind=price; _value_ = qty * x1; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata pos file=lib.pos type=Lin format=simple;
  sources book pos;
  read book out=bookfile;
  marketdata mkt file=lib.mkt type=current;
  scenario up x1 = 0.01 abs;
  project daily portfolio=bookfile analysis=(up) marketdata=mkt rundate='15MAR2021'd out=res outpath='lib';
run;
QOR
# A step that reads a large book after opening the environment, so that it can be stopped there
# (while it holds the environment and before it saves), then runs the project or not. The log
# is written line by line, so what it shows is where the step is.
stepped() {   # name, the statement after the READ
  cat > "$1.qor" <<QOR
libname lib 'lib';
data work.big; length InstID \$12; do i = 1 to 1500000; InstID = cats('B', i); qty = 1; output; end; drop i; run;
proc zozu;
  environment open=desk 'lib';
  instdata big file=work.big type=Lin format=simple;
  sources bigsrc big;
  read bigsrc out=bigfile;
  $2
run;
QOR
}
stepped run "runproject daily;"
stepped change "declare instvars=(spare) num var;"

"$qor" --msgids --log create.log create.qor > /dev/null 2>&1 || { fail "the environment was not made"; cat create.log; exit 1; }
"$qor" --msgids --log free.log run.qor > /dev/null 2>&1 || { fail "the run without a held lock failed"; cat free.log; }
grep -q "were written to library" free.log && fail "a run whose save succeeded speaks of a refused save"

# Runs a program, stops it once it holds the environment, takes the save lock for longer than a
# save waits (10 s) and lets the program go on: its save at the step's end cannot be made.
held_run() {   # name
  rm -f "$1.log"
  "$qor" --msgids --log "$1.log" "$1.qor" > /dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 3000); do
    grep -q "670/1019" "$1.log" 2> /dev/null && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.01
  done
  kill -STOP "$pid" 2> /dev/null
  # Not while it holds the lock file it opened the environment under (the file goes when that lock
  # is let go, and a lock taken on it now would hold nothing): let it on a little, and stop again.
  for _ in $(seq 1 50); do
    ls -l "/proc/$pid/fd" 2> /dev/null | grep -q 'qor7block' || break
    kill -CONT "$pid"; sleep 0.02; kill -STOP "$pid"
  done
  # Stopped before its READ ended (598/1800), it has not reached its save: stopped any later, it
  # might hold the save lock already, and the case is not run.
  if ! grep -q "670/1019" "$1.log" || grep -q "598/1800\|598/3047" "$1.log"; then
    kill -CONT "$pid" 2> /dev/null; wait "$pid"
    echo "SKIP: $1 was not stopped between opening and saving the environment"; exit 77
  fi
  flock lib/desk.qor7block sleep 25 &
  local holder=$!
  for _ in $(seq 1 100); do flock -n lib/desk.qor7block true || break; sleep 0.05; done
  kill -CONT "$pid"
  wait "$pid"
  local status=$?
  # The lock must still be held under its name when the step has ended: a lock file the step let
  # go of (and so removed) after the holder took it held nothing, and the case is run again.
  local held=1
  flock -n lib/desk.qor7block true && held=0
  pkill -P "$holder" 2> /dev/null; kill "$holder" 2> /dev/null; wait "$holder" 2> /dev/null
  [ "$held" = 1 ] || return 99
  return $status
}
# Runs a case until the lock was held throughout (three tries at most).
held_case() {   # name
  local try status
  for try in 1 2 3; do
    held_run "$1"
    status=$?
    [ "$status" = 99 ] || return $status
  done
  echo "SKIP: the save lock could not be held through $1's save"; exit 77
}

held_case run
status=$?
[ "$status" = 1 ] || fail "held: exit status $status, not 1"
grep -q "598/1259 NOTE: Project daily ran" run.log || { fail "held: the project did not run"; cat run.log; }
grep -q "598/3048 ERROR" run.log || fail "held: the refused save is not said"
# The last lines: the results and where they are, then the step's end.
# (The log wraps long lines at a blank: they are joined again.)
tail -n 4 run.log | tr '\n' ' ' |
  grep -q "598/3048 ERROR: .* ERROR: The results of project daily were written to library [A-Z0-9_]* at $work/lib/res; the save of environment desk that should have recorded them was refused, and the environment is as it was before this step\. ERROR: The step PROC ZOZU that starts on line 3 ended with code 1\. $" ||
  { fail "held: the last lines do not say where the results went"; tail -n 5 run.log; }
[ -e lib/res/scen.qor7bdat ] || fail "held: the results are not on disk"
held_case change
status=$?
[ "$status" = 1 ] || fail "change: exit status $status, not 1"
grep -q "598/3048 ERROR" change.log || fail "change: the refused save is not said"
grep -q "were written to library" change.log && fail "change: a step without a run speaks of results"

[ "$failures" = 0 ] && echo "refused save names results: all cases passed"
exit $((failures > 0))
