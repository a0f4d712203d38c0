#!/usr/bin/env bash
# Two processes that open one environment and both save it lose no save silently. B opens the
# environment, defines the variable fromb and, while it reads a large book, is stopped; A opens
# the environment, defines froma and saves. B then goes on to save a working copy made before
# A's save: that save is refused (598/3075) and B ends with a non-zero status; the environment
# keeps A's froma, and B's fromb is not in it. Run again after A's save, B saves. The library then
# holds the environment's catalog, its backup and its output directory, nothing else.
set -u
qor=$1
. "$(dirname "$0")/stopped_runs.sh"
. "$(dirname "$0")/isolated_work.sh"

printf '%s\n' "proc zozu;" "  environment new=desk 'lib';" "  declare instvars=(base) num var;" \
  "  environment save;" "run;" > create.qor
cat > b.qor <<'QOR'
data work.book; length InstID $12; do i = 1 to 1500000; InstID = cats('P', i); qty = i; output; end; drop i; run;
proc zozu;
  environment open=desk 'lib';
  declare instvars=(fromb qty) num var;
  method lin kind=price; _value_ = qty; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata book file=work.book type=Lin format=simple;
  sources src book;
  read src out=bookfile;
  environment save;
run;
QOR
printf '%s\n' "proc zozu;" "  environment open=desk 'lib';" "  declare instvars=(froma) num var;" \
  "  environment save;" "run;" > a.qor
printf '%s\n' "proc zozu;" "  environment open=desk 'lib';" "  print variables;" "run;" > check.qor

"$qor" --log create.log create.qor >/dev/null 2>&1 || { echo "FAIL: the environment was not made"; cat create.log; exit 1; }
"$qor" --msgids --log b.log b.qor >/dev/null 2>&1 &
b=$!
# B is stopped once it holds the environment, while it reads its book.
for _ in $(seq 1 2000); do
  grep -q "670/1019" b.log 2>/dev/null && break
  kill -0 "$b" 2>/dev/null || break
  sleep 0.01
done
halt_outside_catalog_locks "$b" lib/desk.qor7bcat || { wait "$b"; echo "SKIP: B was not stopped between opening and saving the environment"; exit 77; }
if ! grep -q "670/1019" b.log || grep -q "598/3047\|598/3075" b.log; then
  kill -CONT "$b" 2>/dev/null; wait "$b"
  echo "SKIP: B was not stopped between opening and saving the environment"; exit 77
fi
"$qor" --msgids --log a.log a.qor >/dev/null 2>&1; a_status=$?
kill -CONT "$b"; wait "$b"; b_status=$?

[ "$a_status" = 0 ] || { echo "FAIL: A's save ended with status $a_status"; cat a.log; failures=$((failures + 1)); }
if [ "$b_status" = 0 ]; then
  echo "FAIL: B saved over A's save and ended with status 0"; cat b.log; failures=$((failures + 1))
fi
grep -q "598/3075 ERROR" b.log || { echo "FAIL: B was not told that its save was refused"; cat b.log; failures=$((failures + 1)); }
"$qor" --log check.log --print check.lst check.qor >/dev/null 2>&1
grep -q "\. froma " check.lst || { echo "FAIL: A's variable froma is lost"; cat check.lst; failures=$((failures + 1)); }
grep -q "\. fromb " check.lst && { echo "FAIL: B's refused save wrote fromb"; failures=$((failures + 1)); }
# Opened after A's save, B's changes save.
sed -i 's/fromb/fromb2/' b.qor
"$qor" --msgids --log b2.log b.qor >/dev/null 2>&1 || { echo "FAIL: B's save after A's failed"; cat b2.log; failures=$((failures + 1)); }
"$qor" --log check.log --print check.lst check.qor >/dev/null 2>&1
grep -q "\. froma " check.lst && grep -q "\. fromb2 " check.lst ||
  { echo "FAIL: the environment lacks froma or fromb2"; cat check.lst; failures=$((failures + 1)); }
leftover=$(cd lib && ls -A | grep -v '^desk\.qor7bcat$\|^desk\._backupdir_$\|^desk$')
[ -n "$leftover" ] && { echo "FAIL: the library keeps $leftover"; failures=$((failures + 1)); }
exit $((failures > 0))
