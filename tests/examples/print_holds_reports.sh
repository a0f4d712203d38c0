#!/usr/bin/env bash
# Runs the worked example without OPTIONS GENERIC, so that its runs report the memory they used:
# the print file (standard output) must hold reports only, no line a note ("NOTE: ..."), the
# memory report among them as a heading naming the run and a table ending in its total; the log
# keeps the same figures as notes.
set -u
qor=$1; examples=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$examples" "$work/examples"
find "$work/examples/results" -mindepth 1 ! -name .gitignore -exec rm -rf {} +
grep -v -i '^options generic;' "$examples/book_risk.qor" >"$work/examples/book_risk.qor"
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
export QORUSER="$work/qoruser"
(cd "$work/examples" && "$qor" --log "$work/log" book_risk.qor >"$work/stdout" 2>"$work/stderr")
status=$?
failed=0
[ "$status" = 0 ] || { echo "exit status $status, expected 0"; cat "$work/log"; failed=1; }
if grep -n '^NOTE:' "$work/stdout"; then echo "the print file holds the notes above"; failed=1; fi
grep -q '^Memory used by project daily$' "$work/stdout" ||
  { echo "no memory report of project daily on the print file"; failed=1; }
grep -Eq '^    Total +[0-9]+ K$' "$work/stdout" || { echo "no total row in the memory report"; failed=1; }
grep -q '^NOTE: Memory used by project daily:$' "$work/log" ||
  { echo "the log lost the memory notes"; failed=1; }
[ "$failed" = 0 ] || { echo "--- print"; cat "$work/stdout"; }
exit $failed
