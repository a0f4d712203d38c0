#!/usr/bin/env bash
# The worked example run once, then again after an edit that breaks it (a misspelt macro variable,
# and in a second copy a market data set that is not there): the second run ends with a non-zero
# status, names the line of the slip, and prints none of the first run's figures, which stay on
# disk in results/.
set -u
qor=$1; examples=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$examples/." "$work/"
rm -rf "$work/results"; mkdir -p "$work/results"
cd "$work"
failures=0
"$qor" book_risk.qor >first.out 2>&1 || { echo "FAIL: the example failed"; cat first.out; exit 1; }
grep -q "Data set WORK.RISK_SUMMARY" first.out || { echo "FAIL: the example printed no summary"; exit 1; }
line=$(grep -n "rundate=&rundate " book_risk.qor | head -1 | cut -d: -f1)
sed 's/rundate=&rundate /rundate=\&rundat /' book_risk.qor >slip.qor
sed 's/marketdata today file=work.market/marketdata today file=work.nomarket/' book_risk.qor >nodata.qor
for edit in slip nodata; do
  "$qor" $edit.qor >$edit.out 2>&1
  status=$?
  [ "$status" != 0 ] || { echo "FAIL: $edit: status 0"; failures=$((failures + 1)); }
  if grep -q "Data set WORK.RISK_SUMMARY" $edit.out; then
    echo "FAIL: $edit: an earlier run's summary was printed"; failures=$((failures + 1))
  fi
done
grep -q "Apparent symbolic reference rundat on line $line not resolved" slip.out ||
  { echo "FAIL: slip: the reference is not said on line $line:"; grep "symbolic" slip.out; failures=$((failures + 1)); }
[ -f results/risk/summary.qor7bdat ] || { echo "FAIL: the first run's results are gone"; failures=$((failures + 1)); }
exit $failures
