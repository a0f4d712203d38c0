#!/usr/bin/env python3
"""Joins INSTVALS back to the position data set on InstID with pandas: INSTVALS carries each
position's value in the run's currency (EUR here) and the instrument variables the run's methods
read; the input carries the rest (the position's own Currency, Holding, the asset class). The
values are then summed by asset class and currency."""
import pandas as pd

values = pd.read_csv("out/instvals.csv")
positions = pd.read_csv("positions.csv")
book = values[["InstID", "Value"]].merge(positions, on="InstID", how="left", validate="one_to_one")
for (assetclass, currency), value in book.groupby(["assetclass", "Currency"])["Value"].sum().items():
    print("%-7s %s  %12.2f EUR" % (assetclass, currency, value))
print("%-7s %s  %12.2f EUR" % ("book", "all", book["Value"].sum()))
