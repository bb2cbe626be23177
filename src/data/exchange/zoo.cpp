// Zoo archive reader: the directory walk and the two decoders (method 1,
// LZW with 9- to 13-bit codes; method 2, LZH with an 8192-byte window and
// static Huffman codes per block).
// Owns the decoder state: the decoded block that every refill fills anew,
// the input buffers and the code tables, in one piece of memory allocated
// once per open archive.  A decoder keeps its whole state between refills and seeks the
// archive file back to its own position before it reads, so the file may
// be positioned elsewhere in between.  Every piece of packed data is
// checked: damage ends the member with an error, never a write past a
// table, and a member's decoded length and CRC must match its directory
// entry.
#include "data/exchange/archive.h"
#include "core/mem.h"
#include "core/msg.h"
#include <cstring>
#include <vector>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

int zd_avail = 0;
unsigned char* zd_cur = nullptr;

namespace {

// The decoders share one piece of memory, of a fixed size that the memory
// reports include: only one member is decoded at a time.  LZW takes it as
// the history window and the decoded block, the code table, the last
// characters of the codes and the input; LZH its window (the start of the
// decoded area), its tables and its input, where LZW keeps its code table.
constexpr int ZD_ARENA = 181363;
// Decoded bytes: an LZW block (up to LZW_BLOCK bytes and one more string,
// with room for a 16-byte move beyond it) or an LZH block of 8192 bytes,
// which is also the LZH window.
constexpr int LZW_BLOCK = 65536;
constexpr int ZD_OUTSIZE = LZW_BLOCK + 8216;
constexpr int ZD_INSIZE = 8182;    // LZW input
constexpr int LZH_INSIZE = 4096;   // LZH input
constexpr int DICSIZ = 8192;
// Codes 0 to 8201; one entry more holds the string of the code that finds
// the table full, which is damage.
constexpr int LZW_TABSIZE = 8202;
constexpr int LZW_ENTRIES = LZW_TABSIZE + 1;
constexpr int NC = 510, NP = 14, NT = 19, NPT = 19;
constexpr int NTREE = 2 * NC - 1;
// Byte offsets in the arena.  LZW: the string positions, the prefixes,
// the last characters, the input, then the history and the block; the
// history takes what is left.
constexpr int OFF_AT = 0;
constexpr int OFF_PREFIX = OFF_AT + 4 * (LZW_ENTRIES + 1);
constexpr int OFF_LAST = OFF_PREFIX + 2 * LZW_ENTRIES;
constexpr int OFF_IN = (OFF_LAST + LZW_ENTRIES + 15) / 16 * 16;
constexpr int OFF_HIST = (OFF_IN + ZD_INSIZE + 4 + 15) / 16 * 16;
constexpr int LZW_HIST = (ZD_ARENA - OFF_HIST - ZD_OUTSIZE) / 16 * 16;
constexpr int OFF_OUT = OFF_HIST + LZW_HIST;
// LZH: its tables in the place of the LZW positions and prefixes, its
// window at the block.
constexpr int OFF_CTABLE = 0;
constexpr int OFF_PTTABLE = OFF_CTABLE + 2 * 4096;
constexpr int OFF_LEFT = OFF_PTTABLE + 2 * 256;
constexpr int OFF_RIGHT = OFF_LEFT + 2 * NTREE;
constexpr int OFF_CLEN = OFF_RIGHT + 2 * NTREE;
constexpr int OFF_PTLEN = OFF_CLEN + NC;
constexpr int OFF_LZHIN = OFF_PTLEN + NPT;
static_assert(LZW_HIST >= 16384 && OFF_OUT + ZD_OUTSIZE <= ZD_ARENA);
static_assert(OFF_LZHIN + LZH_INSIZE <= OFF_LAST && DICSIZ <= ZD_OUTSIZE);

int zd_end = 0, zd_started = 0, zd_ready = 0;
long zd_pos = 0;
bool zd_bad = false;        // the member's packed data are damaged
std::uint32_t zd_total = 0; // bytes decoded so far
std::uint16_t zd_crc = 0;

BookedVec<unsigned char> arena_v;
BookedVec<char> rec_v;  // the record buffer arc_recbuf
// LZW.
// Per code from 258 on: where its string was written (bytes of the member
// before it, modulo 2^32), its prefix code and its last character.  The
// strings of successive codes start at successive strings of the member,
// each one character longer than the string it starts with, so a code's
// length is the distance to the next code's position plus 1; lzw_at[next]
// is the position of the previous string, where the next code's string
// will start.
std::uint32_t* lzw_at = nullptr;
std::uint16_t* lzw_prefix = nullptr;
unsigned char* lzw_last = nullptr;
unsigned char* lzw_in = nullptr;
unsigned char* zd_out = nullptr;  // the decoded block of either method
// The previous code and the first character of its string.
int lzw_old = 0, lzw_fin = 0;
int lzw_nbits = 9, lzw_free = 258, lzw_limit = 512;
bool lzw_first = true;   // the next code follows a clear
long lzw_bitpos = 0;
int lzw_valid = 0;       // bytes of the input buffer that hold file data
bool lzw_eof = false;
int lzw_prevn = 0;       // length of the previous block
// LZH.
std::uint16_t *c_table = nullptr, *pt_table = nullptr, *left_v = nullptr, *right_v = nullptr;
unsigned char *c_len = nullptr, *pt_len = nullptr, *lzhin_v = nullptr;
unsigned lzh_bitbuf = 0, lzh_subbitbuf = 0;
int lzh_bitcount = 0;
int lzh_pastend = 0;      // zero bytes supplied past the end of the file
int lzh_inpos = 0, lzh_inend = 0;
unsigned lzh_blocksize = 0;
int lzh_copylen = 0, lzh_copysrc = 0;
bool lzh_endseen = false;

// CRC-16 (reflected polynomial 0xA001), sixteen bytes a step: table k
// gives the effect of a byte followed by k zero bytes.
std::uint16_t crc_table[16][256];
bool crc_ready = false;

std::uint16_t crc_bytes(std::uint16_t crc, const unsigned char* p, int n) {
  const std::uint16_t(*t)[256] = crc_table;
  while (n >= 16) {
    unsigned a = crc ^ (p[0] | static_cast<unsigned>(p[1]) << 8);
    crc = static_cast<std::uint16_t>(
        (t[15][a & 0xFF] ^ t[14][a >> 8] ^ t[13][p[2]] ^ t[12][p[3]]) ^
        (t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]]) ^
        (t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]]) ^
        (t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]));
    p += 16;
    n -= 16;
  }
  while (n-- > 0) crc = static_cast<std::uint16_t>(t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8));
  return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZD_CLMUL 1
