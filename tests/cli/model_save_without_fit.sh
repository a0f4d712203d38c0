#!/usr/bin/env bash
# A fitted model's stored entries survive, byte for byte and unrewritten, every later session that
# saves it as MODPARMS without a fit of its own: MODSAVE TYPE=MODPARMS in a session of the default
# type, after a VARDEF PARM= that would put start values in place of the estimates, after a refused
# VARDEF, and SAVE in a MODPARMS session; each such session ends with status 1 and says why. A
# session that fits saves its own fit's estimates, whatever VARDEF gave after the fit. The entries
# are read from the catalog file with python3's sqlite3.
set -u
qor=$1
. "$(dirname "$0")/isolated_work.sh"
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
command -v python3 > /dev/null || { echo "SKIP: no python3"; exit 77; }

# Every entry of the model catalog: name, type, bytes and the time it was last written.
entries() {
  python3 - lib/models.qor7bcat <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
for row in db.execute("SELECT name, type, hex(data), modified_us FROM entries ORDER BY name, type"):
    print(*row)
PY
}

session() {   # name, PROC MDLE options, statements
  { printf "libname mlib 'lib';\n"
    printf "data work.hist; do t = 1 to 40; x = t / 10; r = 1 + 0.5 * x + (mod(7 * t, 5) - 2) / 100; output; end; keep x r; run;\n"
    printf "proc mdle lib=mlib cat=models model=rates %s;\n%s\nrun;\n" "$2" "$3"; } > "$1.qor"
  "$qor" --msgids --log "$1.log" --print "$1.lst" "$1.qor" > /dev/null 2>&1
}

session fit "" "text;
   r = a + b*x;
endtext;
vardef endo=(r) exog=(x) parm=(a 0 b 0);
moddata data=work.hist;
fit;
modsave type=modparms;
end;" || { fail "the first fit and save failed"; cat fit.log; exit 1; }
entries > fitted.txt
grep -q " MODPARMS " fitted.txt || { fail "no MODPARMS entry was stored"; exit 1; }

# case name | PROC MDLE options | statements
while IFS='|' read -r name options statements; do
  session "$name" "$options" "$statements"
  status=$?
  [ "$status" = 1 ] || fail "$name: exit status $status, not 1"
  grep -q "ERROR: The model MLIB.MODELS.RATES.MODPARMS holds fitted estimates, and no fit of this session replaces them" \
    "$name.log" || { fail "$name: the refusal is not said"; cat "$name.log"; }
  grep -q "421/3121" "$name.log" || fail "$name: the log does not say that nothing was saved"
  grep -q "The session saved the model" "$name.log" && fail "$name: the log says the model was saved"
  entries > "$name.txt"
  cmp -s fitted.txt "$name.txt" || { fail "$name: the stored entries changed"; diff fitted.txt "$name.txt" | head -5; }
done <<'CASES'
default type|| modsave type=modparms; end;
start values|| vardef parm=(a 5 b 1); modsave type=modparms; end;
refused vardef|| vardef parm=(a 5 nosuch 1); modsave type=modparms; end;
other names|| modsave lib=mlib cat=models name=rates type=modparms; end;
modparms session|type=modparms| vardef parm=(a 5 b 1); save; end;
CASES

# A fit of the session: its estimates are stored, not the start values a VARDEF gave after it.
session refit "type=modparms" "fit; vardef parm=(a 5 b 1); save; end;" || { fail "refit: exit status $?"; cat refit.log; }
session shown "type=modparms browse" "print; end;"
grep -q "1 A N 1.0015384615384615" shown.log && grep -q "2 B N 0.499249530956848" shown.log ||
  { fail "refit: the stored estimates are not the fit's"; grep -A3 "PARM L" shown.log; }
grep -q "A N 5$" shown.log && fail "refit: a start value was stored as an estimate"

[ "$failures" = 0 ] && echo "model save without fit: all cases passed"
exit $((failures > 0))
