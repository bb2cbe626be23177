// The object buffer, the drawing state that the writer follows, and the
// PostScript drawing primitives.
//
// Everything a plot command writes is first collected in the object buffer.
// Beside the text the writer keeps a small model of the PostScript graphics
// state (the transformation built by the coordinate blocks and by the
// objects' own translate and rotate, the line width, the clip rectangle,
// the current path and the gsave stack), so that the true extent of every
// stroke, fill, symbol and text on the page is known.  Those extents, and
// the points a command adds explicitly, widen the bounding box when the
// object is committed.
#include "plot/ps.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "expr/specfn.h"
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Affine map: x' = a x + c y + e, y' = b x + d y + f.
struct Mat {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  void apply(double x, double y, double* ox, double* oy) const {
    *ox = a * x + c * y + e;
    *oy = b * x + d * y + f;
  }
};

// l * m: m is applied first (the PostScript concat order).  Both operands
// are copies, so the result may be assigned to either of them.
Mat concat(Mat l, Mat m) {
  const double a = l.a * m.a + l.c * m.b, b = l.b * m.a + l.d * m.b;
  const double c = l.a * m.c + l.c * m.d, d = l.b * m.c + l.d * m.d;
  const double e = l.a * m.e + l.c * m.f + l.e, f = l.b * m.e + l.d * m.f + l.f;
  Mat r;
  r.a = a;
  r.b = b;
  r.c = c;
  r.d = d;
  r.e = e;
  r.f = f;
  return r;
}

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool set = false;
  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!set) {
      x0 = x1 = x;
      y0 = y1 = y;
      set = true;
      return;
    }
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  void add(const Box& o) {
    if (!o.set) return;
    add(o.x0, o.y0);
    add(o.x1, o.y1);
  }
  void addr(double x, double y, double r) {
    add(x - r, y - r);
    add(x + r, y + r);
  }
};

// The part of the graphics state the writer follows.
struct GState {
  Mat ctm;
  double lw = 1.0;  // PostScript's initial line width
  bool clip = false;
  Box clipbox;  // page coordinates
  double fsiz = 0, ssiz = 1;
  // The current path in user coordinates: the fill extent and the stroke
  // extent (points widened by half the line width, joins by their miter).
  Box fillbox, strokebox;
  bool hascp = false;
  double cx = 0, cy = 0;
  // The open subpath: its start, first and last segment direction.
  double sx = 0, sy = 0, fdx = 0, fdy = 0, ldx = 0, ldy = 0;
  int nseg = 0;
};

GState file_gs;  // the state between objects
GState cur_gs;       // the state while an object is built
std::vector<GState> gstack;
Box pending;     // marks of the object being built
BookedVec<char> buf;
std::size_t buflen = 0;
int begin_nobj = 0;  // the object counter when the object was begun
long skipped = 0;  // points left out as not finite in this command
bool brk = false;  // the next lineto starts a new subpath

void buf_append(const char* s, std::size_t n) {
  if (buflen + n + 1 > buf.size()) {
    std::size_t cap = buf.size() < 4096 ? 4096 : buf.size();
    while (cap < buflen + n + 1) cap *= 2;
    if (!buf.resize(cap)) throw std::bad_alloc();
  }
  std::memcpy(buf.data() + buflen, s, n);
  buflen += n;
}

void mark_box(const Box& local) {
  if (!local.set) return;
  Box page;
  double cx[4] = {local.x0, local.x1, local.x1, local.x0};
  double cy[4] = {local.y0, local.y0, local.y1, local.y1};
  for (int i = 0; i < 4; i++) {
    double px, py;
    cur_gs.ctm.apply(cx[i], cy[i], &px, &py);
    page.add(px, py);
  }
  if (!page.set) return;
  if (cur_gs.clip) {
    if (!cur_gs.clipbox.set) return;
    page.x0 = dmax(page.x0, cur_gs.clipbox.x0);
    page.y0 = dmax(page.y0, cur_gs.clipbox.y0);
    page.x1 = dmin(page.x1, cur_gs.clipbox.x1);
    page.y1 = dmin(page.y1, cur_gs.clipbox.y1);
    if (page.x0 > page.x1 || page.y0 > page.y1) return;
  }
  pending.add(page);
}

