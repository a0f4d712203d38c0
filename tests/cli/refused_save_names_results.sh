#!/usr/bin/env bash
# A RUNPROJECT step whose AUTOSAVE cannot save the environment (another process holds its save lock
# past the wait: the test holds it with flock(1), so the refusal does not depend on a race) ends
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
printf "libname lib 'lib';\nproc zozu;\n  environment open=desk 'lib';\n  runproject daily;\nrun;\n" > run.qor
printf "libname lib 'lib';\nproc zozu;\n  environment open=desk 'lib';\n  declare instvars=(spare) num var;\nrun;\n" > change.qor

"$qor" --msgids --log create.log create.qor > /dev/null 2>&1 || { fail "the environment was not made"; cat create.log; exit 1; }
"$qor" --msgids --log free.log run.qor > /dev/null 2>&1 || { fail "the run without a held lock failed"; cat free.log; }
grep -q "were written to library" free.log && fail "a run whose save succeeded speaks of a refused save"

# The save lock held for longer than the save waits (10 s).
flock lib/desk.qor7block sleep 20 &
holder=$!
sleep 0.5
"$qor" --msgids --log held.log run.qor > /dev/null 2>&1
status=$?
"$qor" --msgids --log change.log change.qor > /dev/null 2>&1
change_status=$?
kill $holder 2> /dev/null; wait $holder 2> /dev/null

[ "$status" = 1 ] || fail "held: exit status $status, not 1"
grep -q "598/1259 NOTE: Project daily ran" held.log || { fail "held: the project did not run"; cat held.log; }
grep -q "598/3048 ERROR" held.log || fail "held: the refused save is not said"
# The last lines: the results and where they are, then the step's end.
tail -n 3 held.log | grep -q "^ERROR: The results of project daily were written to library [A-Z0-9_]* at $work/lib/res; the save of environment desk that should have recorded them was refused" ||
  { fail "held: the last lines do not say where the results went"; tail -n 5 held.log; }
[ -e lib/res/scen.qor7bdat ] || fail "held: the results are not on disk"
[ "$change_status" = 1 ] || fail "change: exit status $change_status, not 1"
grep -q "were written to library" change.log && fail "change: a step without a run speaks of results"

[ "$failures" = 0 ] && echo "refused save names results: all cases passed"
exit $((failures > 0))
