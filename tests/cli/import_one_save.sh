#!/usr/bin/env bash
# IMPORT reads one save of its source. The environment p holds the scenarios sp and sy, with 300
# scenarios between them in name order (so an import reads them far apart); its child c inherits
# them all. While a writer saves p again and again (each save sets sp and sy to the same value
# k), imports of ALL from c into fresh environments, in a bounded number of rounds, each store sp
# and sy with one value: never sp from one save beside sy from another.
set -u
qor=$1
rounds=${2:-12}
. "$(dirname "$0")/isolated_work.sh"
command -v python3 > /dev/null || { echo "SKIP: python3 is needed to read the catalogs"; exit 77; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

{ printf "proc zozu;\n  environment new=p 'lib';\n  declare rfvars=(x) num var;\n"
  printf "  scenario sp x = 1000 abs;\n  scenario sy x = 1000 abs;\n"
  for i in $(seq 1 300); do printf "  scenario sq%03d x = 1 abs;\n" "$i"; done
  printf "  environment save;\nrun;\nproc zozu;\n  environment new=c 'lib' inherit=('lib/p');\n  environment save;\nrun;\n"
} > setup.qor
"$qor" --log setup.log setup.qor > /dev/null 2>&1 || { echo "FAIL: the set-up failed"; cat setup.log; exit 1; }

# The value of x that a stored scenario of an environment sets: the number 1000 .. 1999 that its
# entry holds (as the catalog stores a number: an 8-byte double).
cat > values.py <<'PY'
import sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
def value(name):
    row = db.execute("SELECT data FROM entries WHERE upper(name) = ? AND upper(type) = 'RISK4'", (name,)).fetchone()
    if row is None:
        return "missing"
    data = bytes(row[0])
    found = {struct.unpack_from(order + "d", data, at)[0] for at in range(len(data) - 7) for order in "<>"}
    hits = sorted(v for v in found if 1000 <= v < 2000 and v == int(v))
    return str(int(hits[0])) if len(hits) == 1 else "unclear " + str(hits)
print(value("SP"), value("SY"))
PY

# The writer: one save per round, sp and sy both set to 1000 + k.
writer() {
  for k in $(seq 1 400); do
    [ -e stop ] && return 0
    printf "proc zozu;\n  environment open=p 'lib';\n  scenario sp x = %d abs;\n  scenario sy x = %d abs;\n  environment save;\nrun;\n" \
      $((1000 + k)) $((1000 + k)) > w.qor
    "$qor" --log w.log w.qor > /dev/null 2>&1 || { echo "FAIL: save $k of p failed"; cat w.log; return 1; }
  done
}
writer & wpid=$!
for r in $(seq 1 "$rounds"); do
  printf "proc zozu;\n  environment new=t%d 'lib';\n  path 'lib';\n  import fromenv=c all;\n  environment save;\nrun;\n" "$r" > i.qor
  "$qor" --log "i$r.log" i.qor > /dev/null 2>&1 || { fail "import $r failed"; grep ERROR "i$r.log"; continue; }
  read -r sp sy <<< "$(python3 values.py "lib/t$r.qor7bcat")"
  [ "$sp" = "$sy" ] && [ "$sp" != missing ] || fail "import $r stored sp = $sp beside sy = $sy"
done
touch stop
wait $wpid || fail "the writer failed"

[ "$failures" = 0 ] && echo "import one save: all $rounds imports whole"
exit $((failures > 0))
