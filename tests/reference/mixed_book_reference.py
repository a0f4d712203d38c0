#!/usr/bin/env python3
"""The mixed book: one project with every analysis over a book that looks like a real one, and the
properties that must hold for any book, checked in plain Python (standard library only).

The book (tests/e2e/data/mixed_*.csv), run date Monday 15 March 2021:
- bonds, cash-flow positions priced off the USD zero curve z1, z3, z5 (continuous rates at 1, 3
  and 5 years, linear between, flat outside, t = days / 365) or, in EUR, at the flat rate ze and
  converted at eurusd: B1 (annual, RATES), B2 (semi-annual, RATES), B3 (EUR, RATES), B4 (short,
  TRADING), B5 (Holding -3, TRADING: not valued, a holding is not negative);
- European calls C1, C2 and puts P1, P2 (P2 short, on the RATES desk), Black-Scholes on spot with
  rate z1 and volatility sigma; an FX forward F1 (buys EUR at 1.12 in one year); M1, which reads
  spot2, a factor no market data holds (left out, its risk factor has no value); U1, a call of a
  data set of its own (mixed_unread.csv) whose strike is written ATM, so that its strike column is
  character: READ cannot give U1 a strike (598/1816), and the run leaves it unvalued (598/4769)
  rather than price it on a default strike;
- a covariance matrix of the history's daily changes and a history of 60 daily closes.
Two desks (RATES, TRADING) and two currencies (ccy) make the cross-classification desk x ccy, all
positions assets (ALtype A); the parts' project classes by desk alone. The EUR positions reach
eurusd through GET_FX_SPOT (the bond) or by name (the forward). Gap amounts are the flows'
amounts, each converted from its own currency into USD.

The project runs sensitivity with cross gammas, a scenario, a P/L curve, delta-normal value at
risk over ten weekdays with CONDITIONAL, position equivalents, a covariance and a historical
simulation, cash-flow gaps and partial durations. The properties:
1. order: two other orders and each analysis alone in its own project give the same rows;
2. additivity: every cell is the sum of its positions (closed forms), the total the sum of its
   children, a single-position cell's value at risk its formula;
3. sign: ShortPosition flipped on every position negates values, P/L, deltas and gaps;
4. parts: 3 portfolio parts and 2 analysis parts, combined, equal the whole run;
5. threads and tiers: PAPC 0, 1, 3, 8 on the interpreter, machine code throughout, and the tier
   the run picks (interpreter first, machine code once a method runs often) give identical rows;
6. accounting: the log's counts and SUMMARY's NInst and NMissing agree with EXPECTED_LEFT_OUT, the
   desk totals are the sums of the valued positions, and every run ends with code 1 (positions were
   left out), its only ERROR lines the refused strike column.
Prices against closed forms to 1e-10, finite-difference greeks to 1e-6 (plus the step's rounding).
KNOWN_FAULTS lists checks that wait for a mend elsewhere: they run and report, and do not fail.

Usage: mixed_book_reference.py QOR E2E_DIR [vm] [native]  (the methods tiers the build has)"""
import csv
import datetime
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from black_scholes import call as bs_call, norm_cdf, d1 as bs_d1
from reference_check import check, csv_rows, failures
from simulation_reference import moments, quantile

RUN_DATE = datetime.date(2021, 3, 15)
EPOCH = datetime.date(1960, 1, 1)
RATES = ("z1", "z3", "z5", "ze")
ADDITIVE = set(RATES)
FACTORS = ("z1", "z3", "z5", "ze", "eurusd", "spot", "sigma")
HORIZON_DAYS = 10  # 29 March 2021 is ten weekdays after the run date

# The positions a run leaves out, and why: the log names each once and SUMMARY counts them.
EXPECTED_LEFT_OUT = {
    "B5": "holding",      # Holding -3: 598/4761, the hint to use ShortPosition
    "M1": "risk factor",  # spot2 has no value in any market data set: 598/4764
    "U1": "variable not read",  # its strike column is character: 598/1816 at READ, 598/4769
}
# A run that leaves positions out, or logs an error, ends its step with code 1.
RUN_CODE = 1

# Checks that fail today for a fault another change mends; each names what it waits for.
KNOWN_FAULTS = {}

ANALYSES = {
    "sens": "sensitivity sens hessian vars=(z1 z3 z5 ze eurusd spot sigma);",
    "up": "scenario up spot = 5 abs z1 = 0.001 abs;",
    "pc": "plcurves pc spot (min=-10 max=10 n=5) abs;",
    "dn": "deltanormal dn data=covd evaldate='29MAR2021'd interval=weekday conditional=(Rates);",
    "pq": "poseq pq benchname=spot benchtim=1;",
    "mc": "simulation mc method=covariance data=cov nrep=100 seed=11;",
    "hs": "simulation hs method=historical data=hist horizon=\"1\" overlap;",
    "gaps": "cashflow gaps all;",
    "pd": "cashflow pd partialdur analysis=(z1 z3 z5);",
}
ORDER = ["sens", "up", "pc", "dn", "pq", "mc", "hs", "gaps", "pd"]
# The tables each analysis writes, beside SUMMARY and INSTVALS.
WRITES = {"sens": ["sens"], "up": ["scen"], "pc": ["plcurve"], "dn": ["dvar"], "pq": [],
          "mc": ["simstat", "simvalue"], "hs": ["simstat", "simvalue"], "gaps": ["algaps"], "pd": ["partialdur"]}
TABLES = ["summary", "instvals", "sens", "scen", "plcurve", "dvar", "simstat", "simvalue", "algaps", "partialdur"]


