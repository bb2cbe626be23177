#!/usr/bin/env python3
"""Writes SPSS portable files for NUQ's tests (for developers; the .por
files under tests/cases/spss were made with it).

The portable format: 80-character lines; five 40-character splash texts,
a 256-byte character table, "SPSSPORT", the version "A", date and time
strings, then records, each a tag character and its fields: integers and
numbers in base 30 (digits 0-9 and A-T, "." before fraction digits, an
exponent "+"/"-" and base-30 digits, ended by "/"), "*." for the
system-missing value, strings as a count and that many characters.
Records: 1 product, 4 number of variables, 5 precision, 7 a variable
(width, name, print and write format as three integers each), 8 one
missing value, C a label, D value labels, F the data (case by case), Z
the end.

  python3 tools/porgen.py cases tests/cases/spss
"""
import os
import sys


def b30(n):
    s = ''
    n = int(n)
    while True:
        d = n % 30
        s = '0123456789ABCDEFGHIJKLMNOPQRST'[d] + s
        n //= 30
        if n == 0:
            return s


def integer(n):
    return ('-' if n < 0 else '') + b30(abs(n)) + '/'


def string(s):
    return integer(len(s)) + s


def por(variables, cases, tail='Z', line=80, labels=True):
    """variables: (name, width, label); cases: lists of values (None missing,
    a str for string variables, or a ready base-30 text ending in '/')."""
    table = ['0'] * 256
    for i in range(10):
        table[64 + i] = str(i)
    for i in range(26):
        table[74 + i] = chr(65 + i)
        table[100 + i] = chr(97 + i)
    table[126] = ' '
    out = ''.join(t.ljust(40) for t in ['ASCII SPSS PORT FILE'] * 5) + ''.join(table)
    out += 'SPSSPORTA' + string('20240101') + string('120000') + '1' + string('porgen')
    out += '4' + integer(len(variables)) + '5' + integer(11)
    for name, width, label in variables:
        out += '7' + integer(width) + string(name)
        out += (integer(1 if width else 5) + integer(width or 8) + integer(0 if width else 2)) * 2
        if width == 0:
            out += '8' + '3/'
        if label and labels:
            out += 'C' + string(label)
    out += 'D' + integer(1) + string(variables[0][0]) + integer(2) + '1/' + string('one') + '2/' + string('two')
    out += 'D' + integer(1) + string(variables[-1][0]) + integer(1) + integer(1234567) + string('a large code')
    out += 'F'
    for case in cases:
        for (name, width, _), x in zip(variables, case):
            if width:
                out += string(x)
            elif x is None:
                out += '*.'
            else:
                out += x
    out += tail
    lines = [out[i:i + 80] for i in range(0, len(out), 80)]
    if line < 80:
        lines = [l.rstrip(' ') for l in lines]
    return ''.join(l + '\r\n' for l in lines).encode('latin-1')


def make_cases(d):
    vars_ = [('ID', 0, 'case (number)'), ('name', 6, 'a name'), ('X', 0, ''), ('BIG', 0, 'seconds')]
    # X: 0.5 = F-1/ (15 / 30), -45 = -1F/, 2.25 = 2.7F/.
    cases = [['1/', 'anna', 'F-1/', 'G+7/'],         # BIG 16 * 30^7 = 349920000000
             ['2/', 'bob', '-1F/', '-1/'],
             ['3/', 'c d', '2.7F/', None],             # 2 + 7/30 + 15/900
             ['4/', 'longername', None, '0/']]
    def w(name, b):
        with open(os.path.join(d, name), 'wb') as f:
            f.write(b)
    w('small.por', por(vars_, cases))
    w('noz.por', por(vars_, cases, tail=''))
    w('short.por', por(vars_, cases, line=79))
    bad = por(vars_, cases).replace(b'F-1/', b'F-1?', 1)
    w('badchar.por', bad)
    w('negcount.por', por(vars_, cases).replace(b'4/anna', b'-4/anna', 1))
    w('nodata.por', por(vars_, cases).replace(b'F1/', b'Q1/', 1))
    # A variable count of 13 base-30 digits: 29 * 30^12 and more, past 2^63.
    w('bigint.por', rewrap(por(vars_, cases).replace(b'\r\n', b'').replace(b'44/5B/', b'4' + b'T' * 13 + b'/5B/', 1)))


def rewrap(b):
    return b''.join(b[i:i + 80] + b'\r\n' for i in range(0, len(b), 80))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'cases':
        make_cases(sys.argv[2])
    else:
        print(__doc__)