// Extra reach of a miter join between two segments, in half line widths.
double miter_ratio(double dx0, double dy0, double dx1, double dy1) {
  double l0 = std::hypot(dx0, dy0), l1 = std::hypot(dx1, dy1);
  if (l0 == 0 || l1 == 0) return 1;
  double cosphi = -(dx0 * dx1 + dy0 * dy1) / (l0 * l1);
  double s = std::sqrt(dmax(0.0, (1 - cosphi) / 2));
  if (s == 0) return 1;
  double r = 1 / s;
  return r > 10 ? 1 : dmax(r, 1.0);  // beyond the miter limit: a bevel
}

void path_point(double x, double y) {
  cur_gs.fillbox.add(x, y);
  cur_gs.strokebox.addr(x, y, cur_gs.lw / 2);
}

void path_moveto(double x, double y) {
  cur_gs.cx = cur_gs.sx = x;
  cur_gs.cy = cur_gs.sy = y;
  cur_gs.hascp = true;
  cur_gs.nseg = 0;
  path_point(x, y);
}

void path_lineto(double x, double y) {
  if (!cur_gs.hascp) {
    path_moveto(x, y);
    return;
  }
  double dx = x - cur_gs.cx, dy = y - cur_gs.cy;
  if (dx != 0 || dy != 0) {
    if (cur_gs.nseg > 0) {
      double r = miter_ratio(cur_gs.ldx, cur_gs.ldy, dx, dy);
      cur_gs.strokebox.addr(cur_gs.cx, cur_gs.cy, cur_gs.lw / 2 * r);
    } else {
      cur_gs.fdx = dx;
      cur_gs.fdy = dy;
    }
    cur_gs.ldx = dx;
    cur_gs.ldy = dy;
    cur_gs.nseg++;
  }
  cur_gs.cx = x;
  cur_gs.cy = y;
  path_point(x, y);
}

void path_clear() {
  cur_gs.fillbox = Box();
  cur_gs.strokebox = Box();
  cur_gs.hascp = false;
  cur_gs.nseg = 0;
}

// Writes v as "%5.2lf" does, without the printf machinery for the common
// case: the value rounded to hundredths when that rounding is clear (far
// from a half), else through snprintf.  Returns the length.
int fmt_52(double v, char* out) {
  const double av = std::fabs(v);
  const double a = av * 100;
  if (a < 1e15) {
    // a + err is |v| * 100 exactly; the sign of d decides the rounding and
    // an exact half goes to the even neighbour, as printf rounds.
    const double err = std::fma(av, 100, -a);
    const double fl = std::floor(a);
    const double d = (a - fl - 0.5) + err;
    long long n = static_cast<long long>(fl);
    if (d > 0 || (d == 0 && (n & 1) != 0)) n++;
    char tmp[32];
    int k = 0;
    long long ip = n / 100;
    int fp = static_cast<int>(n % 100);
    tmp[k++] = static_cast<char>('0' + fp % 10);
    tmp[k++] = static_cast<char>('0' + fp / 10);
    tmp[k++] = '.';
    if (ip < 4000000000LL) {
      // The common case in 32 bits (cheaper divisions).
      unsigned u = static_cast<unsigned>(ip);
      do {
        tmp[k++] = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u > 0);
    } else {
      do {
        tmp[k++] = static_cast<char>('0' + ip % 10);
        ip /= 10;
      } while (ip > 0);
    }
    if (std::signbit(v)) tmp[k++] = '-';
    int len = 0;
    for (int pad = 5 - k; pad > 0; pad--) out[len++] = ' ';
    while (k > 0) out[len++] = tmp[--k];
    out[len] = '\0';
    return len;
  }
  // Callers leave 64 bytes: a longer number is cut there (the page writers
  // skip such values before they get here).
  const int n = std::snprintf(out, 64, "%5.2lf", v);
  return n < 0 ? 0 : (n > 63 ? 63 : n);
}

