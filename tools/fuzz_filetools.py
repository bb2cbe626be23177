#!/usr/bin/env python3
"""Fuzz driver for the ejoin and emerge input readers (for developers; CI
does not run it).

Writes random event files and merge files (valid, damaged, unsorted, with
long lines, huge numbers, missing fields, binary bytes) into a temporary
directory, runs nuq on each case with a time limit and reports every case
that crashed, hung or printed a sanitizer report.

  python3 tools/fuzz_filetools.py [--nuq NUQ] [--cases N] [--jobs J]
                                 [--seconds S] [--seed K] [--keep DIR]

Each case runs in a directory of its own with the limits of
tools/fuzzrun.py.  NUQ defaults to build-sanitize/nuq, N to 500, J to 4,
S (the whole run) to 300.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzzrun  # noqa: E402


def number(r):
    k = r.random()
    if k < 0.7:
        return str(r.randint(-5, 60))
    if k < 0.8:
        return "%.3f" % r.uniform(-10, 100)
    if k < 0.9:
        return r.choice(["1e300", "-1e300", "2147483648", "-2147483649", "nan", "inf", "x"])
    return str(r.randint(-2**40, 2**40))


def event_file(r):
    lines = []
    uid = 0
    nx = r.randint(0, 3)
    for _ in range(r.randint(0, 40)):
        if r.random() < 0.7:
            uid += r.randint(0, 2)
        else:
            uid = r.randint(-3, 10)
        ts = r.randint(0, 20)
        tf = ts + r.randint(-2, 10)
        fields = [str(uid), "0", "0", str(ts), str(tf), number(r)] + [number(r) for _ in range(nx)]
        if r.random() < 0.05:
            fields = fields[: r.randint(0, len(fields))]
        line = " ".join(fields)
        if r.random() < 0.03:
            line += " " * r.randint(1000, 3000)
        if r.random() < 0.03:
            line = "#" + line
        lines.append(line)
    text = "\n".join(lines)
    if r.random() < 0.5:
        text += "\n"
    data = text.encode()
    if r.random() < 0.05:
        data += bytes(r.randint(0, 255) for _ in range(r.randint(1, 50)))
    return data


def key_file(r):
    keys = sorted("%03d" % r.randint(0, 30) for _ in range(r.randint(0, 30)))
    if r.random() < 0.2:
        r.shuffle(keys)
    lines = []
    for k in keys:
        k = k[: r.randint(0, 3)] if r.random() < 0.1 else k
        lines.append(k + " " + "v" * r.randint(0, 20))
    return ("\n".join(lines) + ("\n" if r.random() < 0.5 else "")).encode()


def commands(r):
    cmds = ["ierr;", "silent=2;"]
    for _ in range(4):
        opts = ["if1=e1.txt"] if r.random() < 0.8 else []
        if r.random() < 0.6:
            opts.append("if2=e2.txt")
        if r.random() < 0.5:
            opts.append("nw=%d" % r.randint(1, 5))
        if r.random() < 0.3:
            opts.append("max=%d" % r.randint(1, 10))
        if r.random() < 0.3:
            opts.append("len=%d" % r.randint(1, 200))
        if r.random() < 0.2:
            opts.append("noc=%d" % r.randint(1, 20))
        if r.random() < 0.2:
            opts.append("fmt0=%d,%d" % (r.randint(0, 12), r.randint(-12, 12)))
        cmds.append("ejoin(%s)=j.out;" % ",".join(opts) if opts else "ejoin=j.out;")
        a, b = r.randint(0, 4), r.randint(0, 4)
        cmds.append("emerge(mf=m1.txt[1,3,1,3],m2.txt[%d,%d,1,3],m=%d,len=%d,df=g.out)=in.txt;"
                    % (a, a + 2, r.randint(0, 9), r.randint(1, 100)))
        cmds.append("esort(sk=1,%d,noc=%d,df=s.out)=in.txt;" % (r.randint(1, 5), r.randint(1, 200)))
        cmds.append("eselect(sk=1,3,1,3,if=m1.txt,opt=%d,df=t.out)=in.txt;" % r.randint(1, 2))
    return "\n".join(cmds) + "\n"


def make(r):
    files = {"e1.txt": event_file(r), "e2.txt": event_file(r), "m1.txt": key_file(r),
             "m2.txt": key_file(r), "in.txt": key_file(r), "t.cf": commands(r).encode()}
    return "filetools", files, ["cf=t.cf"]


def main():
    a = fuzzrun.options(500)
    return 1 if fuzzrun.drive(make, a.nuq, a.cases, a.jobs, a.seconds, a.seed, a.keep) else 0


if __name__ == "__main__":
    sys.exit(main())
