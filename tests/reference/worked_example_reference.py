#!/usr/bin/env python3
"""The worked example (examples/book_risk.qor) against values computed here from the example's own
CSV files: every position's value, the P/L of the +100bp shift, the delta-normal, Monte Carlo and
historical VaR of each desk and of the whole book.

Usage: worked_example_reference.py QOR EXAMPLES_DIR
       (from the top of the tree: python3 tests/reference/worked_example_reference.py
        build-release/bin/qor examples)

The program runs in a copy of the examples folder; the script reads the CSV files it exports into
results/ and prints each number beside the one computed here.

- Values and shift P/L: closed forms (annual-coupon bonds discounted continuously on the linearly
  interpolated zero curve, Black-Scholes at the one-year zero rate), to 1e-10 relative.
- Delta-normal VaR: z sqrt(w' C w) at 99%, z = -probit(0.01), w the deltas (times the spot for the
  shares, whose covariance is of log returns), to 1e-8 relative. The deltas are the central
  differences the engine documents (step max(|x| 1e-4, 1e-6)) of the closed-form prices; the
  analytic deltas give the same VaR to 1e-7, printed beside it.
- Monte Carlo VaR: 40,000 draws of the same covariance made here (Cholesky factor, normals of
  Python's own generator), each priced in full at the date the engine prices states at (below). The engine's VaR of n = 10,000 draws is an order statistic of the loss; it must lie
  between this sample's loss quantiles at 0.99 -+ 4 sd, sd = sqrt(0.01 * 0.99 * (1/n + 1/40000)):
  outside that band the two samples do not come from the same distribution (a false alarm has a
  chance of about 1 in 15,000).
- Historical VaR and ES: each day's change of the history (a difference for the rates, a ratio for
  the shares) applied to today's market, every position priced in full as the states are; the
  259 P/Ls sorted, VaR the loss at the quantile of PCTLDEF 5 (m = 259 x 0.01 = 2.59: the 3rd
  worst), ES the mean loss of the values below it, to 1e-10 relative."""
import csv
import datetime
import math
import os
import re
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from black_scholes import norm_cdf  # noqa: E402


def next_weekday(date):
    """The first Monday to Friday after `date`: a Friday's or a Saturday's horizon is the Monday."""
    date += datetime.timedelta(days=1)
    while date.weekday() >= 5:
        date += datetime.timedelta(days=1)
    return date


RUN_DATE = datetime.date(2025, 12, 31)
# The date a simulation's states are priced at: the horizon's date, one weekday after the run
# date. A one-day VaR applies the day's market move and the day's passage of time, as the SIMSTAT
# rows' date says.
SIMULATION_DATE = next_weekday(RUN_DATE)
TENORS = [0.5, 1, 2, 3, 5, 7, 10]
CURVE = ["zr0_5", "zr1", "zr2", "zr3", "zr5", "zr7", "zr10"]
Z99 = 2.3263478740408408                     # -probit(0.01)
E = 2.71828182846                            # the constant the engine's ratio shocks use


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def iso(text):
    return datetime.date.fromisoformat(text)


def zero_rate(market, t):
    z = [market[name] for name in CURVE]
    if t <= TENORS[0]:
        return z[0]
    if t >= TENORS[-1]:
        return z[-1]
    for k in range(len(TENORS) - 1):
        if TENORS[k] <= t < TENORS[k + 1]:
            return z[k] + (z[k + 1] - z[k]) * (t - TENORS[k]) / (TENORS[k + 1] - TENORS[k])


def bond_price(p, market, date):
    """Flows paid after the run date; one paid by `date` (a horizon) is cash at its amount."""
    pv, pay = 0.0, p["maturity"]
    while pay > RUN_DATE:
        t = max((pay - date).days, 0) / 365.25
        flow = p["coupon"] + (100.0 if pay == p["maturity"] else 0.0)
        pv += flow * math.exp(-zero_rate(market, t) * t)
        pay = pay.replace(year=pay.year - 1)
    return pv


def option_price(p, market, date):
    s, sigma = market[p["underlying"]], market["vol_" + p["underlying"]]
    t = (p["expiry"] - date).days / 365.25
    r = market["zr1"]
    d1 = (math.log(s / p["strike"]) + (r + 0.5 * sigma * sigma) * t) / (sigma * math.sqrt(t))
    d2 = d1 - sigma * math.sqrt(t)
    if p["kind"] == "CALL":
        return s * norm_cdf(d1) - p["strike"] * math.exp(-r * t) * norm_cdf(d2)
    return p["strike"] * math.exp(-r * t) * norm_cdf(-d2) - s * norm_cdf(-d1)


