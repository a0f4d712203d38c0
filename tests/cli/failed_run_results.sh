#!/usr/bin/env bash
# A run that fails while writing its results leaves nothing that passes for a result. Under a
# file size limit (a full disk, as a writer sees it) the run's larger members cannot be written:
# the run fails with a non-zero status, tells each data set's failure once (not once per row),
# and keeps none of its results (598/4773): nothing it wrote is left in its output directory,
# while a file of an earlier run stays. An output directory that cannot be written fails the run
# with "could not be written" (598/2721) before anything is written.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"

cat > setup.qor <<'QOR'
libname keep 'lib';
data work.lins; length InstID $8 desk $8; do i = 1 to 20000; InstID = cats('L', i); desk = cats('D', mod(i, 50)); qty = i; output; end; drop i; run;
data keep.mkt; x = 2; y = 1; run;
proc zozu;
  environment new=rl 'lib';
  declare instvars=(desk) char var instvars=(qty) num var rfvars=(x y) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty desk) methods=(price lin);
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  crossclass byDesk desk;
  sensitivity sens vars=(x);
  scenario up x = 0.5 abs;
  project p1 portfolio=bookfile analysis=(sens up) crossclass=byDesk marketdata=(cur) rundate='15MAR2021'd
          out=res outpath='out' allprice instvals;
  environment save;
run;
QOR
printf '%s\n' "libname keep 'lib';" "proc zozu;" "  environment open=rl 'lib';" "  runproject p1;" "run;" > run.qor

"$qor" --log setup.log setup.qor >/dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }
mkdir -p out/res
echo "an earlier run's note" > out/res/earlier.txt
touch -d '2020-01-02' out/res/earlier.txt

# A full disk: writes past 1 MB fail (EFBIG; the signal is ignored, as a writer sees a full disk).
(trap '' XFSZ; ulimit -f 1200; exec "$qor" --msgids --log full.log run.qor >/dev/null 2>&1)
status=$?
[ "$status" != 0 ] || { echo "FAIL full disk: the run ended with status 0"; failures=$((failures + 1)); }
grep -q "598/1262" full.log || { echo "FAIL full disk: the run was not reported failed"; failures=$((failures + 1)); }
grep -q "598/4773" full.log || { echo "FAIL full disk: no word that the results were not kept"; failures=$((failures + 1)); }
lines=$(grep -c "cannot be read or written" full.log)
[ "$lines" -le 10 ] || { echo "FAIL full disk: $lines lines for the failed writes"; failures=$((failures + 1)); }
left=$(cd out/res && ls -A | grep -v '^earlier\.txt$' | tr '\n' ' ')
[ -z "$left" ] || { echo "FAIL full disk: the failed run left $left"; failures=$((failures + 1)); }
[ -f out/res/earlier.txt ] || { echo "FAIL full disk: the earlier run's file was removed"; failures=$((failures + 1)); }

# A read-only output directory. root may write anywhere: the run then goes as an ordinary user.
rm -rf out/res && mkdir out/res && chmod 555 out/res
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: read-only case needs setpriv as root"; exit $((failures > 0 ? 1 : 77)); }
  chmod -R a+rwX "$work" && chmod 555 out/res
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env QORUSER="$work/qoruser_ro")
fi
"${as_user[@]}" "$qor" --msgids --log "$work/ro.log" run.qor >/dev/null 2>&1
status=$?
[ "$status" != 0 ] || { echo "FAIL read-only: the run ended with status 0"; failures=$((failures + 1)); }
grep -q "598/2721 ERROR: .*could not be written" ro.log ||
  { echo "FAIL read-only: 598/2721 does not say \"could not be written\""; cat ro.log; failures=$((failures + 1)); }
chmod 755 out/res
exit $((failures > 0))
