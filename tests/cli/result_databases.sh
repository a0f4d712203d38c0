#!/usr/bin/env bash
# A project run with MDDBS writes every row of its scenario results into the SCEN database: one
# cell per SCEN row (each desk's table and the total's), each cell's profit and loss that of its
# row, the linear desk's equal to its closed form 16 x 0.5 = 8 under scenario up and 0 under dn
# (which moves only the spot). The database is read by an independent decoder of the layout that
# docs/formats.md gives.
set -u
qor=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out
cat > p.qor <<'QOR'
options generic;
data work.calls; length InstID $8 desk $8; InstID = 'C1'; desk = 'CALL'; strike = 100; maturity = 1; run;
data work.lins; length InstID $8 desk $8; InstID = 'L1'; desk = 'LIN'; qty = 16; run;
data work.mkt; x = 2; spot = 100; r = 0.05; sigma = 0.2; run;
proc zozu;
  environment new=mdenv 'out';
  declare instvars=(desk) char var instvars=(qty strike maturity) num var
          rfvars=(x) num var mlevel=2 rfvars=(spot r sigma) num var;
  method lin kind=price; _value_ = qty * x; endmethod;
  method bs kind=price;
    sq = sqrt(maturity);
    d1 = (log(spot / strike) + (r + 0.5 * sigma * sigma) * maturity) / (sigma * sq);
    _value_ = spot * probnorm(d1) - strike * exp(-r * maturity) * probnorm(d1 - sigma * sq);
  endmethod;
  instrument Lin variables=(qty desk) methods=(price lin);
  instrument Call variables=(strike maturity desk) methods=(price bs);
  instdata lins file=work.lins type=Lin format=simple;
  instdata calls file=work.calls type=Call format=simple;
  sources book lins calls;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  crossclass byDesk desk;
  scenario up spot = 10 abs x = 0.5 abs;
  scenario dn spot = -10 abs;
  project p portfolio=bookfile analysis=(up dn) crossclass=byDesk marketdata=(cur)
          rundate='15MAR2021'd out=res outpath='out' mddbs;
  runproject p;
run;
libname res 'out/res';
proc export data=res.scen outfile="scen.csv" replace raw; run;
QOR
"$qor" --msgids --log log p.qor >out.txt 2>&1
status=$?
if [ "$status" != 0 ]; then echo "FAIL: exit status $status"; cat log out.txt; exit 1; fi
if grep -q "rskmdbw\|598/2518" log; then echo "FAIL: rows refused"; cat log; exit 1; fi
python3 - out/res/scen.qor7bmdb scen.csv <<'PY' || { cat log; exit 1; }
import csv, struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, data, pos); pos += struct.calcsize('<' + fmt); return v[0]
def text():
    global pos
    n = take('i'); s = data[pos:pos + n].decode(); pos += n; return s
assert data[:8] == b'QORMDDB1', data[:8]; pos = 8
version, ncls, nana, ntab = take('i'), take('i'), take('i'), take('i')
missing = take('d'); text(); text(); text()
classes = []
for _ in range(ncls):
    name = text(); take('i'); text(); take('i'); take('i'); text()
    classes.append((name, [text() for _ in range(take('i'))]))
measures = []
for _ in range(nana):
    measures.append(text()); text(); take('i'); take('i'); text()
cells = []
for _ in range(ntab):
    table = text(); idx = [take('i') for _ in range(take('i'))]
    for _ in range(take('i')):
        take('i')
        levels = {classes[i][0]: classes[i][1][take('i')] for i in idx}
        values = dict(zip(measures, [take('d') for _ in measures]))
        cells.append((table, levels, values))
assert pos == len(data), (pos, len(data))
rows = list(csv.DictReader(open(sys.argv[2])))
assert len(rows) == 6, len(rows)                         # 2 scenarios x (2 desks + total)
assert len(cells) == len(rows), (len(cells), len(rows))
# The total's cell has no desk level; its row carries the total marker in the raw export.
def key(desk, result): return (desk.strip() if desk.strip() in ('CALL', 'LIN') else None, result.strip())
have = {key(l.get('desk', ''), l['ResultName']): v['PL'] for t, l, v in cells}
for row in rows:
    k = key(row['desk'], row['ResultName'])
    assert k in have, (k, list(have))
    assert abs(have[k] - float(row['PL'])) <= 1e-12 * max(1.0, abs(have[k])), (k, have[k], row['PL'])
assert have[key('LIN', '1. up')] == 8.0, have
assert have[key('LIN', '2. dn')] == 0.0, have
PY