// Writes the pair x, y and the operator text op ("m\n", "l\n" or "").
void put_pair(double x, double y, const char* op) {
  char t[160];
  int n = fmt_52(x, t);
  t[n++] = ' ';
  n += fmt_52(y, t + n);
  t[n++] = ' ';
  while (*op) t[n++] = *op++;
  buf_append(t, static_cast<std::size_t>(n));
}

// Extent of a text at size 1 relative to its start point; align as ps_text.
Box text_extent(const char* s, double size, int align);

}  // namespace

PsOutput ps_out_state;

// ---------------------------------------------------------------------------
// The object buffer.

void ps_out(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    buf_append(small, static_cast<std::size_t>(n));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    buf_append(big.data(), static_cast<std::size_t>(n));
  }
  va_end(ap2);
}

void ps_begin() {
  buflen = 0;
  begin_nobj = ps_out_state.ps_nobj;
  cur_gs = file_gs;
  gstack.clear();
  pending = Box();
  brk = false;
}

static void pending_drop() {
  buflen = 0;
  buf.release();
  gstack.clear();
  gstack.shrink_to_fit();
  pending = Box();
}

int ps_commit() {
  PsOutput& o = ps_out_state;
  if (!o.ps_file) {
    pending_drop();
    return 0;
  }
  bool ok = buflen == 0 || std::fwrite(buf.data(), 1, buflen, o.ps_file) == buflen;
  if (ok && std::fflush(o.ps_file) != 0) ok = false;
  if (!ok || std::ferror(o.ps_file)) {
    std::clearerr(o.ps_file);
    o.ps_nobj = begin_nobj;
    pending_drop();
    msg_print("Error: can't write to: %s\n", o.ps_filename);
    return -1;
  }
  if (pending.set) {
    if (!o.bb_set) {
      o.ps_bb[0] = pending.x0;
      o.ps_bb[1] = pending.y0;
      o.ps_bb[2] = pending.x1;
      o.ps_bb[3] = pending.y1;
      o.bb_set = 1;
    } else {
      o.ps_bb[0] = dmin(o.ps_bb[0], pending.x0);
      o.ps_bb[1] = dmin(o.ps_bb[1], pending.y0);
      o.ps_bb[2] = dmax(o.ps_bb[2], pending.x1);
      o.ps_bb[3] = dmax(o.ps_bb[3], pending.y1);
    }
  }
  // Whatever the object left in force outside gsave stays in the file.
  if (gstack.empty()) file_gs = cur_gs;
  else file_gs = gstack.front();
  file_gs.fillbox = Box();
  file_gs.strokebox = Box();
  pending_drop();
  return 0;
}

void ps_discard() {
  if (buflen > 0) ps_out_state.ps_nobj = begin_nobj;
  pending_drop();
}

void ps_skipn(long n) { skipped += n; }

void ps_newpath() {
  ps_out("newpath\n");
  path_clear();
}

void ps_tarc(double cx, double cy, double r, double a1, double a2) {
  const double k = 3.14159265358979323846 / 180;
  double sx = cx + r * std::cos(a1 * k), sy = cy + r * std::sin(a1 * k);
  if (cur_gs.hascp) path_lineto(sx, sy);
  else path_moveto(sx, sy);
  // The whole circle: an arc stays inside it.
  cur_gs.fillbox.addr(cx, cy, std::fabs(r));
  cur_gs.strokebox.addr(cx, cy, std::fabs(r) + cur_gs.lw / 2);
  cur_gs.cx = cx + r * std::cos(a2 * k);
  cur_gs.cy = cy + r * std::sin(a2 * k);
  cur_gs.nseg = 0;
}

void ps_markround(double x, double y, double r) {
  Box b;
  b.addr(x, y, r);
  mark_box(b);
}

