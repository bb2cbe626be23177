#!/usr/bin/env python3
"""Fuzz driver for the data-archive reader (for developers; CI does not
run it).

Builds archives with tools/zoogen.py (LZW and LZH members, line and
fixed-length records), mutates their bytes and their description files
(flipped bits, cut files, changed counts and offsets), runs nuq on each
case with a time limit and reports every case that crashed, hung or
printed a sanitizer report.

  python3 tools/fuzz_archive.py [--nuq NUQ] [--cases N] [--jobs J]
                               [--seconds S] [--seed K] [--keep DIR]

Each case runs in a directory of its own with the limits of
tools/fuzzrun.py.  NUQ defaults to build-sanitize/nuq, N to 300, J to 4,
S (the whole run) to 300.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzzrun  # noqa: E402
import zoogen  # noqa: E402

CF = """ierr;
arcd=a.adf;
nvar(INST=A:INST,TIME=A:TIME,SEXS=A:SEXS);
clear;
nvar(IF=A:INSTF,TF=A:TIMEF);
clear;
arcc;
arcv(arcdic);
arcvc(df=o.vdf)=v.vdf;
"""


def base_data(r):
    lines = []
    for i in range(r.randint(1, 400)):
        lines.append('%3s%5d%2d%4s' % (r.choice(['', str(r.randint(0, 99))]), r.randint(0, 99999),
                                      r.randint(1, 2), r.choice(['', '1.5', '*', '.', 'x'])))
    return ('\n'.join(lines) + '\n').encode()


MUTATIONS = [(0.5, fuzzrun.flip),
             (0.2, fuzzrun.put_one_of(lambda r: r.choice([0, 255, r.randrange(256)]))),
             (0.15, fuzzrun.cut), (0.15, fuzzrun.insert_random(8))]


def mutate(r, b):
    return fuzzrun.mutate(r, b, 8, MUTATIONS)


def one_case(r):
    data = base_data(r)
    fix = data.replace(b'\n', b'\r\n')
    vdf = (b"INST 1 0 3\nTIME 1 3 5 time\n extra\nSEXS 1 8 -2\nINSTF 2 0 3\nTIMEF 2 3 5\n")
    mem = [{'name': 'L.DAT', 'method': r.choice([1, 2]), 'data': data},
           {'name': 'F.DAT', 'method': r.choice([1, 2]), 'data': fix},
           {'name': 'V.VDF', 'method': r.choice([1, 2]), 'data': vdf}]
    z = zoogen.archive(mem)
    if r.random() < 0.8:
        z = mutate(r, z)
    adf = "a.zoo\n1 L.DAT 1 0 %d 3\n2 F.DAT 1 16 %d 2\n9 V.VDF 2 0 6 0\n" % (
        r.choice([1, 5, 400, 2000000000]), r.choice([1, 400, 2147483647]))
    if r.random() < 0.3:
        adf = mutate(r, adf.encode()).decode('latin-1')
    files = {'a.zoo': z, 'a.adf': adf.encode('latin-1'),
             'v.vdf': mutate(r, vdf) if r.random() < 0.5 else vdf + vdf, 'c.cf': CF.encode()}
    return 'archive', files, ['cf=c.cf']


def main():
    a = fuzzrun.options(300)
    return 1 if fuzzrun.drive(one_case, a.nuq, a.cases, a.jobs, a.seconds, a.seed, a.keep) else 0


if __name__ == '__main__':
    sys.exit(main())
