// Print formats of the command parameters: the builders that turn a width
// and a precision into a printf format for one number, and the handlers'
// own defaults for fmt= and tfmt=.
#pragma once
#include <string>

// Widths of print formats run from -PF_MAXWIDTH to PF_MAXWIDTH; a format
// item outside is an error of its command.
constexpr int PF_MAXWIDTH = 1000;
inline bool pf_widthok(long long w) { return w >= -PF_MAXWIDTH && w <= PF_MAXWIDTH; }

// Builds a format for one double from width *w and precision *p (both may
// be corrected in place): width 0 the general format, above 0 fixed-point,
// below 0 the exponent form; minw raises the width; mode 0 plain, below 0
// zero-padded, above 0 inside "(" ")" (a PostScript string), 2 a string
// format.  The separator follows the number ('%' as "%%", NUL as nothing).
void pf_build(int* w, int* p, std::string& out, int minw, char sep, int mode);
// An integer format of width *w (raised to minw, lowered to 99 from 100 on)
// followed by the separator.
void pf_buildint(int* w, std::string& out, int minw, char sep);
// A handler's own default for fmt= (width, precision); rebuilds fmtstr.
void pf_default(int w, int p);
// The same for tfmt= (tfmt_w, tfmt_p, tfmt_str).
void pf_tdefault(int w, int p);

#include <cstdio>
// Writes v with a format made by pf_build (or any printf format for one
// double) and returns what fprintf returns.  Fixed-point formats ("%W.Pf",
// "%W.Plf", with a separator after them) are converted by the exact
// shortest-path routines of the standard library, which give the same
// characters as printf; every other format, and a value that is not
// finite, goes to fprintf.
int pf_fprint(std::FILE* fp, const char* fmt, double v);
