#!/usr/bin/env python3
"""Expected results of tests/e2e/cashflow_flow_currencies.qor, from the docs' rules: a position's
method prices in its own currency, the run converts its value at its currency's rate into the
reporting currency (GBP), and each cash flow is converted at its own currency's rate. Two
positions of a cash-flow type, flat yield y = 0.03, run date 1 January 2021, GBP per EUR 0.86 and
GBP per USD 0.79:
  E1, in EUR, 1 held:  1000 EUR on 1 January 2022, 1000 USD on 1 January 2023;
  U1, in USD, 2 held:   500 USD on 2 July 2021,      400 EUR on 1 January 2023.
The method discounts each flow, taken into its own currency with GET_FX_SPOT, so the value in GBP
is the sum of amount x rate x discount factor. Writes data/flow_currencies_expected.csv with one
row per checked figure (What, InstID, Key, Expected):
  FLOW  per flow k:  Ret_MatAmt (amount x rate x holding) and Disc_Amount (discounted), and
                     Ret_MatAmt in the scenario's state (the USD flows at the moved rate);
  GAP   per bucket:  the simple gap on the yearly grid, amounts shared linearly between cut points;
  VALUE, PL (scenario fxup: usdgbp +1% relative), DELTA per factor, VAR (delta-normal 95%, one
  day, from the covariance of the two rates, deltas per relative change as the factors are of
  measurement level ratio)."""
import csv
import os

import numpy as np
from statistics import NormalDist

RUN = 22281                      # 1 January 2021 as a day count from 1 January 1960
CUTS = [22281, 22646, 23011]     # the yearly grid: 2021, 2022, 2023
Y = 0.03
RATES = {"GBP": 1.0, "EUR": 0.86, "USD": 0.79}
FACTORS = ["eurgbp", "usdgbp"]
COV = np.array([[0.0049, 0.0021], [0.0021, 0.0036]])   # y, also in the data set, has variance 0
POSITIONS = {                    # InstID: currency, holding, [(currency, date, amount)]
    "E1": ("EUR", 1, [("EUR", 22646, 1000.0), ("USD", 23011, 1000.0)]),
    "U1": ("USD", 2, [("USD", 22463, 500.0), ("EUR", 23011, 400.0)]),
}


def discount(date):
    t = (date - RUN) / 365.25
    return 1.0 if t <= 0 else (1 + Y) ** -t


def value(flows, holding, rates):
    return holding * sum(a * rates[c] * discount(d) for c, d, a in flows)


def with_factor(name, x):
    rates = dict(RATES)
    rates[name[:3].upper()] = x
    return rates


rows = []
for inst, (cur, holding, flows) in POSITIONS.items():
    fxup = with_factor("usdgbp", RATES["USD"] * 1.01)
    for k, (c, d, a) in enumerate(flows, 1):
        rows.append(("Ret_MatAmt", inst, k, a * RATES[c] * holding))
        rows.append(("Ret_MatAmt_fxup", inst, k, a * fxup[c] * holding))
        rows.append(("Disc_Amount", inst, k, a * RATES[c] * discount(d) * holding))
    buckets = [0.0] * len(CUTS)
    for c, d, a in flows:
        amount = a * RATES[c] * holding
        for j in range(1, len(CUTS)):
            if CUTS[j - 1] < d <= CUTS[j]:
                w = (d - CUTS[j - 1]) / (CUTS[j] - CUTS[j - 1])
                buckets[j] += w * amount
                buckets[j - 1] += (1 - w) * amount
    for j, b in enumerate(buckets):
        rows.append(("BucketAmt", inst, CUTS[j], b))
    base = value(flows, holding, RATES)
    rows.append(("Value", inst, 0, base))
    rows.append(("PL", inst, 0, value(flows, holding, with_factor("usdgbp", RATES["USD"] * 1.01)) - base))
    deltas = []
    for f in FACTORS:
        x = RATES[f[:3].upper()]
        deltas.append((value(flows, holding, with_factor(f, x + 1.0)) - base))   # linear in each rate
        rows.append(("delta_" + f, inst, 0, deltas[-1]))
    w = np.array([d * RATES[f[:3].upper()] for d, f in zip(deltas, FACTORS)])
    rows.append(("VaR", inst, 0, NormalDist().inv_cdf(0.95) * float(np.sqrt(w @ COV @ w))))

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")
with open(os.path.join(here, "flow_currencies_expected.csv"), "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["What", "InstID", "Key", "Expected"])
    for what, inst, key, x in rows:
        out.writerow([what, inst, key, repr(x)])