def value(p, market, date=None):
    """The position's value on `date` (the run date when none): units times unit price, negative
    for a short position."""
    date = RUN_DATE if date is None else date
    price = bond_price(p, market, date) if p["kind"] == "BOND" else option_price(p, market, date)
    return p["Holding"] * price * (-1.0 if p["ShortPosition"] else 1.0)


def load_book(folder):
    book = []
    for row in read_csv(os.path.join(folder, "book.csv")):
        p = {"InstID": row["InstID"], "desk": row["desk"], "kind": row["kind"],
             "underlying": row["underlying"], "Holding": float(row["Holding"]),
             "ShortPosition": row["ShortPosition"] == "1"}
        if p["kind"] == "BOND":
            p.update(coupon=float(row["coupon"]), maturity=iso(row["maturity"]))
        else:
            p.update(strike=float(row["strike"]), expiry=iso(row["expiry"]))
        book.append(p)
    return book


def load_market(folder):
    market = {}
    for row in read_csv(os.path.join(folder, "zero_curve.csv")):
        tenor = float(row["tenor"])
        market["zr" + ("%g" % tenor).replace(".", "_")] = float(row["rate"])
    for row in read_csv(os.path.join(folder, "equity_prices.csv")):
        market[row["ticker"]] = float(row["spot"])
        market["vol_" + row["ticker"]] = float(row["volatility"])
    rows = read_csv(os.path.join(folder, "covariance.csv"))
    names = [r["_NAME_"] for r in rows]
    cov = [[float(r[c]) for c in names] for r in rows]
    return market, names, cov


def desks_of(book):
    return sorted({p["desk"] for p in book})


def by_desk(book, amount):
    """amount(p) summed per desk and over the book (key '+', the total row's label)."""
    sums = {d: 0.0 for d in desks_of(book)}
    for p in book:
        sums[p["desk"]] += amount(p)
    sums["+"] = sum(sums[d] for d in desks_of(book))
    return sums


def shifted(market, name, h):
    m = dict(market)
    m[name] += h
    return m


def deltanormal(book, market, names, cov, central):
    """VaR per desk and book; central: the engine's central differences, else analytic deltas."""
    def delta(p, name):
        x = market[name]
        if central:
            h = max(abs(x * 1e-4), 1e-6)
            d = (value(p, shifted(market, name, h)) - value(p, shifted(market, name, -h))) / (2 * h)
        else:
            d = analytic_delta(p, market, name)
        return d * x if name in ("ACME", "BOLT") else d    # per log return for the shares
    result = {}
    for desk in desks_of(book) + ["+"]:
        members = [p for p in book if desk in ("+", p["desk"])]
        w = [sum(delta(p, n) for p in members) for n in names]
        form = sum(w[i] * cov[i][j] * w[j] for i in range(len(w)) for j in range(len(w)))
        result[desk] = Z99 * math.sqrt(form)
    return result


def analytic_delta(p, market, name):
    sign = p["Holding"] * (-1.0 if p["ShortPosition"] else 1.0)
    if p["kind"] == "BOND":
        if name not in CURVE:
            return 0.0
        k, total, pay = CURVE.index(name), 0.0, p["maturity"]
        while pay > RUN_DATE:
            t = (pay - RUN_DATE).days / 365.25
            flow = p["coupon"] + (100.0 if pay == p["maturity"] else 0.0)
            if t <= TENORS[0]:
                weight = 1.0 if k == 0 else 0.0
            elif t >= TENORS[-1]:
                weight = 1.0 if k == len(TENORS) - 1 else 0.0
            else:
                j = max(i for i in range(len(TENORS) - 1) if TENORS[i] <= t)
                u = (t - TENORS[j]) / (TENORS[j + 1] - TENORS[j])
                weight = (1 - u) if k == j else (u if k == j + 1 else 0.0)
            total += -t * flow * math.exp(-zero_rate(market, t) * t) * weight
            pay = pay.replace(year=pay.year - 1)
        return sign * total
    s, sigma, r = market[p["underlying"]], market["vol_" + p["underlying"]], market["zr1"]
    t = (p["expiry"] - RUN_DATE).days / 365.25
    d1 = (math.log(s / p["strike"]) + (r + 0.5 * sigma * sigma) * t) / (sigma * math.sqrt(t))
    d2 = d1 - sigma * math.sqrt(t)
    call = p["kind"] == "CALL"
    if name == p["underlying"]:
        return sign * (norm_cdf(d1) if call else norm_cdf(d1) - 1.0)
    if name == "zr1":
        rho = p["strike"] * t * math.exp(-r * t)
        return sign * (rho * norm_cdf(d2) if call else -rho * norm_cdf(-d2))
    return 0.0