void ps_objstart() {
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  if (par.nc != 1) ps_clip();
}

void ps_widen(double x, double y) {
  if (par.nc != 0) ps_bbpoint(0, x, y);
}

void ps_skip() {
  skipped++;
  brk = true;
}

int ps_cmdend(int rc) {
  if (rc == 0) {
    if (ps_commit() != 0) rc = -1;
  } else {
    ps_discard();
  }
  if (rc == 0 && skipped > 0)
    msg_print("Warning: %ld point(s) with non-finite coordinates skipped.\n", skipped);
  skipped = 0;
  cmd_reset();
  return rc;
}

void ps_objline(const char* text) {
  ps_out_state.ps_nobj++;
  ps_out("\n%%#%d: %s\n", ps_out_state.ps_nobj, text);
}

// Resets the followed drawing state for a new file.
void ps_filestate_reset() {
  file_gs = GState();
  ps_begin();
}

// The coordinate block's transformation, applied to the file's state.
void ps_filestate_block(double tx, double ty, double rf, double sfx, double sfy) {
  Mat t;
  t.e = tx;
  t.f = ty;
  cur_gs.ctm = concat(cur_gs.ctm, t);
  ps_rotate(rf);
  Mat s;
  s.a = sfx;
  s.d = sfy;
  cur_gs.ctm = concat(cur_gs.ctm, s);
}

// Adds the box of page points (x0,y0)-(x1,y1) of the current system, mapped
// as drawn, to the object's marks.
void ps_markrect(double x0, double y0, double x1, double y1) {
  Box b;
  b.add(x0, y0);
  b.add(x1, y1);
  mark_box(b);
}

void ps_push() { gstack.push_back(cur_gs); }

void ps_pop() {
  if (gstack.empty()) return;
  cur_gs = gstack.back();
  gstack.pop_back();
}

void ps_tmove(double x, double y) { path_moveto(x, y); }
void ps_tline(double x, double y) { path_lineto(x, y); }

void ps_markfill() {
  mark_box(cur_gs.fillbox);
  path_clear();
}

void ps_markstroke() {
  mark_box(cur_gs.strokebox);
  path_clear();
}

// ---------------------------------------------------------------------------
// Drawing-state operators.

void ps_gsave() {
  ps_out("gsave\n");
  gstack.push_back(cur_gs);
}

void ps_grestore() {
  ps_out("grestore\n");
  if (!gstack.empty()) {
    cur_gs = gstack.back();
    gstack.pop_back();
  }
}

void ps_stroke() {
  ps_out("stroke\n");
  mark_box(cur_gs.strokebox);
  path_clear();
}

void ps_fill() {
  ps_out("fill\n");
  mark_box(cur_gs.fillbox);
  path_clear();
}

void ps_closepath() {
  ps_out("closepath\n");
  if (!cur_gs.hascp) return;
  double x = cur_gs.cx, y = cur_gs.cy;
  double dx = cur_gs.sx - x, dy = cur_gs.sy - y;
  if (cur_gs.nseg > 0) {
    if (dx != 0 || dy != 0) {
      cur_gs.strokebox.addr(x, y, cur_gs.lw / 2 * miter_ratio(cur_gs.ldx, cur_gs.ldy, dx, dy));
      cur_gs.strokebox.addr(cur_gs.sx, cur_gs.sy, cur_gs.lw / 2 * miter_ratio(dx, dy, cur_gs.fdx, cur_gs.fdy));
    } else {
      cur_gs.strokebox.addr(cur_gs.sx, cur_gs.sy, cur_gs.lw / 2 * miter_ratio(cur_gs.ldx, cur_gs.ldy, cur_gs.fdx, cur_gs.fdy));
    }
  }
  cur_gs.cx = cur_gs.sx;
  cur_gs.cy = cur_gs.sy;
  cur_gs.nseg = 0;
}

void ps_translate(double x, double y) {
  ps_out("%5.2lf %5.2lf translate\n", x, y);
  Mat t;
  t.e = x;
  t.f = y;
  cur_gs.ctm = concat(cur_gs.ctm, t);
}

