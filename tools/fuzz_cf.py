#!/usr/bin/env python3
"""Command-file mutator for developers (CI does not run it).

Takes the command files of tests/cases as seeds, mutates them (byte flips,
inserted and deleted runs, over-long lines, repeated lines, cut files),
runs each mutant with nuq in a copy of its case directory under a time
limit, and reports every mutant that crashed, hung or printed a sanitizer
report (kept in the temporary directory for a look).  Every "$" is removed
from the mutants, so no mutant can run a shell command.

  python3 tools/fuzz_cf.py [NUQ] [CASES] [SECONDS]

NUQ defaults to build-sanitize/nuq, CASES to 1000, SECONDS to 300.
"""
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PIECES = [b"(", b")", b"[", b"]", b"{", b"}", b";", b"#", b"=", b",", b'"', b"`", b"\n",
          b"-2147483648", b"1e308", b"nvar(", b"mdef(", b"repeat", b"end", b"if(", b"cf=",
          b"macrodef", b"fmt=", b"dfile=", b"/dev/full", b"/dev/zero"]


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


def main():
    nuq = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-sanitize/nuq")
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    budget = float(sys.argv[3]) if len(sys.argv) > 3 else 300
    seeds = sorted(glob.glob(os.path.join(ROOT, "tests", "cases", "*", "*.cf")))
    r = random.Random(4711)
    end = time.time() + budget
    bad = 0
    for n in range(cases):
        if time.time() > end:
            print("time budget used after %d cases" % n)
            break
        seed = r.choice(seeds)
        with open(seed, "rb") as f:
            text = mutate(r, f.read())
        work = tempfile.mkdtemp(prefix="nuq_fuzz_cf_")
        for name in os.listdir(os.path.dirname(seed)):
            src = os.path.join(os.path.dirname(seed), name)
            if os.path.isfile(src) and not name.endswith(".cf"):
                shutil.copy(src, work)
        with open(os.path.join(work, "m.cf"), "wb") as f:
            f.write(text)
        try:
            p = subprocess.run([nuq, "ierr", "cf=m.cf"], cwd=work, capture_output=True, timeout=20,
                               stdin=subprocess.DEVNULL)
            err = p.stderr.decode(errors="replace")
            if p.returncode not in (0, 1) or "runtime error" in err or "Sanitizer" in err:
                bad += 1
                print("mutant %d of %s: status %d, kept in %s" % (n, seed, p.returncode, work))
                continue
        except subprocess.TimeoutExpired:
            bad += 1
            print("mutant %d of %s: timeout, kept in %s" % (n, seed, work))
            continue
        shutil.rmtree(work, ignore_errors=True)
    print("%d bad mutant(s)" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