// With carry-less multiplication: the data, as a polynomial (its first bit
// the highest power), is kept as four 128-bit parts congruent to it modulo
// the CRC polynomial P = x^16 + x^15 + x^2 + 1; each step multiplies them
// by x^512 (their two halves by x^575 and x^511 modulo P, the product
// giving one power of x more) and adds the next 64 bytes.  The parts are
// then folded into one, and its 16 bytes and the rest of the data go
// through the table.
bool crc_clmul = false;
std::uint64_t crc_k575, crc_k511, crc_k191, crc_k127;

// x^n modulo P, bit d for x^d.
unsigned crc_xpow(int n) {
  unsigned r = 1;
  for (int i = 0; i < n; i++) {
    r <<= 1;
    if (r & 0x10000u) r ^= 0x18005u;
  }
  return r;
}

// A polynomial of degree below 16 as a multiplier of the reflected data:
// bit 63 - d for x^d.
std::uint64_t crc_reflect(unsigned k) {
  std::uint64_t b = 0;
  for (int d = 0; d < 16; d++)
    if (k >> d & 1) b |= std::uint64_t{1} << (63 - d);
  return b;
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i crc_fold(__m128i x, __m128i k, __m128i y) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
}

__attribute__((target("pclmul,sse4.1"))) std::uint16_t crc_folded(std::uint16_t crc, const unsigned char* p,
                                                                   int n) {
  auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  // The register so far enters as the first two bytes of the data.
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(crc));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i k4 = _mm_set_epi64x(static_cast<long long>(crc_k511), static_cast<long long>(crc_k575));
  const __m128i k1 = _mm_set_epi64x(static_cast<long long>(crc_k127), static_cast<long long>(crc_k191));
  while (n >= 64) {
    x0 = crc_fold(x0, k4, load(p));
    x1 = crc_fold(x1, k4, load(p + 16));
    x2 = crc_fold(x2, k4, load(p + 32));
    x3 = crc_fold(x3, k4, load(p + 48));
    p += 64;
    n -= 64;
  }
  __m128i x = crc_fold(crc_fold(crc_fold(x0, k1, x1), k1, x2), k1, x3);
  while (n >= 16) {
    x = crc_fold(x, k1, load(p));
    p += 16;
    n -= 16;
  }
  unsigned char b[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), x);
  return crc_bytes(crc_bytes(0, b, 16), p, n);
}
#endif

