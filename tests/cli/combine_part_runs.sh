#!/usr/bin/env bash
# A run that combines the parts of a divided run reads only what the parts' own runs wrote, and
# a part whose run failed fails the combination. Book: loans L1 (1000, counterparty K8, rating
# 0.04) and L2 (500, K7, 0.02), each worth notional x (1 - (rating + spread) x 0.5), and cash M1
# (300) and M2 (100), collateral of L1 and L2 under a haircut of 20% (pairs L1/M1 amount 300,
# L2/M2 amount 100). At spread 0: L1 980, L2 495, so K8's MtM is 1280 and K7's 595. Portfolio part
# 1 of 2 holds L1 and M1, part 2 L2 and M2.
# - A part whose pairs name an unknown mitigation type fails (598/315): AGGREGATIONS and RESULTS
#   over its members end with code 1 and an error naming the part, one part failed or both.
# - One bit of an aggregation member's header cleared (byte 112, bit 3: "wrote its mitigation
#   rows"), and a part's mitigation member replaced by the same part's of a run whose pair amount
#   was 20: both refused by name, the combination's earlier output kept.
# - Parts run with VALUES at spread 0, then again into the same library at spread 0.01 without
#   it: RESULTS leaves VALUES out with a warning naming the member, and its cells are the second
#   runs' (K8's MtM, its loan L1 at spread 0.01: 1000 x (1 - 0.05 x 0.5) = 975; the cash M1 is
#   collateral). Parts run with MKTRATES, then again without: RESULTS leaves the first runs'
#   MKTRATES out, said.
# - Parts without a record of their run (an earlier build's) are read as before, a member
#   rewritten since among them.
# - QOR_RUNPROJECT, set where the user runs, says in the log what it does to the run.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
unset QOR_RUNPROJECT

cat > book.qor <<'QOR'
options generic nodate;
libname keep 'keepwork';
data keep.book;
  length InstType $8 InstID $8 CounterpartyID $8 NettingSetID $8;
  Collateral = 0;
  InstType = 'Loan'; InstID = 'L1'; CounterpartyID = 'K8'; NettingSetID = 'N2'; notional = 1000; output;
  InstType = 'Cash'; InstID = 'M1'; CounterpartyID = 'K8'; NettingSetID = 'N2'; notional = 300;
    Collateral = 1; output;
  Collateral = 0;
  InstType = 'Loan'; InstID = 'L2'; CounterpartyID = 'K7'; NettingSetID = 'N1'; notional = 500; output;
  InstType = 'Cash'; InstID = 'M2'; CounterpartyID = 'K7'; NettingSetID = 'N1'; notional = 100;
    Collateral = 1; output;
run;
data keep.cpty;
  length CPTYTYPE $8 COUNTERPARTYID $8;
  CPTYTYPE = 'Corp'; COUNTERPARTYID = 'K7'; rating = 0.02; output;
  COUNTERPARTYID = 'K8'; rating = 0.04; output;
run;
data keep.good;
  length EXPOSUREID $8 MITIGANTID $8 MITIGATIONTYPE $8;
  EXPOSUREID = 'L1'; MITIGANTID = 'M1'; MITIGATIONTYPE = 'Collat'; haircut = 0.2; amount = 300; output;
  EXPOSUREID = 'L2'; MITIGANTID = 'M2'; MITIGATIONTYPE = 'Collat'; haircut = 0.2; amount = 100; output;
