// Print formats of the command parameters.
#include "core/pformat.h"
#include "core/params.h"
#include <cstdio>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

namespace {
// "%W.Pf" or "%W.Plf" (W, P of at most two digits each) followed by at
// most one separator character; false for anything else.
bool fixed_spec(const char* f, int* w, int* p, const char** tail) {
  if (f[0] != '%') return false;
  const char* q = f + 1;
  auto digits = [&q](int* out) {
    if (*q < '0' || *q > '9') return false;
    int v = 0, n = 0;
    while (*q >= '0' && *q <= '9' && n < 3) v = v * 10 + (*q++ - '0'), n++;
    *out = v;
    return !(*q >= '0' && *q <= '9');
  };
  if (*q == '0' || !digits(w) || *q != '.') return false;
  q++;
  if (!digits(p)) return false;
  if (*q == 'l') q++;
  if (*q != 'f') return false;
  q++;
  // A separator: one character other than '%', or "%%".
  if (q[0] == '%') {
    if (q[1] != '%' || q[2] != '\0') return false;
  } else if (q[0] != '\0' && q[1] != '\0') {
    return false;
  }
  *tail = q;
  return true;
}
}  // namespace

int pf_fprint(std::FILE* fp, const char* fmt, double v) {
  int w = 0, p = 0;
  const char* tail = nullptr;
  if (std::isfinite(v) && fixed_spec(fmt, &w, &p, &tail)) {
    char buf[400];
    char* out = buf + 200;  // room for the padding in front
    std::to_chars_result r = std::to_chars(out, buf + sizeof buf - 2, v, std::chars_format::fixed, p);
    if (r.ec == std::errc()) {
      int len = static_cast<int>(r.ptr - out);
      char* start = out;
      while (len < w && start > buf) {
        *--start = ' ';
        len++;
      }
      if (len >= w) {
        char* end = r.ptr;
        if (tail[0] == '%') *end++ = '%';
        else if (tail[0] != '\0') *end++ = tail[0];
        const std::size_t n = static_cast<std::size_t>(end - start);
        return std::fwrite(start, 1, n, fp) == n ? static_cast<int>(n) : -1;
      }
    }
  }
  return std::fprintf(fp, fmt, v);
}
