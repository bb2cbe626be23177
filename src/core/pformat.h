// Print formats of the command parameters: the builders that turn a width
// and a precision into a printf format for one number, and the handlers'
// own defaults for fmt= and tfmt=.
#pragma once
#include <cstdint>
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

#include <cstddef>
#include <cstdio>

// A printf format for one double of the forms pf_build makes: "%W.Pf",
// "%W.Pe" or "%W.Pg" (width and precision optional, of at most three
// digits each, an "l" before the letter allowed, no flags), followed by at
// most one separator character or "%%".  ok is false for any other text.
struct PfSpec {
  bool ok = false;
  char conv = 'f';
  int w = 0, p = 6;
  char sep = '\0';  // the character after the number, '\0' none
};
PfSpec pf_spec(const char* fmt);
// Writes v as its format writes it into buf, which holds cap characters,
// and returns the number of characters (no NUL added); -1 when the spec is
// not ok, v is not finite or the text would not fit: the caller then uses
// the printf family with the format itself.  The conversions are the exact
// ones of the standard library, which give the same characters as printf.
int pf_put(char* buf, std::size_t cap, const PfSpec& s, double v);

// Writers of lines formed in a buffer one item after another.  Each writes
// at p, where PF_ROOM characters may be stored, and returns the end of its
// text; it may store spaces past that end, which the next item overwrites.
constexpr std::size_t PF_ROOM = 64;
// v as pf_put writes it, or null for the specs and values this writer does
// not take (the caller then uses pf_put): it takes the fixed-point numbers
// that come to at most 32 characters before the separator.
char* pf_putat(char* p, const PfSpec& s, double v);
// pf_putat for the numbers of one spec, its constants taken once.
class PfFixed {
 public:
  explicit PfFixed(const PfSpec& s);
  char* at(char* p, double v) const;

 private:
  PfSpec s_;
  bool fast_ = false;  // fixed-point of at most seven decimals, width 32
  double pw_ = 1;      // 10 to the decimals
  std::uint64_t low_ = 0, point_ = 0;  // digit places before the point, the point
  std::uint64_t limit_ = 0;            // places of leading zeros shown as spaces
  // Below one_ in the last place, one digit before the point: the shift
  // that brings the digits shown to the front, spaces after them.
  std::uint64_t one_ = 0, after_ = 0;
  int shift_ = 0;
};
// An int as "%Wd" writes it, for W of at most 16.
char* pf_intat(char* p, int w, int v);

// Lines of a table formed in a buffer, item after item, and the buffer
// written to the file when full (or at flush and at the end).
class PfLine {
 public:
  explicit PfLine(std::FILE* fp) : fp_(fp) {}
  PfLine(const PfLine&) = delete;
  PfLine& operator=(const PfLine&) = delete;
  ~PfLine() { flush(); }
  // The place to write at with room for len characters (len at most the
  // buffer's size).
  char* at(std::size_t len) {
    if (n_ + len > sizeof buf_) flush();
    return buf_ + n_;
  }
  // What has been written up to p is kept.
  void done(char* p) { n_ = static_cast<std::size_t>(p - buf_); }
  // p, or the place after the flush when less than len characters are
  // left at p.
  char* room(char* p, std::size_t len) {
    if (p + len <= buf_ + sizeof buf_) return p;
    done(p);
    return at(len);
  }
  // v at p as fprintf writes it with fmt (whose spec is s and fixed-point
  // writer f): by f where it takes it, else by pf_put, else by snprintf
  // (and fprintf when the text is longer than the buffer); returns where
  // the text ends.
  char* put(char* p, const PfFixed& f, const PfSpec& s, const char* fmt, double v);
  // k blanks after what was kept.
  void blanks(int k);
  void flush() {
    if (n_ > 0) std::fwrite(buf_, 1, n_, fp_);
    n_ = 0;
  }

 private:
  // No item but a fmt= number is longer than 600 characters: fixed-point
  // of the largest double with 99 decimals is about 410.
  static constexpr std::size_t kItem = 1024;
  std::FILE* fp_;
  std::size_t n_ = 0;
  // Large enough that the stream passes most of it to the file in a
  // single write.
  char buf_[65536];
};

// Writes v with a format made by pf_build (or any printf format for one
// double) and returns what fprintf returns.  The formats pf_spec accepts
// are converted by pf_put; every other format, and a value that is not
// finite, goes to fprintf.
int pf_fprint(std::FILE* fp, const char* fmt, double v);
