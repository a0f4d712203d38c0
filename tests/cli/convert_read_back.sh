#!/usr/bin/env bash
# CONVERT keeps a portfolio file only once it reads back whole under its new name. An environment
# that the current engine wrote, opened through a library of the older engine, holds portfolio
# files whose name forms are already in the current places: converted, they keep their names and
# the converted environment's project runs (each position worth qty * 100 * Holding, the book
# 405, as tests/e2e/environment_convert.qor has it). A portfolio file whose members belong to
# another record is not converted: 598/3853 names it, the step says 670/1064 and ends with 1, and
# the new output path holds none of its members.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
. "$(dirname "$0")/lin_book.sh"
mkdir old new

cat > make.qor <<QOR
options generic nodate;
$lin_import
proc zozu;
  environment new=desk 'old';
$(lin_type)
  sources book lin;
  read book out=positions;
  read book out=others;
  environment save;
run;
QOR
convert() {
  cat > convert.qor <<QOR
options generic nodate;
proc import datafile="$data/spot.csv" out=work.mkt replace; run;
libname old 'old' V612;
libname new 'new';
proc zozu;
  convert fromenv=old.desk toenv=new.$1;
run;
proc zozu;
  environment open=$1 'new';
  marketdata mkt file=work.mkt type=current;
  project p1 portfolio=positions marketdata=mkt;
  runproject p1 out=r outpath='new';
run;
libname r 'new/r';
proc print data=r.summary; run;
QOR
  "$qor" --msgids --log "$1.log" --print "$1.lst" convert.qor > /dev/null 2>&1
}

"$qor" --log make.log make.qor > /dev/null 2>&1 || { echo "FAIL: the environment was not made"; cat make.log; exit 1; }
convert good || { echo "FAIL: the converted environment does not run:"; grep ERROR good.log; failures=$((failures + 1)); }
grep -q "670/1065 NOTE: Environment old.desk was converted to new.good" good.log ||
  { echo "FAIL: the conversion is not said"; failures=$((failures + 1)); }
grep -q "405" good.lst || { echo "FAIL: the book is not worth 405:"; cat good.lst; failures=$((failures + 1)); }

# The positions file's members replaced by those of the other record.
cp old/desk/others.qor7bput old/desk/positions.qor7bput
cp old/desk/othersinfo.qor7bput old/desk/positionsinfo.qor7bput
convert bad && { echo "FAIL: a conversion with a file of another record ended with 0"; failures=$((failures + 1)); }
grep -qi "598/3853 ERROR: .* positions could not be loaded from environment" bad.log ||
  { echo "FAIL: the file that did not convert is not named:"; grep ERROR bad.log; failures=$((failures + 1)); }
grep -q "670/1064 ERROR: Environment old.desk could not be converted to new.bad" bad.log ||
  { echo "FAIL: the conversion's failure is not said"; failures=$((failures + 1)); }
grep -q "670/1065" bad.log && { echo "FAIL: the conversion is said to have succeeded"; failures=$((failures + 1)); }
[ -e new/bad/positions.qor7bput ] || [ -e new/bad/positionsinfo.qor7bput ] &&
  { echo "FAIL: a member of the file that did not convert was left: $(ls new/bad)"; failures=$((failures + 1)); }
exit $((failures > 0))
