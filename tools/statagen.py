#!/usr/bin/env python3
"""Writes Stata files of the old fixed layouts for NUQ's tests (for
developers; the files under tests/cases/stata were made with it).

Layout, as published for these releases:

  header     release byte (0x66/0x68 version 3, 0x69 version 4, 0x6c
             version 6), byte order (1 high byte first, 2 low byte first),
             file type 1, a zero byte, number of variables (2 bytes),
             number of cases (4 bytes), the data label (32 bytes; 81 in
             version 6) and from version 4 on an 18-byte time stamp
  types      one byte per variable: b i l f d, or 127 + length for strings
  names      9 bytes each; sort list 2 bytes each plus 2; formats 7 bytes
             (12 from version 4 on); value-label names 9 bytes; variable
             labels 32 bytes (81 in version 6)
  expansion  from version 4 on: type byte and 2-byte length, 0 0 0 at the end
  cases      the fields one after the other in the file's byte order

Missing values are written as the system-missing codes of each type: 127,
32767, 2147483647, 2^127 (float) and 2^1023 (double).

  python3 tools/statagen.py cases tests/cases/stata

reads airquality.csv there (R's airquality, written by R's write.csv) and
writes the files of the test cases.
"""
import csv
import os
import struct
import sys

MISS = {'b': 127, 'i': 32767, 'l': 2147483647, 'f': 2.0 ** 127, 'd': 2.0 ** 1023}
PACK = {'b': 'b', 'i': 'h', 'l': 'i', 'f': 'f', 'd': 'd'}
REL = {0x66: (3, 7, 32), 0x68: (3, 7, 32), 0x69: (4, 12, 32), 0x6c: (6, 12, 81)}


def dta(columns, rows, release=0x6c, big=False, label=b'test data', ncases=None, vlabels=()):
    """columns: list of (name, type, format, label); type a letter or an
    int string length; rows: lists of values (None missing)."""
    version, fmtlen, lablen = REL[release]
    e = '>' if big else '<'
    out = bytearray([release, 1 if big else 2, 1, 0])
    out += struct.pack(e + 'hi', len(columns), len(rows) if ncases is None else ncases)
    out += label.ljust(81 if version == 6 else 32, b'\0')
    if version >= 4:
        out += b'\0' * 18
    for _, t, _, _ in columns:
        out.append(127 + t if isinstance(t, int) else (t if isinstance(t, bytes) else ord(t)))
    for n, _, _, _ in columns:
        out += n.encode().ljust(9, b'\0')
    out += b'\0' * (2 * len(columns) + 2)
    for _, _, f, _ in columns:
        out += f.encode().ljust(fmtlen, b'\0')
    out += b'\0' * (9 * len(columns))
    for _, _, _, l in columns:
        out += l.encode().ljust(lablen, b'\0')
    if version >= 4:
        out += b'\0\0\0'
    for r in rows:
        for (n, t, _, _), x in zip(columns, r):
            if isinstance(t, int):
                out += x.encode().ljust(t, b'\0')[:t]
            else:
                out += struct.pack(e + PACK[t], MISS[t] if x is None else x)
    # Value-label tables (version 4 on): length, name (12 bytes), then the
    # number of entries, the length of the text, the offsets, the values
    # and the texts.
    for name, entries in vlabels:
        txt = b''
        offs = []
        for _, t in entries:
            offs.append(len(txt))
            txt += t.encode() + b'\0'
        table = struct.pack(e + 'ii', len(entries), len(txt))
        table += b''.join(struct.pack(e + 'i', o) for o in offs)
        table += b''.join(struct.pack(e + 'i', v) for v, _ in entries) + txt
        out += struct.pack(e + 'i', len(table)) + name.encode().ljust(12, b'\0') + table
    return bytes(out)


def make_cases(d):
    with open(os.path.join(d, 'airquality.csv')) as f:
        rd = csv.reader(f)
        next(rd)
        data = [[None if x == '' else float(x) for x in r] for r in rd]
    cols = [('Ozone', 'i', '%9.0g', 'Ozone (ppb)'), ('Solar.R', 'l', '%9.0g', 'Solar R (lang)'),
            ('Wind', 'f', '%9.0g', 'Wind (mph)'), ('Temp', 'd', '%8.2f', 'Temperature'),
            ('month', 'b', '%8.0g', ''), ('Day', 'd', '%10.3e', '')]
    rows = [[None if x is None else (int(x) if k != 2 and k != 3 and k != 5 else x)
             for k, x in enumerate(r)] for r in data]
    def w(name, b):
        with open(os.path.join(d, name), 'wb') as f:
            f.write(b)
    w('aq6.dta', dta(cols, rows, 0x6c))
    w('aq6big.dta', dta(cols, rows, 0x6c, big=True))
    w('aq4.dta', dta(cols, rows, 0x69, big=True))
    cols3 = [(n, t, f[:6], l) for n, t, f, l in cols]
    w('aq3.dta', dta(cols3, rows, 0x66))
    strs = [('_x', 2, '%2s', 'two letters'), ('name', 10, '%10s', 'a (name)')]
    w('str.dta', dta(strs, [['ab', 'first'], ['c', ''], ['de', 'tenletters']], 0x6c))
    good = dta(cols, rows[:10], 0x6c)
    w('trunc.dta', good[:-20])                      # 9 of 10 records, and a bit
    w('huge.dta', dta(cols, rows[:2], 0x6c, ncases=2000000000))
    w('magic.dta', b'\x70' + good[1:])
    w('order.dta', good[:1] + b'\x03' + good[2:])
    w('short.dta', good[:6])
    months = [(5, 'May'), (6, 'June'), (7, 'July'), (8, 'August'), (1234567, 'a large code')]
    w('label.dta', dta(cols, rows[:3], 0x6c, vlabels=[('month', months), ('Temp', [(1, 'x')])]))
    w('badlabel.dta', dta(cols, rows[:3], 0x6c, vlabels=[('month', months)])[:-10])
    w('fit.dta', dta([('x', 'd', '%5.1f', '')], [[1.5], [1234.5]], 0x6c))   # 1234.5 needs 6 columns
    bad = bytearray(good)
    bad[10 + 81 + 18 + 2] = ord('x')                # type of variable 3
    w('type.dta', bytes(bad))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'cases':
        make_cases(sys.argv[2])
    else:
        print(__doc__)
