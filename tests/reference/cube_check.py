#!/usr/bin/env python3
"""The cube files of tests/e2e/cubes.qor read with python's own sqlite3, against values computed
here from the program's CSV input. Run as: cube_check.py QOR E2E_DIR.

- Main cube (p1_0): every position is worth qty * x1 with x1 = 2 (data/cube_pos.csv,
  data/cube_mkt.csv); each crossing table (region, desk, total) holds per level the sum of those
  values (MTM) and the count of positions (NINST), to the cent; the super aggregation over the two
  base crossings holds the region and desk rows once each.
- Scenario cube (p1_1): x1 up by 0.01: PL = 0.01 qty, VALUE = 2.01 qty, BASECASEVALUE = 2 qty, summed.
- Simulation cube (p1_2): per horizon date and region, VAR equals the SIMSTAT row the program
  printed (WORK.SIMSTAT), to the cent.
- A simulation with horizons, output variables P/L and Return and cases (p1_3) writes four
  aggregations per crossing, in the documented order with their WHERE= clauses.
- The cross-classification by desk alone (desks_1) has one base crossing: no super aggregation.
- Every file says its format version (1) and describes its hierarchies and measures.
- The simulation cubes' drill-through tables hold each SIMSTAT row of their analysis with the
  summary value of the same cell (closed form) and, per horizon and region, SIMSTAT's VaR; an
  exposure's VaR there has its sign turned, and each row carries its own cell's density points.
- The registry publishes one information map per cube and records the metadata library."""
import csv
import datetime
import os
import shutil
import sqlite3
import sys

from reference_check import check, failures, printed_tables, run_program

EPOCH = datetime.date(1960, 1, 1)


def positions(e2e):
    with open(os.path.join(e2e, "data", "cube_pos.csv")) as f:
        return [(r["region"], r["desk"], float(r["qty"])) for r in csv.DictReader(f)]


def sums(rows, weight):
    """level -> (sum of weight * qty, count) per crossing: region, desk and the total ''."""
    out = {"region": {}, "desk": {}, "total": {}}
    for region, desk, qty in rows:
        for crossing, level in (("region", region), ("desk", desk), ("total", "")):
            s, n = out[crossing].get(level, (0.0, 0))
            out[crossing][level] = (s + weight * qty, n + 1)
    return out


def table(db, name):
    cursor = db.execute('SELECT * FROM "%s"' % name)
    columns = [c[0].upper() for c in cursor.description]
    return [dict(zip(columns, row)) for row in cursor]


def aggregation_tables(db):
    """levels text -> table name, from the description table."""
    return {levels: name for name, levels in db.execute("SELECT aggregation_table, levels FROM aggregations")}


def check_crossings(db, label, want, measure, count=None):
    tables = aggregation_tables(db)
    for crossing, levels in (("region", "top region"), ("desk", "top desk"), ("total", "top")):
        rows = table(db, tables[levels])
        got = {(r.get(crossing.upper()) or "") if crossing != "total" else "": r for r in rows}
        for level, (value, n) in want[crossing].items():
            row = got.get(level)
            check(row is not None and abs(row[measure] - value) < 0.005,
                  "%s %s %s %s = %.2f (cube %s)" % (label, crossing, level or "all", measure, value,
                                                    None if row is None else row[measure]))
            if count and row is not None:
                check(row[count] == n, "%s %s %s %s = %d" % (label, crossing, level or "all", count, n))
        check(len(rows) == len(want[crossing]), "%s %s: one row per level" % (label, crossing))