void ps_rotate(double deg) {
  double r = deg * 3.14159265358979323846 / 180;
  Mat m;
  m.a = std::cos(r);
  m.b = std::sin(r);
  m.c = -m.b;
  m.d = m.a;
  cur_gs.ctm = concat(cur_gs.ctm, m);
}

void ps_showbox(const char* text, double size, int align, double drop) {
  Box e = text_extent(text, size, align);
  if (!e.set || !cur_gs.hascp) return;
  Box b;
  b.add(cur_gs.cx + e.x0, cur_gs.cy + e.y0 - drop);
  b.add(cur_gs.cx + e.x1, cur_gs.cy + e.y1 - drop);
  mark_box(b);
}

// ---------------------------------------------------------------------------
// Primitives.

int ps_needcoord() {
  if (ps_out_state.ps_state == 2) return 0;
  msg_print("Error: need PostScript output file and coordinates.\n");
  return -1;
}

int ps_cmdstart(int mode) {
  if (cmd_echo(mode) != 0) return -1;
  return ps_needcoord();
}

static double ps_map(double v, int log, double vmin, double vmax, double range, double len) {
  double t;
  if (log == 1) {
    if (v <= 0)
      t = 0;
    else
      t = sf_log(v / vmin) / sf_log(vmax / vmin);
  } else {
    t = (v - vmin) / range;
  }
  return ps_mm * len * t;
}

double ps_xpage(double x) {
  const PsCoordSystem& c = ps_cs;
  return ps_map(x, c.ps_xlog, c.ps_xmin, c.ps_xmax, c.ps_xrange, c.ps_pxlen);
}

double ps_ypage(double y) {
  const PsCoordSystem& c = ps_cs;
  return ps_map(y, c.ps_ylog, c.ps_ymin, c.ps_ymax, c.ps_yrange, c.ps_pylen);
}

int ps_pmoveto(double x, double y) {
  if (!ps_onpage(x, y)) {
    ps_skip();
    return 1;
  }
  put_pair(x, y, "m\n");
  path_moveto(x, y);
  brk = false;
  return 0;
}

int ps_plineto(double x, double y) {
  if (brk) return ps_pmoveto(x, y);
  if (!ps_onpage(x, y)) {
    ps_skip();
    return 1;
  }
  put_pair(x, y, "l\n");
  path_lineto(x, y);
  return 0;
}

void ps_rlineto(double dx, double dy, const char* fmt) {
  ps_out(fmt, dx == 0 ? dy : dx);
  path_lineto(cur_gs.cx + dx, cur_gs.cy + dy);
}

// The rmoveto of the axis labels.
void ps_rmoveto(double dx, double dy) {
  cur_gs.cx += dx;
  cur_gs.cy += dy;
}

int ps_point(double x, double y, int mode) {
  double px = ps_xpage(x), py = ps_ypage(y);
  switch (mode) {
    case 0: return ps_pmoveto(px, py);
    case 1: return ps_plineto(px, py);
    default:
      if (!ps_onpage(px, py)) {
        ps_skip();
        return 1;
      }
      if (mode == 2)
        ps_translate(px, py);
      else
        put_pair(px, py, "");
      return 0;
  }
}

void ps_bbpoint(int pagecoords, double x, double y) {
  double px = pagecoords ? x : ps_xpage(x);
  double py = pagecoords ? y : ps_ypage(y);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  // Whole points on the page, truncated toward zero as the plot area is.
  double bx = std::trunc(px) + ps_cs.ps_xorg, by = std::trunc(py) + ps_cs.ps_yorg;
  Box b;
  b.add(bx, by);
  pending.add(b);
}