def program(projects, runs, options=""):
    """A qor program over the mixed book. projects: (name, analyses) pairs; runs: (RUNPROJECT
    statement, the library it writes or None, the tables to export). The tables go to
    data/scratch/<library>_<table>.csv."""
    head = f"""options generic nodate {options};
proc import datafile="data/mixed_bonds.csv" out=work.bonds dbms=csv replace; run;
proc import datafile="data/mixed_others.csv" out=work.others dbms=csv replace; run;
proc import datafile="data/mixed_unread.csv" out=work.unread dbms=csv replace; run;
proc import datafile="data/mixed_mkt.csv" out=work.mkt dbms=csv replace; run;
proc import datafile="data/mixed_cov.csv" out=work.cov dbms=csv replace; run;
proc import datafile="data/mixed_history.csv" out=work.hist dbms=csv replace; run;
proc zozu;
  environment new=mixed 'data/scratch' autosave;
  rfcategories Rates Other;
  declare instvars=(desk ccy) char var instvars=(strike maturity notional) num var
          rfvars=(z1 z3 z5 ze) num var mlevel=2 array=(Rates)
          rfvars=(eurusd) num fx_spot fromcur=EUR tocur=USD array=(Other)
          rfvars=(spot sigma spot2) num var array=(Other);
  method zcusd kind=price;
    n = n_cash_flows();
    v = 0;
    do k = 1 to n;
      call cashflow(k, d, cur, a);
      t = (d - _date_) / 365;
      if t <= 1 then z = z1;
      else if t <= 3 then z = z1 + (z3 - z1) * (t - 1) / 2;
      else if t <= 5 then z = z3 + (z5 - z3) * (t - 3) / 2;
      else z = z5;
      if t > 0 then v = v + a * exp(-z * t);
    end;
    _value_ = v;
  endmethod;
  method zceur kind=price;
    n = n_cash_flows();
    v = 0;
    do k = 1 to n;
      call cashflow(k, d, cur, a);
      t = (d - _date_) / 365;
      if t > 0 then v = v + a * exp(-ze * t);
    end;
    _value_ = v * get_fx_spot('EUR');
  endmethod;
  method bscall kind=price;
    sq = sqrt(maturity);
    d1 = (log(spot / strike) + (z1 + 0.5 * sigma * sigma) * maturity) / (sigma * sq);
    _value_ = spot * probnorm(d1) - strike * exp(-z1 * maturity) * probnorm(d1 - sigma * sq);
  endmethod;
  method bsput kind=price;
    sq = sqrt(maturity);
    d1 = (log(spot / strike) + (z1 + 0.5 * sigma * sigma) * maturity) / (sigma * sq);
    _value_ = strike * exp(-z1 * maturity) * probnorm(sq * sigma - d1) - spot * probnorm(-d1);
  endmethod;
  method fxfwd kind=price;
    _value_ = notional * (eurusd * exp(-ze * maturity) - strike * exp(-z1 * maturity));
  endmethod;
  method quanto kind=price; _value_ = spot2 * eurusd * strike / 100; endmethod;
  instrument BondUSD kind=cashflows variables=(desk ccy ALtype Holding ShortPosition) methods=(price zcusd);
  instrument BondEUR kind=cashflows variables=(desk ccy ALtype Holding ShortPosition) methods=(price zceur);
  instrument Call variables=(desk ccy ALtype Holding ShortPosition strike maturity) methods=(price bscall);
  instrument Put variables=(desk ccy ALtype Holding ShortPosition strike maturity) methods=(price bsput);
  instrument FxFwd variables=(desk ccy ALtype Holding ShortPosition strike maturity notional)
             methods=(price fxfwd);
  instrument Quanto variables=(desk ccy ALtype Holding ShortPosition strike) methods=(price quanto);
  instdata bonds file=work.bonds format=cash_flow;
  instdata others file=work.others format=simple;
  instdata unread file=work.unread format=simple;
  sources book bonds others unread;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata cov file=work.cov type=covariance variables=(z1 z3 z5 ze eurusd spot sigma);
  marketdata covd file=work.cov type=covariance variables=(z1 z3 z5 ze eurusd spot sigma) interval=weekday;
  marketdata hist file=work.hist type=timeseries variables=(z1 z3 z5 ze eurusd spot sigma);
  crossclass byDeskCcy desk ccy;
  crossclass byDesk desk;
  timegrid yearly y=(1 2 3 4 5);
{chr(10).join('  ' + a for a in ANALYSES.values())}
"""
    body = []
    for name, analyses, *more in projects:
        crossclass = more[0] if more else "byDeskCcy"
        options = more[1] if len(more) > 1 else ""
        body.append(f"  project {name} portfolio=bookfile analysis=({' '.join(analyses)}) crossclass={crossclass}\n"
                    f"          marketdata=(cur) currency=USD rundate='15MAR2021'd altype=ALtype cfbucket=yearly\n"
                    f"          outpath='data/scratch' simstats simvalues instvals {options};")
    body += ["  " + statement for statement, _, _ in runs]
    tail = ["run;"]
    for _, library, tables in runs:
        if library is None:
            continue
        tail.append(f"libname {library} 'data/scratch/{library}';")
        for table in tables:
            tail.append(f"proc export data={library}.{table} outfile=\"data/scratch/{library}_{table}.csv\" "
                        f"dbms=csv replace raw; run;")
    return head + "\n".join(body) + "\n" + "\n".join(tail) + "\n"


