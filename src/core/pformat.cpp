// Print formats of the command parameters.
#include "core/pformat.h"
#include "core/params.h"
#include <cstdio>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The separator as format text: '%' must be doubled, NUL adds nothing.
static void add_sep(std::string& out, char sep) {
  if (sep == '%')
    out += "%%";
  else if (sep != '\0')
    out += sep;
}

void pf_build(int* w, int* p, std::string& out, int minw, char sep, int mode) {
  char buf[48];
  // Every width beyond the limit prints as the widest format anyway; the
  // bound also keeps the negations below in range.
  if (*w > PF_MAXWIDTH) *w = PF_MAXWIDTH;
  else if (*w < -PF_MAXWIDTH) *w = -PF_MAXWIDTH;
  if (mode == 2) {
    int width = std::abs(*w);
    if (width < minw) width = minw;
    std::snprintf(buf, sizeof buf, "%%%ds", width);
    out = buf;
    add_sep(out, sep);
    return;
  }
  if (minw > 0) {
    if (*w < 0 && *w > -minw) *w = -minw;
    else if (*w >= 0 && *w < minw) *w = minw;
  }
  if (*p < 0) *p = 0;
  if (*p >= 100) *p = 99;
  if (*w == 0) {
    out = mode == 0 ? "%lg" : (mode < 0 ? "%0lg" : "(%g)");
  } else if (*w > 0) {
    if (*w > 99) *w = 99;
    if (*p > *w) *p = *w;
    const char* pat = mode == 0 ? "%%%d.%df" : (mode < 0 ? "%%0%d.%df" : "(%%%d.%df)");
    std::snprintf(buf, sizeof buf, pat, *w, *p);
    out = buf;
  } else {
    *w = -*w;
    if (*w > 99) *w = 99;
    if (*w < *p + 8) *w = *p + 8;
    const char* pat = mode == 0 ? "%%%d.%de" : (mode < 0 ? "%%0%d.%de" : "(%%%d.%de)");
    std::snprintf(buf, sizeof buf, pat, *w, *p);
    out = buf;
  }
  add_sep(out, sep);
}

void pf_buildint(int* w, std::string& out, int minw, char sep) {
  if (*w < minw) *w = minw;
  else if (*w >= 100) *w = 99;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%%%dd", *w);
  out = buf;
  add_sep(out, sep);
}

void pf_default(int w, int p) {
  par.fmtw = w;
  par.fmtp = p;
  pf_build(&par.fmtw, &par.fmtp, par.fmtstr, 0, par.fmtsep, 0);
}

void pf_tdefault(int w, int p) {
  par.tfmt_w = w;
  par.tfmt_p = p;
  pf_build(&par.tfmt_w, &par.tfmt_p, par.tfmt_str, 0, par.fmtsep, 0);
}

PfSpec pf_spec(const char* f) {
  PfSpec s;
  if (f[0] != '%') return s;
  const char* q = f + 1;
  // Up to three digits; false when a fourth follows.
  auto digits = [&q](int* out) {
    int v = 0, n = 0;
    while (*q >= '0' && *q <= '9' && n < 3) v = v * 10 + (*q++ - '0'), n++;
    *out = v;
    return n > 0 && !(*q >= '0' && *q <= '9');
  };
  if (*q == '0') return s;  // a flag
  if (*q >= '1' && *q <= '9' && !digits(&s.w)) return s;
  if (*q == '.') {
    q++;
    if (!digits(&s.p)) return s;
  }
  if (*q == 'l') q++;
  if (*q != 'f' && *q != 'e' && *q != 'g') return s;
  s.conv = *q++;
  if (q[0] == '%') {
    if (q[1] != '%' || q[2] != '\0') return s;
    s.sep = '%';
  } else if (q[0] != '\0') {
    if (q[1] != '\0') return s;
    s.sep = q[0];
  }
  s.ok = true;
  return s;
}

namespace {
// "00" to "99": the digits of a number taken two at a time.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of n written backwards from q, two at a time; returns the
// first.
inline __attribute__((always_inline)) char* int_digits(char* q, unsigned long long n) {
  while (n >= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * n, 2);
  } else {
    *--q = static_cast<char>('0' + n);
  }
  return q;
}

// Eight digits at once where a 64-bit word holds the characters in
// memory order (its lowest byte first).
constexpr bool kWordDigits = std::endian::native == std::endian::little;