void ps_clip() {
  const PsCoordSystem& c = ps_cs;
  double a = ps_mm * ps_out_state.ps_axislw;
  ps_out("%5.2lf %5.2lf m\n%5.2lf %5.2lf l\n%5.2lf %5.2lf l\n%5.2lf %5.2lf l\nclosepath\nclip\nnewpath\n",
         a, a, a, c.ps_ploth, c.ps_plotw, c.ps_ploth, c.ps_plotw, a);
  Box local;
  local.add(a, a);
  local.add(c.ps_plotw, c.ps_ploth);
  Box page;
  double cx[4] = {local.x0, local.x1, local.x1, local.x0};
  double cy[4] = {local.y0, local.y0, local.y1, local.y1};
  for (int i = 0; i < 4; i++) {
    double px, py;
    cur_gs.ctm.apply(cx[i], cy[i], &px, &py);
    page.add(px, py);
  }
  if (cur_gs.clip) {
    if (cur_gs.clipbox.set && page.set) {
      page.x0 = dmax(page.x0, cur_gs.clipbox.x0);
      page.y0 = dmax(page.y0, cur_gs.clipbox.y0);
      page.x1 = dmin(page.x1, cur_gs.clipbox.x1);
      page.y1 = dmin(page.y1, cur_gs.clipbox.y1);
      if (page.x0 > page.x1 || page.y0 > page.y1) page.set = false;
    } else {
      page.set = false;
    }
  }
  cur_gs.clip = true;
  cur_gs.clipbox = page;
  path_clear();
}

void ps_dash(int lt) {
  static const char* const pat[10] = {"[]", "[]", "[1 2]", "[1 3]", "[1 5]",
                                      "[2 2]", "[4 2]", "[6 4]", "[6 2]", "[9 4]"};
  ps_out("%s 0 setdash\n", lt >= 2 && lt <= 9 ? pat[lt] : "[]");
}

void ps_linewidth(double w) {
  double pt = ps_mm * w;
  ps_out("%4.2lf setlinewidth\n", pt);
  // The interpreter reads the printed value.
  char t[64];
  std::snprintf(t, sizeof t, "%4.2lf", pt);
  double v = std::strtod(t, nullptr);
  cur_gs.lw = std::isfinite(v) ? std::fabs(v) : 1.0;
}

void ps_grayfill(double g) {
  if (!(g >= 0 && g <= 1)) return;
  ps_out(" %4.2f setgray fill ", g);
  mark_box(cur_gs.fillbox);
  path_clear();
}

void ps_ssiz(double s) {
  // No symbol of a size beyond the page is drawn (ps_symbol skips them).
  if (!ps_onpage(s)) return;
  ps_out("/ssiz %4.2lf def\n", s);
  char t[64];
  std::snprintf(t, sizeof t, "%4.2lf", s);
  cur_gs.ssiz = std::fabs(std::strtod(t, nullptr));
}

void ps_symbol(int type, double x, double y, double size) {
  if (type < 1 || type > 17) return;
  if (!(ps_onpage(x, y) & ps_onpage(size))) {
    ps_skip();
    return;
  }
  // The record and the drawing, formatted without printf for speed (the
  // same text as "%5.2lf"): room for nine numbers of 64 bytes and the words.
  char t[768];
  int n = 0;
  {
    const char* head = "%#symbol: ";
    while (*head) t[n++] = *head++;
    if (type >= 10) t[n++] = static_cast<char>('0' + type / 10);
    t[n++] = static_cast<char>('0' + type % 10);
    t[n++] = ' ';
  }
  auto num = [&](double v, char after) {
    n += fmt_52(v, t + n);
    t[n++] = after;
  };
  auto str = [&](const char* w) {
    while (*w) t[n++] = *w++;
  };
  num(x, ' ');
  num(y, ' ');
  num(size, '\n');
  // Symbols 1 to 7 start on a circle, 8 to 17 on a moveto.
  static const char* const tail[18] = {
      nullptr,        "m cross\n",   "m xsym\n",      "m cross xsym\n", "circle stroke\n",
      nullptr,        "circle ",      "circle ",        "m square stroke grestore\n",
      "m square fill grestore\n",    "m trian1 stroke grestore\n",
      "m trian1 fill grestore\n",    "m trian2 stroke grestore\n",
      "m trian2 fill grestore\n",    "m square stroke grestore cross\n",
      "m rhomb stroke grestore\n",   "m rhomb fill grestore\n",
      "m rhomb stroke grestore cross\n"};
  num(x, ' ');
  num(y, ' ');
  if (type == 5) {
    str("circle fill\n");
  } else if (type <= 7) {
    str("circle invers ");
    num(x, ' ');
    num(y, ' ');
    str(tail[type]);
    if (type >= 6) {
      str("stroke ");
      num(x, ' ');
      num(y, ' ');
      str(type == 6 ? "m cross\n" : "m xsym\n");
    }
  } else {
    str(tail[type]);
  }
  buf_append(t, static_cast<std::size_t>(n));
  // The shapes reach ssiz from the point; strokes add half the line width,
  // the sharpest corner (the triangles' tips) somewhat more.
  Box b;
  b.addr(x, y, cur_gs.ssiz + cur_gs.lw / 2 * 2.3);
  mark_box(b);
  // The symbols leave the point (cross, xsym) or no path behind.
  path_clear();
  cur_gs.hascp = true;
  cur_gs.cx = x;
  cur_gs.cy = y;
}

