#!/usr/bin/env bash
# A cash-flow analysis that borrows a simulation reruns from the states its first run kept
# (STATELIB=) and writes the same rows. A book of dated flows in EUR and USD (the e2e data
# cfb_flows.csv), valued at a flat yield of its currency, is reported under a covariance simulation
# (40 draws), a historical one (55 windows of 5 days) and a series one (4 scenarios), each borrowed
# by a cash-flow analysis with yearly buckets. The rerun reads every state back from the first
# run's STATES view, prices them again and must give SIMSTAT and SIMVALUE byte for byte as the
# first run wrote them (exported raw, every digit).
set -u
qor=$1
data=$(cd "$(dirname "$0")/../e2e/data" && pwd)
. "$(dirname "$0")/isolated_work.sh"

cat > first.qor <<QOR
options generic nodate;
libname cfd 'lib';
proc import datafile="$data/cfb_flows.csv" out=work.flows dbms=csv replace; run;
proc import datafile="$data/cfb_mkt.csv" out=work.mkt dbms=csv replace; run;
proc import datafile="$data/cfb_hist.csv" out=cfd.hist dbms=csv replace; run;
proc import datafile="$data/cfb_scen.csv" out=work.scen dbms=csv replace; run;
proc import datafile="$data/cfb_cov.csv" out=work.cov dbms=csv replace; run;
proc zozu;
  environment new=cfr 'lib' autosave;
  declare rfvars=(yeur yusd) num var mlevel=2 rfvars=(usdeur) num fx_spot fromcur=USD tocur=EUR;
  method flat kind=price;
    if Currency = 'USD' then y = yusd; else y = yeur;
    n = n_cash_flows();
    v = 0;
    do k = 1 to n;
      call cashflow(k, d, cur, a);
      t = (d - _date_) / 365.25;
      if t > 0 then v = v + a / (1 + y) ** t;
      else v = v + a;
    end;
    _value_ = v;
  endmethod;
  instrument Bond kind=cashflows variables=(Currency ALtype) methods=(price flat);
  instdata bonds file=work.flows format=cash_flow;
  sources book bonds;
  read book out=bookfile;
  marketdata mkt file=work.mkt type=current;
  marketdata hist file=cfd.hist type=timeseries variables=(usdeur yeur yusd) interval=day;
  marketdata scen file=work.scen type=scenarios variables=(usdeur yeur yusd);
  marketdata cov file=work.cov type=covariance variables=(usdeur yeur yusd) interval=day;
  timegrid yearly y=(1 2 3 4 5);
  simulation hs method=historical data=hist horizon="5" interval=day overlap;
  simulation cv method=covariance data=cov nrep=40 seed=11 horizon="1" interval=day;
  simulation ser method=scenario data=scen;
  cashflow c_all all analysis=(cv);
  cashflow h_simple simple analysis=(hs);
  cashflow r_cum cum analysis=(ser);
  crossclass byCur Currency;
  project p portfolio=bookfile crossclass=byCur marketdata=(mkt hist scen cov) rundate='31DEC2025'd
          analysis=(c_all h_simple r_cum) currency=EUR cfbucket=yearly outpath='lib'
          allstates simstats simvalues;
  runproject p out=s1;
run;
QOR
cat > rerun.qor <<QOR
options generic nodate;
libname cfd 'lib';
proc import datafile="$data/cfb_mkt.csv" out=work.mkt dbms=csv replace; run;
proc import datafile="$data/cfb_scen.csv" out=work.scen dbms=csv replace; run;
proc import datafile="$data/cfb_cov.csv" out=work.cov dbms=csv replace; run;
libname s1 'lib/s1';
proc zozu;
  environment open=cfr 'lib';
  runproject p statelib=s1 out=s2;
run;
libname s2 'lib/s2';
proc export data=s1.simstat outfile="simstat_1.csv" dbms=csv replace raw; run;
proc export data=s2.simstat outfile="simstat_2.csv" dbms=csv replace raw; run;
proc export data=s1.simvalue outfile="simvalue_1.csv" dbms=csv replace raw; run;
proc export data=s2.simvalue outfile="simvalue_2.csv" dbms=csv replace raw; run;
QOR
"$qor" --msgids --log first.log first.qor > /dev/null 2>&1 ||
  { echo "FAIL: the first run failed"; grep -E "ERROR|Internal" first.log; exit 1; }
"$qor" --msgids --log rerun.log rerun.qor > /dev/null 2>&1 ||
  { echo "FAIL: the rerun from the kept states failed:"; grep -E "ERROR|Internal" rerun.log; failures=$((failures + 1)); }
grep -E "ERROR|Internal" rerun.log && { echo "FAIL: the rerun's log holds an error"; failures=$((failures + 1)); }
for set in simstat simvalue; do
  # Each analysis writes its rows: a header alone would make the comparison empty.
  for a in c_all h_simple r_cum; do
    grep -qw "$a" "${set}_1.csv" || { echo "FAIL: the first run's $set has no row of $a"; failures=$((failures + 1)); }
  done
  cmp "${set}_1.csv" "${set}_2.csv" ||
    { echo "FAIL: the rerun's $set differs from the first run's:"; diff "${set}_1.csv" "${set}_2.csv" | head -20
      failures=$((failures + 1)); }
done
exit $((failures > 0))
