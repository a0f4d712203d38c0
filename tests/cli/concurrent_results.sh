#!/usr/bin/env bash
# Four runs write their results into one output at once, round after round: two price the book on
# market data A (x = 2), two on B (x = 3), each on a valuation date of its own, so that every member
# names the run that wrote it. After every round the output holds one run's set whole (SUMMARY,
# SCEN and INSTVALS of one date, with the values of that date's market data), and that run said in
# its log that its results are kept (598/4772); every run said either that (status 0) or that its
# results were not kept (598/4773 or 4774, a non-zero status).
set -u
qor=$1
rounds=${2:-6}
positions=2500
. "$(dirname "$0")/isolated_work.sh"
mkdir out

dates=(15MAR2021 16MAR2021 17MAR2021 18MAR2021)
iso=("2021-03-15 " "2021-03-16 " "2021-03-17 " "2021-03-18 ")
markets=(mkta mkta mktb mktb)
cat > setup.qor <<QOR
libname keep 'lib';
data keep.lins; length InstID \$8; do i = 1 to $positions; InstID = cats('L', i); qty = i; output; end; drop i; run;
data keep.mkta; x = 2; y = 1; run;
data keep.mktb; x = 3; y = 1; run;
QOR
for k in 0 1 2 3; do
  cat >> setup.qor <<QOR
proc zozu;
  environment new=w$k 'lib';
  declare instvars=(qty) num var rfvars=(x y) num var;
  method lin kind=price; _value_ = qty * x + y; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata lins file=keep.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=keep.${markets[$k]} type=current;
  scenario up x = 0.5 abs;
  project p1 portfolio=bookfile analysis=(up) marketdata=(cur) rundate='${dates[$k]}'d
          out=res outpath='out' instvals;
  environment save;
run;
QOR
  printf '%s\n' "libname keep 'lib';" "proc zozu;" "  environment open=w$k 'lib';" "  runproject p1;" "run;" > run$k.qor
done
cat > read.qor <<'QOR'
libname res 'out/res';
proc export data=res.summary outfile='summary.csv' replace; run;
proc export data=res.scen outfile='scen.csv' replace; run;
proc export data=res.instvals outfile='instvals.csv' replace; run;
QOR
# column FILE NAME: the values of a column of an exported CSV, one a line.
column() { awk -F, -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i; next } c { print $c }' "$1"; }
"$qor" --log setup.log setup.qor >/dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }

# The book's value: sum of qty * x + y over qty = 1..positions.
value() { awk -v x="$1" -v n="$positions" 'BEGIN { printf "%.2f", x * n * (n + 1) / 2 + n }'; }
for round in $(seq 1 "$rounds"); do
  pids=()
  for k in 0 1 2 3; do
    "$qor" --msgids --log "w$k.log" "run$k.qor" >/dev/null 2>&1 &
    pids+=($!)
  done
  kept=()
  for k in 0 1 2 3; do
    wait "${pids[$k]}"; status=$?
    if grep -q "598/4772" "w$k.log"; then
      [ "$status" = 0 ] || { echo "FAIL round $round: run $k says its results are kept but ended with $status"; failures=$((failures + 1)); }
      kept+=("${iso[$k]}")
    elif grep -q "598/4798" "w$k.log"; then
      kept+=("${iso[$k]}")   # a failed run that kept what it wrote
    elif [ "$status" = 0 ]; then
      echo "FAIL round $round: run $k ended with 0 without saying that its results are kept"; failures=$((failures + 1))
    elif ! grep -q "598/477[34]" "w$k.log"; then
      echo "FAIL round $round: run $k (status $status) does not say that its results were not kept"
      failures=$((failures + 1))
    fi
  done
  rm -f summary.csv scen.csv instvals.csv
  "$qor" --log read.log read.qor >/dev/null 2>&1 || { echo "FAIL round $round: the output cannot be read"; cat read.log; exit 1; }
  sum_date=$(column summary.csv BaseDate | sort -u | tr '\n' ' ')
  mtm=$(column summary.csv MtM | awk '{ printf "%.2f", $1 }')
  scen_date=$(column scen.csv EvalDate | sort -u | tr '\n' ' ')
  base=$(column scen.csv BaseCaseValue | head -1 | awk '{ printf "%.2f", $1 }')
  inst_date=$(column instvals.csv BaseDate | sort -u | tr '\n' ' ')
  total=$(column instvals.csv Value | awk '{ s += $1 } END { printf "%.2f", s }')
  n=$(column instvals.csv Value | wc -l)
  if [ "$sum_date" != "$scen_date" ] || [ "$sum_date" != "$inst_date" ]; then
    echo "FAIL round $round: a mixed set: SUMMARY of $sum_date, SCEN of $scen_date, INSTVALS of $inst_date"
    failures=$((failures + 1)); continue
  fi
  writer=-1
  for k in 0 1 2 3; do [ "${iso[$k]}" = "$sum_date" ] && writer=$k; done
  if [ "$writer" -lt 0 ]; then
    echo "FAIL round $round: the output holds a set of $sum_date, which no run wrote"; failures=$((failures + 1)); continue
  fi
  x=2; [ "${markets[$writer]}" = mktb ] && x=3
  want=$(value $x)
  if [ "$mtm" != "$want" ] || [ "$base" != "$want" ] || [ "$total" != "$want" ] || [ "$n" != "$positions" ]; then
    echo "FAIL round $round: a mixed set of $sum_date: MtM $mtm, BaseCaseValue $base, INSTVALS $total ($n rows); $want wanted"
    failures=$((failures + 1))
  fi
  case "|$(printf '%s|' "${kept[@]:-}")" in
    *"|$sum_date|"*) ;;
    *) echo "FAIL round $round: the output holds the set of $sum_date, whose run did not say it kept it (kept: ${kept[*]:-none})"
       failures=$((failures + 1)) ;;
  esac
  [ "$failures" -gt 5 ] && break
done
left=$(cd out/res && ls -A | grep '^\.' | tr '\n' ' ')
[ -z "$left" ] || { echo "FAIL: the output keeps $left"; failures=$((failures + 1)); }
exit $((failures > 0))
