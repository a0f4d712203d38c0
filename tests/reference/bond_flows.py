"""The Bond positions of tests/e2e/data/gap_flows.csv, which the cash-flow programs price at a flat
annual yield y = 0.04 with t = (date - run date) / 365.25, a flow due on or before the run date
counting undiscounted: what the cash-flow reference scripts share."""
import datetime

RUN_DATE = datetime.date(2021, 1, 1)
YIELD = 0.04
# position -> (desk, asset/liability type, [(payment date, amount)])
POSITIONS = {
    "A1": ("X", "A", [(datetime.date(2021, 7, 2), 100.0), (datetime.date(2023, 1, 1), 100.0),
                      (datetime.date(2024, 1, 1), 1100.0)]),
    "A2": ("Y", "A", [(datetime.date(2020, 12, 1), 50.0), (datetime.date(2025, 4, 15), 200.0),
                      (datetime.date(2030, 1, 1), 500.0)]),
    "L1": ("X", "L", [(datetime.date(2022, 1, 1), -300.0), (datetime.date(2026, 1, 1), -400.0)]),
}


def years(date):
    return (date - RUN_DATE).days / 365.25


def present_value(date, amount):
    t = years(date)
    return amount * (1 + YIELD) ** -t if t > 0 else amount


def bucket_amounts(flows, cuts):
    """The simple bucket amounts of a list of flows on distinct cut points: on or before the first
    cut point bucket 0; between cut points j-1 and j shared linearly, bucket j taking the part
    (date - c(j-1)) / (c(j) - c(j-1)); after the last cut point nowhere."""
    amounts = [0.0] * len(cuts)
    for date, amount in flows:
        if date <= cuts[0]:
            amounts[0] += amount
            continue
        for j in range(1, len(cuts)):
            if cuts[j - 1] < date <= cuts[j]:
                w = (date - cuts[j - 1]).days / (cuts[j] - cuts[j - 1]).days
                amounts[j] += w * amount
                amounts[j - 1] += (1 - w) * amount
                break
    return amounts
