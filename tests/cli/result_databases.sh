#!/usr/bin/env bash
# A project run with MDDBS writes every row of its scenario results into the SCEN database: one
# cell per SCEN row (each desk's table and the total's), each cell's profit and loss that of its
# row, the linear desk's equal to its closed form 16 x 0.5 = 8 under scenario up and 0 under dn
# (which moves only the spot). The database is read by an independent decoder of the layout that
# docs/formats.md gives.
# A run under OUTALL (which sets INSTVALS) with a mark-to-market, a sensitivity and a scenario
# writes one database per result that has one, none over another: the summary's is the member
# INSTVALS, every other keeps its own member name (with a note). Every database the output object
# lists exists and holds its own result: its source is its kind, its cells are its rows. A second
# run of the same project writes the same databases.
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
  mtm values;
  sensitivity sens;
  project q portfolio=bookfile analysis=(values sens up) crossclass=byDesk marketdata=(cur)
          rundate='15MAR2021'd out=every outpath='out' outall;
  runproject q;
  print output=every;
  runproject q out=again;
run;
libname res 'out/res';
proc export data=res.scen outfile="scen.csv" replace raw; run;
QOR
"$qor" --msgids --log log p.qor >out.txt 2>&1
status=$?
if [ "$status" != 0 ]; then echo "FAIL: exit status $status"; cat log out.txt; exit 1; fi
if grep -q "rskmdbw\|598/2518" log; then echo "FAIL: rows refused"; cat log; exit 1; fi
python3 - out/res/scen.qor7bmdb scen.csv out.txt log <<'PY' || { cat log out.txt; exit 1; }
import csv, os, re, struct, sys
def decode(path):
    """The database's source name and its cells (table, class levels, measures)."""
    data = open(path, 'rb').read()
    pos = 0
    def take(fmt):
        nonlocal pos
        v = struct.unpack_from('<' + fmt, data, pos); pos += struct.calcsize('<' + fmt); return v[0]
    def text():
        nonlocal pos
        n = take('i'); s = data[pos:pos + n].decode(); pos += n; return s
    assert data[:8] == b'QORMDDB1', data[:8]; pos = 8
    version, ncls, nana, ntab = take('i'), take('i'), take('i'), take('i')
    missing = take('d'); text(); text(); source = text()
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
    return source, cells
cells = decode(sys.argv[1])[1]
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

# The OUTALL run: every database the object lists exists and is its own result's.
listing = open(sys.argv[3]).read()
listed = re.findall(r'MDDB  (\w+)', listing)
assert listed == ['COMBINE', 'INSTVALS', 'SENS', 'SENS2', 'SCEN'], listed
sources = {}
for member in listed:
    path = os.path.join('out/every', member.lower() + '.qor7bmdb')
    assert os.path.exists(path), (member, sorted(os.listdir('out/every')))
    source, cells = decode(path)
    assert source == (member if member != 'INSTVALS' else 'SUMMARY'), (member, source)
    sources[source] = {c[1].get('desk', '+').strip() or '+': c[2] for c in cells}, len(cells)
summary, n = sources['SUMMARY']
assert n == 3 and summary['LIN']['MtM'] == 32.0, (n, summary)       # 16 x 2, one cell per desk and the total
scen, n = sources['SCEN']
assert n == 3 and scen['LIN']['PL'] == 8.0, (n, scen)               # 16 x 0.5
sens, n = sources['SENS']
assert n == 9, n                                                     # value, delta, gamma per desk and total
_, n = sources['COMBINE']
assert n > 9, n                                                      # the union of the results above
notes = [l for l in open(sys.argv[4]) if 'keeps its own name' in l]
assert len(notes) == 8, notes                                        # four databases in each of two runs
# The second run of the project writes the same databases.
again = sorted(f for f in os.listdir('out/again') if f.endswith('.qor7bmdb'))
assert again == ['combine.qor7bmdb', 'instvals.qor7bmdb', 'scen.qor7bmdb', 'sens.qor7bmdb', 'sens2.qor7bmdb'], again
assert decode('out/again/instvals.qor7bmdb')[0] == 'SUMMARY'
PY
