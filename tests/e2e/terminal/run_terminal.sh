#!/usr/bin/env bash
# PROC MDLE read from a terminal gives the log of the same statements run as a program: the
# statements of mdle_session.txt run once after a PROC MDLE statement in a program, and once
# typed one line at a time into PROC MDLE ... INPUT=TERMINAL (each in a fresh directory). The
# two logs must be equal, and the terminal run must have prompted for every statement.
set -u
qor=$1; here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
for kind in batch terminal; do
  mkdir -p "$work/$kind/data"
  export QORUSER="$work/$kind/qoruser"
  {
    echo "libname mlib 'data';"
    if [ $kind = batch ]; then
      echo "proc mdle lib=mlib cat=env model=typed;"; cat "$here/mdle_session.txt"
    else
      echo "proc mdle lib=mlib cat=env model=typed input=terminal;"
    fi
    echo "run;"
  } >"$work/$kind/session.qor"
  if [ $kind = batch ]; then
    (cd "$work/$kind" && "$qor" --msgids --log log session.qor >stdout 2>&1 </dev/null) || { cat "$work/$kind/log"; exit 1; }
  else
    (cd "$work/$kind" && "$qor" --msgids --log log session.qor >stdout 2>&1 <"$here/mdle_session.txt") || { cat "$work/$kind/log"; exit 1; }
  fi
done
if ! diff -u "$work/batch/log" "$work/terminal/log"; then echo "the terminal session's log differs"; exit 1; fi
prompts=$(grep -o "MDLE> " "$work/terminal/stdout" | wc -l)
if [ "$prompts" -lt 7 ]; then echo "expected a prompt for each of 7 statements, saw $prompts"; cat "$work/terminal/stdout"; exit 1; fi
grep -q "The session saved the model TYPED" "$work/terminal/log" || { echo "the terminal session did not save"; exit 1; }
# The window shows its title, with the model's names, before the first prompt.
head -1 "$work/terminal/stdout" | grep -q "^Model Editor: MLIB.ENV.TYPED$" || { echo "the window's title was not shown first"; cat "$work/terminal/stdout"; exit 1; }
echo "terminal session: same log as the program"