void crc_init() {
  for (unsigned i = 0; i < 256; i++) {
    unsigned c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    crc_table[0][i] = static_cast<std::uint16_t>(c);
  }
  for (int k = 1; k < 16; k++)
    for (unsigned i = 0; i < 256; i++) {
      unsigned c = crc_table[k - 1][i];
      crc_table[k][i] = static_cast<std::uint16_t>(crc_table[0][c & 0xFF] ^ (c >> 8));
    }
#ifdef ZD_CLMUL
  crc_k575 = crc_reflect(crc_xpow(575));
  crc_k511 = crc_reflect(crc_xpow(511));
  crc_k191 = crc_reflect(crc_xpow(191));
  crc_k127 = crc_reflect(crc_xpow(127));
  crc_clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif
  crc_ready = true;
}

std::uint16_t crc_update(std::uint16_t crc, const unsigned char* p, int n) {
#ifdef ZD_CLMUL
  if (crc_clmul && n >= 64) return crc_folded(crc, p, n);
#endif
  return crc_bytes(crc, p, n);
}

std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

long file_length() {
  long here = std::ftell(arc_fp);
  if (std::fseek(arc_fp, 0, SEEK_END) != 0) return -1;
  long n = std::ftell(arc_fp);
  std::fseek(arc_fp, here, SEEK_SET);
  return n;
}

[[noreturn]] void seek_fatal(const char* text, int n) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  fatal(n);
}

void damaged(int member) {
  if (!zd_bad) msg_print("Error: member %s of the archive is damaged.\n", am_name[member]);
  zd_bad = true;
}

// ---- method 1 -----------------------------------------------------------

void lzw_fill() {
  long off = lzw_bitpos >> 3;
  int keep = lzw_valid - static_cast<int>(off);
  if (keep < 0) keep = 0;
  std::memmove(lzw_in, lzw_in + off, static_cast<std::size_t>(keep));
  lzw_bitpos &= 7;
  lzw_valid = keep;
  if (lzw_eof) return;
  if (std::fseek(arc_fp, zd_pos, SEEK_SET) != 0) seek_fatal("SEEK ERROR IN LZD. CAN'T CONTINUE.\n", 21);
  std::size_t n = std::fread(lzw_in + keep, 1, static_cast<std::size_t>(ZD_INSIZE - keep), arc_fp);
  if (n < static_cast<std::size_t>(ZD_INSIZE - keep)) lzw_eof = true;
  lzw_valid += static_cast<int>(n);
  zd_pos += static_cast<long>(n);
}

// The last bit position up to which codes are read without a refill: the
// end of the file data once the file is read to its end, else four bytes
// before the end of the buffer, so that a code is always read as four
// bytes.
long lzw_limit_bits() { return (static_cast<long>(lzw_valid) - (lzw_eof ? 0 : 4)) * 8; }

// Sixteen bytes from src to dst through a register.
inline void copy16(unsigned char* dst, const unsigned char* src) {
  unsigned char t[16];
  std::memcpy(t, src, 16);
  std::memcpy(dst, t, 16);
}

// The string of len bytes at src to dst, which it ends before (src + len
// <= dst), in 16-byte moves: the bytes past the string are written over by
// what follows and stay within the buffer's slack beyond a block.
inline void copy_string(unsigned char* dst, const unsigned char* src, int len) {
  copy16(dst, src);
  for (int i = 16; i < len; i += 16) copy16(dst + i, src + i);
}

