#!/usr/bin/env python3
"""Fuzz driver for the readers of NUQ's own files and of plain data files
(for developers; CI does not run it): PostScript plot files (xopen, xlog,
xdelete, dplot), system files (rsys) and data files (nvar in free and
fixed format).

Seeds are written by nuq itself in a first run (a plot file of several
objects and coordinate blocks, a system file) and taken from the data
files of tests/cases; each case mutates one seed (flipped bits, cut files,
inserted bytes, long lines, changed numbers) and reads it, in a directory
of its own with the limits of tools/fuzzrun.py.

  python3 tools/fuzz_files.py [--nuq NUQ] [--cases N] [--jobs J]
                              [--seconds S] [--seed K] [--keep DIR]

N mutants for each of the three readers.  NUQ defaults to
build-sanitize/nuq, N to 300, J to 4, S (each reader's run) to 300.
"""
import glob
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import fuzzrun  # noqa: E402

MAKE = """silent=2;
nvar(dfile=d.dat,A=c1,B=c2,C=c3);
silent=0;
psfile=p.ps;
psetup(pxa=0,10,pya=0,10);
plframe;
plxa(sc=2);
plotp=1,1,2,3,4,2;
plot(s=5,fs=2)=A,B;
pltext(pos=2,2)="text @1 (x)";
psetup(pxa=-5,5,pya(log=1)=1,100,psorg=300,300,psrot=30);
plotp=1,2,3,50;
psclose;
wsys=s.sys;
"""

NUMBERS = [b'0', b'-1', b'2147483647', b'2147483648', b'-2147483649', b'1e308', b'nan', b'99999',
           b'4294967296', b'1e-300', b'-0']

SEEDS = None


def seeds():
    global SEEDS
    if SEEDS is not None:
        return SEEDS
    with tempfile.TemporaryDirectory() as d:
        r = random.Random(1)
        with open(os.path.join(d, 'd.dat'), 'w') as f:
            for i in range(30):
                f.write('%d %d %g\n' % (r.randint(0, 9), r.randint(1, 99), r.uniform(-5, 5)))
        with open(os.path.join(d, 'm.cf'), 'w') as f:
            f.write(MAKE)
        subprocess.run([os.path.join(ROOT, 'build', 'nuq'), 'cf=m.cf'], cwd=d, capture_output=True)
        ps = open(os.path.join(d, 'p.ps'), 'rb').read()
        sysf = open(os.path.join(d, 's.sys'), 'rb').read()
    data = []
    for p in sorted(glob.glob(os.path.join(ROOT, 'tests', 'cases', '*', '*.dat'))):
        if os.path.getsize(p) < 20000:
            data.append(open(p, 'rb').read())
    SEEDS = {'ps': [ps], 'sys': [sysf], 'dat': data}
    return SEEDS


def extreme_number(r, b, i):
    # A number of the text replaced by an extreme one.
    j = i
    while j < len(b) and (chr(b[j]).isdigit() or b[j] in b'.-+e'):
        j += 1
    b[i:j] = r.choice(NUMBERS)
    return b


def long_run(r, b, i):
    b[i:i] = bytes([r.choice(b' 0(\n%')]) * r.randint(100, 20000)
    return b


def drop_line(r, b, i):
    lines = bytes(b).split(b'\n')
    del lines[r.randrange(len(lines))]
    return bytearray(b'\n'.join(lines))


MUTATIONS = [(0.35, fuzzrun.flip), (0.2, extreme_number), (0.1, fuzzrun.cut), (0.1, long_run),
             (0.1, drop_line), (0.15, fuzzrun.insert_random(8))]


def mutate(r, b):
    return fuzzrun.mutate(r, b, 6, MUTATIONS)


def make_ps(r):
    data = mutate(r, seeds()['ps'][0])
    cf = ('ierr;\nxlog=f.ps;\nxopen=f.ps;\nplotp=1,1,2,2;\nxdelete=%d,%d;\npsclose;\n'
          'dplot(fn=f.ps,f.ps)=o.ps;\ndplot(fn=f.ps,fn=o.ps)=o2.ps;\nxopen=o.ps;\npsclose;\n'
          % (r.randint(-1, 9), r.randint(-1, 9)))
    return 'plotfile', {'f.ps': data, 'c.cf': cf.encode()}, ['cf=c.cf']


def make_sys(r):
    data = mutate(r, seeds()['sys'][0])
    cf = 'ierr;\nrsys=f.sys;\ndstat;\npdata=o.txt;\nwsys=o.sys;\nclear;\nrsys=o.sys;\n'
    return 'sysfile', {'f.sys': data, 'c.cf': cf.encode()}, ['cf=c.cf']


def make_dat(r):
    data = mutate(r, r.choice(seeds()['dat']))
    cols = ','.join('V%d=c%d' % (k, k) for k in range(1, r.randint(1, 6) + 1))
    fixed = ','.join('F%d=c%d' % (k, k) for k in range(1, 4))
    cf = ('ierr;\nnvar(dfile=f.dat,%s);\ndstat;\nclear;\nnvar(dfile=f.dat,noc=%s,%s);\nclear;\n'
          'nvar(dfile=f.dat,fmt=%s,%s);\nclear;\n'
          % (cols, r.choice(['1', '5', '1000']), cols, r.choice(['3', '2.1', '1e3']), fixed))
    return 'datafile', {'f.dat': data, 'c.cf': cf.encode()}, ['cf=c.cf']


def main():
    a = fuzzrun.options(300)
    seeds()
    bad = 0
    for mk in (make_ps, make_sys, make_dat):
        bad += fuzzrun.drive(mk, a.nuq, a.cases, a.jobs, a.seconds, a.seed, a.keep)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
