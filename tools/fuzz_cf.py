#!/usr/bin/env python3
"""Command-file fuzzer for developers (CI does not run it).

Three kinds of command file, each run by nuq in a directory of its own
with the time, file-size and memory limits of tools/fuzzrun.py (a case
still running after 10 s counts as a hang):

  mutate    the command files of tests/cases, mutated (byte flips,
            inserted and deleted runs, over-long lines, repeated lines, cut
            files), run in a copy of their case directory;
  keywords  every command keyword of the dispatcher, the matrix and the
            sequence tables (read from the sources), bare and with random
            parameters of the parameter table and random right-hand sides;
  state     random series of state changes (data matrices, episodes,
            matrices, graphs, sequences, plot files, clear, silent=, ...)
            with keyword commands between them.

Every "$" is removed, and the cases run as the unprivileged user nobody
when started as root, so no case can run a shell command or write outside
its directory.  Cases that crashed, hung or printed a sanitizer report are
kept under KEEP (default /tmp/nuq_fuzz_keep) with their standard error.

  python3 tools/fuzz_cf.py [--nuq NUQ] [--mode MODE] [--cases N] [--jobs J]
                           [--seconds S] [--seed K] [--keep DIR]

NUQ defaults to build-sanitize/nuq, MODE to all (the three in turn), N to
1000, J to 4, S (the whole run) to 300.
"""
import argparse
import collections
import glob
import multiprocessing
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzzrun  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PIECES = [b"(", b")", b"[", b"]", b"{", b"}", b";", b"#", b"=", b",", b'"', b"`", b"\n",
          b"-2147483648", b"1e308", b"nvar(", b"mdef(", b"repeat", b"end", b"if(", b"cf=",
          b"macrodef", b"fmt=", b"dfile="]


def mutate(r, data):
    data = bytearray(data)
    for _ in range(r.randint(1, 6)):
        k = r.random()
        pos = r.randint(0, len(data)) if data else 0
        if k < 0.25 and data:
            data[min(pos, len(data) - 1)] = r.randint(0, 255)
        elif k < 0.5:
            data[pos:pos] = r.choice(PIECES)
        elif k < 0.65 and data:
            del data[pos:pos + r.randint(1, 40)]
        elif k < 0.75:
            data[pos:pos] = bytes([r.choice(b"#C ;x(")]) * r.randint(1000, 30000)
        elif k < 0.9:
            lines = bytes(data).split(b"\n")
            i = r.randrange(len(lines))
            lines.insert(i, lines[i])
            data = bytearray(b"\n".join(lines))
        else:
            data = data[:pos]
    return bytes(data).replace(b"$", b"")




# ---------------------------------------------------------------- the tables


def keywords():
    """The command keywords of the dispatcher, the matrix commands and the
    sequence commands, read from the sources."""
    src = os.path.join(ROOT, 'src')
    out = []
    with open(os.path.join(src, 'core', 'dispatch.cpp')) as f:
        out += re.findall(r'^\s+\{"([^"]+)",\s*[A-Za-z:]+,', f.read(), re.M)
    with open(os.path.join(src, 'matrix', 'mxtab.cpp')) as f:
        t = f.read()
        t = t[t.index('mx_table[]'):]
        out += re.findall(r'\{"(m[^"]*)",\s*Mt::', t)
    with open(os.path.join(src, 'ehist', 'seq', 'seq.cpp')) as f:
        t = f.read()
        t = t[t.index('int seq_dispatch'):]
        out += re.findall(r'"(seq[a-z0-9]*[(=]?)"', t[:4000])
    return sorted(set(k for k in out if k not in ('$', 'm')))


def items():
    src = os.path.join(ROOT, 'src', 'core')
    out = set()
    for n in ('params.cpp', 'items.cpp'):
        with open(os.path.join(src, n)) as f:
            out |= set(re.findall(r'"([a-z][a-z0-9_]*[=(])', f.read()))
    return sorted(out)


VARS = ['ID', 'SN', 'O', 'D', 'TS', 'TF', 'X1', 'X2', 'X3', 'Y', 'W', 'S1', 'S2', 'S3', 'S4',
        'G', 'NOSUCH']
NUMS = ['0', '1', '2', '3', '-1', '0.5', '10', '100', '2147483647', '-2147483648', '2147483648',
        '4294967296', '1e308', '-1e308', '1e-308', '1e150', 'nan', 'inf', '-0', '99999999999',
        '1.5', '7', '12', '1000000']
# Names inside the case directory only (no devices: a case reads and writes
# nothing but its own files).
FILES = ['d.dat', 'o.txt', 'p.ps', 'g.dat', 'none.txt', 'o2.txt', 'm.cf', 'sub/x.txt',
         'd.dat,d.dat']
