#!/usr/bin/env bash
# A run that cannot keep its results leaves the earlier run's results whole: every earlier member
# stays, byte for byte, and nothing of the failed run is left beside them. The output lies on a
# small tmpfs: the second run's larger book fills it while the run writes its results (a full
# disk). Then a run killed outright while it writes, and one killed while it puts its set into
# place: the first leaves the earlier set as it was (its staging directory goes with the next run),
# the second has its whole set put into place by the next run. Skipped (status 77) where a tmpfs
# cannot be mounted (mounting needs root).
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
mkdir out
if ! mount -t tmpfs -o size=6m qorfull "$work/out" 2>/dev/null; then
  echo "SKIP: a tmpfs cannot be mounted here (mounting needs root)"; exit 77
fi
trap 'umount "$work/out" 2>/dev/null; rm -rf "$work"' EXIT

# One environment, one project; the book is read anew by each program at its own size.
. "$(dirname "$0")/desk_book.sh"
desk_environment full
# run.qor N X [OPTIONS]: a book of N positions priced with x = X into out/res, with the run's options.
write_run() {
  cat > run.qor <<QOR
libname keep 'lib';
data work.lins; length InstID \$8 desk \$8; do i = 1 to $1; InstID = cats('L', i); desk = cats('D', mod(i, 7)); qty = i; output; end; drop i; run;
data keep.mkt; x = $2; y = 1; run;
proc zozu;
  environment open=full 'lib';
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  project p1 portfolio=bookfile analysis=(sens up) crossclass=byDesk marketdata=(cur) rundate='15MAR2021'd
          out=res outpath='out' instvals allprice;
  runproject p1 ${3:-};
run;
QOR
}
# The members of the output (no hidden names) with their checksums.
members() { (cd out/res && for f in *; do [ -f "$f" ] && echo "$f $(md5sum < "$f" | cut -c1-32)"; done); }
leftovers() { (cd out/res && ls -A | grep '^\.' | tr '\n' ' '); }

write_run 300 2
"$qor" --msgids --log first.log run.qor >/dev/null 2>&1 || { echo "FAIL: the first run failed"; cat first.log; exit 1; }
grep -q "598/4772" first.log || { echo "FAIL: the first run does not say its results are kept"; failures=$((failures + 1)); }
members > earlier.txt
grep -q '^summary\.' earlier.txt && grep -q '^instvals\.' earlier.txt && grep -q '^propers\.' earlier.txt ||
  { echo "FAIL: the first run wrote no SUMMARY, INSTVALS or PROPERS"; cat earlier.txt; exit 1; }

# A full disk: the second run's members do not fit beside the earlier ones.
write_run 60000 3
"$qor" --msgids --log full.log run.qor >/dev/null 2>&1
status=$?
[ "$status" != 0 ] || { echo "FAIL full disk: the run ended with status 0"; failures=$((failures + 1)); }
grep -q "598/4773" full.log || { echo "FAIL full disk: the run does not say its results were not kept"; failures=$((failures + 1)); }
grep -q "598/4772" full.log && { echo "FAIL full disk: the failed run says its results are kept"; failures=$((failures + 1)); }
members > after.txt
diff earlier.txt after.txt > /dev/null ||
  { echo "FAIL full disk: the earlier results changed:"; diff earlier.txt after.txt; failures=$((failures + 1)); }
left=$(leftovers)
[ -z "$left" ] || { echo "FAIL full disk: the failed run left $left"; failures=$((failures + 1)); }

# Killed outright while it writes: the earlier set stands; the next run removes the staging directory.
write_run 30000 3
"$qor" --msgids --log killed.log run.qor >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 3000); do
  grep -q "598/1400" killed.log 2>/dev/null && [ -d out/res/.qor7ostage ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
if grep -q "598/4772" killed.log; then
  echo "SKIP: the run ended before it could be killed"; exit $((failures > 0 ? 1 : 77))
fi
members > after.txt
diff earlier.txt after.txt > /dev/null ||
  { echo "FAIL kill: the earlier results changed:"; diff earlier.txt after.txt; failures=$((failures + 1)); }
write_run 300 4
"$qor" --msgids --log next.log run.qor >/dev/null 2>&1 || { echo "FAIL kill: the next run failed"; cat next.log; failures=$((failures + 1)); }
grep -q "598/4776" next.log || { echo "FAIL kill: the next run does not say it removed the killed run's staging"; failures=$((failures + 1)); }
grep -q "598/4772" next.log || { echo "FAIL kill: the next run does not say its results are kept"; failures=$((failures + 1)); }
left=$(leftovers)
[ -z "$left" ] || { echo "FAIL kill: the next run left $left"; failures=$((failures + 1)); }
members > next.txt

# Killed while it puts its set into place (after its first member): the next run into the output
# first finishes that switch, so the directory holds the killed run's whole set. The next run here
# has no positions and stops before it writes results, so what it leaves is that set alone.
write_run 300 5
QOR_CRASH_POINT=results-switch:1 "$qor" --msgids --log switch.log run.qor >/dev/null 2>&1
if [ ! -f out/res/.qor7ostage/.qor7oswitch ]; then
  echo "FAIL switch: the killed run left no record of its switch"; failures=$((failures + 1))
else
  # The set the killed run was putting into place: its staging directory's members, and those it
  # had already moved (catalogs are replaced entry by entry, not as files).
  (cd out/res && for f in .qor7ostage/* *; do
     case "$f" in *.qor7bcat) ;; *) [ -f "$f" ] && echo "${f#.qor7ostage/} $(md5sum < "$f" | cut -c1-32)";; esac
   done | sort -k1,1 -u -s) > intended.txt
  write_run 300 5 statelib=work
  "$qor" --msgids --log settle.log run.qor >/dev/null 2>&1
  grep -q "598/4775" settle.log || { echo "FAIL switch: the next run does not say it finished the switch"; failures=$((failures + 1)); }
  grep -q "598/4773" settle.log || { echo "FAIL switch: the run without states does not say its results were not kept"; failures=$((failures + 1)); }
  members | grep -v '\.qor7bcat ' > settled.txt
  diff intended.txt settled.txt > /dev/null ||
    { echo "FAIL switch: the output does not hold the killed run's set:"; diff intended.txt settled.txt; failures=$((failures + 1)); }
  left=$(leftovers)
  [ -z "$left" ] || { echo "FAIL switch: the next run left $left"; failures=$((failures + 1)); }
fi
exit $((failures > 0))
