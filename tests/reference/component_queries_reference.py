#!/usr/bin/env python3
"""What the query services of tests/e2e/scenarios/component_queries/ answer, against the fixture's
own data (tests/e2e/data): the instruments GetTfileTransList lists (each value of the simple book,
the cash flows of each bond, the quadratic position's factors, centres, deltas and diagonal
second derivatives), the distinct maturities GetTransVarValues gives, and the values GetPrices
wrote (a zero-coupon bond is worth notional * exp(-rate * maturity) on the market data; the call
is valued 0 by its method; the filter keeps notional > 60)."""
import csv
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

def replies(path):
    """The reply documents of a .calls expected file, keyed by their call line (in order)."""
    text = open(path).read()
    out = []
    for part in text.split("=== ")[1:]:
        line, _, rest = part.partition("\n")
        doc = rest[:rest.index("</L>\n=== ") + 4] if "</L>\n=== " in rest else rest[:rest.rindex("</L>") + 4]
        out.append((line.strip(), ET.fromstring(doc)))
    return out

def items(element):
    return [(child.get("n"), child) for child in element]

def value(child):
    if child.get("{http://www.w3.org/2001/XMLSchema-instance}nil") == "true":
        return None
    return float(child.text) if child.tag == "N" else child.text

def result(root):
    return root[2]

def rows(name):
    with open(os.path.join(DATA, name)) as f:
        return list(csv.DictReader(f))

def check_instruments(path):
    calls = replies(path)
    whole = dict(calls)["GetTfileTransList bookfile <L/>"]
    expected = [("ZCB", r["InstID"], {"notional": r["notional"], "maturity": r["maturity"], "Holding": r["Holding"]})
                for r in rows("run_zcb.csv")]
    expected += [("Call", r["InstID"], {"strike": r["strike"], "maturity": r["maturity"], "Holding": r["Holding"]})
                 for r in rows("run_calls.csv")]
    listed = [(name, {n: value(c) for n, c in items(inst)}) for name, inst in items(result(whole))]
    assert len(listed) == len(expected), listed
    for (type_, inst_id, values), (name, got) in zip(expected, listed):
        assert name == type_ and got["InstType"] == type_ and got["InstID"] == inst_id, (name, got)
        for var, text in values.items():
            assert got[var] == float(text), (inst_id, var, got[var], text)
    filtered = dict(calls)["GetTfileTransList bookfile @filters.xml"]
    kept = [dict((n, value(c)) for n, c in items(inst))["InstID"] for _, inst in items(result(filtered))]
    assert kept == [r["InstID"] for r in rows("run_zcb.csv") if float(r["notional"]) > 60], kept

    flows = dict(calls)["GetTfileTransList flowfile <L/>"]
    by_id = {}
    for _, inst in items(result(flows)):
        fields = dict(items(inst))
        by_id[fields["InstID"].text] = fields
    for inst_id in ("A", "B"):
        want = [r for r in rows("builtins_flows.csv") if r["InstID"] == inst_id]
        cash = dict(items(by_id[inst_id]["Cash_Flows"]))
        assert value(cash["DIMENSION"]) == len(want)
        assert [c.text for c in cash["CURRENCIES"]] == [r["_CFCUR_"] for r in want]
        assert [value(c) for c in cash["DATES"]] == [float(r["_CFDATE_"]) for r in want]
        assert [value(c) for c in cash["VALUES"]] == [float(r["_CFAMNT_"]) for r in want]
    quad_rows = rows("builtins_quad.csv")
    factors = ["r1", "r2"]
    base = next(r for r in quad_rows if r["_Type_"] == "VALUE")
    delta = next(r for r in quad_rows if r["_Type_"] == "DELTA")
    gamma = {r["_Name_"]: r for r in quad_rows if r["_Type_"] == "GAMMA"}
    quad = dict(items(by_id["Q1"]["Quad_Value"]))
    assert value(quad["DIMENSION"]) == 2 and value(quad["BASEVALUE"]) == float(base["_NValue_"])
    assert [c.text for c in quad["NAMES"]] == factors
    assert [value(c) for c in quad["CENTERS"]] == [float(base[f]) for f in factors]
    assert [value(c) for c in quad["DELTAS"]] == [float(delta[f]) for f in factors]
    assert [value(c) for c in quad["GAMMAS"]] == [float(gamma[f][f]) for f in factors]

    maturities = dict(calls)["GetTransVarValues maturity @two_files.xml"]
    want = sorted({float(r["maturity"]) for r in rows("run_zcb.csv") + rows("run_calls.csv")})
    assert [value(c) for c in result(maturities)] == want

def check_prices(path):
    text = open(path).read()
    market = rows("run_mkt.csv")[0]
    rate = float(market["rate"])
    # A position's value is its Holding times the unit price, as a project run values it.
    zcb = {r["InstID"]: float(r["Holding"]) * float(r["notional"]) * math.exp(-rate * float(r["maturity"]))
           for r in rows("run_zcb.csv")}
    tables = re.split(r"Data set ", text)
    def values(table):
        out = {}
        for line in table.splitlines():
            m = re.match(r"\s*\d+\s+\d+\s+(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)$", line)
            if m:
                out[m.group(1)] = m.group(2)
        return out
    everything = values(next(t for t in tables if t.startswith("PX.INSTVALS")))
    big = values(next(t for t in tables if t.startswith("BPX.INSTVALS")))
    # The listing prints BEST16.: fifteen significant digits, as %.15g writes the closed form.
    for inst_id, want in zcb.items():
        assert everything[inst_id] == f"{want:.15g}", (inst_id, everything[inst_id], want)
    assert float(everything["C1"]) == 0.0
    kept = {r["InstID"] for r in rows("run_zcb.csv") if float(r["notional"]) > 60}
    assert set(big) == kept and all(big[i] == f"{zcb[i]:.15g}" for i in kept), big

if __name__ == "__main__":
    scenario = sys.argv[1]
    DATA = os.path.join(scenario, "..", "..", "data")
    check_instruments(os.path.join(scenario, "02_instruments.expected"))
    check_prices(os.path.join(scenario, "07_print_prices.expected"))
    print("the instrument lists, values and prices match the fixture")