DATA_LINES = None


def data_file(r):
    lines = []
    for i in range(r.randint(1, 40)):
        o = r.randint(0, 2)
        d = r.choice([o, r.randint(0, 3)])
        ts = r.randint(0, 10)
        tf = ts + r.choice([0, 1, r.randint(1, 30)])
        row = [i // r.choice([1, 2, 3]) + 1, r.randint(1, 3), o, d, ts, tf,
               r.choice(['-1', '0', '1', '2.5', str(r.randint(-9, 99))]),
               r.randint(0, 5), round(r.uniform(-3, 3), 3), r.randint(0, 1), r.randint(1, 3)]
        row += [r.randint(1, 4) for _ in range(4)]
        row += [r.randint(1, 8)]
        lines.append(' '.join(str(x) for x in row))
    if r.random() < 0.05:
        lines.append(r.choice(['x y z', '1e400 2', '', '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18']))
    return ('\n'.join(lines) + '\n').encode()


def graph_file(r):
    n = r.randint(1, 12)
    out = []
    for _ in range(r.randint(0, 40)):
        out.append('%d %d %s' % (r.randint(1, n), r.randint(1, n),
                                 r.choice(['1', '2', '-1', '0.5', '0', str(r.randint(1, 9))])))
    return ('\n'.join(out) + '\n').encode()


NVAR = ('nvar(dfile=d.dat,ID=c1,SN=c2,O=c3,D=c4,TS=c5,TF=c6,X1=c7,X2=c8,X3=c9,Y=c10,W=c11,'
        'S1=c12,S2=c13,S3=c14,S4=c15,G=c16);')
STATES = [
    NVAR,
    'clear;',
    'edef(org=O,des=D,ts=TS,tf=TF);',
    'edef(id=ID,sn=SN,org=O,des=D,ts=TS,tf=TF);',
    'edef(org=0,des=D,ts=0,tf=TF,split=X2);',
    'mdef(A,2,2)=1,2,3,4;',
    'mdef(B,3,1)=1,0,1;',
    'mfree;',
    'psfile=p.ps;',
    'psetup(pxa=0,10,pya=0,10);',
    'psetup(pxa(log=1)=1,100,pya=-5,5,psrot=45);',
    'psclose;',
    'xopen=p.ps;',
    'gdd=X2,G,X1;',
    'gdd(gt=4)=X2,G,W;',
    'seqdef=S1,S2,S3,S4;',
    'silent=2;', 'silent=0;', 'silent=-1;', 'silent=3;',
    'cwt=W;', 'cwt;',
    'nvar(keep=X1,X2);', 'nvar(drop=X3);',
    'dsplit=X2;',
    'macrodef M;', 'macroclear;',
    'tsel=ge(X1,0);', 'tsel;',
    'clearnl;', 'nlist(L=X1,X2);',
    'ierr;',
]


def value(r, it):
    k = r.random()
    if k < 0.45:
        return r.choice(NUMS)
    if k < 0.7:
        return r.choice(VARS)
    if k < 0.8:
        return r.choice(FILES)
    if k < 0.9:
        return ','.join(r.choice(NUMS + VARS) for _ in range(r.randint(2, 6)))
    return r.choice(['', '(', ')', '[1,2]', 'X1+X2', 'ge(X1,1)', 'log(X1-5)', '"t"', 'a' * 300,
                     '(X1,X2', '(X1)', '1,2,,3', 'X1,,X3', '[X1,X2]'])


def rhs(r):
    k = r.random()
    if k < 0.3:
        return ','.join(r.choice(VARS) for _ in range(r.randint(1, 5)))
    if k < 0.5:
        return ','.join(r.choice(NUMS) for _ in range(r.randint(1, 8)))
    if k < 0.65:
        return r.choice(FILES)
    if k < 0.75:
        return r.choice(['(X3)', '(X1,X2', 'X1,(X2)', '(X1),(X2)', 'X1,,X3', 'A', 'A,B', 'A,B,C'])
    if k < 0.85:
        return r.choice(['fn=log(a-5)+(b-1)^2', 'X1+X2*2', '1/0', 'sqrt(-1)', 'X1', 'Y,X1,X2'])
    return value(r, None)


def command(r, kws, its):
    kw = r.choice(kws)
    k = r.random()
    if k < 0.08:
        return kw + ';'
    if k < 0.12:
        return kw + r.choice(['=', '=x', '(', '()', '(=', ')', '=(', '=()']) + ';'
    base = kw.rstrip('(=')
    opened = kw.endswith('(')
    parts = []
    for _ in range(r.randint(0, 5)):
        it = r.choice(its)
        if it.endswith('('):
            parts.append(it + value(r, it) + ')=' + value(r, it))
        else:
            parts.append(it + value(r, it))
    if kw.endswith('='):
        return kw + rhs(r) + ';'
    text = base
    if parts or opened:
        text += '(' + ','.join(parts) + ('' if r.random() < 0.03 else ')')
    if r.random() < 0.75:
        text += '=' + rhs(r)
    return text + ';'


