#!/usr/bin/env python3
"""Writes Zoo archives for NUQ's data-archive tests (for developers; the
archives under tests/cases/archive were made with it).

The layout follows the published description of the Zoo format:

  archive header   42 bytes: text (20), tag 0xFDC4A7DC, offset of the first
                   directory entry, its negation, versions, type, comment
                   position and length, a flag byte
  directory entry  51 bytes: tag, type, packing method, next entry, data
                   offset, date, time, CRC-16 of the data, original size,
                   packed size, versions, deleted flag, structure byte,
                   comment position and length, 13-byte short name
  packed data      directly behind its entry
  null entry       a last entry whose next offset is 0

CRC-16 is the reflected polynomial 0xA001 with start value 0.

Method 1 (LZW): codes of 9 to 13 bits, least significant bit first; 256
clears the table, 257 ends the data, new strings are numbered from 258; the
width grows when the next free code reaches 512, 1024, 2048, 4096; the
compressor clears the table when it is full (8192 codes).  The width of
each code is the one the decoder has when it reads it: the decoder adds a
string for every code but the first after a clear.

Method 2 (LZH): an LZ77 window of 8192 bytes; blocks of at most 16384
codes, each with a 16-bit code count and three canonical Huffman tables
(19 code-length codes, 510 character and length codes, 14 position codes);
codes above 255 copy code - 253 bytes from distance d + 1, d coded as its
bit length j and j - 1 further bits; a count of 0 ends the data.  The
tables are written as the public description of this scheme gives them.

Usage (as a module or from the command line):

  python3 tools/zoogen.py OUT.zoo NAME:METHOD:FILE ...

Each member is NAME (at most 12 characters) packed with METHOD (0, 1 or 2)
from the bytes of FILE.
"""
import struct
import sys

TAG = 0xFDC4A7DC


def crc16(data, crc=0):
    table = crc16.table
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def _crc_table():
    t = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        t.append(c)
    return t


crc16.table = _crc_table()


class BitsLSB:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, width):
        self.acc |= code << self.n
        self.n += width
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def done(self):
        if self.n:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def lzw_compress(data):
    bits = BitsLSB()
    def width(dfree):
        w = 9
        while w < 13 and dfree >= (1 << w):
            w += 1
        return w
    table = {}
    nxt = 258
    dfree = 258          # the decoder's next free code
    first = True         # the next code is the first after a clear
    bits.put(256, 9)
    i = 0
    n = len(data)
    while i < n:
        code = data[i]
        i += 1
        while i < n and (code, data[i]) in table:
            code = table[(code, data[i])]
            i += 1
        bits.put(code, width(dfree))
        if first:
            first = False
        else:
            dfree += 1
        if i < n:
            table[(code, data[i])] = nxt
            nxt += 1
            if nxt >= 8192:
                bits.put(256, width(dfree))
                table = {}
                nxt = 258
                dfree = 258
                first = True
    bits.put(257, width(dfree))
    return bits.done()


class BitsMSB:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, n, x):
        if n == 0:
            return
        self.acc = (self.acc << n) | (x & ((1 << n) - 1))
        self.n += n
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.acc >> self.n) & 0xFF)
        self.acc &= (1 << self.n) - 1

    def done(self):
        if self.n:
            self.out.append((self.acc << (8 - self.n)) & 0xFF)
            self.n = 0
        return bytes(self.out)