// The string of code (len bytes) to dst, from its last character backwards
// along the chain of prefixes, which falls strictly and so ends within the
// table; its first character.
inline int spell_string(unsigned char* dst, int code, int len, const std::uint16_t* prefix,
                        const unsigned char* last) {
  unsigned char* r = dst + len - 1;
  while (code > 255) {
    *r-- = last[code];
    code = prefix[code];
  }
  *r = static_cast<unsigned char>(code);
  return code;
}

// Decodes the next block.  Each code's string is copied from where it was
// written before, when that lies in the window (this block and the end of
// the previous one, moved before it); older strings are spelled out along
// their chain of prefixes.
int lzd_decode(int member) {
  zd_avail = 0;
  if (zd_end) return 0;
  unsigned char* const out = zd_out;
  if (!zd_started) {
    if (std::fseek(arc_fp, static_cast<long>(am_offset[member]), SEEK_SET) != 0)
      seek_fatal("SEEK ERROR IN LZD. CAN't CONTINUE.\n", 18);
    zd_pos = static_cast<long>(am_offset[member]);
    lzw_nbits = 9;
    lzw_free = 258;
    lzw_limit = 512;
    lzw_first = true;
    lzw_bitpos = 0;
    lzw_valid = 0;
    lzw_eof = false;
    lzw_prevn = 0;
    lzw_fill();
    zd_started = 1;
  }
  // The window: the end of the previous block, then this one.  Window
  // position w holds the byte of the member at winbase + w (modulo 2^32).
  const int hist = lzw_prevn < LZW_HIST ? lzw_prevn : LZW_HIST;
  if (hist > 0) std::memmove(out - hist, out + lzw_prevn - hist, static_cast<std::size_t>(hist));
  unsigned char* const win = out - hist;
  const std::uint32_t winbase = zd_total - static_cast<std::uint32_t>(hist);
  std::uint32_t* const at = lzw_at;
  std::uint16_t* const prefix = lzw_prefix;
  unsigned char* const last = lzw_last;
  // The characters and the two control codes are placed far outside the
  // window, so that they take the path of the strings not found in it
  // (whatever length the next position gives them).
  for (int c = 0; c < 258; c++) at[c] = winbase + 0x80000000u;
  // The decoder's state is kept in locals through the loop: the stores of
  // decoded bytes could alias the globals and would force them to be read
  // again after every byte.
  const unsigned char* const in = lzw_in;
  long bitpos = lzw_bitpos;
  // Codes are read without a check up to here (13 bits at most).
  long safebits = lzw_limit_bits() - 13;
  int nbits = lzw_nbits, next = lzw_free, limit = lzw_limit;
  std::uint32_t mask = (1u << nbits) - 1;
  int old = lzw_old, fin = lzw_fin;
  bool first = lzw_first;
  auto save = [&] {
    lzw_bitpos = bitpos;
    lzw_nbits = nbits;
    lzw_free = next;
    lzw_limit = limit;
    lzw_old = old;
    lzw_fin = fin;
    lzw_first = first;
  };
  const int wend = hist + LZW_BLOCK;
  int w = hist;
  while (w < wend) {
    // The next code; its bits past the end of the file are damage.
    if (bitpos > safebits) [[unlikely]] {
      for (;;) {
        const long limbits = lzw_limit_bits();
        if (bitpos + nbits <= limbits) {
          safebits = limbits - 13;
          break;
        }
        if (lzw_eof) {
          save();
          damaged(member);
          return -1;
        }
        lzw_bitpos = bitpos;
        lzw_fill();
        bitpos = lzw_bitpos;
      }
    }
    const unsigned char* p = in + (bitpos >> 3);
    std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    bits >>= (bitpos & 7);
    bitpos += nbits;
    const int code = static_cast<int>(bits & mask);
    unsigned char* const q = win + w;
    int len;
    if (code < next) [[likely]] {
      // Every string in the table ends before w: it lies in the window
      // when it starts in it.
      const std::uint32_t rel = at[code] - winbase;
      len = static_cast<int>(at[code + 1] - at[code] + 1);
      if (rel < static_cast<std::uint32_t>(w)) [[likely]] {
        const unsigned char* src = win + rel;
        fin = src[0];
        if (len <= 16) [[likely]]
          copy16(q, src);
        else
          copy_string(q, src, len);
      } else if (code > 257) {
        fin = spell_string(q, code, len, prefix, last);
      } else if (code == 256) {
        nbits = 9;
        mask = 511;
        next = 258;
        limit = 512;
        first = true;
        continue;
      } else if (code == 257) {
        zd_end = 1;
        break;
      } else {
        *q = static_cast<unsigned char>(code);
        len = 1;
        fin = code;
        if (first) {
          // The first code after a clear adds no string.
          first = false;
          old = code;
          at[next] = winbase + static_cast<std::uint32_t>(w);
          w++;
          continue;
        }
      }
    } else {
      // A code not yet in the table is damage, unless it is the next one
      // (and a string was read since the clear): the previous string and
      // its own first character, which fin still holds.
      if (first || code > next) {
        save();
        damaged(member);
        return -1;
      }
      const std::uint32_t rel = at[next] - winbase;
      const int oldlen = static_cast<int>(static_cast<std::uint32_t>(w) - rel);
      len = oldlen + 1;
      if (rel <= static_cast<std::uint32_t>(w))
        copy_string(q, win + rel, oldlen);
      else
        spell_string(q, old, oldlen, prefix, last);
      q[oldlen] = static_cast<unsigned char>(fin);
    }
    // The new string: the previous one and the first character of this.
    prefix[next] = static_cast<std::uint16_t>(old);
    last[next] = static_cast<unsigned char>(fin);
    at[next + 1] = winbase + static_cast<std::uint32_t>(w);
    old = code;
    w += len;
    if (++next >= limit) [[unlikely]] {
      // The width grows at 512, 1024, 2048 and 4096; a code that finds the
      // table full (8202 codes) is damage.
      if (nbits == 13) {
        save();
        damaged(member);
        return -1;
      }
      nbits++;
      mask = (1u << nbits) - 1;
      limit = nbits < 13 ? 1 << nbits : LZW_ENTRIES;
    }
  }
  save();
  const int n = w - hist;
  lzw_prevn = n;
  zd_avail = n;
  return n;
}