run;
data keep.pairs; set keep.good; run;
data keep.mkt; spread = 0; run;
proc zozu;
  environment new=fp 'lib' autosave;
  declare instvars=(notional) num var rfvars=(spread) num var
          cptyvars=(rating) num var mitvars=(haircut amount) num var;
  method cscore kind=score; _pd_ = rating + spread; _lgd_ = 0.5; endmethod;
  method loanval kind=price; _value_ = notional * (1 - _pd_ * _lgd_); endmethod;
  method cashval kind=price; _value_ = notional; endmethod;
  method collat kind=mitigation;
    _adjexposure_ = max(_exposure_ - amount * (1 - haircut), 0);
    _mitigant_adjval_ = amount * (1 - haircut);
  endmethod;
  instrument Loan variables=(notional CounterpartyID NettingSetID) methods=(price loanval);
  instrument Cash variables=(notional Collateral CounterpartyID NettingSetID) methods=(price cashval);
  cpty Corp method=cscore;
  mit Collat method=collat;
  cptydata cd data=keep.cpty;
  mitdata md data=keep.pairs;
  instdata pos file=keep.book format=simple;
  sources book pos cd md;
  read book out=bookfile;
  marketdata mkt file=keep.mkt type=current;
  crossclass byCpty CounterpartyID;
  curexposure cex;
  scenario up spread = 0.01 abs;
  project p portfolio=bookfile marketdata=(mkt) analysis=(cex up) crossclass=byCpty
          mitigation allprice rundate='15MAR2021'd outpath='lib';
  project q portfolio=bookfile marketdata=(mkt) analysis=(cex up) crossclass=byCpty
          allprice rundate='15MAR2021'd outpath='lib';
  runproject p out=whole;
  runproject p portfoliopart=1 n_portfolioparts=2 endpart=3 out=ag;
  runproject p portfoliopart=2 n_portfolioparts=2 endpart=3 out=ag;
  runproject p portfoliopart=1 n_portfolioparts=2 out=pp;
  runproject p portfoliopart=2 n_portfolioparts=2 out=pp;
  runproject p portfoliopart=1 n_portfolioparts=2 endpart=3 out=agf;
  runproject p portfoliopart=1 n_portfolioparts=2 out=ppf;
  runproject p aggregations n_portfolioparts=2 partlib=ag out=agc;
  runproject p portfoliopart=1 n_portfolioparts=2 out=pv values;
  runproject p portfoliopart=2 n_portfolioparts=2 out=pv values;
  runproject q portfoliopart=1 n_portfolioparts=2 out=qm allstates mktrates;
  runproject q portfoliopart=2 n_portfolioparts=2 out=qm allstates mktrates;
run;
data keep.pairs; set keep.good; if EXPOSUREID = 'L2' then amount = 20; run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=2 n_portfolioparts=2 endpart=3 out=ag20;
run;
data keep.mkt; spread = 0.01; run;
data keep.pairs; set keep.good; run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=1 n_portfolioparts=2 out=pv;
  runproject p portfoliopart=2 n_portfolioparts=2 out=pv;
  runproject q portfoliopart=1 n_portfolioparts=2 out=qm allstates;
  runproject q portfoliopart=2 n_portfolioparts=2 out=qm allstates;
run;
data keep.mkt; spread = 0; run;
data keep.pairs; set keep.good; MITIGATIONTYPE = 'Nope'; run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=2 n_portfolioparts=2 endpart=3 out=agf;
run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=2 n_portfolioparts=2 out=ppf;
run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=1 n_portfolioparts=2 endpart=3 out=agb;
run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=2 n_portfolioparts=2 endpart=3 out=agb;
run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=1 n_portfolioparts=2 out=ppb;
run;
proc zozu; environment open=fp 'lib';
  runproject p portfoliopart=2 n_portfolioparts=2 out=ppb;
run;
QOR
mkdir keepwork
"$qor" --msgids --log book.log book.qor > /dev/null 2>&1
grep -q "598/315" book.log || { echo "FAIL: no part failed for its unknown mitigation type"; exit 1; }
for lib in whole ag pp agf ppf agc pv qm ag20 agb ppb; do
  [ -d "lib/$lib" ] || { echo "FAIL: the run into $lib left no output"; grep -E "ERROR|Internal" book.log; exit 1; }
done

