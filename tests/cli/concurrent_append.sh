#!/usr/bin/env bash
# Processes appending to one data set at the same time lose no observation silently: every
# append ends in the data set, or its process ends with a non-zero status and says so. Each of
# N processes appends one observation M times; the data set must then hold N * M observations
# less those of the appends that were reported lost, and no lock file stays in the library.
set -u
qor=$1
processes=${2:-6}
appends=${3:-8}
. "$(dirname "$0")/isolated_work.sh"

for p in $(seq 1 "$processes"); do
  {
    echo "libname lib 'lib';"
    echo "data one; process = $p; run;"
    for a in $(seq 1 "$appends"); do echo "proc append base=lib.base data=one; run;"; done
  } > "append$p.qor"
done
printf '%s\n' "libname lib 'lib';" \
  "data _null_; set lib.base end=last; n + 1; if last then put 'ROWS=' n; run;" > count.qor

for p in $(seq 1 "$processes"); do
  "$qor" --log "append$p.log" "append$p.qor" >/dev/null 2>&1 &
  pids[$p]=$!
done
lost=0
for p in $(seq 1 "$processes"); do
  wait "${pids[$p]}"; status=$?
  reported=$(grep -c "did not append" "append$p.log")
  if [ "$status" != 0 ] && [ "$reported" = 0 ]; then
    echo "FAIL process $p: exit status $status without an append reported lost"; failures=$((failures + 1))
  elif [ "$status" = 0 ] && [ "$reported" != 0 ]; then
    echo "FAIL process $p: $reported appends reported lost, yet exit status 0"; failures=$((failures + 1))
  fi
  lost=$((lost + reported))
done

"$qor" --log count.log count.qor >/dev/null 2>&1
rows=$(sed -n 's/^ROWS= *//p' count.log)
want=$((processes * appends - lost))
if [ "$rows" != "$want" ]; then
  echo "FAIL: the data set holds ${rows:-no} observations, expected $want ($lost appends reported lost)"
  failures=$((failures + 1))
fi
leftover=$(cd lib && ls -A | grep -v '^base\.qor7bdat$')
[ -n "$leftover" ] && { echo "FAIL: the library keeps $leftover"; failures=$((failures + 1)); }
exit $((failures > 0))