namespace {

// A centred or right-aligned text with Symbol-font characters: the pieces
// (text font, or one Symbol character "@" with up to three octal digits)
// are measured each in its own font, the point moves back by half or all of
// their summed width once, and the pieces are shown one after another.
void ps_text_pieces(const char* text, double size, int align) {
  auto isdig = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<std::pair<bool, std::string>> pieces;  // (Symbol font, escaped string)
  for (const char* p = text; *p;) {
    if (p[0] == '@' && isdig(p[1])) {
      std::string t = "\\";
      p++;
      for (int k = 0; k < 3 && isdig(*p); k++) t += *p++;
      pieces.emplace_back(true, std::move(t));
      continue;
    }
    std::string t;
    while (*p && !(p[0] == '@' && isdig(p[1]))) {
      if (*p == '(' || *p == ')' || *p == '\\') t += '\\';
      t += *p++;
    }
    pieces.emplace_back(false, std::move(t));
  }
  ps_out("/fsiz %5.2lf def 0\n", size);
  for (int pass = 0; pass < 2; pass++) {
    for (const auto& pc : pieces) {
      ps_out(pc.first ? "FS (" : "FT (");
      buf_append(pc.second.data(), pc.second.size());
      ps_out(pass == 0 ? ") stringwidth pop add\n" : ") show\n");
    }
    if (pass == 0) ps_out(align == 1 ? "2 div neg 0 rm\n" : "neg 0 rm\n");
  }
}

}  // namespace