def main(qor, e2e):
    code, work = run_program(qor, e2e, "cubes.qor")
    try:
        check(code == 1, "cubes.qor ends with code 1 (its last step writes into a cube)")
        rows = positions(e2e)
        olap = os.path.join(work, "data", "scratch", "res", "olap")
        cubes = {n: sqlite3.connect("file:%s?mode=ro" % os.path.join(olap, "p1_%d.qor7bcube" % n), uri=True)
                 for n in range(4)}
        for n, db in cubes.items():
            check(db.execute("PRAGMA user_version").fetchone()[0] == 1, "p1_%d format version 1" % n)
            check(db.execute("SELECT count(*) FROM hierarchies").fetchone()[0] >= 4, "p1_%d hierarchies" % n)

        main_cube = cubes[0]
        check_crossings(main_cube, "main", sums(rows, 2.0), "MTM", "NINST")
        tables = aggregation_tables(main_cube)
        check("top region desk" in tables, "main cube has the super aggregation")
        super_rows = table(main_cube, tables["top region desk"])
        check(len(super_rows) == len({r[0] for r in rows}) + len({r[1] for r in rows}),
              "super aggregation: each region and desk row once")

        for measure, weight in (("PL", 0.01), ("VALUE", 2.01), ("BASECASEVALUE", 2.0)):
            check_crossings(cubes[1], "scenario", sums(rows, weight), measure)

        printed = printed_tables(os.path.join(work, "print"))["WORK.SIMSTAT"]
        sim = table(cubes[2], aggregation_tables(cubes[2])["_date_ top region"])
        by_cell = {(EPOCH + datetime.timedelta(days=int(r["_DATE_"])), r["REGION"]): r["VAR"] for r in sim}
        for p in printed:
            date = datetime.datetime.strptime(p["_date_"], "%d%b%Y").date()
            value = by_cell.get((date, p["region"]))
            check(value is not None and abs(value - float(p["VaR"])) < 0.005,
                  "simulation VaR %s %s = %s (cube %s)" % (p["_date_"], p["region"], p["VaR"], value))
        check(len(sim) == len(printed), "simulation cube: one row per horizon and region")

        # The simulation cubes' drill-through tables: one row per SIMSTAT row of the analysis,
        # each beside the summary value of its own cell (2 qty summed over the cell's positions).
        def cell_value(region, desk):
            return sum(2.0 * q for r, d, q in rows if region in ("+", r) and desk in ("+", d))
        for n, parts in ((2, {None}), (3, {"P/L", "Return"})):
            drill = table(cubes[n], "drillthrough")
            check(len(drill) == (12 if n == 2 else 72), "p1_%d drill-through: one row per SIMSTAT row (%d)" % (n, len(drill)))
            check(all(abs(r["MTM"] - cell_value(r["REGION"], r["DESK"])) < 0.005 for r in drill),
                  "p1_%d drill-through rows carry their own cell's MtM" % n)
            check({r.get("SIMULATIONPART") for r in drill} == parts, "p1_%d drill-through output variables" % n)
            check(all(r["TOP"] == "+" for r in drill) and (n == 2 or all(r["SC"] == "0" and r["VARS"] for r in drill)),
                  "p1_%d drill-through rows hold the cube's added levels" % n)
            check(cubes[n].execute("SELECT drillthrough FROM cube").fetchone()[0] == "drillthrough",
                  "p1_%d names its drill-through table" % n)
        drill = table(cubes[2], "drillthrough")
        by_cell = {(EPOCH + datetime.timedelta(days=int(r["_DATE_"])), r["REGION"]): r["VAR"]
                   for r in drill if r["DESK"] == "+"}
        for p in printed:
            date = datetime.datetime.strptime(p["_date_"], "%d%b%Y").date()
            value = by_cell.get((date, p["region"]))
            check(value is not None and abs(value - float(p["VaR"])) < 0.005,
                  "drill-through VaR %s %s = %s (%s)" % (p["_date_"], p["region"], p["VaR"], value))
        check(cubes[1].execute("SELECT drillthrough FROM cube").fetchone()[0] is None,
              "a scenario cube names no drill-through table")

        # P/L and exposure (desks_3): the exposure's value at risk with its sign turned.
        exposure = sqlite3.connect(os.path.join(work, "data", "scratch", "res2", "olap", "desks_3.qor7bcube"))
        drill = {(r["DESK"], r["SIMULATIONPART"]): r["VAR"] for r in table(exposure, "drillthrough")}
        expo = printed_tables(os.path.join(work, "print"))["WORK.EXPO"]
        check(len(drill) == len(expo) == 6, "desks_3 drill-through: one row per SIMSTAT row")
        for p in expo:
            sign = -1.0 if p["SimulationPart"] == "Exposure" else 1.0
            value = drill.get((p["desk"], p["SimulationPart"]))
            check(value is not None and abs(value - sign * float(p["VaR"])) < 0.005,
                  "drill-through %s %s VaR = %s x %s (%s)" % (p["desk"], p["SimulationPart"], sign, p["VaR"], value))

        # Its densities: each row carries its own cell's points, profit1 .. pdf32.
        row = [r for r in table(exposure, "drillthrough") if r["DESK"] == "FX" and r["SIMULATIONPART"] == "Exposure"]
        dens = printed_tables(os.path.join(work, "print"))["WORK.DENS"]
        check(len(row) == 1 and len(dens) == 2, "desks_3 drill-through: one FX exposure row, two density points")
        for p in dens:
            for column in ("Profit", "CDF", "PDF"):
                got = row[0].get("%s%s" % (column.upper(), p["_X_"])) if row else None
                check(got is not None and abs(got - float(p[column])) < 1e-9,
                      "drill-through FX exposure %s%s = %s (%s)" % (column, p["_X_"], p[column], got))

        # Horizons, two output variables and cases: four statements per crossing, in order.
        cases = sqlite3.connect(os.path.join(olap, "p1_3.qor7bcube"))
        rows_3 = list(cases.execute("SELECT levels, source FROM aggregations ORDER BY rowid"))
        for i, crossing in enumerate(("region", "desk", "")):
            names = (" " + crossing) if crossing else ""
            mask = {"region": 1, "desk": 2, "": 0}[crossing]
            want = [("_date_ SC SimulationCase vars SimulationPart top" + names, "riskolap.p1_3_%d" % mask),
                    ("_date_ SC vars SimulationPart top" + names, "riskolap.p1_3_%d(WHERE=(SimulationCase=0))" % mask),
                    ("_date_ SC SimulationCase vars top" + names,
                     'riskolap.p1_3_%d(WHERE=(SimulationPart="P/L"))' % mask),
                    ("_date_ SC vars top" + names,
                     'riskolap.p1_3_%d(WHERE=(SimulationCase=0 AND SimulationPart="P/L"))' % mask)]
            check(rows_3[4 * i:4 * i + 4] == want, "cases cube: four aggregations of crossing %s" % (crossing or "all"))

        desks = sqlite3.connect(os.path.join(work, "data", "scratch", "res2", "olap", "desks_1.qor7bcube"))
        sources = [s for (s,) in desks.execute("SELECT source FROM aggregations")]
        check(not any(s.endswith("_s") for s in sources), "one base crossing: no super aggregation")

        # The registry (QORUSER here) lists one published map per cube file, its block naming the
        # cube, and the metadata library p2's tables were copied into.
        registry = sqlite3.connect("file:%s?mode=ro" % os.path.join(work, "qoruser", "registry.qor7breg"), uri=True)
        maps = {name: (cube, block) for name, cube, block in registry.execute("SELECT name, cube, block FROM maps")}
        files = ["p1_%d" % n for n in range(4)] + ["desks_0", "desks_1", "desks_3"]
        check(sorted(maps) == sorted(files), "one published map per cube: %s" % sorted(maps))
        for name, (cube, block) in maps.items():
            check(cube == name and "OLAP_CUBE=%s\n" % name in block, "map %s names its cube" % name)
        libraries = dict(registry.execute("SELECT name, directory FROM metadata_libraries"))
        directory = libraries.get("DESKMETA", "")
        check(os.path.realpath(directory) == os.path.realpath(os.path.join(work, "qoruser", "libraries", "deskmeta"))
              and any(f.startswith("desks_1_1.") for f in os.listdir(directory)),
              "metadata library DESKMETA recorded with its directory: %s" % libraries)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