# ---------------------------------------------------------------- cases


def make_mutant(r, seeds):
    seed = r.choice(seeds)
    with open(seed, 'rb') as f:
        text = mutate(r, f.read())
    files = {}
    d = os.path.dirname(seed)
    for name in os.listdir(d):
        src = os.path.join(d, name)
        if os.path.isfile(src) and not name.endswith('.cf') and os.path.getsize(src) < 4 << 20:
            with open(src, 'rb') as f:
                files[name] = f.read()
    files['m.cf'] = text
    return 'mutate', files, ['ierr', 'cf=m.cf']


def make_generated(r, kws, its, mode):
    lines = ['ierr;']
    if mode == 'state':
        lines.append(NVAR if r.random() < 0.9 else '')
        for _ in range(r.randint(3, 25)):
            if r.random() < 0.45:
                lines.append(r.choice(STATES))
            else:
                lines.append(command(r, kws, its))
    else:
        # One keyword in several forms, after the usual state.
        if r.random() < 0.85:
            lines.append(NVAR)
        if r.random() < 0.6:
            lines.append('edef(org=O,des=D,ts=TS,tf=TF);')
        if r.random() < 0.4:
            lines += ['psfile=p.ps;', 'psetup(pxa=0,10,pya=0,10);']
        if r.random() < 0.3:
            lines.append('gdd=X2,G,X1;')
        if r.random() < 0.3:
            lines.append('mdef(A,2,2)=1,2,3,4;')
        if r.random() < 0.3:
            lines.append('seqdef=S1,S2,S3,S4;')
        for _ in range(r.randint(1, 6)):
            lines.append(command(r, kws, its))
    text = '\n'.join(lines).replace('$', '') + '\n'
    files = {'m.cf': text.encode(), 'd.dat': data_file(r), 'g.dat': graph_file(r)}
    return mode, files, ['ierr', 'cf=m.cf']


def work(job):
    nuq, mode, seed, keep = job
    r = random.Random(seed)
    if mode == 'mutate':
        kind, files, args = make_mutant(r, SEEDS)
    else:
        kind, files, args = make_generated(r, KWS, ITS, mode)
    outcome, rc, err, kept = fuzzrun.run_case(nuq, files, args, keep_root=keep)
    first = ''
    if outcome not in ('ok', 'memory'):
        m = re.search(r'(runtime error:.*|ERROR: AddressSanitizer.*|SUMMARY: .*)', err)
        first = m.group(1)[:200] if m else 'status %s' % rc
    return kind, outcome, first, kept


# Seeds that loop until killed by design are left out.
SEEDS = [s for s in sorted(glob.glob(os.path.join(ROOT, 'tests', 'cases', '*', '*.cf')))
         if os.path.basename(s) not in ('flush.cf',)]
KWS = keywords()
ITS = items()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--nuq', default='build-sanitize/nuq')
    ap.add_argument('--mode', default='all', choices=['all', 'mutate', 'keywords', 'state'])
    ap.add_argument('--cases', type=int, default=1000)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--seconds', type=float, default=300)
    ap.add_argument('--seed', type=int, default=4711)
    ap.add_argument('--keep', default='/tmp/nuq_fuzz_keep')
    a = ap.parse_args()
    nuq = os.path.abspath(a.nuq)
    modes = ['mutate', 'keywords', 'state'] if a.mode == 'all' else [a.mode]
    jobs = [(nuq, modes[i % len(modes)], a.seed * 1000003 + i, a.keep) for i in range(a.cases)]
    end = time.time() + a.seconds
    counts = collections.Counter()
    faults = collections.Counter()
    done = 0
    with multiprocessing.Pool(min(a.jobs, 4)) as pool:
        for kind, outcome, first, kept in pool.imap_unordered(work, jobs, chunksize=4):
            counts[(kind, outcome)] += 1
            done += 1
            if outcome not in ('ok', 'memory'):
                faults[(outcome, first)] += 1
                print('%s case: %s (%s), kept in %s' % (kind, outcome, first, kept), flush=True)
            if time.time() > end:
                print('time budget used after %d cases' % done)
                pool.terminate()
                break
    print('%d keywords, %d parameter items' % (len(KWS), len(ITS)))
    for (kind, outcome), n in sorted(counts.items()):
        print('%-9s %-10s %d' % (kind, outcome, n))
    bad = sum(n for (k, o), n in counts.items() if o not in ('ok', 'memory'))
    print('%d case(s) with faults' % bad)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
