#!/usr/bin/env python3
"""Fuzz driver for the Stata and SPSS (portable and system file) readers (for developers;
CI does not run it).

Takes the files of tools/statagen.py, tools/porgen.py and tools/savgen.py
(and files that wstata, wspss and wspss1 write), mutates their bytes (flipped bits, cut files,
inserted bytes, changed counts), runs rstata, rspss or rspss1 on each with a time
limit and reports every case that crashed, hung or printed a sanitizer
report.

  python3 tools/fuzz_foreign.py [--nuq NUQ] [--cases N] [--jobs J]
                               [--seconds S] [--seed K] [--keep DIR]

N mutants of each of the three formats, each case in a directory of its
own with the limits of tools/fuzzrun.py.  NUQ defaults to
build-sanitize/nuq, N to 400, J to 4, S (each format's run) to 300.
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fuzzrun  # noqa: E402
import porgen  # noqa: E402
import savgen  # noqa: E402
import statagen  # noqa: E402


def seeds(d):
    stata = os.path.join(d, 'stata')
    spss = os.path.join(d, 'spss')
    os.makedirs(stata)
    os.makedirs(spss)
    with open(os.path.join(HERE, '..', 'tests', 'cases', 'stata', 'airquality.csv')) as f:
        open(os.path.join(stata, 'airquality.csv'), 'w').write(f.read())
    statagen.make_cases(stata)
    porgen.make_cases(spss)
    savgen.make_cases(spss)
    out = []
    for sub, ext in ((stata, '.dta'), (spss, '.por'), (spss, '.sav')):
        for n in sorted(os.listdir(sub)):
            if n.endswith(ext):
                out.append(open(os.path.join(sub, n), 'rb').read() + b'')
                out[-1] = (ext, out[-1])
    return out


MUTATIONS = [(0.5, fuzzrun.flip),
             (0.2, fuzzrun.put_one_of([0, 0x7f, 0x80, 0xff, ord('-'), ord('/'), ord('Z')])),
             (0.15, fuzzrun.cut), (0.15, fuzzrun.insert_random(6))]


def mutate(r, b):
    return fuzzrun.mutate(r, b, 6, MUTATIONS)


POOL = None


def pool():
    global POOL
    if POOL is None:
        with tempfile.TemporaryDirectory() as d:
            POOL = seeds(d)
    return POOL


def make(r, only=None):
    while True:
        ext, data = r.choice(pool())
        if only is None or ext == only:
            break
    first = {'.dta': 'rstata=f.dta;', '.por': 'rspss=f.por;', '.sav': 'rspss1=f.sav;'}[ext]
    cmd = first + 'wstata=o.dta;wspss=o.por;wspss1=o.sav;clear;rstata=o.dta;clear;' + \
        'rspss=o.por;clear;rspss1=o.sav;'
    files = {'f' + ext: mutate(r, data), 'c.cf': ('ierr;\n' + cmd.replace(';', ';\n')).encode()}
    return {'.dta': 'stata', '.por': 'spss-por', '.sav': 'spss-sav'}[ext], files, ['cf=c.cf']


def make_dta(r):
    return make(r, '.dta')


def make_por(r):
    return make(r, '.por')


def make_sav(r):
    return make(r, '.sav')


def main():
    a = fuzzrun.options(400)
    pool()  # the seeds once, before the workers start
    bad = 0
    # The same number of mutants for each reader.
    for mk in (make_dta, make_por, make_sav):
        bad += fuzzrun.drive(mk, a.nuq, a.cases, a.jobs, a.seconds, a.seed, a.keep)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
