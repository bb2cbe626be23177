#!/usr/bin/env python3
"""Writes SPSS system (sav) files for NUQ's tests (for developers; the .sav
files under tests/cases/spss were made with it).

Layout, little-endian (the published system-file format):

  header     "$FL2" and 60 more bytes of text, layout code 2, elements per
             case, compression (0/1), weight index, number of cases, bias
             100.0 (8 bytes), date (9), time (8), file label (64 + 3)
  type 2     one per 8-byte element: 2, type (0 numeric, width of a
             string, -1 for each further element of it), label flag,
             number of missing values, print and write format, name (8),
             [label length, label padded to 4], [missing values]
  type 3/4   value labels: count, (value, length byte, text padded so that
             length byte and text fill a multiple of 8); then 4, count,
             element numbers
  type 6     count and 80-byte document lines
  type 7     subtype, size, count, size * count bytes
  999        and a zero: the data follow
  data       uncompressed: 8 bytes per element; compressed: blocks of 8
             codes (0 padding, 1-251 the value code - 100, 252 end, 253 an
             8-byte item follows, 254 eight blanks, 255 system-missing),
             each block followed by its items

  python3 tools/savgen.py cases tests/cases/spss
"""
import os
import struct
import sys

SYSMIS = -1.7976931348623157e308


def i32(x):
    return struct.pack('<i', x)


def sav(variables, cases, compressed=True, extra=b'', nelem=None, missing=0, cut=0, ncases=None):
    """variables: (name, width, label); cases: lists of values (None
    system-missing, str for strings)."""
    elems = []
    for name, width, label in variables:
        elems.append((name, width, label, True))
        for _ in range((width + 7) // 8 - 1):
            elems.append((name, -1, label, False))
    out = b'$FL2@(#) savgen test file'.ljust(64)
    out += i32(2) + i32(len(elems) if nelem is None else nelem) + i32(1 if compressed else 0) + i32(0)
    out += i32(len(cases) if ncases is None else ncases) + struct.pack('<d', 100.0)
    out += b'01 Jan 24' + b'12:00:00' + b'savgen'.ljust(67)
    for name, width, label, first in elems:
        fmt = (1 << 16 | max(width, 0) << 8) if width else (5 << 16 | 8 << 8 | 2)
        out += i32(2) + i32(width) + i32(1 if label else 0) + i32(missing if first else 0)
        out += i32(fmt) + i32(fmt) + name.encode().ljust(8)
        if label:
            lb = label.encode()
            out += i32(len(lb)) + lb.ljust((len(lb) + 3) // 4 * 4)
        if first:
            out += struct.pack('<d', 99.0) * abs(missing if -3 <= missing <= 3 else 0)
    out += extra
    out += i32(999) + i32(0)
    data = bytearray()
    codes, items = [], b''
    def code(c, item=b''):
        nonlocal codes, items, data
        codes.append(c)
        items += item
        if len(codes) == 8:
            data += bytes(codes) + items
            codes, items = [], b''
    for case in cases:
        for (name, width, _), x in zip(variables, case):
            if width:
                s = x.encode().ljust((width + 7) // 8 * 8)
                for k in range(0, len(s), 8):
                    piece = s[k:k + 8]
                    if compressed:
                        code(254) if piece == b' ' * 8 else code(253, piece)
                    else:
                        data += piece
            elif compressed:
                if x is None:
                    code(255)
                elif x == int(x) and -99 <= x <= 151:
                    code(int(x) + 100)
                else:
                    code(253, struct.pack('<d', x))
            else:
                data += struct.pack('<d', SYSMIS if x is None else x)
    if compressed and codes:
        while len(codes) < 8:
            codes.append(252)
        data += bytes(codes) + items
    out += bytes(data)
    return out[:len(out) - cut] if cut else out


def labels_record(values, elements):
    r = i32(3) + i32(len(values))
    for v, t in values:
        tb = t.encode()
        r += struct.pack('<d', v) + bytes([len(tb)]) + tb.ljust((len(tb) + 8) // 8 * 8 - 1)
    return r + i32(4) + i32(len(elements)) + b''.join(i32(e) for e in elements)


def make_cases(d):
    v = [('ID', 0, 'case (number)'), ('NAME', 12, 'a name'), ('X', 0, ''), ('SEPAL.LE', 0, 'L' * 200),
         ('T', 0, 'seconds')]
    cases = [[1, 'anna', 1.5, 5.1, 13000000000.0],
             [2, '        bob', None, 4.9, 56.99999999999999],
             [3, '', -2.25, 151, -7],
             [-99, 'twelve chars', 0.5, -100, 152]]
    extra = (labels_record([(1, 'one'), (2, 'two')], [1]) + i32(6) + i32(1) + b'doc'.ljust(80) +
             i32(7) + i32(3) + i32(4) + i32(8) + struct.pack('<8i', 1, 0, 0, -1, 1, 1, 2, 65001))
    def w(name, b):
        with open(os.path.join(d, name), 'wb') as f:
            f.write(b)
    w('c.sav', sav(v, cases, True, extra))
    w('u.sav', sav(v, cases, False, extra))
    w('trunc.sav', sav(v, cases, True, cut=20))
    w('truncu.sav', sav(v, cases, False, cut=12))
    w('magic.sav', b'$FL3' + sav(v, cases)[4:])
    w('loop7.sav', sav(v, cases, True, i32(7) + i32(3) + i32(4) + i32(-1)))
    w('miss.sav', sav(v, cases, True, missing=5))
    w('elem4.sav', sav(v, cases, True, labels_record([(1, 'one')], [40])))
    w('nocont.sav', sav(v, cases, True, nelem=2))
    w('doc6.sav', sav(v, cases, True, i32(6) + i32(2 ** 30)))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'cases':
        make_cases(sys.argv[2])
    else:
        print(__doc__)