def cholesky(a):
    n = len(a)
    low = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1):
            s = a[i][j] - sum(low[i][k] * low[j][k] for k in range(j))
            low[i][j] = math.sqrt(s) if i == j else s / low[j][j]
    return low


def monte_carlo_losses(book, market, names, cov, draws, seed):
    """Per desk and book, the sorted losses of the draws, every position priced in full."""
    low = cholesky(cov)
    rng = random.Random(seed)
    base = {p["InstID"]: value(p, market) for p in book}
    losses = {d: [] for d in desks_of(book) + ["+"]}
    for _ in range(draws):
        y = [rng.gauss(0.0, 1.0) for _ in names]
        state = dict(market)
        for i, name in enumerate(names):
            x = sum(low[i][k] * y[k] for k in range(i + 1))
            state[name] = market[name] * E ** x if name in ("ACME", "BOLT") else market[name] + x
        pl = by_desk(book, lambda p: value(p, state, SIMULATION_DATE) - base[p["InstID"]])
        for desk, amount in pl.items():
            losses[desk].append(-amount)
    return {d: sorted(v) for d, v in losses.items()}


def historical_pl(book, market, folder):
    """Per desk and book, the sorted P/Ls of the history's one-day changes applied to today."""
    levels = {}
    for row in read_csv(os.path.join(folder, "history.csv")):
        levels.setdefault(iso(row["date"]), {})[row["factor"]] = float(row["value"])
    days = sorted(levels)
    base = {p["InstID"]: value(p, market) for p in book}
    pls = {d: [] for d in desks_of(book) + ["+"]}
    for before, after in zip(days, days[1:]):
        state = dict(market)
        for name, x1 in levels[after].items():
            x0 = levels[before][name]
            state[name] = market[name] * (x1 / x0) if name in ("ACME", "BOLT") else market[name] + (x1 - x0)
        pl = by_desk(book, lambda p: value(p, state, SIMULATION_DATE) - base[p["InstID"]])
        for desk, amount in pl.items():
            pls[desk].append(amount)
    return {d: sorted(v) for d, v in pls.items()}


def var_and_es(sorted_pl, alpha):
    """PCTLDEF 5: m = n alpha, i its integer part; the quantile is x(i + 1) (1-based) unless m is
    whole, then the mean of x(i) and x(i + 1). VaR is the quantile negated, ES the mean of the
    values below the quantile, negated."""
    m = len(sorted_pl) * alpha
    i = int(m)
    q = (sorted_pl[i - 1] + sorted_pl[i]) / 2 if m == i else sorted_pl[i]
    tail = [x for x in sorted_pl if x < q]
    return -q, -sum(tail) / len(tail)


def quantile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(p * len(sorted_values)))]