// The eight decimal digits of n < 10^8, leading zeros included, one a byte
// from the lowest byte on, as values 0 to 9: n split into halves of four
// digits, each into two pairs, each pair into two digits, every lane of
// the word at the same time (the multiplications by 10486 / 2^20 and
// 103 / 2^10 divide by 100 and 10 exactly in their ranges).
inline std::uint64_t digits8(std::uint32_t n) {
  std::uint64_t v = (n / 10000) | (static_cast<std::uint64_t>(n % 10000) << 32);
  const std::uint64_t h2 = ((v * 10486) >> 20) & 0x0000007F0000007FULL;
  v = h2 | ((v - h2 * 100) << 16);
  const std::uint64_t h1 = ((v * 103) >> 10) & 0x000F000F000F000FULL;
  return h1 | ((v - h1 * 10) << 8);
}
// The bytes of the leading zeros of the digits dv, at most those of
// limit (which leaves the last digit out): a byte wholly below the lowest
// set bit, which lies in the low four bits of its byte, is one of them.
inline std::uint64_t digits8_lead(std::uint64_t dv, std::uint64_t limit) {
  const std::uint64_t below = (dv & (0 - dv)) - 1;
  return (((below >> 7) & 0x0101010101010101ULL) * 0xFF) & limit;
}
// The characters of the digits, spaces for the leading zeros in lead.
inline std::uint64_t digits8_chars(std::uint64_t dv, std::uint64_t lead) {
  return ((dv | 0x3030303030303030ULL) & ~lead) | (0x2020202020202020ULL & lead);
}
// How many digits show past the leading zeros in lead.
inline int digits8_shown(std::uint64_t lead) { return 8 - (std::countr_zero(~lead) >> 3); }
// Leading zeros up to the one before the point (the last digit when
// there are no decimals) show as spaces.
inline std::uint64_t digits8_limit(int p) { return (std::uint64_t{1} << (8 * (7 - p))) - 1; }

// |v| 10^p rounded to an integer as printf rounds the exact product
// (halfway to even), from a = |v|, the power of ten pw = 10^p (exact) and
// their rounded product sc, from 0 to 2^52.  The exact product is sc + err
// (fma gives err), so the integer is found from the sign of
// (frac(sc) - 1/2) + err, which the rounded sum keeps (frac(sc) - 1/2 is
// exact from 1/4 on; below, the sum is far from 0).  |err| is at most half
// a unit in the last place of sc, below the bound sc 2^-52 + 2^-1022:
// where frac(sc) - 1/2 is farther from 0 than that, its sign alone
// decides and the rest is not needed.
__attribute__((noinline)) std::uint64_t fixed_round_near(double a, double pw, double sc, double x, std::uint64_t n) {
  const double d = x + std::fma(a, pw, -sc);
  return n + (d > 0 || (d == 0 && (n & 1)));
}
inline __attribute__((always_inline)) std::uint64_t fixed_round(double a, double pw, double sc) {
  // Truncation is the floor of a number from 0 to 2^52, and exact.
  const std::int64_t f = static_cast<std::int64_t>(sc);
  const std::uint64_t n = static_cast<std::uint64_t>(f);
  const double x = (sc - static_cast<double>(f)) - 0.5;
  if (std::fabs(x) > sc * 0x1p-52 + 0x1p-1022) return n + (x > 0);
  return fixed_round_near(a, pw, sc, x, n);
}

int pf_pad(char* buf, std::size_t cap, const PfSpec& s, const char* tmp, std::size_t len);
// Fixed-point with p <= 17 decimals of a finite v whose scaled value
// |v| 10^p is below 2^52, as printf writes it, ending at out + 32; the
// first character, or null for other values.
constexpr double kP10[18] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
inline __attribute__((always_inline)) char* fixed_small(double v, int p, char* out) {
  if (p > 17) return nullptr;
  const double a = std::fabs(v);
  const double sc = a * kP10[p];
  if (!(sc < 4503599627370496.0)) return nullptr;  // 2^52
  std::uint64_t n = fixed_round(a, kP10[p], sc);
  // Digits from the right: p decimals, the point, the integer part (at
  // least "0"), the sign; out holds 32 characters, enough for 2^52 with
  // 17 decimals, point and sign.
  char* q = out + 32;
  int i = 0;
  for (; i + 2 <= p; i += 2) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (i < p) {
    *--q = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (p > 0) *--q = '.';
  q = int_digits(q, n);
  if (std::signbit(v)) *--q = '-';
  return q;
}
}  // namespace

