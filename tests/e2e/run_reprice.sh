#!/usr/bin/env bash
# Runs a qor program (or the programs of a scenario directory, in order, in one directory) as it
# is and again another way, and compares what the ways leave. The way is the third argument:
# - reprice (the default): every re-pricing avoidance turned off (QOR_REPRICE=all: every position
#   priced in every state, no instrument taking the prices of the one before). Reuse must never
#   change a result, so every data set the two runs leave (those written under the run's directory
#   and, copied out at the end of each program, those of WORK) must be the same bit for bit, apart
#   from the times stored in its header, and so must the printed output and the exit status. The
#   log is not compared: it may tell how many states were priced.
# - parts: every whole project run taken the long way round twice over, as its book in two
#   portfolio parts combined by RESULTS (QOR_RUNPROJECT=parts) and as a whole run whose prices a
#   VALUELIB= rerun reads back (QOR_RUNPROJECT=valuelib). Each way must leave the data sets of
#   the whole run, bar those a combine does not write (compare_datasets.py lists them), the same
#   printed output, the same exit status and the same step codes (the log's closing lines of the
#   steps that ended with a code). The log is not compared otherwise: the parts say more.
# Data, set-up scripts and .env files as in run_e2e.sh.
set -u
qor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); target=$2; mode=${3:-reprice}
case $mode in
  reprice) ways="reuse reprice"; first=reuse ;;
  parts) ways="whole parts valuelib"; first=whole ;;
  *) echo "unknown way $mode"; exit 2 ;;
esac
# The host variable each way sets, empty for the first.
setting_of() {
  case $1 in
    reprice) echo QOR_REPRICE=all ;;
    parts) echo QOR_RUNPROJECT=parts ;;
    valuelib) echo QOR_RUNPROJECT=valuelib ;;
    whole) echo QOR_RUNPROJECT= ;;
    *) echo QOR_REPRICE= ;;
  esac
}
here=$(cd "$(dirname "$0")" && pwd)
# A case may not take a way of the long way round (compare_datasets.py lists each with why).
if [ "$mode" = parts ]; then
  for skipped in $(python3 "$here/compare_datasets.py" --ways-not-taken "$(basename "${2%.qor}")"); do
    ways=$(echo $ways | tr ' ' '\n' | grep -vx "$skipped" | tr '\n' ' ')
  done
fi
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
for way in $ways; do
  mkdir -p "$run"
  [ -d "$data" ] && mkdir -p "$run/data" && cp -r "$data/." "$run/data"
  rm -rf "$run/data/scratch"; mkdir -p "$run/data/scratch"
  export QORUSER="$run/qoruser"
  setting=$(setting_of "$way")
  : >"$work/$way.out"
  for prog in $programs; do
    if [ "${prog%.calls}" != "$prog" ]; then
      base=$(basename "$prog" .calls)
      (cd "$run" && env "$setting" "$(dirname "$qor")/service_driver" --log "$work/log" "$prog" \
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
    (cd "$run" && env "${vars[@]}" "$setting" "$qor" --msgids --log "$work/log" --print "$work/print" \
       "$base.qor" >"$work/stdout" 2>&1)
    status=$?
    { echo "--- $base status $status"; cat "$work/print"
      [ "$mode" = parts ] && grep -E '^([0-9]+/[0-9]+ )?ERROR: The step .* ended with code' "$work/log"; } |
      sed "s#$run#<run>#g" >>"$work/$way.out"
  done
  mv "$run" "$work/$way"
done
failed=0
for way in $ways; do
  [ "$way" = "$first" ] && continue
  if ! diff -u "$work/$first.out" "$work/$way.out"; then
    echo "the printed output, exit status or step codes differ with $(setting_of "$way")"; failed=1
  fi
  python3 "$here/compare_datasets.py" --way="$mode" "$work/$first" "$work/$way" \
    "$(dirname "$qor")/../clients/python" || { echo "(with $(setting_of "$way"))"; failed=1; }
done
exit $failed
