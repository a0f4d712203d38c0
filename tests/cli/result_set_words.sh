#!/usr/bin/env bash
# What a run says of the results in its output. A run that fails into an output that held no
# results says so (598/4791), not that earlier results stay (4773). A run that writes fewer kinds
# than the run before it names each member of that run its set keeps beside its own (598/4792),
# with when it was written: exactly the members that are still the earlier run's files. With the
# host option GENERIC, a directory that cannot be written hides its path in the reason and keeps
# the system's words (598/4777).
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
mkdir out

. "$(dirname "$0")/desk_book.sh"
desk_environment words
# run.qor X "PROJECT OPTIONS" "RUN OPTIONS" [OPTIONS LINE]
write_run() {
  cat > run.qor <<QOR
${4:-}
libname keep 'lib';
data work.lins; length InstID \$8 desk \$8; do i = 1 to 40; InstID = cats('L', i); desk = cats('D', mod(i, 7)); qty = i; output; end; drop i; run;
data keep.mkt; x = $1; y = 1; run;
proc zozu;
  environment open=words 'lib';
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=keep.mkt type=current;
  project p1 portfolio=bookfile analysis=(sens up) crossclass=byDesk marketdata=(cur) rundate='15MAR2021'd
          out=res outpath='out' $2;
  runproject p1 $3;
run;
QOR
}
# A log with each message on one line (long lines are wrapped in the log).
messages() { tr '\n' ' ' < "$1" | sed 's|598/|\n598/|g'; }
check() { grep -q "$2" "$1" || { echo "FAIL: $3"; failures=$((failures + 1)); }; }
refuse() { grep -q "$2" "$1" && { echo "FAIL: $3"; failures=$((failures + 1)); }; }

# A failed first run: there were no earlier results to keep.
write_run 2 "instvals" "statelib=work"
"$qor" --msgids --log first.log run.qor >/dev/null 2>&1 && { echo "FAIL: the run without states ended with 0"; failures=$((failures + 1)); }
check first.log "598/4791" "a failed first run does not say the output holds no results"
refuse first.log "598/4773" "a failed first run says the output holds earlier results"

# INSTVALS, ALLPRICE and the rest, then a run on another market without INSTVALS and ALLPRICE.
write_run 2 "instvals allprice" ""
"$qor" --msgids --log full.log run.qor >/dev/null 2>&1 || { echo "FAIL: the first full run failed"; cat full.log; exit 1; }
refuse full.log "598/4792" "a run into a fresh output names members of an earlier run"
(cd out/res && ls -i | sort -k2) > full.txt
sleep 1
write_run 3 "" ""
"$qor" --msgids --log fewer.log run.qor >/dev/null 2>&1 || { echo "FAIL: the run with fewer kinds failed"; cat fewer.log; exit 1; }
check fewer.log "598/4772" "the run with fewer kinds does not say its results are kept"
(cd out/res && ls -i | sort -k2) > fewer.txt
# The members still the first run's files (same inode), catalogs aside: each is named once.
join -1 2 -2 2 full.txt fewer.txt | awk '$2 == $3 && $1 !~ /\.qor7bcat$/ {print $1}' > kept.txt
[ -s kept.txt ] || { echo "FAIL: the run with fewer kinds left no member of the first run (INSTVALS, ALLPRICE)"; failures=$((failures + 1)); }
grep -q '^instvals\.' kept.txt || { echo "FAIL: INSTVALS of the first run is not among the members kept"; failures=$((failures + 1)); }
messages fewer.log | grep "598/4792" | sed 's/.*keeps the member \([^ ]*\) of an earlier run.*/\1/' | sort > named.txt
diff kept.txt named.txt > /dev/null ||
  { echo "FAIL: the members named are not the earlier run's members kept:"; diff kept.txt named.txt; failures=$((failures + 1)); }
messages fewer.log | grep "598/4792" | grep -Eq "written 20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}" ||
  { echo "FAIL: a member kept is named without when it was written"; failures=$((failures + 1)); }

# A lock that cannot be made (a link into a directory that does not exist), with GENERIC on.
ln -s "$work/nowhere/lock" out/res/.qor7olock
write_run 2 "" "" "options generic;"
"$qor" --msgids --log generic.log run.qor >/dev/null 2>&1 && { echo "FAIL: the run with no lock ended with 0"; failures=$((failures + 1)); }
check generic.log "598/4777" "a directory that cannot be written is not reported"
messages generic.log | grep "598/4777" | grep -q "<System-specific pathname>.*No such file or directory" ||
  { echo "FAIL: 598/4777 under GENERIC loses the system's reason:"; grep -A2 "598/4777" generic.log; failures=$((failures + 1)); }
messages generic.log | grep "598/4777" | grep -q "$work" && { echo "FAIL: the path shows in 598/4777 under GENERIC"; failures=$((failures + 1)); }
exit $((failures > 0))
