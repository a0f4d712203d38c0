"""A generated universe for the optimisation's reference tests: a fixed-seed book of equities in
three currencies over five sectors, government bonds and equity options, one position per
instrument, its current market, a covariance of daily factor changes estimated from a generated
history, a bounds data set and a constraint data set of group rows, and the qor program that
runs optimisations over it. The scenario matrix the engine optimises over is read back from the
run's own draws (SIMVALUE: each cell's value in each draw), so a reference solver works on
exactly the engine's numbers.

Factors (all additive, measurement level 2): one price per equity P1..Pk (in its own currency),
five zero yields Y1..Y5 (maturity buckets), EURUSD and GBPUSD. Prices in USD:
- equity: qty * fx * P;
- bond: qty * fx * 100 exp(-Y T);
- option (on an equity of the book, a smooth convex pay-off): qty * fx * P^2 / K.

Usage from a test:
    u = Universe(cells=60, seed=20261217)
    u.write_inputs(work)             # cur.csv cov.csv pos.csv bounds_*.csv lincon.csv
    text = u.program(body, exports)  # a qor program importing them; body holds the analyses
    R = u.scenario_returns(simvalue_rows, analysis)  # draws x cells, the engine's scenario values
"""
import csv
import math
import os

import numpy as np

SECTORS = ("TECH", "FIN", "HLTH", "ENGY", "INDU")
# Equities per currency of 45 (scaled to the size asked for): USD, EUR, GBP.
CURRENCY_SHARE = (("USD", 20), ("EUR", 15), ("GBP", 10))
BOND_MATURITIES = (1.0, 2.0, 3.0, 5.0, 7.0, 10.0, 12.0, 15.0, 20.0, 30.0)
FX_BASE = {"USD": 1.0, "EUR": 1.08, "GBP": 1.27}
HISTORY_DAYS = 501


def write_csv(path, header, rows):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(header)
        for row in rows:
            w.writerow([repr(float(v)) if isinstance(v, (float, np.floating)) else v for v in row])