// ---- method 2 -----------------------------------------------------------

int lzh_byte() {
  if (lzh_inpos >= lzh_inend) {
    if (std::fseek(arc_fp, zd_pos, SEEK_SET) != 0) seek_fatal("SEEK ERROR IN LZD. CAN'T CONTINUE.\n", 24);
    std::size_t n = std::fread(lzhin_v, 1, LZH_INSIZE, arc_fp);
    zd_pos += static_cast<long>(n);
    lzh_inpos = 0;
    lzh_inend = static_cast<int>(n);
    if (n == 0) {
      lzh_pastend++;
      return 0;
    }
  }
  return lzhin_v[static_cast<std::size_t>(lzh_inpos++)];
}

// Shifts n bits into the 16-bit bit buffer.
void fillbuf(int n) {
  lzh_bitbuf = (lzh_bitbuf << n) & 0xFFFFu;
  while (n > lzh_bitcount) {
    n -= lzh_bitcount;
    lzh_bitbuf |= (lzh_subbitbuf << n) & 0xFFFFu;
    lzh_subbitbuf = static_cast<unsigned>(lzh_byte());
    lzh_bitcount = 8;
  }
  lzh_bitcount -= n;
  lzh_bitbuf |= lzh_subbitbuf >> lzh_bitcount;
  // Bits taken from beyond the end of the file: the look-ahead holds 16
  // bits and the rest of the last byte read.
  if (lzh_pastend > 0 && lzh_pastend * 8 > 16 + lzh_bitcount) zd_bad = true;
}

unsigned getbits(int n) {
  if (n == 0) return 0;
  unsigned x = lzh_bitbuf >> (16 - n);
  fillbuf(n);
  return x;
}