# One combination, run as a program of its own: its title, its statement, the code it must end
# with, and the texts its log must hold (the log's lines read as one).
combine() {
  local title=$1 statement=$2 code=$3; shift 3
  # WORK is the program's own: the pairs and the market come from a library of the test's.
  local parts=${statement##*partlib=}; parts=${parts%% *}
  cat > "$title.qor" <<QOR
options generic nodate;
libname keep 'keepwork';
libname $parts 'lib/$parts';
data keep.pairs; set keep.good; run;
data keep.mkt; spread = ${spread:-0}; run;
proc zozu;
  environment open=fp 'lib';
  $statement
run;
QOR
  timeout 120 "$qor" --msgids --log "$title.log" "$title.qor" > /dev/null 2>&1
  local status=$?
  [ "$status" = "$code" ] || { echo "FAIL: $title: code $status, not $code"; grep -E "ERROR|WARNING" "$title.log"; failures=$((failures + 1)); }
  grep -q "Internal" "$title.log" && { echo "FAIL: $title: an internal error is logged"; failures=$((failures + 1)); }
  local said
  for said in "$@"; do
    tr '\n' ' ' < "$title.log" | sed 's/  */ /g' | grep -qF "$said" ||
      { echo "FAIL: $title: the log does not say \"$said\":"; grep -E "ERROR|WARNING" "$title.log"; failures=$((failures + 1)); }
  done
}

# The good parts combine to the whole run's cells.
combine good_aggregations "runproject p aggregations n_portfolioparts=2 partlib=ag out=agc;" 0
combine good_results "runproject p results n_portfolioparts=2 partlib=pp out=ppc;" 0

# A failed part fails the combination, one part or both, named with its member.
combine failed_part_aggregations "runproject p aggregations n_portfolioparts=2 partlib=agf out=c1;" 1 \
  "ERROR: The run of portfolio part 2 of 2 in library AGF failed" "aggregation member AGS_1_1_2_2"
combine failed_parts_aggregations "runproject p aggregations n_portfolioparts=2 partlib=agb out=c2;" 1 \
  "ERROR: The run of portfolio part 1 of 2 in library AGB failed" "ERROR: The run of portfolio part 2 of 2 in library AGB failed"
combine failed_part_results "runproject p results n_portfolioparts=2 partlib=ppf out=c3;" 1 \
  "ERROR: The run of portfolio part 2 of 2 in library PPF failed" "price member ALLPRICE_1_1_2_2_V"
combine failed_parts_results "runproject p results n_portfolioparts=2 partlib=ppb out=c4;" 1 \
  "ERROR: The run of portfolio part 1 of 2 in library PPB failed"
if grep -q "598/1259" failed_part_aggregations.log; then echo "FAIL: the combination over a failed part says it ran"; failures=$((failures + 1)); fi

# A header bit of an aggregation member, and a mitigation member of another run: refused, the
# combination's output kept byte for byte.
(cd lib/agc && find . -type f | sort | xargs md5sum) > agc.before
cp -r lib/ag lib/agbit
python3 - lib/agbit/ags_1_1_2_2.qor7bput <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
assert data[112] & 8, "the member says it wrote no mitigation rows"
data[112] &= ~8
open(path, "wb").write(bytes(data))
PY
combine header_bit "runproject p aggregations n_portfolioparts=2 partlib=agbit out=agc;" 1 \
  "ERROR: The aggregation member AGS_1_1_2_2 in library AGBIT is refused: it is not as the run of portfolio part 2 of 2 wrote it"
cp -r lib/ag lib/agrep
cp lib/ag20/allmitigation_1_1_2_2.qor7bdat lib/agrep/
combine replaced_mitigation "runproject p aggregations n_portfolioparts=2 partlib=agrep out=agc;" 1 \
  "ERROR: The mitigation member ALLMITIGATION_1_1_2_2 in library AGREP is refused: it is not as the run of portfolio part 2 of 2 wrote it"
(cd lib/agc && find . -type f | sort | xargs md5sum) > agc.after
cmp -s agc.before agc.after || { echo "FAIL: a refused combination changed the output agc"; failures=$((failures + 1)); }

# Parts that keep no record of their run (as an earlier build wrote them) are read as before,
# even with a price member rewritten: the figures are the whole run's (K8's MtM 980 at spread 0).
cp -r lib/pp lib/ppold
rm lib/ppold/partrun_*.txt
cat > rewrite.qor <<'QOR'
libname ppold 'lib/ppold';
data ppold.allprice_1_1_2_2_v; set ppold.allprice_1_1_2_2_v; keep InstNumber StateNumber Value; run;
QOR
"$qor" rewrite.qor > /dev/null 2>&1 || { echo "FAIL: the member could not be rewritten"; failures=$((failures + 1)); }
combine earlier_build "runproject p results n_portfolioparts=2 partlib=ppold out=ppoldc;" 0
cat > old.qor <<'QOR'
libname ppoldc 'lib/ppoldc';
proc export data=ppoldc.summary outfile="old.csv" dbms=csv replace raw; run;
QOR
"$qor" old.qor > /dev/null 2>&1
k8=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next } $col["CounterpartyID"] == "K8" { print $col["MtM"] }' old.csv)
[ "$k8" = 980 ] || { echo "FAIL: earlier_build: K8's MtM is $k8, not 980"; failures=$((failures + 1)); }

