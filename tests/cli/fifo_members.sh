#!/usr/bin/env bash
# What a run reads that is not a regular file is refused at once, with its reason and code 1, and
# nothing is left locked: a FIFO in place of a data set of an earlier run's results (STATES_V,
# read by a run with STATELIB=; ALLPRICE_V, by one with VALUELIB=), of the view over it, and of a
# data set a DATA step reads directly or through that view, and of a cube file a LIBNAME CUBE
# names; and the audit file a run writes. A FIFO's open would wait for a writer that never comes. Each case runs under a time limit; once the FIFO is gone, the same run ends
# with code 0 (no lock of the refused run is left behind).
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

cat > setup.qor <<'QOR'
options generic;
libname keep 'lib';
data keep.pos; length InstID $8; InstID = 'A'; qty = 2; output; InstID = 'B'; qty = 3; output; run;
data keep.mkt; x1 = 1; x2 = 2; run;
data keep.cov; length _name_ _type_ $8; _type_ = 'COV';
  _name_ = 'x1'; x1 = 0.04; x2 = 0.006; output; _name_ = 'x2'; x1 = 0.006; x2 = 0.09; output; run;
proc zozu;
  environment new=ff 'lib' autosave;
  declare rfvars=(x1 x2) num var instvars=(qty) num var;
  method lin kind=price; _value_ = qty * (x1 + 2 * x2); endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata pa file=keep.pos type=Lin format=simple;
  sources book pa;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  marketdata cov file=keep.cov type=covariance variables=(x1 x2);
  simulation mc method=covariance data=cov nrep=3 seed=4711;
  project p1 portfolio=bookfile analysis=mc marketdata=(cur cov) rundate='15MAR2021'd
          outpath='lib' allprice allstates;
  runproject p1 out=r1;
run;
QOR
"$qor" --log setup.log setup.qor > /dev/null 2>&1 || { echo "FAIL: the set-up failed"; grep ERROR setup.log; exit 1; }
cp -a lib/r1 r1.kept

rerun() {   # NAME OPTION: a run that reads r1's results
  printf "options generic;\nlibname keep 'lib';\nlibname r1 'lib/r1';\nproc zozu;\n  environment open=ff 'lib';\n  runproject p1 %s out=%s;\nrun;\n" "$2" "$1" > "$1.qor"
}
rerun statelib_run statelib=r1
rerun valuelib_run valuelib=r1
printf "options generic;\nlibname f 'lib/r1';\ndata one; set f.states; run;\n" > through_view.qor
printf "options generic;\nlibname f 'lib/r1';\ndata one; set f.states_v; run;\n" > directly.qor

# check CASE PROGRAM FILE: FILE of r1 (a member's file) replaced by a FIFO, the program refused at
# once with the reason; with the file back, it ends with code 0
check() {
  local case=$1 prog=$2 file=$3
  rm -f "lib/r1/$file" && mkfifo "lib/r1/$file"
  timeout 60 "$qor" --log "$case.log" "$prog.qor" > "$case.out" 2>&1
  local status=$?
  [ "$status" = 1 ] || fail "$case: exit status $status, not 1"
  grep -q "lib/r1/$file) is a FIFO, not a regular file: it is not read\." "$case.log" ||
    { fail "$case: no refusal naming the FIFO"; grep -E 'ERROR' "$case.log" | head -5; }
  grep -q 'does not exist' "$case.log" && fail "$case: said that the FIFO does not exist"
  rm -f "lib/r1/$file" && cp -p "r1.kept/$file" "lib/r1/$file"
  timeout 60 "$qor" --log "$case.after.log" "$prog.qor" > /dev/null 2>&1 ||
    { fail "$case: the run with the file back failed"; grep ERROR "$case.after.log" | head -5; }
}
check statelib_states_v statelib_run states_v.qor7bdat
check statelib_view statelib_run states.qor7bvew
check valuelib_allprice_v valuelib_run allprice_v.qor7bdat
check view_over_fifo through_view states_v.qor7bdat
check view_fifo through_view states.qor7bvew
check data_set_fifo directly states_v.qor7bdat

mkfifo cube.fifo
printf "libname c cube 'cube.fifo';\n" > cube.qor
timeout 60 "$qor" --log cube.log cube.qor > /dev/null 2>&1
status=$?
[ "$status" = 1 ] || fail "libname cube: exit status $status, not 1"
grep -q "cannot be read as a cube: it is a FIFO, not a regular file" cube.log || fail "libname cube: no refusal naming the FIFO"

# The audit file a run writes (AUDIT_FILE) as a FIFO: passed over with a warning naming it, the
# trail going to audit.log, and the run ends with code 0 (the open of a FIFO for writing would
# wait for a reader). A character device (/dev/null) still takes the trail.
mkfifo audit.fifo
printf "options generic;\nproc zozu;\n  environment new=au 'lib';\nrun;\n" > audit.qor
AUDIT_FILE=audit.fifo timeout 60 "$qor" --log audit.log audit.qor > /dev/null 2>&1
status=$?
[ "$status" = 0 ] || fail "AUDIT_FILE as a FIFO: exit status $status, not 0"
grep -q "audit.fifo is a FIFO, not a regular file" audit.log || fail "AUDIT_FILE as a FIFO: no warning naming it"
grep -q "The audit trail is written to audit.log" audit.log || fail "AUDIT_FILE as a FIFO: the trail does not go to audit.log"
AUDIT_FILE=/dev/null timeout 60 "$qor" --log null.log audit.qor > /dev/null 2>&1
grep -q "The audit trail is written to /dev/null" null.log || fail "AUDIT_FILE=/dev/null: not taken"

[ "$failures" = 0 ] && echo "PASS"
exit "$failures"
