#!/usr/bin/env bash
# PROC EXPORT's default CSV is read by other tools without conversion: a value-at-risk run by a
# series simulation (P/L -10..9 of one position worth 100) exports SUMMARY and SIMSTAT, and
# python3's csv module finds every number readable by float() at full precision, every date in
# ISO 8601, no name with leading blanks; the values match the closed forms of the P/L set
# (VaR 8.5 and ES 9.5 at ALPHA 0.125 under PCTLDEF 1, the mean, the population deviation, the
# extremes). FORMATTED still writes what the formats show.
set -u
qor=$1; data=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/scratch"
cp "$data/sim_changes.csv" "$data/sim_pos.csv" "$data/sim_mkt.csv" "$work/data/"
export QORUSER=$work/qoruser
cat > "$work/export.qor" <<'PROGRAM'
proc import datafile="data/sim_changes.csv" out=work.chg dbms=csv replace; run;
proc import datafile="data/sim_pos.csv" out=work.pos dbms=csv replace; run;
proc import datafile="data/sim_mkt.csv" out=work.mkt dbms=csv replace; run;
proc zozu;
  environment new=simenv 'data/scratch';
  declare rfvars=(x) num var mlevel=2 instvars=(qty) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty Holding) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata chg file=work.chg type=changes variables=(x);
  simulation ser method=scenario data=chg horizon="1" match=0;
  project p1 portfolio=bookfile analysis=ser marketdata=(cur chg) rundate='15MAR2021'd
          outpath='data/scratch' simstats;
  runproject p1 pctldef=1 alpha=0.125 vardef=1 out=r1;
run;
libname r1 'data/scratch/r1';
proc export data=r1.summary outfile="summary.csv" dbms=csv replace; run;
proc export data=r1.simstat outfile="simstat.csv" dbms=csv replace; run;
proc export data=r1.simstat outfile="formatted.csv" dbms=csv replace formatted; run;
PROGRAM
(cd "$work" && "$qor" export.qor > "$work/out" 2>&1) || { echo "FAIL the run"; cat "$work/out"; exit 1; }
cd "$work" && python3 - <<'CHECK'
import csv, datetime, statistics, sys
failures = []
def check(what, ok):
    if not ok: failures.append(what)
pl = list(range(-10, 10))
dates = {"BaseDate": datetime.date(2021, 3, 15), "_date_": datetime.date(2021, 3, 16)}
text_columns = {"ResultName", "SimulationPart", "SimulationPartLabel"}
for name in ("summary.csv", "simstat.csv"):
    with open(name, newline="") as f:
        rows = list(csv.DictReader(f))
    check(name + " has rows", len(rows) > 0)
    for row in rows:
        for column, field in row.items():
            if column in dates:
                try: check(f"{name} {column} {field!r} is the date", datetime.date.fromisoformat(field) == dates[column])
                except ValueError: failures.append(f"{name} {column} {field!r} is not an ISO date")
            elif column in text_columns:
                check(f"{name} {column} {field!r} has no leading blank", field == field.lstrip())
            elif field != "":
                try: float(field)
                except ValueError: failures.append(f"{name} {column} {field!r} is not a number")
    first = rows[0]
    check(f"{name} MtM", float(first["MtM"]) == 100)
    check(f"{name} VaR", float(first["VaR"]) == 8.5)
with open("simstat.csv", newline="") as f:
    row = next(csv.DictReader(f))
check("ResultName", row["ResultName"] == "1. ser: 1. P/L")
check("ES", float(row["ES"]) == 9.5)
check("Mean", float(row["Mean"]) == statistics.fmean(pl))
check("Std", abs(float(row["Std"]) - statistics.pstdev(pl)) <= 1e-14 * statistics.pstdev(pl))
check("Min and Max", (float(row["Min"]), float(row["Max"])) == (-10, 9))
with open("formatted.csv", newline="") as f:
    row = next(csv.DictReader(f))
check("FORMATTED keeps the display form", row["BaseDate"] == "15MAR2021" and row["Std"] == "5.77")
for failure in failures: print("FAIL", failure)
sys.exit(1 if failures else 0)
CHECK
status=$?
[ $status = 0 ] && echo "all cases passed"
exit $status
