#!/usr/bin/env python3
"""Fuzz driver for the Stata and SPSS (portable and system file) readers (for developers;
CI does not run it).

Takes the files of tools/statagen.py, tools/porgen.py and tools/savgen.py
(and files that wstata, wspss and wspss1 write), mutates their bytes (flipped bits, cut files,
inserted bytes, changed counts), runs rstata, rspss or rspss1 on each with a time
limit and reports every case that crashed, hung or printed a sanitizer
report.

  python3 tools/fuzz_foreign.py [NUQ] [CASES] [SECONDS]

NUQ defaults to build-sanitize/nuq, CASES to 400, SECONDS to 300.
"""
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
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


def mutate(r, b):
    b = bytearray(b)
    for _ in range(r.randint(1, 6)):
        if not b:
            break
        k = r.random()
        i = r.randrange(len(b))
        if k < 0.5:
            b[i] ^= 1 << r.randrange(8)
        elif k < 0.7:
            b[i] = r.choice([0, 0x7f, 0x80, 0xff, ord('-'), ord('/'), ord('Z')])
        elif k < 0.85:
            del b[i:]
        else:
            b[i:i] = bytes(r.randrange(256) for _ in range(r.randint(1, 6)))
    return bytes(b)


def main():
    nuq = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build-sanitize/nuq')
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 300
    r = random.Random(2)
    t0 = time.time()
    bad = 0
    with tempfile.TemporaryDirectory() as d:
        pool = seeds(d)
        for k in range(cases):
            if time.time() - t0 > limit:
                break
            ext, data = r.choice(pool)
            path = os.path.join(d, 'f' + ext)
            with open(path, 'wb') as f:
                f.write(mutate(r, data))
            first = {'.dta': 'rstata=f.dta;', '.por': 'rspss=f.por;', '.sav': 'rspss1=f.sav;'}[ext]
            cmd = first + 'wstata=o.dta;wspss=o.por;wspss1=o.sav;clear;rstata=o.dta;clear;' + \
                'rspss=o.por;clear;rspss1=o.sav;'
            with open(os.path.join(d, 'c.cf'), 'w') as f:
                f.write('ierr;\n' + cmd.replace(';', ';\n'))
            try:
                p = subprocess.run([nuq, 'cf=c.cf'], cwd=d, capture_output=True, timeout=20)
                err = p.stderr.decode('latin-1')
                if p.returncode not in (0, 1) or 'runtime error' in err or 'AddressSanitizer' in err:
                    bad += 1
                    print('case %d (%s): status %d\n%s' % (k, ext, p.returncode, err[-2000:]))
            except subprocess.TimeoutExpired:
                bad += 1
                print('case %d (%s): timeout' % (k, ext))
    print('%d case(s) with faults' % bad)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