def huff_lengths(freq, limit=16):
    """Code lengths of a Huffman code for the frequencies, none above limit."""
    import heapq
    f = list(freq)
    while True:
        items = [(x, i) for i, x in enumerate(f) if x > 0]
        lens = [0] * len(f)
        if len(items) <= 1:
            return lens
        heap = [(x, k, [i]) for k, (x, i) in enumerate(items)]
        heapq.heapify(heap)
        k = len(heap)
        while len(heap) > 1:
            a = heapq.heappop(heap)
            b = heapq.heappop(heap)
            for s in a[2] + b[2]:
                lens[s] += 1
            k += 1
            heapq.heappush(heap, (a[0] + b[0], k, a[2] + b[2]))
        if max(lens) <= limit:
            return lens
        f = [(x + 1) // 2 if x > 0 else 0 for x in f]


def canon_codes(lens):
    count = [0] * 18
    for l in lens:
        count[l] += 1
    count[0] = 0
    start = [0] * 18
    for i in range(1, 17):
        start[i + 1] = (start[i] + count[i]) << 1
    codes = [0] * len(lens)
    for s, l in enumerate(lens):
        if l:
            codes[s] = start[l]
            start[l] += 1
    return codes


NC, NP, NT = 510, 14, 19


def _pos_code(d):
    return d.bit_length()


def _write_pt_len(bits, lens, n, nbit, i_special):
    while n > 0 and lens[n - 1] == 0:
        n -= 1
    bits.put(nbit, n)
    i = 0
    while i < n:
        k = lens[i]
        i += 1
        if k <= 6:
            bits.put(3, k)
        else:
            bits.put(k - 3, (1 << (k - 3)) - 2)
        if i == i_special:
            while i < 6 and lens[i] == 0:
                i += 1
            bits.put(2, (i - 3) & 3)


def _c_len_runs(c_len):
    """The code-length sequence as (t-code, extra bits, extra value)."""
    n = NC
    while n > 0 and c_len[n - 1] == 0:
        n -= 1
    out = []
    i = 0
    while i < n:
        k = c_len[i]
        i += 1
        if k == 0:
            count = 1
            while i < n and c_len[i] == 0:
                i += 1
                count += 1
            if count <= 2:
                out += [(0, 0, 0)] * count
            elif count <= 18:
                out.append((1, 4, count - 3))
            elif count == 19:
                out.append((0, 0, 0))
                out.append((1, 4, 15))
            else:
                out.append((2, 9, count - 20))
        else:
            out.append((k + 2, 0, 0))
    return n, out


def _single(bits, nbit, sym):
    bits.put(nbit, 0)
    bits.put(nbit, sym)


def lzh_compress(data):
    bits = BitsMSB()
    # Greedy LZ77 parse into (literal) or (length, distance-1) tokens.
    toks = []
    heads = {}
    i, n = 0, len(data)
    while i < n:
        best_len, best_d = 0, 0
        if i + 3 <= n:
            key = data[i:i + 3]
            cand = heads.get(key, [])
            for p in reversed(cand[-16:]):
                if i - p > 8192:
                    continue
                l = 0
                while l < 256 and i + l < n and data[p + l] == data[i + l]:
                    l += 1
                if l > best_len:
                    best_len, best_d = l, i - p - 1
        if best_len >= 3:
            toks.append((best_len, best_d))
            step = best_len
        else:
            toks.append(data[i])
            step = 1
        for j in range(i, min(i + step, n - 2)):
            heads.setdefault(data[j:j + 3], []).append(j)
        i += step
    for b0 in range(0, len(toks), 16384):
        block = toks[b0:b0 + 16384]
        cf = [0] * NC
        pf = [0] * NP
        for t in block:
            if isinstance(t, int):
                cf[t] += 1
            else:
                cf[t[0] + 253] += 1
                pf[_pos_code(t[1])] += 1
        c_len = huff_lengths(cf)
        p_len = huff_lengths(pf)
        bits.put(16, len(block))
        cused = [s for s in range(NC) if cf[s]]
        if len(cused) == 1:
            # One code: the three tables say so and the codes take no bits.
            _single(bits, 5, 0)
            _single(bits, 9, cused[0])
            c_codes = [0] * NC
        else:
            c_codes = canon_codes(c_len)
            n, runs = _c_len_runs(c_len)
            tf = [0] * NT
            for t, _, _ in runs:
                tf[t] += 1
            t_len = huff_lengths(tf)
            tused = [s for s in range(NT) if tf[s]]
            if len(tused) == 1:
                _single(bits, 5, tused[0])
                t_codes = [0] * NT
            else:
                _write_pt_len(bits, t_len, NT, 5, 3)
                t_codes = canon_codes(t_len)
            bits.put(9, n)
            for t, eb, ev in runs:
                bits.put(t_len[t], t_codes[t])
                bits.put(eb, ev)
        pused = [s for s in range(NP) if pf[s]]
        if len(pused) <= 1:
            _single(bits, 4, pused[0] if pused else 0)
            p_codes = [0] * NP
            p_len = [0] * NP
        else:
            _write_pt_len(bits, p_len, NP, 4, -1)
            p_codes = canon_codes(p_len)
        if len(cused) == 1:
            c_len = [0] * NC
        for t in block:
            if isinstance(t, int):
                bits.put(c_len[t], c_codes[t])
            else:
                c = t[0] + 253
                bits.put(c_len[c], c_codes[c])
                j = _pos_code(t[1])
                bits.put(p_len[j], p_codes[j])
                if j > 1:
                    bits.put(j - 1, t[1] - (1 << (j - 1)))
    bits.put(16, 0)
    return bits.done()


def entry(method, nxt, offset, crc, size, packed, name, deleted=0):
    nb = name.encode()[:12]
    return (struct.pack('<IBBII', TAG, 1, method, nxt, offset) +
            struct.pack('<HHH', 0, 0, crc) +
            struct.pack('<II', size, packed) +
            bytes([2, 0, deleted, 0]) + struct.pack('<IH', 0, 0) +
            nb + b'\0' * (13 - len(nb)))


def archive(members):
    """members: list of dicts with name, data, method and optional deleted,
    crc, size (to write wrong values), packed (packed bytes to use)."""
    out = bytearray(b'ZOO 2.10 Archive.\x1a\0\0')
    out += struct.pack('<IIi', TAG, 42, -42)
    out += bytes([2, 0, 1]) + struct.pack('<IH', 0, 0) + b'\0'
    assert len(out) == 42
    for m in members:
        data = m['data']
        meth = m['method']
        if 'packed' in m:
            packed = m['packed']
        elif meth == 1:
            packed = lzw_compress(data)
        elif meth == 2:
            packed = lzh_compress(data)
        else:
            packed = data
        pos = len(out)
        nxt = pos + 51 + len(packed)
        out += entry(meth, nxt, pos + 51, m.get('crc', crc16(data)), m.get('size', len(data)),
                     len(packed), m['name'], m.get('deleted', 0))
        out += packed
    out += entry(0, 0, 0, 0, 0, 0, '')
    return bytes(out)


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    members = []
    for spec in argv[2:]:
        name, meth, path = spec.split(':', 2)
        with open(path, 'rb') as f:
            members.append({'name': name, 'method': int(meth), 'data': f.read()})
    with open(argv[1], 'wb') as f:
        f.write(archive(members))
    return 0




# ---- the archives of the test cases --------------------------------------
#
#   python3 tools/zoogen.py cases tests/cases/archive
#
# reads lung.dat there (survival's lung data, fixed columns, missing values
# as blank fields, written by R) and writes every archive and description
# file the archive cases use.

LUNG_VDF = b"""# variables of the lung data
INST 1 0 3 institution code
TIME 1 3 5 survival time in days
STATUS 1 8 2
AGE 1 10 3 age in years
SEX 1 13 2
 1 male, 2 female
ECOG 1 15 2.0 ECOG score
KARNO 1 17 4
PKARNO 1 21 4
MEALCAL 1 25 5
WTLOSS 1 30 4.1 weight loss
SEXS 1 13 -2 sex as text
INSTF 2 0 3
TIMEF 2 3 5
WTLOSSF 2 30 4.1
SHORTS 2 32 -6
BINST 3 7 3
BTIME 3 10 5
BWTLOSS 3 37 4
"""


def _adf(zoo, rows):
    return "# data archive\n%s\n" % zoo + "".join("%s\n" % r for r in rows)


def make_cases(d):
    import os
    lung = open(os.path.join(d, 'lung.dat'), 'rb').read()
    fix = lung.replace(b'\n', b'\r\n')
    recs = lung.split(b'\n')[:-1]
    big = b''.join(b'%6d ' % (k * 228 + i) + l + b'\n' for k in range(20) for i, l in enumerate(recs))

    def w(name, data):
        with open(os.path.join(d, name), 'wb') as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    good = [{'name': 'LUNG.DAT', 'method': 1, 'data': lung},
            {'name': 'LUNGFIX.DAT', 'method': 2, 'data': fix},
            {'name': 'BIG.DAT', 'method': 1, 'data': big},
            {'name': 'LUNG.VDF', 'method': 2, 'data': LUNG_VDF}]
    rows = ['1 LUNG.DAT 1 0 228 11', '2 LUNGFIX.DAT 1 36 228 4', '3 BIG.DAT 1 0 4560 3',
            '9 LUNG.VDF 2 0 20 0']
    w('lung.zoo', archive(good))
    w('lung.adf', _adf('lung.zoo', rows))
    # The same data packed the other way round, the big member with LZH.
    other = [dict(m) for m in good]
    other[0]['method'], other[1]['method'], other[2]['method'], other[3]['method'] = 2, 1, 2, 1
    w('lungx.zoo', archive(other))
    w('lungx.adf', _adf('lungx.zoo', rows))

    # Directory faults.
    a = bytearray(archive(good[:1] + good[3:]))
    w('short.zoo', bytes(a[:20]))
    b = bytearray(a)
    b[28:32] = struct.pack('<i', -41)
    w('sum.zoo', bytes(b))
    b = bytearray(a)
    b[42 + 6:42 + 10] = struct.pack('<I', 42)      # first entry points to itself
    w('loop.zoo', bytes(b))
    b = bytearray(a)
    b[42 + 6:42 + 10] = struct.pack('<I', 10 ** 8)  # next entry outside the file
    w('far.zoo', bytes(b))
    b = bytearray(a)
    b[42:46] = b'XXXX'
    w('tag.zoo', bytes(b))
    w('cut.zoo', bytes(a[:-30]))                     # the null entry cut short
    w('dup.zoo', archive([good[0], good[0], good[3]]))
    old = dict(good[0], deleted=1, data=b'old\n')
    w('deleted.zoo', archive([old, good[0], good[3]]))
    w('stored.zoo', archive([dict(good[0], method=0), good[3]]))
    for name in ('short', 'sum', 'loop', 'far', 'tag', 'cut', 'dup', 'deleted', 'stored'):
        w(name + '.adf', _adf(name + '.zoo', ['1 LUNG.DAT 1 0 228 11', '9 LUNG.VDF 2 0 20 0']))
    w('missing.adf', _adf('lung.zoo', ['1 LUNG.DAT 1 0 228 11', '1 NONE.DAT 1 0 5 1',
                                        '9 LUNG.VDF 2 0 20 0', '8 LUNGFIX.DAT 2 36 228 4']))
    w('notype2.adf', _adf('lung.zoo', ['1 LUNG.DAT 1 0 228 11']))
    w('empty.adf', "# only comments\n\nlung.zoo\n* none\n")
    w('badline.adf', "# comment\nlung.zoo\n\n1 LUNG.DAT 1 0 228 11\n; comment\n2 X 1 40000 3 1\n")

    # Damaged members: cut packed data, a code above the next free one, a
    # bad LZH table, a wrong CRC, a wrong size.
    small = lung[:2000]
    vdf = b"INST 1 0 3\nTIME 1 3 5\n"
    def one(meth, **kw):
        return archive([dict({'name': 'D.DAT', 'method': meth, 'data': small}, **kw),
                        {'name': 'D.VDF', 'method': 1, 'data': vdf}])
    lz = lzw_compress(small)
    lh = lzh_compress(small)
    # The packed data of D.DAT stand behind the null entry, at the end of
    # the file, and lose their second half.
    def truncated(meth, packed):
        head = bytearray(archive([{'name': 'D.VDF', 'method': 1, 'data': vdf}]))
        null = head[-51:]
        body = head[:-51]
        pos = len(body)
        data_at = pos + 51 + 51
        body += entry(meth, pos + 51, data_at, crc16(small), len(small), len(packed), 'D.DAT')
        body += null
        body += packed[:len(packed) // 2]
        return bytes(body)
    w('trunc1.zoo', truncated(1, lz))
    w('trunc2.zoo', truncated(2, lh))
    bad = bytearray(lz)
    bad[40] ^= 0xFF
    bad[41] ^= 0xFF
    w('code1.zoo', one(1, packed=bytes(bad)))
    bad = bytearray(lh)
    bad[2] ^= 0x5A
    bad[3] ^= 0xA5
    w('table2.zoo', one(2, packed=bytes(bad)))
    w('crc.zoo', one(1, crc=crc16(small) ^ 1))
    w('size.zoo', one(2, size=len(small) + 1))
    for name in ('trunc1', 'trunc2', 'code1', 'table2', 'crc', 'size'):
        w(name + '.adf', _adf(name + '.zoo', ['1 D.DAT 1 0 60 2', '9 D.VDF 2 0 2 0']))

    # Record ends: a last line without its end, the same ended by Ctrl-Z,
    # a CR LF pair split between two blocks of 8192 bytes, a member of
    # exactly two blocks, a description that declares far more records
    # than the member holds.
    # Lines of 9 bytes: the CR of record 911 is byte 8191, its LF byte 8192.
    split = b''.join(b'%7d\r\n' % i for i in range(910)) + b'7\r\n' + b'999\r\n'
    exact = b''.join(b'%15d\n' % i for i in range(1024))           # 16384 bytes
    ends = [{'name': 'NOEND.DAT', 'method': 1, 'data': b'1\n2\n3\n4\n56'},
            {'name': 'CTRLZ.DAT', 'method': 2, 'data': b'1\n2\n3\n\x1a'},
            {'name': 'SPLIT.DAT', 'method': 2, 'data': split},
            {'name': 'EXACT.DAT', 'method': 2, 'data': exact},
            {'name': 'E.VDF', 'method': 1,
             'data': b"AAA 1 0 1\nBBB 2 0 1\nCCC 3 0 7\nDDD 4 0 15\nFFF 6 9 3\n"
                     b"HHH 1 0 0\nJJJ 1 19990 20\nKKK 1 0 5 a second name\n"
                     b"LLL 4 0 5.5\nMMM 4 0 one\n"}]
    w('ends.zoo', archive(ends))
    w('ends.adf', _adf('ends.zoo', ['1 NOEND.DAT 1 0 5 1', '2 CTRLZ.DAT 1 0 3 1',
                                     '3 SPLIT.DAT 1 0 2000000000 1', '4 EXACT.DAT 1 0 1024 1',
                                     '9 E.VDF 2 0 10 0']))

    # Variable descriptions for arcvc.
    w('rep.vdf', "# repeated names\nX 1 0 3 first\n label text\nY 1 3 2.1\nX 1 5 2\n"
                 "X 2 7 4 other file\nZ 2 0 -8 a string\nY 3 1 2\n")
    w('uniq.vdf', "A 1 0 3\nB 1 3 2\n")
    w('bad.vdf', "A 1 0 3\n\nB 1 3 3.3 too many decimals\n")


if __name__ == '__main__' and len(sys.argv) == 3 and sys.argv[1] == 'cases':
    make_cases(sys.argv[2])
    sys.exit(0)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
