// Print formats of the command parameters.
#include "core/pformat.h"
#include "core/params.h"
#include <cstdio>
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
