#!/usr/bin/env python3
"""Writes first.dat, the made-up data of the example command file
first.cf: 300 spells of unemployment of job seekers, in months.

Columns: case number, destination (1 found a job, 0 still searching when
the study ended: censored), duration in months (one decimal), years of
schooling (9 ... 18) and 1 for a woman, 0 for a man.  The rate of finding
a job is exp(-3 + 0.12 (school - 12) - 0.4 woman) per month, constant in
time; the study ends for each person after a uniform 6 ... 48 months.
A fixed seed makes the file the same on every run.

Usage: python3 make_first.py   (writes first.dat beside this script)
"""
import math
import os
import random

rnd = random.Random(1999)
rows = []
for i in range(1, 301):
    school = rnd.randint(9, 18)
    woman = 1 if rnd.random() < 0.5 else 0
    rate = math.exp(-3.0 + 0.12 * (school - 12) - 0.4 * woman)
    dur = rnd.expovariate(rate)
    end = rnd.uniform(6.0, 48.0)
    des = 1 if dur <= end else 0
    t = max(round(min(dur, end), 1), 0.1)
    rows.append(f"{i} {des} {t:.1f} {school} {woman}")
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "first.dat")
with open(path, "w") as f:
    f.write("\n".join(rows) + "\n")
