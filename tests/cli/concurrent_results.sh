#!/usr/bin/env bash
# Four runs write their results into one output at once, round after round: two price the book on
# market data A (x = 2), two on B (x = 3), each on a valuation date of its own, so that every member
# names the run that wrote it. After every round the output holds one run's set whole (SUMMARY,
# SCEN and INSTVALS of one date, with the values of that date's market data), and that run said in
# its log that its results are kept (598/4772); every run said either that (status 0) or that its
# results were not kept (598/4773 or 4774, a non-zero status).
set -u
qor=$1
rounds=${2:-12}
. "$(dirname "$0")/isolated_work.sh"
mkdir out

dates=(15MAR2021 16MAR2021 17MAR2021 18MAR2021)
markets=(mkta mkta mktb mktb)
cat > setup.qor <<'QOR'
libname keep 'lib';
data keep.lins; length InstID $8; do i = 1 to 4000; InstID = cats('L', i); qty = i; output; end; drop i; run;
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
data _null_; set res.summary; file 'set.txt'; put 'SUMMARY ' BaseDate date9. ' ' MtM 16.2; run;
data _null_; set res.scen; file 'set.txt' mod; put 'SCEN ' EvalDate date9. ' ' BaseCaseValue 16.2; run;
proc means data=res.instvals noprint; var Value; output out=work.total sum=total n=n; run;
data _null_; set res.instvals(obs=1); file 'set.txt' mod; put 'INSTVALS ' BaseDate date9.; run;
data _null_; set work.total; file 'set.txt' mod; put 'TOTAL ' total 16.2 ' ' n; run;
QOR
"$qor" --log setup.log setup.qor >/dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }

# The book's value: sum of qty * x + y over qty = 1..4000.
value() { awk -v x="$1" 'BEGIN { printf "%.2f", x * 4000 * 4001 / 2 + 4000 }'; }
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
      kept+=("${dates[$k]}")
    elif [ "$status" = 0 ]; then
      echo "FAIL round $round: run $k ended with 0 without saying that its results are kept"; failures=$((failures + 1))
    elif ! grep -q "598/477[34]" "w$k.log"; then
      echo "FAIL round $round: run $k (status $status) does not say that its results were not kept"
      failures=$((failures + 1))
    fi
  done
  rm -f set.txt
  "$qor" --log read.log read.qor >/dev/null 2>&1 || { echo "FAIL round $round: the output cannot be read"; cat read.log; exit 1; }
  read -r _ sum_date mtm < <(grep '^SUMMARY ' set.txt)
  read -r _ scen_date base < <(grep '^SCEN ' set.txt | head -1)
  read -r _ inst_date < <(grep '^INSTVALS ' set.txt)
  read -r _ total n < <(grep '^TOTAL ' set.txt)
  if [ "$sum_date" != "$scen_date" ] || [ "$sum_date" != "$inst_date" ]; then
    echo "FAIL round $round: a mixed set: SUMMARY of $sum_date, SCEN of $scen_date, INSTVALS of $inst_date"
    failures=$((failures + 1)); continue
  fi
  writer=-1
  for k in 0 1 2 3; do [ "${dates[$k]}" = "$sum_date" ] && writer=$k; done
  x=2; [ "${markets[$writer]:-}" = mktb ] && x=3
  want=$(value $x)
  if [ "$mtm" != "$want" ] || [ "$base" != "$want" ] || [ "$total" != "$want" ] || [ "$n" != 4000 ]; then
    echo "FAIL round $round: a mixed set of $sum_date: MtM $mtm, BaseCaseValue $base, INSTVALS $total ($n rows); $want wanted"
    failures=$((failures + 1))
  fi
  case " ${kept[*]:-} " in
    *" $sum_date "*) ;;
    *) echo "FAIL round $round: the output holds the set of $sum_date, whose run did not say it kept it (kept: ${kept[*]:-none})"
       failures=$((failures + 1)) ;;
  esac
  [ "$failures" -gt 5 ] && break
done
left=$(cd out/res && ls -A | grep '^\.' | tr '\n' ' ')
[ -z "$left" ] || { echo "FAIL: the output keeps $left"; failures=$((failures + 1)); }
exit $((failures > 0))