void ps_text(double x, double y, const char* text, double size, int align, int rot,
             int pagecoords) {
  if (!pagecoords) {
    x = ps_xpage(x);
    y = ps_ypage(y);
  }
  if (!ps_onpage(x, y)) {
    ps_skip();
    return;
  }
  ps_out("%%#text: %5.2lf %5.2lf %5.2lf %d %d %s\n", x, y, size, align, rot, text);
  ps_gsave();
  ps_translate(x, y);
  ps_out("0 0 m\n");
  path_clear();
  cur_gs.hascp = true;
  cur_gs.cx = cur_gs.cy = 0;
  if (rot != 0) {
    ps_out("%d rotate\n", rot);
    ps_rotate(rot);
  }
  auto isdig = [](char c) { return c >= '0' && c <= '9'; };
  if (align == 1 || align == 2) {
    bool symbol = false;
    for (const char* q = text; *q && !symbol; q++) symbol = q[0] == '@' && isdig(q[1]);
    if (symbol) {
      ps_text_pieces(text, size, align);
      cur_gs.fsiz = size;
      ps_showbox(text, size, align, 0);
      ps_grestore();
      return;
    }
  }
  // 0 no string open, 1 text font, 2 Symbol font.
  int state = 0, digits = 0;
  const char* p = text;
  if (!(p[0] == '@' && isdig(p[1]))) {
    ps_out("/fsiz %5.2lf def FT (", size);
    state = 1;
  }
  char run[256];
  std::size_t rn = 0;
  auto flush = [&]() {
    if (rn) buf_append(run, rn);
    rn = 0;
  };
  for (; *p; p++) {
    char ch = *p;
    if (ch == '@' && isdig(p[1])) {
      flush();
      if (state != 0) ps_out(")\nshow\n");
      ps_out("/fsiz %5.2lf def FS (\\", size);
      state = 2;
      digits = 0;
      continue;
    }
    if (state == 2) {
      if (isdig(ch) && digits < 3) {
        digits++;
        run[rn++] = ch;
        if (rn + 4 >= sizeof run) flush();
        continue;
      }
      flush();
      ps_out(")\nshow\n/fsiz %5.2lf def FT (", size);
      state = 1;
    }
    if (ch == '(' || ch == ')' || ch == '\\') run[rn++] = '\\';
    run[rn++] = ch;
    if (rn + 4 >= sizeof run) flush();
  }
  flush();
  ps_out(") ");
  if (align == 1) ps_out("center\n");
  else if (align == 2) ps_out("aright\n");
  ps_out("show\n");
  cur_gs.fsiz = size;
  ps_showbox(text, size, align, 0);
  ps_grestore();
}

void ps_numlabel(int n, double x, double y, double size, int mode) {
  const PsCoordSystem& c = ps_cs;
  double u = size * c.ps_xrange / c.ps_pxlen;
  double hw = u * 0.6;
  if (n > 9) hw += u * 0.7;
  if (n > 99) hw += u * 0.7;
  hw /= 1.9;
  double hh = size * 0.9 * c.ps_yrange / c.ps_pylen / 1.9;
  if (mode == 1) {
    double dx = 1.6 * hw, dy = 1.6 * hh;
    ps_gsave();
    ps_linewidth(0);
    ps_point(x - dx, y - dy, 0);
    ps_point(x - dx, y + dy, 1);
    ps_point(x + dx, y + dy, 1);
    ps_point(x + dx, y - dy, 1);
    ps_grayfill(1);
    ps_grestore();
  }
  char t[16];
  std::snprintf(t, sizeof t, "%d", n);
  ps_text(x, y - hh, t, 1.5 * size * ps_mm, mode <= 1 ? 1 : 2, 0, 0);
}

// ---------------------------------------------------------------------------
// Text extents.

namespace {

Box text_extent(const char* s, double size, int align) {
  // Ink of every character placed at its advance; a Symbol character counts
  // as a box of one em.
  Box b;
  double pos = 0;
  bool sym = false;
  const char* p = s;
  while (*p) {
    if (p[0] == '@' && p[1] >= '0' && p[1] <= '9') {
      p++;
      int k = 0;
      while (k < 3 && *p >= '0' && *p <= '9') {
        p++;
        k++;
      }
      b.add(pos - 0.2, -0.3);
      b.add(pos + 1.2, 1.05);
      pos += 1.0;
      sym = true;
      continue;
    }
    double w, x0, y0, x1, y1;
    ps_glyph(static_cast<unsigned char>(*p), &w, &x0, &y0, &x1, &y1);
    if (x1 > x0) {
      b.add(pos + x0, y0);
      b.add(pos + x1, y1);
    }
    pos += w;
    p++;
  }
  if (sym) {
    // Symbol widths are estimates: allow the text to sit anywhere in the
    // estimated span.
    b.add(-0.2, 0);
    b.add(pos + 0.2, 0);
  }
  if (!b.set) return b;
  double shift = align == 1 ? -pos / 2 : (align == 2 ? -pos : 0);
  b.x0 = (b.x0 + shift) * size;
  b.x1 = (b.x1 + shift) * size;
  b.y0 *= size;
  b.y1 *= size;
  return b;
}

}  // namespace
