// Data-file reader of nvar(: field scanners, number scanner, record reader.
#include "data/nvread.h"
#include "core/infile.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/scan.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include <bit>
#include <charconv>
#include <limits>
#include <cstdlib>
#include <algorithm>
#include <cstring>

int nv_isc = 0;
int nv_dreclen = 0;
int nv_nmrec = 1;
double nv_mstar = -1.0, nv_mpnt = -1.0, nv_mgen = -1.0;
int nv_mgenset = 0;
int nv_nfiles = 0;
char nv_dfile[NV_MAXFILES][121];
int nv_ffmtset = 0;
int* nv_fstart = nullptr;
int* nv_fend = nullptr;
unsigned char* nv_need = nullptr;
std::int64_t nv_nblank = 0, nv_nstar = 0, nv_npoint = 0, nv_ngen = 0;
std::int64_t nv_physrec = 0, nv_phystotal = 0;
char* nv_rec = nullptr;
std::int64_t nv_reclen = 0;
char* nv_reccopy = nullptr;

namespace {

BookedVec<double> colval_v;
BookedVec<int> fstart_v, fend_v;
BookedVec<unsigned char> need_v;

BookedVec<char> rec_v, copy_v;  // record and its copy (grow with the longest record)
BookedVec<char> rd_buf;         // read buffer of the open file
std::FILE* rd_fp = nullptr;
std::size_t rd_pos = 0, rd_end = 0;
bool rd_eof = false;
bool rd_err = false;  // the open file gave a read error
int rd_file = 0;  // index of the next file to open
bool rd_quiet = false;  // no warnings (looking ahead for a further record)

constexpr std::size_t RD_BUFSIZE = 1 << 20;
// The longest record read: a file without line ends (or /dev/zero) must not
// take all memory.
constexpr std::int64_t RD_MAXREC = 64 << 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Makes room for n characters plus a terminator in the record buffer.
bool rec_room(std::int64_t n) {
  if (n < 0) return false;
  std::size_t need = static_cast<std::size_t>(n) + 1;
  if (need <= rec_v.size()) return true;
  std::size_t sz = rec_v.size() < 256 ? 256 : rec_v.size();
  while (sz < need) sz *= 2;
  const std::size_t cap = static_cast<std::size_t>(RD_MAXREC) + 1;
  if (sz > cap && need <= cap) sz = cap;
  if (!rec_v.resize(sz)) return false;
  nv_rec = rec_v.data();
  return true;
}

void rd_close() {
  if (rd_fp) std::fclose(rd_fp);
  rd_fp = nullptr;
  rd_pos = rd_end = 0;
  rd_eof = false;
  rd_err = false;
}

bool rd_fill() {
  if (rd_eof) return false;
  std::size_t n = std::fread(rd_buf.data(), 1, rd_buf.size(), rd_fp);
  rd_pos = 0;
  rd_end = n;
  if (n == 0) {
    rd_eof = true;
    if (std::ferror(rd_fp)) rd_err = true;
    return false;
  }
  return true;
}

const char* rd_name() { return nv_dfile[rd_file > 0 ? rd_file - 1 : 0]; }

// The record being read is longer than RD_MAXREC.
void rd_toolong() {
  if (rd_quiet) return;
  msg_print("Error: record %lld of %s is longer than %lld bytes.\n",
            static_cast<long long>(nv_physrec + 1), rd_name(), static_cast<long long>(RD_MAXREC));
}

// Appends one line (without its '\n') to the record buffer at off; its
// length, or -1 at the end of the file, -2 when memory runs out, -3 after a
// read error, -4 when the record grows beyond RD_MAXREC (both reported).
std::int64_t rd_line(std::int64_t off) {
  std::int64_t len = 0;
  bool any = false;
  for (;;) {
    if (rd_pos >= rd_end && !rd_fill()) {
      if (rd_err) {
        if (!rd_quiet) msg_print("Error: read error in file %s.\n", rd_name());
        return -3;
      }
      return any ? len : -1;
    }
    any = true;
    const char* s = rd_buf.data() + rd_pos;
    std::size_t avail = rd_end - rd_pos;
    const char* nl = static_cast<const char*>(std::memchr(s, '\n', avail));
    std::size_t take = nl ? static_cast<std::size_t>(nl - s) : avail;
    if (off + len + static_cast<std::int64_t>(take) > RD_MAXREC) {
      rd_toolong();
      return -4;
    }
    if (!rec_room(off + len + static_cast<std::int64_t>(take))) return -2;
    std::memcpy(nv_rec + off + len, s, take);
    len += static_cast<std::int64_t>(take);
    rd_pos += take;
    if (nl) {
      rd_pos++;
      return len;
    }
  }
}

// Reads n bytes to the record buffer at off; the bytes read, -2 when memory
// runs out, -3 after a read error, -4 when n exceeds RD_MAXREC (both
// reported).
std::int64_t rd_bytes(std::int64_t off, std::int64_t n) {
  if (off + n > RD_MAXREC) {
    rd_toolong();
    return -4;
  }
  if (!rec_room(off + n)) return -2;
  std::int64_t got = 0;
  while (got < n) {
    if (rd_pos >= rd_end && !rd_fill()) {
      if (rd_err) {
        if (!rd_quiet) msg_print("Error: read error in file %s.\n", rd_name());
        return -3;
      }
      break;
    }
    std::size_t take = rd_end - rd_pos;
    if (static_cast<std::int64_t>(take) > n - got) take = static_cast<std::size_t>(n - got);
    std::memcpy(nv_rec + off + got, rd_buf.data() + rd_pos, take);
    rd_pos += take;
    got += static_cast<std::int64_t>(take);
  }
  return got;
}

char join_char() { return nv_isc ? static_cast<char>(nv_isc) : ' '; }

// A logical record whose first line is empty, blank or a comment.
bool rec_skip(const char* s, std::int64_t len) {
  std::int64_t i = 0;
  while (i < len && (s[i] == ' ' || s[i] == '\t')) i++;
  return i >= len || s[i] == '#';
}

// Reads one logical record: 1 done, 0 the file ended (closed), -1 error.
int read_logical() {
  for (;;) {
    std::int64_t off = 0, first_len = 0;
    if (nv_dreclen > 0) {
      std::int64_t size = static_cast<std::int64_t>(nv_dreclen) * nv_nmrec;
      std::int64_t got = rd_bytes(0, size);
      if (got == -2) {
        err_report(ERR_NOMEM, 1);
        return -1;
      }
      if (got < 0) return -1;
      if (got == 0) return 0;
      if (got < size) {
        if (rd_quiet) return 0;
        msg_print("Warning: stopped with reading a logical record of less than %lld bytes.\n",
                  static_cast<long long>(size));
        msg_print("Last physical record(s) (%lld bytes) will be ignored.\n",
                  static_cast<long long>(got));
        return 0;
      }
      nv_physrec += nv_nmrec;
      nv_phystotal += nv_nmrec;
      if (nv_rec[0] == 26) return 0;
      off = size;
      while (off > 0 && (nv_rec[off - 1] == '\n' || nv_rec[off - 1] == '\r')) off--;
      for (std::int64_t i = 0; i < off; i++)
        if (nv_rec[i] == '\n' || nv_rec[i] == '\r') nv_rec[i] = join_char();
      first_len = off < nv_dreclen ? off : nv_dreclen;
    } else {
      for (int i = 0; i < nv_nmrec; i++) {
        std::int64_t len = rd_line(off);
        if (len == -2) {
          err_report(ERR_NOMEM, 1);
          return -1;
        }
        if (len < -2) return -1;
        if (len == -1 || nv_rec[off] == 26) {
          if (i > 0 && !rd_quiet) {
            msg_print("Warning: input file does not contain a multiple of %d records.\n",
                      nv_nmrec);
            msg_print("Stopped with reading %lld physical records from %s.\n",
                      static_cast<long long>(nv_physrec), nv_dfile[rd_file - 1]);
          }
          return 0;
        }
        nv_physrec++;
        nv_phystotal++;
        while (len > 0 && (nv_rec[off + len - 1] == '\r' || nv_rec[off + len - 1] == '\n')) len--;
        if (i == 0) first_len = len;
        off += len;
        if (i + 1 < nv_nmrec) nv_rec[off++] = join_char();
      }
    }
    nv_rec[off] = '\0';
    nv_reclen = off;
    if (rec_skip(nv_rec, first_len)) continue;
    return 1;
  }
}

int read_error(int k) {
  msg_print("Can't read c%d in data file %s, record %lld.\n", k, nv_dfile[rd_file - 1],
            static_cast<long long>(nv_physrec));
  rd_close();
  return -1;
}

// A decimal number text [sign] digits [. digits] [E [sign] digits] of n
// characters converted to the correctly rounded double; false when the
// text is not all one number.  Values beyond the double range (which the
// fast conversion leaves unset) take the C library's infinity, zero or
// subnormal value, as strtod gives them.
bool to_double(const char* s, std::size_t n, double* out) {
  const char* a = s;
  const char* e = s + n;
  if (a < e && *a == '+' && ++a < e && *a == '-') return false;  // from_chars takes no plus sign
  const std::from_chars_result r = std::from_chars(a, e, *out);
  if (r.ec == std::errc() && r.ptr == e) return true;
  if (r.ec != std::errc::result_out_of_range || r.ptr != e || n >= 512) return false;
  char buf[512];
  std::memcpy(buf, s, n);
  buf[n] = '\0';
  char* end = nullptr;
  *out = std::strtod(buf, &end);
  return end == buf + n;
}

// A free-format field of more than 15 digits or with an exponent at p:
// converted from the text in place (correctly rounded), up to a separator
// or the end of the record; p then stands behind it.  false for any other
// field, for a value beyond the double range and for a field of 127
// characters or more (nv_number reads them all, and takes the longest
// fields as general missing values).
bool long_field(const char** pp, double* out) {
  const char* a = *pp;
  if (*a == '+') a++;  // from_chars takes no plus sign
  const std::from_chars_result r = std::from_chars(a, nv_rec + nv_reclen, *out);
  if (r.ec != std::errc() || r.ptr - *pp >= 127 ||
      (*r.ptr != '\0' && !nv_issep(static_cast<unsigned char>(*r.ptr))))
    return false;
  *pp = r.ptr;
  return true;
}

// Exact powers of ten: as doubles up to 1e15, in extended precision up to
// 1e27.
constexpr double kPow10[16] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kExtended = std::numeric_limits<long double>::digits == 64;
#else
constexpr bool kExtended = false;
#endif
constexpr long double kPow10L[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                     1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                     1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
// Their reciprocals, the nearest numbers of extended precision.
constexpr long double kInvPow10L[28] = {1e-0L,  1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,  1e-7L,  1e-8L,  1e-9L,
                                        1e-10L, 1e-11L, 1e-12L, 1e-13L, 1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L,
                                        1e-20L, 1e-21L, 1e-22L, 1e-23L, 1e-24L, 1e-25L, 1e-26L, 1e-27L};

// w * 10^q, w < 2^64 and |q| <= 27, correctly rounded to a double, in
// the 64-bit significand of extended precision.  w and the powers 10^q,
// q >= 0, are exact there, so the one product is within half a unit of
// its last place (ulp) of the exact value.  For q < 0 w is multiplied by
// the nearest reciprocal (a multiplication is much faster than a
// division): two roundings of relative size 2^-64 each, so the product is
// within two ulps of the exact value.  A halfway point between two
// doubles has 0x400 in the last eleven bits of that significand; unless
// the result lies within three ulps of one, the exact value rounds to the
// same double as the result does.  false near a halfway point (and on
// machines without that precision), and the caller converts the text.
inline bool scaled(std::uint64_t w, int q, double* out) {
  if constexpr (!kExtended) {
    return false;
  } else {
    if (q < -27 || q > 27) return false;
    const long double x = static_cast<long double>(w) * (q < 0 ? kInvPow10L[-q] : kPow10L[q]);
    std::uint64_t sig;
    std::memcpy(&sig, &x, sizeof sig);  // the significand, explicit leading bit
    if (((sig & 0x7ff) - 0x3fd) < 7) return false;
    *out = static_cast<double>(x);
    return true;
  }
}

// Eight characters read as one little-endian word: whether all are digits,
// and their value.
inline bool eight_digits(std::uint64_t w) {
  return (((w + 0x4646464646464646) | (w - 0x3030303030303030)) & 0x8080808080808080) == 0;
}
// The number of digits that open the word (0 to 8): a carry or borrow
// runs only out of a byte that is not a digit, so the flags are exact up to
// the first such byte.
inline int eight_lead(std::uint64_t w) {
  const std::uint64_t m = ((w + 0x4646464646464646) | (w - 0x3030303030303030)) & 0x8080808080808080;
  return m == 0 ? 8 : std::countr_zero(m) >> 3;
}
inline std::uint64_t eight_value(std::uint64_t w) {
  w -= 0x3030303030303030;
  w = w * 10 + (w >> 8);  // pairs of digits in every other byte
  w = (((w & 0x000000FF000000FF) * 0x000F424000000064) +
       (((w >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >> 32;
  return w & 0xffffffff;
}

// The end of a long field: q stands behind its digits, whose value val
// has, dec of them after the point.  An exponent of at most four digits
// follows or none, then a separator or the end of the record; the digits
// are scaled by the power of ten in extended precision (scaled).  Other
// exponents and the rare halfway results are converted from the text.
bool long_end(const char** pp, const char* q, std::uint64_t val, int dec, bool neg, double* out) {
  int ex = 0;
  bool expo = false;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    bool eneg = false;
    if (*e == '-' || *e == '+') eneg = *e++ == '-';
    int ne = 0;
    while (*e >= '0' && *e <= '9' && ne < 5) ex = ex * 10 + (*e++ - '0'), ne++;
    if (ne == 0 || ne == 5) return long_field(pp, out);
    if (eneg) ex = -ex;
    expo = true;
    q = e;
  }
  if (*q != '\0' && !nv_issep(static_cast<unsigned char>(*q))) return long_field(pp, out);
  double x = 0;
  if (!expo && val < (std::uint64_t{1} << 53) && dec <= 15) {
    x = static_cast<double>(val);
    if (dec > 0) x /= kPow10[dec];
  } else if (val != 0 && !scaled(val, ex - dec, &x)) {
    return long_field(pp, out);
  }
  *out = neg ? -x : x;
  *pp = q;
  return true;
}

// A field of more than 19 digits (leading zeros included), read again from
// p: up to 19 significant digits, eight at a time after the point where
// they can, finished by long_end; more are converted from the text.
[[gnu::noinline]] bool long_digits(const char** pp, double* out) {
  const char* q = *pp;
  bool neg = false;
  if (*q == '-' || *q == '+') neg = *q++ == '-';
  std::uint64_t val = 0;
  int sig = 0, dec = 0;  // significant digits (at least), decimals
  bool dot = false;
  bool eight = false;  // try eight digits at once: after the point, until a word is not all digits
  const char* end = nv_rec + nv_reclen;
  for (;; q++) {
    if (eight) {
      std::uint64_t w;
      if (sig <= 11 && end - q >= 8 && (std::memcpy(&w, q, sizeof w), eight_digits(w))) {
        if (val != 0 || w != 0x3030303030303030) sig += 8;
        val = val * 100000000 + eight_value(w);
        dec += 8;
        q += 7;
        continue;
      }
      eight = false;
    }
    const char c = *q;
    if (c >= '0' && c <= '9') {
      if (val != 0 || c != '0') {
        if (sig == 19) return long_field(pp, out);
        val = val * 10 + static_cast<std::uint64_t>(c - '0');
        sig++;
      }
      dec += dot;
    } else if (c == '.' && !dot) {
      dot = true;
      eight = std::endian::native == std::endian::little;
    } else {
      break;
    }
  }
  return long_end(pp, q, val, dec, neg, out);
}

// A field that plain_field leaves, more than 15 digits or an exponent: q
// stands behind the digits, val holds their value when there are at most
// 19 of them (nd, leading zeros included), dec of them after the point.
// More digits are read again (long_digits).
[[gnu::noinline]] bool long_plain(const char** pp, const char* q, std::uint64_t val, std::ptrdiff_t nd, int dec,
                                  bool neg, double* out) {
  if (nd > 19) return long_digits(pp, out);
  return long_end(pp, q, val, dec, neg, out);
}

// The common free-format field, an optional sign, digits with at most one
// decimal point and an optional exponent, up to a separator or the end of
// the record, read in one pass; p then stands behind it.  Up to 15 digits
// without exponent the digits and the power of ten are exact doubles, so
// the one division is correctly rounded; longer fields (whose digits may
// have wrapped around here beyond 19) and exponents are finished by
// long_plain.  false for any other field (nv_number reads it then).
inline bool plain_field(const char** pp, double* out) {
  const char* q = *pp;
  bool neg = false;
  if (*q == '-' || *q == '+') neg = *q++ == '-';
  const char* first = q;
  std::uint64_t val = 0;
  for (; static_cast<unsigned char>(*q - '0') <= 9; q++) val = val * 10 + static_cast<std::uint64_t>(*q - '0');
  int dec = 0;
  std::ptrdiff_t nd = q - first;
  if (*q == '.') {
    const char* f = ++q;
    if constexpr (std::endian::native == std::endian::little) {
      // Up to eight digits at a time while the record has eight more
      // characters: the digits that open the word, padded in front with
      // zeros, are converted at once (the value wraps around beyond 19
      // digits as the single steps do).
      static constexpr std::uint64_t kScale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
      const char* end = nv_rec + nv_reclen;
      while (end - q >= 8) {
        std::uint64_t w;
        std::memcpy(&w, q, sizeof w);
        const int n = eight_lead(w);
        if (n == 0) break;
        if (n < 8) w = (w << (8 * (8 - n))) | (0x3030303030303030 >> (8 * n));
        val = val * kScale[n] + eight_value(w);
        q += n;
        if (n < 8) break;
      }
    }
    for (; static_cast<unsigned char>(*q - '0') <= 9; q++) val = val * 10 + static_cast<std::uint64_t>(*q - '0');
    dec = static_cast<int>(std::min<std::ptrdiff_t>(q - f, 20));
    nd += q - f;
  }
  if (nd == 0) return false;
  if (*q != '\0' && !nv_issep(static_cast<unsigned char>(*q)))
    return (*q == 'e' || *q == 'E') && long_plain(pp, q, val, nd, dec, neg, out);
  if (nd > 15) return long_plain(pp, q, val, nd, dec, neg, out);
  double x = static_cast<double>(val);
  if (dec > 0) x /= kPow10[dec];
  *out = neg ? -x : x;
  *pp = q;
  return true;
}

// A blank or tab around an isc= field (unless it is the separator).
inline bool is_fieldblank(char c) { return (c == ' ' || c == '\t') && c != nv_isc; }

// An isc= field at p that is not a plain number: blanks before and after it
// are passed over, and a field of blanks only is a blank.  Kept out of the
// field loop, which reads plain numbers.
[[gnu::noinline]] double isc_number(const char* p, int* status) {
  while (is_fieldblank(*p)) p++;
  const char* e = p;
  while (*e && *e != nv_isc) e++;
  while (e > p && is_fieldblank(e[-1])) e--;
  if (e == p) {
    *status = NF_BLANK;
    return nv_mblnk;
  }
  return nv_number(p, static_cast<int>(std::min<std::ptrdiff_t>(e - p, INT32_MAX)), status);
}

// Scans the fields of the current record into nv_colval; 0 or -1.
int scan_fields() {
  int st = 0;
  if (nv_ffmtset) {
    for (int k = 1; k <= nv_ncol; k++) {
      if (!nv_need[k]) continue;
      std::int64_t a = nv_fstart[k], b = nv_fend[k];
      double v;
      if (nv_reclen < a) {
        st = NF_BLANK;
        v = nv_mblnk;
      } else if (nv_reclen < b) {
        return read_error(k);
      } else {
        const char* q = nv_rec + a - 1;
        const char* qe = nv_rec + b;
        while (q < qe && *q == ' ') q++;
        if (q == qe) {
          st = NF_BLANK;
          v = nv_mblnk;
        } else {
          v = nv_number(q, static_cast<int>(qe - q), &st);
        }
      }
      if (nv_misscount(st) < 0) return read_error(k);
      nv_colval[k] = v;
    }
    return 0;
  }
  const char* p = nv_rec;
  for (int k = 1; k <= nv_ncol; k++) {
    bool field = true;
    if (nv_isc) {
      if (k > 1) {
        if (*p == nv_isc) p++;
        else field = false;  // the record ended before this field
      }
    } else {
      p = nv_skipsep(p);
      if (*p == '\0') field = false;
    }
    if (nv_need[k]) {
      if (!field) return read_error(k);
      double v;
      if (plain_field(&p, &v)) {
        nv_colval[k] = v;
        continue;
      }
      v = nv_isc ? isc_number(p, &st) : nv_number(p, 0, &st);
      if (nv_misscount(st) < 0) return read_error(k);
      nv_colval[k] = v;
    }
    if (k < nv_ncol) p = nv_skipfield(p);
  }
  return 0;
}

}  // namespace

void nv_readreset() {
  nv_isc = 0;
  nv_dreclen = 0;
  nv_nmrec = 1;
  nv_mstar = nv_mpnt = nv_mgen = -1.0;
  nv_mblnk = -1.0;
  nv_mgenset = 0;
  nv_nfiles = 0;
  nv_ffmtset = 0;
  nv_nblank = nv_nstar = nv_npoint = nv_ngen = 0;
  nv_physrec = nv_phystotal = 0;
}

int nv_issep(int c) {
  if (nv_isc) return c == nv_isc;
  return c == ' ' || c == '\t' || c == ',' || c == ';';
}

const char* nv_skipsep(const char* p) {
  if (nv_isc) return *p == nv_isc ? p + 1 : p;
  while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') p++;
  return p;
}

const char* nv_skipfield(const char* p) {
  while (*p && !nv_issep(static_cast<unsigned char>(*p))) {
    if (*p == '"') {
      const char* q = std::strchr(p + 1, '"');
      p = q ? q + 1 : p + std::strlen(p);
    } else {
      p++;
    }
  }
  return p;
}

// Checks that s[0 .. n) is one decimal floating-point number with an
// exponent ([sign] digits [. digits] E [sign] digits, line feeds ignored)
// and converts it; false when it is not.
static bool read_exponent_number(const char* s, std::size_t n, double* out) {
  char buf[128];
  std::size_t m = 0;
  int state = 0;  // 0 sign, 1 mantissa, 2 exponent sign, 3 exponent digits
  int mdig = 0, edig = 0;
  for (std::size_t i = 0; i < n; i++) {
    char c = s[i];
    if (c == '\n') continue;
    if (m + 1 >= sizeof buf) return false;
    if (state == 0 && (c == '+' || c == '-')) {
      state = 1;
    } else if (state <= 1 && (is_digit(c) || c == '.')) {
      state = 1;
      if (is_digit(c)) mdig++;
    } else if (state <= 1 && (c == 'e' || c == 'E')) {
      state = 2;
    } else if (state == 2 && (c == '+' || c == '-')) {
      state = 3;
    } else if (state >= 2 && is_digit(c)) {
      state = 3;
      edig++;
    } else {
      return false;
    }
    buf[m++] = c;
  }
  if (mdig == 0 || edig == 0) return false;
  return to_double(buf, m, out);
}

double nv_number(const char* text, int width, int* status) {
  const char* p = text;
  const char* lim = width > 0 ? text + width : nullptr;
  auto at_end = [&](const char* q) {
    return (lim && q >= lim) || *q == '\0' || nv_issep(static_cast<unsigned char>(*q));
  };
  bool neg = false;
  if (!at_end(p) && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    p++;
  }
  std::uint32_t val = 0;
  int ndig = 0, dec = 0;
  bool dot = false, star = false, gen = false, expo = false;
  const char* q = p;
  for (; !at_end(q); q++) {
    char c = *q;
    if (is_digit(c)) {
      if (ndig < 9) val = val * 10 + static_cast<std::uint32_t>(c - '0');
      ndig++;
      if (dot) dec++;
    } else if (c == '.') {
      if (dot) gen = true;
      dot = true;
    } else if (c == '\n') {
    } else if (c == '*') {
      star = true;
    } else if (c == 'e' || c == 'E') {
      expo = true;
    } else if ((c == '+' || c == '-') && expo && (q[-1] == 'e' || q[-1] == 'E')) {
    } else {
      gen = true;
    }
  }
  if (star) {
    *status = NF_STAR;
    return nv_mstar;
  }
  if (expo && !gen) {
    double x;
    if (read_exponent_number(text, static_cast<std::size_t>(q - text), &x)) {
      *status = NF_NUMBER;
      return x;
    }
    gen = true;
  }
  if (gen) {
    *status = NF_GENERAL;
    return nv_mgen;
  }
  if (ndig == 0) {
    *status = dot ? NF_POINT : NF_BLANK;
    return dot ? nv_mpnt : nv_mblnk;
  }
  if (ndig <= 9) {
    // Both the digits and the power of ten are exact doubles, so the one
    // division is the correctly rounded value of the field.
    static constexpr double pow10[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    double x = static_cast<double>(val);
    if (dec > 0) x /= pow10[dec];
    if (neg) x = -x;
    *status = NF_NUMBER;
    return x;
  }
  // Ten digits or more: the correctly rounded conversion of the field.
  char buf[512];
  std::size_t m = 0;
  for (const char* r = text; r < q; r++) {
    if (*r == '\n') continue;
    if (m + 1 >= sizeof buf) {
      *status = NF_GENERAL;
      return nv_mgen;
    }
    buf[m++] = *r;
  }
  double x;
  if (!to_double(buf, m, &x)) {
    *status = NF_GENERAL;
    return nv_mgen;
  }
  *status = NF_NUMBER;
  return x;
}

int nv_misscount(int status) {
  switch (status) {
    case NF_BLANK: nv_nblank++; break;
    case NF_STAR: nv_nstar++; break;
    case NF_POINT: nv_npoint++; break;
    case NF_GENERAL:
      nv_ngen++;
      if (!nv_mgenset) return -1;
      break;
    default: break;
  }
  return 0;
}

void nv_missreport() {
  if (nv_nblank == 0 && nv_nstar == 0 && nv_npoint == 0 && nv_ngen == 0) {
    msg_print("Missing values in data file(s): none.\n");
    return;
  }
  msg_print("\nMissing values  numerical code\n");
  prt_nchar('-', 30, 1);
  msg_print("Blank %8lld      %lg\n", static_cast<long long>(nv_nblank), nv_mblnk);
  msg_print("Star %9lld      %lg\n", static_cast<long long>(nv_nstar), nv_mstar);
  msg_print("Point %8lld      %lg\n", static_cast<long long>(nv_npoint), nv_mpnt);
  if (nv_mgenset) msg_print("General %6lld      %lg\n", static_cast<long long>(nv_ngen), nv_mgen);
}

int nv_coltab(int ncol, int flag) {
  colval_v.release();
  fstart_v.release();
  fend_v.release();
  need_v.release();
  nv_colval = nullptr;
  nv_fstart = nv_fend = nullptr;
  nv_need = nullptr;
  if (flag == 0) {
    nv_ncol = 0;
    return 0;
  }
  std::size_t n = static_cast<std::size_t>(ncol) + 1;
  if (!colval_v.resize(n) || !need_v.resize(n) || !fstart_v.resize(n) || !fend_v.resize(n)) {
    nv_coltab(0, 0);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  nv_colval = colval_v.data();
  nv_need = need_v.data();
  nv_fstart = fstart_v.data();
  nv_fend = fend_v.data();
  nv_ncol = ncol;
  return 0;
}

int nv_recbufs(int flag, int copy) {
  rd_close();
  rec_v.release();
  copy_v.release();
  rd_buf.release();
  nv_rec = nv_reccopy = nullptr;
  nv_reclen = 0;
  rd_file = 0;
  nv_physrec = nv_phystotal = 0;
  if (flag == 0) return 0;
  (void)copy;
  if (!rd_buf.resize(RD_BUFSIZE) || !rec_room(20000)) {
    nv_recbufs(0, 0);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

int nv_hasmore() {
  rd_quiet = true;
  int more = 0;
  for (;;) {
    if (!rd_fp) {
      if (rd_file >= nv_nfiles) break;
      rd_fp = file_openin(nv_dfile[rd_file], "rb");
      rd_file++;
      if (!rd_fp) continue;
      file_skipbom(rd_fp);
      rd_pos = rd_end = 0;
      rd_eof = false;
      nv_physrec = 0;
    }
    int r = read_logical();
    if (r > 0) {
      more = 1;
      break;
    }
    rd_close();
    if (r < 0) {
      // Something is there that was not read.
      more = 1;
      break;
    }
  }
  rd_quiet = false;
  return more;
}

int nv_getrec(int copy, int first) {
  for (;;) {
    if (!rd_fp) {
      if (rd_file >= nv_nfiles) return 0;
      const char* name = nv_dfile[rd_file];
      rd_fp = file_openin(name, "rb");
      if (!rd_fp) {
        msg_print("Can't open data file: %s\n", name);
        return -1;
      }
      file_skipbom(rd_fp);
      rd_file++;
      rd_pos = rd_end = 0;
      rd_eof = false;
      nv_physrec = 0;
      msg_print("Reading data file: %s\n", name);
    }
    int r = read_logical();
    if (r < 0) {
      rd_close();
      return -1;
    }
    if (r == 0) {
      rd_close();
      continue;
    }
    if (copy) {
      if (copy_v.size() < rec_v.size() && !copy_v.resize(rec_v.size())) {
        rd_close();
        err_report(ERR_NOMEM, 1);
        return -1;
      }
      nv_reccopy = copy_v.data();
      std::memcpy(nv_reccopy, nv_rec, static_cast<std::size_t>(nv_reclen) + 1);
      if (!nv_ffmtset) {
        for (int v = first; v >= 0; v = vt_next[v])
          if (vt_kind[v] == VK_STRING && !vt_isarc[v] && vt_def[v] &&
              std::strncmp(vt_def[v], "str(", 4) == 0)
            dm_blankfield(nv_rec, nv_reclen > INT32_MAX ? INT32_MAX : static_cast<int>(nv_reclen), v);
      }
    }
    if (scan_fields() < 0) return -1;
    return 1;
  }
}