int pf_put(char* buf, std::size_t cap, const PfSpec& s, double v) {
  if (!s.ok || !std::isfinite(v)) return -1;
  char tmp[512];
  if (s.conv == 'f') {
    const char* q = fixed_small(v, s.p, tmp);
    if (q) return pf_pad(buf, cap, s, q, static_cast<std::size_t>(tmp + 32 - q));
  }
  const std::chars_format cf = s.conv == 'f'   ? std::chars_format::fixed
                               : s.conv == 'e' ? std::chars_format::scientific
                                               : std::chars_format::general;
  // printf's %g takes precision 0 as 1.
  const int p = s.conv == 'g' && s.p == 0 ? 1 : s.p;
  const std::to_chars_result r = std::to_chars(tmp, tmp + sizeof tmp, v, cf, p);
  if (r.ec != std::errc()) return -1;
  return pf_pad(buf, cap, s, tmp, static_cast<std::size_t>(r.ptr - tmp));
}

namespace {
// The converted text tmp of len characters padded to the width, with the
// separator, into buf of cap characters; -1 when it does not fit.
int pf_pad(char* buf, std::size_t cap, const PfSpec& s, const char* tmp, std::size_t len) {
  const std::size_t pad = len < static_cast<std::size_t>(s.w) ? static_cast<std::size_t>(s.w) - len : 0;
  const std::size_t total = pad + len + (s.sep != '\0');
  if (total > cap) return -1;
  std::memset(buf, ' ', pad);
  std::memcpy(buf + pad, tmp, len);
  if (s.sep != '\0') buf[pad + len] = s.sep;
  return static_cast<int>(total);
}
}  // namespace

namespace {
// Thirty-two spaces, copied in one piece before digits go over them.
constexpr char kSpaces[33] = "                                ";
}  // namespace

char* pf_putat(char* p, const PfSpec& s, double v) {
  if (!s.ok || s.conv != 'f' || !std::isfinite(v) || s.w > 32) return nullptr;
  // The text ends at t + 32 with spaces on both sides, so that the 32
  // characters from its padded start are the padded text and spaces.
  char t[64];
  std::memcpy(t, kSpaces, 32);
  std::memcpy(t + 32, kSpaces, 32);
  const char* q = fixed_small(v, s.p, t);
  if (!q) return nullptr;
  const std::size_t len = static_cast<std::size_t>(t + 32 - q);
  const std::size_t w = static_cast<std::size_t>(s.w);
  const std::size_t total = len < w ? w : len;
  if (total > 32) return nullptr;
  std::memcpy(p, t + 32 - total, 32);
  p += total;
  if (s.sep != '\0') *p++ = s.sep;
  return p;
}

namespace {
constexpr std::uint64_t kSpaceWord = 0x2020202020202020ULL;

// The last total characters of the eight in c, ending at p + total: the
// word itself where it fits after p, else shifted to p with spaces after.
inline void tail8(char* p, int total, std::uint64_t c) {
  if (total >= 8) {
    std::memcpy(p + total - 8, &c, 8);
  } else {
    const std::uint64_t x = (c >> (8 * (8 - total))) | (kSpaceWord << (8 * total));
    std::memcpy(p, &x, 8);
  }
}
// The same for nine characters, the eight in c and the ninth b.
inline void tail9(char* p, int total, std::uint64_t c, char b) {
  if (total >= 9) {
    std::memcpy(p + total - 9, &c, 8);
    p[total - 1] = b;
  } else {
    std::uint64_t x = (c >> (8 * (9 - total))) | (static_cast<std::uint64_t>(static_cast<unsigned char>(b)) << (8 * (total - 1)));
    if (total < 8) x |= kSpaceWord << (8 * total);
    std::memcpy(p, &x, 8);
  }
}
}  // namespace

PfFixed::PfFixed(const PfSpec& s) : s_(s) {
  fast_ = kWordDigits && s.ok && s.conv == 'f' && s.p <= 7 && s.w <= 32;
  if (!fast_) return;
  pw_ = kP10[s.p];
  limit_ = digits8_limit(s.p);
  // Numbers with one digit before the point and up to six decimals.
  if (s.p >= 1 && s.p <= 6) {
    one_ = static_cast<std::uint64_t>(kP10[s.p + 1]);
    shift_ = 8 * (7 - s.p);
    after_ = s.p < 6 ? kSpaceWord << (8 * (s.p + 2)) : 0;
  }
  if (s.p > 0) {
    const int ni = 8 - s.p;  // digit places before the point
    low_ = (std::uint64_t{1} << (8 * ni)) - 1;
    point_ = std::uint64_t{'.'} << (8 * ni);
  }
}

