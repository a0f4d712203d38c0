# Sourced, after isolated_work.sh, by the command-line tests that build a book of the positions
# of tests/e2e/data/lin10.csv: `data`, the folder of the e2e data, `lin_import`, the step that
# imports the positions into WORK.LIN, and `lin_type`, the PROC ZOZU lines that define the
# instrument type Lin (each position worth qty * x1) and its instrument data lin.
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e/data" && pwd)
lin_import="proc import datafile=\"$data/lin10.csv\" out=work.lin replace; run;"
lin_type() {
  cat <<QOR
  declare instvars=(qty) num var rfvars=(x1) num var;
  method lin kind=price; _value_ = qty * x1; endmethod;
  instrument Lin variables=(qty Holding ShortPosition) methods=(price lin);
  instdata lin file=work.lin type=Lin format=simple;
QOR
}
