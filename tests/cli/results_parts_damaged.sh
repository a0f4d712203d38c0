#!/usr/bin/env bash
# A combining run (RUNPROJECT ... RESULTS over portfolio parts) whose stored results file cannot
# serve it says so in the user's terms only. Asked for more parts than were stored, it names the
# part's results member it looked for (not the whole run's member, which was never there); over a
# results member cut short, it names the result that could not be read, with no internal error
# before it. A member cut short is no fault of the engine.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
. "$(dirname "$0")/lin_book.sh"

cat > parts.qor <<QOR
options generic nodate;
$lin_import
proc import datafile="$data/spot.csv" out=work.mkt replace; run;
proc zozu;
  environment new=views 'lib' autosave;
$(lin_type)
  sources book lin;  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  scenario up x1 = 0.01 rel;
  plcurve pc x1 (MIN=-2 MAX=2 N=5);
  project p1 portfolio=bookfile analysis=(up pc) marketdata=mkt allprice allstates;
  runproject p1 portfoliopart=1 n_portfolioparts=2 out=parts outpath='lib';
  runproject p1 portfoliopart=2 n_portfolioparts=2 out=parts outpath='lib';
run;
QOR
combine() {
  cat > combine.qor <<QOR
options generic nodate;
proc import datafile="$data/spot.csv" out=work.mkt replace; run;
libname parts 'lib/parts';
proc zozu;
  environment open=views 'lib';
  runproject p1 results n_portfolioparts=$1 partlib=parts out=comb outpath='lib' noallprice;
run;
QOR
  "$qor" --msgids --log "$2" combine.qor > /dev/null 2>&1
}
"$qor" --log parts.log parts.qor > /dev/null 2>&1 || { echo "FAIL: the parts were not written"; cat parts.log; exit 1; }
combine 2 whole.log || { echo "FAIL: the two stored parts do not combine"; grep ERROR whole.log; failures=$((failures + 1)); }

# Three parts asked for, two stored: the member named is the first part's of three.
combine 3 more.log && { echo "FAIL: a combine over more parts than stored ended with 0"; failures=$((failures + 1)); }
grep -q "598/1333 ERROR: The market state utility member SUTIL_1_1_1_3 does not exist" more.log ||
  { echo "FAIL: the missing part's member is not named:"; grep ERROR more.log; failures=$((failures + 1)); }
grep -q "member SUTIL " more.log && { echo "FAIL: the log names the whole run's member SUTIL"; failures=$((failures + 1)); }

# The first part's member cut inside a result, at several places.
member=lib/parts/sutil_1_1_1_2.qor7bput
cp "$member" kept.qor7bput
for cut in 200 400 $(($(stat -c %s kept.qor7bput) - 30)); do
  truncate -s "$cut" "$member"
  combine 2 "cut$cut.log" && { echo "FAIL: cut at $cut: the combine ended with 0"; failures=$((failures + 1)); }
  grep -q "598/1326 ERROR: The market state utility member 1 does not match the analysis" "cut$cut.log" ||
    { echo "FAIL: cut at $cut: the result that could not be read is not named:"; grep ERROR "cut$cut.log"; failures=$((failures + 1)); }
  grep -q "Internal" "cut$cut.log" &&
    { echo "FAIL: cut at $cut: an internal error is logged:"; grep Internal "cut$cut.log"; failures=$((failures + 1)); }
  cp kept.qor7bput "$member"
done
exit $((failures > 0))
