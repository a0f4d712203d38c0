#!/usr/bin/env bash
# Runs the worked example (examples/book_risk.qor) as `make run` does, in a copy of examples/,
# and compares its log and printed output with tests/examples/book_risk.expected, checks
# that every CSV file it exports is there, and that the texts of its graph page are those the
# tutorial's picture shows (docs/tutorial-report.texts, kept by make graph-picture).
set -u
qor=$1; examples=$2; expected=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$examples" "$work/examples"
find "$work/examples/results" -mindepth 1 ! -name .gitignore -exec rm -rf {} +
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
export QORUSER="$work/qoruser"
(cd "$work/examples" && "$qor" --msgids --log "$work/log" --print "$work/print" book_risk.qor >"$work/stdout" 2>&1)
status=$?
{ echo "--- log"; cat "$work/log"; echo "--- print"; cat "$work/print"; cat "$work/stdout"; } |
  sed "s#$work/examples#<run>#g" >"$work/out"
failed=0
[ "$status" = 0 ] || { echo "exit status $status, expected 0"; failed=1; }
for f in instvals scenario dvar simstat summary; do
  [ -s "$work/examples/results/$f.csv" ] || { echo "results/$f.csv was not written"; failed=1; }
done
diff -u "$expected" "$work/out" || failed=1
# The tutorial's picture shows the page the example draws: its texts are those of the page.
python3 "$(dirname "$0")/page_texts.py" "$work/examples/results/report/var.html" \
  "$examples/../docs/tutorial-report.texts" || failed=1
exit $failed
