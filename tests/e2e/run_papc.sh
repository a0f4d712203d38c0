#!/usr/bin/env bash
# Runs one qor program at PAPC 1, 3 and 8 (each PAPC= of the program set to the count, and an
# OPTIONS statement giving it first) and fails when its log, printed output or exit status differ
# between the counts: no row, message or note may depend on the number of pricing threads. Only
# the options listing's own PAPC= line is left out. Each run has a fresh directory holding a copy
# of data/ with an empty data/scratch/, as in run_e2e.sh. The PAPC 3 run hands every position it
# can to the ring of positions in flight (QOR_POSITION_RING=all): by default a position of a few
# cheap states, as in most of these programs, is priced on the calling thread once its type's cost
# is known.
set -u
qor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); prog=$2
base=$(basename "$prog" .qor); dir=$(cd "$(dirname "$prog")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
unset RISKSAMP QORROOT DEZERIVO SEARCH_PATH AUDIT_FILE PWPATH
for n in 1 3 8; do
  run="$work/run$n"; mkdir -p "$run"
  [ -d "$dir/data" ] && cp -r "$dir/data" "$run/data"
  rm -rf "$run/data/scratch"; mkdir -p "$run/data/scratch"
  { echo "options papc=$n;"; sed -E "s/([Pp][Aa][Pp][Cc] *= *)[0-9]+/\1$n/g" "$prog"; } >"$run/$base.qor"
  ring=; [ "$n" = 3 ] && ring=all
  (cd "$run" && QOR_POSITION_RING=${ring:-${QOR_POSITION_RING:-}} QORUSER="$run/qoruser" "$qor" --msgids --log "$work/log$n" --print "$work/print$n" "$base.qor" \
     >"$work/stdout$n" 2>&1)
  status=$?
  { echo "--- status $status"; echo "--- log"; cat "$work/log$n"; echo "--- print"; cat "$work/print$n";
    cat "$work/stdout$n"; } | sed -e "s#$run#<run>#g" -e 's#qorwork_[0-9]*_[A-Za-z0-9]*#<work>#g' | grep -Ev '^ *PAPC=[0-9]+ *$' >"$work/out$n"
done
failed=0
for n in 3 8; do
  if ! diff -u "$work/out1" "$work/out$n"; then echo "$base: PAPC $n writes otherwise than PAPC 1"; failed=1; fi
done
exit $failed
