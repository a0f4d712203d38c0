#!/usr/bin/env python3
"""The P/L curves the graph services return (tests/e2e/scenarios/component_graph/02_graph.expected)
against the closed form of the fixture: value = qty * (x1 + x2) with x1 = 1, x2 = 2, desk A holding
qty 1 and desk B qty 2. A shift s of x1 gives the group of quantity q a value q * (3 + s), a P/L
q * s and a P/L in percent 100 s / 3. The group of each graph list is read from its BYLINE."""
import re
import sys

QUANTITY = {"A": 1.0, "B": 2.0, "+": 3.0}

def main(path):
    text = open(path).read()
    replies = text.split("=== ")
    checked = 0
    for reply in replies:
        if not reply.startswith(("GetGraphList", "UpdateGraphSimpart")) or '<N n="status">0</N>' not in reply:
            continue
        byline = re.search(r'<S n="BYLINE"><!\[CDATA\[(.*?)\]\]>', reply).group(1)
        desk = re.search(r'desk="(\w)"', byline)
        q = QUANTITY[desk.group(1) if desk else "+"]
        coords = reply[reply.index('<L n="COORDS">'):]
        rows = re.findall(r'<N n="FACTOR1">([^<]+)</N>\s*<N n="PL">([^<]+)</N>\s*'
                          r'<N n="PLPCT">([^<]+)</N>\s*<N n="VALUE">([^<]+)</N>', coords)
        if len(rows) != 5:
            print("expected 5 points, found", len(rows)); return 1
        for factor, pl, pct, value in rows:
            s = float(factor) - 1.0
            want = (q * s, 100.0 * s / 3.0, q * (3.0 + s))
            for got, exp in zip((float(pl), float(pct), float(value)), want):
                if abs(got - exp) > 1e-9:
                    print(f"group q={q} shift {s}: {got} != {exp}"); return 1
        checked += 1
    if checked < 3:
        print("too few graph lists checked:", checked); return 1
    print(f"{checked} graph lists match the closed form")
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