// The decoding table of a set of code lengths; false for lengths that do
// not form a complete code (or a tree that outgrows its arrays).
bool make_table(int nchar, const unsigned char* bitlen, int tablebits, std::uint16_t* table) {
  std::uint32_t count[17] = {}, weight[17] = {}, start[18] = {};
  for (int i = 0; i < nchar; i++) {
    if (bitlen[i] > 16) return false;
    count[bitlen[i]]++;
  }
  for (int i = 1; i <= 16; i++) start[i + 1] = start[i] + (count[i] << (16 - i));
  if (start[17] != (1u << 16)) return false;
  int jutbits = 16 - tablebits;
  int i = 1;
  for (; i <= tablebits; i++) {
    start[i] >>= jutbits;
    weight[i] = 1u << (tablebits - i);
  }
  for (; i <= 16; i++) weight[i] = 1u << (16 - i);
  std::uint32_t k = start[tablebits + 1] >> jutbits;
  if (k != (1u << 16)) {
    std::uint32_t lim = 1u << tablebits;
    while (k < lim) table[k++] = 0;
  }
  std::uint16_t* left = left_v;
  std::uint16_t* right = right_v;
  int avail = nchar;
  std::uint32_t mask = 1u << (15 - tablebits);
  for (int ch = 0; ch < nchar; ch++) {
    int len = bitlen[ch];
    if (len == 0) continue;
    std::uint32_t nextcode = start[len] + weight[len];
    if (len <= tablebits) {
      for (std::uint32_t j = start[len]; j < nextcode; j++) table[j] = static_cast<std::uint16_t>(ch);
    } else {
      std::uint32_t kk = start[len];
      std::uint16_t* p = &table[kk >> jutbits];
      for (int j = len - tablebits; j != 0; j--) {
        if (*p == 0) {
          if (avail >= NTREE) return false;
          right[avail] = left[avail] = 0;
          *p = static_cast<std::uint16_t>(avail++);
        }
        p = (kk & mask) ? &right[*p] : &left[*p];
        kk <<= 1;
      }
      *p = static_cast<std::uint16_t>(ch);
    }
    start[len] = nextcode;
  }
  return true;
}

// Walks the tree below a table entry; -1 when the walk leaves the code.
int tree_walk(int j, int limit, std::uint32_t mask) {
  while (j >= limit) {
    if (mask == 0 || j >= NTREE) return -1;
    j = (lzh_bitbuf & mask) ? right_v[static_cast<std::size_t>(j)] : left_v[static_cast<std::size_t>(j)];
    mask >>= 1;
  }
  return j;
}

bool read_pt_len(int nn, int nbit, int i_special) {
  int n = static_cast<int>(getbits(nbit));
  unsigned char* len = pt_len;
  if (n == 0) {
    int c = static_cast<int>(getbits(nbit));
    if (c >= nn) return false;
    for (int i = 0; i < nn; i++) len[i] = 0;
    for (int i = 0; i < 256; i++) pt_table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(c);
    return true;
  }
  if (n > nn) return false;
  int i = 0;
  while (i < n) {
    int c = static_cast<int>(lzh_bitbuf >> 13);
    if (c == 7) {
      unsigned mask = 1u << 12;
      while (mask & lzh_bitbuf) {
        mask >>= 1;
        c++;
      }
      if (c > 16) return false;
    }
    fillbuf(c < 7 ? 3 : c - 3);
    len[i++] = static_cast<unsigned char>(c);
    if (i == i_special) {
      int z = static_cast<int>(getbits(2));
      if (i + z > nn) return false;
      while (--z >= 0) len[i++] = 0;
    }
  }
  while (i < nn) len[i++] = 0;
  return make_table(nn, len, 8, pt_table);
}

