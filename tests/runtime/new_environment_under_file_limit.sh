#!/usr/bin/env bash
# ENVIRONMENT NEW= under file-size limits at which the catalog cannot be made: the step fails
# and leaves no catalog behind (nor its log files); the next NEW= of the same name without a limit
# makes the environment, and OPEN= then finds it. A catalog file that such a failure left in an
# earlier release (empty, or one page without a log) is replaced by NEW= as well.
set -u
qor=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p data/scratch
export QORUSER="$work/qoruser"
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
printf "options generic;\nproc zozu;\n  environment new=e 'data/scratch';\n  declare rfvars=(x1) num var;\n  environment save;\nrun;\n" > new.qor
printf "options generic;\nproc zozu;\n  environment open=e 'data/scratch';\n  print riskfactors;\nrun;\n" > open.qor
failed=0
for blocks in 2 4 16; do
  (ulimit -f "$blocks"; "$qor" --log limited.log new.qor >/dev/null 2>&1)
  status=$?
  if [ "$status" -eq 0 ]; then echo "limit $blocks: the creation did not fail"; cat limited.log; failed=1; fi
  if ls data/scratch/e.qor7bcat* >/dev/null 2>&1; then
    echo "limit $blocks: the failed creation left files:"; ls -la data/scratch; failed=1
  fi
  if ! "$qor" --log new.log new.qor >/dev/null 2>&1; then echo "limit $blocks: the next NEW= failed"; cat new.log; failed=1; fi
  if ! "$qor" --log open.log --print open.lst open.qor >/dev/null 2>&1 || ! grep -q "x1" open.lst; then
    echo "limit $blocks: OPEN= after the NEW= failed"; cat open.log; failed=1
  fi
  rm -rf data/scratch; mkdir -p data/scratch
done
# Leftovers of a failed creation: an empty file, and a database of its first page alone.
: > data/scratch/e.qor7bcat
if ! "$qor" --log new.log new.qor >/dev/null 2>&1; then echo "an empty catalog blocks NEW="; cat new.log; failed=1; fi
rm -rf data/scratch; mkdir -p data/scratch
{ printf 'SQLite format 3\000\020\000'; head -c 4078 /dev/zero; } > data/scratch/e.qor7bcat
: > data/scratch/e.qor7bcat-wal
if ! "$qor" --log new.log new.qor >/dev/null 2>&1; then echo "a one-page catalog blocks NEW="; cat new.log; failed=1; fi
if ! "$qor" --log open.log --print open.lst open.qor >/dev/null 2>&1 || ! grep -q "x1" open.lst; then
  echo "OPEN= after replacing a one-page catalog failed"; cat open.log; failed=1
fi
exit $failed
