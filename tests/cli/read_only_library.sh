#!/usr/bin/env bash
# An environment in a library the user may read but not write: it opens (its catalog read as it
# is, with nothing made beside it), a project of it runs into an output path the user can write and
# its output is listed, and a save of a change is refused with 598/3084. The library is left as it
# was. The tests run as root, who writes anywhere: the user is then uid 65534 (setpriv); anyone
# else is the user, with the library's write right taken away.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"

if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null; then echo "SKIP: running as root without setpriv to drop to another user"; exit 77; fi
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
else
  as_user() { "$@"; }
fi

positions="data work.pos; length InstID \$8; InstID = 'a'; qty = 2; output; InstID = 'b'; qty = 3; output; run;
data work.mkt; x1 = 1.5; output; run;"
printf '%s\n' "$positions" "proc zozu;
  environment new=desk 'lib';
  declare instvars=(qty) num var rfvars=(x1) num var;
  method lin kind=price; _value_ = qty * x1; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  marketdata mkt file=work.mkt type=current;
  scenario up x1 = 0.5 abs;
  read book out=bookfile;
  project p1 portfolio=bookfile analysis=(up) marketdata=(mkt) rundate='15MAR2021'd out=res outpath='user/out';
  environment save;
run;" > make.qor
if ! "$qor" make.qor >"$work/out" 2>&1; then echo "FAIL: the environment could not be made"; cat "$work/out"; exit 1; fi

printf '%s\n' "$positions" "proc zozu;
  environment open=desk 'lib';
  read book out=bookfile;
  runproject p1;
  print output=res;
run;
proc zozu;
  environment open=desk 'lib';
  scenario down x1 = -0.5 abs;
  environment save;
run;" > use.qor
# The user's own places: the profile, the log and the project's output path.
mkdir user
chmod 755 "$work" && chmod 644 use.qor
if [ "$(id -u)" = 0 ]; then chown 65534:65534 user; else chmod a-w lib; fi
before=$(cd lib && find . | sort && cat desk.qor7bcat | cksum)
QORUSER="$work/user/profile" as_user "$qor" --msgids --log "$work/user/log" use.qor >"$work/out" 2>&1
status=$?
after=$(cd lib && find . | sort && cat desk.qor7bcat | cksum)
[ "$(id -u)" = 0 ] || chmod u+w lib

check() {   # check WHAT PATTERN: the log or the listing must hold the pattern
  cat "$work/user/log" "$work/out" | grep -q -- "$2" || { echo "FAIL: $1 (no \"$2\")"; failures=$((failures + 1)); }
}
check "the environment opens" "Environment desk at .* is held"
check "the project runs" "598/1259 NOTE: Project p1 ran; 2 positions were valued"
check "its output is listed" "598/2195   Result files: 2"
check "the save is refused" "598/3084 ERROR: The library of environment desk cannot be written; nothing is saved"
if grep -q "598/3053\|readonly database\|save lock" "$work/user/log"; then
  echo "FAIL: the read-only library was not opened as it is"; failures=$((failures + 1))
fi
[ "$status" = 1 ] || { echo "FAIL: exit status $status, expected 1 (the refused save)"; failures=$((failures + 1)); }
[ "$before" = "$after" ] || { echo "FAIL: the library changed: $before / $after"; failures=$((failures + 1)); }
[ "$failures" = 0 ] || { cat "$work/user/log" "$work/out"; }
exit $((failures > 0))