bool read_c_len() {
  int n = static_cast<int>(getbits(9));
  unsigned char* len = c_len;
  if (n == 0) {
    int c = static_cast<int>(getbits(9));
    if (c >= NC) return false;
    for (int i = 0; i < NC; i++) len[i] = 0;
    for (int i = 0; i < 4096; i++) c_table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(c);
    return true;
  }
  if (n > NC) return false;
  int i = 0;
  while (i < n) {
    int c = tree_walk(pt_table[lzh_bitbuf >> 8], NT, 1u << 7);
    if (c < 0) return false;
    fillbuf(pt_len[static_cast<std::size_t>(c)]);
    if (c <= 2) {
      if (c == 0) c = 1;
      else if (c == 1) c = static_cast<int>(getbits(4)) + 3;
      else c = static_cast<int>(getbits(9)) + 20;
      if (i + c > NC) return false;
      while (--c >= 0) len[i++] = 0;
    } else {
      len[i++] = static_cast<unsigned char>(c - 2);
    }
  }
  while (i < NC) len[i++] = 0;
  return make_table(NC, len, 12, c_table);
}

// The next character-or-length code; NC at the end of the member, -1 when
// the data are damaged.
int decode_c() {
  if (lzh_blocksize == 0) {
    lzh_blocksize = getbits(16);
    if (lzh_blocksize == 0) return NC;
    if (!read_pt_len(NT, 5, 3) || !read_c_len() || !read_pt_len(NP, 4, -1)) return -1;
  }
  lzh_blocksize--;
  int j = tree_walk(c_table[lzh_bitbuf >> 4], NC, 1u << 3);
  if (j < 0) return -1;
  fillbuf(c_len[static_cast<std::size_t>(j)]);
  return j;
}

int decode_p() {
  int j = tree_walk(pt_table[lzh_bitbuf >> 8], NP, 1u << 7);
  if (j < 0) return -1;
  fillbuf(pt_len[static_cast<std::size_t>(j)]);
  if (j != 0) j = (1 << (j - 1)) + static_cast<int>(getbits(j - 1));
  return j;
}

int lzh_decode(int member) {
  zd_avail = 0;
  if (zd_end) return 0;
  if (!zd_started) {
    if (std::fseek(arc_fp, static_cast<long>(am_offset[member]), SEEK_SET) != 0)
      seek_fatal("SEEK ERROR IN LZD. CAN'T CONTINUE.\n", 23);
    zd_pos = static_cast<long>(am_offset[member]);
    lzh_inpos = lzh_inend = 0;
    lzh_pastend = 0;
    lzh_bitbuf = lzh_subbitbuf = 0;
    lzh_bitcount = 0;
    fillbuf(16);
    lzh_blocksize = 0;
    lzh_copylen = 0;
    lzh_endseen = false;
    zd_started = 1;
  }
  unsigned char* buf = zd_out;
  int r = 0;
  while (r < DICSIZ && !lzh_endseen) {
    if (lzh_copylen > 0) {
      while (lzh_copylen > 0 && r < DICSIZ) {
        buf[r++] = buf[lzh_copysrc];
        lzh_copysrc = (lzh_copysrc + 1) & (DICSIZ - 1);
        lzh_copylen--;
      }
      continue;
    }
    int c = decode_c();
    if (c < 0 || zd_bad) {
      damaged(member);
      return -1;
    }
    if (c == NC) {
      lzh_endseen = true;
      break;
    }
    if (c <= 255) {
      buf[r++] = static_cast<unsigned char>(c);
    } else {
      int d = decode_p();
      if (d < 0 || zd_bad || static_cast<std::uint32_t>(d) + 1 > zd_total + static_cast<std::uint32_t>(r)) {
        damaged(member);
        return -1;
      }
      lzh_copylen = c - 253;
      lzh_copysrc = (r - d - 1) & (DICSIZ - 1);
    }
  }
  if (lzh_endseen) zd_end = 1;
  zd_avail = r;
  return r;
}

}  // namespace

