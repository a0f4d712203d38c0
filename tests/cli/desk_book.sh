# Sourced, after isolated_work.sh and with `qor` set, by the command-line tests that run a book of
# Lin positions by desk: `desk_environment NAME` saves the environment NAME in lib/ (the type Lin,
# each position worth qty * x + y, the cross-classification byDesk, the sensitivity sens to x and
# the scenario up, x + 0.5), and ends the test when that fails.
desk_environment() {
  cat > setup.qor <<QOR
proc zozu;
  environment new=$1 'lib';
  declare instvars=(desk) char var instvars=(qty) num var rfvars=(x y) num var;
  method lin kind=price; _value_ = qty * x + y; endmethod;
  instrument Lin variables=(qty desk) methods=(price lin);
  crossclass byDesk desk;
  sensitivity sens vars=(x);
  scenario up x = 0.5 abs;
  environment save;
run;
QOR
  "$qor" --log setup.log setup.qor > /dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }
}
