#!/usr/bin/env bash
# Runs a qor program (or the programs of a scenario directory, in order, in one directory) twice:
# as it is, and with every re-pricing avoidance turned off (QOR_REPRICE=all: every position priced
# in every state, no instrument taking the prices of the one before). Reuse must never change a
# result, so every data set the two runs leave (those written under the run's directory and,
# copied out at the end of each program, those of WORK) must be the same bit for bit, apart from
# the times stored in its header, and so must the printed output and the exit status. The log is
# not compared: it may tell how many states were priced. Data, set-up scripts and .env files as in
# run_e2e.sh.
set -u
qor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); target=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
if [ -d "$target" ]; then
  dir=$(cd "$target" && pwd)
  programs=$(ls "$dir"/*.qor "$dir"/*.calls 2>/dev/null | sort)
  data="$dir/data"; [ -d "$data" ] || data="$dir/../../data"
else
  dir=$(cd "$(dirname "$target")" && pwd)
  programs="$dir/$(basename "$target")"
  data="$dir/data"
fi
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
# Both ways run in the same directory (a data set may hold the path it was written to), which is
# then kept under the way's name.
run="$work/run"
for way in reuse reprice; do
  mkdir -p "$run"
  [ -d "$data" ] && mkdir -p "$run/data" && cp -r "$data/." "$run/data"
  rm -rf "$run/data/scratch"; mkdir -p "$run/data/scratch"
  export QORUSER="$run/qoruser"
  setting=; [ "$way" = reprice ] && setting=all
  : >"$work/$way.out"
  for prog in $programs; do
    if [ "${prog%.calls}" != "$prog" ]; then
      base=$(basename "$prog" .calls)
      (cd "$run" && QOR_REPRICE=$setting "$(dirname "$qor")/service_driver" --log "$work/log" "$prog" \
         >"$work/calls.out" 2>&1)
      echo "--- $base status $?" >>"$work/$way.out"
      continue
    fi
    base=$(basename "$prog" .qor)
    mkdir -p "$run/keptwork/$base"
    # WORK goes with the process: its members are copied out after the program's own steps.
    { cat "$prog"; printf '\nrun; quit;\nlibname qkeptwk "keptwork/%s";\n' "$base"
      printf 'proc datasets library=work nolist; copy out=qkeptwk; run; quit;\n'; } >"$run/$base.qor"
    [ -f "$dir/$base.setup" ] && (cd "$run" && sh "$dir/$base.setup")
    vars=(); [ -f "$dir/$base.env" ] && mapfile -t vars < <(grep -Ev '^(#|$)' "$dir/$base.env")
    (cd "$run" && env "${vars[@]}" QOR_REPRICE=$setting "$qor" --msgids --log "$work/log" --print "$work/print" \
       "$base.qor" >"$work/stdout" 2>&1)
    status=$?
    { echo "--- $base status $status"; cat "$work/print"; } | sed "s#$run#<run>#g" >>"$work/$way.out"
  done
  mv "$run" "$work/$way"
done
failed=0
if ! diff -u "$work/reuse.out" "$work/reprice.out"; then
  echo "the printed output differs with QOR_REPRICE=all"; failed=1
fi
python3 "$here/compare_datasets.py" "$work/reuse" "$work/reprice" "$(dirname "$qor")/../clients/python" || failed=1
exit $failed
