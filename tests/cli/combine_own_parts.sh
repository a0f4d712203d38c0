#!/usr/bin/env bash
# A run that combines the parts of a divided run combines only its own parts, and refuses any
# other before it prices or writes anything: the output it would have replaced stays byte for
# byte as it was, and the run ends with code 1 and an error naming the member and the reason.
# Four positions (EU: P1, P2; NA: P3, P4), each worth 1000 + (_date_ - 15MAR2021) at x = 1, so a
# run at 20MAR2021 values each at 1,005 (EU 2,010, NA 2,010, total 4,020) and one at 15MAR2021
# at 1,000. Project p classifies by region, q by desk; both keep their prices (ALLPRICE).
# - Parts of p at 20MAR2021 combined at that date (AGGREGATIONS) give the whole run's SUMMARY.
# - Refused, each over the good combination's output: parts valued at 15MAR2021 combined at
#   20MAR2021 (their aggregation members, and their prices by RESULTS); part 1's member copied
#   over part 2's; a FIFO in the place of an aggregation member, and of a results member (no open
#   may wait for a writer); and p's price parts combined by q (RESULTS), whose merged ALLPRICE
#   would need a desk column they lack.
# - A FIFO in the place of the parts' class-variable list (ccvars.txt), which members keeping the
#   digest of their class variables do not need: the combination is the good one.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"

cat > parts.qor <<'QOR'
options generic nodate;
data work.pos; length InstID $8 region $2 desk $2;
  InstID = 'P1'; region = 'EU'; desk = 'D1'; output;
  InstID = 'P2'; region = 'EU'; desk = 'D2'; output;
  InstID = 'P3'; region = 'NA'; desk = 'D1'; output;
  InstID = 'P4'; region = 'NA'; desk = 'D2'; output; run;
data work.mkt; x = 1; run;
proc zozu;
  environment new=own 'lib' autosave;
  declare instvars=(region desk) char var rfvars=(x) num var;
  method dated kind=price; _value_ = (1000 + (_date_ - 22354)) * x; endmethod;
  instrument Dated variables=(region desk) methods=(price dated);
  instdata dated file=work.pos type=Dated format=simple;
  sources book dated;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  crossclass byRegion region;
  crossclass byDesk desk;
  scenario up x = 0.1 abs;
  project p portfolio=bookfile analysis=(up) marketdata=mkt crossclass=byRegion outpath='lib' allprice;
  project q portfolio=bookfile analysis=(up) marketdata=mkt crossclass=byDesk outpath='lib' allprice;
  runproject p time='20MAR2021'd out=whole;
  runproject p time='20MAR2021'd portfoliopart=1 n_portfolioparts=2 endpart=3 out=p20;
  runproject p time='20MAR2021'd portfoliopart=2 n_portfolioparts=2 endpart=3 out=p20;
  runproject p time='15MAR2021'd portfoliopart=1 n_portfolioparts=2 endpart=3 out=p15;
  runproject p time='15MAR2021'd portfoliopart=2 n_portfolioparts=2 endpart=3 out=p15;
  runproject p time='20MAR2021'd portfoliopart=1 n_portfolioparts=2 out=pp;
  runproject p time='20MAR2021'd portfoliopart=2 n_portfolioparts=2 out=pp;
  runproject p time='15MAR2021'd portfoliopart=1 n_portfolioparts=2 out=pp15;
  runproject p time='15MAR2021'd portfoliopart=2 n_portfolioparts=2 out=pp15;
  runproject p time='20MAR2021'd aggregations n_portfolioparts=2 partlib=p20 out=comb;
  runproject q time='20MAR2021'd out=qres;
run;
libname whole 'lib/whole';
libname comb 'lib/comb';
proc export data=whole.summary outfile="whole.csv" dbms=csv replace raw; run;
proc export data=comb.summary outfile="comb.csv" dbms=csv replace raw; run;
QOR
"$qor" --msgids --log parts.log parts.qor > /dev/null 2>&1 ||
  { echo "FAIL: the parts and the good combination were not written"; grep -E "ERROR|Internal" parts.log; exit 1; }