// The text is stored straight at p: spaces over the width, then the
// digits (with spaces before the ones shown) ending where the text ends,
// then the sign.  The point goes between the digit places before it
// (low_) and the decimals, shifted one byte on.
char* PfFixed::at(char* p, double v) const {
  if (!fast_) return pf_putat(p, s_, v);
  const double a = std::fabs(v);
  const double sc = a * pw_;
  if (!(sc < 1e8)) return pf_putat(p, s_, v);  // not finite too
  const std::uint64_t n = fixed_round(a, pw_, sc);
  if (n >= 100000000) return pf_putat(p, s_, v);
  const std::uint64_t dv = digits8(static_cast<std::uint32_t>(n));
  const bool neg = std::signbit(v);
  if (n < one_) {
    // One digit before the point, as for most numbers of a table: the
    // last p + 1 digits to the front, the point after the first, spaces
    // after the last.
    const std::uint64_t x = (dv | 0x3030303030303030ULL) >> shift_;
    const std::uint64_t t = (x & 0xFF) | (std::uint64_t{'.'} << 8) | ((x & ~std::uint64_t{0xFF}) << 8) | after_;
    const int len = s_.p + 2 + neg;
    const int total = len < s_.w ? s_.w : len;
    std::memcpy(p, kSpaces, 32);
    std::memcpy(p + total - (s_.p + 2), &t, 8);
    if (neg) p[total - len] = '-';
    p += total;
    if (s_.sep != '\0') *p++ = s_.sep;
    return p;
  }
  const std::uint64_t lead = digits8_lead(dv, limit_);
  const std::uint64_t c = digits8_chars(dv, lead);
  const int len = digits8_shown(lead) + (s_.p > 0) + neg;
  const int total = len < s_.w ? s_.w : len;
  std::memcpy(p, kSpaces, 32);
  if (s_.p == 0)
    tail8(p, total, c);
  else
    tail9(p, total, (c & low_) | point_ | ((c & ~low_) << 8), static_cast<char>(c >> 56));
  if (neg) p[total - len] = '-';
  p += total;
  if (s_.sep != '\0') *p++ = s_.sep;
  return p;
}

char* pf_intat(char* p, int w, int v) {
  const unsigned long long n = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  if (n < 10) {  // one digit, as most small counts are
    const int len = 1 + (v < 0);
    const int total = len < w ? w : len;
    std::memcpy(p, kSpaces, 16);
    p[total - 1] = static_cast<char>('0' + n);
    if (v < 0) p[total - 2] = '-';
    return p + total;
  }
  if (kWordDigits && n < 100000000) {
    // Straight at p as PfFixed::at stores its text.
    const std::uint64_t dv = digits8(static_cast<std::uint32_t>(n));
    const std::uint64_t lead = digits8_lead(dv, digits8_limit(0));
    const int len = digits8_shown(lead) + (v < 0);
    const int total = len < w ? w : len;
    std::memcpy(p, kSpaces, 16);
    tail8(p, total, digits8_chars(dv, lead));
    if (v < 0) p[total - len] = '-';
    return p + total;
  }
  // Digits end at t + 16, spaces before and after them (an int has at
  // most 11 characters).
  char t[32];
  std::memcpy(t, kSpaces, 32);
  char* q = int_digits(t + 16, n);
  if (v < 0) *--q = '-';
  const int len = static_cast<int>(t + 16 - q);
  const int total = len < w ? w : len;
  std::memcpy(p, t + 16 - total, 16);
  return p + total;
}

char* PfLine::put(char* p, const PfFixed& f, const PfSpec& s, const char* fmt, double v) {
  p = room(p, PF_ROOM);
  if (char* e = f.at(p, v)) return e;
  done(p);
  p = at(kItem);
  int m = pf_put(p, sizeof buf_ - n_, s, v);
  if (m < 0) {
    m = std::snprintf(p, sizeof buf_ - n_, fmt, v);
    if (m < 0) return p;
    if (static_cast<std::size_t>(m) >= sizeof buf_ - n_) {  // longer than the buffer
      flush();
      std::fprintf(fp_, fmt, v);
      return buf_;
    }
  }
  return p + m;
}

void PfLine::blanks(int k) {
  for (; k > 0; k -= 64) {
    const int m = k < 64 ? k : 64;
    char* p = at(static_cast<std::size_t>(m));
    std::memset(p, ' ', static_cast<std::size_t>(m));
    n_ += static_cast<std::size_t>(m);
  }
}

int pf_fprint(std::FILE* fp, const char* fmt, double v) {
  char buf[600];
  const int n = pf_put(buf, sizeof buf, pf_spec(fmt), v);
  if (n >= 0) {
    const std::size_t m = static_cast<std::size_t>(n);
    return std::fwrite(buf, 1, m, fp) == m ? n : -1;
  }
  return std::fprintf(fp, fmt, v);
}
