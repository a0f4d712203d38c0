#!/usr/bin/env bash
# Runs the programs of a folder in name order, each a new process, in one fresh directory holding
# a copy of tests/e2e/data/, then compares every data set of each result directory one_<name>
# (written by the process that defined the projects) with those of two_<name> (written by a
# later process that only opened the saved environment): a run must not depend on the process.
# Every program must end with status 0 and log no ERROR line.
# usage: run_reopened.sh QOR FOLDER
set -u
qor=$1; dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/data"
cp -r "$here/data/." "$work/run/data"
rm -rf "$work/run/data/scratch"; mkdir -p "$work/run/data/scratch"
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
export QORUSER="$work/run/qoruser"
failed=0
for prog in $(ls "$dir"/*.qor | sort); do
  base=$(basename "$prog" .qor)
  cp "$prog" "$work/run/$base.qor"
  (cd "$work/run" && "$qor" --log "$work/$base.log" --print "$work/$base.lst" "$base.qor" >"$work/$base.out" 2>&1)
  status=$?
  if [ "$status" != 0 ] || grep -Eq '^([0-9]+/[0-9]+ )?ERROR' "$work/$base.log"; then
    echo "$base: exit status $status"; grep -E 'ERROR' "$work/$base.log" | head -10; cat "$work/$base.out"
    failed=1
  fi
done
pairs=0
for one in "$work"/run/data/scratch/one_*; do
  [ -d "$one" ] || continue
  two="${one%/*}/two_${one##*/one_}"
  if [ ! -d "$two" ]; then echo "no ${two##*/} beside ${one##*/}"; failed=1; continue; fi
  pairs=$((pairs + 1))
  python3 "$here/compare_datasets.py" "$one" "$two" "$(dirname "$qor")/../clients/python" || { echo "${one##*/} differs"; failed=1; }
done
[ "$pairs" -gt 0 ] || { echo "no result directories were compared"; failed=1; }
exit $failed