# The good path: the whole run's figures by hand, and the combination equal to it.
mtm() { awk -F, -v region="$2" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
                                  $col["region"] == region { print $col["MtM"] }' "$1"; }
for pair in "EU 2010" "NA 2010" "+ 4020"; do
  set -- $pair
  [ "$(mtm whole.csv "$1")" = "$2" ] || { echo "FAIL: the whole run's MtM of $1 is $(mtm whole.csv "$1"), not $2"; failures=$((failures + 1)); }
done
cmp -s whole.csv comb.csv || { echo "FAIL: the combined SUMMARY differs from the whole run's:"; diff whole.csv comb.csv; failures=$((failures + 1)); }

# One refused combination: its program line, the library of the parts, the output it targets,
# the text its error must hold. The output must stay byte for byte as it was.
refused() {
  local title=$1 statement=$2 out=$3 said=$4
  local parts=${statement##*partlib=}; parts=${parts%% *}
  (cd "lib/$out" && find . -type f | sort | xargs md5sum) > before.sum
  cat > combine.qor <<QOR
options generic nodate;
libname $parts 'lib/$parts';
proc zozu;
  environment open=own 'lib';
  $statement
run;
QOR
  timeout 120 "$qor" --msgids --log "$title.log" combine.qor > /dev/null 2>&1
  local status=$?
  if [ "$status" = 124 ]; then echo "FAIL: $title: the run did not end"; failures=$((failures + 1)); return; fi
  [ "$status" != 0 ] || { echo "FAIL: $title: the run ended with code 0"; failures=$((failures + 1)); }
  # The log wraps long lines at a blank: read as one line.
  tr '\n' ' ' < "$title.log" | grep -qF "ERROR: $said" ||
    { echo "FAIL: $title: the error does not say \"$said\":"; grep -E "ERROR|Internal" "$title.log"; failures=$((failures + 1)); }
  grep -q "Internal" "$title.log" && { echo "FAIL: $title: an internal error is logged"; failures=$((failures + 1)); }
  (cd "lib/$out" && find . -type f | sort | xargs md5sum) > after.sum
  cmp -s before.sum after.sum ||
    { echo "FAIL: $title: the output $out changed:"; diff before.sum after.sum; failures=$((failures + 1)); }
}

refused other_date "runproject p time='20MAR2021'd aggregations n_portfolioparts=2 partlib=p15 out=comb;" comb \
  "The aggregation member AGS_1_1_1_2 in library P15 was written by a run at base date 15MAR2021; this run of project p is at 20MAR2021."

refused other_date_prices "runproject p time='20MAR2021'd results n_portfolioparts=2 partlib=pp15 out=comb;" comb \
  "The price member PP15.ALLPRICE_1_1_1_2_S of the parts was written by a run at base date 15MAR2021; this run of project p is at 20MAR2021."

cp -r lib/p20 lib/pcopy
cp lib/pcopy/ags_1_1_1_2.qor7bput lib/pcopy/ags_1_1_2_2.qor7bput
refused copied_member "runproject p time='20MAR2021'd aggregations n_portfolioparts=2 partlib=pcopy out=comb;" comb \
  "The aggregation member AGS_1_1_2_2 in library PCOPY holds the cells of analysis part 1 of 1, portfolio part 1 of 2,"

cp -r lib/p20 lib/pfifo
rm lib/pfifo/ags_1_1_2_2.qor7bput
mkfifo lib/pfifo/ags_1_1_2_2.qor7bput
refused fifo_member "runproject p time='20MAR2021'd aggregations n_portfolioparts=2 partlib=pfifo out=comb;" comb \
  "The utility member AGS_1_1_2_2 cannot be opened"
grep -q "ags_1_1_2_2.qor7bput is not a regular file" fifo_member.log ||
  { echo "FAIL: fifo_member: the reason is not given"; failures=$((failures + 1)); }

# The parts' results member opened by the run after its aggregation members: no open waits either.
cp -r lib/p20 lib/pfifo2
rm lib/pfifo2/sutil_1_1_1_2.qor7bput
mkfifo lib/pfifo2/sutil_1_1_1_2.qor7bput
refused fifo_results "runproject p time='20MAR2021'd aggregations n_portfolioparts=2 partlib=pfifo2 out=comb;" comb \
  "The utility member SUTIL_1_1_1_2 cannot be opened"
grep -q "sutil_1_1_1_2.qor7bput is not a regular file" fifo_results.log ||
  { echo "FAIL: fifo_results: the reason is not given"; failures=$((failures + 1)); }

# Members that keep the digest of their class variables need no list: a FIFO in the place of the
# parts' ccvars.txt is never opened, and the run combines them as the good combination does.
cp -r lib/p20 lib/pccv
rm lib/pccv/ccvars.txt
mkfifo lib/pccv/ccvars.txt
cat > fifo_list.qor <<'QOR'
options generic nodate;
data work.mkt; x = 1; run;
libname pccv 'lib/pccv';
proc zozu;
  environment open=own 'lib';
  runproject p time='20MAR2021'd aggregations n_portfolioparts=2 partlib=pccv out=combl;
run;
libname combl 'lib/combl';
proc export data=combl.summary outfile="combl.csv" dbms=csv replace raw; run;
QOR
timeout 120 "$qor" --log fifo_list.log fifo_list.qor > /dev/null 2>&1
status=$?
if [ "$status" = 124 ]; then echo "FAIL: fifo_list: the run did not end"; failures=$((failures + 1))
elif [ "$status" != 0 ]; then echo "FAIL: fifo_list: code $status"; grep -E "ERROR" fifo_list.log; failures=$((failures + 1))
fi
cmp -s whole.csv combl.csv || { echo "FAIL: fifo_list: the combined SUMMARY differs from the whole run's"; failures=$((failures + 1)); }
[ -p lib/pccv/ccvars.txt ] || { echo "FAIL: fifo_list: the FIFO is gone"; failures=$((failures + 1)); }

refused other_classes "runproject q time='20MAR2021'd results n_portfolioparts=2 partlib=pp out=qres allprice;" qres \
  "The price member PP.ALLPRICE_1_1_1_2_P of the parts holds no column desk"
exit $((failures > 0))
