#!/usr/bin/env bash
# Under a file size limit (ulimit -f) a write past it fails as a full disk does: a WORK data set, a
# data set in a library (its old version kept) and a PROC EXPORT each end with an ERROR and code 1,
# never with SIGXFSZ, and leave no staging file behind.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
mkdir tmp
export TMPDIR=$work/tmp

# A data set of about 6 MB, made without a limit, and a small one the limited run tries to replace.
printf "libname lib 'lib';\ndata lib.big; do i = 1 to 100000; a = i; b = i; c = i; d = i; e = i; f = i; g = i; output; end; run;\ndata lib.keep; x = 1; run;\n" > make.qor
"$qor" --log make.log make.qor > /dev/null 2>&1 || { fail "the data sets were not made"; cat make.log; exit 1; }
cp lib/keep.qor7bdat keep.before

big_step='do i = 1 to 100000; a = i; b = i; c = i; d = i; e = i; f = i; g = i; output; end;'
# case | program after the LIBNAME statement
while IFS='|' read -r name program; do
  printf "libname lib 'lib';\n%s\n" "$program" > "$name.qor"
  ( ulimit -f 1024; exec "$qor" --log "$name.log" "$name.qor" > /dev/null 2>&1 )
  status=$?
  [ "$status" = 1 ] || fail "$name: exit status $status, not 1"
  grep -q "ERROR" "$name.log" || { fail "$name: no ERROR in the log"; cat "$name.log"; }
  left=$(find lib tmp -name '*.qortmp' | head -3)
  [ -z "$left" ] || fail "$name: staging files were left: $left"
done <<CASES
work data set|data work.big; $big_step run;
library data set|data lib.keep; $big_step run;
export|proc export data=lib.big outfile="big.csv"; run;
CASES
cmp -s keep.before lib/keep.qor7bdat || fail "library data set: the old version was not kept"
[ -e big.csv ] && fail "export: a partial file was put into place"

# An environment changed in place (ENVCOPY off) needs little more disk than what it stores: 60
# DECLARE and SCENARIO pairs, each stored at once, run under a limit of the catalog they leave
# (made first without a limit) plus 40 KB. The catalog's log is folded back as the step goes.
printf "proc zozu;\n  environment new=desk 'lib';\n  declare rfvars=(base) num var;\n  environment save;\nrun;\n" > desk.qor
{ printf "proc zozu;\n  setoptions noenvcopy;\n  environment open=desk 'lib';\n"
  for i in $(seq 1 60); do printf "  declare rfvars=(v%03d) num var;\n  scenario s%03d v%03d = 0.01 abs;\n" "$i" "$i" "$i"; done
  printf "run;\n"; } > pairs.qor
"$qor" --log desk.log desk.qor > /dev/null 2>&1 || { fail "the environment was not made"; cat desk.log; }
cp lib/desk.qor7bcat desk.empty
"$qor" --log pairs_free.log pairs.qor > /dev/null 2>&1 || { fail "the pairs failed without a limit"; cat pairs_free.log; }
stored=$(stat -c %s lib/desk.qor7bcat)
cp desk.empty lib/desk.qor7bcat
( ulimit -f $(( (stored + 40 * 1024) / 1024 )); exec "$qor" --log pairs.log pairs.qor > /dev/null 2>&1 )
status=$?
[ "$status" = 0 ] || { fail "60 pairs in place under the catalog's size + 40 KB: status $status"; grep -c ERROR pairs.log; grep -m3 ERROR pairs.log; }
[ "$(stat -c %s lib/desk.qor7bcat)" = "$stored" ] || echo "note: the limited catalog is $(stat -c %s lib/desk.qor7bcat) bytes, $stored without a limit"

[ "$failures" = 0 ] && echo "file size limit: all cases passed"
exit $((failures > 0))