# Members an earlier run of the parts left: left out, said; the combined values are the parts'.
spread=0.01 combine stale_values "runproject p results n_portfolioparts=2 partlib=pv out=pvc values;" 0 \
  "WARNING: VALUES is not written by the run of project p: the portfolio part member PV.VALUES_1_1_1_2 is left out: it was not written by the run of portfolio part 1 of 2"
[ -e lib/pvc/values.qor7bdat ] && { echo "FAIL: stale_values: VALUES was written"; failures=$((failures + 1)); }
cat > values.qor <<'QOR'
libname pvc 'lib/pvc';
proc export data=pvc.summary outfile="summary.csv" dbms=csv replace raw; run;
QOR
"$qor" values.qor > /dev/null 2>&1
k8=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next } $col["CounterpartyID"] == "K8" { print $col["MtM"] }' summary.csv)
[ "$k8" = 975 ] || { echo "FAIL: stale_values: K8's MtM is $k8, not 975"; failures=$((failures + 1)); }

# The parts' base-case rates of the first runs, which the second runs did not write: left out
# (project q takes no mitigation pass, so its combination takes the parts' states and rates).
spread=0.01 combine stale_rates "runproject q results n_portfolioparts=2 partlib=qm out=qmc mktrates;" 0 \
  "WARNING: MKTRATES is not written by the run of project q: the member QM.MKTRATES of its portfolio parts is left out: no run of the parts combined wrote it"
[ -e lib/qmc/mktrates.qor7bdat ] && { echo "FAIL: stale_rates: MKTRATES was written"; failures=$((failures + 1)); }

# The harness's switch, set in a user's environment, is said.
for way in parts valuelib; do
  cat > way.qor <<'QOR'
options generic nodate;
libname keep 'keepwork';
data keep.pairs; set keep.good; run;
data keep.mkt; spread = 0; run;
proc zozu; environment open=fp 'lib';
  runproject p out=way;
run;
QOR
  QOR_RUNPROJECT=$way "$qor" --msgids --log "way_$way.log" way.qor > /dev/null 2>&1
  tr '\n' ' ' < "way_$way.log" | sed 's/  */ /g' |
    grep -qF "NOTE: The environment variable QOR_RUNPROJECT takes the run of project p the long way round ($way)" ||
    { echo "FAIL: QOR_RUNPROJECT=$way is not said in the log"; failures=$((failures + 1)); }
done

[ "$failures" = 0 ] && echo "all cases passed"
exit $((failures > 0))
