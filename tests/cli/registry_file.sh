#!/usr/bin/env bash
# The registry file a registering run writes, read with python3's sqlite3 as any other program
# would: its schema version, the library's registration (name, the output's directory, and the
# directory identifier computed here from the directory's device and inode numbers by the formula
# docs/formats.md gives), and one database row per database member of the library with the tables
# and variables decoded here from the member itself. Then the same file damaged, and marked with
# a newer schema: PROC REGISTRY refuses both with a message and a non-zero code, and neither file
# is written to.
set -u
qor=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out qoruser
export QORUSER="$work/qoruser"
cat > p.qor <<'QOR'
data work.lins; length InstID $8 desk $8;
  InstID = 'L1'; desk = 'LIN'; qty = 16; output;
  InstID = 'L2'; desk = 'ALT'; qty = 4; output;
run;
data work.mkt; x = 2; run;
proc zozu regmddb;
  environment new=regenv 'out';
  declare instvars=(desk) char var instvars=(qty) num var rfvars=(x) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  instrument Lin variables=(qty desk) methods=(price lin);
  instdata lins file=work.lins type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  crossclass byDesk desk;
  scenario up x = 0.5 abs;
  project p portfolio=bookfile analysis=(up) crossclass=byDesk marketdata=(cur)
          rundate='15MAR2021'd out=res outpath='out' mddbs;
  runproject p;
  environment save;
run;
QOR
"$qor" --log log p.qor >out.txt 2>&1
status=$?
if [ "$status" != 0 ]; then echo "FAIL: exit status $status"; cat log out.txt; exit 1; fi
python3 - "$work/qoruser/registry.qor7breg" "$work/out/res" <<'PY' || { cat log; exit 1; }
import os, sqlite3, struct, sys
registry, library = sys.argv[1], os.path.realpath(sys.argv[2])
db = sqlite3.connect("file:%s?mode=ro" % registry, uri=True)
meta = dict(db.execute("SELECT key, value FROM meta"))
assert meta == {"schema_version": "1", "content": "qor result registry"}, meta
rows = db.execute("SELECT name, id, path, description FROM registrations").fetchall()
assert len(rows) == 1, rows
name, ident, path, desc = rows[0]
assert (name, path, desc) == ("RES", library, "Repository"), rows[0]

# The directory identifier: SplitMix64's finaliser of device * golden ^ inode, 8 symbols of 5 bits.
st = os.stat(library)
M = (1 << 64) - 1
z = (st.st_dev * 0x9E3779B97F4A7C15 ^ st.st_ino) & M
z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
z ^= z >> 31
symbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
expected_id = "A0000001." + "".join(symbols[(z >> (5 * i)) & 31] for i in range(8))
assert ident == expected_id, (ident, expected_id)

def decode(path):
    """Tables and variables of a database member (layout of docs/formats.md)."""
    data = open(path, "rb").read()
    pos = [8]
    def take(fmt):
        v = struct.unpack_from("<" + fmt, data, pos[0]); pos[0] += struct.calcsize("<" + fmt); return v[0]
    def text():
        n = take("i"); s = data[pos[0]:pos[0] + n].decode(); pos[0] += n; return s
    assert data[:8] == b"QORMDDB1"
    take("i"); ncls, nana, ntab = take("i"), take("i"), take("i")
    take("d"); text(); text(); text()
    classes, measures, tables = [], [], []
    for _ in range(ncls):
        classes.append(text()); take("i"); text(); take("i"); take("i"); text()
        for _ in range(take("i")): text()
    for _ in range(nana):
        measures.append(text()); text(); take("i"); take("i"); text()
    for _ in range(ntab):
        tables.append(text()); idx = [take("i") for _ in range(take("i"))]
        for _ in range(take("i")):
            take("i"); [take("i") for _ in idx]; [take("d") for _ in measures]
    return " ".join(tables), " ".join(classes + measures)

members = sorted(f[:-len(".qor7bmdb")].upper() for f in os.listdir(library) if f.endswith(".qor7bmdb"))
assert members, "the run wrote no databases"
got = db.execute("SELECT registration, member, two_level_name, tables, variables FROM databases ORDER BY member").fetchall()
want = [("RES", m, "RES." + m) + decode(os.path.join(library, m.lower() + ".qor7bmdb")) for m in members]
assert got == want, (got, want)
print("registry: %s, %d databases" % (name, len(got)))
PY

# A damaged registry, then one of a newer schema: refused, never written.
cp qoruser/registry.qor7breg good.qor7breg
printf 'garbage that is no registry\n' > qoruser/registry.qor7breg
python3 - good.qor7breg newer.qor7breg <<'PY'
import shutil, sqlite3, sys
shutil.copy(sys.argv[1], sys.argv[2])
db = sqlite3.connect(sys.argv[2]); db.execute("UPDATE meta SET value = '2' WHERE key = 'schema_version'"); db.commit(); db.close()
PY
echo 'proc registry; list; run;' > l.qor
for kind in damaged newer; do
  [ "$kind" = newer ] && cp newer.qor7breg qoruser/registry.qor7breg
  cp qoruser/registry.qor7breg before
  "$qor" --log log2 l.qor >out2.txt 2>&1
  status=$?
  if [ "$status" = 0 ]; then echo "FAIL: $kind registry listed with status 0"; cat log2; exit 1; fi
  if ! grep -q "ERROR: The registry file" log2; then echo "FAIL: $kind registry refused without its message"; cat log2; exit 1; fi
  if ! cmp -s before qoruser/registry.qor7breg; then echo "FAIL: the $kind registry was written to"; exit 1; fi
done
echo "ok"