def another_run_date(run, date):
    """The example's copy in `run` set to run on `date`: the run date of book_risk.qor, and the
    options' expiries moved by as many days, so that each keeps its time to expiry (the bonds keep
    their dates)."""
    global RUN_DATE, SIMULATION_DATE
    shift = date - RUN_DATE
    RUN_DATE, SIMULATION_DATE = date, next_weekday(date)
    program = os.path.join(run, "book_risk.qor")
    text = open(program).read()
    literal = "'%02d%s%d'd" % (date.day, date.strftime("%b").upper(), date.year)
    changed = re.sub(r"%let rundate = '[0-9A-Za-z]+'d;", "%%let rundate = %s;" % literal, text)
    if changed == text:
        raise RuntimeError("book_risk.qor has no %let rundate statement")
    open(program, "w").write(changed)
    lines = open(os.path.join(run, "book.csv")).read().splitlines()
    expiry = lines[0].split(",").index("expiry")
    for i in range(1, len(lines)):
        cells = lines[i].split(",")
        if cells[expiry]:
            cells[expiry] = (iso(cells[expiry]) + shift).isoformat()
            lines[i] = ",".join(cells)
    open(os.path.join(run, "book.csv"), "w").write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) not in (3, 4) or not os.path.isfile(os.path.join(sys.argv[2], "book_risk.qor")):
        print("usage: %s QOR EXAMPLES_DIR [RUNDATE]\n  QOR: the qor command (build-release/bin/qor after make run)\n"
              "  EXAMPLES_DIR: the folder of book_risk.qor and its CSV files (examples)\n"
              "  RUNDATE: another run date (YYYY-MM-DD), the options' expiries moved with it" % sys.argv[0],
              file=sys.stderr)
        return 2
    qor, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    failed = []
    try:
        run = os.path.join(work, "examples")
        shutil.copytree(examples, run, ignore=shutil.ignore_patterns("*.csv.bak"))
        if len(sys.argv) == 4:
            another_run_date(run, iso(sys.argv[3]))
            examples = run
        for name in os.listdir(os.path.join(run, "results")):
            if name != ".gitignore":
                path = os.path.join(run, "results", name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
        code = subprocess.call([qor, "--log", os.path.join(work, "log"), "book_risk.qor"], cwd=run,
                               env=env, stdout=subprocess.DEVNULL)
        if code != 0:
            print(open(os.path.join(work, "log")).read())
            print("qor ended with code %d" % code)
            return 1
        results = os.path.join(run, "results")
        book = load_book(examples)
        market, names, cov = load_market(examples)

        def check(what, want, got, tolerance):
            ok = got is not None and abs(got - want) <= tolerance * max(1.0, abs(want))
            print("%-8s %-26s want %.16g  run %s" % ("ok" if ok else "FAILED", what, want, got))
            if not ok:
                failed.append(what)

        values = {r["InstID"]: float(r["Value"]) for r in read_csv(os.path.join(results, "instvals.csv"))}
        for p in book:
            check("value " + p["InstID"], value(p, market), values.get(p["InstID"]), 1e-10)

        shift = dict(market)
        for name in CURVE:
            shift[name] += 0.01
        want_pl = by_desk(book, lambda p: value(p, shift) - value(p, market))
        for r in read_csv(os.path.join(results, "scenario.csv")):
            check("shift P/L " + r["desk"], want_pl[r["desk"]], float(r["PL"]), 1e-10)

        dn = deltanormal(book, market, names, cov, central=True)
        dn_analytic = deltanormal(book, market, names, cov, central=False)
        for r in read_csv(os.path.join(results, "dvar.csv")):
            check("delta-normal VaR " + r["desk"], dn[r["desk"]], float(r["VaR"]), 1e-8)
            check("  analytic deltas " + r["desk"], dn_analytic[r["desk"]], float(r["VaR"]), 1e-7)

        draws, n = 40000, 10000
        losses = monte_carlo_losses(book, market, names, cov, draws, seed=20251231)
        sd = math.sqrt(0.01 * 0.99 * (1.0 / n + 1.0 / draws))
        simstat = read_csv(os.path.join(results, "simstat.csv"))
        for r in (r for r in simstat if r["AnalysisNumber"] == "4"):
            low, high = quantile(losses[r["desk"]], 0.99 - 4 * sd), quantile(losses[r["desk"]], 0.99 + 4 * sd)
            got = float(r["VaR"])
            ok = low <= got <= high and int(r["NRep"]) == n
            print("%-8s Monte Carlo VaR %-10s run %.6g within [%.6g, %.6g] (reference %.6g)"
                  % ("ok" if ok else "FAILED", r["desk"], got, low, high, quantile(losses[r["desk"]], 0.99)))
            if not ok:
                failed.append("Monte Carlo VaR " + r["desk"])

        history = historical_pl(book, market, examples)
        for r in (r for r in simstat if r["AnalysisNumber"] == "5"):
            var, es = var_and_es(history[r["desk"]], 0.01)
            check("historical VaR " + r["desk"], var, float(r["VaR"]), 1e-10)
            check("historical ES " + r["desk"], es, float(r["ES"]), 1e-10)
            check("historical NRep " + r["desk"], len(history[r["desk"]]), float(r["NRep"]), 0)
    finally:
        shutil.rmtree(work)
    print("%d checks failed" % len(failed) if failed else "all checks passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