def run(qor, e2e, text, env_extra=None, book_rows=None):
    """Runs a program as run_e2e.sh does (a fresh copy of the e2e data, an empty data/scratch).
    book_rows, when given, replaces the two book files of the copy; env_extra sets (or, with None,
    unsets) environment variables. Returns (code, log text,
    tables: '<project>_<table>' -> rows)."""
    work = tempfile.mkdtemp()
    try:
        shutil.copytree(os.path.join(e2e, "data"), os.path.join(work, "data"))
        shutil.rmtree(os.path.join(work, "data", "scratch"), ignore_errors=True)
        os.makedirs(os.path.join(work, "data", "scratch"))
        if book_rows:
            for name, rows in book_rows.items():
                with open(os.path.join(work, "data", name), "w", newline="") as f:
                    w = csv.DictWriter(f, fieldnames=list(rows[0]))
                    w.writeheader()
                    w.writerows(rows)
        with open(os.path.join(work, "mixed.qor"), "w") as f:
            f.write(text)
        env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
        for var in ("RISKSAMP", "QORROOT", "DEZERIVO", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
            env.pop(var, None)
        # The methods run on the interpreter unless the caller asks for another tier (None: the
        # variable unset, the run's own choice).
        env["QOR_METHODS_TIER"] = "vm"
        for name, value in (env_extra or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        code = subprocess.call([os.path.abspath(qor), "--msgids", "--log", os.path.join(work, "log"),
                                "--print", os.path.join(work, "print"), "mixed.qor"],
                               cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = open(os.path.join(work, "log")).read()
        tables = {}
        out = os.path.join(work, "data", "scratch")
        for f in os.listdir(out):
            if f.endswith(".csv"):
                tables[f[:-4]] = csv_rows(os.path.join(out, f))
        return code, log, tables
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# The book and its closed forms

def read_book(e2e):
    """position id -> dict(type, desk, ccy, holding, short, and flows or strike/maturity/notional)."""
    book = {}
    for row in csv_rows(os.path.join(e2e, "data", "mixed_bonds.csv")):
        p = book.setdefault(row["InstID"], {"type": row["InstType"], "desk": row["desk"], "ccy": row["ccy"],
                                            "holding": float(row["Holding"]),
                                            "short": int(row["ShortPosition"]), "flows": [], "flow_ccy": []})
        p["flows"].append((EPOCH + datetime.timedelta(days=int(row["_CFDATE_"])), float(row["_CFAMNT_"])))
        p["flow_ccy"].append(row["_CFCUR_"].strip())
    for name in ("mixed_others.csv", "mixed_unread.csv"):
        for row in csv_rows(os.path.join(e2e, "data", name)):
            book[row["InstID"]] = {"type": row["InstType"], "desk": row["desk"], "ccy": row["ccy"],
                                   "holding": float(row["Holding"]), "short": int(row["ShortPosition"]),
                                   "strike": number_or_none(row["strike"]), "maturity": float(row["maturity"]),
                                   "notional": float(row["notional"])}
    return book


def number_or_none(text):
    """A number of the book's CSV, or None for a text that is none (the strike ATM)."""
    try:
        return float(text)
    except ValueError:
        return None


def market(e2e):
    row = csv_rows(os.path.join(e2e, "data", "mixed_mkt.csv"))[0]
    return {k: float(v) for k, v in row.items()}


def zero_rate(m, t):
    """The USD zero curve: z1, z3, z5 at 1, 3 and 5 years, linear between, flat outside."""
    if t <= 1:
        return m["z1"]
    if t <= 3:
        return m["z1"] + (m["z3"] - m["z1"]) * (t - 1) / 2
    if t <= 5:
        return m["z3"] + (m["z5"] - m["z3"]) * (t - 3) / 2
    return m["z5"]


def put(spot, strike, maturity, rate, vol):
    d = bs_d1(spot, strike, maturity, rate, vol)
    return (strike * math.exp(-rate * maturity) * norm_cdf(vol * math.sqrt(maturity) - d)
            - spot * norm_cdf(-d))


def unit_value(p, m, date=RUN_DATE):
    """A position's value per unit of holding in USD; None where its market data is missing."""
    kind = p["type"]
    if kind in ("Call", "Put") and p["strike"] is None:
        return None   # U1: no strike could be read
    if kind in ("BondUSD", "BondEUR"):
        v = 0.0
        for d, a in p["flows"]:
            t = (d - date).days / 365
            if t > 0:
                v += a * math.exp(-(zero_rate(m, t) if kind == "BondUSD" else m["ze"]) * t)
        return v if kind == "BondUSD" else v * m["eurusd"]
    if kind == "Call":
        return bs_call(m["spot"], p["strike"], p["maturity"], m["z1"], m["sigma"])
    if kind == "Put":
        return put(m["spot"], p["strike"], p["maturity"], m["z1"], m["sigma"])
    if kind == "FxFwd":
        return p["notional"] * (m["eurusd"] * math.exp(-m["ze"] * p["maturity"])
                                - p["strike"] * math.exp(-m["z1"] * p["maturity"]))
    return None   # Quanto: spot2 has no value


def value(p, m, date=RUN_DATE):
    u = unit_value(p, m, date)
    return None if u is None else u * p["holding"] * (-1 if p["short"] else 1)


def magnitude(p, m):
    """The size of the terms a position's value sums: what rounding in its differences scales with
    (a forward's two legs nearly cancel)."""
    if p["type"] == "FxFwd":
        return abs(p["holding"]) * p["notional"] * (m["eurusd"] + p["strike"])
    return abs(value(p, m))


def shifted(m, **moves):
    n = dict(m)
    for k, dx in moves.items():
        n[k] += dx
    return n


def derivative(f, m, i, j=None):
    """First (j None) or second derivative of f at m by Richardson-extrapolated central differences
    (steps h and h/2, error O(h^4)), with steps far larger than the run's own."""
    h = 1e-3 * max(abs(m[i]), 0.01)
    if j is None:
        def d1(s):
            return (f(shifted(m, **{i: s})) - f(shifted(m, **{i: -s}))) / (2 * s)
        return (4 * d1(h / 2) - d1(h)) / 3
    k = 1e-3 * max(abs(m[j]), 0.01)

    def d2(s, r):
        if i == j:
            return (f(shifted(m, **{i: s})) - 2 * f(m) + f(shifted(m, **{i: -s}))) / (s * s)
        return (f(shifted(m, **{i: s, j: r})) - f(shifted(m, **{i: s, j: -r})) - f(shifted(m, **{i: -s, j: r}))
                + f(shifted(m, **{i: -s, j: -r}))) / (4 * s * r)
    return (4 * d2(h / 2, k / 2) - d2(h, k)) / 3


def run_step(x):
    """The run's shift of a factor at x (EPSILON 1e-4, HLWBND 1e-6)."""
    return max(abs(x * 1e-4), 1e-6)


# ---------------------------------------------------------------------------------------------
# Cells and rows

def cell_of(row):
    """A row's cell: desk, currency ('+' where the cross-classification has no currency) and
    asset/liability type."""
    return (row["desk"].strip(), row.get("ccy", "+").strip(), row["ALtype"].strip())


def in_cell(p, cell):
    desk, ccy, al = cell
    return desk in ("+", p["desk"]) and ccy in ("+", p["ccy"]) and al in ("+", "A")


def num(text):
    text = (text or "").strip()
    return None if text in ("", ".") else float(text)


def near(got, want, tolerance, scale=1.0):
    if got is None or want is None:
        return got is None and want is None
    return abs(got - want) <= tolerance * max(1.0, abs(want), scale)


IGNORED_COLUMNS = {"AnalysisNumber", "ResultNumber", "ResultName"}


def row_key(row):
    """A row's text columns, and its numbers rounded for sorting, without the columns that number
    analyses in the order a project lists them."""
    return tuple((k, v.strip()) for k, v in row.items() if k not in IGNORED_COLUMNS and num_or_text(v) == "text")


def num_or_text(v):
    try:
        float(v)
        return "num"
    except ValueError:
        return "text" if v.strip() not in ("", ".") else "num"


def same_rows(a, b, tolerance, subset=False):
    """Whether the rows of a equal those of b (or, with subset, each row of a matches a row of
    b), numbers to a relative tolerance, whatever their order. Returns (ok, first difference)."""
    def numbers(row):
        return [num(v) for k, v in row.items() if k not in IGNORED_COLUMNS and num_or_text(v) == "num"]
    if subset and a:
        columns = list(a[0])
        b = [{k: r.get(k, "") for k in columns} for r in b]
    pool = {}
    for row in b:
        pool.setdefault(row_key(row), []).append(numbers(row))
    if not subset and len(a) != len(b):
        return False, f"{len(a)} rows against {len(b)}"
    for row in a:
        candidates = pool.get(row_key(row), [])
        mine = numbers(row)
        for k, other in enumerate(candidates):
            if all((x is None and y is None) or (x is not None and y is not None and
                   abs(x - y) <= tolerance * max(abs(x), abs(y), 1e-300)) for x, y in zip(mine, other)):
                del candidates[k]
                break
        else:
            return False, f"no match for {dict(row)}"
    return True, ""


def tables_written(analyses):
    return ["summary", "instvals"] + [t for a in analyses for t in WRITES[a]]


def tables_of(tables, library):
    return {k[len(library) + 1:]: rows for k, rows in tables.items() if k.startswith(library + "_")}


def compare_libraries(what, got, want, tolerance, subset=False, skip=()):
    """Each table of got against the same table of want."""
    for table, rows in sorted(got.items()):
        if table in skip:
            continue
        ok, diff = same_rows(rows, want.get(table, []), tolerance, subset)
        known(f"{what}: {table.upper()}", ok, f"{what}: {table.upper()} ({len(rows)} rows) {diff}")


def known(name, ok, what):
    """A check that waits for a mend elsewhere: reported, not failed."""
    if name in KNOWN_FAULTS and not ok:
        print(f"known   {what} (waits for {KNOWN_FAULTS[name]})")
        return
    check(ok, what)


# ---------------------------------------------------------------------------------------------
# The whole run against the closed forms (prices, greeks, P/L, value at risk, gaps, durations)

def check_values(t, book, m, cov, hist, label):
    """The tables of a run against the closed forms; label names the cross-classification."""
    def say(ok, what, fault=None):
        if fault is not None and f"{label}: {fault}" in KNOWN_FAULTS:
            known(f"{label}: {fault}", ok, f"{label}: {what}")
        else:
            check(ok, f"{label}: {what}")

    valued = {i: p for i, p in book.items() if EXPECTED_LEFT_OUT.get(i) is None}
    cells = sorted({cell_of(r) for r in t["summary"]})
    members = {c: [p for p in valued.values() if in_cell(p, c)] for c in cells}

    def cell_value(c, mk, date=RUN_DATE):
        return sum(value(p, mk, date) for p in members[c] if value(p, mk, date) is not None)

    def scale(c, mk=m):
        return sum(magnitude(p, mk) for p in members[c] if value(p, mk) is not None)

    # Prices: every position the run values, and those it leaves out without a value (a refused
    # Holding among them: the position is counted, as not valued).
    rows = {r["InstID"]: r for r in t.get("instvals", [])}
    listed = list(book)

    def listed_value(i, p):
        return None if EXPECTED_LEFT_OUT.get(i) == "holding" else value(p, m)

    bad = [(i, rows.get(i, {}).get("Value"), listed_value(i, p)) for i, p in book.items()
           if i not in rows or not near(num(rows[i]["Value"]), listed_value(i, p), 1e-10)]
    say("instvals" not in t or (not bad and sorted(rows) == sorted(listed)),
          f"INSTVALS: a row for each position but {[i for i in book if i not in listed]}, its value the closed form "
          f"to 1e-10 (missing for {[i for i in listed if listed_value(i, book[i]) is None]}) {bad}")

    # Values and P/L of every cell: the sums over its positions.
    bad = [(c, r["MtM"]) for r in t["summary"] for c in [cell_of(r)]
           if not near(num(r["MtM"]), cell_value(c, m), 1e-10, scale(c))]
    say(not bad, f"SUMMARY: every cell's MtM is the sum of its positions' closed forms {bad[:3]}")
    up = shifted(m, spot=5, z1=0.001)
    bad = [c for r in t["scen"] for c in [cell_of(r)]
           if not near(num(r["PL"]), cell_value(c, up) - cell_value(c, m), 1e-10, scale(c))]
    say(not bad and len(t["scen"]) == len(cells), f"SCEN: every cell's P/L for spot + 5, z1 + 0.001 {bad[:3]}")
    bad = [(c, r["Factor1"]) for r in t["plcurve"] for c in [cell_of(r)]
           if not near(num(r["PL"]), cell_value(c, dict(m, spot=num(r["Factor1"]))) - cell_value(c, m), 1e-10,
                       scale(c))]
    say(not bad and len(t["plcurve"]) == 5 * len(cells), f"PLCURVE: every cell's P/L at spot 90 .. 110 {bad[:3]}")

    # Sensitivities: deltas, gammas and cross gammas against the closed forms' derivatives, to
    # 1e-6 beyond the rounding of the run's own central differences.
    eps = 2.3e-16
    deltas = {}
    bad = []
    for r in t["sens"]:
        c, kind, name = cell_of(r), r["_Type_"].strip(), r["Name"].strip()
        if kind not in ("DELTA", "GAMMA"):
            continue
        for j in FACTORS:
            f = lambda mk: cell_value(c, mk)
            if kind == "DELTA":
                want = derivative(f, m, j)
                deltas[(c, j)] = want
                room = 1e-6 * max(1.0, abs(want)) + 10 * eps * scale(c) / run_step(m[j])
            else:
                i = name or j
                want = derivative(f, m, i, j)
                room = 1e-6 * max(1.0, abs(want)) + 40 * eps * scale(c) / (run_step(m[i]) * run_step(m[j]))
            got = num(r[j])
            if got is None or abs(got - want) > room:
                bad.append((c, kind, name, j, got, want))
    say(not bad, f"SENS: deltas, gammas and cross gammas of every cell against the closed forms {bad[:4]}")

    # Delta-normal value at risk over ten weekdays: z sqrt(10) sqrt(d' C d), d the deltas, per
    # relative change for the ratio factors; CONDITIONAL=(Rates) keeps the rate factors alone.
    z = statistics.NormalDist().inv_cdf(0.95)
    bad = []
    for r in t["dvar"]:
        c = cell_of(r)
        keep = RATES if r["SimulationMode"].strip() == "Conditional" else FACTORS
        d = {f: deltas[(c, f)] * (1 if f in ADDITIVE else m[f]) for f in keep}
        want = z * math.sqrt(HORIZON_DAYS) * math.sqrt(max(0.0, sum(d[a] * cov[a][b] * d[b] for a in keep for b in keep)))
        if not near(num(r["VaR"]), want, 1e-6):
            bad.append((c, r["SimulationMode"], r["VaR"], want))
    say(not bad and len(t["dvar"]) == 2 * len(cells),
          f"DVAR: every cell's value at risk, unconditional and conditional on the rates {bad[:3]}")

    # Cash-flow gaps: each flow, converted from its own currency into USD at the base market's
    # rate, split between the yearly cut points either side of its date in proportion to the
    # distance, scaled by the signed holding.
    cuts = [RUN_DATE.replace(year=RUN_DATE.year + k) for k in range(6)]
    gap = {}
    for p in valued.values():
        sign = p["holding"] * (-1 if p["short"] else 1)
        for (d, a), ccy in zip(p.get("flows", []), p.get("flow_ccy", [])):
            a *= 1.0 if ccy == "USD" else m["eurusd"]
            for k in range(5):
                if cuts[k] <= d <= cuts[k + 1]:
                    w = (cuts[k + 1] - d).days / (cuts[k + 1] - cuts[k]).days
                    for c in {x[:2] for x in cells}:
                        if in_cell(p, c + ("A",)):
                            gap[(c, k)] = gap.get((c, k), 0.0) + sign * a * w
                            gap[(c, k + 1)] = gap.get((c, k + 1), 0.0) + sign * a * (1 - w)
                    break
    bad = []
    for r in t["algaps"]:
        c = (r["desk"].strip(), r.get("ccy", "+").strip())
        k = cuts.index(EPOCH + datetime.timedelta(days=int(num(r["DATE"]))))
        want = gap.get((c, k), 0.0) if r["ALtype"].strip() in ("A", "ALGap") else None
        if want is None or not near(num(r["BucketAmt"]), want, 1e-10):
            bad.append((c, k, r["BucketAmt"], want))
    say(not bad and t["algaps"], f"ALGAPS: every cell's bucket amounts {bad[:3]}")

    # Partial durations: -sum dV/dz / |sum V| and sum d2V/dz2 / |sum V| over the cell.
    bad = []
    for r in t["partialdur"]:
        c, i = cell_of(r), r["Name"].strip()
        v = cell_value(c, m)
        f = lambda mk: cell_value(c, mk)
        h = run_step(m[i])
        want_d = -derivative(f, m, i) / abs(v)
        want_c = derivative(f, m, i, i) / abs(v)
        room_d = 1e-6 * max(1.0, abs(want_d)) + 10 * eps * scale(c) / h / abs(v)
        room_c = 1e-6 * max(1.0, abs(want_c)) + 40 * eps * scale(c) / (h * h) / abs(v)
        if (abs(num(r["DURATION"]) - want_d) > room_d or abs(num(r["CONVEXITY"]) - want_c) > room_c
                or not near(num(r["Value"]), v, 1e-10)):
            bad.append((c, i, r["DURATION"], want_d, r["CONVEXITY"], want_c))
    say(not bad and len(t["partialdur"]) == 3 * len(cells),
        f"PARTIALDUR: every cell's partial durations and convexities over z1, z3, z5 {bad[:3]}", "partial durations")

    # Historical simulation, one-day windows of the 60 closes: replication r moves each factor by
    # the change from close r to close r + 1 (added for the rates, multiplied for the others), and
    # every position is priced again in that state, on the state's date.
    bad = []
    hs = [r for r in t["simvalue"] if r["AnalysisName"].strip() == "hs"]
    for r in hs:
        c, k = cell_of(r), int(num(r["SimulationReplication"]))
        a, b = hist[k - 1], hist[k]
        state = {f: (m[f] + b[f] - a[f]) if f in ADDITIVE else m[f] * b[f] / a[f] for f in FACTORS}
        date = EPOCH + datetime.timedelta(days=int(num(r["_date_"])))
        want = cell_value(c, state, date) - cell_value(c, m)
        if not near(num(r["PL"]), want, 1e-10, scale(c)):
            bad.append((c, k, r["PL"], want))
    # Position equivalents in the spot itself (BENCHNAME=spot, BENCHTIME=1): the cell's spot delta.
    bad = [(cell_of(r), r["PositionEquivalent"]) for r in t["summary"] if num(r["PositionEquivalent"]) is not None
           and not near(num(r["PositionEquivalent"]), deltas[(cell_of(r), "spot")], 1e-6)]
    say(not bad and any(num(r["PositionEquivalent"]) is not None for r in t["summary"]),
        f"SUMMARY: every cell's position equivalent in spot is its spot delta {bad[:3]}")
    say(not bad and len(hs) == 59 * len(cells),
        f"SIMVALUE: {len(hs)} historical P/L rows, full revaluation of every cell on the state's date {bad[:2]}",
        "simulation date")


def check_simulation_statistics(t):
    """Each cell's SIMSTAT of both simulations from the P/L of its replications in SIMVALUE: the
    count, mean, standard deviation (divisor n - 1), extremes, median, and the value at risk and
    expected shortfall at ALPHA 0.05 (interpolated inverted cdf)."""
    pl = {}
    for r in t["simvalue"]:
        pl.setdefault((cell_of(r), r["AnalysisName"].strip()), []).append(num(r["PL"]))
    by_count = {len(v): name for (_, name), v in pl.items()}
    bad = []
    for r in t["simstat"]:
        name = by_count.get(int(num(r["NRep"])))
        s = sorted(pl[(cell_of(r), name)])
        mean, std, _, _ = moments(s, 2)
        q = quantile(s, 0.05, 1)
        tail = [v for v in s if v < q]
        want = {"N": len(s), "Mean": mean, "Std": std, "Min": s[0], "Median": quantile(s, 0.5, 1), "Max": s[-1],
                "VaR": -q, "ES": -sum(tail) / len(tail)}
        bad += [(cell_of(r), name, k, r[k], v) for k, v in want.items() if not near(num(r[k]), v, 1e-10)]
    check(not bad and len(t["simstat"]) == 2 * len({c for c, _ in pl}),
          f"SIMSTAT: both simulations' statistics of every cell from its replications' P/L {bad[:3]}")


# ---------------------------------------------------------------------------------------------
# The properties

def check_additivity(t):
    """A total cell ('+' for the desk or the currency) equals the sum of its children, for every
    measure that adds up: values, P/L, deltas and gammas, gap amounts and simulated P/L."""
    def totals(rows, key_columns, measure):
        table, seen = {}, {}
        for r in rows:
            key = tuple(r[k].strip() for k in key_columns)
            # The n-th row of a cell with this key: SUMMARY has one row per analysis, unnamed.
            n = seen[(cell_of(r), key)] = seen.get((cell_of(r), key), 0) + 1
            table[(cell_of(r), key + (n,))] = num(r[measure])
        bad = []
        for (c, key), v in table.items():
            for axis in (0, 1):
                if c[axis] != "+":
                    continue
                parts = [w for (d, k), w in table.items() if k == key and d[axis] != "+" and
                         all(d[x] == c[x] for x in range(3) if x != axis)]
                if not parts or (v is None and all(w is None for w in parts)):
                    continue
                total = sum(w for w in parts if w is not None)
                if v is None or abs(total - v) > 1e-12 * max(1.0, sum(abs(w) for w in parts if w is not None)):
                    bad.append((c, key, measure, v, total))
        return bad
    for table, keys, measures in (("summary", (), ("MtM",) + FACTORS),
                                  ("scen", (), ("PL",)),
                                  ("plcurve", ("_X_",), ("PL",)),
                                  ("sens", ("_Type_", "Name"), FACTORS),
                                  ("dvar", ("SimulationMode",), FACTORS),
                                  ("algaps", ("DATE",), ("BucketAmt",)),
                                  ("simvalue", ("AnalysisName", "SimulationReplication"), ("PL",))):
        rows = [r for r in t[table] if table != "sens" or r["_Type_"].strip() != "VALUE"]
        bad = [b for measure in measures for b in totals(rows, keys, measure)]
        check(not bad, f"additivity: {table.upper()} totals are the sums of their children {bad[:2]}")


SIGN_COLUMNS = {
    "instvals": ("Value",), "summary": ("MtM",), "scen": ("Value", "BaseCaseValue", "PL"),
    "plcurve": ("Value", "PL"), "algaps": ("BucketAmt", "CumBucketAmt"), "simvalue": ("Value", "PL"),
    "partialdur": ("Value", "DURATION", "CONVEXITY"), "dvar": ("MtM",) + FACTORS,
}
KEY_COLUMNS = ("InstID", "desk", "ccy", "ALtype", "AnalysisName", "Name", "_Type_", "_X_", "DATE",
               "SimulationReplication", "SimulationMode", "SimulationCategory")


def keyed(rows):
    seen, out = {}, {}
    for r in rows:
        key = tuple(r.get(k, "").strip() for k in KEY_COLUMNS)
        seen[key] = seen.get(key, 0) + 1
        out[key + (seen[key],)] = r
    return out


def check_sign(t, flipped):
    for table, columns in sorted(SIGN_COLUMNS.items()) + [("sens", None)]:
        a, b = keyed(t[table]), keyed(flipped[table])
        bad = [] if a.keys() == b.keys() else ["rows differ"]
        for key, r in a.items():
            if key not in b:
                continue
            cols = columns or (("Value",) if r["_Type_"].strip() == "VALUE" else FACTORS)
            for col in cols:
                x, y = num(r[col]), num(b[key][col])
                if (x is None) != (y is None) or (x is not None and abs(x + y) > 1e-12 * max(1.0, abs(x))):
                    bad.append((key[1:4], col, x, y))
        check(not bad, f"sign: ShortPosition flipped negates {table.upper()} {'/'.join(columns or ('deltas', 'gammas'))} "
                       f"{bad[:2]}")
    a, b = keyed(t["dvar"]), keyed(flipped["dvar"])
    check(all(near(num(r["VaR"]), num(b[k]["VaR"]), 1e-12) for k, r in a.items()),
          "sign: ShortPosition flipped leaves the delta-normal value at risk as it was")


def check_accounting(log, t, book):
    """The log names each position left out once, with its reason, and counts them in one line;
    SUMMARY counts every position of a cell in NInst and the unpriced ones in NMissing."""
    messages = {"holding": "598/4761", "risk factor": "598/4764", "variable not read": "598/4769"}
    lines = log.splitlines()
    for pid, why in sorted(EXPECTED_LEFT_OUT.items()):
        named = [line for line in lines if line.startswith(messages[why]) and f" {pid} " in line]
        check(len(named) == 1, f"accounting: {pid} named once with {messages[why]} ({why}): {len(named)} lines")
    holding = sum(1 for w in EXPECTED_LEFT_OUT.values() if w == "holding")
    factor = sum(1 for w in EXPECTED_LEFT_OUT.values() if w == "risk factor")
    unread = sum(1 for w in EXPECTED_LEFT_OUT.values() if w == "variable not read")
    want = (f"{len(book) - len(EXPECTED_LEFT_OUT)} positions valued; not valued: {holding} Holding missing or "
            f"negative, {factor} risk factor missing, {unread} instrument not taken, 0 pricing failed; "
            f"{len(EXPECTED_LEFT_OUT)} positions left out")
    # The only errors: READ refusing U1's character strike column (and the step's closing line).
    errors = [line for line in lines if " ERROR: " in f" {line}" or line.startswith("ERROR:")]
    expected_errors = [line for line in errors if line.startswith("598/1816") or "ended with code 1" in line]
    check(len(errors) == len(expected_errors) and any(line.startswith("598/1816") for line in errors),
          f"accounting: the log's only errors are 598/1816 for the strike of mixed_unread: {errors[:3]}")
    counted = sum(1 for line in lines if line.startswith("598/4765"))
    check(counted == 1 and want in " ".join(log.split()), f"accounting: one line 598/4765 '{want}' ({counted} lines)")
    # Each analysis that reads the covariance warns once that it holds spot2 constant (M1 reads it
    # and the matrix lacks it); the date is no such factor.
    text = " ".join(log.split())
    held = [part.split(".")[0].split() for part in text.split("holds them constant: ")[1:]]
    check(len(held) == 2 and all(names == ["spot2"] for names in held),
          f"accounting: the delta-normal and the covariance simulation each name spot2 held constant: {held}")
    bad = []
    for r in t["summary"]:
        c = cell_of(r)
        ninst = sum(1 for p in book.values() if in_cell(p, c))
        nmiss = sum(1 for i, p in book.items() if in_cell(p, c) and EXPECTED_LEFT_OUT.get(i) is not None)
        if num(r["NInst"]) != ninst or num(r["NMissing"]) != nmiss:
            bad.append((c, r["NInst"], ninst, r["NMissing"], nmiss))
    check(not bad, f"accounting: SUMMARY NInst and NMissing of every cell {bad[:3]}")


def flipped_book(e2e):
    out = {}
    for name in ("mixed_bonds.csv", "mixed_others.csv"):
        rows = csv_rows(os.path.join(e2e, "data", name))
        for r in rows:
            r["ShortPosition"] = "0" if r["ShortPosition"] == "1" else "1"
        out[name] = rows
    return out


def main(qor, e2e, tiers):
    book, m = read_book(e2e), market(e2e)
    cov_rows = csv_rows(os.path.join(e2e, "data", "mixed_cov.csv"))
    cov = {r["_NAME_"]: {f: float(r[f]) for f in FACTORS} for r in cov_rows}
    hist = [{f: float(r[f]) for f in FACTORS} for r in
            sorted(csv_rows(os.path.join(e2e, "data", "mixed_history.csv")), key=lambda r: int(r["date"]))]
    whole_only = program([("whole", ORDER)], [("runproject whole out=whole;", "whole", TABLES)])

    # The whole run (one thread), against the references; additivity; accounting.
    code, log, tables = run(qor, e2e, whole_only)
    check(code == RUN_CODE, f"the whole run ends with code {code}")
    t = tables_of(tables, "whole")
    check(set(TABLES) <= set(t), f"the whole run writes {', '.join(TABLES)}: {sorted(t)}")
    check_values(t, book, m, cov, hist, "by desk and currency")
    check_simulation_statistics(t)
    check_additivity(t)
    check_accounting(log, t, book)

    # 1. Order: two other orders, and each analysis alone, in one program.
    reverse = list(reversed(ORDER))
    mixed = ORDER[3::2] + ORDER[0::2] + ORDER[1:3:2]
    mixed = list(dict.fromkeys(mixed + ORDER))
    projects = [("whole", ORDER), ("rev", reverse), ("mix", mixed)] + [(f"a_{a}", [a]) for a in ORDER]
    runs = [(f"runproject {n} out={n};", n, tables_written(a)) for n, a in projects]
    code, _, tables = run(qor, e2e, program(projects, runs))
    check(code == RUN_CODE, f"order: the program of {len(projects)} projects ends with code {code}")
    first = tables_of(tables, "whole")
    # SUMMARY has one row per cell: where several analyses give a value at risk it carries the
    # first simulation's of the project's list (over the delta-normal one), so its VaR columns
    # follow the list; the rest of the row does not.
    def without_var(library):
        out = dict(library)
        if "summary" in out:
            out["summary"] = [{k: v for k, v in r.items() if not k.startswith("VaR")} for r in out["summary"]]
        return out
    first_simulation = {n: next((a for a in dict(projects)[n] if a in ("mc", "hs")), None) for n, _ in projects}
    for name in ("rev", "mix"):
        mine = tables_of(tables, name)
        if first_simulation[name] != first_simulation["whole"]:
            mine, whole = without_var(mine), without_var(first)
        else:
            whole = first
        compare_libraries(f"order {name} ({' '.join(dict(projects)[name])})", mine, whole, 1e-12)
        for table in ("simvalue", "simstat"):
            ok, diff = same_rows(tables_of(tables, name)[table], first[table], 0.0)
            check(ok, f"order {name}: {table.upper()} identical, same seeds {diff}")
    for a in ORDER:
        mine, whole = tables_of(tables, f"a_{a}"), first
        if a in ("dn", "hs"):
            mine, whole = without_var(mine), without_var(first)
        compare_libraries(f"order: {a} alone", mine, whole, 1e-12, subset=True)

    # 3. Sign: ShortPosition flipped on every position.
    code, _, tables = run(qor, e2e, whole_only, book_rows=flipped_book(e2e))
    check(code == RUN_CODE, f"sign: the flipped book's run ends with code {code}")
    check_sign(t, tables_of(tables, "whole"))

    # 4. Parts: three portfolio parts aggregated, two analysis parts combined.
    # A part's aggregation is read back over one hierarchy: the parts' project classes by desk;
    # analysis parts are combined from the prices of their states.
    combined = [t for t in TABLES if t != "instvals"]
    runs = [("runproject split out=whole;", "whole", combined)]
    runs += [(f"runproject split portfoliopart={k} n_portfolioparts=3 endpart=3 out=pparts;", None, [])
             for k in (1, 2, 3)]
    runs += [("runproject split aggregations n_portfolioparts=3 partlib=pparts out=pcomb;", "pcomb", combined)]
    runs += [(f"runproject split analysispart={k} n_analysisparts=2 out=aparts;", None, []) for k in (1, 2)]
    runs += [("runproject split results n_analysisparts=2 partlib=aparts out=acomb;", "acomb", combined)]
    code, log, tables = run(qor, e2e, program([("split", ORDER, "byDesk", "allprice allstates")], runs))
    check(code == RUN_CODE, f"parts: the program ends with code {code}")
    first = tables_of(tables, "whole")
    check_values(first, book, m, cov, hist, "by desk")
    for library, what in (("pcomb", "3 portfolio parts"), ("acomb", "2 analysis parts")):
        got = tables_of(tables, library)
        check(set(got) >= set(TABLES) - {"instvals"}, f"parts: {what} combined write {sorted(got)}")
        compare_libraries(f"parts: {what} combined", got, first, 1e-12, skip=("instvals",))

    # 5. Threads and tiers: PAPC 0, 1, 3 and 8, and the native tier, give identical rows.
    variants = [("PAPC 1", "papc=1", {}), ("PAPC 3", "papc=3", {}), ("PAPC 8", "papc=8", {}), ("PAPC 0", "papc=0", {})]
    if "native" in tiers:
        variants.append(("native tier", "papc=0", {"QOR_METHODS_TIER": "native"}))
        variants.append(("tier of the run's own choice", "papc=3", {"QOR_METHODS_TIER": None}))
    for label, options, env in variants:
        code, _, tables = run(qor, e2e, program([("whole", ORDER)], [("runproject whole out=whole;", "whole", TABLES)],
                                                options), env)
        check(code == RUN_CODE, f"threads: {label} ends with code {code}")
        compare_libraries(f"threads: {label}", tables_of(tables, "whole"), t, 0.0)

    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