int zoo_dir() {
  unsigned char h[583];
  std::size_t n = std::fread(h, 1, 42, arc_fp);
  if (n < 34) {
    msg_print("Bad archive header.\n");
    return -1;
  }
  if (static_cast<std::uint32_t>(get32(h + 24) + get32(h + 28)) != 0) {
    msg_print("Bad archive header.\n");
    return -1;
  }
  long flen = file_length();
  // Entries already read: a chain that comes back to one of them loops.
  std::vector<std::uint32_t> seen;
  std::uint32_t off = get32(h + 24);
  for (;;) {
    bool bad = flen < 0 || static_cast<long>(off) >= flen;
    for (std::uint32_t s : seen)
      if (s == off) bad = true;
    if (!bad && std::fseek(arc_fp, static_cast<long>(off), SEEK_SET) != 0) bad = true;
    if (!bad) {
      n = std::fread(h, 1, sizeof h, arc_fp);
      if (n < 51) bad = true;
    }
    if (bad || get32(h) != 0xFDC4A7DCu) {
      msg_print("Invalid archive header.\n");
      return -1;
    }
    seen.push_back(off);
    std::uint32_t next = get32(h + 6);
    if (next == 0) return 0;
    if (h[30] == 0) {
      char name[14];
      std::memcpy(name, h + 38, 13);
      name[13] = '\0';
      for (int i = 0; i < arc_nmem; i++) {
        if (std::strcmp(name, am_name[i]) != 0) continue;
        if (am_offset[i] != 0) {
          msg_print("Found more than one version of %s.\n", am_name[i]);
          return -1;
        }
        am_offset[i] = get32(h + 10);
        am_method[i] = h[5];
        am_size[i] = get32(h + 20);
        am_crc[i] = static_cast<std::uint16_t>(h[18] | h[19] << 8);
      }
    }
    off = next;
  }
}

int zoo_bufs(int flag) {
  if (flag == 0) {
    arena_v.release();
    rec_v.release();
    zd_out = lzw_in = lzw_last = nullptr;
    lzw_at = nullptr;
    lzw_prefix = nullptr;
    c_table = pt_table = left_v = right_v = nullptr;
    c_len = pt_len = lzhin_v = nullptr;
    arc_recbuf = nullptr;
    zd_cur = nullptr;
    zd_ready = 0;
    zd_avail = 0;
    return 0;
  }
  if (!zd_ready) {
    if (!arena_v.resize(ZD_ARENA) || !rec_v.resize(static_cast<std::size_t>(arc_recmax) + 4)) {
      zoo_bufs(0);
      return -1;
    }
    unsigned char* a = arena_v.data();
    lzw_at = reinterpret_cast<std::uint32_t*>(a + OFF_AT);
    lzw_prefix = reinterpret_cast<std::uint16_t*>(a + OFF_PREFIX);
    lzw_last = a + OFF_LAST;
    lzw_in = a + OFF_IN;
    zd_out = a + OFF_OUT;
    c_table = reinterpret_cast<std::uint16_t*>(a + OFF_CTABLE);
    pt_table = reinterpret_cast<std::uint16_t*>(a + OFF_PTTABLE);
    left_v = reinterpret_cast<std::uint16_t*>(a + OFF_LEFT);
    right_v = reinterpret_cast<std::uint16_t*>(a + OFF_RIGHT);
    c_len = a + OFF_CLEN;
    pt_len = a + OFF_PTLEN;
    lzhin_v = a + OFF_LZHIN;
    arc_recbuf = rec_v.data();
    if (!crc_ready) crc_init();
    zd_ready = 1;
  }
  zd_avail = 0;
  zd_cur = zd_out;
  zd_end = zd_started = 0;
  zd_bad = false;
  zd_total = 0;
  zd_crc = 0;
  return 0;
}

int arc_refill(int member) {
  zd_cur = zd_out;
  zd_avail = 0;
  if (zd_end) return 0;
  if (zd_bad) return -1;
  int n;
  switch (am_method[member]) {
    case 1: n = lzd_decode(member); break;
    case 2: n = lzh_decode(member); break;
    default:
      std::fprintf(stderr, "\nUnknown compression type %d\n", am_method[member]);
      fatal(32);
  }
  if (n < 0) return -1;
  zd_crc = crc_update(zd_crc, zd_out, n);
  zd_total += static_cast<std::uint32_t>(n);
  if (zd_end && (zd_total != am_size[member] || zd_crc != am_crc[member])) {
    msg_print("Error: member %s of the archive is damaged (size or CRC).\n", am_name[member]);
    zd_bad = true;
    zd_avail = 0;
    return -1;
  }
  zd_cur = zd_out;
  return 0;
}