class Universe:
    """cells: the number of instruments (and decision cells by instrument), at least 20; three
    quarters equities, a sixth bonds (at most ten), the rest options."""

    def __init__(self, cells=60, seed=20261217):
        if cells < 20:
            raise ValueError("a universe needs at least 20 instruments")
        self.cells, self.seed = cells, seed
        rng = np.random.default_rng(seed)
        n_bonds = min(10, cells // 6)
        n_options = max(2, cells // 12)
        n_equities = cells - n_bonds - n_options
        self.instruments = []          # dicts: id kind sector currency factor ...
        # Equities: currencies in the 20:15:10 proportion, sectors in turn.
        total_share = sum(s for _, s in CURRENCY_SHARE)
        counts = [n_equities * s // total_share for _, s in CURRENCY_SHARE]
        counts[0] += n_equities - sum(counts)
        k = 0
        for (currency, _), count in zip(CURRENCY_SHARE, counts):
            for _ in range(count):
                k += 1
                self.instruments.append(dict(id=f"EQ{k:03d}", kind="EQUITY", sector=SECTORS[(k - 1) % 5],
                                             currency=currency, price=k, bucket=0, mat=0.0, strike=1.0))
        self.n_prices = k
        for b in range(n_bonds):
            self.instruments.append(dict(id=f"BD{b + 1:03d}", kind="BOND", sector="GOVT", currency="USD",
                                         price=0, bucket=b % 5 + 1, mat=BOND_MATURITIES[b % 10], strike=1.0))
        for o in range(n_options):
            under = self.instruments[(7 * o) % n_equities]
            self.instruments.append(dict(id=f"OP{o + 1:03d}", kind="OPTION", sector=under["sector"],
                                         currency=under["currency"], price=under["price"], bucket=0, mat=0.0,
                                         strike=0.0))
        self.factors = [f"P{i}" for i in range(1, self.n_prices + 1)] + [f"Y{j}" for j in range(1, 6)] + \
            ["EURUSD", "GBPUSD"]
        # Current market.
        prices = rng.uniform(20.0, 200.0, self.n_prices)
        yields = np.array([0.030, 0.033, 0.036, 0.040, 0.043])
        self.current = np.concatenate([prices, yields, [FX_BASE["EUR"], FX_BASE["GBP"]]])
        for inst in self.instruments:
            if inst["kind"] == "OPTION":
                inst["strike"] = float(round(prices[inst["price"] - 1] * rng.uniform(0.9, 1.1), 2))
        # Quantities: a current value of 0.5 to 3 million USD an instrument (options less).
        for inst in self.instruments:
            unit = self.unit_value(inst, self.current)
            target = rng.uniform(0.5e6, 3e6) * (0.2 if inst["kind"] == "OPTION" else 1.0)
            inst["qty"] = float(round(target / unit))
        self.history = self._history(rng)
        changes = np.diff(self.history, axis=0)
        self.covariance = np.cov(changes, rowvar=False)

    def _history(self, rng):
        """HISTORY_DAYS daily levels: equities driven by a market, a sector and an own factor
        (log returns), yields by a level and a slope factor, the currencies by their own."""
        days = HISTORY_DAYS - 1
        market = rng.standard_normal(days) * 0.009
        sector = rng.standard_normal((days, 5)) * 0.007
        fx = rng.standard_normal((days, 2)) * np.array([0.005, 0.006])
        fx[:, 1] += 0.5 * fx[:, 0]
        r = np.empty((days, self.n_prices))
        for i in range(self.n_prices):
            inst = self.instruments[i]
            beta = 0.6 + 0.9 * (i % 7) / 6.0
            own = rng.standard_normal(days) * (0.008 + 0.012 * ((i * 5) % 11) / 10.0)
            drift = 0.0002 * ((i % 9) - 3)
            r[:, i] = drift + beta * market + sector[:, SECTORS.index(inst["sector"])] + own
            # A currency's equities also move with their currency against the dollar.
            if inst["currency"] == "EUR":
                r[:, i] -= 0.3 * fx[:, 0]
            elif inst["currency"] == "GBP":
                r[:, i] -= 0.3 * fx[:, 1]
        level = rng.standard_normal(days) * 0.0006
        slope = rng.standard_normal(days) * 0.0003
        dy = np.column_stack([level + slope * (j - 2) / 2 + rng.standard_normal(days) * 0.0001 for j in range(5)])
        start = self.current
        out = np.empty((HISTORY_DAYS, len(self.factors)))
        out[0] = start
        prices = start[:self.n_prices] * np.exp(np.vstack([np.zeros(self.n_prices), np.cumsum(r, axis=0)]))
        yields = start[self.n_prices:self.n_prices + 5] + np.vstack([np.zeros(5), np.cumsum(dy, axis=0)])
        fxl = start[-2:] * np.exp(np.vstack([np.zeros(2), np.cumsum(fx, axis=0)]))
        out[:, :self.n_prices], out[:, self.n_prices:self.n_prices + 5], out[:, -2:] = prices, yields, fxl
        # The covariance is of daily changes; the history ends at today's market.
        return out - out[-1] + start

    def unit_value(self, inst, x):
        """The USD value of one unit of the instrument at factor levels x (the pricing method's formula)."""
        fx = {"USD": 1.0, "EUR": x[-2], "GBP": x[-1]}[inst["currency"]]
        if inst["kind"] == "EQUITY":
            return fx * x[inst["price"] - 1]
        if inst["kind"] == "BOND":
            return fx * 100.0 * math.exp(-x[self.n_prices + inst["bucket"] - 1] * inst["mat"])
        p = x[inst["price"] - 1]
        return fx * p * p / inst["strike"]

    def current_values(self):
        return np.array([inst["qty"] * self.unit_value(inst, self.current) for inst in self.instruments])

    def current_weights(self):
        v = self.current_values()
        return v / v.sum()

    # ---- data sets ----

    def position_rows(self):
        rows = []
        for inst in self.instruments:
            kind = {"EQUITY": 1, "BOND": 2, "OPTION": 3}[inst["kind"]]
            rows.append([inst["id"], inst["sector"], inst["currency"], inst["kind"], inst["qty"], kind,
                         inst["price"], inst["bucket"], inst["mat"], inst["strike"]])
        return rows

    def bounds_rows(self, long_short=False, band=None):
        """Long-only [0, cap] (a fifth of the book a name); long-short [-cap, cap]; with band, the
        current weight +/- band (long-only: not below 0)."""
        w = self.current_weights()
        rows = []
        for inst, wc in zip(self.instruments, w):
            if band is not None:
                lo, hi = wc - band, wc + band
                if not long_short:
                    lo = max(lo, 0.0)
            else:
                lo, hi = (-0.1 if long_short else 0.0), 0.2
            rows.append([inst["id"], lo, hi])
        return rows

    def bounds(self, long_short=False, band=None):
        return [(r[1], r[2]) for r in self.bounds_rows(long_short, band)]

    def group_rows(self):
        """The constraint data set: sector caps (30% each), currency floors and caps, a bond floor
        and a derivatives cap; ten constraints. Rows: (CName, CType, InstID, CCoef)."""
        rows = []

        def group(name, ctype, rhs, members):
            rows.append([name, ctype, "", rhs])
            for inst in members:
                rows.append([name, "", inst["id"], 1.0])

        for s in SECTORS:
            group(f"SECT_{s}", "LE", 0.30, [i for i in self.instruments if i["sector"] == s])
        group("CCY_USD_MIN", "GE", 0.40, [i for i in self.instruments if i["currency"] == "USD"])
        group("CCY_EUR_MAX", "LE", 0.35, [i for i in self.instruments if i["currency"] == "EUR"])
        group("CCY_GBP_MAX", "LE", 0.25, [i for i in self.instruments if i["currency"] == "GBP"])
        group("BOND_MIN", "GE", 0.10, [i for i in self.instruments if i["kind"] == "BOND"])
        group("DERIV_MAX", "LE", 0.05, [i for i in self.instruments if i["kind"] == "OPTION"])
        return rows

    def group_matrix(self):
        """The constraint data set as (A, lower, upper) over the cells: lower <= A x <= upper."""
        names, a, lo, hi = [], [], [], []
        index = {inst["id"]: c for c, inst in enumerate(self.instruments)}
        for name, ctype, inst_id, coef in self.group_rows():
            if ctype:
                names.append(name)
                a.append(np.zeros(self.cells))
                lo.append(coef if ctype == "GE" else -np.inf)
                hi.append(coef if ctype == "LE" else np.inf)
            else:
                a[names.index(name)][index[inst_id]] += coef
        return np.array(a), np.array(lo), np.array(hi)

    def write_inputs(self, work):
        write_csv(os.path.join(work, "cur.csv"), self.factors, [list(self.current)])
        write_csv(os.path.join(work, "cov.csv"), ["_NAME_", "_TYPE_"] + self.factors,
                  [[f, "COV"] + list(self.covariance[i]) for i, f in enumerate(self.factors)])
        write_csv(os.path.join(work, "pos.csv"),
                  ["InstID", "sector", "ccy", "aclass", "qty", "kind", "pidx", "ybucket", "tmat", "strike"],
                  self.position_rows())
        write_csv(os.path.join(work, "bounds_long.csv"), ["InstID", "LB", "UB"], self.bounds_rows())
        write_csv(os.path.join(work, "bounds_short.csv"), ["InstID", "LB", "UB"], self.bounds_rows(True))
        write_csv(os.path.join(work, "bounds_band.csv"), ["InstID", "LB", "UB"], self.bounds_rows(True, 0.015))
        write_csv(os.path.join(work, "lincon.csv"), ["CName", "CType", "InstID", "CCoef"], self.group_rows())

    # ---- the program ----

    def _method(self):
        """The pricing method: one formula for every instrument, the factor picked by index."""
        price = " + ".join(f"(pidx = {i}) * P{i}" for i in range(1, self.n_prices + 1))
        yld = " + ".join(f"(ybucket = {j}) * Y{j}" for j in range(1, 6))
        return f"""  method px kind=price;
    p = {price};
    y = {yld};
    fx = 1;
    if ccy = 'EUR' then fx = EURUSD;
    else if ccy = 'GBP' then fx = GBPUSD;
    if kind = 1 then _value_ = qty * fx * p;
    else if kind = 2 then _value_ = qty * fx * 100 * exp(-y * tmat);
    else _value_ = qty * fx * p * p / strike;
  endmethod;
"""

    def program(self, body, exports, nrep=2000, seed=4711):
        """A qor program that imports the inputs, declares the book and its market, defines the
        covariance simulation `sim` (nrep draws) and the cross-classification `byInst`, then runs
        `body` (optimisation statements, projects and runproject lines, inside the same step) and
        the `exports` lines after it."""
        factors = " ".join(self.factors)
        return f"""options generic;
proc import datafile="cur.csv" out=work.cur dbms=csv replace; run;
proc import datafile="cov.csv" out=work.cov dbms=csv replace; run;
proc import datafile="pos.csv" out=work.pos dbms=csv replace; run;
proc import datafile="bounds_long.csv" out=work.blong dbms=csv replace; run;
proc import datafile="bounds_short.csv" out=work.bshort dbms=csv replace; run;
proc import datafile="bounds_band.csv" out=work.bband dbms=csv replace; run;
proc import datafile="lincon.csv" out=work.lincon dbms=csv replace; run;
proc zozu;
  declare rfvars=({factors}) num var mlevel=2
          instvars=(sector ccy aclass) char var instvars=(qty kind pidx ybucket tmat strike) num var;
{self._method()}  instrument Asset variables=(sector ccy aclass qty kind pidx ybucket tmat strike) methods=(price px);
  instdata assets file=work.pos type=Asset format=simple;
  sources book assets;
  read book out=bookfile;
  marketdata cur file=work.cur type=current;
  marketdata cov file=work.cov type=covariance variables=({factors});
  crossclass byInst InstID;
  simulation sim method=covariance data=cov nrep={nrep} seed={seed};
{body}
run;
{exports}"""

    # ---- the engine's draws ----

    def scenario_returns(self, rows, analysis="sim"):
        """The scenario matrix (draws x cells) from exported SIMVALUE rows of one analysis: each
        cell's P/L in a draw over the absolute value of its current value (Value - PL), as the
        optimisation forms it under VARKIND=RETURN; and the current values read back (cells)."""
        col = {inst["id"]: c for c, inst in enumerate(self.instruments)}
        pl, base = {}, np.full(self.cells, np.nan)
        for row in rows:
            if row["AnalysisName"].strip().lower() != analysis or row["InstID"].strip() not in col:
                continue
            c, rep = col[row["InstID"].strip()], int(float(row["SimulationReplication"]))
            value, gain = float(row["Value"]), float(row["PL"])
            pl.setdefault(rep, np.full(self.cells, np.nan))[c] = gain
            base[c] = value - gain
        values = np.array([pl[r] for r in sorted(pl)])
        return values / np.abs(base), base
